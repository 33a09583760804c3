// The commands of the MVC340 that the tables of blocks do not cover: identity, measured values,
// range and units, status, outputs, totalizers, write protection and calibration.

#include "frame/sim/Mvc340Device.h"

#include "frame/sim/Mvc340Tables.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace frame::sim {

namespace {

constexpr std::uint8_t expansionCode = 254; // byte 0 of command 0
// Codes 0 and 1 are flows and take flow units; 2 to 4 take the units of totals.
constexpr std::uint8_t highestVariableCode = 4;
constexpr std::size_t slotsPerRequest = 4; // of commands 33 and 62
constexpr std::uint8_t selfTestOverByte = 3;
constexpr std::uint8_t selfTestOverBit = 0x08;
constexpr std::size_t latchedStatusBytes = 6; // bytes 0 to 5 of command 48, cleared by 152
constexpr double fixedPercentLimit = 110;
constexpr double highestFixedCurrent = 25; // mA

// Action codes and states of the zero calibration (command 151).
constexpr std::uint8_t exitCalibration = 0;
constexpr std::uint8_t startCalibration = 1;
constexpr std::uint8_t storeCalibration = 2;
constexpr std::uint8_t calibrationStateAsked = 3;
// Lies outside the 0 to 99 that a running calibration reports, so it cannot be taken for a
// percentage.
constexpr std::uint8_t calibrationFinished = 255;

// The answer of commands 33 and 62: one slot of 6 bytes (the code, a unit and a value) for
// each of up to four codes that the request asks for, or invalid selection when it asks for one
// that is not known.
template <typename Known, typename Slot>
CommandAnswer answerSlots(const std::vector<std::uint8_t>& request, Known known, Slot slot) {
    if (request.empty()) {
        return {responseCode::tooFewDataBytes, {}};
    }
    const auto end =
        request.begin() + static_cast<std::ptrdiff_t>(std::min(request.size(), slotsPerRequest));
    // The codes are tested before the first slot is written, so one unknown code refuses the whole
    // request instead of giving a partial answer. Codes after the fourth are neither tested nor
    // answered.
    if (!std::all_of(request.begin(), end, known)) {
        return {responseCode::invalidSelection, {}};
    }
    DataWriter out;
    for (auto code = request.begin(); code != end; ++code) {
        const auto [unit, value] = slot(*code);
        out.uint8(*code);
        out.uint8(unit);
        out.float32(value);
    }
    return {responseCode::success, out.take()};
}

// NaN becomes 0 and other values are limited to 2^24 - 1, the largest that three bytes hold; the
// cast drops a fraction, so 12.7 gives 12.
std::uint32_t unsigned24(double value) {
    return std::isnan(value) ? 0 : static_cast<std::uint32_t>(std::clamp(value, 0.0, 16777215.0));
}

CommandAnswer withoutData(std::uint8_t code) {
    return {code, {}};
}

// Moves the bytes out of the writer, so nothing can be added to the answer afterwards.
CommandAnswer answered(DataWriter& out, std::uint8_t code = responseCode::success) {
    return {code, out.take()};
}

} // namespace

CommandAnswer Mvc340Device::identify(const std::vector<std::uint8_t>& /*request*/) {
    const DeviceVariables& v = m_variables;
    DataWriter out;
    out.uint8(expansionCode);
    out.uint8(v.byte("manufacturer_id"));
    out.uint8(v.byte("device_type"));
    out.uint8(v.byte("request_preambles"));
    out.uint8(v.byte("universal_revision"));
    out.uint8(v.byte("device_revision"));
    out.uint8(v.byte("software_revision"));
    // The revision takes the upper five bits and the signaling code the lower three: revision 2
    // with code 1 gives 0x11. The masks keep one from running into the other.
    out.uint8(static_cast<std::uint32_t>((v.byte("hardware_revision") & 0x1FU) << 3) |
              (v.byte("physical_signaling") & 0x07U));
    out.uint8(v.byte("device_flags"));
    out.uint24(unsigned24(v.number("device_id")));
    return answered(out);
}

CommandAnswer Mvc340Device::readPrimaryVariable(const std::vector<std::uint8_t>& /*request*/) {
    const std::uint8_t code = m_variables.byte("pv_code");
    DataWriter out;
    out.uint8(variableUnit(code));
    out.float32(static_cast<float>(variableValue(code)));
    return answered(out);
}

CommandAnswer Mvc340Device::readCurrentAndPercent(const std::vector<std::uint8_t>& /*request*/) {
    DataWriter out;
    out.float32(static_cast<float>(output(1).level));
    out.float32(static_cast<float>(percentOfRange()));
    return answered(out);
}

CommandAnswer Mvc340Device::readSensorInformation(const std::vector<std::uint8_t>& /*request*/) {
    const double factor = flowUnitFactor();
    DataWriter out;
    out.uint24(unsigned24(m_variables.number("sensor_serial_number")));
    out.uint8(m_variables.byte("flow_units"));
    // The limits are held in cubic metres per hour, and dividing by the factor gives them in the
    // flow units sent above: with a factor of 3.6, a limit of 36 goes out as 10.
    out.float32(static_cast<float>(sensorUpperLimit() / factor));
    out.float32(static_cast<float>(-sensorUpperLimit() / factor)); // the flow runs both ways
    out.float32(static_cast<float>(sensorMinimumSpan() / factor));
    return answered(out);
}

CommandAnswer Mvc340Device::readOutputInformation(const std::vector<std::uint8_t>& /*request*/) {
    const DeviceVariables& v = m_variables;
    const double factor = flowUnitFactor();
    DataWriter out;
    out.uint8(v.byte("alarm_select"));
    out.uint8(v.byte("transfer_function"));
    out.uint8(v.byte("flow_units"));
    // Converts back what writeRangeValues() stored in cubic metres per hour, so a change of
    // flow_units alters the numbers sent but not the range itself.
    out.float32(static_cast<float>(v.number("upper_range_value") / factor));
    out.float32(static_cast<float>(v.number("lower_range_value") / factor));
    out.float32(static_cast<float>(v.number("damping")));
    out.uint8(v.byte("write_protect"));
    out.uint8(v.byte("private_label_distributor"));
    return answered(out);
}

CommandAnswer Mvc340Device::readDeviceVariables(const std::vector<std::uint8_t>& request) {
    return answerSlots(
        request, [](std::uint8_t code) { return code <= highestVariableCode; },
        [this](std::uint8_t code) {
            return std::pair{variableUnit(code), static_cast<float>(variableValue(code))};
        });
}

// Checks the whole request before it stores anything, so a refusal leaves the old range complete.
// The values come in the request's own unit, which may differ from flow_units and does not replace
// it.
CommandAnswer Mvc340Device::writeRangeValues(const std::vector<std::uint8_t>& request) {
    if (auto refusal = refuseWrite(request, 9)) {
        return *refusal;
    }
    DataReader in(request);
    const std::uint8_t unit = in.uint8();
    const float upper = in.float32();
    const float lower = in.float32();
    const std::optional<double> factor = cubicMetresPerHour(unit, userUnits());
    if (!factor) {
        return withoutData(responseCode::invalidSelection);
    }
    const double upperValue = upper * *factor;
    const double lowerValue = lower * *factor;
    // The small margin lets in a value at the limit that single precision and the conversion have
    // rounded slightly up; a limit of 1000 accepts up to 1000.001.
    const double limit = sensorUpperLimit() * (1 + 1e-6);
    // The refusal of a range value beyond the sensor's limits, too high or too low; a value
    // that is no number is too high.
    const auto beyondLimits = [limit](double value, std::uint8_t tooHigh,
                                      std::uint8_t tooLow) -> std::optional<std::uint8_t> {
        // Written as a negation because NaN fails the comparison: value > limit would be false for
        // it too and let it pass.
        if (!(value <= limit)) {
            return tooHigh;
        }
        if (value < -limit) {
            return tooLow;
        }
        return std::nullopt;
    };
    const std::optional<std::uint8_t> upperRefused =
        beyondLimits(upperValue, responseCode::upperRangeTooHigh, responseCode::upperRangeTooLow);
    const std::optional<std::uint8_t> lowerRefused =
        beyondLimits(lowerValue, responseCode::lowerRangeTooHigh, responseCode::lowerRangeTooLow);
    // When both values are out of limits the answer is the common code 13; otherwise the one
    // refused gives its own code, such as 11 for an upper value too high.
    if (upperRefused) {
        return withoutData(lowerRefused ? responseCode::rangeValuesOutOfLimits : *upperRefused);
    }
    if (lowerRefused) {
        return withoutData(*lowerRefused);
    }
    m_variables.set("upper_range_value", upperValue);
    m_variables.set("lower_range_value", lowerValue);
    configurationChanged();
    DataWriter out;
    out.uint8(unit);
    out.float32(upper);
    out.float32(lower);
    // The range may run backwards, with upper below lower, so the size of the span is compared. A
    // narrow span is only a warning, as the values are already stored.
    const bool narrow = std::abs(upperValue - lowerValue) < sensorMinimumSpan();
    return answered(out, narrow ? responseCode::spanTooSmall : responseCode::success);
}

CommandAnswer Mvc340Device::setUpperRangeValue(const std::vector<std::uint8_t>& /*request*/) {
    if (auto refusal = refuseWrite({}, 0)) {
        return *refusal;
    }
    const double flow = flowNow();
    const double lower = m_variables.number("lower_range_value");
    if (flow > sensorUpperLimit()) {
        return withoutData(responseCode::appliedProcessTooHigh);
    }
    // Keeps the new upper value above the lower one, so the difference below is positive and needs
    // no abs(), unlike in writeRangeValues().
    if (flow <= lower) {
        return withoutData(responseCode::appliedProcessTooLow);
    }
    m_variables.set("upper_range_value", flow);
    configurationChanged();
    const bool narrow = flow - lower < sensorMinimumSpan();
    return withoutData(narrow ? responseCode::spanTooSmall : responseCode::success);
}

CommandAnswer
Mvc340Device::resetConfigurationChanged(const std::vector<std::uint8_t>& /*request*/) {
    m_variables.set("config_changed", 0.0);
    return withoutData(responseCode::success);
}

// Only starts the test: it clears the bit that marks the end and notes when the test will be over;
// finishSelfTest() sets the bit later. Another request in the meantime starts the time anew.
CommandAnswer Mvc340Device::selfTest(const std::vector<std::uint8_t>& /*request*/) {
    std::vector<std::uint8_t> status = m_variables.bytes("additional_status");
    status.resize(additionalStatusSize, 0);
    status[selfTestOverByte] &= static_cast<std::uint8_t>(~selfTestOverBit);
    m_variables.set("additional_status", status);
    m_selfTestEnd = now() + m_settings.selfTestTime;
    return withoutData(responseCode::success);
}

// Does nothing while no test is pending or its time is not up, so it can be called at any moment
// and as often as wanted.
void Mvc340Device::finishSelfTest() {
    if (!m_selfTestEnd || now() < *m_selfTestEnd) {
        return;
    }
    // Dropping the end time makes this happen once per test; otherwise a later call would set the
    // bit again after quitErrors() had cleared it.
    m_selfTestEnd.reset();
    std::vector<std::uint8_t> status = m_variables.bytes("additional_status");
    status.resize(additionalStatusSize, 0);
    status[selfTestOverByte] |= selfTestOverBit;
    m_variables.set("additional_status", status);
}

// Ends the fixed mode of the three outputs and drops a calibration, whether running or finished
// but not yet stored. Range, units, totals and a pending self-test stay as they are.
CommandAnswer Mvc340Device::masterReset(const std::vector<std::uint8_t>& /*request*/) {
    for (int number = 1; number <= 3; ++number) {
        m_variables.set(numbered("output_fixed", number), 0.0);
    }
    m_calibration = Calibration::idle;
    return withoutData(responseCode::success);
}

CommandAnswer Mvc340Device::setZero(const std::vector<std::uint8_t>& /*request*/) {
    if (auto refusal = refuseWrite({}, 0)) {
        return *refusal;
    }
    // The flow is added to the old offset, not put in its place: an offset of 2 and a flow of 0.5
    // give 2.5.
    m_variables.set("zero_offset", m_variables.number("zero_offset") + flowNow());
    configurationChanged();
    return withoutData(responseCode::success);
}

CommandAnswer Mvc340Device::writeFlowUnits(const std::vector<std::uint8_t>& request) {
    if (auto refusal = refuseWrite(request, 1)) {
        return *refusal;
    }
    const std::uint8_t unit = request[0];
    if (!cubicMetresPerHour(unit, userUnits())) {
        return withoutData(responseCode::invalidSelection);
    }
    // Only the unit code changes; the range values stay as stored, since they are converted when
    // read.
    m_variables.set("flow_units", static_cast<double>(unit));
    configurationChanged();
    DataWriter out;
    out.uint8(unit);
    return answered(out);
}

CommandAnswer Mvc340Device::readAdditionalStatus(const std::vector<std::uint8_t>& /*request*/) {
    DataWriter out;
    out.bytes(additionalStatus());
    return answered(out);
}

CommandAnswer Mvc340Device::writeVariableAssignments(const std::vector<std::uint8_t>& request) {
    if (auto refusal = refuseWrite(request, 1)) {
        return *refusal;
    }
    const std::size_t count = std::min(request.size(), slotsPerRequest);
    const auto end = request.begin() + static_cast<std::ptrdiff_t>(count);
    // The primary variable is one of the two flows; the others may be any device variable.
    if (request[0] > 1 || std::any_of(request.begin(), end, [](std::uint8_t code) {
            return code > highestVariableCode;
        })) {
        return withoutData(responseCode::invalidSelection);
    }
    static const char* const names[] = {"pv_code", "sv_code", "tv_code", "qv_code"};
    // Byte i goes to name i, so the order of names is the order in the request: a request of 1, 2
    // sets pv_code and sv_code and leaves the other two.
    for (std::size_t i = 0; i < count; ++i) {
        m_variables.set(names[i], static_cast<double>(request[i]));
    }
    configurationChanged();
    // The answer gives all four assignments, those that a shorter request left as they were.
    DataWriter out;
    for (const char* name : names) {
        out.uint8(m_variables.byte(name));
    }
    return answered(out);
}

CommandAnswer Mvc340Device::writeVariableUnits(const std::vector<std::uint8_t>& request) {
    if (auto refusal = refuseWrite(request, 2)) {
        return *refusal;
    }
    const std::uint8_t code = request[0];
    const std::uint8_t unit = request[1];
    if (code > highestVariableCode) {
        return withoutData(responseCode::invalidSelection);
    }
    // The codes 170 to 219 and 250 to 255 are no unit that a device variable can take.
    if ((unit >= 170 && unit <= 219) || unit >= 250) {
        // Tested before the lookup below, so that these codes are answered with 12 and other
        // unknown units with 2.
        return withoutData(responseCode::invalidUnitsCode);
    }
    // The unit is stored per kind, not per variable: a write for code 3 sets total_units, the same
    // variable that codes 2 and 4 write.
    const bool isFlow = code <= 1;
    const bool known = isFlow ? cubicMetresPerHour(unit, userUnits()).has_value()
                              : cubicMetres(unit, userUnits()).has_value();
    if (!known) {
        return withoutData(responseCode::invalidSelection);
    }
    m_variables.set(isFlow ? "flow_units" : "total_units", static_cast<double>(unit));
    configurationChanged();
    DataWriter out;
    out.uint8(code);
    out.uint8(unit);
    return answered(out);
}

CommandAnswer Mvc340Device::readAnalogOutputs(const std::vector<std::uint8_t>& request) {
    return answerSlots(
        request, [](std::uint8_t number) { return number >= 1 && number <= 3; },
        [this](std::uint8_t number) {
            const std::uint8_t unit = number == 1 ? unitCode::milliampere : unitCode::hertz;
            return std::pair{unit, static_cast<float>(output(number).level)};
        });
}

// Holds one output at a given level, or frees it when the level is NaN. The level is stored as
// percent of the span whatever unit it came in, while the limits are tested in the unit of the
// request.
CommandAnswer Mvc340Device::fixAnalogOutput(const std::vector<std::uint8_t>& request) {
    if (request.size() < 6) {
        return withoutData(responseCode::tooFewDataBytes);
    }
    DataReader in(request);
    const std::uint8_t number = in.uint8();
    const std::uint8_t unit = in.uint8();
    const float level = in.float32();
    if (number < 1 || number > 3) {
        return withoutData(responseCode::invalidSelection);
    }
    if (std::isnan(level)) {
        // Not a number ends the fixed mode, whatever the unit.
        m_variables.set(numbered("output_fixed", number), 0.0);
    } else {
        // The level as percent of the output's span, and the largest level the unit allows.
        double percent = 0;
        double highest = 0;
        if (unit == unitCode::percent) {
            percent = level;
            highest = fixedPercentLimit;
        } else if (unit == unitCode::milliampere && number == 1) {
            // With end points of 4 and 20 mA, 12 mA gives (12 - 4) / 16 * 100 = 50 percent. Equal
            // end points give 0 instead of a division by zero.
            const double zero = m_variables.number("current_zero");
            const double span = m_variables.number("current_full") - zero;
            percent = span == 0 ? 0 : (level - zero) / span * 100;
            highest = highestFixedCurrent;
        } else if (unit == unitCode::hertz && number != 1) {
            // The highest frequency is both full scale and limit: 250 Hz of 1000 Hz gives 25
            // percent.
            highest = highestPulseFrequency(number);
            percent = level / highest * 100;
        } else {
            return withoutData(responseCode::invalidSelection);
        }
        // Only a level in percent may be negative, but a current below the zero point is still
        // allowed: 0 mA with 4 to 20 mA is stored as -25 percent.
        const double lowest = unit == unitCode::percent ? -fixedPercentLimit : 0;
        if (level > highest) {
            return withoutData(responseCode::tooLarge);
        }
        if (level < lowest) {
            return withoutData(responseCode::tooSmall);
        }
        m_variables.set(numbered("output_fixed", number), 1.0);
        m_variables.set(numbered("fixed_level", number), percent);
    }
    DataWriter out;
    out.uint8(number);
    out.uint8(unit);
    out.float32(level);
    return answered(out);
}

CommandAnswer Mvc340Device::controlTotalizers(const std::vector<std::uint8_t>& request) {
    if (request.empty()) {
        return withoutData(responseCode::tooFewDataBytes);
    }
    const std::uint8_t running = request[0]; // 0 stop, 1 resume
    if (running > 1) {
        return withoutData(responseCode::invalidSelection);
    }
    m_variables.set("totalizer_running", static_cast<double>(running));
    DataWriter out;
    out.uint8(running);
    return answered(out);
}

// Leaves totalizer_running alone, so emptying the totals neither stops nor starts the counting.
CommandAnswer Mvc340Device::resetTotalizers(const std::vector<std::uint8_t>& /*request*/) {
    m_variables.set("positive_total", 0.0);
    m_variables.set("negative_total", 0.0);
    return withoutData(responseCode::success);
}

CommandAnswer Mvc340Device::switchProtection(const std::vector<std::uint8_t>& request) {
    if (request.size() < 5) {
        return withoutData(responseCode::tooFewDataBytes);
    }
    DataReader in(request);
    const std::uint8_t wanted = in.uint8(); // 1 on, 0 off
    const std::int32_t password = in.int32();
    if (wanted > 1) {
        return withoutData(responseCode::invalidSelection);
    }
    const bool isProtected = m_variables.flag("write_protect");
    // Switching on takes any password; switching off needs the one the device was given.
    if (wanted == 0 && isProtected && m_settings.password != password) {
        return withoutData(responseCode::accessRestricted);
    }
    // Only a real change is stored and marks the configuration as changed; asking for the present
    // state succeeds without either.
    if (isProtected != (wanted == 1)) {
        m_variables.set("write_protect", static_cast<double>(wanted));
        configurationChanged();
    }
    DataWriter out;
    out.uint8(wanted);
    out.int32(password);
    return answered(out);
}

// A running calibration becomes finished when this is called after its time is up, so callers must
// ask here instead of reading m_calibration, which may still say running.
std::uint8_t Mvc340Device::calibrationProgress() {
    if (m_calibration == Calibration::running) {
        const auto elapsed = now() - m_calibrationStart;
        // A calibration time of 0 ends here at once, so the division below cannot have a zero
        // divisor.
        if (elapsed >= m_settings.calibrationTime) {
            m_calibration = Calibration::finished;
        } else {
            // The elapsed time is below the whole time here, so the result is 0 to 99: 2 of 8
            // seconds give 25.
            return static_cast<std::uint8_t>(elapsed * 100 / m_settings.calibrationTime);
        }
    }
    return m_calibration == Calibration::finished ? calibrationFinished : 0;
}

CommandAnswer Mvc340Device::calibrate(const std::vector<std::uint8_t>& request) {
    if (request.empty()) {
        return withoutData(responseCode::tooFewDataBytes);
    }
    const std::uint8_t action = request[0];
    if (action > calibrationStateAsked) {
        return withoutData(responseCode::invalidSelection);
    }
    // Leaving the calibration and asking for its state change no variable, so both work under
    // write protection.
    const bool changes = action == startCalibration || action == storeCalibration;
    if (changes && m_variables.flag("write_protect")) {
        return withoutData(responseCode::writeProtected);
    }
    if (action == exitCalibration) {
        m_calibration = Calibration::idle;
    } else if (action == startCalibration) {
        m_calibration = Calibration::running;
        m_calibrationStart = now();
    } else if (action == storeCalibration) {
        // The call also turns a calibration whose time is up into a finished one, so storing works
        // without a state request before it.
        if (calibrationProgress() != calibrationFinished) {
            return withoutData(responseCode::deviceSpecificError);
        }
        // The flow measured at the end of the calibration becomes the zero.
        m_variables.set("zero_offset", m_variables.number("zero_offset") + flowNow());
        configurationChanged();
        // Back to idle, so a second store is refused until a new calibration has finished;
        // otherwise the flow would be added to the offset again.
        m_calibration = Calibration::idle;
    }
    DataWriter out;
    out.uint8(action);
    out.uint8(calibrationProgress());
    return answered(out);
}

// The cleared bytes include the one with the self-test bit, so that bit stays 0 until a self-test
// ends again. The bytes after them keep their values.
CommandAnswer Mvc340Device::quitErrors(const std::vector<std::uint8_t>& /*request*/) {
    std::vector<std::uint8_t> status = m_variables.bytes("additional_status");
    status.resize(additionalStatusSize, 0);
    std::fill(status.begin(), status.begin() + latchedStatusBytes, 0);
    m_variables.set("additional_status", status);
    return withoutData(responseCode::success);
}

} // namespace frame::sim
