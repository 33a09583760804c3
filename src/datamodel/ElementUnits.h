#pragma once

#include "interfaces/kpm/Forward.h"

#include <cstdint>
#include <string>

// The elements' access to the unit table of the data model that owns the context's data set.
// Each raises vb::Error 91 when the data set has no data model with a unit table.
namespace dtm {

// The unit code whose values are never converted.
constexpr uint8_t unitNeverConverted = 252;

// The table's text of code ("" when it has none).
std::string unitText(kpm::DTMContext& context, uint8_t code);
// The table's code of text.
int32_t unitCode(kpm::DTMContext& context, const std::string& text);
// The code of a unit text as an element takes it: "#" and a number for a bare code, else the
// table's code of the text. Raises when that is no unit code (0 to 255).
uint8_t unitCodeFromText(kpm::DTMContext& context, const std::string& text);
// Whether the table defines code (a device or a stored data set may name any code).
bool unitDefined(kpm::DTMContext& context, uint8_t code);
// value, meant in fromCode, in toCode.
double convertUnit(kpm::DTMContext& context, double value, uint8_t fromCode, uint8_t toCode);

} // namespace dtm
