// Every text that the four methods of the device show, in English and German.

#include "MethodWindowFixture.h"

#include "methods/ctlMethodAppliedRerange.h"
#include "methods/ctlMethodProtection.h"
#include "methods/ctlMethodTestRange.h"
#include "methods/ctlMethodZeroTrim.h"

#include <gtest/gtest.h>

namespace {

// Checks that the text keys used by the four device method windows exist in both languages. The
// keys are gathered from the step tables of the opened windows, then from fixed lists, and go to
// the fixture's check in one batch. Afterwards the placeholders are looked for in single texts
// under each language in turn.
class DeviceMethodTexts : public methodstest::MethodWindowFixture {
protected:
    void SetUp() override { startNew(); }
};

TEST_F(DeviceMethodTexts, everyTextExistsInEnglishAndGerman) {
    std::vector<std::pair<std::string, std::string>> keys;
    std::vector<dtm::MethodWindow*> opened{
        &open<dtm::ctlMethodProtection>("p$"), &open<dtm::ctlMethodZeroTrim>("z$"),
        &open<dtm::ctlMethodAppliedRerange>("a$"), &open<dtm::ctlMethodTestRange>("t$")};
    for (dtm::MethodWindow* window : opened) {
        for (const dtm::MethodStep& row : window->engine().steps()) {
            // A null key marks a step that shows a text of its own, so it adds nothing here. The
            // count further down (24 from the tables, 11 listed, 1 from the surface, 36 in all)
            // fails when a table gains or loses a key.
            if (row.textKey != nullptr) {
                keys.emplace_back("methods", row.textKey);
            }
        }
    }
    for (const char* key :
         {"method_protection_tooltip", "method_zero_trim_tooltip", "method_applied_rerange_tooltip",
          "method_test_range_hlp", "cb_text_kind_of_calibration_1", "cb_text_kind_of_calibration_2",
          "cb_text_applied_rerange_0", "cb_text_applied_rerange_1", "cb_text_applied_rerange_2",
          "entry_not_accepted", "entry_not_taken"}) {
        keys.emplace_back("methods", key);
    }
    keys.emplace_back("surface", "fdtForce");
    // Steps 5 of the protection, 3 and 4 of the rerange and 3 of the loop test show texts of
    // their own.
    EXPECT_EQ(keys.size(), 5u + 10u + 4u + 5u + 11u + 1u);
    expectTextsInEnglishAndGerman(keys);

    // The placeholders that the methods fill in.
    for (const int32_t language : {1033, 1031}) {
        // 1033 is English and 1031 German. The switch comes first in the pass, because the reads
        // below must see the texts of that language.
        ASSERT_TRUE(dtm->SetLanguage(language));
        EXPECT_NE(text("methods", "txt_test_range_State3").find("<RESERVED>"), std::string::npos);
        EXPECT_NE(text("methods", "entry_not_accepted").find("<RESERVED>"), std::string::npos);
        EXPECT_NE(text("methods", "txt_applied_rerange_state2").find("<RESERVED>"),
                  std::string::npos);
        for (const char* placeholder : {"<RESERVED1>", "<RESERVED2>", "<RESERVED3>"}) {
            EXPECT_NE(text("methods", "txt_applied_rerange_state3").find(placeholder),
                      std::string::npos)
                << placeholder;
        }
    }
}

} // namespace
