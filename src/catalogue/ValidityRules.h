#pragma once

#include "interfaces/kpm/Forward.h"

#include <string>

namespace dtm {

// Recomputes whether the element key applies in the present configuration (its Validity)
// from the elements that decide it, and announces it, also when the flag stayed. A key
// without a validity rule is left alone: nothing is read, set or announced.
void UpdateValidity(kpm::DTMContext& context, const std::string& key);
void UpdateValidity(kpm::DTMContext& context, const char* key);

} // namespace dtm
