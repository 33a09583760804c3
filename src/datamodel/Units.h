#pragma once

#include "base/Variant.h"

namespace kpm {
class HARTUnits;
}

// Unit rules that the data model itself needs while it builds the model.
namespace dtm {

// HART unit codes that the system defines itself when the model is created.
constexpr int32_t unitPulsesPerSecond = 249;
constexpr int32_t unitBarrel = 46;

// True for a single or double float that is not a finite number (a not-a-number such as the
// HART pattern 7FA00000, or an infinity); False for every other value and kind.
bool IsBadFloat(const vb::Variant& value);

// Adds the system's fixed units to a unit table that has just been created: 249 "Pulse/s"
// and 46 "bbl" (barrel, 6.28981077 in one cubic metre).
void DefineFixedUnits(kpm::HARTUnits& units);

} // namespace dtm
