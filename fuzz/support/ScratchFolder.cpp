/*
 * Gives the process one temporary folder, made lazily and deleted through a static object's
 * destructor, and writes whole files, creating their parent folders first.
 */
#include "support/ScratchFolder.h"

#include "support/FuzzInput.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

namespace fuzzsupport {

namespace {

class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "dtm-fuzz-XXXXXX").string();
        // mkdtemp overwrites the six X's in place, so pattern must be writable and afterwards
        // holds the real folder name.
        if (mkdtemp(pattern.data()) == nullptr) {
            fail("cannot create a temporary folder");
        }
        m_path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        // The error_code overload reports a failed removal without throwing a filesystem_error,
        // which would terminate the process if it left this destructor.
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace

const std::filesystem::path& scratchFolder() {
    static const ScratchFolder folder;
    return folder.path();
}

void writeBytes(const std::filesystem::path& file, std::string_view bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open already sets the stream's fail state, so this one test covers it too.
    if (!out) {
        fail("cannot write " + file.string());
    }
}

} // namespace fuzzsupport
