#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace os {

// Opens a document with the desktop's default application, as ShellExecute's default verb.
class ShellOpener {
public:
    virtual ~ShellOpener();
    // Starts opening file with workingFolder as the application's current folder and returns
    // without waiting for it; > 32 on success, <= 32 on failure (2: the file does not exist).
    virtual int open(const std::filesystem::path& file,
                     const std::filesystem::path& workingFolder) = 0;
};

// The results that the openers answer, with ShellExecute's meaning.
constexpr int SE_ERR_FNF = 2;      // file not found
constexpr int SE_ERR_NOASSOC = 31; // no application could be started for the file
constexpr int SE_OPENED = 42;      // the opening application was started

// Opens through `xdg-open <file>` started with posix_spawnp and an argument vector (never a
// shell). The child is reaped in the background, so it leaves no zombie and open never waits.
class DesktopOpener : public ShellOpener {
public:
    // program: the opener started with the file as its only argument; tests pass a harmless
    // program such as "true".
    explicit DesktopOpener(std::string program = "xdg-open");

    // SE_ERR_FNF when file does not exist, SE_ERR_NOASSOC when the program cannot be started
    // (not found, or the working folder cannot be entered), else SE_OPENED.
    int open(const std::filesystem::path& file,
             const std::filesystem::path& workingFolder) override;

private:
    std::string m_program;
};

// A scripted opener for tests: records every request and answers per file.
class RecordingOpener : public ShellOpener {
public:
    struct Request {
        std::filesystem::path file;
        std::filesystem::path workingFolder;
    };

    // Files listed here answer SE_OPENED, every other file SE_ERR_FNF, unless setAnswer says
    // otherwise.
    explicit RecordingOpener(std::vector<std::filesystem::path> openable = {});

    // The answer for exactly this file (compared as given, not resolved).
    void setAnswer(const std::filesystem::path& file, int result);

    int open(const std::filesystem::path& file,
             const std::filesystem::path& workingFolder) override;

    // Every request so far, in call order.
    std::vector<Request> requests() const;

private:
    mutable std::mutex m_mutex;
    std::map<std::filesystem::path, int> m_answers;
    std::vector<Request> m_requests;
};

} // namespace os
