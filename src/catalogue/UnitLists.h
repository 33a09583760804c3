#pragma once

#include "base/SharedText.h"
#include "interfaces/kpm/Forward.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The choice lists of the unit and size selectors, stored in the element's ValueList. None of
// the builders announces a change.
namespace dtm {

class clsDataElement;

// What one unit list is built from: for the flow and the volume units the unit table's
// version and the user unit's code; for the pulse units the set (per time or per volume), the
// user unit's text, the dictionary, its document and its language.
struct UnitListInputs {
    uint64_t unitsVersion = 0;
    uint8_t userCode = 0;
    bool perTime = false;
    std::string userText;
    const kpm::Dictionary* dictionary = nullptr;
    const void* document = nullptr;
    int32_t language = 0;

    friend bool operator==(const UnitListInputs&, const UnitListInputs&) = default;
};

// The last list that an instance set in one unit selector and what it was built from, and the
// elements it read (the selector, then for a pulse unit list the pulse type, the user time text
// and the user volume text, each once it was asked) as looked up in dataSet: they stand for
// that data set's elements while its membership stays at membership and it still files the
// same selector.
struct RememberedUnitList {
    std::optional<UnitListInputs> inputs;
    vb::SharedText list;
    const kpm::DataSet* dataSet = nullptr;
    uint64_t membership = 0;
    std::array<std::shared_ptr<clsDataElement>, 4> elements;
};

// An instance's last lists of "flow_vars_units", "total_vars_units", "CMD142/pulse_unit_P"
// and "CMD142_P2/pulse_unit_P2".
struct UnitListMemo {
    RememberedUnitList flow;
    RememberedUnitList volume;
    RememberedUnitList pulse;
    RememberedUnitList pulse2;
};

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

// The same for an instance that remembers its last lists in memo: when a list's inputs are
// those it was last built from and its selector still holds it, the list is left as it is (it
// would come out the same). A list whose dictionary texts were not all found is built every
// time (each build reports the texts missing). Keys other than the four selectors' (and their
// pulse types') get a plain build. Each returns the selector's element.
std::shared_ptr<clsDataElement> BuildFlowUnitList(kpm::DTMContext& context,
                                                  const std::string& elementKey, uint8_t userCode,
                                                  UnitListMemo& memo);
std::shared_ptr<clsDataElement> BuildVolumeUnitList(kpm::DTMContext& context,
                                                    const std::string& elementKey, uint8_t userCode,
                                                    UnitListMemo& memo);
std::shared_ptr<clsDataElement> BuildPulseUnitList(kpm::DTMContext& context,
                                                   const std::string& unitKey,
                                                   const std::string& typeKey, UnitListMemo& memo);

} // namespace dtm
