/*
 * Replaces a file's content by writing a temporary file beside it and renaming that over the
 * target, so a reader finds either the old content or the whole new one. A failure up to the
 * rename removes the temporary file, leaves the target as it was and reports errno.
 * replaceWritableFile first checks an existing target and carries its permissions over.
 */
#include "os/FileReplace.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace os {

namespace {

// Closes a file descriptor when it goes.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) noexcept : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    // A copy would close the same descriptor a second time.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const noexcept { return m_fd; }
    // Closes now; false when closing reported an error.
    bool close() noexcept {
        // The member is cleared before closing, so the destructor does not close the number again,
        // even after an error, when it may already belong to another file.
        const int fd = std::exchange(m_fd, -1);
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_fd;
};

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // write may take fewer bytes than offered: if 4 of 10 are taken, the next pass offers the
        // other 6. Empty input succeeds without a call.
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            // A signal arrived before anything was written, so the same bytes are offered again.
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

std::optional<FileReplaceFailure> replaceFile(const std::filesystem::path& file,
                                              std::string_view bytes,
                                              std::filesystem::perms permissions) {
    const std::filesystem::path folder =
        file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    // The same folder is used because rename cannot cross file systems. For "data/a.txt" the
    // template is "data/.a.txt.XXXXXX", and mkstemp overwrites the X's in place with the name it
    // chose.
    std::string temporary = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
    FileDescriptor fd(::mkstemp(temporary.data()));
    if (fd.get() < 0) {
        return FileReplaceFailure{"cannot create a temporary file in " + folder.string(), errno};
    }
    auto discard = [&](std::string what) {
        // Saved first, because close and unlink may change errno.
        const int error = errno;
        fd.close();
        ::unlink(temporary.c_str());
        return FileReplaceFailure{std::move(what), error};
    };
    // mkstemp creates the file for its owner only, and fchmod, unlike a creation mode, is not
    // narrowed by the umask.
    if (::fchmod(fd.get(), static_cast<mode_t>(permissions & std::filesystem::perms::mask)) != 0) {
        return discard("cannot set the temporary file's permissions");
    }
    if (!writeAll(fd.get(), bytes)) {
        return discard("cannot write the temporary file");
    }
    // Flushed before the rename, so that a crash does not leave the final name on content that
    // never reached the disk.
    if (::fsync(fd.get()) != 0) {
        return discard("cannot flush the temporary file");
    }
    // Closed explicitly because the destructor would discard an error reported here.
    if (!fd.close()) {
        return discard("cannot close the temporary file");
    }
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return FileReplaceFailure{"cannot replace the file", error};
    }
    // Flushing the folder makes the rename itself durable. The file is already replaced by now, so
    // a failure here is not reported.
    FileDescriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY));
    if (folderFd.get() >= 0) {
        ::fsync(folderFd.get());
    }
    return std::nullopt;
}

} // namespace os

namespace os {

std::filesystem::perms keptPermissions(const std::filesystem::path& file) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    // A file that is missing or cannot be examined gets 0644: the owner reads and writes, everyone
    // else reads.
    return !error && fs::exists(status) ? status.permissions()
                                        : fs::perms::owner_read | fs::perms::owner_write |
                                              fs::perms::group_read | fs::perms::others_read;
}

std::optional<FileReplaceFailure> replaceWritableFile(const std::filesystem::path& file,
                                                      std::string_view bytes) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    if (!error && fs::exists(status)) {
        if (!fs::is_regular_file(status)) {
            return FileReplaceFailure{"the file is no regular file", EISDIR};
        }
        // rename needs write permission on the folder, not on the file, so without this test a
        // read-only file would be replaced.
        if (::access(file.c_str(), W_OK) != 0) {
            return FileReplaceFailure{"the file may not be written", errno};
        }
    }
    return replaceFile(file, bytes, keptPermissions(file));
}

} // namespace os
