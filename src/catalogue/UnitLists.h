#pragma once

#include "interfaces/kpm/Forward.h"

#include <cstdint>
#include <string>

// The choice lists of the unit and size selectors, stored in the element's ValueList. None of
// the builders announces a change.
namespace dtm {

// The 57 nominal tube sizes of the element key, each entry ending with "|".
void BuildNominalSizeList(kpm::DTMContext& context, const std::string& elementKey);

// The flow units of the element key, with the texts of the unit table, the user flow unit
// userCode last.
void BuildFlowUnitList(kpm::DTMContext& context, const std::string& elementKey, uint8_t userCode);

// The volume units of the element key, likewise, the user volume unit userCode last.
void BuildVolumeUnitList(kpm::DTMContext& context, const std::string& elementKey, uint8_t userCode);

// The pulse units of unitKey: the per-time set (indexes 12 to 16) while the pulse type typeKey
// is 0, else the per-volume set (0 to 11); the last entry names the user unit.
void BuildPulseUnitList(kpm::DTMContext& context, const std::string& unitKey,
                        const std::string& typeKey);

} // namespace dtm
