#pragma once

#include "interfaces/kpm/Forward.h"

#include <cstdint>
#include <string>

// The pulse outputs P and P2: each has a pulse type (0 pulses per unit of time, 1 pulses per
// unit of volume), a pulse value whose nUnit holds a pulse-unit index (0 to 11 per volume, 12
// to 16 per time) instead of a HART code, a pulse unit selector holding the same index, a
// pulse control and a pulse width in seconds. These rules keep the value's number and unit in
// step and keep value and width within what the output can deliver at the full-scale flow
// (the range end value "UC015/flow_urv"). A division by a full-scale flow, width or frequency
// of 0 raises vb::Error 11 before anything changes; a result that is no finite single float
// raises vb::Error 6 and is never stored.
namespace dtm {

class clsDataElement;

// The element keys of one pulse output.
struct PulseOutputKeys {
    const char* type;
    const char* ctrl;
    const char* width;
    const char* unit;
    const char* value;
};

inline constexpr PulseOutputKeys pulseOutputP = {"CMD142/pulse_type_P", "CMD142/pulse_ctrl_P",
                                                 "CMD142/pulse_width_P", "CMD142/pulse_unit_P",
                                                 "CMD159/pulse_value_P"};
inline constexpr PulseOutputKeys pulseOutputP2 = {
    "CMD142_P2/pulse_type_P2", "CMD142_P2/pulse_ctrl_P2", "CMD142_P2/pulse_width_P2",
    "CMD142_P2/pulse_unit_P2", "CMD159/pulse_value_P2"};

// The HART unit code of pulse-unit index; any other byte is returned as it is.
uint8_t PulseUnitToHartUnit(uint8_t index);

// The lowest and highest pulse value that the output of valueElement (a pulse value element)
// can deliver, in the value's own unit.
void GetPulseValueLimits(kpm::DTMContext& context, const clsDataElement& valueElement,
                         float& minValue, float& maxValue);

// Brings the pulse value valueKey within its limits, telling the user with the text of the
// selected pulse unit; True when it moved the value. Not announced.
bool CheckPulseValueRange(kpm::DTMContext& context, const std::string& valueKey);

// After the user gave the pulse type typeKey a new type: the pulse value valueKey is expressed
// in the new meaning (a frequency in Hz, or pulses per cubic metre) with the same pulse rate at
// full-scale flow, and the pulse unit unitKey and the value's nUnit select that unit. A value
// whose unit already belongs to the new type's set is left as it is, so a repeated change of
// the same type converts nothing. Not announced.
void OnPulseTypeChanged(kpm::DTMContext& context, const std::string& typeKey,
                        const std::string& valueKey, const std::string& unitKey);

// The shortest and longest pulse width of the output of widthElement: from 0.01 s up to 1 s
// (controls 0 and 255), half the period at full-scale frequency (control 250, at least 0.01 s),
// or, for any other control, the maxValue passed in, capped at 1 s and at least 0.01 s.
void GetPulseWidthLimits(kpm::DTMContext& context, const clsDataElement& widthElement,
                         float& minValue, float& maxValue);

// Brings the pulse width widthKey within its limits (0.01 s to 0.01 s for a control other than
// 0, 250 and 255), telling the user; True when it moved the width. Not announced.
bool CheckPulseWidthRange(kpm::DTMContext& context, const std::string& widthKey);

// Sets the pulse width widthKey to 0.01 s. Not announced.
void ResetPulseWidth(kpm::DTMContext& context, const std::string& widthKey);

// The pulse value valueKey follows a new pulse unit of unitKey: it takes the index that the
// pulse unit holds; in a user edit its values are converted into that unit first (10 pulses per
// litre become 10000 per cubic metre), otherwise only relabelled. Always announced.
void ConvertPulseValue(kpm::DTMContext& context, const std::string& valueKey,
                       const std::string& unitKey);
// The same for keys that are literals: no key is copied into a string of its own, and each
// instance looks each key up once (see ElementMemo).
void ConvertPulseValue(kpm::DTMContext& context, const char* valueKey, const char* unitKey);

// The pulse width widthKey is kept within what the pulse control ctrlKey allows: unless the
// control is 250, the width is brought within 0.01 s to 1 s. Nothing is shown or announced.
void OnPulseCtrlChanged(kpm::DTMContext& context, const std::string& widthKey,
                        const std::string& ctrlKey);

} // namespace dtm
