#pragma once

// Windows that read from the simulated device through their transaction group: the device
// answers after a delay on the manual clock, so that a cyclic reading runs pass by pass as the
// test moves the time, and a watcher registered with the window manager acts at chosen moments
// of a pass.

#include "WindowFixture.h"

#include "frame/SimulatedMvc340.h"
#include "interfaces/kpm/CommunicationManager.h"
#include "interfaces/kpm/IPrivateGUI.h"
#include "kpm/RuntimeCommunicationManager.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>

namespace screentest {

using namespace std::chrono_literals;

// A registered window that only watches the changes the runtime reports and runs an action at
// the first change of an element whose key begins with a prefix.
class ChangeWatcher final : public kpm::IPrivateGUI {
public:
    bool CloseGUI() override { return true; }
    void LockStateChanged(bool) override {}
    void ParameterChanged(kpm::IPrivateDataElement& element) override {
        if (action && element.get_Name().rfind(prefix, 0) == 0) {
            auto run = std::move(action);
            action = nullptr;
            run();
        }
    }
    void ParameterSetChanged() override {}
    void ValidateParameters() override {}
    void SetLanguage(int32_t) override {}

    std::string prefix;
    std::function<void()> action;
};

class ReadingTest : public WindowTest {
protected:
    static constexpr std::chrono::milliseconds answerTime = 10ms;

    void SetUp() override {
        enableTrace();
        WindowTest::SetUp();
        windows().RegisterGUI("watcher", &watcher, true);
    }
    void TearDown() override { windows().UnregisterGUI("watcher"); }

    // The device connected, answering every transaction after answerTime.
    void goOnline() {
        connect();
        device->setDelay(answerTime);
        dtmHolds = communication().holds();
    }
    // Moves the clock in steps of the answer time and runs what becomes due.
    void runFor(std::chrono::milliseconds time) {
        for (std::chrono::milliseconds passed{0}; passed < time; passed += answerTime) {
            clock->advance(answerTime);
            loop.runUntilIdle();
        }
    }
    kpm::RuntimeCommunicationManager& communication() {
        return dynamic_cast<kpm::RuntimeCommunicationManager&>(
            context().get_CommunicationManager());
    }
    // The device requests of one command so far.
    std::size_t requestsOf(uint8_t command) const {
        const auto& all = device->requests();
        return static_cast<std::size_t>(
            std::count_if(all.begin(), all.end(),
                          [command](const auto& request) { return request.command == command; }));
    }
    // How often a trace line ends with the text.
    std::size_t traced(const std::string& text) const {
        std::size_t count = 0;
        for (const std::string& line : traceLines()) {
            if (line.size() >= text.size() &&
                line.compare(line.size() - text.size(), text.size(), text) == 0) {
                ++count;
            }
        }
        return count;
    }
    // The messages shown so far.
    std::vector<std::string> messages() const {
        std::vector<std::string> prompts;
        for (const auto& box : presenter.shown) {
            prompts.push_back(box.prompt);
        }
        return prompts;
    }
    // Runs action once the job whose last read changes an element under prefix has ended and
    // before its completion reaches the window: the completion is posted after the task that
    // ends the job, which runs after the task that the change posts.
    void whenJobEnds(const std::string& prefix, std::function<void()> action) {
        watcher.prefix = prefix;
        watcher.action = [this, action = std::move(action)] {
            loop.post([this, action] { loop.post(action); });
        };
    }
    // Runs action at the first change of an element under prefix, inside the job.
    void whenChanged(const std::string& prefix, std::function<void()> action) {
        watcher.prefix = prefix;
        watcher.action = std::move(action);
    }

    ChangeWatcher watcher;
    // The holds on the connection that the device type manager keeps itself once online.
    int32_t dtmHolds = 0;
};

} // namespace screentest
