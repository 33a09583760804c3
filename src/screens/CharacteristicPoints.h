#pragma once

#include <cstdint>

namespace screens {

// The variables that shape the characteristic of current output AO1, as the characteristic
// window gathers them from the data set.
struct CharacteristicVars {
    float I0 = 0;    // output current at 0 % flow, mA
    float I100 = 0;  // output current at 100 % flow, mA
    int16_t A = 0;   // size of the low range, percent of U
    float L = 0;     // upper flow limit of the sensor, flow unit (the chart's width only)
    float R = 0;     // reverse range, percent of U
    float U = 0;     // upper range value, flow unit
    bool AR = false; // a status output signals the auto range
    bool ER = false; // a control input switches the range (the window's check box only)
    int16_t F = 0;   // function code of the current output
    int16_t RI = 0;  // reverse-range indicator code
};

// A point of the characteristic: x the flow in the flow unit, y the output current in mA.
struct CharacteristicPoint {
    float x = 0;
    float y = 0;
    bool operator==(const CharacteristicPoint&) const = default;
};

// The nine points from left to right: P1 and P2 at the reverse end of the range (on the 0 mA
// axis and at the current reached there), P3 and P4 at the reverse end of the low range, P5 at
// zero flow, P6 and P7 at the forward end of the low range, P8 and P9 at the forward end of
// the range. Points that a configuration does not use coincide with P5.
struct CharacteristicPoints {
    CharacteristicPoint P1, P2, P3, P4, P5, P6, P7, P8, P9;

    // Whether every coordinate is a finite number, so that the points can be drawn (an upper
    // range value near the float limit overflows).
    bool finite() const;
};

// The upper range value as the computation uses it: exactly 0 is taken as 0.00001.
float characteristicUrv(float U);

// The points of the characteristic for the variables and X, the window's tick of "external
// range change", all in single precision. U is taken through characteristicUrv. Where the
// reverse end of the range lies at zero flow (P2.x = 0, from a reverse range or a low range of
// 0), the point at the end of the reverse low range lies there too, at I0, instead of dividing
// by zero.
CharacteristicPoints calculatePoints(const CharacteristicVars& vars, bool X);

} // namespace screens
