/*
 * Tests the way from a user's input to the element and back: typing sets the status, a commit
 * converts and checks the text, stores the value and notifies the data set, and the site refreshes
 * the controls inside that notification. Further tests follow a command control from its question
 * through the lock to the completion, and the help. The messages a test expects are scripted on
 * the presenter before the click that raises them. window.close() ends the links, so a test that
 * looks at a link afterwards keeps its own shared pointer.
 */
#include "ParamLinkFixture.h"

#include "base/Text.h"

#include <gmock/gmock.h>

namespace screentest {

namespace {

constexpr const char* dampingKey = "UC015/smoothed_flow_damping";
constexpr int32_t questionButtons = 292;

TEST_F(ParamLinkTest, aCommitTakesOnlyAConvertibleAcceptedChangedValueAndNotifiesItOnce) {
    auto& damping = window.addParameter(dampingKey);
    window.open(context());
    dtm::clsDataElement& element = at(dampingKey);
    const vb::Variant before = element.TransientValue;
    // inputError holds the bits expected under the mask 0xF000: 0x2000 for text that does not
    // convert, 0x4000 for a value out of range, 0 for neither.
    struct Case {
        const char* name;
        const char* typed;
        int32_t inputError;
        const char* icon;
        bool committed;
    };
    const Case cases[] = {
        {"not convertible", "abc", 0x2000, "InputErr", false},
        {"out of range", "1000", 0x4000, "RangeErr", false},
        {"the current value", "3", 0, "Initial", false},
        {"a changed value", "5.5", 0, "Changed", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the element back to its value from before the first case and refreshes the control,
        // so that no case is judged against the value another one left.
        element.TransientValue = before;
        window.site.ParameterChanged(element);
        window.changes.clear();

        ASSERT_TRUE(damping.userType(c.typed));
        // The status follows the text at once, before anything is committed.
        EXPECT_EQ(element.StatusFlags() & 0xF000, c.inputError);
        EXPECT_EQ(context().get_DataSet().get_DataSetState(),
                  c.inputError != 0 ? kpm::DataSetState::dssInvalid
                                    : kpm::DataSetState::dssValid);
        // Before the commit the picture already tells the three outcomes apart: the case's error
        // picture, "Changed" for a differing value, "Initial" for the current one.
        EXPECT_EQ(damping.get_StatusIcon(), window.picture(c.inputError != 0 ? c.icon
                                                           : c.committed     ? "Changed"
                                                                             : "Initial"));
        ASSERT_TRUE(damping.userCommit());

        if (c.committed) {
            EXPECT_EQ(element.TransientValue, vb::Variant(5.5f));
            // One notification of the element, as a user's edit; the rules and the window's
            // refresh ran inside it.
            ASSERT_EQ(window.changesOf(dampingKey), 1u);
            EXPECT_TRUE(window.changes.front().byUser);
            EXPECT_EQ(damping.get_Value(), vb::Variant(5.5f));
            EXPECT_NE(element.StatusFlags() & 0x4, 0);
        } else {
            // A refused text and an unchanged value end alike: the element keeps its value and
            // nobody is notified.
            EXPECT_EQ(element.TransientValue, before);
            EXPECT_EQ(window.changesOf(dampingKey), 0u);
        }
        EXPECT_EQ(damping.get_StatusIcon(), window.picture(c.icon));
    }
    EXPECT_TRUE(presenter.errors.empty());
}

TEST_F(ParamLinkTest, anUncommittedInputErrorLastsUntilTheLinkEnds) {
    auto& damping = window.addParameter(dampingKey);
    window.open(context());
    ASSERT_TRUE(damping.userType("abc"));
    // Cancelling gives up the edit but not the error, so the data set stays invalid until the link
    // ends or a refresh drops the error.
    ASSERT_TRUE(damping.userCancel());
    EXPECT_EQ(at(dampingKey).StatusFlags() & 0xF000, 0x2000);
    EXPECT_EQ(context().get_DataSet().get_DataSetState(), kpm::DataSetState::dssInvalid);

    // This pointer keeps the link alive past close(), so that its bindings can be seen to be gone.
    const std::shared_ptr<kpm::IPrivateParamLink> link = window.site.links().at(0);
    window.close();
    EXPECT_EQ(at(dampingKey).StatusFlags() & 0xF000, 0);
    EXPECT_EQ(context().get_DataSet().get_DataSetState(), kpm::DataSetState::dssValid);
    EXPECT_EQ(damping.MenuItemCount(), 0);
    EXPECT_EQ(link->DataElement(), nullptr);
    EXPECT_EQ(link->ParameterCtl(), nullptr);
}

TEST_F(ParamLinkTest, aRefreshThatDropsAnUncommittedInputErrorMakesTheDataSetValidAgain) {
    auto& damping = window.addParameter(dampingKey);
    window.open(context());
    ASSERT_TRUE(damping.userType("abc"));
    ASSERT_TRUE(damping.userCancel());
    ASSERT_EQ(context().get_DataSet().get_DataSetState(), kpm::DataSetState::dssInvalid);

    // A device read of the element: the rules evaluate the state while the entry's error still
    // stands, then the window's refresh drops it.
    at(dampingKey).TransientValue = vb::Variant(4.0f);
    {
        // The notification counts as a device response only while this object lives, so the block
        // ends before the state is checked.
        const kpm::ScopedDeviceResponse response(context().get_DataSet());
        context().get_DataSet().NotifyParameterChanged(at(dampingKey), "");
    }
    EXPECT_EQ(at(dampingKey).StatusFlags() & 0xF000, 0);
    EXPECT_EQ(context().get_DataSet().get_DataSetState(), kpm::DataSetState::dssValid);
}

TEST_F(ParamLinkTest, aValidationFromInsideTheChangeNotificationCommitsNothingAgain) {
    auto& damping = window.addParameter(dampingKey);
    window.open(context());
    dtm::clsDataElement& element = at(dampingKey);
    // Counts each notification of the element, while only the first one starts the nested
    // validation. A final 1 therefore also shows that the nested validation raised no further
    // notification.
    int nestedValidations = 0;
    window.onParameterChanged = [&](kpm::IPrivateDataElement& changed) {
        if (&changed == &element && nestedValidations++ == 0) {
            // A rule corrects the value, and a window validates every edit meanwhile.
            element.TransientValue = vb::Variant(7.0f);
            context().get_GuiManager().ValidateParameters();
        }
    };

    ASSERT_TRUE(damping.userType("5"));
    // Typed 5 is committed and notified; the handler sets 7 and validates again while the edit is
    // still open. If that inner call committed the text once more, the 5 would overwrite the 7.
    context().get_GuiManager().ValidateParameters(); // commits the edit in progress

    EXPECT_EQ(nestedValidations, 1);
    EXPECT_EQ(window.changesOf(dampingKey), 1u);
    EXPECT_EQ(element.TransientValue, vb::Variant(7.0f)); // the typed 5 was not committed again
    EXPECT_TRUE(damping.editing()); // a validation does not end the edit
    // The handler refers to locals of this test, and the window outlives them.
    window.onParameterChanged = nullptr;
}

TEST_F(ParamLinkTest, terminatingTheSiteCommitsAnEditAndSurvivesTheRefreshItCauses) {
    // Two controls of one element, as the offline window has them.
    auto& first = window.addParameter(dampingKey);
    auto& second = window.addParameter(dampingKey);
    window.open(context());
    ASSERT_TRUE(first.userType("12.5"));

    // Ending the first link commits its edit, which refreshes the site's controls while the site
    // is being taken down; the second link has to be still bound at that moment.
    window.close();

    EXPECT_EQ(at(dampingKey).TransientValue, vb::Variant(12.5f));
    EXPECT_EQ(window.changesOf(dampingKey), 1u);
    EXPECT_EQ(second.get_Value(), vb::Variant(12.5f)); // refreshed before its own end
    EXPECT_EQ(first.MenuItemCount(), 0);
    EXPECT_EQ(second.MenuItemCount(), 0);
    EXPECT_TRUE(window.site.links().empty());
}

// Opens a window with a single command control. A click raises the question, and a yes starts a
// process whose id the link keeps until the completion; an empty id means that nothing runs.
class CommandControlTest : public ParamLinkTest {
protected:
    void SetUp() override {
        ParamLinkTest::SetUp();
        reset = &window.addParameter("CC042");
        window.open(context());
    }
    // Built anew on each call, since it must equal the question shown, label included, in the
    // current language.
    std::string question() {
        return text("question_executing_cmd") + " " + reset->get_LabelText();
    }
    dtm::clsParamLink& link() { return window.link(0); }

    // A pointer because the control exists only once SetUp has added it; the window owns it.
    ui::ctlParameter* reset = nullptr;
};

TEST_F(CommandControlTest, answeredNoNothingRuns) {
    presenter.script(question(), questionButtons, kpm::mbAnswerNo);
    ASSERT_TRUE(reset->userClick());
    EXPECT_EQ(link().processId(), "");
    EXPECT_FALSE(reset->get_Locked());
}

TEST_F(CommandControlTest, answeredYesItLocksUntilTheCompletionOfItsOwnProcess) {
    // Without a connection the runtime would refuse the command even after a yes.
    connect();
    presenter.script(question(), questionButtons, kpm::mbAnswerYes);
    ASSERT_TRUE(reset->userClick());
    const std::string id = link().processId();
    // The length of a GUID written with hyphens but without braces.
    ASSERT_EQ(id.size(), 36u);
    EXPECT_TRUE(reset->get_Locked());

    // Another process's id and an empty one must both leave the lock alone; the empty one matters
    // because an idle link has an empty id itself.
    link().OnProcessFinished("3F2504E0-4F89-11D3-9A0C-0305E82C3301", vb::Variant(int32_t{0}));
    link().OnProcessFinished("", vb::Variant(int32_t{0}));
    EXPECT_TRUE(reset->get_Locked());
    link().OnProcessFinished(vb::LCase(id), vb::Variant(int32_t{0})); // ids ignore letter case
    EXPECT_FALSE(reset->get_Locked());
    EXPECT_EQ(link().processId(), "");
    loop.runUntilIdle(); // the runtime's own completion of that id then changes nothing
    EXPECT_FALSE(reset->get_Locked());

    // The runtime's completion unlocks by itself.
    presenter.script(question(), questionButtons, kpm::mbAnswerYes);
    ASSERT_TRUE(reset->userClick());
    EXPECT_TRUE(reset->get_Locked());
    loop.runUntilIdle();
    EXPECT_FALSE(reset->get_Locked());
}

TEST_F(CommandControlTest, aSecondStartWhileItRunsIsRefusedWithAMessage) {
    connect();
    presenter.script(question(), questionButtons, kpm::mbAnswerYes);
    ASSERT_TRUE(reset->userClick());
    // The lock normally keeps the user from clicking, so it is lifted by hand to reach the link's
    // own check.
    reset->put_Locked(false); // only then can the user click again
    presenter.script(question(), questionButtons, kpm::mbAnswerYes);
    presenter.script(text("cmd_already_activ"), 0, kpm::mbAnswerOk);
    // Taken before the second click, to show that the refused start leaves the running process's
    // id in place.
    const std::string id = link().processId();
    ASSERT_TRUE(reset->userClick());
    EXPECT_EQ(link().processId(), id);
}

TEST_F(CommandControlTest, aRefusalUnlocksAndShowsTheMessage) {
    // No channel: the runtime cannot start the command.
    presenter.script(question(), questionButtons, kpm::mbAnswerYes);
    // The link locks and asks first and learns of the refusal afterwards, so it has to undo the
    // lock as well as show this message.
    presenter.script(text("error_on_executing_cmd"), 0, kpm::mbAnswerOk);
    ASSERT_TRUE(reset->userClick());
    EXPECT_EQ(link().processId(), "");
    EXPECT_FALSE(reset->get_Locked());
}

TEST_F(CommandControlTest, endingTheLinkCancelsTheRunningCommand) {
    connect();
    presenter.script(question(), questionButtons, kpm::mbAnswerYes);
    ASSERT_TRUE(reset->userClick());
    std::shared_ptr<kpm::IPrivateParamLink> kept = window.site.links().at(0);
    window.close();
    // The site hands out the interface, which is cast to the class that has processId().
    EXPECT_EQ(dynamic_cast<dtm::clsParamLink&>(*kept).processId(), "");
    loop.runUntilIdle(); // no completion reaches the ended link
    EXPECT_EQ(kept->ParameterCtl(), nullptr);
}

TEST_F(ParamLinkTest, shiftF1ShowsTheHelpAndSwallowsTheKeyWhileF1AloneIsIgnored) {
    auto& damping = window.addParameter(dampingKey);
    window.open(context());
    const dtm::clsDataElement& element = at(dampingKey);
    ASSERT_FALSE(element.HelpText.empty());

    // userKeyDown returns the key code as the link leaves it: unchanged means passed on, 0 means
    // swallowed.
    EXPECT_EQ(damping.userKeyDown(ui::vbKeyF1, 0), ui::vbKeyF1);
    EXPECT_EQ(window.help.shownFor(), 0);

    EXPECT_EQ(damping.userKeyDown(ui::vbKeyF1, ui::vbShiftMask), 0);
    EXPECT_EQ(window.help.shownFor(), damping.get_hWnd());
    EXPECT_EQ(window.help.get_HelpText(), element.HelpText);

    // Emptied so that the text left by the key press cannot pass for an answer to the menu clicks.
    window.help.put_HelpText("");
    damping.AddMenuItem("Other");
    // The added item takes position 2 behind the help item, so the link must look at the position
    // and not treat every click as a request for help.
    EXPECT_TRUE(damping.userMenuClick(2)); // not the help item
    EXPECT_EQ(window.help.get_HelpText(), "");
    EXPECT_TRUE(damping.userMenuClick(1));
    EXPECT_EQ(window.help.get_HelpText(), element.HelpText);
}

TEST_F(ParamLinkTest, theHelpFallsBackToTheDescription) {
    auto& damping = window.addParameter(dampingKey);
    window.open(context());
    at(dampingKey).HelpText.clear();
    damping.userMenuClick(1);
    EXPECT_EQ(window.help.get_HelpText(), at(dampingKey).Description);
}

TEST_F(ParamLinkTest, inOnlineModeACommitMarksTheDownloadAndARefreshWaitsForTheEndOfTheEdit) {
    auto prototype = std::make_shared<dtm::clsParamLink>();
    prototype->bOnlineMode(true);
    auto& damping = window.addParameter(dampingKey);
    // Set before the window opens, to show that binding removes a download mark left from earlier.
    at(dampingKey).SetStatusFlag(0x20);
    window.open(context(), prototype);
    EXPECT_EQ(at(dampingKey).StatusFlags() & 0x20, 0); // binding clears an old mark

    ASSERT_TRUE(damping.userType("8"));
    // The element moves to 9 while "8" is being typed. The control keeps the text, and the commit
    // then writes 8 over the 9, so the user's entry wins.
    at(dampingKey).TransientValue = vb::Variant(9.0f);
    window.site.ParameterChanged(at(dampingKey));
    EXPECT_EQ(damping.get_Value(), vb::Variant("8")); // the refresh waits
    ASSERT_TRUE(damping.userCommit());
    EXPECT_EQ(at(dampingKey).TransientValue, vb::Variant(8.0f));
    EXPECT_NE(at(dampingKey).StatusFlags() & 0x20, 0);
    // The control now holds the number read back from the element, no longer the typed text, so
    // the waiting refresh has run.
    EXPECT_EQ(damping.get_Value(), vb::Variant(8.0f));
}

} // namespace

} // namespace screentest
