#pragma once

#include <span>
#include <string_view>

namespace dtmframe::gui {

// One file of the pages that the window host serves, built into the program from page/.
struct PageFile {
    std::string_view path; // "/app.js"
    std::string_view type; // its media type
    std::string_view content;
};

std::span<const PageFile> pageFiles();

} // namespace dtmframe::gui
