#include "datamodel/ResponseCodes.h"

#include <array>

namespace dtm {

namespace {

// One row per run of response codes (bit 7 ignored) of one class; codes in no row are cecOther.
struct ClassRow {
    int32_t first;
    int32_t last;
    CmdErrorClass errorClass;
};

constexpr std::array<ClassRow, 9> classTable{{
    {0, 0, cecNone},
    {2, 4, cecInvalidParameter},
    {5, 5, cecTooFewBytes},
    {6, 6, cecDeviceSpecific},
    {7, 7, cecAccessDenied},
    {8, 15, cecCommandSpecific},
    {16, 16, cecAccessDenied},
    {32, 32, cecBusy},
    {64, 64, cecNotImplemented},
}};

} // namespace

CmdErrorClass commandErrorClass(int32_t responseCode) {
    const int32_t code = responseCode & responseCodeMask;
    for (const ClassRow& row : classTable) {
        if (code >= row.first && code <= row.last) {
            return row.errorClass;
        }
    }
    return cecOther;
}

bool responseCarriesValues(int32_t responseCode) {
    if ((responseCode & communicationErrorBit) != 0) {
        return false;
    }
    const int32_t code = responseCode & responseCodeMask;
    return code != rcBusy && code != rcCommandNotImplemented;
}

} // namespace dtm
