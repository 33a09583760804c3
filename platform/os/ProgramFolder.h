#pragma once

#include <filesystem>
#include <mutex>
#include <optional>

namespace os {

// The folder of the shared library or executable whose code or data holds the address (for
// the executable itself, the folder of /proc/self/exe). Empty when the address belongs to no
// loaded module.
std::filesystem::path moduleFolder(const void* addressInModule);

// The folder of the running executable (empty when it cannot be found).
std::filesystem::path executableFolder();

// The program folder: where "Resources/DTM.ini", the dictionary, the help files and the trace
// file live. The DTM library sets it to its own folder when it is loaded; tests set it to their
// private copy.
class ProgramFolder {
public:
    // Environment variable naming the folder while nobody has set it.
    static constexpr const char* environmentVariable = "MVC340_DTM_PROGRAM_FOLDER";

    void set(std::filesystem::path folder);
    // Forgets a folder set before, so that get() falls back again.
    void reset();
    // The folder set; else the environment variable's folder when it is set and not empty;
    // else the folder of the running executable.
    std::filesystem::path get() const;

private:
    mutable std::mutex m_mutex;
    std::optional<std::filesystem::path> m_folder;
};

} // namespace os
