#pragma once

#include "frame/sim/DeviceVariables.h"
#include "frame/sim/FieldLayout.h"
#include "frame/sim/Units.h"
#include "os/MessageLoop.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace frame::sim {

// What the device reports about itself in command 0 and takes as its default tag.
struct Identity {
    std::uint8_t manufacturerId = 0;
    std::uint8_t deviceTypeId = 0;
    std::uint32_t deviceId = 0; // 24 bits
    std::string versionName;
};

struct DeviceSettings {
    Identity identity;
    // The password that switches the write protection off; without one it cannot be switched
    // off once it is on.
    std::optional<std::int32_t> password;
    // How long the zero calibration of command 151 takes.
    std::chrono::milliseconds calibrationTime{5000};
    // How long the self test of command 41 runs before command 48 reports it over.
    std::chrono::milliseconds selfTestTime{3000};
};

// The device's answer to one command: the response code and, unless the command was refused,
// its data.
struct CommandAnswer {
    std::uint8_t responseCode = responseCode::success;
    std::vector<std::uint8_t> data;
};

// The MVC340 itself, without the link: its table of device variables, the measured flow and
// the totalizers moving with the message loop's clock, the current and pulse outputs, the
// write protection, the zero calibration and the status it reports. Every command works on the
// variables by the HART layouts of the commands; nothing here knows the DTM's catalogue.
//
// Values are held in the device's base units: flows in m3/h, volumes in m3, currents in mA,
// times in seconds, levels of fixed outputs in percent; a command converts them into the unit
// it answers in.
class Mvc340Device {
public:
    Mvc340Device(DeviceSettings settings, os::MessageLoop& loop);

    // Executes one command with its request data field.
    CommandAnswer execute(std::uint8_t command, const std::vector<std::uint8_t>& request);
    // The field device status byte (the second status byte) as it is now.
    std::uint8_t deviceStatus();
    // True when the device answers at the polling address.
    bool answersAt(std::uint8_t address) const;

    // The variables as they are now (the totalizers brought up to the clock).
    const DeviceVariables& variables();
    // Replaces a variable's value, as a test or the device's creator sets it; the totalizers
    // are first brought up to the clock with the flow as it was.
    void setVariable(std::string_view name, Value value);

private:
    struct OutputLevel {
        double level = 0;       // mA for output 1, Hz for the pulse outputs 2 and 3
        bool saturated = false; // limited to what the output can deliver
        bool fixed = false;
    };
    enum class Calibration { idle, running, finished };

    // Integrates the flow into the totalizers up to the clock and ends a self test whose time
    // has passed.
    void catchUp();
    // Sets "selftest over" once the running self test's time has passed.
    void finishSelfTest();
    std::chrono::milliseconds now() const;
    // The measured flow in m3/h at a time, before and after the zero correction.
    double rawFlowAt(std::chrono::milliseconds time) const;
    double flowAt(std::chrono::milliseconds time) const;
    double flowNow() const { return flowAt(now()); }
    UserUnits userUnits() const;
    double flowUnitFactor() const;   // m3/h per unit of "flow_units"
    double volumeUnitFactor() const; // m3 per unit of "total_units"
    double sensorUpperLimit() const; // m3/h
    double sensorMinimumSpan() const;
    double percentOfRange() const;
    // The value of a device variable code (0 to 4) in its unit, and that unit.
    double variableValue(std::uint8_t code) const;
    std::uint8_t variableUnit(std::uint8_t code) const;
    OutputLevel output(int number) const;
    std::vector<std::uint8_t> additionalStatus() const;
    bool multidrop() const;
    void configurationChanged();
    // The state of the zero calibration: its progress in percent while it runs, 255 when it has
    // finished, 0 when none runs.
    std::uint8_t calibrationProgress();
    // "Too few data bytes" for a request shorter than needed, else "write protected" while the
    // protection is on; none when the write may go on.
    std::optional<CommandAnswer> refuseWrite(const std::vector<std::uint8_t>& request,
                                             std::size_t needed) const;

    std::optional<CommandAnswer> executeBlock(std::uint8_t command,
                                              const std::vector<std::uint8_t>& request);
    std::optional<CommandAnswer> executeIndexed(std::uint8_t command,
                                                const std::vector<std::uint8_t>& request);
    // Takes the values of a write request that has all its bytes (after the item number when
    // there is one) and answers them as taken, or the code of the first value refused.
    CommandAnswer takeWrite(const Layout& layout, const std::vector<std::uint8_t>& request,
                            std::optional<std::uint8_t> item);

    // One handler per command that the tables of blocks do not cover, each with the request's
    // data field.
    CommandAnswer identify(const std::vector<std::uint8_t>& request);
    CommandAnswer readPrimaryVariable(const std::vector<std::uint8_t>& request);
    CommandAnswer readCurrentAndPercent(const std::vector<std::uint8_t>& request);
    CommandAnswer readSensorInformation(const std::vector<std::uint8_t>& request);
    CommandAnswer readOutputInformation(const std::vector<std::uint8_t>& request);
    CommandAnswer readDeviceVariables(const std::vector<std::uint8_t>& request);
    CommandAnswer writeRangeValues(const std::vector<std::uint8_t>& request);
    CommandAnswer setUpperRangeValue(const std::vector<std::uint8_t>& request);
    CommandAnswer resetConfigurationChanged(const std::vector<std::uint8_t>& request);
    CommandAnswer selfTest(const std::vector<std::uint8_t>& request);
    CommandAnswer masterReset(const std::vector<std::uint8_t>& request);
    CommandAnswer setZero(const std::vector<std::uint8_t>& request);
    CommandAnswer writeFlowUnits(const std::vector<std::uint8_t>& request);
    CommandAnswer readAdditionalStatus(const std::vector<std::uint8_t>& request);
    CommandAnswer writeVariableAssignments(const std::vector<std::uint8_t>& request);
    CommandAnswer writeVariableUnits(const std::vector<std::uint8_t>& request);
    CommandAnswer readAnalogOutputs(const std::vector<std::uint8_t>& request);
    CommandAnswer fixAnalogOutput(const std::vector<std::uint8_t>& request);
    CommandAnswer controlTotalizers(const std::vector<std::uint8_t>& request);
    CommandAnswer resetTotalizers(const std::vector<std::uint8_t>& request);
    CommandAnswer switchProtection(const std::vector<std::uint8_t>& request);
    CommandAnswer calibrate(const std::vector<std::uint8_t>& request);
    CommandAnswer quitErrors(const std::vector<std::uint8_t>& request);

    DeviceSettings m_settings;
    os::MessageLoop& m_loop;
    DeviceVariables m_variables;
    std::chrono::milliseconds m_start;   // the clock's time when the device was created
    std::chrono::milliseconds m_updated; // the time the totalizers are integrated up to
    Calibration m_calibration = Calibration::idle;
    std::chrono::milliseconds m_calibrationStart{0};
    // When the running self test ends; none while no self test runs.
    std::optional<std::chrono::milliseconds> m_selfTestEnd;
};

} // namespace frame::sim
