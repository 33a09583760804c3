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
// Bit 7 of a response code: a communication error. The device (or the modem) did not
// understand the request; the second status byte is then no device status and the answer
// carries no data.
constexpr int32_t communicationErrorBit = 0x80;

// The command-error class of a response code (bit 7 is ignored).
CmdErrorClass commandErrorClass(int32_t responseCode);

// False for the answers that carry no values: communication errors, busy and command not
// implemented.
bool responseCarriesValues(int32_t responseCode);

} // namespace dtm
