// The corrections that follow a user's own edit: the four currents, the cutoff values, the
// range end value, the pulse settings, the status output functions and the decimal places;
// and that none of them runs for a change nested in another.
#include "CatalogueRulesFixture.h"

#include "catalogue/ChangeDispatch.h"
#include "catalogue/UnitLists.h"
#include "services/Texts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace catalogueruletest {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr const char* kZero = "CMD140/current_zero_pct";
constexpr const char* kHundred = "CMD140/current_hundred_pct";
constexpr const char* kMax = "CMD140/current_max";
constexpr const char* kError = "CMD140/current_error";

// The most changes one user edit may set off, and the deepest nesting it may reach.
constexpr int kMostChangesForOneEdit = 250;
constexpr int32_t kDeepestNesting = 4;
// The same for a whole data set change, per element of the set.
constexpr int kMostChangesPerElement = 10;

class UserChangeRules : public CatalogueWithRules {
protected:
    // The prompts of the message boxes shown since the last call, in order; each one must
    // be an information box.
    std::vector<std::string> newPrompts() {
        std::vector<std::string> prompts;
        const auto& boxes = context.messageBoxes();
        for (size_t i = m_seenBoxes; i < boxes.size(); ++i) {
            EXPECT_EQ(boxes[i].buttons, kpm::mbInformation) << boxes[i].prompt;
            prompts.push_back(boxes[i].prompt);
        }
        m_seenBoxes = boxes.size();
        return prompts;
    }
    std::string hint(const char* key) { return dtm::GetText(context, "surface", key, "text"); }
    std::vector<std::string> hints(const std::vector<const char*>& keys) {
        std::vector<std::string> texts;
        for (const char* key : keys) {
            EXPECT_FALSE(hint(key).empty()) << key;
            texts.push_back(hint(key));
        }
        return texts;
    }
    double number(const std::string& key) {
        return vb::CDbl(at(key)->TransientValue, vb::Locale::english());
    }
    // The edited key at level 1, then corrections times at level 2.
    static std::vector<int32_t> editThenCorrections(size_t corrections) {
        std::vector<int32_t> levels{1};
        levels.insert(levels.end(), corrections, 2);
        return levels;
    }

    // Records, each time key is announced from inside its own change, its value and how many
    // message boxes had been shown since this call: a correction is written, then announced,
    // then told.
    struct Announcement {
        vb::Variant value;
        size_t boxesBefore;
    };
    void watchAnnouncementsOf(const char* key) {
        announcements.clear();
        const size_t boxesAtStart = context.messageBoxes().size();
        beforeRules = [this, key, boxesAtStart](dtm::clsDataElement& changed, int32_t level) {
            if (changed.Name == key && level > 1) {
                announcements.push_back(
                    {changed.TransientValue, context.messageBoxes().size() - boxesAtStart});
            }
        };
    }
    // Each correction's announcement came after the hints of the corrections before it and
    // before its own; the last one carried the final value.
    void expectWrittenThenAnnouncedThenTold(const vb::Variant& finalValue, size_t corrections) {
        ASSERT_EQ(announcements.size(), corrections);
        for (size_t i = 0; i < announcements.size(); ++i) {
            EXPECT_EQ(announcements[i].boxesBefore, i) << "announcement " << i;
        }
        if (!announcements.empty()) {
            EXPECT_EQ(announcements.back().value, finalValue);
        }
    }

    size_t m_seenBoxes = 0;
    std::vector<Announcement> announcements;
};

// A float that the user entered, as the parameter controls store it.
vb::Variant entered(float value) {
    return vb::Variant(value);
}

void expectSameNumberAndKind(const vb::Variant& actual, const vb::Variant& expected) {
    ASSERT_EQ(actual.type(), expected.type()) << actual;
    if (expected.type() == vb::VarType::Single) {
        EXPECT_FLOAT_EQ(actual.asSingle(), expected.asSingle());
    } else if (expected.type() == vb::VarType::Double) {
        EXPECT_DOUBLE_EQ(actual.asDouble(), expected.asDouble());
    } else {
        EXPECT_EQ(actual, expected);
    }
}

TEST_F(UserChangeRules, theCurrentsKeepTheirOrderAndDistancesWithAHintForEachCorrection) {
    struct Case {
        const char* name;
        float zero, hundred, highest, error; // the edited one holds what the user entered
        const char* edited;
        vb::Variant expected; // the edited current afterwards
        std::vector<const char*> hints;
    };
    const Case cases[] = {
        {"I0 closer than 4 mA below I100 is lowered",
         16,
         19,
         22,
         3.6f,
         kZero,
         15.0f,
         {"hint_I_zero_adapted"}},
        {"I0 at the error current is raised above it",
         4,
         20,
         22,
         4,
         kZero,
         4.1,
         {"hint_I_zero_bigger_then_I_error"}},
        {"I0 below an error current of 22 stays", 4, 20, 22, 22, kZero, 4.0f, {}},
        {"I0 in order stays", 5, 20, 22, 3.6f, kZero, 5.0f, {}},
        {"I100 closer than 4 mA above I0 is raised",
         14,
         16,
         22,
         3.6f,
         kHundred,
         18.0f,
         {"hint_I_hundred_bigger_then_I_zero"}},
        {"I100 at Imax is lowered below it",
         4,
         20,
         20,
         3.6f,
         kHundred,
         19.9,
         {"hint_I_hundred_bigger_then_I_max"}},
        {"I100 in order stays", 4, 18, 22, 3.6f, kHundred, 18.0f, {}},
        {"Imax at I100 is raised above it", 4, 20, 20, 3.6f, kMax, 20.1, {"hint_I_max_corrected"}},
        {"Imax above I100 stays", 4, 20, 21, 3.6f, kMax, 21.0f, {}},
        {"Ierr above I0 is lowered below it",
         4,
         20,
         22,
         5,
         kError,
         3.9,
         {"hint_I_error_corrected"}},
        {"Ierr entered as 22 stays", 4, 20, 22, 22, kError, 22.0f, {}},
        {"Ierr below I0 stays", 4, 20, 22, 3.5f, kError, 3.5f, {}},
        // Both steps of one rule correct; the second may undo the first's 4 mA distance.
        {"I0 lowered below I100 and then raised above Ierr",
         16.5f,
         19,
         22,
         15.5f,
         kZero,
         15.6,
         {"hint_I_zero_adapted", "hint_I_zero_bigger_then_I_error"}},
        {"I100 raised above I0 and then lowered below Imax",
         16,
         18,
         19,
         3.6f,
         kHundred,
         18.9,
         {"hint_I_hundred_bigger_then_I_zero", "hint_I_hundred_bigger_then_I_max"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set(kZero, entered(c.zero));
        set(kHundred, entered(c.hundred));
        set(kMax, entered(c.highest));
        set(kError, entered(c.error));
        changes.clear();
        newPrompts();
        watchAnnouncementsOf(c.edited);

        change(ChangeMode::user, c.edited);

        expectSameNumberAndKind(at(c.edited)->TransientValue, c.expected);
        EXPECT_THAT(changedKeys(),
                    ElementsAreArray(std::vector<std::string>(1 + c.hints.size(), c.edited)));
        EXPECT_THAT(levelsOf(c.edited), ElementsAreArray(editThenCorrections(c.hints.size())));
        expectWrittenThenAnnouncedThenTold(at(c.edited)->TransientValue, c.hints.size());
        EXPECT_EQ(newPrompts(), hints(c.hints));
    }
    beforeRules = nullptr;
}

TEST_F(UserChangeRules, everyHintOfTheseRulesHasItsOwnTextInBothLanguages) {
    const char* keys[] = {"cutoff_on_corrected",
                          "cutoff_off_corrected",
                          "hint_I_zero_adapted",
                          "hint_I_zero_bigger_then_I_error",
                          "hint_I_hundred_bigger_then_I_zero",
                          "hint_I_hundred_bigger_then_I_max",
                          "hint_I_max_corrected",
                          "hint_I_error_corrected"};
    std::vector<std::string> english;
    for (const char* key : keys) {
        english.push_back(hint(key));
    }
    model.SetLanguage(context, kGermanGermany);
    for (size_t i = 0; i < std::size(keys); ++i) {
        SCOPED_TRACE(keys[i]);
        EXPECT_NE(hint(keys[i]), english[i]);
        EXPECT_EQ(std::count(english.begin(), english.end(), english[i]), 1);
    }
    EXPECT_THAT(context.reports(), IsEmpty()) << "no text is missing";
}

TEST_F(UserChangeRules, theCutoffIsAWholeNumberAndSwitchesOnBelowItsSwitchOffValue) {
    struct Case {
        const char* name;
        const char* edited;
        float on, off; // the edited one holds what the user entered
        double expected;
        const char* hint; // nullptr: nothing shown
    };
    const Case cases[] = {
        {"on 2.5 rounds to 2, not below off 2, becomes 1", "CMD134/cutoff_on", 2.5f, 2, 1,
         "cutoff_on_corrected"},
        {"on 1.4 below off 5 rounds to 1", "CMD134/cutoff_on", 1.4f, 5, 1, nullptr},
        {"on 3.5 rounds to the even 4", "CMD134/cutoff_on", 3.5f, 5, 4, nullptr},
        {"off 3 at on 3 becomes 4", "CMD134/cutoff_off", 3, 3, 4, "cutoff_off_corrected"},
        {"off 4.5 rounds to 4, not above on 4, becomes 5", "CMD134/cutoff_off", 4, 4.5f, 5,
         "cutoff_off_corrected"},
        {"off 2.5 above on 1 rounds to 2", "CMD134/cutoff_off", 1, 2.5f, 2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set("CMD134/cutoff_on", entered(c.on));
        set("CMD134/cutoff_off", entered(c.off));
        changes.clear();
        newPrompts();
        watchAnnouncementsOf(c.edited);

        change(ChangeMode::user, c.edited);

        EXPECT_DOUBLE_EQ(number(c.edited), c.expected);
        const size_t corrections = c.hint != nullptr ? 1 : 0;
        EXPECT_THAT(changedKeys(),
                    ElementsAreArray(std::vector<std::string>(1 + corrections, c.edited)))
            << "the rounding alone is not announced";
        expectWrittenThenAnnouncedThenTold(at(c.edited)->TransientValue, corrections);
        EXPECT_EQ(newPrompts(), c.hint != nullptr ? hints({c.hint}) : std::vector<std::string>{});
    }
    beforeRules = nullptr;
}

TEST_F(UserChangeRules, aRangeEndAboveTheSensorLimitIsClampedAndThePulseValuesFollowIt) {
    // 30000 pulses per cubic metre deliver at most 10000 Hz only up to 0.333 m3/s (1200 m3/h).
    set("CMD142/pulse_type_P", uint8_t{1});
    set("CMD142/pulse_ctrl_P", uint8_t{0});
    set("CMD142/pulse_unit_P", uint8_t{3});
    at("CMD159/pulse_value_P")->nUnit = 3;
    set("CMD159/pulse_value_P", 30000.0f);
    dtm::BuildPulseUnitList(context, "CMD142/pulse_unit_P", "CMD142/pulse_type_P");
    ASSERT_EQ(at("UC014/sensor_upper_limit")->nUnit, at("UC015/flow_urv")->nUnit);
    const float upperLimit =
        vb::CSng(at("UC014/sensor_upper_limit")->TransientValue, vb::Locale::english());
    ASSERT_GT(upperLimit, 1200.0f);
    newPrompts();

    userEdit("UC015/flow_urv", entered(upperLimit + 1000.0f));

    EXPECT_EQ(at("UC015/flow_urv")->TransientValue, vb::Variant(upperLimit));
    EXPECT_THAT(levelsOf("UC015/flow_urv"), ElementsAre(1)) << "not announced again";
    EXPECT_THAT(levelsOf("CMD159/pulse_value_P"), ElementsAre(2));
    EXPECT_THAT(levelsOf("CMD159/pulse_value_P2"), IsEmpty()) << "P2 was within its limits";
    const std::vector<std::string> prompts = newPrompts();
    ASSERT_EQ(prompts.size(), 2u) << "the range hint for the range end, then for P";
    EXPECT_THAT(prompts[1], ::testing::HasSubstr("[Pulses/m3]"));
    EXPECT_LT(number("CMD159/pulse_value_P"), 30000.0);
}

TEST_F(UserChangeRules, aPulseControlEditResetsTheWidthAndChecksThePulseValue) {
    struct Case {
        double width;
        float value; // Hz, per second
        bool valueClamped;
    };
    for (const Case& c : {Case{0.5, 20000.0f, true}, Case{0.01, 100.0f, false}}) {
        SCOPED_TRACE(c.width);
        set("CMD142/pulse_type_P", uint8_t{0});
        set("CMD142/pulse_width_P", c.width);
        set("CMD159/pulse_value_P", c.value);
        changes.clear();
        newPrompts();

        userEdit("CMD142/pulse_ctrl_P", uint8_t{0});

        EXPECT_EQ(at("CMD142/pulse_width_P")->TransientValue, vb::Variant(0.01));
        // Whatever the width was: announced by the reset, then by the update of its validity.
        EXPECT_THAT(levelsOf("CMD142/pulse_width_P"), ElementsAre(2, 2));
        EXPECT_EQ(timesChanged("CMD159/pulse_value_P"), c.valueClamped ? 1 : 0);
        EXPECT_EQ(newPrompts().size(), c.valueClamped ? 1u : 0u);
        EXPECT_DOUBLE_EQ(number("CMD159/pulse_value_P"), c.valueClamped ? 10000.0 : c.value);
    }
}

TEST_F(UserChangeRules, theTerminalTypeSwitchesOffTheFunctionsThatTheTerminalCarried) {
    set("function_A1", uint8_t{20});
    set("AO3_function", uint8_t{5});
    userEdit("CMD132/type_of_terminal_A1", uint8_t{2});
    EXPECT_DOUBLE_EQ(number("function_A1"), 191);
    EXPECT_DOUBLE_EQ(number("AO3_function"), 0);
}

TEST_F(UserChangeRules, aStatusOutputOnTripPointTwoAloneGetsTripPointOneAndMovesLast) {
    for (const char* key : {"function_A1", "function_A2", "function_D1", "function_D2"}) {
        set(key, uint8_t{191});
    }
    userEdit("function_A2", uint8_t{2});
    EXPECT_DOUBLE_EQ(number("function_A2"), 1);
    EXPECT_EQ(order().back(), "function_A2");
    EXPECT_EQ(newPrompts().size(), 1u);
}

TEST_F(UserChangeRules, aNewTubeDiameterSizesTheSensorLimits) {
    const vb::Variant before = at("UC014/sensor_upper_limit")->TransientValue;
    userEdit("CMD130/tube_diameter", uint8_t{12});
    EXPECT_NE(at("UC014/sensor_upper_limit")->TransientValue, before);
    EXPECT_THAT(levelsOf("UC014/sensor_upper_limit"), ElementsAre(2));
    EXPECT_THAT(levelsOf("UC014/sensor_min_span"), ElementsAre(2));
}

TEST_F(UserChangeRules, newDecimalPlacesAnnounceEveryElementShownWithThemAndNoOther) {
    std::vector<std::string> fixed;
    for (const auto& item : dataSet.Elements()) {
        if (dtm::element(*item).FixedDecimalPlaces) {
            fixed.push_back(item->get_Name());
        }
    }
    ASSERT_FALSE(fixed.empty());

    userEdit("DecPlacesCount", uint8_t{3});

    std::vector<std::string> announced;
    for (const Change& c : changes) {
        if (c.level == 2) {
            announced.push_back(c.key);
        }
    }
    EXPECT_EQ(announced, fixed);
    EXPECT_EQ(changes.front().key, "DecPlacesCount");
}

// Each rule's key with a state in which its rule corrects something, and the element whose
// value shows it (none: the rule only announces).
struct ProvokingEdit {
    const char* key;
    std::vector<std::pair<const char*, vb::Variant>> state;
    const char* witness;
};

std::vector<ProvokingEdit> provokingEdits() {
    const vb::Variant off = uint8_t{191};
    return {
        {"CMD132/type_of_terminal_A1",
         {{"function_A1", uint8_t{20}}, {"AO3_function", uint8_t{5}}},
         "function_A1"},
        {"function_A1",
         {{"function_A1", uint8_t{2}},
          {"function_A2", off},
          {"function_D1", off},
          {"function_D2", off}},
         "function_A1"},
        {"function_A2",
         {{"function_A1", off},
          {"function_A2", uint8_t{2}},
          {"function_D1", off},
          {"function_D2", off}},
         "function_A2"},
        {"function_D1",
         {{"function_A1", off},
          {"function_A2", off},
          {"function_D1", uint8_t{2}},
          {"function_D2", off}},
         "function_D1"},
        {"function_D2",
         {{"function_A1", off},
          {"function_A2", off},
          {"function_D1", off},
          {"function_D2", uint8_t{2}}},
         "function_D2"},
        {"CMD134/cutoff_on",
         {{"CMD134/cutoff_on", 2.5f}, {"CMD134/cutoff_off", 2.0f}},
         "CMD134/cutoff_on"},
        {"CMD134/cutoff_off",
         {{"CMD134/cutoff_on", 3.0f}, {"CMD134/cutoff_off", 3.0f}},
         "CMD134/cutoff_off"},
        {"CMD130/tube_diameter",
         {{"CMD130/tube_diameter", uint8_t{12}}, {"UC014/sensor_upper_limit", 1357.168f}},
         "UC014/sensor_upper_limit"},
        {kZero, {{kZero, 16.0f}, {kHundred, 19.0f}, {kError, 3.6f}}, kZero},
        {kHundred, {{kZero, 4.0f}, {kHundred, 20.0f}, {kMax, 20.0f}}, kHundred},
        {kMax, {{kHundred, 20.0f}, {kMax, 20.0f}}, kMax},
        {kError, {{kZero, 4.0f}, {kError, 5.0f}}, kError},
        {"CMD159/pulse_value_P",
         {{"CMD142/pulse_type_P", uint8_t{0}}, {"CMD159/pulse_value_P", 20000.0f}},
         "CMD159/pulse_value_P"},
        {"CMD159/pulse_value_P2",
         {{"CMD142_P2/pulse_type_P2", uint8_t{0}}, {"CMD159/pulse_value_P2", 100.0f}},
         "CMD159/pulse_value_P2"},
        {"CMD142/pulse_width_P",
         {{"CMD142/pulse_ctrl_P", uint8_t{7}}, {"CMD142/pulse_width_P", 0.5f}},
         "CMD142/pulse_width_P"},
        {"CMD142_P2/pulse_width_P2",
         {{"CMD142_P2/pulse_ctrl_P2", uint8_t{7}}, {"CMD142_P2/pulse_width_P2", 0.5f}},
         "CMD142_P2/pulse_width_P2"},
        {"CMD142/pulse_ctrl_P",
         {{"CMD142/pulse_ctrl_P", uint8_t{0}}, {"CMD142/pulse_width_P", 0.5f}},
         "CMD142/pulse_width_P"},
        {"CMD142_P2/pulse_ctrl_P2",
         {{"CMD142_P2/pulse_ctrl_P2", uint8_t{0}}, {"CMD142_P2/pulse_width_P2", 0.5f}},
         "CMD142_P2/pulse_width_P2"},
        {"UC015/flow_urv", {{"UC015/flow_urv", 1.0e6f}}, "UC015/flow_urv"},
        {"DecPlacesCount", {{"DecPlacesCount", uint8_t{3}}}, nullptr},
        // Last: the type change leaves the value in the new type's unit.
        {"CMD142/pulse_type_P",
         {{"CMD142/pulse_type_P", uint8_t{1}}, {"CMD159/pulse_value_P", 1.0f}},
         "CMD159/pulse_value_P"},
        {"CMD142_P2/pulse_type_P2",
         {{"CMD142_P2/pulse_type_P2", uint8_t{1}}, {"CMD159/pulse_value_P2", 1.0f}},
         "CMD159/pulse_value_P2"},
    };
}

TEST_F(UserChangeRules, everyRuleActsOnlyForTheEditItselfAndItsCorrectionsEndSoon) {
    for (const ProvokingEdit& edit : provokingEdits()) {
        SCOPED_TRACE(edit.key);
        for (const auto& [key, value] : edit.state) {
            set(key, value);
        }

        // Nested in another change of a user edit, the rule does nothing: no value moves, no
        // message is shown, and a key without a dispatch row of its own announces nothing.
        const std::optional<vb::Variant> witnessBefore =
            edit.witness != nullptr ? std::optional(at(edit.witness)->TransientValue)
                                    : std::nullopt;
        changes.clear();
        newPrompts();
        for (int32_t level : {2, 3}) {
            kpm::ScopedUserEdit scope(dataSet);
            dtm::OnElementChanged(*at(edit.key), context, level);
        }
        if (witnessBefore) {
            EXPECT_EQ(at(edit.witness)->TransientValue, *witnessBefore) << "nested";
        }
        EXPECT_THAT(newPrompts(), IsEmpty()) << "nested";
        if (edit.witness == nullptr) {
            EXPECT_THAT(changes, IsEmpty()) << "nested";
        }

        // As the user's own edit it acts, and what it sets off ends within bounds.
        changes.clear();
        change(ChangeMode::user, edit.key);
        if (witnessBefore) {
            EXPECT_NE(at(edit.witness)->TransientValue, *witnessBefore) << "the edit itself";
        } else {
            EXPECT_GT(changes.size(), 1u) << "the edit itself";
        }
        EXPECT_LE(static_cast<int>(changes.size()), kMostChangesForOneEdit);
        EXPECT_LE(deepestLevel(), kDeepestNesting);
        EXPECT_LE(deepestLevelShowingABox(), 1) << "a correction ran for a nested change";
        EXPECT_EQ(changes.front().key, edit.key);
        EXPECT_THAT(levelsOf(edit.key), ::testing::Contains(1));
    }
}

TEST_F(UserChangeRules, aWholeDataSetChangeOfAUserEditRunsEveryRuleAndItsCorrectionsEndSoon) {
    // Every element passes at level 1, and what the rules announce arrives at level 1 as well,
    // so the corrections run once more there; nothing below that level runs a rule.
    for (const ProvokingEdit& edit : provokingEdits()) {
        SCOPED_TRACE(edit.key);
        for (const auto& [key, value] : edit.state) {
            set(key, value);
        }
        changes.clear();
        {
            kpm::ScopedUserEdit scope(dataSet);
            ASSERT_NO_THROW(model.DataSetChanged(context));
        }
        // The rules of the other elements may correct first (I0 before Ierr, for one), so the
        // witness need not be the element that moved.
        EXPECT_THAT(levelsOf(edit.key), ::testing::Contains(1));
        EXPECT_LE(static_cast<int>(changes.size()), dataSet.Count() * kMostChangesPerElement);
        EXPECT_LE(deepestLevel(), kDeepestNesting);
        EXPECT_LE(deepestLevelShowingABox(), 1) << "a correction ran for a nested change";
    }
}

} // namespace
} // namespace catalogueruletest
