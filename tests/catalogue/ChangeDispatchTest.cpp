// The rule engine's change dispatch over the real catalogue: termination, errors, the mirrored
// twins, the group communication status and the rows that follow a unit selector.
#include "CatalogueRulesFixture.h"

#include "catalogue/ChangeDispatch.h"
#include "support/VbAssertions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace catalogueruletest {
namespace {

using ::testing::ElementsAre;

constexpr std::array kModes = {ChangeMode::user, ChangeMode::device, ChangeMode::neither};

// Generous bounds on what one notified change may set off and how deep it may nest: today the
// A1 terminal type sets off the most (23 changes), and the deepest chain (4 levels) runs from
// it through the P2 output function to its pulse control and width.
constexpr int kMostChangesForOneChange = 60;
constexpr int32_t kDeepestNesting = 5;
// A whole data set change passes every element once; today the rules add three changes for
// every element on average.
constexpr int kMostChangesPerElementOfTheSet = 10;

class ChangeDispatch : public CatalogueWithRules {};

TEST_F(ChangeDispatch, everyChangeInEveryModeEndsAfterBoundedNotificationsAndNesting) {
    std::vector<std::string> keys;
    for (const auto& item : dataSet.Elements()) {
        keys.push_back(item->get_Name());
    }
    for (const std::string& key : keys) {
        for (ChangeMode mode : kModes) {
            SCOPED_TRACE(key + " as " + modeName(mode));
            changes.clear();
            ASSERT_NO_THROW(change(mode, key));
            EXPECT_LE(static_cast<int>(changes.size()), kMostChangesForOneChange);
            EXPECT_LE(deepestLevel(), kDeepestNesting);
            EXPECT_LE(deepestLevelShowingABox(), 1) << "a correction ran for a nested change";
            EXPECT_EQ(changes.front().key, key);
        }
    }
}

TEST_F(ChangeDispatch, aWholeDataSetChangeInEveryModeEndsAfterBoundedNotificationsAndNesting) {
    for (ChangeMode mode : kModes) {
        SCOPED_TRACE(modeName(mode));
        changes.clear();
        if (mode == ChangeMode::user) {
            kpm::ScopedUserEdit edit(dataSet);
            ASSERT_NO_THROW(model.DataSetChanged(context));
        } else if (mode == ChangeMode::device) {
            kpm::ScopedDeviceResponse response(dataSet);
            ASSERT_NO_THROW(model.DataSetChanged(context));
        } else {
            ASSERT_NO_THROW(model.DataSetChanged(context));
        }
        EXPECT_LE(static_cast<int>(changes.size()),
                  dataSet.Count() * kMostChangesPerElementOfTheSet);
        EXPECT_LE(deepestLevel(), kDeepestNesting);
        EXPECT_LE(deepestLevelShowingABox(), 1) << "a correction ran for a nested change";
        EXPECT_EQ(dataSet.get_DataSetState(), kpm::DataSetState::dssValid);
    }
}

TEST_F(ChangeDispatch, aRuleErrorComesBackWithTheLevelRestoredAndNoStateWritten) {
    struct Case {
        const char* name;
        const char* removedKey; // the element a rule needs; nullptr: none is taken away
        std::vector<std::pair<const char*, vb::Variant>> state; // set before, not announced
        const char* changedKey;
        vb::Variant value; // stored before the change when not Empty
        ChangeMode mode;
        int errorNumber;
    };
    const Case cases[] = {
        {"a twin missing at level 1", "UC013/tag", {}, "~/Tag", {}, ChangeMode::user, 5},
        {"a validity target missing at level 2",
         "CMD140/reverse_range",
         {},
         "AO1_function",
         {},
         ChangeMode::neither,
         5},
        {"a copy missing in a device read",
         "observe_flow_value",
         {},
         "UC001_observe/flow_value",
         {},
         ChangeMode::device,
         5},
        {"a current missing for a user correction",
         "CMD140/current_error",
         {},
         "CMD140/current_zero_pct",
         {},
         ChangeMode::user,
         5},
        {"a user correction dividing by a full-scale flow of 0",
         nullptr,
         {{"UC015/flow_urv", 0.0f}, {"CMD142/pulse_type_P", uint8_t{0}}},
         "CMD142/pulse_type_P",
         uint8_t{1},
         ChangeMode::user,
         vb::errDivisionByZero},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CatalogueWithRules::Element removed;
        if (c.removedKey != nullptr) {
            removed = at(c.removedKey);
            dataSet.Remove(c.removedKey);
        }
        for (const auto& [key, value] : c.state) {
            set(key, value);
        }
        dataSet.put_DataSetState(kpm::DataSetState::dssReleased);
        EXPECT_VB_ERROR(change(c.mode, c.changedKey, c.value), c.errorNumber);
        EXPECT_EQ(dataSet.get_DataSetState(), kpm::DataSetState::dssReleased);
        EXPECT_FALSE(dataSet.ChangedByUser());
        EXPECT_FALSE(dataSet.ChangedByDevice());

        if (removed) {
            dataSet.Add(removed);
        }
        changes.clear();
        change(ChangeMode::neither, "CMD140/current_zero_pct");
        EXPECT_THAT(levelsOf("CMD140/current_zero_pct"), ElementsAre(1)) << "level restored";
        EXPECT_EQ(dataSet.get_DataSetState(), kpm::DataSetState::dssValid);
    }
}

TEST_F(ChangeDispatch, twinsCopyTheirValuesAtLevelOneOnly) {
    struct Case {
        const char* changedKey;
        ChangeMode mode;
        const char* twinKey;
        bool copied;
        bool persistentCopied;
    };
    const Case cases[] = {
        {"~/Tag", ChangeMode::user, "UC013/tag", true, true},
        {"~/Tag", ChangeMode::neither, "UC013/tag", true, true},
        {"~/Tag", ChangeMode::device, "UC013/tag", false, false},
        {"UC013/tag", ChangeMode::device, "~/Tag", true, true},
        {"UC013/tag", ChangeMode::user, "~/Tag", true, true},
        {"UC006", ChangeMode::user, "~/Address", true, false},
        {"UC006", ChangeMode::device, "~/Address", true, false},
        {"~/Address", ChangeMode::user, "UC006", true, true},
        {"~/Address", ChangeMode::device, "UC006", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.changedKey) + " as " + modeName(c.mode));
        const bool isTag = std::string(c.changedKey).find("ag") != std::string::npos;
        const vb::Variant old = isTag ? vb::Variant("OLD") : vb::Variant(uint8_t{1});
        const vb::Variant device = isTag ? vb::Variant("DEVICE") : vb::Variant(uint8_t{2});
        const vb::Variant edited = isTag ? vb::Variant("EDITED") : vb::Variant(uint8_t{3});
        const vb::Variant stored = isTag ? vb::Variant("STORED") : vb::Variant(uint8_t{4});
        for (const char* key : {c.changedKey, c.twinKey}) {
            at(key)->DeviceValue = old;
            at(key)->TransientValue = old;
            at(key)->PersistentValue = old;
        }
        Element changed = at(c.changedKey);
        changed->DeviceValue = device;
        changed->PersistentValue = stored;
        changes.clear();
        change(c.mode, c.changedKey, edited);

        Element twin = at(c.twinKey);
        EXPECT_EQ(twin->TransientValue, c.copied ? edited : old);
        EXPECT_EQ(twin->PersistentValue, c.persistentCopied ? stored : old);
        EXPECT_EQ(timesChanged(c.twinKey), c.copied ? 1 : 0);
        EXPECT_THAT(levelsOf(c.changedKey), ElementsAre(1)) << "the twin copies nothing back";
        EXPECT_EQ(changed->PersistentValue, stored);
    }
}

TEST_F(ChangeDispatch, aDeviceReadOfAGroupGivesItsFieldsExactlyTheGroupsCommunicationBits) {
    Element group = at("CMD130/");
    Element diameter = at("CMD130/tube_diameter");
    Element acDc = at("CMD130/ac_dc_mode");
    Element emptyPipe = at("CMD130/empty_pipe_mode");
    // A field with bits of its own, one that already carries the group's bits, and one that is
    // read and written by itself.
    diameter->StatusFlags(dtm::sfNeedsAck | dtm::cecInvalidParameter | 0x10000);
    acDc->StatusFlags(0x30000);
    emptyPipe->ElementMode |= dtm::emUpload | dtm::emDownload;
    emptyPipe->StatusFlags(0x50000);
    group->StatusFlags(dtm::sfChanged | 0x30000);

    change(ChangeMode::device, "CMD130/");

    EXPECT_EQ(diameter->StatusFlags(), dtm::sfNeedsAck | dtm::cecInvalidParameter | 0x30000);
    EXPECT_EQ(acDc->StatusFlags(), 0x30000);
    EXPECT_EQ(emptyPipe->StatusFlags(), 0x50000);
    EXPECT_EQ(group->StatusFlags(), dtm::sfChanged | 0x30000);
    EXPECT_EQ(timesChanged("CMD130/tube_diameter"), 1);
    EXPECT_EQ(timesChanged("CMD130/ac_dc_mode"), 0);
    EXPECT_EQ(timesChanged("CMD130/empty_pipe_mode"), 0);
    EXPECT_EQ(timesChanged("CMD130/"), 1);

    // A read without a communication error clears what an earlier read left.
    group->StatusFlags(0);
    change(ChangeMode::device, "CMD130/");
    EXPECT_EQ(diameter->StatusFlags(), dtm::sfNeedsAck | dtm::cecInvalidParameter);
    EXPECT_EQ(acDc->StatusFlags(), 0);
}

TEST_F(ChangeDispatch, theGroupStatusIsCopiedOnlyAfterADeviceReadOfAGroupNode) {
    struct Case {
        const char* key;
        ChangeMode mode;
    };
    const Case cases[] = {
        {"CMD130/", ChangeMode::user},
        {"CMD130/", ChangeMode::neither},
        {"CMD130/tube_diameter", ChangeMode::device}, // a field, not the node
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " as " + modeName(c.mode));
        at("CMD130/")->StatusFlags(0x30000);
        at("CMD130/tube_diameter")->StatusFlags(0x30000);
        at("CMD130/ac_dc_mode")->StatusFlags(0);
        change(c.mode, c.key);
        EXPECT_EQ(at("CMD130/ac_dc_mode")->StatusFlags(), 0);
    }
}

TEST_F(ChangeDispatch, aKeyWithoutARowChangesNothingElse) {
    for (ChangeMode mode : kModes) {
        SCOPED_TRACE(modeName(mode));
        changes.clear();
        change(mode, "CMD140/current_zero_pct", 5.0);
        EXPECT_THAT(changedKeys(), ElementsAre("CMD140/current_zero_pct"));
    }
}

TEST_F(ChangeDispatch, aFlowUnitEditConvertsTheFlowValuesAndAReadOnlyRelabelsThem) {
    // In a read the range values follow the range's own unit code, which the device reports
    // with the range.
    struct Case {
        ChangeMode mode;
        float upperRangeValue;  // "UC015/flow_urv", 338.4 m3/h before
        float observedFlow;     // "observe_flow_value", 1 m3/h before
        int32_t rangeUnitsCode; // "UC015/range_units_code" and the unit of "UC015/flow_urv"
    };
    const Case cases[] = {
        {ChangeMode::user, 5640.0f, 16.6666667f, 17},
        {ChangeMode::device, 338.4f, 1.0f, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(modeName(c.mode));
        at("flow_vars_units")->TransientValue = uint8_t{19};
        for (const char* key : {"UC015/flow_urv", "observe_flow_value", "UC014/sensor_upper_limit",
                                "UC014/sensor_min_span", "characteristic_flow_value",
                                "observe_flow_urv", "observe_flow_lrv", "UC015/flow_lrv"}) {
            at(key)->nUnit = 19;
        }
        set("UC015/flow_urv", 338.4f);
        set("observe_flow_value", 1.0f);
        set("UC015/range_units_code", uint8_t{19});
        changes.clear();

        change(c.mode, "flow_vars_units", uint8_t{17});

        EXPECT_EQ(at("UC015/flow_urv")->nUnit, c.rangeUnitsCode);
        EXPECT_EQ(at("observe_flow_value")->nUnit, 17);
        EXPECT_FLOAT_EQ(at("UC015/flow_urv")->TransientValue.asSingle(), c.upperRangeValue);
        EXPECT_FLOAT_EQ(at("observe_flow_value")->TransientValue.asSingle(), c.observedFlow);
        EXPECT_EQ(vb::CLng(at("UC015/range_units_code")->TransientValue, vb::Locale::english()),
                  c.rangeUnitsCode);
        EXPECT_EQ(timesChanged("UC015/range_units_code"), 1) << "announced in every mode";
        EXPECT_EQ(timesChanged("UC014/sensor_upper_limit"), 1);
        EXPECT_EQ(timesChanged("UC015/flow_lrv"), 1);
    }
}

TEST_F(ChangeDispatch, aStatusOutputFunctionUpdatesTheTripPointsAtLevelOneOnly) {
    set("CMD132/type_of_terminal_A1", uint8_t{3});
    at("function_A1")->Validity(true);
    set("function_D2", uint8_t{2});
    change(ChangeMode::neither, "function_D2");

    EXPECT_TRUE(at("CMD156/trip_point_low_2")->Validity());
    EXPECT_FALSE(at("CMD156/trip_point_low_1")->Validity());
    // The six trip-point elements once, the six function elements once more at level 2.
    EXPECT_EQ(timesChanged("CMD156/trip_point_high_2"), 1);
    EXPECT_THAT(levelsOf("function_D2"), ElementsAre(1, 2));
    EXPECT_THAT(levelsOf("function_A2"), ElementsAre(2));
}

TEST_F(ChangeDispatch, rowsThatCouldLeadBackToTheirKeyActAtLevelOneOnly) {
    struct Case {
        const char* key;
        bool acts; // at level 2
    };
    const Case cases[] = {
        {"~/Tag", false},
        {"UC013/tag", false},
        {"UC006", false},
        {"~/Address", false},
        {"function_A2", false},
        {"function_D1", false},
        {"function_C1", false},
        {"function_C2", false},
        // Rows that act at every level, found for a nested change as at level one.
        {"AO2_function", true},
        {"CMD130/ac_dc_mode", true},
        {"CMD146/selftest_mode", true},
        {"CMD148/user_time_text", true},
        {"CMD132/type_of_terminal_A1", true}, // last: its notifications are looked at below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The element is announced from inside a change at level 1, so it arrives at level 2.
        beforeRules = [&](dtm::clsDataElement& changed, int32_t level) {
            if (changed.Name == "CMD140/current_zero_pct" && level == 1) {
                dataSet.NotifyParameterChanged(*at(c.key), "");
            }
        };
        changes.clear();
        change(ChangeMode::neither, "CMD140/current_zero_pct");
        ASSERT_THAT(levelsOf(c.key), ElementsAre(2));
        EXPECT_EQ(changes.size() > 2, c.acts);
    }
    // The terminal type's row: the nine validities, then the six function lists announced,
    // each at level 3 where nothing follows.
    EXPECT_THAT(levelsOf("function_A1"), ElementsAre(3, 3));
    EXPECT_THAT(levelsOf("CC048/pulse_output_P2_fixed"), ElementsAre(3));
    EXPECT_THAT(levelsOf("function_C2"), ElementsAre(3));
}

TEST_F(ChangeDispatch, anElementGivenAnotherKeyAfterItsChangesRanActsAsItsNewKey) {
    // A copy of an element remembers what the dispatch found for the element's key; once it
    // carries another key it acts as that key, at every level and in each kind of change.
    struct Case {
        const char* copiedKey;
        const char* newKey;
        ChangeMode mode;
        bool nested;             // announced from inside another change, at level 2
        const char* follower;    // announced after a change of newKey
        const char* oldFollower; // announced after a change of copiedKey only
    };
    const Case cases[] = {
        {"CMD146/empty_pipe_fct", "CMD130/ac_dc_mode", ChangeMode::neither, false,
         "CMD146/line_frequency", "CC048/empty_pipe_detected"},
        {"CMD146/empty_pipe_fct", "CMD130/ac_dc_mode", ChangeMode::neither, true,
         "CMD146/line_frequency", "CC048/empty_pipe_detected"},
        {"CMD146/empty_pipe_fct", "CMD140/current_zero_pct", ChangeMode::neither, false, nullptr,
         "CC048/empty_pipe_detected"},
        {"CMD140/current_zero_pct", "CMD134/cutoff_control", ChangeMode::neither, true,
         "CMD134/cutoff_off", nullptr},
        {"UC015_observe/flow_lrv", "UC015_observe/flow_urv", ChangeMode::device, false,
         "observe_flow_urv", "observe_flow_lrv"},
        {"CMD142/pulse_type_P", "CMD142_P2/pulse_type_P2", ChangeMode::user, false,
         "CMD142_P2/pulse_unit_P2", "CMD142/pulse_unit_P"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.copiedKey) + " as " + c.newKey + ", " + modeName(c.mode) +
                     (c.nested ? ", nested" : ""));
        dtm::clsDataElement copy = *at(c.copiedKey);
        const auto announce = [&] {
            if (!c.nested) {
                change(c.mode, "CMD140/current_hundred_pct", {}); // settles what it sets off
                changes.clear();
                switch (c.mode) {
                case ChangeMode::user: {
                    kpm::ScopedUserEdit edit(dataSet);
                    dataSet.NotifyParameterChanged(copy, "");
                    break;
                }
                case ChangeMode::device: {
                    kpm::ScopedDeviceResponse response(dataSet);
                    dataSet.NotifyParameterChanged(copy, "");
                    break;
                }
                case ChangeMode::neither:
                    dataSet.NotifyParameterChanged(copy, "");
                    break;
                }
                return;
            }
            beforeRules = [&](dtm::clsDataElement& changed, int32_t level) {
                if (changed.Name == "CMD140/current_zero_pct" && level == 1) {
                    dataSet.NotifyParameterChanged(copy, "");
                }
            };
            changes.clear();
            change(c.mode, "CMD140/current_zero_pct");
            beforeRules = nullptr;
        };
        if (c.oldFollower != nullptr) {
            announce();
            ASSERT_GE(timesChanged(c.oldFollower), 1) << "the copy's own key sets it off";
        }
        copy.Name = c.newKey;
        announce();
        EXPECT_THAT(levelsOf(c.newKey), ElementsAre(c.nested ? 2 : 1));
        if (c.follower != nullptr) {
            EXPECT_GE(timesChanged(c.follower), 1);
        }
        if (c.oldFollower != nullptr) {
            EXPECT_EQ(timesChanged(c.oldFollower), 0);
        }
    }
}

} // namespace
} // namespace catalogueruletest
