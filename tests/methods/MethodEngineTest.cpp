// The step machine and the one-method-at-a-time flag that all method windows share, shown on
// the analysis window and on a method of the tests' own that reads the device.

#include "MethodWindowFixture.h"

#include "methods/ctlMethodAnalysis.h"
#include "methods/ctlMethodDefaultData.h"
#include "methods/layouts/MethodLayoutItems.h"

#include "frame/ProjectStore.h"
#include "interfaces/kpm/IPrivateProcess.h"
#include "kpm/RuntimeContext.h"
#include "kpm/TransactionGroup.h"

#include <gtest/gtest.h>

namespace {

// A method that reads the range values in its step 1 and goes on to step 2 when the read
// succeeded, as the device methods do with their commands.
std::span<const dtm::LayoutItem> readingLayout() {
    using namespace dtm::layout;
    // Static storage, because the returned span merely refers to the array; a plain local would
    // leave it dangling as soon as the function returned.
    static constexpr auto items = join(std::array{control(Kind::Frame, "method_reading", onWindow)},
                                       methodControls("method_reading"), std::array{paramSite()});
    return items;
}

// The frame name is the one that readingLayout gives its Frame item. The class name is also
// expected in the trace line of aCompletionAfterTheReturnToStepZeroIsTracedAndIgnored, so a new
// name has to be carried over there.
const dtm::MethodTraits readingMethod{
    .window = {.className = "ReadingMethod", .layout = &readingLayout},
    .frameName = "method_reading"};

// OK in step 0 enters step 1 and sends the command with this object as its receiver. The outcome
// comes back through OnProcessFinished, which goes to step 2 on success and to step 0 on failure;
// OK in step 2 ends the method.
class ReadingMethod final : public dtm::MethodWindow,
                            private dtm::MethodSteps,
                            public kpm::IPrivateProcess {
public:
    ReadingMethod() : dtm::MethodWindow(readingMethod) {
        // The position of a row is its step number. Step 1 claims the flag, so entering it is the
        // point where a second method is refused; step 2 makes no claim of its own and relies on
        // step 1 having come first.
        setSteps({{.textKey = "txt_analysis_state_0", .color = dtm::stepTextBlack},
                  {.textKey = "txt_analysis_state_1", .cancelEnabled = true, .claimsFlag = true},
                  {.textKey = "txt_analysis_state_2", .cancelEnabled = true}},
                 *this);
    }

    kpm::TransactionGroup group;
    // Counts the completions of the own group, including those then ignored in step 0, so that a
    // test can tell an ignored completion from one that never arrived.
    int completions = 0;

    void OnProcessProgress(const std::string&, const vb::Variant&) override {}
    void OnProcessFinished(const std::string& invokeId, const vb::Variant& extraData) override {
        kpm::TransactionGroup* groups[] = {&group};
        // An invoke id that belongs to none of the listed groups is not this method's command, so
        // the counter, the connection and the step stay untouched.
        if (!engine().owningGroup(groups, invokeId)) {
            return;
        }
        // The clean-up stands before the idle check: after a Cancel the completion no longer moves
        // the step, but the connection still has to be closed and the pointer restored.
        ++completions;
        group.CloseConnection();
        engine().restorePointer();
        // In step 0 the method has already been left. Without this return a successful read would
        // enter step 2, a running step, without the flag, perhaps while another method holds it.
        if (engine().ignoredInIdle("IPrivateProcess_OnProcessFinished", invokeId)) {
            return;
        }
        const auto& judged = *dtm::element(GetDTMContext().get_DataSet(), "UC015/");
        if (dtm::MethodEngine::succeeded(extraData, judged)) {
            ChangeState(2);
        } else {
            engine().reportCommunicationFailure(invokeId, "Command 15");
            ChangeState(0);
        }
    }

private:
    void cmdOk_Click() override {
        // The start conditions are evaluated in step 0 alone, thanks to the short circuit, so OK
        // in a later step cannot bring up a start message.
        if (get_MethodState() == 0 && engine().startConditionsMet(true)) {
            // The group is initialised before sendCommand works on it, and step 1 is entered
            // before the command goes out, since OnProcessFinished drops a completion that finds
            // the method in step 0.
            group.Init(GetDTMContext());
            ChangeState(1);
            engine().sendCommand(group, *dtm::element(GetDTMContext().get_DataSet(), "UC015/"), {},
                                 this, "ReadRange");
        } else if (get_MethodState() == 2) {
            ChangeState(0);
        }
    }
    // Does not withdraw a command already sent; its completion still arrives and closes the
    // connection of the group.
    void cmdCancel_Click() override { ChangeState(0); }
};

class MethodEngineTest : public methodstest::MethodWindowFixture {
protected:
    // Makes no connection: a test that reads from the device calls connect itself, and two tests
    // below count on the connection error.
    void SetUp() override { startNew(); }
};

TEST_F(MethodEngineTest, aSecondMethodOfTheInstanceIsRefusedWhileTheFirstGoesOn) {
    auto& first = open<dtm::ctlMethodAnalysis>("analysis");
    auto& second = open<dtm::ctlMethodDefaultData>("datasets");
    ok(first);
    ASSERT_EQ(first.get_MethodState(), 1);
    ASSERT_TRUE(flag());

    ok(second);
    expectMessage("common_use", "unable_to_start_method", kpm::mbExclamation);
    EXPECT_EQ(second.get_MethodState(), 0);
    // flag() tells whether some method of the instance runs, holdsFlag() whether this window is
    // the one. Here the first is true and the second false.
    EXPECT_FALSE(second.engine().holdsFlag());
    second.ChangeState(0);
    EXPECT_TRUE(flag()) << "step 0 of another window leaves the flag alone";

    ok(first);
    EXPECT_EQ(first.get_MethodState(), 2);
    cancel(first);
    EXPECT_FALSE(flag());
    ok(second);
    expectNoMessage();
    EXPECT_EQ(second.get_MethodState(), 2) << "the empty data-set folder";
}

TEST_F(MethodEngineTest, theFlagOfAnotherInstanceIsItsOwn) {
    auto& here = open<dtm::ctlMethodAnalysis>("analysis");
    ok(here);
    ASSERT_TRUE(flag());

    auto other = std::make_shared<dtm::DTMMain>();
    // Both instances report to the same presenter, so a refusal in the other one would be caught
    // by expectNoMessage below.
    dynamic_cast<kpm::RuntimeContext&>(other->DTMContext()).setMessagePresenter(&presenter);
    ASSERT_TRUE(other->Environment("FT-102", &container));
    ASSERT_TRUE(other->InitNew(kpm::buildDeviceTypeDocument(60, 164)));
    ASSERT_TRUE(other->Config(kpm::buildUserInformation("maintenance", "Service")));
    dtm::ctlMethodAnalysis there;
    ASSERT_TRUE(there.Init("analysis", "", other));
    ok(there);
    expectNoMessage();
    EXPECT_EQ(there.get_MethodState(), 1);
    EXPECT_TRUE(here.engine().holdsFlag());
    EXPECT_TRUE(there.engine().holdsFlag());
    // This window was not made by open, so the fixture does not terminate it.
    there.terminate();
}

TEST_F(MethodEngineTest, aWindowAskedToCloseInARunningStepRefusesAndStaysRegistered) {
    auto& window = open<dtm::ctlMethodAnalysis>("analysis");
    ok(window);

    // CanRelease asks silently and PrepareToRelease tells the user: expectMessage wants exactly
    // one message since the last check, and both calls lie before it.
    EXPECT_FALSE(window.CanRelease());
    EXPECT_FALSE(window.PrepareToRelease());
    expectMessage("common_use", "err_cant_terminate_method_in_process", kpm::mbOkOnly);
    EXPECT_FALSE(context().get_GuiManager().CloseAllGUIs());
    expectMessage("common_use", "err_cant_terminate_method_in_process", kpm::mbOkOnly);
    EXPECT_TRUE(context().get_GuiManager().HasOpenGUIs());
    EXPECT_TRUE(window.Visible());
    EXPECT_EQ(window.get_MethodState(), 1);

    cancel(window);
    EXPECT_TRUE(window.CanRelease());
    EXPECT_TRUE(window.PrepareToRelease());
    EXPECT_FALSE(context().get_GuiManager().HasOpenGUIs());
}

TEST_F(MethodEngineTest, aWindowDestroyedInARunningStepFreesItsFlag) {
    auto& window = open<dtm::ctlMethodAnalysis>("analysis");
    ok(window);
    ASSERT_TRUE(flag());
    // Unlike PrepareToRelease, terminate does not ask about the running step. The window object
    // itself lives on in the fixture, which is why its step can still be read, and the fixture's
    // destructor calls terminate on it a second time.
    window.terminate();
    EXPECT_FALSE(flag());
    EXPECT_EQ(window.get_MethodState(), 0);
    EXPECT_FALSE(context().get_GuiManager().HasOpenGUIs());
}

TEST_F(MethodEngineTest, aMethodThatClaimsAgainWhileItHoldsTheFlagGoesOn) {
    auto& window = open<dtm::ctlMethodAnalysis>("analysis");
    ok(window);
    ASSERT_TRUE(window.engine().holdsFlag());
    // Step 1 claims the flag on every entry. A claim by the holder itself has to pass, or
    // repeating the step would be refused like a second method.
    window.ChangeState(1);
    expectNoMessage();
    EXPECT_EQ(window.get_MethodState(), 1);
    cancel(window);
    EXPECT_FALSE(flag()) << "the holder releases it on the way back to step 0";
    ok(window);
    expectNoMessage();
    EXPECT_EQ(window.get_MethodState(), 1) << "the method starts again";
}

TEST_F(MethodEngineTest, aCompletionAfterTheReturnToStepZeroIsTracedAndIgnored) {
    setConfiguration("");
    connect();
    auto& reading = open<ReadingMethod>("reading");
    auto& analysis = open<dtm::ctlMethodAnalysis>("analysis");
    ok(reading);
    ASSERT_EQ(reading.get_MethodState(), 1);
    EXPECT_EQ(reading.MousePointer(), ui::MousePointer::Hourglass);
    cancel(reading);
    ok(analysis);
    ASSERT_TRUE(analysis.engine().holdsFlag());

    // The completion is delivered here and not earlier, so Cancel and the start of the analysis
    // both come between the command and its answer.
    loop.runUntilIdle();

    ASSERT_EQ(reading.completions, 1);
    EXPECT_EQ(reading.get_MethodState(), 0) << "no running step without the flag";
    EXPECT_TRUE(flag());
    EXPECT_EQ(analysis.get_MethodState(), 1);
    const auto lines = traceLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("ReadingMethod-IPrivateProcess_OnProcessFinished: ") !=
                   std::string::npos &&
               line.find(" ignored in step 0") != std::string::npos;
    }));

    // In its running step the same completion moves the method on.
    cancel(analysis);
    ok(reading);
    loop.runUntilIdle();
    EXPECT_EQ(reading.get_MethodState(), 2);
    EXPECT_EQ(reading.MousePointer(), ui::MousePointer::Default);
}

TEST_F(MethodEngineTest, theStartAsksTheUserLevelBeforeTheConnection) {
    auto& reading = open<ReadingMethod>("reading");
    // Both conditions fail at this point, the level and the missing connection, yet a single
    // message is expected: the one about the level. With the level raised, the connection is what
    // remains.
    setUserLevel("operator");
    ok(reading);
    expectMessage("common_use", "error_user_level_too_low", kpm::mbExclamation);
    setUserLevel("maintenance");
    ok(reading);
    expectMessage("common_use", "error_during_connection", kpm::mbExclamation);
    EXPECT_EQ(reading.get_MethodState(), 0);
    EXPECT_FALSE(flag());
}

TEST_F(MethodEngineTest, aGroupWithoutConnectionAddsNothingButStillExecutes) {
    auto& reading = open<ReadingMethod>("reading");
    // Initialised by hand, because a click on OK would already stop at the start conditions and
    // never reach sendCommand.
    reading.group.Init(context());
    ASSERT_NE(reading.group.OpenConnection(), 0) << "no communication is set";
    EXPECT_FALSE(reading.engine().sendCommand(reading.group, at("UC015/"), {.flag1 = false},
                                              &reading, "ReadRange"));
    expectMessage("common_use", "error_during_connection", kpm::mbOkOnly);
    EXPECT_FALSE(reading.group.lastFlag1());
    EXPECT_TRUE(reading.group.lastFlag2()) << "the execution was asked for";
    // No event loop runs in this test, so the pointer has to be back by the time sendCommand
    // returns.
    EXPECT_EQ(reading.MousePointer(), ui::MousePointer::Default);
}

TEST_F(MethodEngineTest, theIconTurnsThroughItsFourPicturesWhileAMethodRuns) {
    auto& window = open<dtm::ctlMethodAnalysis>("analysis");
    EXPECT_EQ(window.PictureBox.Picture()->source().filename(), "Comm0.ico");
    EXPECT_FALSE(window.IconTimer.running());
    ok(window);
    EXPECT_EQ(window.IconTimer.Interval(), 500);
    std::vector<std::string> shown;
    // Five ticks of 500 ms show one more picture than the cycle has: 1, 2, 3, 4 and then 1 again.
    // Comm0.ico belongs to step 0 and is not part of the cycle.
    for (int tick = 0; tick < 5; ++tick) {
        clock->advance(std::chrono::milliseconds(500));
        loop.runUntilIdle();
        shown.push_back(window.PictureBox.Picture()->source().filename().string());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Comm1.ico", "Comm2.ico", "Comm3.ico", "Comm4.ico",
                                               "Comm1.ico"}));
    EXPECT_EQ(window.PictureBox.ToolTipText(),
              text("common_use", "method_icon_tooltip_state_not_0"));
    cancel(window);
    EXPECT_FALSE(window.IconTimer.running());
    EXPECT_EQ(window.PictureBox.Picture()->source().filename(), "Comm0.ico");
}

TEST_F(MethodEngineTest, methodStateStoresNegativeStepsAsZeroAndOthersUnchanged) {
    auto& window = open<dtm::ctlMethodAnalysis>("analysis");
    window.put_MethodState(-3);
    EXPECT_EQ(window.get_MethodState(), 0);
    EXPECT_FALSE(window.IDDMethod_IsMethodRunning());
    // Storing a step claims nothing. IDDMethod_IsMethodRunning goes by the step number, so 12
    // counts as running although the flag stays false, as the check further down shows.
    window.put_MethodState(12);
    EXPECT_EQ(window.get_MethodState(), 12);
    EXPECT_TRUE(window.IDDMethod_IsMethodRunning());
    window.ChangeState(9);
    EXPECT_EQ(window.get_MethodState(), 9) << "a step outside the table is only stored";
    EXPECT_FALSE(flag());
    window.put_MethodState(0);
}

} // namespace

namespace {

TEST_F(MethodEngineTest, theFlagOfARunningMethodIsNotStoredWithTheProject) {
    auto& window = open<dtm::ctlMethodAnalysis>("analysis");
    ok(window);
    ASSERT_TRUE(flag());
    frame::ProjectPropertyBag bag;
    dtm->WriteProperties(bag);

    auto restored = std::make_shared<dtm::DTMMain>();
    ASSERT_TRUE(restored->Environment("FT-102", &container));
    // The restored instance gets its data from the bag instead of InitNew. Had the flag been saved
    // as true, no window would hold it and the start below would be refused.
    restored->ReadProperties(bag);
    EXPECT_EQ(
        dtm::element(restored->DTMContext().get_DataSet(), dtm::methodRunningKey)->TransientValue,
        vb::Variant(false));
    dtm::ctlMethodAnalysis there;
    dynamic_cast<kpm::RuntimeContext&>(restored->DTMContext()).setMessagePresenter(&presenter);
    ASSERT_TRUE(restored->Config(kpm::buildUserInformation("maintenance", "Service")));
    ASSERT_TRUE(there.Init("analysis", "", restored));
    ok(there);
    expectNoMessage();
    EXPECT_EQ(there.get_MethodState(), 1);
    there.terminate();
}

} // namespace
