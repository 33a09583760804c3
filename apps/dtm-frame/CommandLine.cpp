/*
 * Turns the arguments of a dtm-frame run into an Options value and holds the help and version
 * texts. parseCommandLine first scans the arguments, storing option values at once and collecting
 * the rest as words; then it takes the first word as the command and checks the others against the
 * tables. What is wrong on the way leaves as a UsageError with a text for the user. Nothing here
 * opens a file or the device, so whether a project or key exists shows only in the session.
 */
#include "CommandLine.h"

#include <array>
#include <charconv>
#include <string_view>

namespace dtmframe {

namespace {

// One row of the command table; the count leaves out the command word itself and is exact unless
// moreArguments is set.
struct CommandName {
    std::string_view name;
    Command command;
    std::size_t arguments;
    bool moreArguments = false; // arguments is the least number
};

// Command::Version has no row, as only --version leads to it. The size must match the rows: a
// larger one would leave an empty name at the end, which an empty first word would match as
// Command::Help.
constexpr std::array<CommandName, 10> commands{{
    {"help", Command::Help, 0},
    {"demo", Command::Demo, 0},
    {"list", Command::List, 0},
    {"get", Command::Get, 1, true},
    {"set", Command::Set, 2},
    {"upload", Command::Upload, 0},
    {"download", Command::Download, 0},
    {"document", Command::Document, 1},
    {"window", Command::Window, 1},
    {"gui", Command::Gui, 0},
}};

struct DocumentName {
    std::string_view name;
    DocumentKind kind;
};

// The refusal in parseCommandLine and usageText spell these names out again, so a new kind needs
// all three.
constexpr std::array<DocumentName, 4> documents{{
    {"parameters", DocumentKind::Parameters},
    {"documentation", DocumentKind::Documentation},
    {"information", DocumentKind::Information},
    {"functions", DocumentKind::Functions},
}};

struct LanguageName {
    std::string_view name;
    int32_t id;
};

// The session masks these ids with 0x3FF to find the dictionary's language block: 1033 gives 9 and
// 1031 gives 7.
constexpr std::array<LanguageName, 2> languages{{{"en", 1033}, {"de", 1031}}};

// Reads a decimal number only if it fills the whole text: "12x" stops at the x and gives nothing,
// as do "+5" and a number beyond int32_t. "-5" is read, so callers check the range themselves.
std::optional<int32_t> wholeNumber(std::string_view text) {
    int32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Names are compared exactly, so "EN" is refused. Any other positive number passes, e.g. 1036;
// whether the device type manager takes that language shows when its instance starts.
int32_t languageOf(const std::string& text) {
    for (const LanguageName& language : languages) {
        if (language.name == text) {
            return language.id;
        }
    }
    if (auto id = wholeNumber(text); id && *id > 0) {
        return *id;
    }
    throw UsageError("--language takes en, de or a language id (1033, 1031), not \"" + text +
                     "\".");
}

// Splits "sim,password=4711,busy=2" into password with 4711 and busy with 2, in that order. An
// option name is checked here only for being empty.
std::vector<DeviceOption> deviceOf(const std::string& text) {
    std::vector<DeviceOption> options;
    const std::vector<std::string> parts = splitAt(text, ',');
    if (parts.front() != "sim") {
        throw UsageError("--device takes sim, optionally followed by options (sim,password=...), "
                         "not \"" +
                         text + "\".");
    }
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        const std::size_t equals = part.find('=');
        // Only the first '=' splits, so a value may hold further ones, but no comma. An option
        // without '=' gets an empty value, the same as "name=".
        DeviceOption option{part.substr(0, equals),
                            equals == std::string::npos ? "" : part.substr(equals + 1)};
        // Catches a trailing or doubled comma ("sim,") as well as a part such as "=2".
        if (option.name.empty()) {
            throw UsageError("--device has an empty option in \"" + text + "\".");
        }
        options.push_back(std::move(option));
    }
    return options;
}

} // namespace

// Walks from separator to separator; the text after the last one is the final part, so n
// separators give n + 1 parts. The session also uses it to take the stored list of edited keys
// apart at '|'.
std::vector<std::string> splitAt(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) {
            return parts;
        }
        // After a trailing separator start equals text.size(), where find gives npos and substr an
        // empty string instead of throwing.
        start = end + 1;
    }
}

// Errors in options are thrown during the scan and so come before --help, while errors in the
// command come after it: "nonsense --help" shows the help, "--nonsense --help" does not. An option
// given twice keeps its last value.
Options parseCommandLine(const std::vector<std::string>& arguments) {
    Options options;
    std::vector<std::string> words;
    bool help = false;
    bool version = false;
    bool optionsEnded = false; // after "--" every argument is a word (a value such as "--1")
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Needs its own test before the next one, which takes anything without two leading dashes
        // as a word. So "set KEY -5" works without "--", but the value "-h" needs it.
        if (!optionsEnded && argument == "-h") {
            help = true;
            continue;
        }
        if (optionsEnded || argument.rfind("--", 0) != 0) {
            words.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // The switches match the whole argument only: "--value=x" falls through to the split into
        // name and value and is refused as an unknown option.
        if (argument == "--help") {
            help = true;
            continue;
        }
        if (argument == "--version") {
            version = true;
            continue;
        }
        if (argument == "--value") {
            options.valueOnly = true;
            continue;
        }
        if (argument == "--online") {
            options.online = true;
            continue;
        }
        // --name value or --name=value
        std::string name = argument;
        std::optional<std::string> value;
        // The first '=' ends the name, so "--device=sim,password=4711" keeps "sim,password=4711"
        // whole. "--project=" gives an empty value, which is not the same as none.
        if (const std::size_t equals = argument.find('='); equals != std::string::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
        } else if (i + 1 < arguments.size()) {
            // Takes the next argument whatever it looks like, even with leading dashes, and moves
            // i past it so that it is not read again.
            value = arguments[++i];
        }
        // Tested before the missing value, so that a misspelt option at the end is reported as
        // unknown. Each name here needs its branch below, as the last branch treats whatever is
        // left as --answer.
        const bool known = name == "--project" || name == "--language" || name == "--user-level" ||
                           name == "--device" || name == "--answer" || name == "--format" ||
                           name == "--port";
        if (!known) {
            throw UsageError("unknown option " + name + " (see --help).");
        }
        if (!value) {
            throw UsageError(name + " needs a value (see --help).");
        }
        if (name == "--project") {
            if (value->empty()) {
                throw UsageError("--project needs a file name.");
            }
            options.project = *value;
            // Lets the demo overwrite an existing project, which it refuses when the file was not
            // named.
            options.projectGiven = true;
        } else if (name == "--format") {
            if (*value != "table" && *value != "tsv") {
                throw UsageError("--format takes table or tsv, not \"" + *value + "\".");
            }
            options.format = *value == "tsv" ? ListFormat::Tsv : ListFormat::Table;
        } else if (name == "--language") {
            options.languageId = languageOf(*value);
        } else if (name == "--user-level") {
            const auto level = wholeNumber(*value);
            if (!level || (*level != 1 && *level != 2)) {
                throw UsageError("--user-level takes 1 (operator) or 2 (maintenance), not \"" +
                                 *value + "\".");
            }
            options.userLevel = *level;
        } else if (name == "--port") {
            const auto port = wholeNumber(*value);
            // The range is checked before the cast: 65536 would wrap to 0 and ask for a free port.
            if (!port || *port < 0 || *port > 65535) {
                throw UsageError("--port takes a port number from 0 to 65535 (0: a free one), "
                                 "not \"" +
                                 *value + "\".");
            }
            options.port = static_cast<uint16_t>(*port);
        } else if (name == "--device") {
            options.deviceOptions = deviceOf(*value);
        } else if (!frame::parseAnswerPolicy(*value, options.answer)) {
            throw UsageError("--answer takes yes or no, not \"" + *value + "\".");
        }
    }
    if (help) {
        options.command = Command::Help;
        return options;
    }
    if (version) {
        options.command = Command::Version;
        return options;
    }
    if (words.empty()) {
        throw UsageError("no command given (see --help for the commands).");
    }
    const CommandName* command = nullptr;
    for (const CommandName& candidate : commands) {
        if (candidate.name == words.front()) {
            command = &candidate;
        }
    }
    if (!command) {
        throw UsageError("unknown command \"" + words.front() + "\" (see --help).");
    }
    // "set KEY 5" has three words and two arguments. The check makes words[1] and words[2] below
    // valid, as each command that reads them has a row asking for at least that many.
    const std::size_t given = words.size() - 1;
    if (given < command->arguments || (given > command->arguments && !command->moreArguments)) {
        throw UsageError(std::string(command->name) + " takes " +
                         (command->moreArguments ? "at least " : "") +
                         std::to_string(command->arguments) + " argument" +
                         (command->arguments == 1 ? "" : "s") + " (see --help).");
    }
    options.command = command->command;
    // Waits until the command is known, as --value may stand before or after it.
    if (options.valueOnly && command->command != Command::Get) {
        throw UsageError("--value goes with get only (see --help).");
    }
    if (command->command == Command::Get || command->command == Command::Set) {
        options.key = words[1];
    }
    if (command->command == Command::Get) {
        options.keys.assign(words.begin() + 1, words.end());
    }
    if (command->command == Command::Set) {
        options.value = words[2];
    }
    if (command->command == Command::Window) {
        options.window = words[1];
    }
    if (command->command == Command::Document) {
        const DocumentName* document = nullptr;
        for (const DocumentName& candidate : documents) {
            if (candidate.name == words[1]) {
                document = &candidate;
            }
        }
        if (!document) {
            throw UsageError("document takes parameters, documentation, information or "
                             "functions, not \"" +
                             words[1] + "\".");
        }
        options.document = document->kind;
    }
    return options;
}

// Written by hand, not built from the tables: commands, defaults and limits must be changed here
// along with Options, the checks above and the session (the 2 s are its answerTimeout). A closing
// parenthesis directly followed by a double quote would end the raw string.
std::string usageText() {
    return R"(usage: dtm-frame [options] <command>

Configures an MVC340 through its device type manager, on the simulated device.

Commands:
  demo                 create a device instance on the simulated device, connect, upload every
                       parameter, print them, change one as a user edit, download it, print what
                       the device now holds and save the project (without --project it never
                       overwrites an existing mvc340-project.txt)
  upload               read every parameter from the device and save the project (a new one
                       when the project file does not exist yet); asks first when it would
                       replace values that were edited and not downloaded
  list                 print the parameters of the project's device instance
  get KEY...           print the named parameters; with --value only their values, one a line
  set KEY VALUE        change a parameter as a user edit (the device's rules run) and save;
                       VALUE "-" reads the value from the standard input (no echo on a
                       terminal), for the password
  download             write the parameters to the device; Ctrl+C stops it between two
                       requests and lists what was written and what not
  document parameters|documentation|information|functions
                       print one of the device type manager's documents
  window FUNCTION      open the window of a function (an id such as 10, or a window name such
                       as ctlOP) on the project's device instance, print what it shows and
                       close it again
  gui                  show the device instance and its windows in a web browser on this
                       machine: prints the address to open; Ctrl+C ends it
  Every command but demo, upload and gui works on an existing project file.

  set refuses what a download never writes (a read-only value, a device command, what the
  parameter document shows as not writable), what the element or its group locks at the user
  level, a code that is not in the parameter's list, a value that the parameter's input check
  refuses (range, length, characters), a text with a control character, a fraction for a code
  or a whole number, and in German (decimal separator ",") a number written with ".".
  What list and get print in a language, set takes back in it (numbers in German with ",",
  dates also as list shows them, 2026-12-31T00:00:00).
  download refuses to send a data set that holds input errors, and lists them.

Options:
  --project FILE       the project file (default: mvc340-project.txt); at most 128 MiB
  --language LANG      en, de or a language id (default: en)
  --user-level 1|2     1: operator, 2: maintenance (default: 2)
  --device sim[,OPTION...]
                       the simulated device and its options, e.g. sim,password=4711,busy=2
  --online             window: connect to the device before the window opens
  --answer yes|no      the answer to the device type manager's questions (default: ask when
                       the input is a terminal; without a terminal, or when its input ends, a
                       question ends the command with exit code 1 and nothing is written)
  --format table|tsv   list and get: an aligned table (default) or tab-separated columns
                       key, value, unit code, status with one header line
  --value              get: print only the values
  --port N             gui: the port to listen on at 127.0.0.1 (default: a free one)
  -h, --help           this text
  --version            the program's version

Exit codes: 0 success, 1 the command failed (the message says why; the project file stays as it
was), 2 a bad command line.

The HART channel waits at most 2 s for each answer of the device; an answer that takes longer
counts as no answer, and the transfer fails.

)";
}

std::string versionText() {
    return std::string("dtm-frame ") + DTM_FRAME_VERSION + "\n";
}

} // namespace dtmframe
