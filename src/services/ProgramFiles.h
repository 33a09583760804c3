#pragma once

#include <filesystem>
#include <string_view>

namespace dtm {

// The program folder: the library's own folder, holding Resources/, XMLData/, DataSets/ and the
// files that the device type manager writes (the trace, the analysis dump).
std::filesystem::path programFolder();

// Replaces a file that the device type manager writes in its program folder with bytes, so that
// the file holds either its old or its new contents whatever fails. A file that its user made
// read-only is left as it is. False when the file could not be written.
bool replaceProgramFile(const std::filesystem::path& file, std::string_view bytes);

} // namespace dtm
