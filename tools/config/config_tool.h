#pragma once
// `zentlib-config`: a game team's checks of a configuration file, on the
// library's own parser and resolution code.
//
//   lint FILE [--default D]    every value a device would refuse, with the
//                              library's messages and their positions
//   resolve FILE [--cache C] [--sticky S] [--seed N] [--default D]
//                              the configuration one device would end up with
//   simulate FILE --devices N [--seed N] [--default D]
//                              the share of new devices in each variant against its weight
//   diff OLD NEW               what changes, and who moves
//
// FILE is the file the configuration server would serve. The device resolves
// it as the game does: first the shipped default (the game's own unless
// --default says otherwise) with the device's cache and sticky file, then FILE
// when its version is newer. Exit status: 0 success, 1 a finding (a file
// refused, a misfit of the weights), 2 a usage or file error.
#include <iosfwd>
#include <string>
#include <vector>

namespace ZentlibTools {

int RunConfigTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace ZentlibTools
