#include "catalogue/ValidityRules.h"

#include "catalogue/RuleSupport.h"
#include "catalogue/TubeSizing.h"
#include "datamodel/clsDataElement.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/DataSet.h"

#include <string_view>
#include <vector>

namespace dtm {

namespace {

// Codes of the selections that the rules test.
constexpr double terminalIsStatusOutput = 3; // terminal A1 carries status output A1
constexpr double terminalIsPulseOutput = 2;  // terminal A1 carries pulse output P2
constexpr double pulseWidthControl = 250;    // the pulse width applies
constexpr double reverseRangeFunction = 18;  // current output 1 with a reverse range
constexpr double reverseRangeIndicator = 32;
constexpr double emptyPipeAlarm = 9;
constexpr double cutoffOn = 1;
constexpr double acMode = 1;

struct ValidityRow {
    std::vector<std::string_view> keys;
    // Whether the element key applies. A rule of two parts evaluates both, in order.
    bool (*rule)(kpm::DTMContext& context, std::string_view key);
};

bool valueHolds(kpm::DTMContext& context, const char* key, double constant) {
    return holds(*ruleElement(context, key), constant, context.get_Locale());
}

bool valueIsNotZero(kpm::DTMContext& context, const char* key) {
    return !valueHolds(context, key, 0);
}

const std::vector<ValidityRow>& validityRows() {
    static const std::vector<ValidityRow> rows = {
        {{"function_A1"},
         [](kpm::DTMContext& context, std::string_view) {
             return valueHolds(context, "CMD132/type_of_terminal_A1", terminalIsStatusOutput);
         }},
        {{"AO3_function", "CC048/pulse_output_P2_overranged", "CC048/pulse_output_P2_fixed"},
         [](kpm::DTMContext& context, std::string_view) {
             return valueHolds(context, "CMD132/type_of_terminal_A1", terminalIsPulseOutput);
         }},
        {{"CMD159/pulse_value_P2", "CMD142_P2/pulse_type_P2", "CMD142_P2/pulse_ctrl_P2",
          "CMD142_P2/pulse_unit_P2"},
         [](kpm::DTMContext& context, std::string_view) {
             return IsOutputActive(context.get_DataSet(), "AO3_function");
         }},
        {{"CMD142_P2/pulse_width_P2"},
         [](kpm::DTMContext& context, std::string_view) {
             const bool active = IsOutputActive(context.get_DataSet(), "AO3_function");
             const bool applies = valueHolds(context, "CMD142_P2/pulse_ctrl_P2", pulseWidthControl);
             return active && applies;
         }},
        {{"CMD159/pulse_value_P", "CMD142/pulse_type_P", "CMD142/pulse_ctrl_P",
          "CMD142/pulse_unit_P"},
         [](kpm::DTMContext& context, std::string_view) {
             return IsOutputActive(context.get_DataSet(), "AO2_function");
         }},
        {{"CMD142/pulse_width_P"},
         [](kpm::DTMContext& context, std::string_view) {
             const bool active = IsOutputActive(context.get_DataSet(), "AO2_function");
             const bool applies = valueHolds(context, "CMD142/pulse_ctrl_P", pulseWidthControl);
             return active && applies;
         }},
        {{"CMD156/trip_point_1_fct", "CMD156/trip_point_low_1", "CMD156/trip_point_high_1",
          "CMD156/trip_point_2_fct", "CMD156/trip_point_low_2", "CMD156/trip_point_high_2"},
         [](kpm::DTMContext& context, std::string_view key) {
             return IsTripPointAssigned(context.get_DataSet(), key);
         }},
        {{"CMD134/cutoff_on", "CMD134/cutoff_off"},
         [](kpm::DTMContext& context, std::string_view) {
             return valueHolds(context, "CMD134/cutoff_control", cutoffOn);
         }},
        {{"CMD140/rev_range_indicator"},
         [](kpm::DTMContext& context, std::string_view) {
             return valueHolds(context, "AO1_function", reverseRangeFunction);
         }},
        {{"CMD140/reverse_range"},
         [](kpm::DTMContext& context, std::string_view) {
             const bool function = valueHolds(context, "AO1_function", reverseRangeFunction);
             const bool indicator =
                 valueHolds(context, "CMD140/rev_range_indicator", reverseRangeIndicator);
             return function && indicator;
         }},
        {{"CC048/i_open", "CC048/i_short"},
         [](kpm::DTMContext& context, std::string_view) {
             return valueIsNotZero(context, "CMD146/selftest_mode");
         }},
        {{"CMD146/filter_counter_val", "CMD146/filter_limit_val"},
         [](kpm::DTMContext& context, std::string_view) {
             return valueIsNotZero(context, "CMD146/special_filter_mode");
         }},
        {{"CMD146/empty_pipe_fct", "CC048/epipe_parameter_error"},
         [](kpm::DTMContext& context, std::string_view) {
             return valueIsNotZero(context, "CMD130/empty_pipe_mode");
         }},
        {{"CC048/empty_pipe_detected"},
         [](kpm::DTMContext& context, std::string_view) {
             const bool valid = ruleElement(context, "CMD146/empty_pipe_fct")->Validity();
             const bool alarm = valueHolds(context, "CMD146/empty_pipe_fct", emptyPipeAlarm);
             return valid && alarm;
         }},
        {{"CMD146/line_frequency"},
         [](kpm::DTMContext& context, std::string_view) {
             return valueHolds(context, "CMD130/ac_dc_mode", acMode);
         }},
    };
    return rows;
}

} // namespace

void UpdateValidity(kpm::DTMContext& context, const char* key) {
    const ValidityRow* row = findRuleRow(validityRows(), key);
    if (row == nullptr) {
        return;
    }
    const auto dependent = ruleElement(context, key);
    const bool valid = row->rule(context, key);
    dependent->Validity(valid);
    notifyElement(context, *dependent);
}

void UpdateValidity(kpm::DTMContext& context, const std::string& key) {
    UpdateValidity(context, key.c_str());
}

} // namespace dtm
