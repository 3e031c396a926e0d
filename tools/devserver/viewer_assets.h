#pragma once
// The viewer's page, style sheet and script (tools/devserver/viewer/), built
// into the server so that it needs no files at run time. Plain HTML, CSS and
// JavaScript: the generated source holds them as they are.
#include <optional>
#include <string>

namespace DevServer {

struct ViewerAsset {
    const char* content;
    const char* contentType;
};

// By file name ("index.html", "viewer.css", "viewer.js"); absent for any other.
std::optional<ViewerAsset> FindViewerAsset(const std::string& name);

}  // namespace DevServer
