#pragma once

#include "core/ProgIdTable.h"

#include <vector>

namespace dtm {

// Puts the factories of the method windows that this library builds into the class table of
// the system (all six); the others keep theirs.
void putMethodFactories(std::vector<DtmClass>& classes);

} // namespace dtm
