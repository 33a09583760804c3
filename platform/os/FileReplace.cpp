#include "os/FileReplace.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace os {

namespace {

namespace fs = std::filesystem;

// Closes a descriptor and removes the temporary file unless the write was committed.
class TemporaryFile {
public:
    explicit TemporaryFile(const fs::path& target)
        : m_path((target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string()) {
        m_fd = ::mkstemp(m_path.data());
    }
    ~TemporaryFile() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        if (!m_committed) {
            ::unlink(m_path.c_str());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool write(std::string_view bytes) {
        if (m_fd < 0) {
            return false;
        }
        while (!bytes.empty()) {
            ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    // Flushes the file and renames it over the target.
    bool commit(const fs::path& target, fs::perms permissions) {
        std::error_code ec;
        if (m_fd < 0 || ::fsync(m_fd) != 0 || ::close(m_fd) != 0) {
            m_fd = -1;
            return false;
        }
        m_fd = -1;
        fs::permissions(m_path, permissions, ec);
        fs::rename(m_path, target, ec);
        m_committed = !ec;
        return m_committed;
    }

private:
    std::string m_path;
    int m_fd = -1;
    bool m_committed = false;
};

} // namespace

bool replaceFile(const fs::path& file, std::string_view bytes) {
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    fs::perms permissions = fs::perms::owner_read | fs::perms::owner_write |
                            fs::perms::group_read | fs::perms::others_read;
    if (fs::exists(status)) {
        if (!fs::is_regular_file(status) || ::access(file.c_str(), W_OK) != 0) {
            return false;
        }
        permissions = status.permissions();
    }
    TemporaryFile temporary(file);
    return temporary.write(bytes) && temporary.commit(file, permissions);
}

} // namespace os
