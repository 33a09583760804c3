/*
 * Runs a child program through posix_spawn with its standard streams tied to files. runProgram
 * writes the input to a file in the work folder, has startProgram build the argument and
 * environment arrays and spawn the child, waits for the end and then reads the results back.
 * Because the output goes to files and not pipes, the child cannot block on a full pipe while the
 * parent waits. The file names are fixed, so runs at the same time need different work folders.
 */
#include "support/RunProgram.h"

#include "os/ProgramFolder.h"

#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

namespace {

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

pid_t startProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                   const std::filesystem::path& programFolder,
                   const std::filesystem::path& workFolder, const std::filesystem::path& outFile,
                   const std::filesystem::path& errFile, const std::filesystem::path& inFile) {
    std::vector<std::string> words{program.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // These pointers refer into words, which must stay unchanged until the spawn; a null pointer
    // ends the array.
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    std::vector<std::string> environment;
    const std::string variable = std::string(os::ProgramFolder::environmentVariable) + "=";
    for (char** entry = environ; *entry; ++entry) {
        // An inherited setting is dropped, so an empty programFolder leaves the variable unset and
        // a given one appears once.
        if (std::string(*entry).rfind(variable, 0) != 0) {
            environment.emplace_back(*entry);
        }
    }
    if (!programFolder.empty()) {
        environment.push_back(variable + programFolder.string());
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inFile.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // Two separate opens would have separate offsets and overwrite each other's text; dup2 shares
    // one.
    if (errFile == outFile) {
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    }
    // Actions run in order, so relative stream paths are opened before the folder changes.
    posix_spawn_file_actions_addchdir_np(&actions, workFolder.c_str());
    pid_t pid = 0;
    const int spawned =
        ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        throw std::runtime_error("cannot run " + program.string());
    }
    return pid;
}

ProgramRun runProgram(const std::filesystem::path& program,
                      const std::vector<std::string>& arguments,
                      const std::filesystem::path& programFolder,
                      const std::filesystem::path& workFolder, const std::string& input,
                      const std::filesystem::path& stdoutFile) {
    const auto inFile = workFolder / ".program-in.txt";
    const auto outFile = stdoutFile.empty() ? workFolder / ".program-out.txt" : stdoutFile;
    const auto errFile = workFolder / ".program-err.txt";
    {
        // The block closes the stream, which flushes the input before the child opens it.
        std::ofstream in(inFile, std::ios::binary);
        in << input;
    }
    const pid_t pid =
        startProgram(program, arguments, programFolder, workFolder, outFile, errFile, inFile);
    int status = 0;
    // A signal can interrupt waitpid, which then answers -1 and is called again.
    while (::waitpid(pid, &status, 0) < 0) {
    }
    ProgramRun run;
    // exit(3) gives 3; a child ended by a signal gives -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = readAll(errFile);
    if (stdoutFile.empty()) {
        run.out = readAll(outFile);
        std::filesystem::remove(outFile);
    }
    std::filesystem::remove(inFile);
    std::filesystem::remove(errFile);
    return run;
}

} // namespace testsupport
