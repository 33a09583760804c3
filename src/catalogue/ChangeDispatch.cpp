#include "catalogue/ChangeDispatch.h"

#include "base/TextHash.h"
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

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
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

// The rows of the tables above and of the user-change and device-read rules for one key.
struct ChangeRows {
    std::string_view key;
    const DispatchRow* levelOne = nullptr; // the dispatch row at level one
    const DispatchRow* nested = nullptr;   // the dispatch row below level one
    UserChangeAction userChange = nullptr;
    DeviceReadAction deviceRead = nullptr;
};

namespace {

// The rows of every key that any of the tables lists, found once for the process and never
// changed after: a key that none lists has none.
class ChangeRowIndex {
public:
    ChangeRowIndex() {
        const std::vector<DispatchRow>& dispatch = dispatchRows();
        const std::vector<NestedRow>& nested = nestedRows();
        std::vector<std::string_view> keys = ruleKeysOf(dispatch);
        for (const std::vector<std::string_view>& more : {UserChangeKeys(), DeviceReadKeys()}) {
            keys.insert(keys.end(), more.begin(), more.end());
        }
        std::size_t size = 16;
        while (size < keys.size() * 4) {
            size *= 2;
        }
        m_places.assign(size, 0);
        m_mask = size - 1;
        m_rows.reserve(keys.size());
        for (std::string_view key : keys) {
            std::size_t at = ruleKeyHash(key) & m_mask;
            while (m_places[at] != 0 && m_rows[m_places[at] - 1].key != key) {
                at = (at + 1) & m_mask;
            }
            if (m_places[at] != 0) {
                continue; // listed twice
            }
            ChangeRows& rows = m_rows.emplace_back();
            rows.key = key;
            rows.levelOne = findRuleRow(dispatch, key);
            if (const NestedRow* row = findRuleRow(nested, key); row != nullptr) {
                rows.nested = row->row;
            }
            rows.userChange = UserChangeActionOf(key);
            rows.deviceRead = DeviceReadActionOf(key);
            m_places[at] = static_cast<uint32_t>(m_rows.size());
            m_listed.set(listedAt(key));
        }
    }

    // False for a key that no table lists, told by its length and two characters alone (most
    // of them are); true for every key that one does.
    bool mayList(std::string_view key) const noexcept { return m_listed.test(listedAt(key)); }

    // The rows of key; nullptr when no table lists it.
    const ChangeRows* find(std::string_view key) const noexcept {
        if (!mayList(key)) {
            return nullptr;
        }
        for (std::size_t at = ruleKeyHash(key) & m_mask;; at = (at + 1) & m_mask) {
            const uint32_t place = m_places[at];
            if (place == 0) {
                return nullptr;
            }
            const ChangeRows& rows = m_rows[place - 1];
            if (vb::sameText(rows.key, key)) {
                return &rows;
            }
        }
    }

private:
    // A key's place in m_listed: its length with its last and its middle character.
    static std::size_t listedAt(std::string_view key) noexcept {
        const std::size_t length = key.size();
        if (length == 0) {
            return 0;
        }
        const std::size_t last = static_cast<unsigned char>(key[length - 1]);
        const std::size_t middle = static_cast<unsigned char>(key[length / 2]);
        return (length < 64 ? length : 63) * 1024 + ((last + middle * 37) & 1023U);
    }

    std::vector<ChangeRows> m_rows;
    std::vector<uint32_t> m_places; // 1 + the index of a key's rows; 0: a free place
    std::size_t m_mask = 0;
    std::bitset<64 * 1024> m_listed; // the places of the keys
};

const ChangeRowIndex& changeRowIndex() {
    static const ChangeRowIndex index;
    return index;
}

// The rows of the element's Name, which it remembers from now on.
[[gnu::noinline]] const ChangeRows* findChangeRows(clsDataElement& element) {
    const ChangeRows* rows = changeRowIndex().find(element.Name);
    element.RememberedChangeRows = rows;
    return rows;
}

// The element's rows: those it remembers while they are for its Name as it stands, else
// found for its Name and remembered; nullptr when no table lists its Name.
inline const ChangeRows* changeRowsOf(clsDataElement& element) {
    const ChangeRows* rows = element.RememberedChangeRows;
    if (rows != nullptr && vb::sameText(rows->key, element.Name)) {
        return rows;
    }
    if (!changeRowIndex().mayList(element.Name)) {
        return nullptr; // what it may remember is for another key, and asked again next time
    }
    return findChangeRows(element);
}

// The change the runtime reported (level 1): the rules of the change's kind, the dispatch and
// the copy of a group's communication-error bits.
[[gnu::noinline]] void onOutermostChange(clsDataElement& element, kpm::DTMContext& context) {
    kpm::DataSet& parameters = context.get_DataSet();
    const ChangeRows* rows = changeRowsOf(element);
    bool ruleRan = false;
    if (parameters.ChangedByUser()) {
        if (rows != nullptr && rows->userChange != nullptr) {
            rows->userChange(context, element);
            ruleRan = true;
        }
    } else if (parameters.ChangedByDevice()) {
        if (rows != nullptr && rows->deviceRead != nullptr) {
            rows->deviceRead(element, context);
            ruleRan = true;
        }
    }

    // Found again after a rule: it may have run anything.
    if (ruleRan) {
        rows = changeRowsOf(element);
    }
    const DispatchRow* row = rows != nullptr ? rows->levelOne : nullptr;
    if (row != nullptr && rowActs(row->condition, parameters, 1)) {
        row->action(element, context);
    }

    if (parameters.ChangedByDevice() && isGroupKey(element.Name)) {
        copyGroupCommunicationStatus(element, context);
    }
}

// A change that a rule notified (below level one): neither the user-change nor the device-read
// rules run, nor the group copy, only the dispatch rows that act at every level.
[[gnu::noinline]] void onNestedChange(clsDataElement& element, kpm::DTMContext& context) {
    if (const ChangeRows* rows = changeRowsOf(element);
        rows != nullptr && rows->nested != nullptr) {
        rows->nested->action(element, context);
    }
}

} // namespace

void OnElementChanged(clsDataElement& element, kpm::DTMContext& context, int32_t level) {
    if (level == 1) {
        onOutermostChange(element, context);
    } else {
        onNestedChange(element, context);
    }
}

void RememberChangeRows(clsDataElement& element) {
    changeRowsOf(element);
}

void NotifyChanged(kpm::DTMContext& context, const std::string& key) {
    kpm::DataSet& parameters = context.get_DataSet();
    parameters.NotifyParameterChanged(*parameters.Item(key), "");
}

} // namespace dtm
