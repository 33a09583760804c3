#pragma once

#include "os/Process.h"
#include "services/DtmProcess.h"
#include "support/ProgramFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace servicestest {

// Every test of the services that touches files gets its own copy of the program folder, a
// fixed wall clock and a recording shell opener, and starts with a freshly loaded library's
// process state (no trace mode, no identity). All of it is put back when the test ends.
class ProgramFolderTest : public ::testing::Test {
protected:
    static constexpr os::LocalDateTime fixedTime{2024, 3, 7, 14, 5, 9};

    void SetUp() override {
        os::Process& process = os::Process::instance();
        process.programFolder().set(m_folder.path());
        m_previousClock = process.setWallClock(m_clock);
        m_previousOpener = process.setOpener(m_opener);
        dtm::DtmProcess::instance().resetForTests();
    }

    void TearDown() override {
        os::Process& process = os::Process::instance();
        process.programFolder().reset();
        process.setWallClock(m_previousClock);
        process.setOpener(m_previousOpener);
        dtm::DtmProcess::instance().resetForTests();
    }

    // Replaces the configuration file with these lines (CRLF line ends).
    void writeConfiguration(const std::string& lines) const {
        m_folder.writeFile("Resources/DTM.ini", lines);
    }

    testsupport::ProgramFolder m_folder;
    std::shared_ptr<os::ManualWallClock> m_clock = std::make_shared<os::ManualWallClock>(fixedTime);
    std::shared_ptr<os::RecordingOpener> m_opener = std::make_shared<os::RecordingOpener>();

private:
    std::shared_ptr<os::WallClock> m_previousClock;
    std::shared_ptr<os::ShellOpener> m_previousOpener;
};

} // namespace servicestest
