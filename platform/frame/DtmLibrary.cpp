/*
 * Loads a shared library with dlopen, looks up its six exports and makes objects through them. The
 * constructor either finds every export or throws, so the function pointers need no check later.
 * The handle alone marks ownership: a move empties it in the source, and unload() does nothing
 * without it. Result codes and empty results of create and contextOf become DtmLibraryError.
 */
#include "frame/DtmLibrary.h"

#include "os/Guid.h"

#include <cstdio>
#include <dlfcn.h>
#include <utility>

namespace dtm {

namespace {

// The cast prints a negative code by its bits, so -1 gives "0xFFFFFFFF"; with the closing zero
// that takes 11 of the 16 characters.
std::string resultText(int result) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(result));
    return text;
}

// The export name of the library, as the function type F.
template <typename F>
F exportOf(void* handle, const char* name, const std::filesystem::path& file) {
    ::dlerror();
    void* symbol = ::dlsym(handle, name);
    if (!symbol) {
        throw DtmLibraryError("the device type manager library " + file.string() +
                              " does not export " + name + ".");
    }
    // Nothing checks the signature: F must be the type the library was built with.
    return reinterpret_cast<F>(symbol);
}

} // namespace

DtmLibrary::DtmLibrary(const std::filesystem::path& file) : m_file(file) {
    // RTLD_NOW resolves the library's undefined functions at once, so a missing one fails here and
    // not at a later call; RTLD_LOCAL keeps its symbols from libraries loaded afterwards.
    m_handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        // dlerror clears its message as it returns it, so it is called once and the pointer kept;
        // a null pointer must not reach the string.
        const char* error = ::dlerror();
        throw DtmLibraryError("cannot load the device type manager library " + file.string() +
                              ": " + (error ? error : "unknown error") + ".");
    }
    // The destructor does not run for an object whose constructor throws, so the handle is closed
    // here before the error goes on.
    try {
        m_register = exportOf<DllRegisterServerFunction>(m_handle, "DllRegisterServer", file);
        m_unregister = exportOf<DllUnregisterServerFunction>(m_handle, "DllUnregisterServer", file);
        m_getClassObject = exportOf<DllGetClassObjectFunction>(m_handle, "DllGetClassObject", file);
        m_canUnloadNow = exportOf<DllCanUnloadNowFunction>(m_handle, "DllCanUnloadNow", file);
        m_createObject = exportOf<DtmCreateObjectFunction>(m_handle, "DtmCreateObject", file);
        m_getContext = exportOf<DtmGetContextFunction>(m_handle, "DtmGetContext", file);
    } catch (...) {
        ::dlclose(m_handle);
        throw;
    }
}

DtmLibrary::~DtmLibrary() {
    unload();
}

DtmLibrary::DtmLibrary(DtmLibrary&& other) noexcept
    : m_file(std::move(other.m_file)), m_handle(std::exchange(other.m_handle, nullptr)),
      m_register(other.m_register), m_unregister(other.m_unregister),
      m_getClassObject(other.m_getClassObject), m_canUnloadNow(other.m_canUnloadNow),
      m_createObject(other.m_createObject), m_getContext(other.m_getContext) {}

DtmLibrary& DtmLibrary::operator=(DtmLibrary&& other) noexcept {
    if (this != &other) {
        // Must come before the members are overwritten, as it needs the old handle together with
        // the old m_canUnloadNow.
        unload();
        m_file = std::move(other.m_file);
        m_handle = std::exchange(other.m_handle, nullptr);
        m_register = other.m_register;
        m_unregister = other.m_unregister;
        m_getClassObject = other.m_getClassObject;
        m_canUnloadNow = other.m_canUnloadNow;
        m_createObject = other.m_createObject;
        m_getContext = other.m_getContext;
    }
    return *this;
}

void DtmLibrary::unload() noexcept {
    // Closing the library while its objects live would unmap the code that their methods and
    // destructors run. On any answer but S_OK the handle is dropped without dlclose, which leaves
    // the library loaded.
    if (m_handle && m_canUnloadNow() == os::S_OK) {
        ::dlclose(m_handle);
    }
    m_handle = nullptr;
}

std::shared_ptr<os::Object> DtmLibrary::create(const std::string& progIdOrClsid) const {
    std::shared_ptr<os::Object> object;
    const int result = m_createObject(progIdOrClsid.c_str(), &object);
    // An unknown class gets its own message, since the name is then the likely mistake; other
    // failures show the result code.
    if (result == CLASS_E_CLASSNOTAVAILABLE) {
        throw DtmLibraryError("the device type manager library " + m_file.string() +
                              " has no class \"" + progIdOrClsid + "\".");
    }
    // S_OK with an empty pointer counts as a failure too, so the caller always receives an object.
    if (result != os::S_OK || !object) {
        throw DtmLibraryError("the device type manager library could not create \"" +
                              progIdOrClsid + "\" (" + resultText(result) + ").");
    }
    return object;
}

kpm::DTMContext& DtmLibrary::contextOf(os::Object& dtmMain) const {
    kpm::DTMContext* context = nullptr;
    // Both the result and the pointer are checked before the dereference below.
    if (m_getContext(&dtmMain, &context) != os::S_OK || !context) {
        throw DtmLibraryError("the object is no DTMMain of the device type manager library.");
    }
    return *context;
}

} // namespace dtm
