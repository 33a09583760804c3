#pragma once

#include "frame/DeviceBackEnd.h"
#include "frame/sim/DeviceVariables.h"
#include "frame/sim/Mvc340Device.h"
#include "os/MessageLoop.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace frame {

// How a SimulatedMvc340 is made.
struct SimulatedMvc340Options {
    // The password that switches the write protection of command 150 off. There is none unless
    // the creator sets one: a device without a password keeps the protection once it is on.
    std::optional<std::int32_t> password;
    std::uint32_t deviceId = 0x12D687; // the 24-bit device identification number
    // How long the zero calibration of command 151 runs.
    std::chrono::milliseconds calibrationTime{5000};
    // How long the self test of command 41 runs: "selftest over" of command 48 is cleared when
    // it starts and set again when it ends.
    std::chrono::milliseconds selfTestTime{3000};
    // Device variables that start with other values than the factory's, by name (the names and
    // kinds of sim::factoryVariables); an unknown name or a value of another kind is refused.
    std::map<std::string, sim::Value> variables;
};

// How an injected response code is answered.
enum class InjectedCode {
    refused,  // the command is not executed; the answer carries the code and no data (an error)
    executed, // the command is executed and answered with its data under the code (a warning)
};

// Selects every command for a fault.
inline constexpr std::optional<std::uint8_t> everyCommand = std::nullopt;

// A simulated MVC340 behind the frame's HART channel. It answers every command the DTM uses
// from its own table of device variables (see sim::Mvc340Device): it reports the DTM identity of
// "XMLData/DTMInformation.xml" in command 0, keeps what is written, lets the measured flow and
// the totalizers move with the message loop's clock, runs the zero calibration of command 151
// and keeps the write protection of command 150 with the password its creator gave it.
//
// The test's side: faults to inject on the next transactions (busy answers, a response code,
// short data, no answer, a delay), the variables to inspect or change, and the requests
// received.
class SimulatedMvc340 final : public DeviceBackEnd {
public:
    // One request as received.
    struct Request {
        std::uint8_t command = 0;
        std::vector<std::uint8_t> data;

        friend bool operator==(const Request&, const Request&) = default;
    };

    // Reads the identity from "XMLData/DTMInformation.xml" below programFolder;
    // std::runtime_error when the file is missing or does not name the identity, and
    // std::out_of_range or std::invalid_argument for an initial variable the device refuses.
    // The loop outlives the device; its clock moves the flow, the totalizers and the calibration.
    explicit SimulatedMvc340(const std::filesystem::path& programFolder,
                             SimulatedMvc340Options options = {},
                             os::MessageLoop& loop = os::MessageLoop::current());

    // The identity of command 0 and the device's tag when the device answers at the short
    // address (its polling address, 0 from the factory); faults do not apply to it.
    std::optional<DeviceIdentity> connect(uint8_t shortAddress) override;
    std::optional<HartAnswer> transact(uint8_t command,
                                       const std::vector<uint8_t>& request) override;
    // The device keeps its state: a link that ends changes nothing in it.
    void disconnect() override {}

    // Faults. Each applies to the next count transactions of its command (or of every command),
    // in the order injected; a transaction meets at most one fault, the first that applies.
    // A count of 0 injects nothing.
    // Busy answers (32, no data, nothing executed) to any command.
    void injectBusy(std::size_t count);
    void injectResponseCode(std::optional<std::uint8_t> command, std::uint8_t code,
                            std::size_t count = 1, InjectedCode how = InjectedCode::refused);
    // Answers cut to their first keptBytes data bytes (the command is executed).
    void injectShortData(std::optional<std::uint8_t> command, std::size_t keptBytes,
                         std::size_t count = 1);
    // No answer at all (nothing executed); one that applies to command 0 also leaves a connect
    // (the identification) without answer.
    void injectNoAnswer(std::optional<std::uint8_t> command, std::size_t count = 1);
    // The time every answer takes on the link, until changed or cleared.
    void setDelay(std::chrono::milliseconds delay) { m_delay = delay; }
    // Drops the faults not yet used and the delay.
    void clearFaults();

    // Inspection. A device variable by name as it is now (the totalizers brought up to the
    // clock); std::out_of_range for a name the device lacks, std::invalid_argument when a
    // typed getter meets another kind of value.
    const sim::Value& variable(std::string_view name);
    // Every device variable by name as it is now, as SimulatedMvc340Options::variables takes
    // them: what a device keeps between two runs.
    std::map<std::string, sim::Value> variables();
    double number(std::string_view name);
    std::string text(std::string_view name);
    sim::HartDate date(std::string_view name);
    std::vector<std::uint8_t> bytes(std::string_view name);
    // Changes a variable as the process or the device itself would (a status bit, the flow).
    void setVariable(std::string_view name, sim::Value value);
    // Every transaction's request, in the order received; the password bytes of command 150
    // masked (recordedRequest).
    const std::vector<Request>& requests() const { return m_requests; }

private:
    struct Fault {
        enum class Kind { busy, responseCode, shortData, noAnswer };
        Kind kind = Kind::busy;
        std::optional<std::uint8_t> command; // none: every command
        std::size_t remaining = 0;
        std::uint8_t code = 0;
        InjectedCode how = InjectedCode::refused;
        std::size_t keptBytes = 0;
    };

    void addFault(Fault fault);
    // The first fault that applies to the command, used once; none when no fault applies.
    std::optional<Fault> takeFault(std::uint8_t command);

    sim::Mvc340Device m_device;
    std::vector<Fault> m_faults;
    std::chrono::milliseconds m_delay{0};
    std::vector<Request> m_requests;
};

} // namespace frame
