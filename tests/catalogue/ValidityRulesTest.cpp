// Which parameters apply in the present configuration.
#include "CatalogueRulesFixture.h"

#include "catalogue/RuleSupport.h"
#include "catalogue/ValidityRules.h"
#include "datamodel/ElementFactory.h"
#include "datamodel/RuleRun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace catalogueruletest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Tests put element values in place silently, then either announce one change or call the update
// directly, and read the Validity flag that the rules leave on the dependents. The fixture's list
// of changes shows what was announced and at which level. Several tests repeat their steps inside
// a dtm::RuleRun, which keeps what the rules looked up, so that a stale row, element or value
// would show as a wrong flag. Flags are often preset to the opposite of the expected result, so an
// update that did nothing would fail. The last test compares two ways of reading a code.
class ValidityRules : public CatalogueWithRules {};

TEST_F(ValidityRules, theDependentsFollowTheElementsThatDecideThem) {
    // A case names only the settings it needs and the flags it checks. Nothing is reset between
    // cases, so values set by earlier ones stay in force.
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, vb::Variant>> settings; // set without announcing
        const char* changedKey;                                    // then announced
        std::map<std::string, bool> validity;
    };
    // The first two cases both hold AO3_function at 5, and only the terminal type differs: with 3
    // the P2 elements are invalid, with 2 they are valid. The third keeps type 2 and sets
    // AO3_function to 0, which shows that both must fit.
    const Case cases[] = {
        {"terminal A1 as status output",
         {{"AO3_function", uint8_t{5}}, {"CMD132/type_of_terminal_A1", uint8_t{3}}},
         "CMD132/type_of_terminal_A1",
         {{"function_A1", true},
          {"AO3_function", false},
          {"CC048/pulse_output_P2_overranged", false},
          {"CC048/pulse_output_P2_fixed", false},
          {"CMD159/pulse_value_P2", false},
          {"CMD142_P2/pulse_width_P2", false}}},
        {"terminal A1 as pulse output P2",
         {{"AO3_function", uint8_t{5}},
          {"CMD142_P2/pulse_ctrl_P2", uint8_t{250}},
          {"CMD132/type_of_terminal_A1", uint8_t{2}}},
         "CMD132/type_of_terminal_A1",
         {{"function_A1", false},
          {"AO3_function", true},
          {"CC048/pulse_output_P2_fixed", true},
          {"CMD159/pulse_value_P2", true},
          {"CMD142_P2/pulse_unit_P2", true},
          {"CMD142_P2/pulse_width_P2", true}}},
        {"pulse output P2 switched off",
         {{"CMD132/type_of_terminal_A1", uint8_t{2}}, {"AO3_function", uint8_t{0}}},
         "AO3_function",
         {{"CMD159/pulse_value_P2", false}, {"CMD142_P2/pulse_type_P2", false}}},
        {"pulse output P on without width control",
         {{"AO2_function", uint8_t{5}}, {"CMD142/pulse_ctrl_P", uint8_t{0}}},
         "AO2_function",
         {{"CMD159/pulse_value_P", true},
          {"CMD142/pulse_ctrl_P", true},
          {"CMD142/pulse_width_P", false}}},
        {"pulse output P width control switched on",
         {{"AO2_function", uint8_t{5}}, {"CMD142/pulse_ctrl_P", uint8_t{250}}},
         "CMD142/pulse_ctrl_P",
         {{"CMD142/pulse_width_P", true}}},
        {"reverse range function without indicator",
         {{"AO1_function", uint8_t{18}}, {"CMD140/rev_range_indicator", uint8_t{0}}},
         "AO1_function",
         {{"CMD140/rev_range_indicator", true}, {"CMD140/reverse_range", false}}},
        {"reverse range function with indicator",
         {{"AO1_function", uint8_t{18}}, {"CMD140/rev_range_indicator", uint8_t{32}}},
         "AO1_function",
         {{"CMD140/rev_range_indicator", true}, {"CMD140/reverse_range", true}}},
        {"empty pipe alarm chosen while the mode is off",
         {{"CMD146/empty_pipe_fct", uint8_t{9}}, {"CMD130/empty_pipe_mode", uint8_t{0}}},
         "CMD130/empty_pipe_mode",
         {{"CMD146/empty_pipe_fct", false},
          {"CC048/epipe_parameter_error", false},
          {"CC048/empty_pipe_detected", false}}},
        {"empty pipe alarm chosen while the mode is on",
         {{"CMD146/empty_pipe_fct", uint8_t{9}}, {"CMD130/empty_pipe_mode", uint8_t{1}}},
         "CMD130/empty_pipe_mode",
         {{"CMD146/empty_pipe_fct", true}, {"CC048/empty_pipe_detected", true}}},
        {"cutoff switched off",
         {{"CMD134/cutoff_control", uint8_t{0}}},
         "CMD134/cutoff_control",
         {{"CMD134/cutoff_on", false}, {"CMD134/cutoff_off", false}}},
        {"self test on",
         {{"CMD146/selftest_mode", uint8_t{1}}},
         "CMD146/selftest_mode",
         {{"CC048/i_open", true}, {"CC048/i_short", true}}},
        {"special filter on",
         {{"CMD146/special_filter_mode", uint8_t{2}}},
         "CMD146/special_filter_mode",
         {{"CMD146/filter_counter_val", true}, {"CMD146/filter_limit_val", true}}},
        {"AC mode",
         {{"CMD130/ac_dc_mode", uint8_t{1}}},
         "CMD130/ac_dc_mode",
         {{"CMD146/line_frequency", true}}},
    };
    // Also in one run over the whole data set's change, which keeps what the rules looked up
    // from one case to the next.
    for (const bool inRun : {false, true}) {
        // Declared inside the loop so that a run ends with its pass. In the first pass it stays
        // empty and the rules work without a run.
        std::optional<dtm::RuleRun> run;
        if (inRun) {
            run.emplace(dataSet);
        }
        // All cases of a pass share the one run. Terminal A1 goes from 3 to 2 between the first
        // two, so a value kept from the first would leave pulse_value_P2 invalid in the second.
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (inRun ? ", in a run" : ""));
            for (const auto& [key, value] : c.settings) {
                set(key, value);
            }
            // The settings were written without being announced, so this single change has to
            // bring about every flag checked below.
            change(ChangeMode::neither, c.changedKey);
            for (const auto& [key, valid] : c.validity) {
                EXPECT_EQ(at(key)->Validity(), valid) << key;
            }
        }
    }
}

TEST_F(ValidityRules, aRecomputedElementIsAnnouncedEvenWhenItsFlagStayed) {
    set("CMD130/ac_dc_mode", uint8_t{0});
    // With the mode at 0 the rule also arrives at false, so the update finds the flag already as
    // it should be.
    at("CMD146/line_frequency")->Validity(false);
    // The whole set of status flags is compared, not just validity, so an update that disturbed
    // another flag would show too.
    const dtm::ElementStatusFlag before = at("CMD146/line_frequency")->StatusFlags();
    dtm::UpdateValidity(context, "CMD146/line_frequency");
    EXPECT_FALSE(at("CMD146/line_frequency")->Validity());
    EXPECT_EQ(at("CMD146/line_frequency")->StatusFlags(), before);
    // Exactly one announcement, at level 1 because the update was called directly and not from
    // inside another change.
    EXPECT_THAT(levelsOf("CMD146/line_frequency"), ElementsAre(1));
}

TEST_F(ValidityRules, aKeyWithoutARuleIsLeftAlone) {
    // False is the telling start value: an update that treated a key without a rule as valid would
    // turn it to true.
    at("CMD140/current_zero_pct")->Validity(false);
    dtm::UpdateValidity(context, "CMD140/current_zero_pct");
    EXPECT_FALSE(at("CMD140/current_zero_pct")->Validity());
    // Unlike an element whose rule yields the same flag again, a key without a rule is not even
    // announced.
    EXPECT_THAT(changes, IsEmpty());
}

TEST_F(ValidityRules, theTripPointsFollowTheStatusOutputsThatUseThem) {
    set("CMD132/type_of_terminal_A1", uint8_t{3});
    // Type 3 makes function_A1 valid first; the trip points count a status output only while it is
    // itself valid.
    change(ChangeMode::neither, "CMD132/type_of_terminal_A1");
    set("function_A1", uint8_t{1});
    change(ChangeMode::neither, "function_A1");
    EXPECT_TRUE(at("CMD156/trip_point_low_1")->Validity());
    EXPECT_TRUE(at("CMD156/trip_point_1_fct")->Validity());
    EXPECT_FALSE(at("CMD156/trip_point_high_2")->Validity());

    // A1 stops being a status output: its trip point counts no more at its next change.
    set("CMD132/type_of_terminal_A1", uint8_t{2});
    // The terminal's change reaches function_A1 at level 2, and the trip points are not recomputed
    // from there. They keep their old flags until a status output changes at level 1.
    change(ChangeMode::neither, "CMD132/type_of_terminal_A1");
    EXPECT_TRUE(at("CMD156/trip_point_low_1")->Validity()) << "not recomputed at level 2";
    // Any status output's own change will do here. A1 still holds 1 but is no longer valid, so
    // trip point 1 loses its last user.
    change(ChangeMode::neither, "function_D1");
    EXPECT_FALSE(at("CMD156/trip_point_low_1")->Validity());
}

TEST_F(ValidityRules, theTripPointsOfOneChangeReadTheStatusOutputsAsTheyAreAtEachTripPoint) {
    // The six trip points are recomputed one after the other; what the rules or a window do
    // while the first is announced counts for the ones after it, also in a run over the whole
    // data set's change, which keeps what the rules looked up.
    struct Case {
        const char* name;
        // Runs from inside the announcement of the first trip point element, before the remaining
        // ones are recomputed.
        std::function<void()> meanwhile;
    };
    const Case cases[] = {
        {"a status output takes trip point 2", [&] { set("function_D1", uint8_t{2}); }},
        {"a status output is filed anew with trip point 2",
         [&] {
             // The type is read before the removal, since the key can't be looked up between
             // Remove and the new filing.
             const dtm::ElementValueType type = at("function_A2")->ValueType;
             dataSet.Remove("function_A2");
             // The element taken out still holds 0. A rule that kept hold of it would miss the 2
             // in its replacement and leave trip point 2 invalid.
             dtm::NewDataElement(dataSet, "function_A2", vb::Variant(uint8_t{2}), type, -1)
                 ->TransientValue = uint8_t{2};
         }},
        {"a status output takes trip point 2 and a trip point is filed anew",
         [&] {
             set("function_D1", uint8_t{2});
             const dtm::ElementValueType type = at("CMD156/trip_point_low_2")->ValueType;
             dataSet.Remove("CMD156/trip_point_low_2");
             // The replacement starts invalid, so it ends up valid only if the update sets the
             // element now filed and not the one removed.
             dtm::NewDataElement(dataSet, "CMD156/trip_point_low_2", vb::Variant(), type, -1)
                 ->Validity(false);
         }},
    };
    for (const bool inRun : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (inRun ? ", in a run" : ""));
            // Here each case gets a run of its own, so its lookups start afresh and are made just
            // before the elements are exchanged.
            std::optional<dtm::RuleRun> run;
            if (inRun) {
                run.emplace(dataSet);
                // What the run keeps is looked up before the change.
                dtm::UpdateValidities(context,
                                      {"CMD156/trip_point_low_2", "CMD156/trip_point_2_fct"});
            }
            // Clears what the previous case left behind. None of these three uses a trip point
            // when the change starts, so a valid trip point 2 must come from the step in between.
            for (const char* output : {"function_A2", "function_D1", "function_D2"}) {
                set(output, uint8_t{0});
            }
            // The hook fires on trip_point_1_fct, the first of the six to be recomputed, whatever
            // the level of its announcement.
            beforeRules = [&](dtm::clsDataElement& changed, int32_t) {
                if (changed.Name == "CMD156/trip_point_1_fct") {
                    c.meanwhile();
                }
            };
            change(ChangeMode::neither, "function_D2");
            // The hook refers to locals of this test while the fixture member outlives them, so it
            // has to be detached here.
            beforeRules = nullptr;
            EXPECT_FALSE(at("CMD156/trip_point_low_1")->Validity());
            for (const char* key : {"CMD156/trip_point_2_fct", "CMD156/trip_point_low_2",
                                    "CMD156/trip_point_high_2"}) {
                EXPECT_TRUE(at(key)->Validity()) << key;
            }
        }
    }
}

TEST_F(ValidityRules, aKeyIsToldByItsTextAlsoWhereItsAddressServedAnotherKeyInARun) {
    // A run keeps the row and the element of each key it updates, found by the key's address;
    // a caller's text lives for its call only, and the next one may take its place.
    set("CMD134/cutoff_control", uint8_t{1});
    set("CMD130/ac_dc_mode", uint8_t{0});
    for (const bool inRun : {false, true}) {
        SCOPED_TRACE(inRun ? "in a run" : "outside a run");
        std::optional<dtm::RuleRun> run;
        if (inRun) {
            run.emplace(dataSet);
        }
        // Both flags start opposite to what their rules give. If the second update reused the row
        // found for cutoff_on, line_frequency would stay true.
        at("CMD134/cutoff_on")->Validity(false);
        at("CMD146/line_frequency")->Validity(true);
        // Forty characters reserve more room than any key used below, so later assignments keep
        // the same buffer. The ASSERT on the address confirms it, as the test would prove nothing
        // otherwise.
        std::string key(40, ' ');
        const char* const address = key.c_str();
        key = "CMD134/cutoff_on";
        dtm::UpdateValidity(context, key.c_str());
        key = "CMD146/line_frequency";
        ASSERT_EQ(key.c_str(), address);
        dtm::UpdateValidity(context, key.c_str());
        EXPECT_TRUE(at("CMD134/cutoff_on")->Validity());
        EXPECT_FALSE(at("CMD146/line_frequency")->Validity());
        // The same key again after its decider changed, and a key without a rule.
        set("CMD130/ac_dc_mode", uint8_t{1});
        // Text and address are both unchanged now, so the kept row may serve again, but the mode's
        // value must be read afresh: 1 instead of 0.
        dtm::UpdateValidity(context, key.c_str());
        EXPECT_TRUE(at("CMD146/line_frequency")->Validity());
        key = "CMD134/cutoff_value";
        dtm::UpdateValidity(context, key.c_str());
        set("CMD130/ac_dc_mode", uint8_t{0});
    }
}

TEST_F(ValidityRules, anUpdateReadsAndSetsTheElementsFiledWhenItRunsNotThoseOfAnEarlierUpdate) {
    // The instance keeps the elements of its rules from one update to the next: an element filed
    // anew in between is the one the next update reads and sets, inside a run and outside one.
    for (const bool inRun : {false, true}) {
        SCOPED_TRACE(inRun ? "in a run" : "outside a run");
        set("CMD130/ac_dc_mode", uint8_t{1});
        // This update comes before the run starts, so the instance already knows both elements in
        // either pass.
        dtm::UpdateValidity(context, "CMD146/line_frequency");
        EXPECT_TRUE(at("CMD146/line_frequency")->Validity());

        std::optional<dtm::RuleRun> run;
        if (inRun) {
            run.emplace(dataSet);
            // Inside the run the lookup is made once more, so that the run too holds the elements
            // about to be replaced.
            dtm::UpdateValidity(context, "CMD146/line_frequency");
        }
        const dtm::ElementValueType modeType = at("CMD130/ac_dc_mode")->ValueType;
        const dtm::ElementValueType frequencyType = at("CMD146/line_frequency")->ValueType;
        // Held so that the removed element can still be examined after the update.
        const Element old = at("CMD146/line_frequency");
        dataSet.Remove("CMD130/ac_dc_mode");
        // The new mode says 0 while the old one still says 1, and the new line_frequency starts
        // valid. Reading the old mode or setting the old element would each leave the new flag
        // true.
        dtm::NewDataElement(dataSet, "CMD130/ac_dc_mode", vb::Variant(), modeType, -1)
            ->TransientValue = uint8_t{0};
        dataSet.Remove("CMD146/line_frequency");
        dtm::NewDataElement(dataSet, "CMD146/line_frequency", vb::Variant(), frequencyType, -1)
            ->Validity(true);
        // Drops the announcements of the earlier updates, so that the count below covers one
        // update only.
        changes.clear();
        dtm::UpdateValidity(context, "CMD146/line_frequency");
        EXPECT_FALSE(at("CMD146/line_frequency")->Validity());
        EXPECT_TRUE(old->Validity()) << "the element taken out is left alone";
        EXPECT_THAT(levelsOf("CMD146/line_frequency"), ElementsAre(1));

        set("CMD130/ac_dc_mode", uint8_t{1});
        // A second update after the exchange must follow the new mode element, now at 1, and not a
        // flag remembered from the update before.
        dtm::UpdateValidity(context, "CMD146/line_frequency");
        EXPECT_TRUE(at("CMD146/line_frequency")->Validity());
    }
}

TEST_F(ValidityRules, aSelectionHoldsACodeAsTheNumberItReadsAsWhateverItsType) {
    // German uses a decimal comma, so the text "2,5" reads as 2.5 and meets that code in the list
    // below.
    const vb::Locale& locale = vb::Locale::german();
    // The values overlap on purpose: byte 3, single 3.0 and text "3" are one number in three
    // types. By Visual Basic's conversions an empty variant counts as 0 and True as -1, and both
    // codes are tried.
    const vb::Variant values[] = {vb::Variant(),
                                  vb::Variant(uint8_t{3}),
                                  vb::Variant(int16_t{-3}),
                                  vb::Variant(int32_t{70000}),
                                  vb::Variant(3.0f),
                                  vb::Variant(2.5),
                                  vb::Variant(true),
                                  vb::Variant("3"),
                                  vb::Variant("2,5")};
    dtm::clsDataElement& candidate = *at("CMD130/ac_dc_mode");
    for (const vb::Variant& value : values) {
        candidate.TransientValue = value;
        for (const double code : {0.0, 3.0, -3.0, 70000.0, 2.5, -1.0}) {
            // Every value meets every code, so mismatches are checked as well as matches. Exact
            // comparison works because numbers such as 2.5 and 70000 have exact binary forms.
            EXPECT_EQ(dtm::holds(candidate, code, locale), dtm::ruleNumber(value, locale) == code)
                << vb::CStr(value, locale) << " against " << code;
        }
    }
}

} // namespace
} // namespace catalogueruletest
