#pragma once

#include "datamodel/clsDataElement.h"

#include <cstdint>

// The meaning of a HART response code for the data model.
namespace dtm {

// Response codes (bit 7 ignored) that the evaluation treats by name.
constexpr int32_t rcSuccess = 0;
constexpr int32_t rcTooFewDataBytes = 5;
constexpr int32_t rcBusy = 32;
constexpr int32_t rcCommandNotImplemented = 64;

// The bits of a response code that name the error; bit 7 does not take part in the class.
constexpr int32_t responseCodeMask = 0x7F;

// The command-error class of a response code (bit 7 is ignored).
CmdErrorClass commandErrorClass(int32_t responseCode);

// False for the answers that carry no values: busy and command not implemented.
bool responseCarriesValues(int32_t responseCode);

} // namespace dtm
