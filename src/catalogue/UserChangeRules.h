#pragma once

#include "interfaces/kpm/Forward.h"

namespace dtm {

class clsDataElement;

// The corrections that follow a user's own edit of element (current limits, cutoff order,
// sizing, pulse limits, re-ordering).
void OnUserChange(kpm::DTMContext& context, clsDataElement& element);

} // namespace dtm
