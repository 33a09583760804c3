#include "SimulatedDevice.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace dtmframe {

namespace {

[[noreturn]] void badOption(const DeviceOption& option) {
    throw UsageError("--device: \"" + option.name + (option.value.empty() ? "" : "=") +
                     option.value + "\" is no device option (see --help).");
}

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

std::optional<std::uint8_t> commandOf(const DeviceOption& option, const std::string& text) {
    if (text == "all") {
        return frame::everyCommand;
    }
    return numberOf<std::uint8_t>(option, text);
}

// The count field at index, 1 when absent.
std::size_t countOf(const DeviceOption& option, const std::vector<std::string>& parts,
                    std::size_t index) {
    return parts.size() > index ? numberOf<std::size_t>(option, parts[index], 1) : 1;
}

} // namespace

std::unique_ptr<frame::SimulatedMvc340>
makeSimulatedDevice(const std::vector<DeviceOption>& options,
                    const std::filesystem::path& programFolder, os::MessageLoop& loop) {
    frame::SimulatedMvc340Options made;
    for (const DeviceOption& option : options) {
        if (option.name == "password") {
            made.password = numberOf<std::int32_t>(option, option.value);
        }
    }
    auto device = std::make_unique<frame::SimulatedMvc340>(programFolder, made, loop);
    for (const DeviceOption& option : options) {
        const std::vector<std::string> parts = splitAt(option.value, ':');
        if (option.name == "password") {
            continue;
        }
        if (option.name == "busy" && parts.size() == 1) {
            device->injectBusy(numberOf<std::size_t>(option, parts[0], 1));
        } else if ((option.name == "code" || option.name == "warning") && parts.size() >= 2 &&
                   parts.size() <= 3) {
            device->injectResponseCode(commandOf(option, parts[0]),
                                       numberOf<std::uint8_t>(option, parts[1]),
                                       countOf(option, parts, 2),
                                       option.name == "code" ? frame::InjectedCode::refused
                                                             : frame::InjectedCode::executed);
        } else if (option.name == "short" && parts.size() >= 2 && parts.size() <= 3) {
            device->injectShortData(commandOf(option, parts[0]),
                                    numberOf<std::size_t>(option, parts[1]),
                                    countOf(option, parts, 2));
        } else if (option.name == "no-answer" && parts.size() <= 2) {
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
    return R"(  Device options (after sim, separated by commas):
    password=N         the device's write-protection password (a number)
    busy=N             the next N answers are "busy"
    code=CMD:CODE[:N]  the next N transactions of command CMD are refused with response code
    warning=CMD:CODE[:N]
                       ... are executed and answered with response code CODE
    short=CMD:BYTES[:N]
                       ... are answered with only the first BYTES data bytes
    no-answer=CMD[:N]  ... get no answer
    delay=MS           every answer takes MS milliseconds
                       (CMD is a command number or "all")
)";
}

} // namespace dtmframe
