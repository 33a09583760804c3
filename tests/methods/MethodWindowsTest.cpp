// The data-set files window and the analysis window, step by step, as a user goes through
// them.

#include "MethodWindowFixture.h"

#include "methods/DataSetFiles.h"
#include "methods/ctlMethodAnalysis.h"
#include "methods/ctlMethodDefaultData.h"
#include "methods/layouts/MethodLayouts.h"
#include "screens/ctlHeadline.h"

#include "interfaces/kpm/Dictionary.h"
#include "interfaces/kpm/ParameterControls.h"
#include "kpm/DeviceTypeInfo.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// OK and Cancel drive the data-set window through two paths: saving goes 0, 1, 6, 7, 0 and loading
// goes 0, 1, 3, 4, 5, 0, with step 2 in place of 3 when the folder has no files.
class DataSetWindow : public methodstest::MethodWindowFixture {
protected:
    void SetUp() override {
        // The capital T matters: withoutDeveloperModeOkGoesStraightToTheFiles writes "true" and
        // gets no choice in step 1.
        setConfiguration("DTMFeatures=True\r\n");
        startNew();
    }

    // Developer mode: through step 1 to step 6 with the name typed, and OK.
    void save(dtm::ctlMethodDefaultData& window, const std::string& name) {
        // Entry 1 of the choice is saving, entry 0 loading. A failed ASSERT leaves this helper
        // alone and not the calling test, so callers check the step they need afterwards.
        ok(window);
        ASSERT_TRUE(window.cbChooseAction.userChoose(1));
        ok(window);
        ASSERT_EQ(window.get_MethodState(), 6);
        ASSERT_TRUE(window.txtEnterFile.userType(name));
        ok(window);
    }
};

TEST_F(DataSetWindow, onlyTheLoadingStepsHoldTheFlag) {
    auto& window = open<dtm::ctlMethodDefaultData>("datasets");
    // Reads step and flag together, so that each comparison below also proves whether the flag was
    // held in that very step.
    auto step = [&] { return std::pair{window.get_MethodState(), flag()}; };
    using Step = std::pair<int16_t, bool>;

    ok(window);
    EXPECT_EQ(step(), (Step{1, false}));
    EXPECT_TRUE(window.cbChooseAction.shown());
    EXPECT_EQ(window.cbChooseAction.ListCount(), 2);
    ASSERT_TRUE(window.cbChooseAction.userChoose(1));
    ok(window);
    EXPECT_EQ(step(), (Step{6, false}));
    ASSERT_TRUE(window.txtEnterFile.userType("first"));
    ok(window);
    EXPECT_EQ(step(), (Step{7, false}));
    // The file is already written when step 7 is shown, so there is nothing left to cancel.
    EXPECT_FALSE(window.cmdCancel.Enabled());
    ok(window);
    EXPECT_EQ(step(), (Step{0, false}));

    ok(window);
    ok(window); // load is the first entry
    EXPECT_EQ(step(), (Step{3, true}));
    EXPECT_TRUE(window.FileBox.shown());
    // The entries of step 1 are gone once the choice is made; a later visit to step 1 fills the
    // list anew.
    EXPECT_EQ(window.cbChooseAction.ListCount(), 0);
    ASSERT_TRUE(window.FileBox.userChoose(0));
    ok(window);
    EXPECT_EQ(step(), (Step{4, true}));
    EXPECT_EQ(window.txt_window.ForeColor(), dtm::stepTextRed);
    ok(window);
    EXPECT_EQ(step(), (Step{5, true}));
    ok(window);
    EXPECT_EQ(step(), (Step{0, false}));
    expectNoMessage();

    // With its one file removed the folder is empty, so the same two clicks end in step 2 instead
    // of 3. That step holds the flag as well, and OK gives it back.
    fs::remove(folder / "DataSets" / "first");
    ok(window);
    ok(window);
    EXPECT_EQ(step(), (Step{2, true}));
    ok(window);
    EXPECT_EQ(step(), (Step{0, false}));
}

TEST_F(DataSetWindow, savingWhileAnotherMethodRunsLeavesItsFlagSet) {
    auto& analysis = open<dtm::ctlMethodAnalysis>("analysis");
    auto& window = open<dtm::ctlMethodDefaultData>("datasets");
    ok(analysis);
    // The save path makes no claim, so it is not refused while the analysis holds the flag. The
    // return to step 0 must not clear a flag that this window does not hold.
    save(window, "meanwhile");
    EXPECT_EQ(window.get_MethodState(), 7);
    ok(window);
    EXPECT_TRUE(flag());
    EXPECT_EQ(analysis.get_MethodState(), 1);
    EXPECT_TRUE(fs::exists(folder / "DataSets" / "meanwhile"));
}

TEST_F(DataSetWindow, aRefusedNameStaysInStepSixAndWritesNothing) {
    auto& window = open<dtm::ctlMethodDefaultData>("datasets");
    const auto before = files();
    // The names are empty, stand for a directory, lead out of the folder with either slash, are
    // absolute, carry a drive or contain a NUL. The s suffix keeps all three characters of the
    // last one; as a plain C string it would end at the NUL and become the acceptable name "a".
    for (const std::string& name :
         {""s, "."s, ".."s, "../Resources/DTM.ini"s, "..\\Resources\\DTM.ini"s,
          (folder / "Resources" / "DTM.ini").string(), "C:DTM.ini"s, "a\0b"s}) {
        SCOPED_TRACE("name \"" + name + "\"");
        // The first name walks from step 0 to step 6. A refusal keeps the window there, so the
        // later names are entered straight away.
        if (window.get_MethodState() != 6) {
            ok(window);
            ASSERT_TRUE(window.cbChooseAction.userChoose(1));
            ok(window);
        }
        window.txtEnterFile.Text(name);
        ok(window);
        expectMessage("methods", "err_data_set_file_name", kpm::mbOkOnly);
        EXPECT_EQ(window.get_MethodState(), 6);
        EXPECT_EQ(changedFiles(before), std::vector<std::string>{});
    }
    // The name is acceptable this time, but a directory already has it, so the writing fails. That
    // brings a different message and the same result: step 6 and no changed file.
    fs::create_directory(folder / "DataSets" / "taken");
    window.txtEnterFile.Text("taken");
    ok(window);
    expectMessage("methods", "err_data_set_not_saved", kpm::mbOkOnly);
    EXPECT_EQ(window.get_MethodState(), 6);
    EXPECT_EQ(changedFiles(before), std::vector<std::string>{});
    cancel(window);
    EXPECT_EQ(window.get_MethodState(), 0);
}

TEST_F(DataSetWindow, nothingLoadedGoesBackToTheChoiceOfTheFileWithTheFlagStillHeld) {
    folder.writeFile("DataSets/empty", "");
    // A file just beyond the size that is loaded: its own message, nothing of it loaded.
    std::string huge = "[~/Tag]\r\nvalue=HUGE\r\n";
    // One byte over the limit, padded after a valid entry. A load that read just the beginning
    // would set the tag to HUGE, which the check on ~/Tag below would notice.
    huge.resize(dtm::maxDataSetFileSize + 1, ';');
    folder.writeFile("DataSets/huge", huge);
    folder.writeFile("DataSets/values", "[~/Tag]\r\nvalue=LOADED\r\n");
    auto& window = open<dtm::ctlMethodDefaultData>("datasets");
    ok(window);
    ok(window);
    ASSERT_EQ(window.get_MethodState(), 3);

    // The choice is not checked on leaving step 3. The first OK goes to step 4, the second tries
    // to load, fails and returns to step 3.
    ok(window); // no file chosen
    ok(window);
    expectMessage("methods", "err_data_set_not_loaded", kpm::mbOkOnly);
    EXPECT_EQ(window.get_MethodState(), 3);
    // The way back enters step 3 with the flag still set by this window, so the engine has to
    // recognise its own claim.
    EXPECT_TRUE(window.engine().holdsFlag()) << "its own flag does not keep it from step 3";

    // The file list is in alphabetical order: empty is 0, huge is 1 and values is 2. A new file in
    // this test would shift the indexes.
    ASSERT_TRUE(window.FileBox.userChoose(0)); // "empty"
    ok(window);
    ok(window);
    expectMessage("methods", "err_data_set_not_loaded", kpm::mbOkOnly);
    EXPECT_EQ(window.get_MethodState(), 3);

    ASSERT_TRUE(window.FileBox.userChoose(1)); // "huge"
    ok(window);
    ok(window);
    expectMessage("methods", "err_data_set_too_large", kpm::mbOkOnly);
    EXPECT_EQ(window.get_MethodState(), 3);
    EXPECT_NE(at("~/Tag").TransientValue, vb::Variant("HUGE"));

    ASSERT_TRUE(window.FileBox.userChoose(2));
    ok(window);
    ok(window);
    expectNoMessage();
    EXPECT_EQ(window.get_MethodState(), 5);
    EXPECT_EQ(at("~/Tag").TransientValue, vb::Variant("LOADED"));
    ok(window);
    EXPECT_FALSE(flag());
}

TEST_F(DataSetWindow, theMethodRefusesToStartBelowLevelTwoOrWhileConnected) {
    auto& window = open<dtm::ctlMethodDefaultData>("datasets");
    setUserLevel("operator");
    ok(window);
    expectMessage("common_use", "error_user_level_too_low_or_connected", kpm::mbExclamation);
    // The level is raised before the connection is made, so that being connected is the one reason
    // left for the second refusal. Both reasons share one message text.
    setUserLevel("maintenance");
    connect();
    ASSERT_TRUE(online());
    ok(window);
    expectMessage("common_use", "error_user_level_too_low_or_connected", kpm::mbExclamation);
    EXPECT_EQ(window.get_MethodState(), 0);
}

TEST_F(DataSetWindow, withoutDeveloperModeOkGoesStraightToTheFiles) {
    setConfiguration("DTMFeatures=true\r\n");
    // One file has to exist, or OK would lead to step 2 and not to the list in step 3.
    folder.writeFile("DataSets/one", "[~/Tag]\r\nvalue=ONE\r\n");
    auto& window = open<dtm::ctlMethodDefaultData>("datasets");
    ok(window);
    EXPECT_EQ(window.get_MethodState(), 3);
    EXPECT_EQ(window.FileBox.ListCount(), 1);
    cancel(window);
    EXPECT_FALSE(flag());
}

class AnalysisWindow : public methodstest::MethodWindowFixture {
protected:
    void SetUp() override { startNew(); }
};

TEST_F(AnalysisWindow, aRunWritesTheFileAndShowsTheErrorsInRed) {
    auto& window = open<dtm::ctlMethodAnalysis>("analysis");
    // This element makes the run report an error. The second half of the test sets 0x20 and gets
    // none, so the bit 0x04 is what makes the difference: 0x24 is 0x20 plus 0x04.
    at("UC015/smoothed_flow_damping").StatusFlags(0x24);
    ok(window);
    ok(window);
    // Step 2 announces the target path and writes nothing yet; the OK that leaves the step creates
    // the file. Until then Cancel has no effect on the disk.
    EXPECT_EQ(window.txt_window.value(), vb::Variant(text("methods", "txt_analysis_state_2") +
                                                     "\r\n" + (folder / "Analysis.txt").string()));
    EXPECT_FALSE(fs::exists(folder / "Analysis.txt"));
    ok(window);
    ASSERT_EQ(window.get_MethodState(), 3);
    EXPECT_TRUE(fs::exists(folder / "Analysis.txt"));
    EXPECT_NE(window.txt_window.value().asString().find("\r\nDevice Name= "), std::string::npos);
    EXPECT_FALSE(window.cmdCancel.Enabled());
    ok(window);
    EXPECT_EQ(window.get_MethodState(), 4);
    EXPECT_EQ(window.txt_window.ForeColor(), dtm::stepTextRed);
    // The text of the step, an empty line and then the collected errors, hence the two line
    // breaks.
    EXPECT_EQ(window.txt_window.value(), vb::Variant(text("methods", "txt_analysis_state_4") +
                                                     "\r\n\r\n" + window.errorText()));
    ok(window);
    EXPECT_EQ(window.get_MethodState(), 0);
    EXPECT_FALSE(flag());

    at("UC015/smoothed_flow_damping").StatusFlags(0x20);
    // Four clicks go 0, 1, 2, 3, 5: without errors step 4 is passed over. In the first run the
    // same four clicks ended in step 4.
    for (int click = 0; click < 4; ++click) {
        ok(window);
    }
    EXPECT_EQ(window.get_MethodState(), 5);
    EXPECT_EQ(window.errorText(), "");
    EXPECT_FALSE(window.hasErrors());
}

TEST_F(AnalysisWindow, aFileThatCannotBeWrittenIsReportedAndNotShownAsWritten) {
    // A directory with the name of the file makes the writing fail.
    fs::create_directory(folder / "Analysis.txt");
    auto& window = open<dtm::ctlMethodAnalysis>("analysis");
    ok(window);
    ok(window);
    // Kept for comparison: after the failure the window still has to show the path of step 2 and
    // not the content of a file that was never written.
    const vb::Variant target = window.txt_window.value();
    ok(window);
    expectMessage("methods", "err_analysis_not_written", kpm::mbOkOnly);
    EXPECT_EQ(window.get_MethodState(), 2);
    EXPECT_EQ(window.txt_window.value(), target);
    EXPECT_TRUE(window.cmdCancel.Enabled());
    cancel(window);
    EXPECT_FALSE(flag());
}

TEST_F(AnalysisWindow, cancelInStepTwoWritesNothingAndLevelOneIsRefused) {
    // An older file shows more than a missing one would: its unchanged content proves that the
    // cancelled run neither replaced nor emptied it.
    folder.writeFile("Analysis.txt", "older dump");
    auto& window = open<dtm::ctlMethodAnalysis>("analysis");
    ok(window);
    ok(window);
    cancel(window);
    EXPECT_EQ(folder.readFile("Analysis.txt"), "older dump");
    EXPECT_FALSE(flag());

    setUserLevel("operator");
    ok(window);
    expectMessage("common_use", "error_user_level_too_low", kpm::mbExclamation);
    EXPECT_EQ(window.get_MethodState(), 0);
}

class WindowsOfTheirOwn : public methodstest::MethodWindowFixture {
protected:
    void SetUp() override { startNew(); }
};

// The two method windows that the frame opens carry the headline and the help button; the
// frame of the method takes its caption from "methods".
TEST_F(WindowsOfTheirOwn, showTheHeadlineTheHelpButtonAndTheMethodFrame) {
    // 1031 is German. The expected texts below come from the same dictionary as the shown ones, so
    // the check for "Abbrechen" further down proves that the switch of language really took
    // effect.
    ASSERT_TRUE(dtm->SetLanguage(1031));
    auto& datasets = open<dtm::ctlMethodDefaultData>("datasets");
    auto& analysis = open<dtm::ctlMethodAnalysis>("analysis");
    struct Case {
        dtm::MethodWindow& window;
        const char* headlineKey;
        const char* frameKey;
        // Null means that the frame has no tool tip; an empty one is expected then.
        const char* toolTipKey;
    };
    const std::array cases{
        Case{datasets, "method_save_load_data_sets", "method_save_load_data_sets", nullptr},
        Case{analysis, "method_analysis_headline", "method_analysis", "method_analysis_tooltip"},
    };
    const std::string deviceName = context().get_DeviceType()->DeviceName();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window.name());
        EXPECT_EQ(ui::controlOf<dtm::ctlHeadline>(c.window, "ctlHeadline").Title(),
                  deviceName + "  " + text("methods", c.headlineKey));
        EXPECT_EQ(ui::controlOf<ui::CommandButton>(c.window, "HelpButton").Caption(),
                  text("common_use", "help_button_text"));
        EXPECT_EQ(c.window.methodFrame.Caption(), text("methods", c.frameKey));
        EXPECT_EQ(c.window.methodFrame.ToolTipText(),
                  c.toolTipKey ? text("methods", c.toolTipKey) : "");
        EXPECT_EQ(c.window.cmdOk.Caption(), text("common_use", "button_Ok"));
        EXPECT_EQ(c.window.cmdCancel.Caption(), text("common_use", "button_Cancel"));
        EXPECT_EQ(c.window.lblProgBar.Caption(), text("common_use", "lbl_progbar"));
        // The text field of a method is a TextBox in one layout and a control with a caption in
        // another, so the cast decides which property holds the text of step 0.
        const auto* box = dynamic_cast<const ui::TextBox*>(&c.window.txt_window);
        EXPECT_EQ(box ? box->Text() : c.window.txt_window.Caption(),
                  text("methods", c.window.engine().steps()[0].textKey));
    }
    EXPECT_EQ(text("common_use", "button_Cancel"), "Abbrechen");
    EXPECT_NE(analysis.GetParamHelpCtl(), nullptr);
    EXPECT_EQ(datasets.GetParamHelpCtl(), nullptr);
}

// Every text that the two windows and the engine show, in both languages: the captions of
// the layouts, the step texts, the frame's tool tip and the messages.
TEST_F(WindowsOfTheirOwn, everyTextExistsInEnglishAndGerman) {
    std::vector<std::pair<std::string, std::string>> keys;
    for (const dtm::NamedLayout& named : dtm::methodLayouts()) {
        for (const dtm::LayoutItem& item : named.layout()) {
            // Items without a caption key have no text to look up and would spoil the count below.
            if (!item.captionKey.empty()) {
                keys.emplace_back(item.captionSection, item.captionKey);
            }
        }
    }
    {
        auto& datasets = open<dtm::ctlMethodDefaultData>("datasets");
        auto& analysis = open<dtm::ctlMethodAnalysis>("analysis");
        // Both pointers are cast, because the type of a braced list cannot be deduced from two
        // different pointer types.
        for (dtm::MethodWindow* window : {static_cast<dtm::MethodWindow*>(&datasets),
                                          static_cast<dtm::MethodWindow*>(&analysis)}) {
            // The analysis has steps 0 to 5 and the data-set window steps 0 to 7, which makes the
            // 14 of the sum below. A new step changes that number.
            for (const dtm::MethodStep& row : window->engine().steps()) {
                keys.emplace_back("methods", row.textKey);
            }
        }
    }
    // Keys that the code names directly and that the two loops above therefore do not find.
    // Repeated keys are kept, as the list is a vector, and count in the total.
    for (const char* key :
         {"method_save_load_data_sets", "method_analysis_headline", "method_analysis_tooltip",
          "txt_data_set_load", "txt_data_set_save", "err_data_set_file_name",
          "err_data_set_not_loaded", "err_data_set_too_large", "err_data_set_not_saved",
          "err_analysis_not_written"}) {
        keys.emplace_back("methods", key);
    }
    for (const char* key :
         {"help_button_text", "unable_to_start_method", "error_user_level_too_low",
          "error_user_level_too_low_or_connected", "error_during_connection",
          "error_during_communication", "err_cant_terminate_method_in_process",
          "method_icon_tooltip_state_0", "method_icon_tooltip_state_not_0"}) {
        keys.emplace_back("common_use", key);
    }
    // The layouts: 8 of the two windows of their own, 16 of the four embedded methods.
    EXPECT_EQ(keys.size(), 8u + 16u + 14u + 10u + 9u);
    expectTextsInEnglishAndGerman(keys);
}

// Every list control of every window, the method windows' included, offers the texts of
// its element's codes in both languages: a list without texts would show the bare code and
// let nothing be chosen. The lists are emptied before each switch of the language, so that
// a language that lacks a list cannot pass on the other language's.
TEST_F(WindowsOfTheirOwn, everyListControlOffersItsCodesInEnglishAndGerman) {
    // A set, because the same parameter can appear in several layouts and needs to be checked
    // once.
    std::set<std::string> keys;
    for (const auto& layouts : {dtm::builtLayouts(), dtm::methodLayouts()}) {
        for (const dtm::NamedLayout& named : layouts) {
            dtm::forEachParameterTag(named.layout(), [&](const dtm::LayoutItem& item) {
                if (item.controlType == kpm::pctList) {
                    keys.emplace(item.parameterTag);
                }
            });
        }
    }
    // Without this check an empty set would let the loops below pass without testing anything.
    ASSERT_FALSE(keys.empty());
    // Each pass starts in the other language, so that the second call is a real switch. The first
    // pass sets 1031, empties the lists, sets 1033 and expects them filled; the second does the
    // reverse.
    for (const auto& [language, other] : {std::pair{1033, 1031}, std::pair{1031, 1033}}) {
        ASSERT_TRUE(dtm->SetLanguage(other));
        for (const std::string& key : keys) {
            at(key).ValueList.clear();
        }
        ASSERT_TRUE(dtm->SetLanguage(language));
        for (const std::string& key : keys) {
            EXPECT_FALSE(at(key).ValueList.empty()) << language << " " << key;
        }
    }
    EXPECT_TRUE(presenter.errors.empty());
}

} // namespace
