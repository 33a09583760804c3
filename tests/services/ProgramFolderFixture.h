#pragma once

#include "os/Clock.h"
#include "os/Process.h"
#include "os/ShellOpener.h"
#include "support/FakeContext.h"
#include "support/FreshDtmProcess.h"
#include "support/ProgramFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace servicestest {

// Every test of the services that touches files gets its own copy of the program folder, a
// fixed wall clock and a recording shell opener for the contexts it makes, and its own process
// object (no trace mode, no identity). All of it is put back when the test ends.
class ProgramFolderTest : public ::testing::Test {
protected:
    static constexpr os::LocalDateTime fixedTime{2024, 3, 7, 14, 5, 9};

    void SetUp() override { os::Process::instance().programFolder().set(m_folder.path()); }
    void TearDown() override { os::Process::instance().programFolder().reset(); }

    // Hands the test's wall clock and opener to context.
    void usePlatform(testsupport::FakeContext& context) {
        context.useWallClock(*m_clock);
        context.useShellOpener(*m_opener);
    }

    // Replaces the configuration file with these lines (CRLF line ends).
    void writeConfiguration(const std::string& lines) const {
        m_folder.writeFile("Resources/DTM.ini", lines);
    }

    testsupport::ProgramFolder m_folder;
    std::shared_ptr<os::ManualWallClock> m_clock = std::make_shared<os::ManualWallClock>(fixedTime);
    std::shared_ptr<os::RecordingOpener> m_opener = std::make_shared<os::RecordingOpener>();

private:
    testsupport::FreshDtmProcess m_process;
};

} // namespace servicestest
