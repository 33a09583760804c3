#pragma once

#include "interfaces/kpm/Forward.h"

#include <cstdint>
#include <string>

namespace dtm {

class clsDataElement;

// The rule engine's entry for one notified change: at level 1 the user-change rules (a user
// edit) or the device-read rules (a device response), then at every level the dispatch on the
// element's key that brings the dependent elements up to date, then, at level 1 of a device
// read of a command group, the copy of the group's communication-error bits to its fields.
// level is the data model's nesting level. Errors go up to the caller unhandled.
void OnElementChanged(clsDataElement& element, kpm::DTMContext& context, int32_t level);

// Finds the element's rows for its key and has the element remember them (a copy of it keeps
// them too): the builder of prototypes calls it, so that their copies need no look-up at their
// first change.
void RememberChangeRows(clsDataElement& element);

// Announces the element filed under key as changed.
void NotifyChanged(kpm::DTMContext& context, const std::string& key);

} // namespace dtm
