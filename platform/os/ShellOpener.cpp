/*
 * Starts an external program to open a file, or, in the recording variant, notes the request and
 * gives a prepared answer. DesktopOpener::open checks the file, prepares the child's folder,
 * spawns the program and leaves the child to a detached thread, so its result tells only whether
 * the program started, not whether the document opened. RecordingOpener keeps its requests and
 * answers under one mutex.
 */
#include "os/ShellOpener.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace os {

namespace {

// Closes the spawn attributes however the spawn ends.
class SpawnActions {
public:
    SpawnActions() { m_ok = posix_spawn_file_actions_init(&m_actions) == 0; }
    ~SpawnActions() {
        // Only actions that were initialised may be destroyed.
        if (m_ok) {
            posix_spawn_file_actions_destroy(&m_actions);
        }
    }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;

    bool ok() const { return m_ok; }
    posix_spawn_file_actions_t* get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
    bool m_ok = false;
};

// Waits for the child on a thread of its own, so that the caller never waits and the child
// never stays behind as a zombie.
void reapInBackground(pid_t pid) {
    std::thread([pid] {
        int status = 0;
        // A signal can interrupt the wait, which is then repeated; any other error ends the
        // thread.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

} // namespace

ShellOpener::~ShellOpener() = default;

DesktopOpener::DesktopOpener(std::string program) : m_program(std::move(program)) {}

int DesktopOpener::open(const std::filesystem::path& file,
                        const std::filesystem::path& workingFolder) {
    std::error_code ec;
    if (file.empty() || !std::filesystem::exists(file, ec)) {
        return SE_ERR_FNF;
    }
    // An absolute path can never be taken for an option of the opener.
    std::string target = std::filesystem::absolute(file, ec).string();
    if (ec) {
        return SE_ERR_FNF;
    }
    SpawnActions actions;
    if (!actions.ok()) {
        return SE_ERR_NOASSOC;
    }
    // The folder change is only noted here and takes place in the child, so the caller's current
    // folder stays as it is. The target is absolute already, so the change cannot alter which file
    // it names.
    if (!workingFolder.empty() &&
        posix_spawn_file_actions_addchdir_np(actions.get(), workingFolder.c_str()) != 0) {
        return SE_ERR_NOASSOC;
    }
    // A copy, because argv needs writable characters.
    std::string program = m_program;
    char* argv[] = {program.data(), target.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), actions.get(), nullptr, argv, environ) != 0) {
        return SE_ERR_NOASSOC;
    }
    reapInBackground(pid);
    return SE_OPENED;
}

RecordingOpener::RecordingOpener(std::vector<std::filesystem::path> openable) {
    for (auto& file : openable) {
        m_answers[std::move(file)] = SE_OPENED;
    }
}

void RecordingOpener::setAnswer(const std::filesystem::path& file, int result) {
    std::lock_guard lock(m_mutex);
    m_answers[file] = result;
}

int RecordingOpener::open(const std::filesystem::path& file,
                          const std::filesystem::path& workingFolder) {
    std::lock_guard lock(m_mutex);
    // Recorded before the lookup, so requests answered with a failure are listed too.
    m_requests.push_back({file, workingFolder});
    auto it = m_answers.find(file);
    return it == m_answers.end() ? SE_ERR_FNF : it->second;
}

std::vector<RecordingOpener::Request> RecordingOpener::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

} // namespace os
