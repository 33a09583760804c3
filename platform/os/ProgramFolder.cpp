/*
 * Finds the folder of a loaded module or of the running executable, and keeps an optional folder
 * that goes before the environment and the executable. Failed lookups give an empty path; nothing
 * is cached, so get follows a later change of the environment while no folder is set.
 */
#include "os/ProgramFolder.h"

#include <cstdlib>
#include <dlfcn.h>
#include <link.h>

namespace os {

std::filesystem::path executableFolder() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
}

std::filesystem::path moduleFolder(const void* addressInModule) {
    Dl_info info{};
    link_map* module = nullptr;
    // Asks the dynamic linker for its own entry of the module, whose l_name is the path it was
    // loaded from.
    if (::dladdr1(addressInModule, &info, reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP) ==
        0) {
        return {};
    }
    // The executable's own entry has no name of its own.
    if (!module || !module->l_name || module->l_name[0] == '\0') {
        return executableFolder();
    }
    std::error_code ec;
    auto path = std::filesystem::canonical(module->l_name, ec);
    // A name that cannot be resolved still gives its folder, with symbolic links left as they are.
    return ec ? std::filesystem::path(module->l_name).parent_path() : path.parent_path();
}

void ProgramFolder::set(std::filesystem::path folder) {
    std::lock_guard lock(m_mutex);
    m_folder = std::move(folder);
}

void ProgramFolder::reset() {
    std::lock_guard lock(m_mutex);
    m_folder.reset();
}

std::filesystem::path ProgramFolder::get() const {
    {
        std::lock_guard lock(m_mutex);
        if (m_folder) {
            return *m_folder;
        }
    }
    if (const char* fromEnvironment = std::getenv(environmentVariable);
        fromEnvironment && *fromEnvironment) {
        return fromEnvironment;
    }
    return executableFolder();
}

} // namespace os
