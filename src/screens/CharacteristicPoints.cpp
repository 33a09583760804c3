#include "screens/CharacteristicPoints.h"

#include <cmath>
#include <utility>

namespace screens {

namespace {

// Function codes of the current output that shape the characteristic.
constexpr int16_t functionLevel = 0;
constexpr int16_t functionForward = 2;
constexpr int16_t functionMirrored = 10;
constexpr int16_t functionWithReverseRange = 18;
// The reverse-range indicator code under which the reverse range R applies.
constexpr int16_t reverseRangeScaled = 32;

// percent × value / 100: the product first, then the division, each rounded to single
// precision.
float percentOf(float percent, float value) {
    const float product = percent * value;
    return product / 100.0f;
}

// The current on the straight line from (0, I0) to (to, I100) at x.
float onLine(float I0, float I100, float to, float x) {
    const float rise = I100 - I0;
    const float slope = rise / to;
    const float offset = slope * x;
    return offset + I0;
}

} // namespace

bool CharacteristicPoints::finite() const {
    for (const CharacteristicPoint& p : {P1, P2, P3, P4, P5, P6, P7, P8, P9}) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            return false;
        }
    }
    return true;
}

float characteristicUrv(float U) {
    return U == 0.0f ? 0.00001f : U;
}

CharacteristicPoints calculatePoints(const CharacteristicVars& vars, bool X) {
    const float U = characteristicUrv(vars.U);
    const float A = vars.A;
    const int16_t F = vars.F;
    CharacteristicPoints p;

    // The reverse end of the range.
    p.P1 = {-U, 0};
    if (vars.RI == reverseRangeScaled && F == functionWithReverseRange) {
        p.P1.x = percentOf(-U, vars.R);
    }
    if (X) {
        p.P1.x = percentOf(A, p.P1.x);
    }
    p.P2 = {p.P1.x, F == functionWithReverseRange ? vars.I100 : vars.I0};

    p.P5 = {0, vars.I0};

    // The forward end of the range.
    p.P9 = {U, 0};
    if (X) {
        p.P9.x = percentOf(A, U);
    }
    p.P8 = {p.P9.x, F == functionLevel ? vars.I0 : vars.I100};

    // The low range around zero flow, used only while a status output signals it.
    p.P3 = p.P4 = p.P6 = p.P7 = p.P5;
    if (vars.AR && F != functionLevel) {
        p.P6 = {percentOf(A, U), vars.I100};
        p.P7 = {p.P6.x, X ? vars.I100 : onLine(vars.I0, vars.I100, U, p.P6.x)};
        if (F != functionForward && F != functionMirrored) {
            p.P4 = {-U, vars.I100};
            if (vars.RI == reverseRangeScaled) {
                p.P4.x = percentOf(-U, vars.R);
            }
            p.P4.x = percentOf(A, p.P4.x);
            p.P3.x = p.P4.x;
            // A reverse end at zero flow (no reverse range or no low range) puts P3 there too.
            p.P3.y = p.P2.x == 0.0f ? vars.I0 : onLine(vars.I0, vars.I100, p.P2.x, p.P3.x);
        }
    }

    if (F == functionMirrored) {
        std::swap(p.P1.y, p.P9.y);
        std::swap(p.P2.y, p.P8.y);
        std::swap(p.P3.y, p.P7.y);
        std::swap(p.P4.y, p.P6.y);
        const float oldP3x = p.P3.x;
        const float oldP4x = p.P4.x;
        p.P3.x = -p.P7.x;
        p.P7.x = -oldP3x;
        p.P4.x = -p.P6.x;
        p.P6.x = -oldP4x;
    }
    return p;
}

} // namespace screens
