#pragma once

#include "interfaces/kpm/Forward.h"

#include <string_view>
#include <vector>

namespace dtm {

class clsDataElement;

// The corrections that follow the user's own edit of element, found by its key. The four
// currents of the current output keep their order and distances (4 mA between the 0 % and the
// 100 % current, 0.1 mA off a neighbour; an error current of 22 mA is exempt), the cutoff's
// whole-number switch-on value stays below its switch-off value, the range end value stays
// within the sensor's limits, pulse values and widths stay within what their output delivers,
// and a change of the terminal type, a status output function, the tube diameter, a pulse type
// or control or the number of decimal places brings the settings that depend on it along. A
// corrected element gets its new TransientValue first, is then announced, and then the user is
// told. A key without a rule changes nothing.
void OnUserChange(kpm::DTMContext& context, clsDataElement& element);

// What OnUserChange does for an element of key: nullptr for a key without a rule.
using UserChangeAction = void (*)(kpm::DTMContext& context, clsDataElement& changed);
UserChangeAction UserChangeActionOf(std::string_view key);
// Every key with a rule.
std::vector<std::string_view> UserChangeKeys();

} // namespace dtm
