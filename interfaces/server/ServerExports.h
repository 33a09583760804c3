#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace kpm {
class DTMContext;
}
namespace os {
class Object;
}

// The functions that the device type manager's library exports with C linkage: the Linux form
// of an in-process server's four exports, and the creation of its classes by ProgID or class
// id. A frame loads the library with dlopen and finds them with dlsym under these names. The
// library registers its classes in the process's class registry when it is loaded and takes
// them out again when it is unloaded.

namespace dtm {

// The file name of the library; the program folder (with Resources/ and XMLData/) is its folder.
inline constexpr const char* serverLibraryFileName = "libwb63k519_1_00.so";

// A class object: it makes a new object of its class. The type of the class registry's
// factories (os::ClassRegistry::Factory), named here so that the exports need no header of os.
using ClassObject = std::function<std::shared_ptr<os::Object>()>;

// Result codes beyond those of "os/Guid.h".
constexpr int S_FALSE = 1;
constexpr int E_POINTER = static_cast<int>(0x80004003u);
// The library serves no class with that class id or ProgID.
constexpr int CLASS_E_CLASSNOTAVAILABLE = static_cast<int>(0x80040111u);

// The signatures of the exports, for dlsym.
using DllRegisterServerFunction = int (*)();
using DllUnregisterServerFunction = int (*)();
using DllGetClassObjectFunction = int (*)(const char* clsid, ClassObject* factory);
using DllCanUnloadNowFunction = int (*)();
using DtmCreateObjectFunction = int (*)(const char* progIdOrClsid,
                                        std::shared_ptr<os::Object>* object);
using DtmGetContextFunction = int (*)(os::Object* object, kpm::DTMContext** context);

} // namespace dtm

extern "C" {

// Registers every class of the library (its ProgIDs and class ids) in the process's class
// registry. S_OK; E_FAIL when a ProgID of the library is registered for another class.
int DllRegisterServer();
// Takes the library's ProgIDs out of the class registry. S_OK.
int DllUnregisterServer();
// The class object of the class id in registry form ("{...}"): a factory that makes a new
// object of the class. S_OK, E_POINTER for a null argument, CLASS_E_CLASSNOTAVAILABLE for a
// class id the library does not serve.
int DllGetClassObject(const char* clsid, dtm::ClassObject* factory);
// S_OK when no object made by the library lives any more, so that it may be unloaded; else
// S_FALSE.
int DllCanUnloadNow();
// A new object of the class named by a ProgID (letter case ignored) or a class id in registry
// form. S_OK, E_POINTER for a null argument, CLASS_E_CLASSNOTAVAILABLE for a class the library
// does not serve, E_FAIL when the creation failed.
int DtmCreateObject(const char* progIdOrClsid, std::shared_ptr<os::Object>* object);
// The DTMContext property of a DTMMain that the library made: the context through which a
// frame's own windows reach the runtime (its data set, its message presenter). The context lives
// as long as the object. S_OK, E_POINTER for a null argument, E_INVALIDARG when the object is no
// DTMMain.
int DtmGetContext(os::Object* object, kpm::DTMContext** context);
}
