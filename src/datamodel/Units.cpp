/*
 * Tests floating-point values for being finite and enters two fixed units in a unit table.
 */
#include "datamodel/Units.h"

#include "kpm/HARTUnits.h"

#include <cmath>

namespace dtm {

bool IsBadFloat(const vb::Variant& value) {
    switch (value.type()) {
    case vb::VarType::Single:
        return !std::isfinite(value.asSingle());
    case vb::VarType::Double:
        return !std::isfinite(value.asDouble());
    // Other kinds are answered without conversion, so a text is not read as a number here.
    default:
        return false;
    }
}

void DefineFixedUnits(kpm::HARTUnits& units) {
    units.AddUnit(unitPulsesPerSecond, 1.0, 0.0, "Pulse/s", "");
    units.AddUnit(unitBarrel, 6.28981077, 0.0, "bbl", "");
}

} // namespace dtm
