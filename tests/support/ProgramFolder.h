#pragma once

#include <filesystem>

namespace testsupport {

// A private copy of the program folder (resources/) in a new temporary folder, removed again
// when the fixture ends, so that tests that read or write the trace file, the INI file or the
// dictionary run in parallel without sharing them.
class ProgramFolder {
public:
    ProgramFolder();
    ~ProgramFolder();
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const {
        return m_path / relative;
    }

    // Replaces (or creates) a file below the folder with the given text, written as is.
    void writeFile(const std::filesystem::path& relative, const std::string& text) const;
    std::string readFile(const std::filesystem::path& relative) const;

    // The source copy of the program folder's files.
    static std::filesystem::path resourcesSource();

private:
    std::filesystem::path m_path;
};

} // namespace testsupport
