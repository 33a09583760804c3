#pragma once

#include "datamodel/Units.h"
#include "interfaces/kpm/Forward.h"

#include <cstdint>
#include <initializer_list>
#include <string>

// The system's side of units. IsBadFloat and DefineFixedUnits, which the data model needs when
// it builds the model, come from "datamodel/Units.h".
namespace dtm {

class clsDataElement;
class clsDataModel;
struct UnitListMemo;

// User-defined unit codes.
constexpr int32_t unitUserFlow = 240;
constexpr int32_t unitUserFlowObserve = 241;
constexpr int32_t unitUserVolume = 242;
constexpr int32_t unitUserVolumeObserve = 243;
constexpr int32_t unitUserTime = 244;
constexpr int32_t unitUserTimeObserve = 245;
constexpr int32_t unitUserVolumeInList = 247;
constexpr int32_t unitUserFlowInList = 248;

// Defines the user units in the unit table of the data set's data model from the four
// "CMD148/" fields (observe False: codes 247, 248, 242, 244, 240) or from the four
// "CMD148_observe/" fields (observe True: codes 243, 245, 241). Every factor is computed
// before the first code is defined, so a time factor of 0 (vb::Error 11) or a factor that is
// no finite number (vb::Error 6) leaves every definition as it was. Nothing is announced.
void DefineUserUnits(kpm::DataSet& parameters, bool observe);
// DefineUserUnits for values that cannot be refused, because they are already held: a device's
// answer, a loaded or handed-over data set, a language load. When they give no unit (one of the
// errors above), every user unit keeps its definition and nothing is raised, so that a factor
// of 0 or not-a-number from outside never fails the reading, the load or the language switch.
// A user's edit goes through DefineUserUnits itself and is refused by its error.
void DefineUserUnitsOrKeep(kpm::DataSet& parameters, bool observe);

// Gives element the unit code newCode, converting its device, transient and persistent values
// from the old code into it (each stored as a single float). A value that is Empty, not a
// number or a bad float stays; with the old or the new code 252, 0 (no unit) or a code the
// unit table does not define only the code changes; with the same code nothing changes. All values
// are converted before any is stored, so a failed conversion (a unit whose factor is 0: vb::Error
// 11) changes nothing. Not announced.
void SetUnitConverted(const clsDataModel& dataModel, clsDataElement& element, int32_t newCode);

// The element valueKey takes the unit code that the unit selector selectorKey holds: its
// values are converted in a user edit and only relabelled otherwise (they arrived in the
// device's unit). Always announced.
void PropagateUnit(kpm::DTMContext& context, const std::string& valueKey,
                   const std::string& selectorKey);

// The display copy copyKey takes the source's values converted into the copy's own unit (a
// value whose conversion fails, such as one beyond what a single float holds in that unit,
// as the source holds it), and the source's status and command error; announced.
void CopyDisplayValue(kpm::DTMContext& context, const std::string& copyKey,
                      const std::string& sourceKey);

// Rebuilds the value lists of the flow unit, the totalizer unit and the two pulse unit
// selectors, announcing each.
void RebuildUnitLists(kpm::DTMContext& context);
// The same for an instance that remembers its last lists in memo: a list whose inputs are those
// of its last build and that its selector still holds is left as it is; each selector is
// announced all the same, right after its list, as above.
void RebuildUnitLists(kpm::DTMContext& context, UnitListMemo& memo);

// PropagateUnit of selectorKey for each of valueKeys, in order.
void propagateUnitTo(kpm::DTMContext& context, const char* selectorKey,
                     std::initializer_list<const char*> valueKeys);

// CopyDisplayValue of sourceKey into each of copyKeys, in order.
void copyDisplayValueTo(kpm::DTMContext& context, const char* sourceKey,
                        std::initializer_list<const char*> copyKeys);

} // namespace dtm
