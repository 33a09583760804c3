#pragma once

#include "core/ProgIdTable.h"

#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace dtm {

// The factory of one class that a library of the system builds.
struct ClassFactory {
    std::string_view className;
    std::shared_ptr<os::Object> (*make)();
};

// Puts the factories into the entries of the class table with their class names.
void putFactories(std::vector<DtmClass>& classes, std::span<const ClassFactory> factories);

// Puts the factories of the windows that this library builds into the class table of the
// system: the seven function windows (ctlOP, ctlObserve, ctlDiagnosis, ctlForce,
// ctlCharacteristic, ctlArchiv, ctlOnlineParam) and the headline control (ctlHeadline). The
// method windows come from the methods library (putMethodFactories); a class that no library
// builds keeps its empty factory, so that creating it answers no object.
void putWindowFactories(std::vector<DtmClass>& classes);

} // namespace dtm
