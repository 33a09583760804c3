// The model as a device instance starts it: every element with its texts and the lists that the
// rules build, in both languages, and stored values that a load does not convert again.
#include "CatalogueRulesFixture.h"

#include "kpm/MemoryPropertyBag.h"
#include "services/Texts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace catalogueruletest {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Checks what a model with its rules gives the elements once a language is set, and that stored
// values survive a rebuild. The first two tests switch one model from English to German, so the
// second pass also shows that texts and lists follow the change. The last one writes the elements
// to a property bag, creates the model anew, sets the language, reads the elements back and only
// then calls DataSetChanged.
class ModelTextsAndLists : public CatalogueWithRules {};

TEST_F(ModelTextsAndLists, afterTheLanguageIsSetEveryElementHasItsTextsAndItsBuiltList) {
    struct Case {
        int32_t languageId;
        const char* tripPoint1;    // "value_lists" / "trip_point_lbl_1"
        const char* externalRange; // "value_lists" / "external_range_enu"
        const char* litresPerMinute;
        const char* hertz;
    };
    const Case cases[] = {
        {kEnglishUs, "Trip point 1", "External range change", "L/min", "Pulses/s (Hz)"},
        {kGermanGermany, "Grenzwert 1", "Externe Bereichsumschaltung", "l/min", "Impulse/s (Hz)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.languageId);
        model.SetLanguage(context, c.languageId);
        for (const auto& item : dataSet.Elements()) {
            const auto& e = dtm::element(*item);
            // Two empty texts would be equal as well, which is why the prompt is also checked for
            // not being empty.
            EXPECT_EQ(e.Prompt, dtm::GetText(context, "parameters", e.Name, "label")) << e.Name;
            EXPECT_FALSE(e.Prompt.empty()) << e.Name;
        }
        // The built list starts with a blank before its first code, so the English one begins with
        // " 1:Trip point 1".
        for (const char* key : {"function_A1", "function_A2", "function_D1", "function_D2"}) {
            EXPECT_THAT(at(key)->ValueList, StartsWith(std::string(" 1:") + c.tripPoint1)) << key;
        }
        for (const char* key : {"function_C1", "function_C2"}) {
            EXPECT_THAT(at(key)->ValueList, HasSubstr(std::string(" 20:") + c.externalRange))
                << key;
        }
        // This list closes with a bar after its last entry, while the unit lists below end with
        // the text itself. Its ending is the same in both languages.
        EXPECT_THAT(at("CMD130/tube_diameter")->ValueList, EndsWith("56:3000 mm 120 inch|"));
        // The bars on both sides pin down one whole entry, such as "|17:L/min|". Without them a
        // code like 117 or a longer text would match too.
        EXPECT_THAT(at("flow_vars_units")->ValueList,
                    HasSubstr(std::string("|17:") + c.litresPerMinute + "|"));
        EXPECT_THAT(at("flow_vars_units")->ValueList, EndsWith("|248:LITER/HR_"));
        EXPECT_THAT(at("total_vars_units")->ValueList, EndsWith("|247:LITER"));
        // A list that starts with index 12 is the one for frequencies. After a change of the pulse
        // type to pulses per volume it starts with index 0 instead, as the pulse rule tests show.
        for (const char* key : {"CMD142/pulse_unit_P", "CMD142_P2/pulse_unit_P2"}) {
            EXPECT_THAT(at(key)->ValueList, StartsWith(std::string("12:") + c.hertz)) << key;
        }
        // The unit table is asked with code 240 here, yet gives the text that the flow unit list
        // shows under 248.
        EXPECT_EQ(units().GetUnitText(240), "LITER/HR_");
        EXPECT_THAT(context.reports(), IsEmpty()) << "every text the rules ask for exists";
    }
}

TEST_F(ModelTextsAndLists, everyTextTheRulesAskForExistsInBothLanguages) {
    // This array and the next are kept by hand. A text that a rule newly asks for has to be added
    // to one of them, or this test does not cover it.
    const char* const surface[] = {"hint_parameter_less",
                                   "hint_parameter_more",
                                   "hint_nearest_value",
                                   "hint_status_corrected",
                                   "cutoff_on_corrected",
                                   "cutoff_off_corrected",
                                   "hint_I_zero_adapted",
                                   "hint_I_zero_bigger_then_I_error",
                                   "hint_I_hundred_bigger_then_I_zero",
                                   "hint_I_hundred_bigger_then_I_max",
                                   "hint_I_max_corrected",
                                   "hint_I_error_corrected"};
    const char* const valueLists[] = {"trip_point_lbl_1",   "trip_point_lbl_2",
                                      "empty_pipe_fct_lbl", "auto_range_enu",
                                      "sign_i_enu",         "overflow_i_enu",
                                      "sign_p_enu",         "overflow_p_enu",
                                      "sign_p2_enu",        "overflow_p2_enu",
                                      "inverse_A1_enu",     "inverse_D1_enu",
                                      "all_errors_enu",     "fatal_error_enu",
                                      "bin_off_enu",        "on_enu",
                                      "outputs_zero_enu",   "outputs_hold_enu",
                                      "external_range_enu", "reset_totalizers_enu",
                                      "reset_errors_enu",   "hertz",
                                      "pulse_per_minute",   "pulse_per_hour",
                                      "pulse_per_day",      "pulse_user_def",
                                      "puls_gal_enu",       "puls_L_enu",
                                      "puls_Impgal_enu",    "puls_Cum_enu",
                                      "puls_bbl_enu",       "puls_bush_enu",
                                      "puls_Cuyd_enu",      "puls_Cuft_enu",
                                      "puls_Cuin_enu",      "puls_bbl_liq_enu",
                                      "puls_hL_enu"};
    for (int32_t languageId : {kEnglishUs, kGermanGermany}) {
        SCOPED_TRACE(languageId);
        model.SetLanguage(context, languageId);
        for (const char* key : surface) {
            // A key's own path, such as "surface/hint_nearest_value.text", counts as the sign of a
            // missing text, so any other result passes.
            EXPECT_NE(dtm::GetText(context, "surface", key, "text"),
                      std::string("surface/") + key + ".text");
        }
        for (const char* key : valueLists) {
            EXPECT_NE(dtm::GetText(context, "value_lists", key, "text"),
                      std::string("value_lists/") + key + ".text");
        }
        EXPECT_THAT(context.reports(), IsEmpty());
    }
}

TEST_F(ModelTextsAndLists, storedValuesAreLoadedAsTheyWereStoredAndNotConvertedAgain) {
    userEdit("flow_vars_units", uint8_t{17}); // m3/h to L/min
    const float converted = at("UC015/flow_urv")->TransientValue.asSingle();
    // 1 m3/h is 1000/60 L/min, so 338.4 m3/h becomes 5640 L/min. A second conversion on loading
    // would give 94000, far outside what the comparison below accepts.
    ASSERT_NEAR(converted, 5640.0f, 0.01f);
    kpm::MemoryPropertyBag bag;
    // The bag is filled after the edit, so it holds the converted value together with the new
    // unit.
    for (const auto& item : dataSet.Elements()) {
        item->WriteToPropBag(bag, context);
    }

    // A stored instance: the model is built again and every element loads its stored state,
    // then the data set as a whole has changed.
    model.CreateModel(context);
    model.SetLanguage(context, kGermanGermany);
    for (const auto& item : dataSet.Elements()) {
        item->ReadFromPropBag(bag, context);
    }
    // Drops what was recorded up to now, so that the checks below see only what DataSetChanged
    // announces.
    changes.clear();
    model.DataSetChanged(context);

    EXPECT_EQ(at("UC015/flow_urv")->nUnit, 17);
    EXPECT_FLOAT_EQ(at("UC015/flow_urv")->TransientValue.asSingle(), converted);
    // Without this check the loop below would pass on an empty record. None of the changes may
    // count as the user's, because a user's edit of the unit is what converted the value above.
    EXPECT_FALSE(changes.empty());
    for (const Change& c : changes) {
        EXPECT_FALSE(c.byUser) << c.key;
    }
}

} // namespace
} // namespace catalogueruletest
