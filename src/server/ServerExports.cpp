#include "interfaces/server/ServerExports.h"

#include "base/Ascii.h"
#include "core/DTMMain.h"
#include "core/ProgIdTable.h"
#include "methods/MethodFactories.h"
#include "os/ClassRegistry.h"
#include "os/Guid.h"
#include "os/Process.h"
#include "os/ProgramFolder.h"
#include "screens/WindowFactories.h"

#include <atomic>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

static_assert(std::is_same_v<dtm::ClassObject, os::ClassRegistry::Factory>,
              "a class object of the exports is a factory of the class registry");

namespace {

// The number of objects made by the library that still live.
std::atomic<long> liveObjects{0};

// Wraps a new object so that the library counts it until its last owner lets it go.
std::shared_ptr<os::Object> counted(std::shared_ptr<os::Object> object) {
    if (!object) {
        return object;
    }
    ++liveObjects;
    os::Object* raw = object.get();
    return std::shared_ptr<os::Object>(raw, [held = std::move(object)](os::Object*) mutable {
        held.reset();
        --liveObjects;
    });
}

// The system's classes as the library serves them: every object they make is counted.
const std::vector<dtm::DtmClass>& servedClasses() {
    static const std::vector<dtm::DtmClass> classes = [] {
        std::vector<dtm::DtmClass> table = dtm::dtmClasses();
        dtm::putWindowFactories(table);
        dtm::putMethodFactories(table);
        for (dtm::DtmClass& entry : table) {
            entry.factory = [factory = entry.factory] { return counted(factory()); };
        }
        return table;
    }();
    return classes;
}

// The class of a ProgID or of a class id in registry form; null when the library has none.
const dtm::DtmClass* findClass(std::string_view progIdOrClsid) {
    os::Guid clsid;
    const bool byClsid = os::clsidFromString(progIdOrClsid, clsid) == os::S_OK;
    for (const dtm::DtmClass& entry : servedClasses()) {
        // ProgIDs are ASCII names; letter case is ignored.
        if (byClsid ? entry.clsid == clsid
                    : vb::detail::equalsIgnoringAsciiCase(entry.progId, progIdOrClsid)) {
            return &entry;
        }
    }
    return nullptr;
}

// At load the program folder becomes the library's own folder, unless the environment names
// one, and the classes are registered. At unload they are taken out again: their factories are
// code of the library.
struct LibraryLifetime {
    LibraryLifetime() {
        const char* configured = std::getenv(os::ProgramFolder::environmentVariable);
        if (!configured || !*configured) {
            static const char anchor = 0;
            const auto folder = os::moduleFolder(&anchor);
            if (!folder.empty()) {
                os::Process::instance().programFolder().set(folder);
            }
        }
        DllRegisterServer();
    }
    ~LibraryLifetime() { DllUnregisterServer(); }
    LibraryLifetime(const LibraryLifetime&) = delete;
    LibraryLifetime& operator=(const LibraryLifetime&) = delete;
};

const LibraryLifetime lifetime;

} // namespace

extern "C" {

int DllRegisterServer() {
    try {
        return dtm::registerDtmClasses(os::Process::instance().classes(), servedClasses())
                   ? os::S_OK
                   : os::E_FAIL;
    } catch (...) {
        return os::E_FAIL;
    }
}

int DllUnregisterServer() {
    try {
        dtm::unregisterDtmClasses(os::Process::instance().classes(), servedClasses());
        return os::S_OK;
    } catch (...) {
        return os::E_FAIL;
    }
}

int DllGetClassObject(const char* clsid, dtm::ClassObject* factory) {
    if (!clsid || !factory) {
        return dtm::E_POINTER;
    }
    os::Guid id;
    if (os::clsidFromString(clsid, id) != os::S_OK) {
        return dtm::CLASS_E_CLASSNOTAVAILABLE;
    }
    const dtm::DtmClass* entry = findClass(clsid);
    if (!entry) {
        return dtm::CLASS_E_CLASSNOTAVAILABLE;
    }
    *factory = entry->factory;
    return os::S_OK;
}

int DllCanUnloadNow() {
    return liveObjects.load() == 0 ? os::S_OK : dtm::S_FALSE;
}

int DtmCreateObject(const char* progIdOrClsid, std::shared_ptr<os::Object>* object) {
    if (!progIdOrClsid || !object) {
        return dtm::E_POINTER;
    }
    const dtm::DtmClass* entry = findClass(progIdOrClsid);
    if (!entry) {
        return dtm::CLASS_E_CLASSNOTAVAILABLE;
    }
    try {
        *object = entry->factory();
    } catch (...) {
        return os::E_FAIL;
    }
    return *object ? os::S_OK : os::E_FAIL;
}

int DtmGetContext(os::Object* object, kpm::DTMContext** context) {
    if (!object || !context) {
        return dtm::E_POINTER;
    }
    auto* dtmMain = dynamic_cast<dtm::DTMMain*>(object);
    if (!dtmMain) {
        return os::E_INVALIDARG;
    }
    *context = &dtmMain->DTMContext();
    return os::S_OK;
}
}
