#pragma once

#include "ParameterTable.h"

#include <cstdint>
#include <vector>

namespace fdt {
class IDtmDocumentation;
class IDtmParameter;
} // namespace fdt
namespace kpm {
class DTMContext;
}

namespace dtmframe {

// The documentation call that selects every section.
inline constexpr int32_t allSectionsFunctionId = 15;

// The parameters of the device instance as the frame shows them, in the order of its parameter
// document: key, label (from the documentation, else the dictionary), value and unit as the
// language writes them (a coded value with its text), status in words, and whether the document
// shows it as writable. std::runtime_error when the parameter document cannot be read.
std::vector<ParameterRow> parameterRows(fdt::IDtmParameter& parameters,
                                        fdt::IDtmDocumentation& documentation,
                                        kpm::DTMContext& context);

} // namespace dtmframe
