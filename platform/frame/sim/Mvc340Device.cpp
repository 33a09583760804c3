/*
 * Answers commands out of a table of named variables, while flow, totals and outputs follow the
 * message loop's clock. A command first brings the totals up to date, then is looked up among the
 * plain blocks, the indexed blocks and last the handlers, so a block takes precedence over a
 * handler of the same number. Flow is computed from the time when it is needed; the totals are
 * stored and grow by integration. Output levels and status bits are derived afresh from flow and
 * settings at each query. Code that changes a variable affecting the flow must catch up first, or
 * the elapsed time is counted with the new value.
 */
#include "frame/sim/Mvc340Device.h"

#include "frame/sim/Mvc340Tables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>

namespace frame::sim {

namespace {

using std::chrono::milliseconds;

// Steps of the totalizers' integration of the flow.
constexpr milliseconds integrationStep{100};
constexpr double millisecondsPerHour = 3'600'000.0;

// Flow velocities that make the sensor's upper limit and its smallest span, m/s.
constexpr double sensorVelocityLimit = 12;
// Used as a ratio to the limit: the smallest span is 0.3 / 12, one fortieth of the sensor's upper
// limit.
constexpr double sensorVelocitySpan = 0.3;

// The HART volume unit of the pulse unit indexes 0 to 11 of the per-volume pulse outputs.
constexpr std::array<std::uint8_t, 12> pulseVolumeUnits{40,  41,  42,  43,  46,  110,
                                                        111, 112, 113, 124, 236, 242};
constexpr int firstPulseTimeUnit = 12; // 12 s, 13 min, 14 h, 15 d, 16 the user's time unit
// Indexed by the unit minus 12, so unit 13 gives 60 s. Unit 16 lies past the end and makes
// output() take the user's factor instead.
constexpr std::array<double, 4> pulseTimeSeconds{1, 60, 3600, 86400};

// Bits of the field device status byte.
constexpr std::uint8_t deviceMalfunction = 0x80;
constexpr std::uint8_t configChanged = 0x40;
constexpr std::uint8_t moreStatusAvailable = 0x10;
constexpr std::uint8_t loopCurrentFixed = 0x08;
constexpr std::uint8_t loopCurrentSaturated = 0x04;
constexpr std::uint8_t primaryVariableOutOfLimits = 0x01;

// Bytes of the additional status of command 48 that the device sets itself.
constexpr std::size_t fatalErrorByte = 0; // bit 7: a fatal error of the device
constexpr std::uint8_t fatalErrorBit = 0x80;
constexpr std::size_t outputsSaturatedByte = 8; // bit 0 output 1, bit 1 output 2, bit 2 output 3
constexpr std::size_t outputsFixedByte = 11;

} // namespace

// The initializers rely on the members' declaration order: the settings must be in place before
// their identity is read, and the start time before it is copied. The loop is held by reference
// and must outlive the device.
Mvc340Device::Mvc340Device(DeviceSettings settings, os::MessageLoop& loop)
    : m_settings(std::move(settings)), m_loop(loop),
      m_variables(factoryVariables(m_settings.identity)), m_start(loop.clock().now()),
      m_updated(m_start) {}

milliseconds Mvc340Device::now() const {
    return m_loop.clock().now();
}

CommandAnswer Mvc340Device::execute(std::uint8_t command,
                                    const std::vector<std::uint8_t>& request) {
    // Must come before the command runs, so that a write to the zero correction or a totalizer
    // reset does not act on time that has already passed.
    catchUp();
    if (auto answer = executeBlock(command, request)) {
        return *answer;
    }
    if (auto answer = executeIndexed(command, request)) {
        return *answer;
    }
    using Handler = CommandAnswer (Mvc340Device::*)(const std::vector<std::uint8_t>&);
    static const std::map<std::uint8_t, Handler> handlers{
        {0, &Mvc340Device::identify},
        {1, &Mvc340Device::readPrimaryVariable},
        {2, &Mvc340Device::readCurrentAndPercent},
        {14, &Mvc340Device::readSensorInformation},
        {15, &Mvc340Device::readOutputInformation},
        {33, &Mvc340Device::readDeviceVariables},
        {35, &Mvc340Device::writeRangeValues},
        {36, &Mvc340Device::setUpperRangeValue},
        {38, &Mvc340Device::resetConfigurationChanged},
        {41, &Mvc340Device::selfTest},
        {42, &Mvc340Device::masterReset},
        {43, &Mvc340Device::setZero},
        {44, &Mvc340Device::writeFlowUnits},
        {48, &Mvc340Device::readAdditionalStatus},
        {51, &Mvc340Device::writeVariableAssignments},
        {53, &Mvc340Device::writeVariableUnits},
        {62, &Mvc340Device::readAnalogOutputs},
        {66, &Mvc340Device::fixAnalogOutput},
        {136, &Mvc340Device::controlTotalizers},
        {137, &Mvc340Device::resetTotalizers},
        {150, &Mvc340Device::switchProtection},
        {151, &Mvc340Device::calibrate},
        {152, &Mvc340Device::quitErrors},
    };
    const auto handler = handlers.find(command);
    if (handler == handlers.end()) {
        return {responseCode::notImplemented, {}};
    }
    return (this->*handler->second)(request);
}

std::optional<CommandAnswer> Mvc340Device::executeBlock(std::uint8_t command,
                                                        const std::vector<std::uint8_t>& request) {
    for (const Block& block : blocks()) {
        // A block without a read or a write command holds an empty optional here, which equals no
        // command number. A read ignores its request data.
        if (block.read == command) {
            DataWriter out;
            encode(block.readLayout, m_variables, out);
            return CommandAnswer{responseCode::success, out.take()};
        }
        if (block.write == command) {
            // The write layout may be narrower than the read one: command 130 reads the tube
            // diameter and a shared mode byte, while 131 takes the diameter alone.
            const Layout& layout = block.writeLayout.empty() ? block.readLayout : block.writeLayout;
            if (auto refused = refuseWrite(request, byteLength(layout))) {
                return refused;
            }
            return takeWrite(layout, request, std::nullopt);
        }
    }
    return std::nullopt;
}

std::optional<CommandAnswer>
Mvc340Device::executeIndexed(std::uint8_t command, const std::vector<std::uint8_t>& request) {
    for (const IndexedBlock& block : indexedBlocks()) {
        const bool isRead = block.read == command;
        if (!isRead && block.write != command) {
            continue;
        }
        if (request.empty()) {
            return CommandAnswer{responseCode::tooFewDataBytes, {}};
        }
        const int item = request[0];
        // Looked up early but judged late for writes: a short request or the write protection is
        // reported before an unknown item. The layout functions therefore have to cope with any
        // item byte.
        const bool known = inIntervals(block.items, item);
        if (isRead) {
            if (!known) {
                return CommandAnswer{responseCode::invalidSelection, {}};
            }
            DataWriter out;
            out.uint8(static_cast<std::uint32_t>(item));
            encode(block.readLayout(item), m_variables, out);
            return CommandAnswer{responseCode::success, out.take()};
        }
        // Command 143 has its own layout without the pulse value, which command 159 writes;
        // command 139 has none and reuses the layout of its read.
        const Layout layout = block.writeLayout ? block.writeLayout(item) : block.readLayout(item);
        if (auto refused = refuseWrite(request, 1 + byteLength(layout))) {
            return refused;
        }
        if (!known) {
            return CommandAnswer{responseCode::invalidSelection, {}};
        }
        return takeWrite(layout, request, static_cast<std::uint8_t>(item));
    }
    return std::nullopt;
}

CommandAnswer Mvc340Device::takeWrite(const Layout& layout,
                                      const std::vector<std::uint8_t>& request,
                                      std::optional<std::uint8_t> item) {
    DataReader in(request);
    if (item) {
        // Skips the item number, which the layout does not contain; without this each value would
        // be read one byte too early.
        in.uint8();
    }
    const Taken taken = decode(layout, in);
    // All values are checked before the first is stored, so a refused request leaves the variables
    // and the configuration flag as they were.
    if (const std::uint8_t code = check(layout, taken); code != responseCode::success) {
        return CommandAnswer{code, {}};
    }
    store(taken, m_variables);
    configurationChanged();
    DataWriter out;
    if (item) {
        out.uint8(*item);
    }
    // Encoded from the variables and not copied from the request, so the master sees what was
    // really stored. Surplus request bytes are not echoed.
    encode(layout, m_variables, out);
    return CommandAnswer{responseCode::success, out.take()};
}

std::optional<CommandAnswer> Mvc340Device::refuseWrite(const std::vector<std::uint8_t>& request,
                                                       std::size_t needed) const {
    // The length is tested first, so a short request is answered as such even while the device is
    // protected. Longer requests pass.
    if (request.size() < needed) {
        return CommandAnswer{responseCode::tooFewDataBytes, {}};
    }
    if (m_variables.flag("write_protect")) {
        return CommandAnswer{responseCode::writeProtected, {}};
    }
    return std::nullopt;
}

void Mvc340Device::configurationChanged() {
    m_variables.set("config_changed", 1.0);
}

bool Mvc340Device::answersAt(std::uint8_t address) const {
    return m_variables.byte("polling_address") == address;
}

// The reference shows the live table: totals seen through it move on when a later call catches up,
// not by themselves.
const DeviceVariables& Mvc340Device::variables() {
    catchUp();
    return m_variables;
}

void Mvc340Device::setVariable(std::string_view name, Value value) {
    catchUp();
    m_variables.set(name, std::move(value));
}

void Mvc340Device::catchUp() {
    const milliseconds until = now();
    // Stands before the early return, so a due self test ends even when no time is left to
    // integrate.
    finishSelfTest();
    if (until <= m_updated) {
        return;
    }
    if (m_variables.flag("totalizer_running")) {
        double positive = m_variables.number("positive_total");
        double negative = m_variables.number("negative_total");
        // Steps start at the last update and the final one may be shorter: 250 ms are taken as
        // 100, 100 and 50. The work grows with the gap, 36,000 steps for an hour.
        for (milliseconds from = m_updated; from < until;) {
            const milliseconds to = std::min(from + integrationStep, until);
            // Trapezoidal rule, the mean of the flows at both ends times the duration. A steady
            // 100 m3/h over 100 ms adds about 0.00278 m3. A step in which the flow changes sign
            // goes with its net volume to one total.
            const double volume = (flowAt(from) + flowAt(to)) / 2 *
                                  static_cast<double>((to - from).count()) / millisecondsPerHour;
            (volume >= 0 ? positive : negative) += std::abs(volume);
            from = to;
        }
        m_variables.set("positive_total", positive);
        m_variables.set("negative_total", negative);
    }
    // Moves on even while the totalizers are stopped, so that the pause is not added once they run
    // again.
    m_updated = until;
}

double Mvc340Device::rawFlowAt(milliseconds time) const {
    const double mean = m_variables.number("flow_mean");
    const double amplitude = m_variables.number("flow_amplitude");
    const double period = m_variables.number("flow_period");
    // A period of zero would divide by zero below; the flow is then constant.
    if (amplitude == 0 || period <= 0) {
        return mean;
    }
    // The phase counts from the device's creation. With the factory values the flow is 110 m3/h
    // after 15 s and 90 after 45 s. Changing the period shifts the phase at once, as no phase is
    // stored.
    const double seconds = static_cast<double>((time - m_start).count()) / 1000.0;
    return mean + amplitude * std::sin(2 * std::numbers::pi * seconds / period);
}

double Mvc340Device::flowAt(milliseconds time) const {
    return rawFlowAt(time) - m_variables.number("zero_offset");
}

UserUnits Mvc340Device::userUnits() const {
    return {m_variables.number("user_volume_factor"), m_variables.number("user_time_factor")};
}

double Mvc340Device::flowUnitFactor() const {
    // A unit code without a conversion counts as m3/h, so callers can divide by the result.
    return cubicMetresPerHour(m_variables.byte("flow_units"), userUnits()).value_or(1.0);
}

double Mvc340Device::volumeUnitFactor() const {
    return cubicMetres(m_variables.byte("total_units"), userUnits()).value_or(1.0);
}

double Mvc340Device::sensorUpperLimit() const {
    // An unknown index counts as 200 mm. That size has a cross-section of about 0.0314 m2, which
    // at 12 m/s makes about 1357 m3/h.
    const double diameter = tubeDiameter(m_variables.byte("tube_diameter")).value_or(200) / 1000;
    return sensorVelocityLimit * std::numbers::pi * diameter * diameter / 4 * 3600;
}

double Mvc340Device::sensorMinimumSpan() const {
    return sensorUpperLimit() * sensorVelocitySpan / sensorVelocityLimit;
}

double Mvc340Device::percentOfRange() const {
    const double lower = m_variables.number("lower_range_value");
    const double span = m_variables.number("upper_range_value") - lower;
    // Not limited to 0 to 100: reverse flow goes negative and excess flow beyond 100. With the
    // factory range, 100 m3/h is about 29.6 percent.
    return span == 0 ? 0 : (flowNow() - lower) / span * 100;
}

double Mvc340Device::variableValue(std::uint8_t code) const {
    switch (code) {
    case 0:
        return rawFlowAt(now()) / flowUnitFactor();
    case 1:
        return flowNow() / flowUnitFactor();
    case 2:
        return m_variables.number("positive_total") / volumeUnitFactor();
    case 3:
        return m_variables.number("negative_total") / volumeUnitFactor();
    default:
        return (m_variables.number("positive_total") - m_variables.number("negative_total")) /
               volumeUnitFactor();
    }
}

std::uint8_t Mvc340Device::variableUnit(std::uint8_t code) const {
    return m_variables.byte(code <= 1 ? "flow_units" : "total_units");
}

bool Mvc340Device::multidrop() const {
    return m_variables.byte("polling_address") != 0;
}

Mvc340Device::OutputLevel Mvc340Device::output(int number) const {
    OutputLevel out;
    out.fixed = m_variables.flag(numbered("output_fixed", number));
    const double fixedPercent = m_variables.number(numbered("fixed_level", number));
    if (number == 1) {
        // Multidrop parks the current at 4 mA and overrides a level fixed by command. It counts as
        // fixed, so the status reports it too.
        if (multidrop()) {
            return {4.0, false, true};
        }
        const double zero = m_variables.number("current_zero");
        const double span = m_variables.number("current_full") - zero;
        const double percent = out.fixed ? fixedPercent : percentOfRange();
        const double wanted = zero + span * percent / 100;
        const double low = zero - span * 0.0125; // 3.8 mA below a range of 4 to 20 mA
        // The maximum may be set below the lower bound, for example 8 mA with a range of 16 to 20
        // mA. std::clamp requires ordered bounds, so the upper one is raised to the lower.
        out.level = std::clamp(wanted, low, std::max(low, m_variables.number("current_max")));
        // The exact comparison works because clamp returns a value within the bounds unchanged.
        out.saturated = out.level != wanted;
        return out;
    }
    const double highest = highestPulseFrequency(number);
    double wanted = 0;
    if (out.fixed) {
        wanted = fixedPercent / 100 * highest;
    } else {
        const double value = m_variables.number(numbered("pulse_value", number));
        const int unit = m_variables.byte(numbered("pulse_unit", number));
        // Reverse flow yields no pulses.
        const double flow = std::max(0.0, flowNow());
        if (m_variables.byte(numbered("pulse_type", number)) == 1) {
            if (unit < firstPulseTimeUnit) {
                const std::uint8_t code = pulseVolumeUnits[static_cast<std::size_t>(unit)];
                const double volume = cubicMetres(code, userUnits()).value_or(1.0);
                // Pulses per volume: 36 m3/h is 0.01 m3/s, which at 100 pulses per m3 makes 1 Hz.
                // A time unit with this type leaves the output at 0 Hz.
                wanted = flow / 3600 / volume * value;
            }
        } else if (unit >= firstPulseTimeUnit) {
            const std::size_t index = static_cast<std::size_t>(unit - firstPulseTimeUnit);
            const double seconds = index < pulseTimeSeconds.size()
                                       ? pulseTimeSeconds[index]
                                       : m_variables.number("user_time_factor");
            const double fullScale = m_variables.number("upper_range_value");
            // Pulses per time at full scale, reduced in proportion to the flow: 1000 per second at
            // 338.4 m3/h gives about 295.5 Hz at 100 m3/h. The lower range value plays no part.
            wanted = fullScale > 0 && seconds > 0 ? value / seconds * flow / fullScale : 0;
        }
    }
    out.level = std::clamp(wanted, 0.0, highest);
    out.saturated = out.level != wanted;
    return out;
}

std::vector<std::uint8_t> Mvc340Device::additionalStatus() const {
    std::vector<std::uint8_t> status = m_variables.bytes("additional_status");
    // Fixes the answer's length whatever was stored. The bits below go into this copy alone, so
    // they vanish with their cause while the latched ones stay.
    status.resize(additionalStatusSize, 0);
    for (int number = 1; number <= 3; ++number) {
        const OutputLevel out = output(number);
        const auto bit = static_cast<std::uint8_t>(1U << (number - 1));
        if (out.saturated) {
            status[outputsSaturatedByte] |= bit;
        }
        if (out.fixed) {
            status[outputsFixedByte] |= bit;
        }
    }
    return status;
}

std::uint8_t Mvc340Device::deviceStatus() {
    // Comes first, because ending a due self test can change the status read next.
    catchUp();
    const std::vector<std::uint8_t> status = additionalStatus();
    const OutputLevel current = output(1);
    std::uint8_t bits = 0;
    if ((status[fatalErrorByte] & fatalErrorBit) != 0) {
        bits |= deviceMalfunction;
    }
    if (m_variables.flag("config_changed")) {
        bits |= configChanged;
    }
    // Counts the bits for fixed and saturated outputs as well, so a healthy device in multidrop
    // mode still reports more status.
    if (std::any_of(status.begin(), status.end(), [](std::uint8_t b) { return b != 0; })) {
        bits |= moreStatusAvailable;
    }
    // The loop bits describe output 1; a fixed or saturated pulse output shows up through the
    // more-status bit.
    if (current.fixed) {
        bits |= loopCurrentFixed;
    }
    if (current.saturated) {
        bits |= loopCurrentSaturated;
    }
    // Compares the magnitude after the zero correction, so strong reverse flow sets the bit too.
    // The limit is the tube's, not the configured range.
    if (std::abs(flowNow()) > sensorUpperLimit()) {
        bits |= primaryVariableOutOfLimits;
    }
    return bits;
}

} // namespace frame::sim
