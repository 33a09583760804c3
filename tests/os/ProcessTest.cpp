/*
 * Checks that os::Process hands back the opener or wall clock it held when a new one is set, and
 * falls back to its default on nullptr. The instance is shared by the whole test program, so each
 * test ends by passing nullptr to undo its change.
 */
#include "os/Process.h"

#include <gtest/gtest.h>

namespace {

TEST(Process, replacesTheOpenerAndHandsBackThePreviousOne) {
    auto& process = os::Process::instance();
    auto recording = std::make_shared<os::RecordingOpener>();
    auto previous = process.setOpener(recording);
    ASSERT_NE(previous, nullptr);
    EXPECT_NE(dynamic_cast<os::DesktopOpener*>(previous.get()), nullptr);

    process.opener().open("/pf/file", "/pf");
    EXPECT_EQ(recording->requests().size(), 1u);

    EXPECT_EQ(process.setOpener(nullptr), recording);
    EXPECT_NE(dynamic_cast<os::DesktopOpener*>(&process.opener()), nullptr);
}

TEST(Process, replacesTheWallClockAndHandsBackThePreviousOne) {
    auto& process = os::Process::instance();
    const os::LocalDateTime fixed{2024, 2, 29, 23, 59, 58};
    auto previous = process.setWallClock(std::make_shared<os::ManualWallClock>(fixed));
    EXPECT_NE(dynamic_cast<os::SystemWallClock*>(previous.get()), nullptr);
    EXPECT_EQ(process.wallClock().now(), fixed);

    process.setWallClock(nullptr);
    // The default clock gives the real time, so only bounds can be checked.
    auto now = process.wallClock().now();
    EXPECT_GE(now.year, 2024);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
}

} // namespace
