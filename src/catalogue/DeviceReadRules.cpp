/*
 * Runs what must follow when an element has just been read from the device. One table ties element
 * keys to plain functions; OnDeviceRead finds the row for the element's name and calls its
 * function, which copies display values, passes on a unit, rebuilds a pulse unit list, defines the
 * user units again or clears a command error. DeviceReadKeys and DeviceReadActionOf answer from
 * the same rows, so a new rule needs only a new row. The tolerated response codes have their own
 * table, which ClearToleratedCommandErrors consults.
 */
#include "catalogue/DeviceReadRules.h"

#include "base/Text.h"
#include "catalogue/RuleSupport.h"
#include "catalogue/UnitLists.h"
#include "catalogue/UnitRules.h"
#include "datamodel/clsDataElement.h"
#include "interfaces/kpm/DTMContext.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace dtm {

namespace {

// The response codes, low to high, with which the device accepts a write of the element.
struct ToleratedCodes {
    std::string_view key;
    int32_t low;
    int32_t high;
};

// "AO3_function" has codes here but no row in deviceReadRows, so OnDeviceRead does not clear its
// mark; that takes a direct call of ClearToleratedCommandErrors.
constexpr std::array<ToleratedCodes, 3> toleratedCodes = {{
    {"CMD130/tube_diameter", 112, 116},
    {"UC015/flow_urv", 112, 113},
    {"AO3_function", 2, 2},
}};

// Gives a pointer into the constant table, valid for the whole program, or nullptr for a key that
// tolerates no code.
const ToleratedCodes* toleratedCodesOf(std::string_view key) {
    for (const ToleratedCodes& codes : toleratedCodes) {
        if (codes.key == key) {
            return &codes;
        }
    }
    return nullptr;
}

// The answer is compared as text, so each code of the range is turned into its text by the element
// itself. A code outside the range whose text equals that of one inside counts as tolerated too.
bool isTolerated(const clsDataElement& candidate, const ToleratedCodes& codes) {
    // A failure whose code has no text carries an empty text: that is no tolerated answer.
    if (candidate.CmdErr.empty()) {
        return false;
    }
    // Both bounds are included: 112 to 116 tries five codes, 2 to 2 tries just one.
    for (int32_t code = codes.low; code <= codes.high; ++code) {
        if (vb::StrCompText(candidate.CmdErr, candidate.GetStrCommandErrorFromIndex(code)) == 0) {
            return true;
        }
    }
    return false;
}

// The action is a bare function pointer, so the lambdas in the rows cannot capture anything: they
// work from the element read and the context alone.
struct DeviceReadRow {
    std::vector<std::string_view> keys;
    DeviceReadAction action;
};

// Every key read from the device that other elements follow; each key stands in one row.
const std::vector<DeviceReadRow>& deviceReadRows() {
    // Built at the first call and unchanged afterwards, so pointers to its rows stay valid.
    static const std::vector<DeviceReadRow> rows = {
        {{"CMD130/tube_diameter", "UC015/flow_urv"},
         [](clsDataElement& read, kpm::DTMContext& context) {
             // The row serves two keys, so the name of the element read decides whose codes apply.
             ClearToleratedCommandErrors(context, read.Name);
         }},
        {{"CMD142/pulse_type_P"},
         [](clsDataElement&, kpm::DTMContext& context) {
             BuildPulseUnitList(context, "CMD142/pulse_unit_P", "CMD142/pulse_type_P");
         }},
        {{"CMD142_P2/pulse_type_P2"},
         [](clsDataElement&, kpm::DTMContext& context) {
             BuildPulseUnitList(context, "CMD142_P2/pulse_unit_P2", "CMD142_P2/pulse_type_P2");
         }},
        {{"UC001_observe/flow_vars_units"},
         [](clsDataElement&, kpm::DTMContext& context) {
             // The display copies of these three elements are not named here; they have rows of
             // their own below, which run when each of the three is read.
             propagateUnitTo(
                 context, "UC001_observe/flow_vars_units",
                 {"UC001_observe/flow_value", "UC015_observe/flow_urv", "UC015_observe/flow_lrv"});
         }},
        {{"UC001_observe/flow_value"},
         [](clsDataElement&, kpm::DTMContext& context) {
             copyDisplayValueTo(context, "UC001_observe/flow_value",
                                {"observe_flow_value", "characteristic_flow_value"});
         }},
        {{"UC015_observe/flow_urv"},
         [](clsDataElement&, kpm::DTMContext& context) {
             copyDisplayValueTo(context, "UC015_observe/flow_urv", {"observe_flow_urv"});
         }},
        {{"UC015_observe/flow_lrv"},
         [](clsDataElement&, kpm::DTMContext& context) {
             copyDisplayValueTo(context, "UC015_observe/flow_lrv", {"observe_flow_lrv"});
         }},
        {{"CMD148_observe/user_vol_factor", "CMD148_observe/user_vol_text",
          "CMD148_observe/user_time_factor", "CMD148_observe/user_time_text"},
         [](clsDataElement&, kpm::DTMContext& context) {
             // Each of the four parts triggers the whole definition, so reading all four runs it
             // four times.
             DefineUserUnitsOrKeep(context.get_DataSet(), true);
         }},
        {{"CMD033/total_units"},
         [](clsDataElement&, kpm::DTMContext& context) {
             propagateUnitTo(context, "CMD033/total_units",
                             {"CMD033/tots_sum_value", "CMD033/positive_tot_value",
                              "CMD033/negative_tot_value"});
         }},
        {{"CMD033/tots_sum_value"},
         [](clsDataElement&, kpm::DTMContext& context) {
             copyDisplayValueTo(context, "CMD033/tots_sum_value", {"observe_tots_sum_value"});
         }},
        {{"CMD033/positive_tot_value"},
         [](clsDataElement&, kpm::DTMContext& context) {
             copyDisplayValueTo(context, "CMD033/positive_tot_value",
                                {"observe_positive_tot_value"});
         }},
        {{"CMD033/negative_tot_value"},
         [](clsDataElement&, kpm::DTMContext& context) {
             copyDisplayValueTo(context, "CMD033/negative_tot_value",
                                {"observe_negative_tot_value"});
         }},
    };
    return rows;
}

} // namespace

// An element whose name has no row is left as it is. The action has finished when this returns.
void OnDeviceRead(kpm::DTMContext& context, clsDataElement& element) {
    if (const DeviceReadAction action = DeviceReadActionOf(element.Name); action != nullptr) {
        action(element, context);
    }
}

std::vector<std::string_view> DeviceReadKeys() {
    return ruleKeysOf(deviceReadRows());
}

DeviceReadAction DeviceReadActionOf(std::string_view key) {
    const DeviceReadRow* row = findRuleRow(deviceReadRows(), key);
    return row != nullptr ? row->action : nullptr;
}

// The mark stays when the key has no codes in the table or the answer matches none of them.
void ClearToleratedCommandErrors(kpm::DTMContext& context, const std::string& key) {
    const auto target = ruleElement(context, key);
    if ((target->StatusFlags() & sfCmdErrorMask) == 0) {
        return;
    }
    const ToleratedCodes* codes = toleratedCodesOf(key);
    if (codes != nullptr && isTolerated(*target, *codes)) {
        // Takes out just the bits of the mask; the other status flags are written back as they
        // were.
        target->StatusFlags(target->StatusFlags() & ~sfCmdErrorMask);
    }
}

} // namespace dtm
