#pragma once

#include "interfaces/kpm/Forward.h"

#include <string>
#include <string_view>
#include <vector>

namespace dtm {

class clsDataElement;

// What follows a value read from the device: the observation copies take the measured values
// in their own units, the values read with a unit take that unit, the observation user units
// are defined again, a pulse unit list follows its pulse type, and the tolerated command
// errors of the tube diameter and the range end value are cleared.
void OnDeviceRead(kpm::DTMContext& context, clsDataElement& element);

// What OnDeviceRead does for an element of key: nullptr when nothing follows its read.
using DeviceReadAction = void (*)(clsDataElement& read, kpm::DTMContext& context);
DeviceReadAction DeviceReadActionOf(std::string_view key);
// Every key that something follows the read of.
std::vector<std::string_view> DeviceReadKeys();

// Removes the command-error mark of the element key ("CMD130/tube_diameter", "UC015/flow_urv"
// or "AO3_function") when the device's answer was one of the response codes tolerated for it,
// recognised by the text that the element's command-error list gives the code. Nothing is
// announced.
void ClearToleratedCommandErrors(kpm::DTMContext& context, const std::string& key);

} // namespace dtm
