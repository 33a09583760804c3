#include "CommandLine.h"

#include <array>
#include <charconv>
#include <string_view>

namespace dtmframe {

namespace {

struct CommandName {
    std::string_view name;
    Command command;
    std::size_t arguments;
};

constexpr std::array<CommandName, 10> commands{{
    {"help", Command::Help, 0},
    {"demo", Command::Demo, 0},
    {"list", Command::List, 0},
    {"get", Command::Get, 1},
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

constexpr std::array<LanguageName, 2> languages{{{"en", 1033}, {"de", 1031}}};

std::optional<int32_t> wholeNumber(std::string_view text) {
    int32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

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
        DeviceOption option{part.substr(0, equals),
                            equals == std::string::npos ? "" : part.substr(equals + 1)};
        if (option.name.empty()) {
            throw UsageError("--device has an empty option in \"" + text + "\".");
        }
        options.push_back(std::move(option));
    }
    return options;
}

} // namespace

std::vector<std::string> splitAt(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) {
            return parts;
        }
        start = end + 1;
    }
}

Options parseCommandLine(const std::vector<std::string>& arguments) {
    Options options;
    std::vector<std::string> words;
    bool help = false;
    bool optionsEnded = false; // after "--" every argument is a word (a value such as "--1")
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument.rfind("--", 0) != 0) {
            words.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (argument == "--help") {
            help = true;
            continue;
        }
        if (argument == "--online") {
            options.online = true;
            continue;
        }
        // --name value or --name=value
        std::string name = argument;
        std::optional<std::string> value;
        if (const std::size_t equals = argument.find('='); equals != std::string::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
        } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
        }
        const bool known = name == "--project" || name == "--language" || name == "--user-level" ||
                           name == "--device" || name == "--answer" || name == "--port";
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
    if (help || words.empty()) {
        options.command = Command::Help;
        return options;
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
    if (words.size() - 1 != command->arguments) {
        throw UsageError(std::string(command->name) + " takes " +
                         std::to_string(command->arguments) + " argument" +
                         (command->arguments == 1 ? "" : "s") + " (see --help).");
    }
    options.command = command->command;
    if (command->command == Command::Get || command->command == Command::Set) {
        options.key = words[1];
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

std::string usageText() {
    return R"(usage: dtm-frame [options] <command>

Configures an MVC340 through its device type manager, on the simulated device.

Commands:
  demo                 create a device instance on the simulated device, connect, upload every
                       parameter, print them, change one as a user edit, download it, print what
                       the device now holds and save the project
  list                 print the parameters of the project's device instance
  get KEY              print one parameter
  set KEY VALUE        change a parameter as a user edit (the device's rules run) and save;
                       a number with "." as decimal point, a coded value by its code
  upload               read every parameter from the device and save the project
  download             write the parameters to the device
  document parameters|documentation|information|functions
                       print one of the device type manager's documents
  window FUNCTION      open the window of a function (an id such as 10, or a window name such
                       as ctlOP) on the project's device instance, print what it shows and
                       close it again
  gui                  show the device instance and its windows in a web browser on this
                       machine: prints the address to open; Ctrl+C ends it

Options:
  --project FILE       the project file (default: mvc340-project.txt)
  --language LANG      en, de or a language id (default: en)
  --user-level 1|2     1: operator, 2: maintenance (default: 2)
  --device sim[,OPTION...]
                       the simulated device and its options, e.g. sim,password=4711,busy=2
  --online             window: connect to the device before the window opens
  --answer yes|no      the answer to the device type manager's questions (default: ask when
                       the input is a terminal, else no)
  --port N             gui: the port to listen on at 127.0.0.1 (default: a free one)
  --help               this text

)";
}

} // namespace dtmframe
