#pragma once

#include "core/ProgIdTable.h"

#include <vector>

namespace dtm {

// Puts the factories of the windows and controls that this library builds into the class
// table of the system (ctlOP, ctlCharacteristic, ctlArchiv, ctlHeadline); the classes it does not
// build yet keep their empty factory, so that creating them answers no object.
void putWindowFactories(std::vector<DtmClass>& classes);

} // namespace dtm
