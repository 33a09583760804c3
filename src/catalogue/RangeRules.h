#pragma once

#include "base/Variant.h"
#include "interfaces/kpm/Forward.h"

#include <string>

namespace dtm {

// Forces the TransientValue of the element key into [minimum, maximum] and tells the user what
// it set. Each limit is a number, or a text naming the element whose TransientValue is the
// limit; both are read as single floats before anything is compared. unitText is shown with
// the new value; an empty one shows the element's own unit. True when the value was changed;
// the element is not announced.
bool ClampToRange(kpm::DTMContext& context, const std::string& key, const vb::Variant& minimum,
                  const vb::Variant& maximum, const std::string& unitText);

// When no status output holds trip point 1, the first of A1, A2, D1 and D2 that holds trip
// point 2 is given trip point 1, announced, and the user is told.
void CorrectTripPointOrder(kpm::DTMContext& context);

// Switches off both functions that terminal A1 can carry ("function_A1" to off, "AO3_function"
// to none), announcing each that changed.
void ResetTerminalFunctions(kpm::DTMContext& context);

} // namespace dtm
