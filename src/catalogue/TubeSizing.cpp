/*
 * Derives the flow sensor's limits from a tube's nominal diameter and answers which functions the
 * outputs and inputs carry. Sizing turns an index into metres, computes two flows in m3/s and
 * stores each in its element's own unit; only then is the range end value clamped, because the
 * clamp reads the limits back from those elements. The queries compare selections with numeric
 * codes. Those about status outputs go through StatusOutputs, which keeps the elements between
 * questions but reads their values afresh.
 */
#include "catalogue/TubeSizing.h"

#include "base/Convert.h"
#include "catalogue/ChangeDispatch.h"
#include "catalogue/RangeRules.h"
#include "catalogue/RuleSupport.h"
#include "datamodel/ElementUnits.h"
#include "datamodel/clsDataElement.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/DataSet.h"

#include <array>

namespace dtm {

namespace {

// The nominal diameters in millimetres, by index.
constexpr std::array<float, 57> nominalDiametersMm = {
    2.5f, 4,    6,    10,   15,   20,   25,   32,   40,   50,   65,   80,   100,  125,  150,
    200,  250,  300,  350,  400,  450,  500,  550,  600,  650,  700,  750,  800,  850,  900,
    950,  1000, 1050, 1100, 1150, 1200, 1250, 1300, 1350, 1400, 1450, 1500, 1600, 1700, 1800,
    1900, 2000, 2100, 2200, 2300, 2400, 2500, 2600, 2700, 2800, 2900, 3000,
};

// pi/4 of the circular cross-section times the flow velocity: 12 m/s for the upper limit,
// 0.3 m/s for the minimum span; the products are flows in m3/s.
constexpr float upperLimitFactor = 9.424778f;
constexpr double minimumSpanFactor = 0.235619455575943;
constexpr uint8_t cubicMetresPerSecond = 28;

// The transient value of the status and control selections, as the predicates read it.
const vb::Locale& predicateLocale() {
    // A fixed locale keeps the answer for a selection held as text independent of the context's
    // locale.
    return vb::Locale::english();
}

bool selectionHolds(const kpm::DataSet& parameters, const char* key, double code) {
    return holds(*element(parameters, key), code, predicateLocale());
}

// Stores flow (m3/s) in the limit element's own unit and announces it.
void setSensorLimit(kpm::DTMContext& context, const char* key, double flow) {
    const auto limit = ruleElement(context, key);
    const double inOwnUnit = convertUnit(context, flow, cubicMetresPerSecond, limit->nUnit);
    // Stored as a single float, the precision in which ClampToRange reads its limits.
    limit->TransientValue = vb::CSng(vb::Variant(inOwnUnit), context.get_Locale());
    notifyElement(context, *limit);
}

} // namespace

float NominalDiameterMetres(int16_t index) {
    // The array access below checks nothing, and a negative index would turn into a huge unsigned
    // one.
    if (index < 0 || index >= static_cast<int16_t>(nominalDiametersMm.size())) {
        return 0.0f;
    }
    return static_cast<float>(
        static_cast<double>(nominalDiametersMm[static_cast<std::size_t>(index)]) / 1000.0);
}

void SizeSensorFromDiameter(int16_t index, kpm::DTMContext& context) {
    // Index 12 is 100 mm, so d = 0.1 and the limits are 0.1 * 9.424778 * 0.1 = 0.0942 m3/s and
    // 0.00236 m3/s. An index outside the list gives d = 0 and two limits of 0.
    const double d = NominalDiameterMetres(index);
    setSensorLimit(context, "UC014/sensor_upper_limit",
                   d * static_cast<double>(upperLimitFactor) * d);
    // The upper limit has been announced by now, so the rules run for it still saw the previous
    // minimum span.
    setSensorLimit(context, "UC014/sensor_min_span", d * minimumSpanFactor * d);
    // The clamp compares bare numbers and converts no units, so it relies on the range end value
    // and both limits sharing one unit.
    if (ClampToRange(context, "UC015/flow_urv", vb::Variant("UC014/sensor_min_span"),
                     vb::Variant("UC014/sensor_upper_limit"), "")) {
        NotifyChanged(context, "UC015/flow_urv");
    }
}

bool IsOutputActive(const kpm::DataSet& parameters, const std::string& functionKey) {
    // Declared outside the lambda so that the element stays owned while the reference the lambda
    // returns is in use.
    std::shared_ptr<clsDataElement> terminal;
    return IsOutputActive(*element(parameters, functionKey), functionKey,
                          [&]() -> const clsDataElement& {
                              terminal = element(parameters, "CMD132/type_of_terminal_A1");
                              return *terminal;
                          });
}

// Only a reference to the data set is kept, so the data set has to outlive this object.
StatusOutputs::StatusOutputs(const kpm::DataSet& parameters)
    : m_parameters(parameters), m_locale(predicateLocale()) {}

const clsDataElement& StatusOutputs::lookUp(std::size_t index) {
    // The order is fixed: anyHolds treats index 0 as A1, the one output whose validity counts.
    static constexpr const char* keys[] = {"function_A1", "function_A2", "function_D1",
                                           "function_D2"};
    m_outputs[index] = element(m_parameters, keys[index]);
    return *m_outputs[index];
}

bool StatusOutputs::anyHolds(double code) {
    const vb::Locale& locale = m_locale;
    // Elements filed or removed since the last question make the kept pointers stale, so all four
    // are dropped and looked up again.
    if (const uint64_t membership = m_parameters.MembershipVersion(); membership != m_membership) {
        m_outputs = {};
        m_membership = membership;
    }
    // A1's selection counts only while A1 is a status output.
    const clsDataElement& a1 = output(0);
    const bool a1Valid = a1.Validity();
    // Reading all four before combining them means that a missing or unreadable output raises its
    // error even when an earlier one already matches.
    const bool a1Selected = holds(a1, code, locale);
    const bool a2 = holds(output(1), code, locale);
    const bool d1 = holds(output(2), code, locale);
    const bool d2 = holds(output(3), code, locale);
    return (a1Valid && a1Selected) || a2 || d1 || d2;
}

bool IsTripPointAssigned(StatusOutputs& outputs, std::string_view key) {
    // A key in neither group leaves 0, and the question becomes whether an output holds selection
    // 0.
    double tripPoint = 0;
    if (key == "CMD156/trip_point_1_fct" || key == "CMD156/trip_point_low_1" ||
        key == "CMD156/trip_point_high_1") {
        tripPoint = 1;
    } else if (key == "CMD156/trip_point_2_fct" || key == "CMD156/trip_point_low_2" ||
               key == "CMD156/trip_point_high_2") {
        tripPoint = 2;
    }
    return outputs.anyHolds(tripPoint);
}

bool IsTripPointAssigned(const kpm::DataSet& parameters, std::string_view key) {
    // Lives for this one question; callers with several save lookups by passing their own
    // StatusOutputs to the other overload.
    StatusOutputs outputs(parameters);
    return IsTripPointAssigned(outputs, key);
}

bool IsAutoRangeOnOutput(kpm::DTMContext& context) {
    constexpr double autoRange = 20;
    return StatusOutputs(context.get_DataSet()).anyHolds(autoRange);
}

bool IsExternalRangeOnInput(kpm::DTMContext& context) {
    constexpr double externalRange = 20;
    const kpm::DataSet& parameters = context.get_DataSet();
    // Both inputs are read before the "or", so a missing "function_C2" raises even when C1
    // matches.
    const bool c1 = selectionHolds(parameters, "function_C1", externalRange);
    const bool c2 = selectionHolds(parameters, "function_C2", externalRange);
    return c1 || c2;
}

} // namespace dtm
