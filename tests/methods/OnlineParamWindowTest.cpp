// The online parameterization window against the simulated device, with its three device
// methods embedded by their ProgIDs.

#include "DeviceMethodFixture.h"

#include "kpm/FdtDocuments.h"
#include "kpm/RuntimeCommunicationManager.h"
#include "methods/DeviceMethodSteps.h"
#include "methods/MethodWindow.h"
#include "methods/ctlMethodAppliedRerange.h"
#include "methods/ctlMethodProtection.h"
#include "methods/ctlMethodZeroTrim.h"
#include "screens/ParameterShown.h"
#include "screens/clsParamLink.h"
#include "screens/ctlOnlineParam.h"
#include "ui/Controls.h"
#include "ui/ctlParameter.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Setting = kpm::RuntimeCommunicationManager::Setting;

// Each test works one online window through its controls, as a user would, and then compares three
// records: the requests kept in spy, the simulated device's own values and the messages in
// presenter. SetUp registers the three method classes before Init, since the window embeds them by
// their ProgIDs. TearDown puts a running method back to state 0 before it releases the window,
// because PrepareToRelease refuses while a method runs. The helpers find controls by their program
// names, and unplug and replug take away and give back the one channel that the fixture keeps.
class OnlineParamWindow : public methodstest::DeviceMethodFixture {
protected:
    void SetUp() override {
        DeviceMethodFixture::SetUp();
        registerClass<dtm::ctlMethodProtection>("ctlMethodProtection");
        registerClass<dtm::ctlMethodAppliedRerange>("ctlMethodAppliedRerange");
        registerClass<dtm::ctlMethodZeroTrim>("ctlMethodZeroTrim");
        window = std::make_unique<dtm::ctlOnlineParam>();
        ASSERT_TRUE(window->Init("14", kpm::buildFunctionCall(14, std::nullopt), dtm));
        // Taken after Init, so a hold that the open window has anyway is part of the baseline; a
        // connection that a test opens later shows as a difference from it.
        holdsBefore = communication().holds();
    }
    void TearDown() override {
        if (window) {
            for (const char* name :
                 {"ctlMethodProtection1", "ctlMethodAppliedRerange1", "ctlMethodZeroTrim1"}) {
                auto& method = ui::controlOf<dtm::MethodWindow>(*window, name);
                // A method left in the middle, for instance by a failed assertion, would make
                // PrepareToRelease fail and keep the window and its connection; state 0 ends it
                // from whatever step it is in.
                if (method.IsMethodRunning()) {
                    method.ChangeState(0);
                }
            }
            window->PrepareToRelease();
            window->terminate();
            window.reset();
        }
        // The window was initialised on dtm, so it has to be gone before the base fixture ends.
        DeviceMethodFixture::TearDown();
    }

    kpm::RuntimeCommunicationManager& communication() {
        // The tests need holds and the settings of the concrete manager. A cast to a reference
        // throws std::bad_cast for another type, so no null has to be checked.
        return dynamic_cast<kpm::RuntimeCommunicationManager&>(
            context().get_CommunicationManager());
    }
    ui::CommandButton& button(const char* name) {
        return ui::controlOf<ui::CommandButton>(*window, name);
    }
    ui::TabControl& tabs() { return ui::controlOf<ui::TabControl>(*window, "SSTab1"); }
    // The index is the one within the control array: in these tests 9 edits the tag, 10 the
    // polling address and 11 the response preambles.
    ui::ctlParameter& parameter(int32_t index) {
        return ui::controlOf<ui::ctlParameter>(*window, "ctlParameter", index);
    }
    template <class Method> Method& method(const char* name) {
        return ui::controlOf<Method>(*window, name);
    }
    bool pending(const std::string& key) {
        // The flags share one word, so the single bit is masked out and other flags don't matter.
        return (at(key).StatusFlags() & kpm::sfPendingDownload) != 0;
    }
    // Selects page 3 first and leaves the window there, whatever page was shown before. The
    // assertions end only this helper: after a failure the calling test still goes on.
    void edit(int32_t index, const std::string& text) {
        ASSERT_TRUE(tabs().userSelectTab(3));
        ASSERT_TRUE(parameter(index).userType(text));
        ASSERT_TRUE(parameter(index).userCommit());
    }
    // The window's connection stopped: no channel, so that nothing can connect.
    void unplug() {
        // Only the manager loses the channel; the fixture's channel object lives on, which is what
        // lets replug hand the same one back.
        context().get_CommunicationManager().put_Communication(nullptr);
        run();
    }
    // The channel back and connected again, as the frame hands it over anew.
    void replug() {
        ASSERT_TRUE(dtm->SetCommunication(channel.get()));
        run();
        ASSERT_TRUE(online());
    }

    std::unique_ptr<dtm::ctlOnlineParam> window;
    int32_t holdsBefore = 0;
};

// One play of edits, a download and the totalizer's stop in an instance of its own, answering
// what every parameter control of the window shows at its end.
class OnlineParamPlay final : public OnlineParamWindow {
public:
    // testing::Test leaves TestBody pure virtual; the empty override makes the class one that a
    // test can create as a plain object.
    void TestBody() override {}

    std::vector<std::string> play() {
        // The framework calls SetUp and TearDown only for tests it runs itself, so the play calls
        // both by hand, TearDown last because the description still needs the window.
        SetUp();
        device->setDelay(10ms);
        edit(11, "7");
        edit(9, "FT-202");
        wait(100ms);
        EXPECT_TRUE(button("cmdDownloadChanges").userClick());
        wait(100ms);
        wait(100ms);
        EXPECT_TRUE(tabs().userSelectTab(1));
        EXPECT_TRUE(button("cmdStopTotals").userClick());
        wait(100ms);
        // Page 1 is shown by now, so edit also brings the window back to page 3. The text is no
        // number, unlike the 7 before it; whatever the control makes of it, both plays must end
        // with the same picture.
        edit(11, "x");
        wait(100ms);
        std::vector<std::string> shown;
        screentest::describeParameters(*window, shown);
        TearDown();
        return shown;
    }
};

TEST(OnlineParamRefresh, theWindowShowsTheSameWithAndWithoutTheUnchangedRefreshesLeftOut) {
    // The switch is static and applies to every link, so it is set before each play builds its
    // window. Each play is a temporary that is gone at the end of its statement, so the two never
    // overlap.
    dtm::clsParamLink::skipUnchangedRefresh(false);
    const std::vector<std::string> full = OnlineParamPlay().play();
    dtm::clsParamLink::skipUnchangedRefresh(true);
    const std::vector<std::string> skipped = OnlineParamPlay().play();
    // Two empty lists would be equal as well; this makes sure that there is something to compare.
    ASSERT_GT(full.size(), 5u);
    EXPECT_EQ(skipped, full);
}

TEST_F(OnlineParamWindow, theEmbeddedMethodsGetTheirIdsInDesignOrder) {
    EXPECT_EQ(method<dtm::MethodWindow>("ctlMethodProtection1").invokeId(), "14.1$");
    EXPECT_EQ(method<dtm::MethodWindow>("ctlMethodAppliedRerange1").invokeId(), "14.2$");
    EXPECT_EQ(method<dtm::MethodWindow>("ctlMethodZeroTrim1").invokeId(), "14.3$");
    EXPECT_EQ(tabs().Tab(), 0);
    EXPECT_EQ(tabs().TabCaption(3), text("surface", "menu_hart_comm"));
    // The stored caption is the button's program name; a person reads the dictionary's.
    EXPECT_EQ(button("ExecMasterReset").Caption(), text("surface", "cmdMasterReset"));
    // Comparing the caption with a dictionary lookup would also pass if both gave the same wrong
    // text, so the English wording is checked once as a literal.
    EXPECT_EQ(text("surface", "cmdMasterReset"), "Master reset");
    // The language changes while the window is open; its captions must follow without a new Init.
    ASSERT_TRUE(dtm->SetLanguage(1031));
    EXPECT_EQ(button("ExecMasterReset").Caption(), "Master-Reset");
    EXPECT_EQ(button("cmdStopTotals").Caption(), "Stop");
    EXPECT_EQ(button("cmdResumeTotals").Caption(), text("common_use", "cmdResumeTotals"));
    EXPECT_TRUE(button("cmdDownloadChanges").Enabled());
    EXPECT_TRUE(button("cmdWritePolAddress").Enabled());
}

TEST_F(OnlineParamWindow, atUserLevelOneOnlyTheDownloadAndAddressButtonsAreDisabled) {
    // The window was initialised at the fixture's level, so the buttons have to follow a change of
    // level made while it is open.
    setUserLevel("operator");
    ASSERT_TRUE(dtm->SetLanguage(1031));
    EXPECT_FALSE(button("cmdDownloadChanges").Enabled());
    EXPECT_FALSE(button("cmdWritePolAddress").Enabled());
    for (const char* name : {"cmdResumeTotals", "cmdStopTotals", "ExecMasterReset"}) {
        EXPECT_TRUE(button(name).Enabled()) << name;
    }
}

TEST_F(OnlineParamWindow, anEditMarksTheElementOrTheWrittenGroupThatHoldsIt) {
    struct Case {
        int32_t index;
        const char* value;
        std::vector<const char*> marked;
        std::vector<const char*> unmarked;
    };
    // The cases share one window and marks stay between them, so the order counts: the 5 must come
    // before the 7, because response_preambles could no longer be found unmarked after it. For the
    // tag the mark goes to the group UC013/ and not to UC013/tag itself.
    const std::array cases{
        Case{11, "5", {}, {"response_preambles"}}, // the value it had: not changed
        Case{11, "7", {"response_preambles"}, {}}, Case{9, "FT-202", {"UC013/"}, {"UC013/tag"}},
        Case{10, "3", {}, {"~/Address"}}, // neither written nor in a written group
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // Parameter 10 is a choice list, so its value is chosen as a byte and not typed.
        if (c.index == 10) {
            ASSERT_TRUE(tabs().userSelectTab(3));
            ASSERT_TRUE(parameter(10).userChoose(vb::Variant(uint8_t{3})));
        } else {
            edit(c.index, c.value);
        }
        for (const char* key : c.marked) {
            EXPECT_TRUE(pending(key)) << key;
        }
        for (const char* key : c.unmarked) {
            EXPECT_FALSE(pending(key)) << key;
        }
    }
}

TEST_F(OnlineParamWindow, aDownloadWritesTheMarkedGroupsAndItsEndClearsEveryMark) {
    edit(9, "FT-202");
    // With an answer time the download is still running when the second click comes; without a
    // wait nothing completes it.
    device->setDelay(10ms);
    ASSERT_TRUE(button("cmdDownloadChanges").userClick());
    // A copy, because the window empties its id when the download ends; the second click must
    // leave this same id in place.
    const std::string running = window->downloadProcessId();
    ASSERT_FALSE(running.empty());
    // A second click while it runs does nothing.
    ASSERT_TRUE(button("cmdDownloadChanges").userClick());
    EXPECT_EQ(window->downloadProcessId(), running);
    // Marked after the start: not sent, but cleared with the others at the end.
    at("CMD146/").SetStatusFlag(kpm::sfPendingDownload);
    wait(100ms);
    wait(100ms);
    EXPECT_TRUE(window->downloadProcessId().empty());
    // One request for two clicks: command 18 carried the tag, and the click during the download
    // added no second write.
    EXPECT_EQ(spy->of(18).size(), 1u);
    EXPECT_EQ(device->text("tag"), "FT-202");
    for (const auto& item : context().get_DataSet().Elements()) {
        EXPECT_EQ(item->get_StatusFlags() & kpm::sfPendingDownload, 0) << item->get_Name();
    }
    EXPECT_TRUE(traced("DownloadChanges finished"));
    expectNoMessage();
    // Closing the window closes the connection it opened for the download.
    EXPECT_TRUE(window->connected());
    ASSERT_TRUE(window->PrepareToRelease());
    EXPECT_FALSE(window->connected());
    // Back at the count taken after Init, so the download's connection left no hold behind.
    EXPECT_EQ(communication().holds(), holdsBefore);
}

TEST_F(OnlineParamWindow, aDownloadThatCannotStartShowsOneMessage) {
    struct Case {
        const char* name;
        bool unplugged;
    };
    for (const Case c : {Case{"nothing marked", false}, Case{"no connection", true}}) {
        SCOPED_TRACE(c.name);
        if (c.unplugged) {
            // The edit sets a mark, so in this case the missing connection is the only reason that
            // the download can't start.
            edit(9, "FT-303");
            unplug();
        }
        ASSERT_TRUE(tabs().userSelectTab(3));
        ASSERT_TRUE(button("cmdDownloadChanges").userClick());
        expectMessage("common_use", "no_connection_or_no_changes", 0);
        EXPECT_TRUE(window->downloadProcessId().empty());
        if (c.unplugged) {
            // A download that never started must keep the mark, or the edit would be lost to the
            // next attempt.
            EXPECT_TRUE(pending("UC013/"));
        }
    }
    // Looked up after both cases: the trace must hold both lines, and the test leaves open which
    // case wrote which.
    EXPECT_TRUE(
        traced("ctlOnlineParam-cmdDownloadChanges_Click: ExecuteDataExchangeRequests error"));
    EXPECT_TRUE(traced("ctlOnlineParam-cmdDownloadChanges_Click: Error at refresh"));
}

TEST_F(OnlineParamWindow, stopAndResumeSendCommand136WithTheirRequestByte) {
    ASSERT_TRUE(tabs().userSelectTab(1));
    ASSERT_TRUE(button("cmdStopTotals").userClick());
    // The id is set by the click and stays until run lets the answer in; while it is set, the
    // other button is refused with a message.
    ASSERT_FALSE(window->cmd136ProcessId().empty());
    ASSERT_TRUE(button("cmdResumeTotals").userClick()); // the stop still runs
    expectMessage("common_use", "cmd_already_activ", 0);
    run();
    EXPECT_TRUE(window->cmd136ProcessId().empty());
    ASSERT_TRUE(button("cmdResumeTotals").userClick());
    run();
    // The whole list is compared: 0 for the stop and 1 for the resume. A third entry would mean
    // that the refused click had sent something.
    EXPECT_EQ(spy->of(136), (std::vector<std::vector<uint8_t>>{{0}, {1}}));
    EXPECT_EQ(device->number("totalizer_running"), 1);
    EXPECT_TRUE(traced("Command 136 is finished"));
}

TEST_F(OnlineParamWindow, theMasterResetSetsTheSettingToZeroUntilItsJobEnds) {
    ASSERT_TRUE(tabs().userSelectTab(1));
    // Any value other than 0 would do; it makes both the change to 0 and the way back visible.
    communication().put_CommSettingA(3);
    ASSERT_TRUE(button("ExecMasterReset").userClick());
    expectMessage("surface", "msg_master_reset", 0);
    // Checked before run, while the job is still open; afterwards the 3 is already back.
    EXPECT_EQ(communication().commSetting(Setting::A), 0);
    run();
    EXPECT_EQ(communication().commSetting(Setting::A), 3);
    EXPECT_EQ(spy->of(42).size(), 1u);
}

TEST_F(OnlineParamWindow, aMasterResetThatCannotStartRestoresTheSettingAndCanBePressedAgain) {
    ASSERT_TRUE(tabs().userSelectTab(1));
    communication().put_CommSettingA(3);
    unplug();
    ASSERT_TRUE(button("ExecMasterReset").userClick());
    // Two messages: the warning before the reset, then the failed connection. The count must hold
    // before the second one is read by its index.
    ASSERT_EQ(presenter.shown.size(), 2u);
    EXPECT_EQ(presenter.shown[1].prompt, text("common_use", "error_during_connection"));
    // Emptied so that the press after replug is judged by its own message alone.
    presenter.shown.clear();
    EXPECT_EQ(communication().commSetting(Setting::A), 3);
    EXPECT_TRUE(traced("ExecMasterReset_Click: Error during connect"));
    replug();
    ASSERT_TRUE(button("ExecMasterReset").userClick());
    expectMessage("surface", "msg_master_reset", 0);
    run();
    // The count covers both presses, so the one without a channel sent nothing.
    EXPECT_EQ(spy->of(42).size(), 1u);
    EXPECT_EQ(communication().commSetting(Setting::A), 3);
}

TEST_F(OnlineParamWindow, thePollingAddressIsWrittenOnlyWhenTheUserConfirms) {
    ASSERT_TRUE(tabs().userSelectTab(3));
    ASSERT_TRUE(parameter(10).userChoose(vb::Variant(uint8_t{4})));
    presenter.script(text("common_use", "address_change_warning"), 260, kpm::mbAnswerNo);
    ASSERT_TRUE(button("cmdWritePolAddress").userClick());
    // The answer No keeps the chosen 4 in the element, so the next click can send it without a new
    // choice.
    EXPECT_EQ(at("~/Address").TransientValue, vb::Variant(uint8_t{4}));
    EXPECT_TRUE(spy->of(6).empty());
    presenter.script(text("common_use", "address_change_warning"), 260, kpm::mbAnswerYes);
    ASSERT_TRUE(button("cmdWritePolAddress").userClick());
    EXPECT_FALSE(window->cmd6ProcessId().empty());
    run();
    EXPECT_EQ(spy->of(6), (std::vector<std::vector<uint8_t>>{{4}}));
    EXPECT_TRUE(window->cmd6ProcessId().empty());
}

TEST_F(OnlineParamWindow, thePageOfARunningMethodCannotBeLeft) {
    struct Case {
        const char* method;
        int16_t tab;
    };
    // Each method is paired with the page it sits on: the zero trim and the rerange on page 0, the
    // protection on page 2.
    for (const Case c : {Case{"ctlMethodZeroTrim1", 0}, Case{"ctlMethodAppliedRerange1", 0},
                         Case{"ctlMethodProtection1", 2}}) {
        SCOPED_TRACE(c.method);
        ASSERT_TRUE(tabs().userSelectTab(c.tab));
        auto& running = method<dtm::MethodWindow>(c.method);
        ok(running);
        // One OK is not enough for the protection method, which starts only once its read of the
        // state is answered.
        run();
        ASSERT_TRUE(running.IsMethodRunning());
        presenter.shown.clear();
        // These are the three pages other than the method's own: 2 - c.tab gives 2 for page 0 and
        // 0 for page 2.
        for (const int other : {1, 3, 2 - c.tab}) {
            // The result only says that the user could click the tab; whether the page changed is
            // seen from Tab.
            ASSERT_TRUE(tabs().userSelectTab(static_cast<int16_t>(other)));
            EXPECT_EQ(tabs().Tab(), c.tab);
            expectMessage("common_use", "unable_to_change_tab_folder", 0);
        }
        // Closing fails: the window, its connection and every method stay.
        const int32_t holds = communication().holds();
        // The refusal must come before anything is taken down, which the checks of the connection
        // and of all three methods confirm.
        EXPECT_FALSE(window->PrepareToRelease());
        EXPECT_TRUE(window->initialised());
        EXPECT_EQ(communication().holds(), holds);
        EXPECT_TRUE(online());
        for (const char* name :
             {"ctlMethodProtection1", "ctlMethodAppliedRerange1", "ctlMethodZeroTrim1"}) {
            EXPECT_TRUE(method<dtm::MethodWindow>(name).initialised()) << name;
        }
        // Ends the method directly without its remaining steps. The next case needs this, since an
        // instance runs one method at a time.
        running.ChangeState(0);
        ASSERT_FALSE(running.IsMethodRunning());
        presenter.shown.clear();
    }
    // Leaving the reset and communication pages is always allowed.
    ASSERT_TRUE(tabs().userSelectTab(1));
    ASSERT_TRUE(tabs().userSelectTab(3));
    EXPECT_EQ(tabs().Tab(), 3);
    expectNoMessage();
}

TEST_F(OnlineParamWindow, theZeroTrimRunsToItsEndFromTheOnlineWindow) {
    auto& zeroTrim = method<dtm::ctlMethodZeroTrim>("ctlMethodZeroTrim1");
    ok(zeroTrim);
    ok(zeroTrim);
    ASSERT_EQ(zeroTrim.get_MethodState(), dtm::zerotrim::chooseKind);
    ASSERT_TRUE(zeroTrim.cbSelectMethod.userChoose(0));
    ok(zeroTrim);
    // Lets the device's answer in before the next OK.
    run();
    ok(zeroTrim);
    wait(3000ms);
    run();
    EXPECT_EQ(spy->of(43).size(), 1u);
    ok(zeroTrim);
    ok(zeroTrim);
    EXPECT_EQ(zeroTrim.get_MethodState(), dtm::zerotrim::idle);
    EXPECT_FALSE(flag());
    // The page can be left again, which shows that the window no longer counts the method as
    // running.
    ASSERT_TRUE(tabs().userSelectTab(1));
    EXPECT_EQ(tabs().Tab(), 1);
}

} // namespace
