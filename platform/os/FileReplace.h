#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace os {

// Why a file could not be replaced: the step that failed and the error number it reported.
struct FileReplaceFailure {
    std::string what; // "cannot write the temporary file", ...
    int error = 0;    // errno
};

// Replaces the contents of file with bytes so that file holds either its old or its new
// contents, whatever fails on the way: the bytes go to a new temporary file beside it with the
// given permissions, which is flushed to the disk and renamed over file; then the folder is
// flushed so that the rename lasts (a failure of that last step is not reported, the file is
// whole either way). nullopt on success; on a failure the temporary file is removed.
std::optional<FileReplaceFailure> replaceFile(const std::filesystem::path& file,
                                              std::string_view bytes,
                                              std::filesystem::perms permissions);

} // namespace os

namespace os {

// The permissions that a replaced file keeps: an existing file's own, else read and write for
// its owner and read for everyone else.
std::filesystem::perms keptPermissions(const std::filesystem::path& file);

// As replaceFile, for a file that its user may have protected: an existing file keeps its
// permissions, and one that is no regular file or that the process may not write is left as it
// is (a read-only file stays read-only); a new file gets read and write for its owner and read
// for everyone else.
std::optional<FileReplaceFailure> replaceWritableFile(const std::filesystem::path& file,
                                                      std::string_view bytes);

} // namespace os
