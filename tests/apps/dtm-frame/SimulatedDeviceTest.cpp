/*
 * Checks that textual name and value options change how a simulated device answers numbered
 * commands. Each test builds devices through the fixture's helper, sends commands with transact or
 * connect, and judges the response code, the data length, the delay or a missing answer. Faults
 * and write protection are state inside a device, so the order of calls on one device matters, and
 * a fresh device starts the count again.
 */
#include "SimulatedDevice.h"

#include "os/MessageLoop.h"
#include "support/ProgramFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using dtmframe::DeviceOption;
using dtmframe::makeSimulatedDevice;

class DtmFrameDeviceOptionsTest : public ::testing::Test {
protected:
    std::unique_ptr<frame::SimulatedMvc340> device(const std::vector<DeviceOption>& options) {
        return makeSimulatedDevice(options, m_folder.path(), os::MessageLoop::current());
    }

    // The response code of a write protection switch (command 150) with the password.
    static uint8_t protect(frame::SimulatedMvc340& device, uint8_t state, uint32_t password) {
        // The password travels as four bytes, highest first, after the state byte: 4711 is 0x1267,
        // so the data for switching off is 0, 0, 0, 0x12, 0x67.
        const auto answer = device.transact(
            150, {state, static_cast<uint8_t>(password >> 24), static_cast<uint8_t>(password >> 16),
                  static_cast<uint8_t>(password >> 8), static_cast<uint8_t>(password)});
        // 0xFF stands for no answer at all, so a silent device fails the comparisons with 0 and 16
        // instead of dereferencing an empty optional.
        return answer ? answer->responseCode : 0xFF;
    }

    // Googletest builds a new fixture for each test, so tests share no folder, while the devices
    // of one test do. Those devices are locals of the test body and are gone before the folder is
    // destroyed.
    testsupport::ProgramFolder m_folder;
};

TEST_F(DtmFrameDeviceOptionsTest, thePasswordOptionIsTheOnlyPasswordThatLiftsTheWriteProtection) {
    const auto withPassword = device({{"password", "4711"}});
    ASSERT_EQ(protect(*withPassword, 1, 0), 0);
    EXPECT_EQ(protect(*withPassword, 0, 4712), 16);
    EXPECT_EQ(withPassword->number("write_protect"), 1);
    EXPECT_EQ(protect(*withPassword, 0, 4711), 0);
    EXPECT_EQ(withPassword->number("write_protect"), 0);

    // Without the option the device has no password: its protection stays on.
    const auto without = device({});
    ASSERT_EQ(protect(*without, 1, 0), 0);
    EXPECT_EQ(protect(*without, 0, 0), 16);
}

TEST_F(DtmFrameDeviceOptionsTest, faultOptionsApplyToTheirCommandsForTheirCount) {
    // "15:7:2" makes command 15 answer code 7 twice, and the third call gets 0 again. "12:3" cuts
    // the data to three bytes, and "13" without a count swallows one answer.
    const auto faulty = device({{"code", "15:7:2"}, {"short", "12:3"}, {"no-answer", "13"}});
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(faulty->transact(15, {})->responseCode, 7);
    }
    EXPECT_EQ(faulty->transact(15, {})->responseCode, 0);
    EXPECT_EQ(faulty->transact(12, {})->data.size(), 3U);
    EXPECT_FALSE(faulty->transact(13, {}).has_value());
    EXPECT_TRUE(faulty->transact(13, {}).has_value());

    // A device without answer to its identification (command 0) cannot be connected.
    const auto silent = device({{"no-answer", "all"}});
    EXPECT_FALSE(silent->connect(0).has_value());
    EXPECT_TRUE(silent->connect(0).has_value()); // its one fault is taken
    EXPECT_TRUE(device({{"no-answer", "13"}})->connect(0).has_value());
    EXPECT_TRUE(device({{"busy", "1"}})->connect(0).has_value());

    EXPECT_EQ(device({{"busy", "1"}})->transact(0, {})->responseCode, 32);
    EXPECT_EQ(device({{"delay", "250"}})->transact(0, {})->delay, std::chrono::milliseconds(250));
}

TEST_F(DtmFrameDeviceOptionsTest, theSelfTestOptionSetsHowLongTheSelfTestRuns) {
    // "selftest over" (byte 3, bit 3 of command 48) is cleared while the self test runs.
    const auto selfTestOver = [](frame::SimulatedMvc340& device) {
        // Command 41 starts the self test and has to come before the status is read. With a
        // duration of 0 the bit is already set at the next command; without the option the test is
        // still running then.
        device.transact(41, {});
        return (device.transact(48, {})->data.at(3) & 0x08) != 0;
    };
    EXPECT_TRUE(selfTestOver(*device({{"selftest", "0"}})));
    EXPECT_FALSE(selfTestOver(*device({})));
}

TEST_F(DtmFrameDeviceOptionsTest, aMalformedOptionIsRefusedByName) {
    const std::vector<DeviceOption> bad[] = {
        {{"password", "secret"}}, {{"password", ""}},       {{"busy", "0"}},
        {{"code", "300:2"}},      {{"code", "15"}},         {{"short", "all"}},
        {{"delay", "-1"}},        {{"no-answer", "1:2:3"}}, {{"colour", "red"}},
        {{"selftest", "-5"}},     {{"selftest", "soon"}},
    };
    for (const auto& options : bad) {
        SCOPED_TRACE(options.front().name + "=" + options.front().value);
        try {
            device(options);
            // A non-fatal failure keeps the loop going, so one wrongly accepted option doesn't
            // hide the rest.
            ADD_FAILURE() << "accepted";
        } catch (const dtmframe::UsageError& error) {
            EXPECT_NE(std::string(error.what()).find("\"" + options.front().name),
                      std::string::npos)
                << error.what();
        }
    }
}

} // namespace
