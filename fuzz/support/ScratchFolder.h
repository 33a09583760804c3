#pragma once

#include <filesystem>
#include <string_view>

namespace fuzzsupport {

// A temporary folder of this process, created at the first call and removed when the process
// ends normally.
const std::filesystem::path& scratchFolder();

// Replaces the file with exactly these bytes.
void writeBytes(const std::filesystem::path& file, std::string_view bytes);

} // namespace fuzzsupport
