/*
 * The constructor copies the resource files into a new directory under the system's temporary
 * path, the file methods resolve relative names against that copy, and the destructor deletes the
 * whole tree.
 */
#include "support/ProgramFolder.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace testsupport {

fs::path ProgramFolder::resourcesSource() {
    return fs::path(DTM_RESOURCES_DIR);
}

ProgramFolder::ProgramFolder() {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = fs::temp_directory_path() /
                         ("dtm-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        std::error_code ec;
        // create_directory answers false for a folder that already exists, so a taken name leads
        // to another random number instead of a shared folder.
        if (fs::create_directory(candidate, ec)) {
            m_path = candidate;
            break;
        }
    }
    if (m_path.empty()) {
        throw std::runtime_error("cannot create a temporary program folder");
    }
    fs::copy(resourcesSource(), m_path, fs::copy_options::recursive);
}

ProgramFolder::~ProgramFolder() {
    // With an error_code, a removal that fails does not throw out of the destructor.
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

void ProgramFolder::writeFile(const fs::path& relative, const std::string& text) const {
    auto target = m_path / relative;
    fs::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string ProgramFolder::readFile(const fs::path& relative) const {
    std::ifstream in(m_path / relative, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace testsupport
