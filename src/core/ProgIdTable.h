#pragma once

#include "os/ClassRegistry.h"
#include "os/Guid.h"

#include <string>
#include <string_view>
#include <vector>

namespace dtm {

// Every ProgID of the system is this prefix followed by the class name.
inline constexpr std::string_view progIdPrefix = "wb63k519_1_00.";

// One creatable class of the system: its name, ProgID, fixed class id and factory.
struct DtmClass {
    std::string className;
    std::string progId;
    os::Guid clsid;
    os::ClassRegistry::Factory factory;
};

// The fifteen classes: DTMMain, the thirteen windows and the headline. DTMMain's factory makes
// a new DTMMain; the windows and the headline are not part of this library, so their factories
// answer null until whoever links the windows puts their own factories in (the class ids and
// ProgIDs stay as they are).
std::vector<DtmClass> dtmClasses();

// Registers the classes in registry; False when a ProgID is already registered for another
// class id (the others are registered all the same). A ProgID already registered for the same
// class id keeps its registration.
bool registerDtmClasses(os::ClassRegistry& registry, const std::vector<DtmClass>& classes);
// Takes out the ProgIDs registered for the classes' class ids.
void unregisterDtmClasses(os::ClassRegistry& registry, const std::vector<DtmClass>& classes);

} // namespace dtm
