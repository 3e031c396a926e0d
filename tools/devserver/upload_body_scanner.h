#pragma once
// One pass over an upload body written exactly as the library's batch writer
// writes it (compact, keys in wire order, strings and numbers in the JSON
// library's own forms), straight into the store's rows, without building a
// document. Anything else (whitespace, a string or number written another
// way, a repeated key inside a member, any fault) gives nullopt: the caller
// then checks the body through the parsed document, which takes every valid
// form of JSON and names the first fault. What it returns equals that check's
// result, cell for cell, so a stored row does not depend on which path read
// it. Pure; any thread.
#include <optional>
#include <string_view>

#include "tools/devserver/beacon_wire_check.h"

namespace DevServer {

std::optional<CheckedBatch> ScanUploadBody(std::string_view body);

}  // namespace DevServer
