#pragma once

#include <filesystem>
#include <string_view>

namespace os {

// Replaces the contents of file with bytes, written as they are: to a new temporary file in
// the same folder, flushed to the disk and renamed over file, so that a failed write leaves
// the old file whole and a reader never sees half a file. An existing file keeps its
// permissions and is not replaced when the process may not write it (a read-only file stays
// read-only); a new file gets read and write for its owner and read for everyone else.
// False on any failure (no folder, no write access, a full disk, a folder in file's place);
// no temporary file is left behind.
bool replaceFile(const std::filesystem::path& file, std::string_view bytes);

} // namespace os
