#pragma once

#include "interfaces/server/ServerExports.h"
#include "os/ClassRegistry.h"

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace dtm {

// The library could not be loaded, lacks an export, or could not create a class.
class DtmLibraryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A frame's handle on the device type manager's library, loaded with dlopen. Move-only; the
// library is unloaded when the handle goes, unless objects that it made still live (it then
// stays loaded for the rest of the process).
class DtmLibrary {
public:
    // Loads the library file and finds its exports; DtmLibraryError naming the file otherwise.
    explicit DtmLibrary(const std::filesystem::path& file);
    ~DtmLibrary();
    DtmLibrary(DtmLibrary&& other) noexcept;
    DtmLibrary& operator=(DtmLibrary&& other) noexcept;
    DtmLibrary(const DtmLibrary&) = delete;
    DtmLibrary& operator=(const DtmLibrary&) = delete;

    // The library file in folder (a program folder).
    static std::filesystem::path fileIn(const std::filesystem::path& folder) {
        return folder / serverLibraryFileName;
    }

    const std::filesystem::path& file() const { return m_file; }

    // A new object of the class named by the ProgID or class id; DtmLibraryError when the
    // library serves no such class or could not create it.
    std::shared_ptr<os::Object> create(const std::string& progIdOrClsid) const;

    int registerServer() const { return m_register(); }
    int unregisterServer() const { return m_unregister(); }
    int getClassObject(const std::string& clsid, os::ClassRegistry::Factory& factory) const {
        return m_getClassObject(clsid.c_str(), &factory);
    }
    int canUnloadNow() const { return m_canUnloadNow(); }
    // The context of a DTMMain that the library made; DtmLibraryError for any other object.
    kpm::DTMContext& contextOf(os::Object& dtmMain) const;

private:
    void unload() noexcept;

    std::filesystem::path m_file;
    void* m_handle = nullptr;
    DllRegisterServerFunction m_register = nullptr;
    DllUnregisterServerFunction m_unregister = nullptr;
    DllGetClassObjectFunction m_getClassObject = nullptr;
    DllCanUnloadNowFunction m_canUnloadNow = nullptr;
    DtmCreateObjectFunction m_createObject = nullptr;
    DtmGetContextFunction m_getContext = nullptr;
};

} // namespace dtm
