#pragma once

#include "base/Locale.h"
#include "catalogue/RuleSupport.h"
#include "interfaces/kpm/Forward.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace dtm {

class clsDataElement;

// The four status outputs (A1, A2, D1, D2) of a data set for several questions about their
// selections in a row: each is looked up at its first use and held while the data set's
// membership stays (checked once a question); their values and validity are read at every question.
class StatusOutputs {
public:
    explicit StatusOutputs(const kpm::DataSet& parameters);

    // Whether a status output holds code (A1 only while it is a status output). Every output
    // is read, in the order A1, A2, D1, D2.
    bool anyHolds(double code);

private:
    // The output, looked up at its first use since the membership last changed.
    const clsDataElement& output(std::size_t index) {
        if (const clsDataElement* kept = m_outputs[index].get()) {
            return *kept;
        }
        return lookUp(index);
    }
    const clsDataElement& lookUp(std::size_t index);

    const kpm::DataSet& m_parameters;
    const vb::Locale& m_locale;
    uint64_t m_membership = 0;
    std::array<std::shared_ptr<clsDataElement>, 4> m_outputs;
};

// The diameter in metres of nominal size index 0 to 56 (the entries of the nominal-size
// list); 0 for any other index.
float NominalDiameterMetres(int16_t index);

// Derives the sensor's flow limits from nominal size index: "UC014/sensor_upper_limit" is the
// flow at 12 m/s through the tube and "UC014/sensor_min_span" the flow at 0.3 m/s, each in its
// own unit; both are announced. The range end value "UC015/flow_urv" is then brought within
// them (with the range hint) and announced when it moved.
void SizeSensorFromDiameter(int16_t index, kpm::DTMContext& context);

// Whether the output function functionKey ("AO2_function", "AO3_function") is switched on;
// "AO3_function" only while terminal A1 carries the pulse output P2.
bool IsOutputActive(const kpm::DataSet& parameters, const std::string& functionKey);
// The same for function, the element filed under functionKey; terminalA1() gives the element
// "CMD132/type_of_terminal_A1", asked for "AO3_function" only, after function is read.
template <typename TerminalA1>
bool IsOutputActive(const clsDataElement& function, std::string_view functionKey,
                    TerminalA1 terminalA1) {
    // The selections read as the predicates read them.
    const vb::Locale& locale = vb::Locale::english();
    const bool switchedOn = !holds(function, 0, locale);
    if (functionKey != "AO3_function") {
        return switchedOn;
    }
    constexpr double pulseOutputOnA1 = 2;
    const bool pulseTerminal = holds(terminalA1(), pulseOutputOnA1, locale);
    return switchedOn && pulseTerminal;
}

// Whether the trip point that the trip-point element key belongs to is selected on a status
// output (on A1 only while A1 is a status output).
bool IsTripPointAssigned(const kpm::DataSet& parameters, std::string_view key);
bool IsTripPointAssigned(StatusOutputs& outputs, std::string_view key);

// Whether a status output carries the automatic range change.
bool IsAutoRangeOnOutput(kpm::DTMContext& context);

// Whether a control input carries the external range change.
bool IsExternalRangeOnInput(kpm::DTMContext& context);

} // namespace dtm
