#include "catalogue/ChangeDispatch.h"

#include "catalogue/DeviceReadRules.h"
#include "catalogue/ElementMemo.h"
#include "catalogue/FunctionLists.h"
#include "catalogue/PulseOutputs.h"
#include "catalogue/RuleSupport.h"
#include "catalogue/UnitRules.h"
#include "catalogue/UserChangeRules.h"
#include "catalogue/ValidityRules.h"
#include "datamodel/RequestLayout.h"
#include "datamodel/clsDataElement.h"
#include "datamodel/clsDataModel.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/DataSet.h"

#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

namespace dtm {

namespace {

// When a dispatch row acts.
enum class RowCondition {
    always,
    levelOne,          // only for the change the runtime reported
    levelOneNotDevice, // the same, and not while a device response is processed
};

using RowAction = void (*)(clsDataElement& changed, kpm::DTMContext& context);

struct DispatchRow {
    std::vector<std::string_view> keys;
    RowCondition condition;
    RowAction action;
};

// Gives the twin the values of the changed element and announces it.
void mirror(const clsDataElement& changed, kpm::DTMContext& context, const char* twinKey,
            bool withPersistent) {
    const auto twin = ruleElement(context, twinKey);
    twin->DeviceValue = changed.DeviceValue;
    twin->TransientValue = changed.TransientValue;
    if (withPersistent) {
        twin->PersistentValue = changed.PersistentValue;
    }
    notifyElement(context, *twin);
}

// The function lists rebuilt by the instance's own rules, which remember their last rebuild;
// a data set of no data model of the system's gets a plain rebuild.
void rebuildFunctionLists(kpm::DTMContext& context) {
    const clsDataModel* model = dataModelOf(context.get_DataSet());
    if (model != nullptr && model->hooks().RebuildFunctionLists) {
        model->hooks().rebuildFunctionLists(context, true);
    } else {
        RebuildFunctionLists(context, true);
    }
}

// The unit lists likewise.
void rebuildUnitLists(kpm::DTMContext& context) {
    const clsDataModel* model = dataModelOf(context.get_DataSet());
    if (model != nullptr && model->hooks().RebuildUnitLists) {
        model->hooks().rebuildUnitLists(context);
    } else {
        RebuildUnitLists(context);
    }
}

// Every key the dispatch knows; each key stands in one row.
const std::vector<DispatchRow>& dispatchRows() {
    static const std::vector<DispatchRow> rows = {
        {{"~/Tag"},
         RowCondition::levelOneNotDevice,
         [](clsDataElement& changed, kpm::DTMContext& context) {
             mirror(changed, context, "UC013/tag", true);
         }},
        {{"UC013/tag"},
         RowCondition::levelOne,
         [](clsDataElement& changed, kpm::DTMContext& context) {
             mirror(changed, context, "~/Tag", true);
         }},
        {{"UC006"},
         RowCondition::levelOne,
         [](clsDataElement& changed, kpm::DTMContext& context) {
             // The address element keeps the value it was stored with.
             mirror(changed, context, "~/Address", false);
         }},
        {{"~/Address"},
         RowCondition::levelOneNotDevice,
         [](clsDataElement& changed, kpm::DTMContext& context) {
             mirror(changed, context, "UC006", true);
         }},
        {{"AO1_function"},
         RowCondition::always,
         [](clsDataElement&, kpm::DTMContext& context) {
             UpdateValidities(context, {"CMD140/rev_range_indicator", "CMD140/reverse_range"});
         }},
        {{"CMD140/rev_range_indicator"},
         RowCondition::always,
         [](clsDataElement&, kpm::DTMContext& context) {
             UpdateValidities(context, {"CMD140/reverse_range"});
         }},
        {{"CMD132/type_of_terminal_A1"},
         RowCondition::always,
         [](clsDataElement&, kpm::DTMContext& context) {
             UpdateValidities(context,
                              {"function_A1", "AO3_function", "CMD159/pulse_value_P2",
                               "CMD142_P2/pulse_type_P2", "CMD142_P2/pulse_ctrl_P2",
                               "CMD142_P2/pulse_width_P2", "CMD142_P2/pulse_unit_P2",
                               "CC048/pulse_output_P2_overranged", "CC048/pulse_output_P2_fixed"});
             rebuildFunctionLists(context);
         }},
        {{"CMD142/pulse_unit_P"},
         RowCondition::always,
         [](clsDataElement&, kpm::DTMContext& context) {
             ConvertPulseValue(context, "CMD159/pulse_value_P", "CMD142/pulse_unit_P");
         }},
        {{"CMD142_P2/pulse_unit_P2"},
         RowCondition::always,
         [](clsDataElement&, kpm::DTMContext& context) {
             ConvertPulseValue(context, "CMD159/pulse_value_P2", "CMD142_P2/pulse_unit_P2");
         }},
        {{"CMD142_P2/pulse_ctrl_P2"},
         RowCondition::always,
         [](clsDataElement&, kpm::DTMContext& context) {
             OnPulseCtrlChanged(context, "CMD142_P2/pulse_width_P2", "CMD142_P2/pulse_ctrl_P2");
             UpdateValidities(context, {"CMD142_P2/pulse_width_P2"});
         }},
        {{"CMD142/pulse_ctrl_P"},
         RowCondition::always,
         [](clsDataElement&, kpm::DTMContext& context) {
             OnPulseCtrlChanged(context, "CMD142/pulse_width_P", "CMD142/pulse_ctrl_P");
             UpdateValidities(context, {"CMD142/pulse_width_P"});
         }},
        {{"AO3_function"},
         RowCondition::always,
         [](clsDataElement&, kpm::DTMContext& context) {
             UpdateValidities(context, {"CMD142_P2/pulse_type_P2", "CMD142_P2/pulse_ctrl_P2",
                                        "CMD142_P2/pulse_width_P2", "CMD142_P2/pulse_unit_P2",
                                        "CMD159/pulse_value_P2"});
         }},
        {{"AO2_function"},
         RowCondition::always,
         [](clsDataElement&, kpm::DTMContext& context) {
             UpdateValidities(context,
                              {"CMD142/pulse_type_P", "CMD142/pulse_ctrl_P", "CMD142/pulse_width_P",
                               "CMD142/pulse_unit_P", "CMD159/pulse_value_P"});
         }},
        {{"function_A1", "function_A2", "function_D1", "function_D2"},
         RowCondition::levelOne,
         [](clsDataElement&, kpm::DTMContext& context) {
             UpdateValidities(context, {"CMD156/trip_point_1_fct", "CMD156/trip_point_low_1",
                                        "CMD156/trip_point_high_1", "CMD156/trip_point_2_fct",
                                        "CMD156/trip_point_low_2", "CMD156/trip_point_high_2"});
             rebuildFunctionLists(context);
         }},
        {{"function_C1", "function_C2"},
         RowCondition::levelOne,
         [](clsDataElement&, kpm::DTMContext& context) { rebuildFunctionLists(context); }},
        {{"CMD130/ac_dc_mode"},
         RowCondition::always,
         [](clsDataElement&, kpm::DTMContext& context) {
             UpdateValidities(context, {"CMD146/line_frequency"});
         }},
        {{"CMD130/empty_pipe_mode"},
         RowCondition::always,
         [](clsDataElement&, kpm::DTMContext& context) {
             UpdateValidities(context, {"CMD146/empty_pipe_fct", "CC048/epipe_parameter_error"});
         }},
        {{"CMD134/cutoff_control"},
         RowCondition::always,
         [](clsDataElement&, kpm::DTMContext& context) {
             UpdateValidities(context, {"CMD134/cutoff_on", "CMD134/cutoff_off"});
         }},
        {{"CMD146/special_filter_mode"},
         RowCondition::always,
         [](clsDataElement&, kpm::DTMContext& context) {
             UpdateValidities(context, {"CMD146/filter_counter_val", "CMD146/filter_limit_val"});
         }},
        {{"CMD146/empty_pipe_fct"},
         RowCondition::always,
         [](clsDataElement&, kpm::DTMContext& context) {
             UpdateValidities(context, {"CC048/empty_pipe_detected"});
         }},
        {{"CMD146/selftest_mode"},
         RowCondition::always,
         [](clsDataElement&, kpm::DTMContext& context) {
             UpdateValidities(context, {"CC048/i_open", "CC048/i_short"});
         }},
        {{"total_vars_units"},
         RowCondition::always,
         [](clsDataElement&, kpm::DTMContext& context) {
             propagateUnitTo(context, "total_vars_units",
                             {"observe_positive_tot_value", "observe_negative_tot_value",
                              "observe_tots_sum_value"});
         }},
        {{"flow_vars_units"},
         RowCondition::always,
         [](clsDataElement& changed, kpm::DTMContext& context) {
             propagateUnitTo(context, "flow_vars_units",
                             {"UC014/sensor_upper_limit", "UC014/sensor_min_span", "UC015/flow_urv",
                              "characteristic_flow_value", "observe_flow_value", "observe_flow_urv",
                              "observe_flow_lrv"});
             const auto rangeUnits =
                 rememberedRuleElement(context.get_DataSet(), "UC015/range_units_code");
             if (context.get_DataSet().ChangedByUser()) {
                 rangeUnits->TransientValue = changed.TransientValue;
             }
             notifyElement(context, *rangeUnits);
         }},
        {{"UC015/range_units_code"},
         RowCondition::always,
         [](clsDataElement&, kpm::DTMContext& context) {
             propagateUnitTo(context, "UC015/range_units_code",
                             {"UC015/flow_urv", "UC015/flow_lrv"});
         }},
        {{"CMD148/user_vol_factor", "CMD148/user_vol_text", "CMD148/user_time_factor",
          "CMD148/user_time_text"},
         RowCondition::always,
         [](clsDataElement&, kpm::DTMContext& context) {
             kpm::DataSet& parameters = context.get_DataSet();
             if (parameters.ChangedByUser()) {
                 DefineUserUnits(parameters, false);
             } else {
                 DefineUserUnitsOrKeep(parameters, false);
             }
             rebuildUnitLists(context);
         }},
    };
    return rows;
}

// The rows that act below level one, by the keys whose row they are: a nested change (most of
// them) finds no row for a key of a level-one row without comparing that key.
struct NestedRow {
    std::vector<std::string_view> keys;
    const DispatchRow* row;
};

const std::vector<NestedRow>& nestedRows() {
    static const std::vector<NestedRow> rows = [] {
        const std::vector<DispatchRow>& all = dispatchRows();
        std::vector<NestedRow> nested;
        for (const DispatchRow& row : all) {
            if (row.condition != RowCondition::always) {
                continue;
            }
            NestedRow kept{{}, &row};
            for (std::string_view key : row.keys) {
                // A key is the first row's that lists it (walked: built once).
                if (findRuleKeyByWalk(all, key).row == &row) {
                    kept.keys.push_back(key);
                }
            }
            nested.push_back(std::move(kept));
        }
        return nested;
    }();
    return rows;
}

bool rowActs(RowCondition condition, kpm::DataSet& parameters, int32_t level) {
    switch (condition) {
    case RowCondition::always:
        return true;
    case RowCondition::levelOne:
        return level == 1;
    case RowCondition::levelOneNotDevice:
        return level == 1 && !parameters.ChangedByDevice();
    }
    return false;
}

// After a device read of a command group: its fields take the group's communication-error
// bits; each field whose status word changed is announced.
void copyGroupCommunicationStatus(const clsDataElement& group, kpm::DTMContext& context) {
    kpm::DataSet& parameters = context.get_DataSet();
    const ElementStatusFlag bits = group.StatusFlags() & sfCommErrorMask;
    for (const kpm::DataSet::ElementPtr& item : parameters.GroupItems(group.Name)) {
        clsDataElement& member = element(*item);
        if (member.Name == group.Name) {
            continue;
        }
        if ((member.ElementMode & (emUpload | emDownload)) == (emUpload | emDownload)) {
            continue; // read and written by itself
        }
        const ElementStatusFlag old = member.StatusFlags();
        member.StatusFlags((old & ~sfCommErrorMask) | bits);
        if (member.StatusFlags() != old) {
            parameters.NotifyParameterChanged(member, "");
        }
    }
}

} // namespace

void OnElementChanged(clsDataElement& element, kpm::DTMContext& context, int32_t level) {
    kpm::DataSet& parameters = context.get_DataSet();
    if (parameters.ChangedByUser()) {
        if (level == 1) {
            OnUserChange(context, element);
        }
    } else if (level == 1 && parameters.ChangedByDevice()) {
        OnDeviceRead(context, element);
    }

    // Asked once: the tables are built at the first change and never change after.
    static const std::vector<DispatchRow>& rows = dispatchRows();
    static const std::vector<NestedRow>& nested = nestedRows();
    const DispatchRow* row = nullptr;
    if (level == 1) {
        row = findRuleRow(rows, element.Name);
    } else if (const NestedRow* found = findRuleRow(nested, element.Name); found != nullptr) {
        row = found->row;
    }
    if (row != nullptr && rowActs(row->condition, parameters, level)) {
        row->action(element, context);
    }

    if (level == 1 && parameters.ChangedByDevice() && isGroupKey(element.Name)) {
        copyGroupCommunicationStatus(element, context);
    }
}

void NotifyChanged(kpm::DTMContext& context, const std::string& key) {
    kpm::DataSet& parameters = context.get_DataSet();
    parameters.NotifyParameterChanged(*parameters.Item(key), "");
}

} // namespace dtm
