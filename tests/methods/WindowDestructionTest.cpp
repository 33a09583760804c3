// Every window of the library let go of by the frame while it is open, without
// PrepareToRelease: created by its ProgID as the frame creates it, initialised, put to work, and
// then dropped (the class factory's owner raises Terminate and deletes it). Nothing may reach
// the freed window afterwards: not its controls' links, not a late answer of the device, not the
// end of the device instance. Run under AddressSanitizer, this is the test of the crash.

#include "DeviceMethodFixture.h"

#include "kpm/RuntimeCommunicationManager.h"
#include "methods/MethodWindow.h"
#include "os/Process.h"
#include "screens/WindowSkeleton.h"
#include "ui/Controls.h"
#include "ui/ctlParameter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// What a person may have going in a window when the frame lets go of it.
using Work = std::function<void(dtm::WindowSkeleton&)>;

void clickButton(dtm::WindowSkeleton& window, const char* name) {
    ASSERT_TRUE(ui::controlOf<ui::CommandButton>(window, name).userClick()) << name;
}
void tickCycle(dtm::WindowSkeleton& window) {
    ASSERT_TRUE(ui::controlOf<ui::CheckBox>(window, "chkCycle").userClick());
}
// An entry typed into the first parameter control and not committed.
bool typeInto(ui::Control& control) {
    if (auto* parameter = dynamic_cast<ui::ctlParameter*>(&control);
        parameter != nullptr && parameter->userType("7")) {
        return true;
    }
    for (ui::Control* child : control.children()) {
        if (typeInto(*child)) {
            return true;
        }
    }
    return false;
}
void typeUncommitted(dtm::WindowSkeleton& window) {
    EXPECT_TRUE(typeInto(window)) << "no parameter control takes an entry";
}
// The method enters its first running step, claiming the one-method-at-a-time flag.
Work runMethod(const char* embeddedName = nullptr) {
    return [embeddedName](dtm::WindowSkeleton& window) {
        auto& method = embeddedName != nullptr
                           ? ui::controlOf<dtm::MethodWindow>(window, embeddedName)
                           : dynamic_cast<dtm::MethodWindow&>(window);
        method.ChangeState(1);
        ASSERT_TRUE(method.IsMethodRunning());
    };
}

struct Case {
    const char* className;
    Work work;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> all{
        {"ctlOP", typeUncommitted},
        {"ctlObserve", tickCycle},
        {"ctlDiagnosis",
         [](dtm::WindowSkeleton& window) {
             ASSERT_TRUE(ui::controlOf<ui::TabControl>(window, "SSTab1").userSelectTab(1));
             clickButton(window, "cmdStartSelftest");
         }},
        {"ctlForce", runMethod("ctlMethodTestRange1")},
        {"ctlOnlineParam",
         [](dtm::WindowSkeleton& window) {
             ASSERT_TRUE(ui::controlOf<ui::TabControl>(window, "SSTab1").userSelectTab(3));
             typeUncommitted(window);
             runMethod("ctlMethodZeroTrim1")(window);
         }},
        {"ctlCharacteristic", [](auto& window) { clickButton(window, "cmdGetMeasuredValue"); }},
        {"ctlArchiv", nullptr},
        {"ctlMethodDefaultData", nullptr},
        {"ctlMethodAnalysis", runMethod()},
        {"ctlMethodZeroTrim", runMethod()},
        {"ctlMethodAppliedRerange", runMethod()},
        {"ctlMethodTestRange", runMethod()},
        {"ctlMethodProtection", runMethod()},
    };
    return all;
}

class WindowDestruction : public methodstest::DeviceMethodFixture {
protected:
    // The device answers after a while, so that a cyclic reading runs pass by pass.
    void SetUp() override {
        DeviceMethodFixture::SetUp();
        registerLibraryClasses();
        device->setDelay(10ms);
    }
    std::shared_ptr<os::Object> create(const std::string& className) {
        return os::Process::instance().classes().create(std::string(dtm::progIdPrefix) + className);
    }
    // The window of the case created by its ProgID, initialised and put to work; the
    // requests it started are on their way.
    std::shared_ptr<os::Object> openAtWork(const Case& c) {
        std::shared_ptr<os::Object> object = create(c.className);
        auto* window = dynamic_cast<dtm::WindowSkeleton*>(object.get());
        EXPECT_NE(window, nullptr);
        if (window != nullptr) {
            EXPECT_TRUE(window->Init("7", kpm::buildFunctionCall(7, std::nullopt), dtm));
            if (c.work) {
                c.work(*window);
            }
        }
        wait(20ms);
        return object;
    }
    // The device's late answers and the end of the self test are due.
    void runOut() {
        for (int step = 0; step < 40; ++step) {
            wait(100ms);
        }
        presenter.shown.clear();
    }
    kpm::RuntimeCommunicationManager& communication() {
        return dynamic_cast<kpm::RuntimeCommunicationManager&>(
            context().get_CommunicationManager());
    }
};

TEST_F(WindowDestruction, aWindowDroppedWhileOpenLeavesNothingThatReachesIt) {
    const int32_t instanceHolds = communication().holds();
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.className);
        std::shared_ptr<os::Object> object = openAtWork(c);
        object.reset();
        EXPECT_FALSE(windows().HasOpenGUIs());
        EXPECT_FALSE(flag());
        runOut(); // what comes now reaches nobody
        EXPECT_EQ(communication().holds(), instanceHolds);
    }
}

TEST_F(WindowDestruction, aWindowThatOutlivesTheFramesInstanceEndsItWhenDropped) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.className);
        std::shared_ptr<os::Object> object = openAtWork(c);
        // The frame lets go of the instance first: the window holds the last reference.
        std::weak_ptr<dtm::DTMMain> instance = dtm;
        dtm.reset();
        object.reset();
        EXPECT_TRUE(instance.expired());
        runOut();
        startNew();
        connect();
        ASSERT_TRUE(online());
        device->setDelay(10ms);
    }
}

} // namespace
