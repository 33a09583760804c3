/*
 * Tests the two openers: os::DesktopOpener with real child processes, and os::RecordingOpener,
 * which keeps requests and gives prepared answers. The desktop tests tell apart a missing file, a
 * program that cannot be started and a successful start. For the last, the child list read from
 * /proc shows whether a process is left behind.
 */
#include "os/ShellOpener.h"

#include "support/ProgramFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The ids of this process's children that still exist (running or zombie).
std::vector<int> childProcesses() {
    std::vector<int> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // Entries of /proc that are no process have no such line, and a process may end between
        // the listing and the read; both are skipped.
        if (!std::getline(stat, line)) {
            continue;
        }
        // pid (name) state ppid ...: the name may hold blanks, so read after its ")".
        auto close = line.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        char state = 0;
        int parent = 0;
        // For "812 (my (x) app) S 700 ..." the search from the right finds the last ")", so this
        // reads state S and parent 700.
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 &&
            parent == ::getpid()) {
            // The line begins with the pid, and stoi stops at the blank after it.
            children.push_back(std::stoi(line));
        }
    }
    return children;
}

// Polls every 10 ms until the list is empty. It counts every child of the test process, so nothing
// else in the test may have one running.
bool noChildrenWithin(std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!childProcesses().empty()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

class DesktopOpenerTest : public ::testing::Test {
protected:
    DesktopOpenerTest() { m_folder.writeFile("DTMHelp1033.chm", "help"); }
    fs::path help() const { return m_folder / "DTMHelp1033.chm"; }

    testsupport::ProgramFolder m_folder;
};

TEST_F(DesktopOpenerTest, answersFileNotFoundForAMissingFileWithoutStartingAnything) {
    // This program cannot be started, which would give SE_ERR_NOASSOC as in the next test. Getting
    // SE_ERR_FNF therefore proves that the file is checked first.
    os::DesktopOpener opener("/nonexistent/opener");
    EXPECT_EQ(opener.open(m_folder / "DTMHelp2055.chm", m_folder.path()), os::SE_ERR_FNF);
    EXPECT_EQ(opener.open("", m_folder.path()), os::SE_ERR_FNF);
}

TEST_F(DesktopOpenerTest, answersNoAssociationWhenTheOpenerCannotBeStarted) {
    EXPECT_EQ(os::DesktopOpener("/nonexistent/opener").open(help(), m_folder.path()),
              os::SE_ERR_NOASSOC);
    // Here the program itself can be started, so the failure comes from the missing working folder
    // alone.
    EXPECT_EQ(os::DesktopOpener("true").open(help(), m_folder / "no such folder"),
              os::SE_ERR_NOASSOC);
}

TEST_F(DesktopOpenerTest, startsTheOpenerWithoutWaitingAndLeavesNoZombie) {
    // A stand-in opener that takes its time and notes its argument and working folder.
    m_folder.writeFile("opener", "#!/bin/sh\npwd > opened.txt\necho \"$1\" >> opened.txt\n"
                                 "sleep 1\n");
    // Without the execute permission the script could not be started.
    fs::permissions(m_folder / "opener", fs::perms::owner_all);
    os::DesktopOpener opener((m_folder / "opener").string());

    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(opener.open(help(), m_folder.path()), os::SE_OPENED);
    // The script sleeps for a second, so an open that waited for it would exceed 900 ms.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 900ms) << "open waited for the opener";

    // A zombie keeps its /proc entry until its parent waits for it, so a child never collected
    // would fail this after 10 s.
    EXPECT_TRUE(noChildrenWithin(10s));
    // The first line is the working folder with links resolved, the second the file argument
    // exactly as passed.
    EXPECT_EQ(m_folder.readFile("opened.txt"),
              fs::canonical(m_folder.path()).string() + "\n" + help().string() + "\n");
}

TEST(RecordingOpener, recordsEveryRequestAndAnswersPerFile) {
    // The files listed here count as present and open normally; others answer SE_ERR_FNF unless
    // setAnswer gives them a result of their own.
    os::RecordingOpener opener({"/pf/DTMHelp1033.chm"});
    opener.setAnswer("/pf/DTMHelp1031.chm", 5);

    EXPECT_EQ(opener.open("/pf/DTMHelp2055.chm", "/pf"), os::SE_ERR_FNF);
    EXPECT_EQ(opener.open("/pf/DTMHelp1031.chm", "/pf"), 5);
    EXPECT_EQ(opener.open("/pf/DTMHelp1033.chm", "/pf"), os::SE_OPENED);

    auto requests = opener.requests();
    // Requests are kept in call order, and the refused ones count too.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].file, "/pf/DTMHelp2055.chm");
    EXPECT_EQ(requests[2].file, "/pf/DTMHelp1033.chm");
    EXPECT_EQ(requests[2].workingFolder, "/pf");
}

} // namespace
