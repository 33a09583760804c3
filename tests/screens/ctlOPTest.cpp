/*
 * Tests the offline parameter window: its controls, frames, tabs, texts and edits, and the change
 * of the polling address by command 6. Two windows stand on one data set, so a test can change a
 * value through one and look for it in the other. A test opens the windows it needs; put() plays
 * the part of a device read, while the user methods of the controls play the part of the user.
 * Some tests go beyond this window and walk the layouts or factories of the other built windows,
 * to keep tags, texts and class table in step.
 */
#include "WindowFixture.h"

#include "base/Convert.h"
#include "core/ProgIdTable.h"
#include "interfaces/kpm/DataSet.h"
#include "interfaces/kpm/Dictionary.h"
#include "interfaces/ui/IWindowView.h"
#include "kpm/DeviceTypeInfo.h"
#include "kpm/MemoryPropertyBag.h"
#include "screens/WindowFactories.h"
#include "screens/ctlHeadline.h"
#include "screens/ctlOP.h"
#include "screens/layouts/WindowLayouts.h"
#include "ui/Controls.h"
#include "ui/ctlParameter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace screentest {
namespace {

class ctlOPTest : public WindowTest {
protected:
    // Runs before the windows and the base fixture are destroyed, so both windows let go while
    // what they are connected to still exists. A window that the test never opened is released
    // too. The reference wrappers keep the list from copying the windows.
    ~ctlOPTest() override {
        for (auto& window : {std::ref(op), std::ref(other)}) {
            window.get().PrepareToRelease();
        }
    }

    // The second window is opened under an id of its own, "11", beside the default "10" of the
    // first.
    void open(dtm::ctlOP& window, const std::string& invokeId = "10") {
        ASSERT_TRUE(window.Init(invokeId, kpm::buildFunctionCall(10, std::nullopt), frameDtm()));
    }
    // The name is a parameter because there is a second array, ctlParameter1, whose single control
    // has index 0.
    ui::ctlParameter& parameter(dtm::ctlOP& window, int32_t index,
                                const char* array = "ctlParameter") {
        return ui::controlOf<ui::ctlParameter>(window, array, index);
    }
    ui::Frame& frame(const char* name) { return ui::controlOf<ui::Frame>(op, name); }
    ui::TabControl& tabs(dtm::ctlOP& window, const char* name) {
        return ui::controlOf<ui::TabControl>(window, name);
    }
    ui::CommandButton& addressButton() {
        return ui::controlOf<ui::CommandButton>(op, "cmdWritePolAddress");
    }
    // Sets an element as the device's read would and tells the windows.
    void put(const std::string& key, const vb::Variant& value) {
        at(key).TransientValue = value;
        notify(key);
    }

    dtm::ctlOP op;
    dtm::ctlOP other;
};

TEST_F(ctlOPTest, theWindowHoldsItsEightyParameterControlsAndThePairsFollowEachOther) {
    std::vector<int32_t> indices;
    int arrayOne = 0;
    // The walk comes before open(), so the controls must exist from construction on and not only
    // after Init.
    op.walk([&](ui::Control& control) {
        if (control.kind() == ui::ControlKind::Parameter) {
            if (control.name() == "ctlParameter") {
                indices.push_back(control.index());
            } else {
                EXPECT_EQ(control.name(), "ctlParameter1");
                EXPECT_EQ(control.index(), 0);
                ++arrayOne;
            }
        }
    });
    std::sort(indices.begin(), indices.end());
    std::vector<int32_t> expected;
    // 0 to 82 are 83 indices; less the four gaps that makes 79, and the one control of
    // ctlParameter1 brings the sum to 80.
    for (int32_t i = 0; i <= 82; ++i) {
        if (i != 34 && i != 36 && i != 64 && i != 75) {
            expected.push_back(i);
        }
    }
    EXPECT_EQ(indices, expected);
    EXPECT_EQ(arrayOne, 1);
    for (int32_t upper : {44, 45, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 58}) {
        EXPECT_EQ(parameter(op, upper).stored("valueuppercase"), vb::Variant(true)) << upper;
    }
    for (int32_t styled : {28, 63, 81, 82}) {
        EXPECT_EQ(parameter(op, styled).stored("labelstyle"), vb::Variant(int32_t{2})) << styled;
    }

    open(op);
    // The tube diameter on the identification tab and on the construction tab.
    tabs(op, "SSTab1").Tab(0);
    ui::ctlParameter& identification = parameter(op, 0, "ctlParameter1");
    // The choice has to differ from the present value, or the checks below would hold without any
    // change: a present 7 gives 8, anything else gives 7.
    const vb::Variant chosen = at("CMD130/tube_diameter").TransientValue == vb::Variant(uint8_t{7})
                                   ? vb::Variant(uint8_t{8})
                                   : vb::Variant(uint8_t{7});
    ASSERT_TRUE(identification.userChoose(chosen));
    // Compared as numbers, so that only the value counts and not the type in which element and
    // control hold it.
    EXPECT_EQ(vb::CLng(at("CMD130/tube_diameter").TransientValue, vb::Locale::english()),
              vb::CLng(chosen, vb::Locale::english()));
    EXPECT_EQ(vb::CLng(parameter(op, 0).get_Value(), vb::Locale::english()),
              vb::CLng(chosen, vb::Locale::english()));
    // The range value on the status-output tab and on the control-input tab.
    put("CMD156/auto_ext_range", vb::Variant(uint8_t{33}));
    // One element, two controls: a single notification has to reach both.
    EXPECT_EQ(parameter(op, 3).get_Value(), vb::Variant(uint8_t{33}));
    EXPECT_EQ(parameter(op, 4).get_Value(), vb::Variant(uint8_t{33}));
}

TEST_F(ctlOPTest, everyStoredTagOfEveryBuiltWindowNamesAnElement) {
    const kpm::DataSet& parameters = context().get_DataSet();
    std::size_t tags = 0;
    for (const dtm::NamedLayout& named : dtm::builtLayouts()) {
        SCOPED_TRACE(std::string(named.className));
        dtm::forEachParameterTag(named.layout(), [&](const dtm::LayoutItem& item) {
            ++tags;
            EXPECT_TRUE(parameters.Contains(std::string(item.parameterTag))) << item.parameterTag;
        });
    }
    // The sum is 145, with 80 for the offline window. It fails when a layout gains or loses a tag,
    // and it keeps the test from passing on empty layouts.
    EXPECT_EQ(tags, 80u + 22u + 31u + 7u + 5u);
}

TEST_F(ctlOPTest, framesFollowTheConfiguration) {
    open(op);
    struct Case {
        const char* key;
        vb::Variant value;
        const char* frameName;
        bool shown;
    };
    // The cases run in this order on one window. Each shown case is followed by a hidden one, so
    // the frame has to change back and can't pass by its starting state.
    const std::array cases{
        Case{"CMD132/type_of_terminal_A1", vb::Variant(uint8_t{2}), "group_pulse_output_P2", true},
        Case{"CMD132/type_of_terminal_A1", vb::Variant(uint8_t{3}), "group_pulse_output_P2", false},
        Case{"CMD132/type_of_terminal_A1", vb::Variant(uint8_t{0}), "group_pulse_output_P2", false},
        Case{"function_D2", vb::Variant(uint8_t{20}), "StatusRangeFrame", true},
        Case{"function_D2", vb::Variant(uint8_t{0}), "StatusRangeFrame", false},
        Case{"function_C2", vb::Variant(uint8_t{20}), "ControlRangeFrame", true},
        Case{"function_C2", vb::Variant(uint8_t{0}), "ControlRangeFrame", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + vb::CStr(c.value, vb::Locale::english()));
        put(c.key, c.value);
        EXPECT_EQ(frame(c.frameName).Visible(), c.shown);
    }
    // Hiding a frame hides its controls with it; the element keeps its value.
    put("CMD132/type_of_terminal_A1", vb::Variant(uint8_t{0}));
    // Brings the page of control 80 to the front in the three nested tab sets, so that the answer
    // of shown() below hangs on the frame alone.
    tabs(op, "SSTab1").Tab(2);
    tabs(op, "SSTab2").Tab(1);
    tabs(op, "SSTab3").Tab(1);
    EXPECT_FALSE(parameter(op, 80).shown());
    put("CMD132/type_of_terminal_A1", vb::Variant(uint8_t{2}));
    EXPECT_TRUE(parameter(op, 80).shown());
    // The trip-point frames follow their function element's validity.
    for (const bool valid : {false, true}) {
        SCOPED_TRACE(valid);
        // The two validities are opposite, so a window that tied both frames to the same element
        // would fail.
        at("CMD156/trip_point_1_fct").Validity(valid);
        at("CMD156/trip_point_2_fct").Validity(!valid);
        // Reports a change of the whole set instead of one element; the frames have to follow this
        // path too.
        op.ParameterSetChanged();
        EXPECT_EQ(frame("group_trip_point_1").Visible(), valid);
        EXPECT_EQ(frame("group_trip_point_2").Visible(), !valid);
    }
}

TEST_F(ctlOPTest, initSelectsTheFirstTabOfEveryTabSetAndALanguageChangeKeepsTheSelection) {
    // Moved off the first tab beforehand, so that the 0 found after open() is the work of Init.
    for (const char* name : {"SSTab1", "SSTab2", "SSTab3"}) {
        tabs(op, name).Tab(1);
    }
    open(op);
    for (const char* name : {"SSTab1", "SSTab2", "SSTab3"}) {
        EXPECT_EQ(tabs(op, name).Tab(), 0) << name;
    }
    EXPECT_EQ(tabs(op, "SSTab1").TabCaption(3), text("surface", "page_construct"));
    EXPECT_EQ(frame("group_damping").Caption(), text("surface", "group_damping"));
    // This frame has no caption text and must stay empty when the texts are set.
    EXPECT_EQ(frame("StatusRangeFrame").Caption(), "");
    EXPECT_EQ(addressButton().Caption(), text("common_use", "cmdWritePolAddress"));
    tabs(op, "SSTab1").Tab(4);
    ASSERT_TRUE(dtm->SetLanguage(1031));
    EXPECT_EQ(tabs(op, "SSTab1").Tab(), 4);
    // A literal German word, so the check does not depend on the text lookup and proves that the
    // language has changed.
    EXPECT_EQ(frame("group_damping").Caption(), "Dämpfung");
}

TEST_F(ctlOPTest, thePollingAddressButtonNeedsUserLevelTwo) {
    setUserLevel(1);
    open(op);
    EXPECT_FALSE(addressButton().Enabled());
    setUserLevel(2);
    // The new level is taken up when the window sets its language, so the test makes that call
    // before it looks at the button again.
    op.SetLanguage(1033);
    EXPECT_TRUE(addressButton().Enabled());
}

// Opens the window with an address edited but not yet written: the device value is 5 and the
// user's value 9. The command has to carry the 9, while the data set goes back to 5 until the
// device has changed.
class PollingAddressTest : public ctlOPTest {
protected:
    void SetUp() override {
        ctlOPTest::SetUp();
        at("~/Address").DeviceValue = vb::Variant(uint8_t{5});
        at("~/Address").TransientValue = vb::Variant(uint8_t{9});
        open(op);
        tabs(op, "SSTab1").Tab(0);
    }
    // Must be called before the click, because the question is asked and answered within it.
    void expectQuestion(int32_t answer) {
        presenter.script(text("common_use", "address_change_warning"), 260, answer);
    }
};

TEST_F(PollingAddressTest, noChangesNothing) {
    expectQuestion(kpm::mbAnswerNo);
    ASSERT_TRUE(addressButton().userClick());
    EXPECT_EQ(at("~/Address").TransientValue, vb::Variant(uint8_t{9}));
    // The element may be empty or hold some other value from before; only a 9 would mean that the
    // new address was handed over despite the answer no.
    EXPECT_TRUE(at("UC006").TransientValue.isEmpty() ||
                at("UC006").TransientValue != vb::Variant(int16_t{9}));
    EXPECT_EQ(op.cmd6ProcessId(), "");
}

TEST_F(PollingAddressTest, yesWritesTheNewAddressWithCommandSixAndAnswersASecondClickWithAMessage) {
    // Switched on first, so that the completion line looked for at the end is recorded.
    enableTrace();
    // The device answers at address 0 until command 6 has changed it.
    at("~/Address").TransientValue = vb::Variant(uint8_t{0});
    connect();
    ASSERT_TRUE(online());
    // The 0 was needed only for connecting; the user's edit is put back before the click.
    at("~/Address").TransientValue = vb::Variant(uint8_t{9});
    open(other, "11");
    expectQuestion(kpm::mbAnswerYes);
    ASSERT_TRUE(addressButton().userClick());
    // The old address stands again in the data set (and in every window), the new one is the
    // command's.
    EXPECT_EQ(vb::CLng(at("~/Address").TransientValue, vb::Locale::english()), 5);
    // The other window shows 5 as well, so the reset was announced and not just written into the
    // element.
    EXPECT_EQ(vb::CLng(parameter(other, 59).get_Value(), vb::Locale::english()), 5);
    EXPECT_EQ(at("UC006").TransientValue, vb::Variant(int16_t{9}));
    // A copy, to compare with after the second click and the false completions.
    const std::string running = op.cmd6ProcessId();
    ASSERT_FALSE(running.empty());
    // A second click while it runs only tells so.
    presenter.shown.clear();
    ASSERT_TRUE(addressButton().userClick());
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].prompt, text("common_use", "cmd_already_activ"));
    // The second click has neither started another command nor replaced the id of the first.
    EXPECT_EQ(op.cmd6ProcessId(), running);
    // A foreign completion, or the id in other letter case, is ignored.
    std::string lower = running;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    op.OnProcessFinished("another", vb::Variant(int32_t{0}));
    // If the id has no letters, its lower-case form is the id itself and would count as the real
    // completion; an empty id is sent instead.
    op.OnProcessFinished(lower == running ? "" : lower, vb::Variant(int32_t{0}));
    EXPECT_EQ(op.cmd6ProcessId(), running);
    // Delivers the real completion, which alone clears the id.
    loop.runUntilIdle();
    EXPECT_EQ(op.cmd6ProcessId(), "");
    const std::vector<std::string> lines = traceLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("ctlOP-IPrivateProcess_OnProcessFinished: Command 6 is finished") !=
               std::string::npos;
    }));
}

TEST_F(PollingAddressTest, aRefusedCommandShowsItsMessageAndClearsTheId) {
    // No communication: the command cannot start.
    expectQuestion(kpm::mbAnswerYes);
    // The click brings up two boxes, so both answers are scripted beforehand: the question first,
    // then the error message.
    presenter.script(text("common_use", "error_on_executing_cmd"), 0, kpm::mbAnswerOk);
    ASSERT_TRUE(addressButton().userClick());
    EXPECT_EQ(op.cmd6ProcessId(), "");
    EXPECT_EQ(vb::CLng(at("~/Address").TransientValue, vb::Locale::english()), 5);
    // The address is reset and the new one handed over before the command is started, so both
    // stand even though the start fails.
    EXPECT_EQ(at("UC006").TransientValue, vb::Variant(int16_t{9}));
}

TEST_F(ctlOPTest, anEditThroughAControlReachesTheElementRunsTheRulesAndShowsInEveryWindow) {
    open(op, "10");
    open(other, "11");
    tabs(op, "SSTab1").Tab(2);
    ui::ctlParameter& damping = parameter(op, 7);
    ASSERT_TRUE(damping.shown());
    ASSERT_TRUE(damping.userType("7.5"));
    ASSERT_TRUE(damping.userCommit());
    EXPECT_EQ(at("UC015/smoothed_flow_damping").TransientValue, vb::Variant(7.5f));
    // Only this one flag is asked for; others may be set beside it.
    EXPECT_NE(at("UC015/smoothed_flow_damping").get_StatusFlags() & 0x4, 0);
    EXPECT_EQ(parameter(other, 7).get_Value(), vb::Variant(7.5f));
    // The device rules correct a cutoff that would lie above its switch-off value.
    const double off = vb::CDbl(at("CMD134/cutoff_off").TransientValue, vb::Locale::english());
    ui::ctlParameter& cutoffOn = parameter(op, 15);
    ASSERT_TRUE(cutoffOn.shown());
    // The typed value lies 5 above the switch-off value, so with 3 the user would type 8. The
    // number is written in the English form, as the window's input is read here.
    ASSERT_TRUE(cutoffOn.userType(vb::CStr(vb::Variant(off + 5.0), vb::Locale::english())));
    ASSERT_TRUE(cutoffOn.userCommit());
    // Requires only that the typed value was lowered; by how much is left to the rules.
    EXPECT_LT(vb::CDbl(at("CMD134/cutoff_on").TransientValue, vb::Locale::english()), off + 5.0);
    // Compared with the element and not with the typed text, so the other window must show the
    // corrected value.
    EXPECT_EQ(parameter(other, 15).get_Value(), at("CMD134/cutoff_on").TransientValue);
}

TEST_F(ctlOPTest, everyTextOfTheWindowsExistsInEnglishAndGerman) {
    // Gathers section and key from three sources: the headlines, the layouts, and the messages
    // that code asks for by name. The last stand in no layout and have to be listed by hand.
    std::vector<std::pair<std::string, std::string>> keys;
    for (const dtm::HeadlineCaption& caption : dtm::headlineCaptions()) {
        keys.emplace_back(caption.section, caption.key);
    }
    std::size_t captions = 0;
    for (const dtm::NamedLayout& named : dtm::builtLayouts()) {
        for (const dtm::LayoutItem& item : named.layout()) {
            // Items without a caption key carry no text to look up.
            if (!item.captionKey.empty()) {
                keys.emplace_back(item.captionSection, item.captionKey);
                ++captions;
            }
        }
    }
    for (const char* key : {"help_button_text", "cmd_already_activ", "address_change_warning",
                            "error_on_executing_cmd", "cyclic_update", "error_during_connection",
                            "error_during_communication", "no_connection_or_no_changes",
                            "unable_to_change_tab_folder"}) {
        keys.emplace_back("common_use", key);
    }
    keys.emplace_back("surface", "msg_master_reset");
    // The offline window's, the observation window's, the diagnosis window's, the online
    // window's, and the characteristic and archive windows' captions.
    EXPECT_EQ(captions, 33u + 15u + 14u + 11u + 5u);
    expectTextsInEnglishAndGerman(keys);
}

TEST_F(ctlOPTest, theHeadlineOfAStoredInstanceNamesTheDevice) {
    kpm::MemoryPropertyBag bag;
    // The state is saved before create() and read back after it, so the device name in the
    // headline has to come from the stored properties. The window is opened last, when properties
    // and language are set.
    dtm->WriteProperties(bag);
    create();
    ASSERT_TRUE(dtm->Environment(systemTag, &container));
    dtm->ReadProperties(bag);
    ASSERT_TRUE(dtm->SetLanguage(1033));
    open(op);
    const std::string name = context().get_DeviceType()->DeviceName();
    // With an empty name the title check below would say nothing about the device.
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(ui::controlOf<dtm::ctlHeadline>(op, "ctlHeadline").Title(),
              name + "  " + text("surface", "page_offline_param"));
}

TEST_F(ctlOPTest, theLibraryCreatesTheBuiltWindowsByProgIdAndLeavesTheOthersEmpty) {
    std::vector<dtm::DtmClass> classes = dtm::dtmClasses();
    // Puts the factories into the copy of the class table held by this test.
    dtm::putWindowFactories(classes);
    for (const dtm::DtmClass& entry : classes) {
        SCOPED_TRACE(entry.progId);
        if (entry.className == "ctlForce" || entry.className == "ctlOnlineParam") {
            // They embed device methods, classes of the methods' library: created in its tests.
            EXPECT_TRUE(entry.factory);
            continue;
        }
        // Classes without a built window have a callable factory too; it returns null instead of
        // an object.
        const std::shared_ptr<os::Object> object = entry.factory();
        const std::set<std::string> builtClasses{
            "DTMMain",        "ctlOP",    "ctlHeadline",       "ctlObserve", "ctlDiagnosis",
            "ctlOnlineParam", "ctlForce", "ctlCharacteristic", "ctlArchiv"};
        const bool built = builtClasses.contains(entry.className);
        // Checks both directions: a listed class must give an object, and a class not listed must
        // give none.
        EXPECT_EQ(object != nullptr, built);
        if (entry.className == "ctlOP") {
            // The library hands out a plain object, so the interfaces are asked for at run time.
            // The check that follows is fatal because the next line uses the pointer.
            auto* view = dynamic_cast<ui::IWindowView*>(object.get());
            ASSERT_NE(view, nullptr);
            EXPECT_EQ(view->ViewRoot().name(), "ctlOP");
            EXPECT_NE(dynamic_cast<fdt::IDtmActiveXControl*>(object.get()), nullptr);
        }
    }
}

} // namespace
} // namespace screentest
