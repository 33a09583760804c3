#pragma once

#include "frame/ConsolePresenter.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace dtmframe {

// A command line that names no command, an unknown one, or a bad option; the text says which.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Command { Help, Version, Demo, List, Get, Set, Upload, Download, Document, Window, Gui };

// How list and get print the parameters: an aligned table for people, or tab-separated
// columns (key, value, unit code, status) with one header line for scripts.
enum class ListFormat { Table, Tsv };

// The four documents that "document" prints.
enum class DocumentKind { Parameters, Documentation, Information, Functions };

// The device the frame connects to: the simulated MVC340 and its options, in the order given
// ("password=...", fault options); each option is "name" or "name=value".
struct DeviceOption {
    std::string name;
    std::string value;
};

struct Options {
    Command command = Command::Help;
    // get and set: the element key (get: the first of keys); set: the value text as the user
    // types it, "-" for a line read from the standard input.
    std::string key;
    std::vector<std::string> keys;
    std::string value;
    // get --value: only the values, one a line.
    bool valueOnly = false;
    ListFormat format = ListFormat::Table;
    DocumentKind document = DocumentKind::Parameters;
    // window: the function id, window or function name; online: connect first.
    std::string window;
    bool online = false;

    std::filesystem::path project = "mvc340-project.txt";
    bool projectGiven = false; // --project named the file
    int32_t languageId = 1033; // English (United States)
    int32_t userLevel = 2;     // 1: operator, 2: maintenance
    std::vector<DeviceOption> deviceOptions;
    frame::AnswerPolicy answer = frame::AnswerPolicy::Ask;
    uint16_t port = 0; // gui: the port to listen on; 0 picks a free one
};

// The parts of an option's value between the separators, empty ones included: one part for a
// text without separator.
std::vector<std::string> splitAt(const std::string& text, char separator);

// Reads the arguments after the program name; UsageError for a bad command line.
Options parseCommandLine(const std::vector<std::string>& arguments);

// The text of --help.
std::string usageText();
// The text of --version.
std::string versionText();

// The exit codes.
inline constexpr int exitSuccess = 0;
inline constexpr int exitFailure = 1; // the command failed; the message says what went wrong
inline constexpr int exitUsage = 2;   // a bad command line

} // namespace dtmframe
