#pragma once

#include "interfaces/kpm/Forward.h"

#include <initializer_list>
#include <string>

namespace dtm {

// Recomputes whether the element key applies in the present configuration (its Validity)
// from the elements that decide it, and announces it, also when the flag stayed. A key
// without a validity rule is left alone: nothing is read, set or announced.
void UpdateValidity(kpm::DTMContext& context, const std::string& key);
void UpdateValidity(kpm::DTMContext& context, const char* key);

// UpdateValidity for each of keys, in order, with the same effects and announcements; the
// elements the rules read are looked up once for all of them while the data set's
// membership stays.
void UpdateValidities(kpm::DTMContext& context, std::initializer_list<const char*> keys);

} // namespace dtm
