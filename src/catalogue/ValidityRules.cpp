#include "catalogue/ValidityRules.h"

#include "catalogue/ElementMemo.h"
#include "catalogue/RuleSupport.h"
#include "catalogue/TubeSizing.h"
#include "datamodel/RuleRun.h"
#include "datamodel/clsDataElement.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/DataSet.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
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
constexpr double tripPoint1 = 1;
constexpr double tripPoint2 = 2;

struct ValidityRow;

// A key to update and the row that holds its rule with the row's own text of the key.
struct UpdatedKey {
    const char* key = nullptr;
    const ValidityRow* row = nullptr;
    std::string_view rowKey;
};

// What one run of the rules over the whole data set's change keeps for the validities: the
// elements looked up by the rules' own key texts (told apart by their address, which stays for
// the process) while the data set's membership stays, and the status outputs. The keys updated
// in the run keep their row (which the membership does not change); a key's address is checked
// against the row's text at each use, as a caller's key may live for its call only.
class RunElements {
public:
    std::shared_ptr<clsDataElement> find(kpm::DTMContext& context, const char* key) {
        refresh(context);
        std::size_t at = placeOf(key, places);
        for (; m_places[at].key != nullptr; at = (at + 1) % places) {
            if (m_places[at].key == key) {
                return m_places[at].element;
            }
        }
        std::shared_ptr<clsDataElement> found = ruleElement(context, key);
        if (m_count < mostKept) {
            m_places[at] = {key, found};
            ++m_count;
        }
        return found;
    }

    // The key's row as kept in this run; nullptr when not kept.
    const UpdatedKey* updated(const char* key) {
        for (std::size_t at = placeOf(key, updatedPlaces); m_updated[at].key != nullptr;
             at = (at + 1) % updatedPlaces) {
            if (m_updated[at].key == key) {
                const UpdatedKey& kept = m_updated[at];
                const char* const rowKey = kept.rowKey.data();
                return key == rowKey || std::strcmp(key, rowKey) == 0 ? &kept : nullptr;
            }
        }
        return nullptr;
    }

    // Keeps the key's row (a key kept before under the same address is replaced).
    void keepUpdated(UpdatedKey updatedKey) {
        std::size_t at = placeOf(updatedKey.key, updatedPlaces);
        for (; m_updated[at].key != nullptr; at = (at + 1) % updatedPlaces) {
            if (m_updated[at].key == updatedKey.key) {
                m_updated[at] = std::move(updatedKey);
                return;
            }
        }
        if (m_updatedCount < mostUpdated) {
            m_updated[at] = std::move(updatedKey);
            ++m_updatedCount;
        }
    }

    std::optional<StatusOutputs> statusOutputs;
    // The memo of the instance whose data set the run is over, once asked (nullptr: none).
    std::optional<ElementMemo*> memo;

private:
    void refresh(kpm::DTMContext& context) {
        if (const uint64_t membership = context.get_DataSet().MembershipVersion();
            membership != m_membership) {
            // A table that holds nothing yet needs no clearing.
            if (m_count != 0) {
                m_places = {};
                m_count = 0;
            }
            m_membership = membership;
        }
    }

    // The first place of an address in a table of size places (a power of two up to 128).
    static std::size_t placeOf(const char* key, std::size_t size) {
        const auto address = reinterpret_cast<std::uintptr_t>(key);
        return static_cast<std::size_t>((address * 0x9E3779B97F4A7C15ULL) >> 57U) & (size - 1);
    }

    struct Place {
        const char* key = nullptr;
        std::shared_ptr<clsDataElement> element;
    };
    static constexpr std::size_t places = 128; // the hash above gives 7 bits
    static constexpr std::size_t mostKept = 96;
    static constexpr std::size_t updatedPlaces = 64;
    static constexpr std::size_t mostUpdated = 48;
    uint64_t m_membership = 0;
    std::size_t m_count = 0;
    std::array<Place, places> m_places{};
    std::size_t m_updatedCount = 0;
    std::array<UpdatedKey, updatedPlaces> m_updated{};
};

// The tag of the run's RunElements.
constexpr char runElementsTag = 0;

// What the rules of one update of validities read: the context, and the elements they looked
// up, held for the rules that follow in the same update while the data set's membership
// stays, or for the rest of the run over the whole data set's change while one is open; an
// instance's memo holds them for all its updates while the data set's membership stays. Their
// values and validity are read at every rule.
class ValidityInputs {
public:
    explicit ValidityInputs(kpm::DTMContext& rulesContext) : context(rulesContext) {
        const kpm::DataSet& parameters = context.get_DataSet();
        if (RuleRun* run = RuleRun::openFor(parameters)) {
            m_run = &run->kept<RunElements>(&runElementsTag);
            // The run's data set keeps its data model throughout: its memo is asked once.
            if (!m_run->memo) {
                m_run->memo = validityMemoOf(parameters);
            }
            m_memo = *m_run->memo;
        } else {
            m_memo = validityMemoOf(parameters);
        }
    }

    // The element filed under key (a key of the rules below).
    const clsDataElement& element(const char* key) {
        if (m_memo != nullptr) {
            return m_memo->at(context.get_DataSet(), key);
        }
        if (m_run != nullptr) {
            m_last = m_run->find(context, key);
            return *m_last;
        }
        refresh();
        for (const auto& [heldKey, held] : m_held) {
            if (heldKey.data() == key || heldKey == key) {
                return *held;
            }
        }
        m_held.emplace_back(key, ruleElement(context, key));
        return *m_held.back().second;
    }

    // The element filed under a row's own text of a key: a literal of the table below, which
    // lives for the process and ends as a C string.
    std::shared_ptr<clsDataElement> dependent(std::string_view rowKey) {
        if (m_memo != nullptr) {
            return m_memo->get(context.get_DataSet(), rowKey.data());
        }
        if (m_run != nullptr) {
            return m_run->find(context, rowKey.data());
        }
        return ruleElement(context, rowKey.data());
    }

    // What the run over the whole data set's change keeps; nullptr outside one.
    RunElements* run() const { return m_run; }

    StatusOutputs& statusOutputs() {
        std::optional<StatusOutputs>& outputs =
            m_run != nullptr ? m_run->statusOutputs : m_statusOutputs;
        if (!outputs) {
            outputs.emplace(context.get_DataSet());
        }
        return *outputs;
    }

    kpm::DTMContext& context;

private:
    void refresh() {
        const uint64_t membership = context.get_DataSet().MembershipVersion();
        if (membership != m_membership) {
            m_held.clear();
            m_membership = membership;
        }
    }

    RunElements* m_run = nullptr;
    // The instance's memo of the rules' elements, where it keeps one: it holds them between
    // runs and updates while the data set's membership stays.
    ElementMemo* m_memo = nullptr;
    std::shared_ptr<clsDataElement> m_last;
    uint64_t m_membership = 0;
    std::vector<std::pair<std::string_view, std::shared_ptr<clsDataElement>>> m_held;
    std::optional<StatusOutputs> m_statusOutputs;
};

struct ValidityRow {
    std::vector<std::string_view> keys;
    // Whether the element key applies. A rule of two parts evaluates both, in order.
    bool (*rule)(ValidityInputs& in, std::string_view key);
};

bool valueHolds(ValidityInputs& in, const char* key, double constant) {
    return holds(in.element(key), constant, in.context.get_Locale());
}

// IsOutputActive with the elements looked up as the rules' others are.
bool outputActive(ValidityInputs& in, const char* functionKey) {
    return IsOutputActive(in.element(functionKey), functionKey, [&]() -> const clsDataElement& {
        return in.element("CMD132/type_of_terminal_A1");
    });
}

bool valueIsNotZero(ValidityInputs& in, const char* key) {
    return !valueHolds(in, key, 0);
}

const std::vector<ValidityRow>& validityRows() {
    static const std::vector<ValidityRow> rows = {
        {{"function_A1"},
         [](ValidityInputs& in, std::string_view) {
             return valueHolds(in, "CMD132/type_of_terminal_A1", terminalIsStatusOutput);
         }},
        {{"AO3_function", "CC048/pulse_output_P2_overranged", "CC048/pulse_output_P2_fixed"},
         [](ValidityInputs& in, std::string_view) {
             return valueHolds(in, "CMD132/type_of_terminal_A1", terminalIsPulseOutput);
         }},
        {{"CMD159/pulse_value_P2", "CMD142_P2/pulse_type_P2", "CMD142_P2/pulse_ctrl_P2",
          "CMD142_P2/pulse_unit_P2"},
         [](ValidityInputs& in, std::string_view) { return outputActive(in, "AO3_function"); }},
        {{"CMD142_P2/pulse_width_P2"},
         [](ValidityInputs& in, std::string_view) {
             const bool active = outputActive(in, "AO3_function");
             const bool applies = valueHolds(in, "CMD142_P2/pulse_ctrl_P2", pulseWidthControl);
             return active && applies;
         }},
        {{"CMD159/pulse_value_P", "CMD142/pulse_type_P", "CMD142/pulse_ctrl_P",
          "CMD142/pulse_unit_P"},
         [](ValidityInputs& in, std::string_view) { return outputActive(in, "AO2_function"); }},
        {{"CMD142/pulse_width_P"},
         [](ValidityInputs& in, std::string_view) {
             const bool active = outputActive(in, "AO2_function");
             const bool applies = valueHolds(in, "CMD142/pulse_ctrl_P", pulseWidthControl);
             return active && applies;
         }},
        // What IsTripPointAssigned gives these keys, with their trip point known.
        {{"CMD156/trip_point_1_fct", "CMD156/trip_point_low_1", "CMD156/trip_point_high_1"},
         [](ValidityInputs& in, std::string_view) {
             return in.statusOutputs().anyHolds(tripPoint1);
         }},
        {{"CMD156/trip_point_2_fct", "CMD156/trip_point_low_2", "CMD156/trip_point_high_2"},
         [](ValidityInputs& in, std::string_view) {
             return in.statusOutputs().anyHolds(tripPoint2);
         }},
        {{"CMD134/cutoff_on", "CMD134/cutoff_off"},
         [](ValidityInputs& in, std::string_view) {
             return valueHolds(in, "CMD134/cutoff_control", cutoffOn);
         }},
        {{"CMD140/rev_range_indicator"},
         [](ValidityInputs& in, std::string_view) {
             return valueHolds(in, "AO1_function", reverseRangeFunction);
         }},
        {{"CMD140/reverse_range"},
         [](ValidityInputs& in, std::string_view) {
             const bool function = valueHolds(in, "AO1_function", reverseRangeFunction);
             const bool indicator =
                 valueHolds(in, "CMD140/rev_range_indicator", reverseRangeIndicator);
             return function && indicator;
         }},
        {{"CC048/i_open", "CC048/i_short"},
         [](ValidityInputs& in, std::string_view) {
             return valueIsNotZero(in, "CMD146/selftest_mode");
         }},
        {{"CMD146/filter_counter_val", "CMD146/filter_limit_val"},
         [](ValidityInputs& in, std::string_view) {
             return valueIsNotZero(in, "CMD146/special_filter_mode");
         }},
        {{"CMD146/empty_pipe_fct", "CC048/epipe_parameter_error"},
         [](ValidityInputs& in, std::string_view) {
             return valueIsNotZero(in, "CMD130/empty_pipe_mode");
         }},
        {{"CC048/empty_pipe_detected"},
         [](ValidityInputs& in, std::string_view) {
             const bool valid = in.element("CMD146/empty_pipe_fct").Validity();
             const bool alarm = valueHolds(in, "CMD146/empty_pipe_fct", emptyPipeAlarm);
             return valid && alarm;
         }},
        {{"CMD146/line_frequency"},
         [](ValidityInputs& in, std::string_view) {
             return valueHolds(in, "CMD130/ac_dc_mode", acMode);
         }},
    };
    return rows;
}

} // namespace

namespace {

void updateValidity(ValidityInputs& in, const char* key) {
    // Asked once: the table is built at the first update and never changes after.
    static const std::vector<ValidityRow>& rows = validityRows();
    RunElements* const run = in.run();
    const ValidityRow* row = nullptr;
    std::string_view rowKey;
    if (const UpdatedKey* kept = run != nullptr ? run->updated(key) : nullptr) {
        row = kept->row;
        rowKey = kept->rowKey;
    } else {
        const auto found = findRuleKey(rows, key);
        if (found.row == nullptr) {
            return;
        }
        row = found.row;
        rowKey = found.key;
        if (run != nullptr) {
            run->keepUpdated({key, row, rowKey});
        }
    }
    // Held here: the rules that the notification runs may file the element anew.
    const std::shared_ptr<clsDataElement> dependent = in.dependent(rowKey);
    const bool valid = row->rule(in, rowKey);
    dependent->Validity(valid);
    notifyElement(in.context, *dependent);
}

} // namespace

void UpdateValidity(kpm::DTMContext& context, const char* key) {
    ValidityInputs in(context);
    updateValidity(in, key);
}

void UpdateValidity(kpm::DTMContext& context, const std::string& key) {
    UpdateValidity(context, key.c_str());
}

void UpdateValidities(kpm::DTMContext& context, std::initializer_list<const char*> keys) {
    ValidityInputs in(context);
    for (const char* key : keys) {
        updateValidity(in, key);
    }
}

} // namespace dtm
