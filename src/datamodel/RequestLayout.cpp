/*
 * Stateless helpers that request building and response evaluation both call, so the two agree on
 * group members, packed text size and bit shift.
 */
#include "datamodel/RequestLayout.h"

#include <bit>

namespace dtm {

bool isGroupKey(const std::string& key) {
    return !key.empty() && key.back() == '/';
}

int16_t commandFor(const clsDataElement& element, bool bDownLoad) {
    return bDownLoad ? element.HARTParamWriteCommand : element.HARTParamReadCommand;
}

bool carriesCommand(const clsDataElement& element, int32_t command, bool bDownLoad) {
    return commandFor(element, bDownLoad) == command;
}

int32_t packedByteCount(int32_t length) {
    const int64_t threeQuarters = int64_t{length} * 3;
    int64_t count = threeQuarters / 4;
    const int64_t remainder = threeQuarters % 4;
    // Length 10 gives 7 remainder 2, a half on an odd count, so 8; length 6 gives 4 remainder 2
    // and stays 4.
    if (remainder == 3 || (remainder == 2 && count % 2 != 0)) {
        ++count;
    }
    return static_cast<int32_t>(count);
}

int maskShift(uint8_t mask) {
    // Without this test, countr_zero would return 8 for mask 0.
    if (mask == 0 || mask == 0xFF) {
        return 0;
    }
    return std::countr_zero(mask);
}

} // namespace dtm
