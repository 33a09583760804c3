#pragma once

// The methods that talk to the device, on a device type manager connected to the simulated
// MVC340 through the frame's HART channel, on the manual clock. A spy between the channel and the
// device keeps every request as sent (the device's own record masks the password), for the
// tests alone.

#include "MethodWindowFixture.h"

#include "core/ProgIdTable.h"
#include "frame/SimulatedMvc340.h"
#include "kpm/RuntimeGuiManager.h"
#include "methods/MethodFactories.h"
#include "os/Process.h"
#include "screens/WindowFactories.h"
#include "screens/WindowSkeleton.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace methodstest {

class DeviceSpy final : public frame::DeviceBackEnd {
public:
    explicit DeviceSpy(frame::SimulatedMvc340& device) : m_device(device) {}

    std::optional<frame::DeviceIdentity> connect(uint8_t shortAddress) override {
        ++connects;
        return m_device.connect(shortAddress);
    }
    std::optional<frame::HartAnswer> transact(uint8_t command,
                                              const std::vector<uint8_t>& request) override {
        sent.push_back({command, request});
        return m_device.transact(command, request);
    }
    void disconnect() override { m_device.disconnect(); }

    // The requests of one command, as sent.
    std::vector<std::vector<uint8_t>> of(uint8_t command) const {
        std::vector<std::vector<uint8_t>> found;
        for (const auto& request : sent) {
            if (request.command == command) {
                found.push_back(request.data);
            }
        }
        return found;
    }

    std::vector<frame::SimulatedMvc340::Request> sent;
    int connects = 0; // the connections the device was asked for

private:
    frame::SimulatedMvc340& m_device;
};

class DeviceMethodFixture : public MethodWindowFixture {
protected:
    static constexpr int32_t devicePassword = 703710941;

    DeviceMethodFixture() : m_classes(dtm::dtmClasses()) {}
    ~DeviceMethodFixture() override {
        dtm::unregisterDtmClasses(os::Process::instance().classes(), m_classes);
    }

    // A new instance connected to a device with the password, whose flow stands at 100 m3/h.
    void SetUp() override {
        enableTrace();
        startNew();
        frame::SimulatedMvc340Options options;
        options.password = devicePassword;
        options.variables.emplace("flow_amplitude", 0.0);
        device = std::make_unique<frame::SimulatedMvc340>(folder.path(), options);
        spy = std::make_unique<DeviceSpy>(*device);
        channel = std::make_unique<frame::HartChannel>(*spy);
        connect();
        ASSERT_TRUE(online());
    }
    void TearDown() override {
        // The windows and the instance go before the channel, the channel before the spy.
        closeWindows();
        dtm.reset();
        loop.runUntilIdle();
        channel.reset();
    }

    // Lets the loop run what is due now, then moves the clock on and runs again.
    void run() { loop.runUntilIdle(); }
    void wait(std::chrono::milliseconds time) {
        clock->advance(time);
        loop.runUntilIdle();
    }

    // The class factory of a window of the system registered, so that a container can embed it.
    template <class Window> void registerClass(const char* className) {
        for (dtm::DtmClass& entry : m_classes) {
            if (entry.className == className) {
                entry.factory = &dtm::makeWindow<Window>;
            }
        }
        // Registered anew, so that the classes registered before keep their factories.
        dtm::unregisterDtmClasses(os::Process::instance().classes(), m_classes);
        dtm::registerDtmClasses(os::Process::instance().classes(), m_classes);
    }

    // The library's own factories of every window and method, registered as the library
    // registers them: windows are created by their ProgIDs and containers embed their methods.
    void registerLibraryClasses() {
        dtm::putWindowFactories(m_classes);
        dtm::putMethodFactories(m_classes);
        dtm::unregisterDtmClasses(os::Process::instance().classes(), m_classes);
        dtm::registerDtmClasses(os::Process::instance().classes(), m_classes);
    }

    kpm::RuntimeGuiManager& windows() {
        return dynamic_cast<kpm::RuntimeGuiManager&>(context().get_GuiManager());
    }
    std::string caption(const dtm::MethodWindow& window) const {
        return window.txt_window.Caption();
    }
    // Whether any line of the trace file holds the text.
    bool traced(const std::string& text) const {
        for (const std::string& line : traceLines()) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    std::unique_ptr<DeviceSpy> spy;

private:
    std::vector<dtm::DtmClass> m_classes;
};

} // namespace methodstest
