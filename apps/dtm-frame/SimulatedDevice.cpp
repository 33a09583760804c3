/*
 * Builds a simulated device from the parsed --device options and carries its variables to and from
 * a state file. The options are walked twice: the first pass gathers what the device's constructor
 * needs, the second applies state and faults to the finished device. Numeric fields pass through
 * numberOf, which ends in a UsageError through badOption when the text does not fit. Saving and
 * loading mirror each other through storedValue and deviceValue, under one fixed instance name.
 * Building the device only reads the state file; writing it back takes a separate call to
 * saveDeviceState.
 */
#include "SimulatedDevice.h"

#include "frame/ProjectStore.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <variant>

namespace dtmframe {

namespace {

// The "=" is left out when the value is empty, so "busy" and "busy=" are both reported as "busy".
[[noreturn]] void badOption(const DeviceOption& option) {
    throw UsageError("--device: \"" + option.name + (option.value.empty() ? "" : "=") +
                     option.value + "\" is no device option (see --help).");
}

// Reads the whole text as a number or throws UsageError. std::from_chars stops at the first
// character that does not belong to the number, so the comparison of end refuses "12x"; a number
// too large for the type, such as 300 for a byte, comes back as an error. lowest adds a lower
// bound where the type alone allows too much, for example 1 for a count.
template <typename Number>
Number numberOf(const DeviceOption& option, const std::string& text,
                Number lowest = std::numeric_limits<Number>::min()) {
    Number value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        value < lowest) {
        badOption(option);
    }
    return value;
}

// Text other than "all" must be a number from 0 to 255.
std::optional<std::uint8_t> commandOf(const DeviceOption& option, const std::string& text) {
    if (text == "all") {
        return frame::everyCommand;
    }
    return numberOf<std::uint8_t>(option, text);
}

// The count field at index, 1 when absent.
std::size_t countOf(const DeviceOption& option, const std::vector<std::string>& parts,
                    std::size_t index) {
    // For "code=3:6" the index 2 lies past the two fields and the count is 1; "code=3:6:4" gives
    // 4. A count written as 0 is refused.
    return parts.size() > index ? numberOf<std::size_t>(option, parts[index], 1) : 1;
}

// The device's variables in a state file: a project of one instance whose entries are the
// variables, a date as its three bytes (day, month, year - 1900).
constexpr const char* stateInstance = "simulated MVC340";

vb::Variant storedValue(const frame::sim::Value& value) {
    if (const auto* number = std::get_if<double>(&value)) {
        return vb::Variant(*number);
    }
    if (const auto* text = std::get_if<std::string>(&value)) {
        return vb::Variant(*text);
    }
    // The year must fit one byte after the subtraction, which covers 1900 to 2155: 2024 is stored
    // as 124.
    if (const auto* date = std::get_if<frame::sim::HartDate>(&value)) {
        return vb::Variant(std::vector<std::uint8_t>{static_cast<std::uint8_t>(date->day),
                                                     static_cast<std::uint8_t>(date->month),
                                                     static_cast<std::uint8_t>(date->year - 1900)});
    }
    return vb::Variant(std::get<std::vector<std::uint8_t>>(value));
}

// The stored value in the kind of the variable it belongs to; none when it is of another kind.
std::optional<frame::sim::Value> deviceValue(const vb::Variant& stored,
                                             const frame::sim::Value& kind) {
    // kind serves only as a sample of the wanted type; its content is not used. It is needed
    // because dates and byte lists are both stored as byte arrays, and only the device's own
    // variable tells them apart.
    if (std::holds_alternative<double>(kind) && stored.type() == vb::VarType::Double) {
        return stored.asDouble();
    }
    if (std::holds_alternative<std::string>(kind) && stored.type() == vb::VarType::String) {
        return stored.asString();
    }
    if (stored.type() != vb::VarType::ByteArray) {
        return std::nullopt;
    }
    const std::vector<std::uint8_t>& bytes = stored.asBytes();
    if (std::holds_alternative<frame::sim::HartDate>(kind)) {
        if (bytes.size() != 3) {
            return std::nullopt;
        }
        // The reverse of storedValue: the bytes 24, 12, 124 become day 24, month 12, year 2024.
        return frame::sim::HartDate{bytes[0], bytes[1], bytes[2] + 1900};
    }
    return bytes;
}

// Sets the variables that the file names; the others keep the values the device was made with.
// They are set one by one, so an error leaves the earlier ones changed. makeSimulatedDevice lets
// the exception pass and its device is destroyed with it.
void loadDeviceState(frame::SimulatedMvc340& device, const std::filesystem::path& file) {
    frame::ProjectStore store(file);
    if (!store.load()) {
        return; // a device that starts fresh
    }
    const frame::ProjectPropertyBag* bag = store.findInstance(stateInstance);
    // A file that was loaded but lacks this instance is an error, so that a wrong file is reported
    // instead of starting a fresh device.
    if (!bag) {
        throw std::runtime_error(file.string() + " holds no state of a simulated MVC340.");
    }
    for (const auto& [name, stored] : bag->values()) {
        std::optional<frame::sim::Value> value;
        try {
            // The variable's present value is fetched for its type. An unknown name arrives as
            // std::out_of_range and is turned into a message that names the file.
            value = deviceValue(stored, device.variable(name));
        } catch (const std::out_of_range&) {
            throw std::runtime_error(file.string() + ": the simulated MVC340 has no variable \"" +
                                     name + "\".");
        }
        if (!value) {
            throw std::runtime_error(file.string() + ": the variable \"" + name +
                                     "\" holds a value of another kind.");
        }
        device.setVariable(name, *std::move(value));
    }
}

} // namespace

// The last "state" option wins here, while makeSimulatedDevice loads the file of each one in turn.
std::optional<std::filesystem::path> deviceStateFile(const std::vector<DeviceOption>& options) {
    std::optional<std::filesystem::path> file;
    for (const DeviceOption& option : options) {
        if (option.name == "state") {
            file = option.value;
        }
    }
    return file;
}

// The bag starts empty and the store is not loaded first, so variables that only the old file held
// are not carried over.
void saveDeviceState(frame::SimulatedMvc340& device, const std::filesystem::path& file) {
    frame::ProjectPropertyBag bag;
    for (const auto& [name, value] : device.variables()) {
        bag.WriteProperty(name, storedValue(value), vb::Variant());
    }
    frame::ProjectStore store(file);
    store.setInstance(stateInstance, std::move(bag));
    store.save();
}

std::unique_ptr<frame::SimulatedMvc340>
makeSimulatedDevice(const std::vector<DeviceOption>& options,
                    const std::filesystem::path& programFolder, os::MessageLoop& loop) {
    frame::SimulatedMvc340Options made;
    // These two settings go into the constructor's options, so they must be known before the
    // device exists, wherever they stand in the list. When one is repeated, the last value counts.
    for (const DeviceOption& option : options) {
        if (option.name == "password") {
            made.password = numberOf<std::int32_t>(option, option.value);
        } else if (option.name == "selftest") {
            made.selfTestTime = std::chrono::milliseconds(numberOf<int>(option, option.value, 0));
        }
    }
    auto device = std::make_unique<frame::SimulatedMvc340>(programFolder, made, loop);
    for (const DeviceOption& option : options) {
        const std::vector<std::string> parts = splitAt(option.value, ':');
        if (option.name == "password" || option.name == "selftest") {
            continue;
        }
        // The path is taken from the whole value and not from parts, because a path may itself
        // hold a colon, as in a Windows drive letter.
        if (option.name == "state") {
            if (option.value.empty()) {
                badOption(option);
            }
            loadDeviceState(*device, option.value);
            continue;
        }
        if (option.name == "busy" && parts.size() == 1) {
            // The checks of the field count in these conditions guard the indexing of parts. They
            // also send an option with a known name but the wrong number of fields, such as
            // "busy=1:2", to badOption at the end of the chain.
            device->injectBusy(numberOf<std::size_t>(option, parts[0], 1));
        } else if ((option.name == "code" || option.name == "warning") && parts.size() >= 2 &&
                   parts.size() <= 3) {
            // "code=3:6:2" makes the next two transactions of command 3 answer with response code
            // 6. "warning" has the same fields and differs only in the last argument.
            device->injectResponseCode(commandOf(option, parts[0]),
                                       numberOf<std::uint8_t>(option, parts[1]),
                                       countOf(option, parts, 2),
                                       option.name == "code" ? frame::InjectedCode::refused
                                                             : frame::InjectedCode::executed);
        } else if (option.name == "short" && parts.size() >= 2 && parts.size() <= 3) {
            // The byte count has no lower bound of 1, so "short=3:0" is accepted; the repeat count
            // still has to be at least 1.
            device->injectShortData(commandOf(option, parts[0]),
                                    numberOf<std::size_t>(option, parts[1]),
                                    countOf(option, parts, 2));
        } else if (option.name == "no-answer" && parts.size() <= 2) {
            // There is no field between command and count, so the count stands at index 1 here and
            // not at 2.
            device->injectNoAnswer(commandOf(option, parts[0]), countOf(option, parts, 1));
        } else if (option.name == "delay" && parts.size() == 1) {
            device->setDelay(std::chrono::milliseconds(numberOf<int>(option, parts[0], 0)));
        } else {
            badOption(option);
        }
    }
    return device;
}

std::string deviceOptionsText() {
    // The text is printed as it stands, with its line breaks and indentation. Names, fields and
    // the default of 3000 are written out by hand, so a change to the options in
    // makeSimulatedDevice must be repeated here.
    return R"(  Device options (after sim, separated by commas):
    password=N         the device's write-protection password (a number)
    selftest=MS        the self test (command 41) runs MS milliseconds (default: 3000)
    busy=N             the next N answers are "busy"
    code=CMD:CODE[:N]  the next N transactions of command CMD are refused with response code
    warning=CMD:CODE[:N]
                       ... are executed and answered with response code CODE
    short=CMD:BYTES[:N]
                       ... are answered with only the first BYTES data bytes
    no-answer=CMD[:N]  ... get no answer
    delay=MS           every answer takes MS milliseconds (the channel waits at most 2000)
                       (CMD is a command number or "all")
    state=FILE         the device keeps its variables in FILE between runs (without it every
                       run starts with a factory-new device)
)";
}

} // namespace dtmframe
