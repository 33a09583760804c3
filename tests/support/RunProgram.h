#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

// What a program run printed and how it ended.
struct ProgramRun {
    int exitCode = -1; // -1 when the program did not end normally
    std::string out;
    std::string err;
};

// Runs program with the arguments (no shell), input as its standard input (not a terminal),
// with the environment variable MVC340_DTM_PROGRAM_FOLDER set to programFolder (unset when that
// is empty), in the folder workFolder, and waits for it. stdoutFile, when given, is opened as
// its standard output instead of a file of the run's own (out is then empty).
ProgramRun runProgram(const std::filesystem::path& program,
                      const std::vector<std::string>& arguments,
                      const std::filesystem::path& programFolder,
                      const std::filesystem::path& workFolder, const std::string& input = "",
                      const std::filesystem::path& stdoutFile = {});

// Starts program like runProgram, its output written to outFile and errFile (one file when both
// name it), its input read from inFile, and answers its process id at once; std::runtime_error
// when it cannot start.
pid_t startProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                   const std::filesystem::path& programFolder,
                   const std::filesystem::path& workFolder, const std::filesystem::path& outFile,
                   const std::filesystem::path& errFile,
                   const std::filesystem::path& inFile = "/dev/null");

} // namespace testsupport
