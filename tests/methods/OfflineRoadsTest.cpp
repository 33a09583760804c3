// The windows and methods that read or write through a transaction group, on an instance whose
// link to the simulated device broke: the frame's channel is still there, no connection is.
// A group shares a connection and never makes one, so each shows its own message, stays where
// it was and sends nothing; only what connects explicitly (the self test) goes online.

#include "DeviceMethodFixture.h"

#include "kpm/RuntimeCommunicationManager.h"
#include "methods/ctlMethodProtection.h"
#include "methods/ctlMethodTestRange.h"
#include "screens/ctlCharacteristic.h"
#include "screens/ctlDiagnosis.h"
#include "screens/ctlObserve.h"
#include "screens/ctlOnlineParam.h"
#include "ui/Controls.h"
#include "ui/ctlParameter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Setting = kpm::RuntimeCommunicationManager::Setting;

class OfflineRoads : public methodstest::DeviceMethodFixture {
protected:
    // The device answers after a while, so that a reading runs pass by pass.
    void SetUp() override {
        DeviceMethodFixture::SetUp();
        registerLibraryClasses();
        device->setDelay(10ms);
    }
    void TearDown() override {
        for (auto& window : m_screens) {
            window->PrepareToRelease();
            window->terminate();
        }
        m_screens.clear();
        DeviceMethodFixture::TearDown();
    }

    // A function window of type T, initialised on the instance under invokeId.
    template <class T> T& show(const std::string& invokeId) {
        auto window = std::make_unique<T>();
        T& shown = *window;
        EXPECT_TRUE(shown.Init(invokeId, "", dtm));
        m_screens.push_back(std::move(window));
        return shown;
    }

    // The link breaks as a pulled cable would break it.
    void goOffline() {
        ASSERT_TRUE(channel->breakConnection());
        run();
        ASSERT_FALSE(online());
        m_connectsOffline = spy->connects;
        m_sent = spy->sent.size();
    }
    // Nothing asked the device for a connection or sent it a request since goOffline.
    void expectNothingConnected() {
        wait(1000ms);
        EXPECT_EQ(spy->connects, m_connectsOffline);
        EXPECT_EQ(spy->sent.size(), m_sent);
        EXPECT_FALSE(context().get_CommunicationManager().CommunicationIsActive());
    }
    // Moves the clock in steps of the device's answer time.
    void runFor(std::chrono::milliseconds time) {
        for (std::chrono::milliseconds passed{0}; passed < time; passed += 10ms) {
            wait(10ms);
        }
    }
    static void click(ui::Control& window, const char* name) {
        ASSERT_TRUE(ui::controlOf<ui::CommandButton>(window, name).userClick()) << name;
    }

    int m_connects() const { return m_connectsOffline; }

private:
    std::vector<std::unique_ptr<dtm::WindowSkeleton>> m_screens;
    int m_connectsOffline = 0;
    std::size_t m_sent = 0;
};

TEST_F(OfflineRoads, aCyclicReadingOrAMeasuredValueShowsTheFailedConnectionAndConnectsNothing) {
    struct Case {
        const char* what;
        std::function<ui::Control&()> open;
        std::function<void(ui::Control&)> start;
        const char* cleared; // the check box that ends cleared, if any
    };
    const auto tick = [](ui::Control& window) {
        ASSERT_TRUE(ui::controlOf<ui::CheckBox>(window, "chkCycle").userClick());
    };
    const Case cases[] = {
        {"observation", [&]() -> ui::Control& { return show<dtm::ctlObserve>("11"); }, tick,
         "chkCycle"},
        {"diagnosis", [&]() -> ui::Control& { return show<dtm::ctlDiagnosis>("12"); }, tick,
         "chkCycle"},
        {"characteristic", [&]() -> ui::Control& { return show<dtm::ctlCharacteristic>("16"); },
         [](ui::Control& window) { click(window, "cmdGetMeasuredValue"); }, nullptr},
    };
    goOffline();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui::Control& window = c.open();
        presenter.shown.clear();
        c.start(window);
        expectMessage("common_use", "error_during_connection", kpm::mbOkOnly);
        if (c.cleared != nullptr) {
            EXPECT_EQ(ui::controlOf<ui::CheckBox>(window, c.cleared).Value(), ui::vbUnchecked);
        }
        EXPECT_TRUE(traced("-chkCycle_Click: Error during connect") ||
                    traced("-cmdGetMeasuredValue_Click: Error during connect"));
        expectNothingConnected();
        expectNoMessage();
    }
}

TEST_F(OfflineRoads, aMasterResetShowsTheFailedConnectionAndRestoresTheSetting) {
    auto& window = show<dtm::ctlOnlineParam>("14");
    goOffline();
    ASSERT_TRUE(ui::controlOf<ui::TabControl>(window, "SSTab1").userSelectTab(1));
    auto& communication =
        dynamic_cast<kpm::RuntimeCommunicationManager&>(context().get_CommunicationManager());
    communication.put_CommSettingA(3);
    click(window, "ExecMasterReset");
    ASSERT_EQ(presenter.shown.size(), 2u);
    EXPECT_EQ(presenter.shown[0].prompt, text("surface", "msg_master_reset"));
    EXPECT_EQ(presenter.shown[1].prompt, text("common_use", "error_during_connection"));
    presenter.shown.clear();
    EXPECT_EQ(communication.commSetting(Setting::A), 3);
    expectNothingConnected();
    EXPECT_TRUE(spy->of(42).empty());
}

TEST_F(OfflineRoads, theWriteProtectionStaysInStepZeroWithoutReadingOrClaiming) {
    auto& method = open<dtm::ctlMethodProtection>("14.1$");
    goOffline();
    ok(method);
    expectMessage("common_use", "error_during_connection", kpm::mbOkOnly);
    EXPECT_EQ(method.get_MethodState(), 0);
    EXPECT_FALSE(flag());
    EXPECT_TRUE(traced("ctlMethodProtection-SendCmd15: ExecuteDataExchangeRequests failed"));
    expectNothingConnected();
    EXPECT_EQ(method.get_MethodState(), 0);
    expectNoMessage();
}

TEST_F(OfflineRoads, aMethodWhoseLinkBrokeMidwayKeepsItsStepAndSendsNothing) {
    auto& method = open<dtm::ctlMethodTestRange>("13.1$");
    ok(method);
    ok(method);
    ASSERT_EQ(method.get_MethodState(), 2);
    ASSERT_TRUE(method.valueControl.userType("50"));
    ASSERT_TRUE(method.valueControl.userCommit());
    goOffline();
    // The fix that cannot start leaves the loop test in its step with no transfer running; a
    // release that cannot start goes back to that step, so that it can be tried again.
    ok(method);
    expectMessage("common_use", "error_during_connection", kpm::mbOkOnly);
    EXPECT_EQ(method.get_MethodState(), 3);
    cancel(method);
    expectMessage("common_use", "error_during_connection", kpm::mbOkOnly);
    EXPECT_EQ(method.get_MethodState(), 3);
    expectNothingConnected();
    EXPECT_TRUE(spy->of(66).empty());
}

TEST_F(OfflineRoads, theSelfTestConnectsRunsReadsUntilTheEndAndClosesWithItsWindow) {
    auto& window = show<dtm::ctlDiagnosis>("12");
    goOffline();
    ASSERT_TRUE(ui::controlOf<ui::TabControl>(window, "SSTab1").userSelectTab(1));
    click(window, "cmdStartSelftest");
    expectNoMessage();
    EXPECT_TRUE(window.connected());
    EXPECT_FALSE(window.cmd41ProcessId().empty());
    runFor(100ms);
    EXPECT_TRUE(online());
    EXPECT_EQ(spy->connects, m_connects() + 1);
    EXPECT_EQ(spy->of(41).size(), 1u);
    EXPECT_TRUE(window.selftestStarted());
    auto& cycle = ui::controlOf<ui::CheckBox>(window, "chkCycle");
    EXPECT_EQ(cycle.Value(), ui::vbChecked);
    // The reading goes on over the window's own connection until the device reports the end.
    for (int step = 0; step < 50 && window.selftestStarted(); ++step) {
        runFor(100ms);
    }
    EXPECT_FALSE(window.selftestStarted());
    EXPECT_GT(spy->of(48).size(), 2u);
    EXPECT_EQ(cycle.Value(), ui::vbUnchecked);
    EXPECT_TRUE(cycle.Visible());
    EXPECT_TRUE(ui::controlOf<ui::CommandButton>(window, "cmdStartSelftest").Enabled());
    expectNoMessage();
    // The connection stays the window's until it closes.
    EXPECT_TRUE(online());
    ASSERT_TRUE(window.PrepareToRelease());
    runFor(100ms);
    EXPECT_FALSE(context().get_CommunicationManager().CommunicationIsActive());
}

} // namespace
