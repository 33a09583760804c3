#pragma once

// Golden HART data fields of the whole MVC340 catalogue, one or more groups of each area: the
// request bytes that reading or writing a group or element of a new device instance gives,
// and what a device answer leaves in the elements.

#include "base/Variant.h"
#include "support/GoldenHart.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace golden {

// A request built after the fields named in edits were given those current values.
struct EditedRequest {
    std::vector<FieldValue> edits;
    Request request;
};

inline const std::vector<EditedRequest>& catalogueRequests() {
    static const std::vector<EditedRequest> requests = {
        // Flow, range and totalizers. Variables 0, 2, 3 and 4: the later "raw_flow_value"
        // overwrites the index 2 that "total_units" wrote into byte 0 first.
        {{}, {"CMD033/", false, 33, {0x00, 0x02, 0x03, 0x04}}},
        // Unit code 19, upper range value 338.4, lower range value 0; neither the damping nor
        // the write-protect code.
        {{}, {"UC015/", true, 35, {0x13, 0x43, 0xA9, 0x33, 0x33, 0x00, 0x00, 0x00, 0x00}}},
        {{}, {"UC015/smoothed_flow_damping", true, 34, {0x40, 0x40, 0x00, 0x00}}},
        // Outputs and inputs. Output 3: type 0, control 250, width 0.05, unit 12; the pulse
        // value is not part of it.
        {{}, {"CMD142_P2/", true, 143, {0x03, 0x00, 0xFA, 0x3D, 0x4C, 0xCC, 0xCD, 0x0C}}},
        {{}, {"CMD142_P2/", false, 142, {0x03}}},
        {{}, {"CMD159/pulse_value_P", true, 159, {0x02, 0x3F, 0x80, 0x00, 0x00}}},
        {{}, {"observe_function_D2", false, 144, {0x05}}},
        // Converter settings: the bytes shared by masks built field by field.
        {{{"CMD146/selftest_mode", vb::Variant(uint8_t{2})},
          {"CMD146/adc_gain", vb::Variant(uint8_t{3})}},
         {"CMD146/",
          true,
          147,
          {0x40, 0x20, 0x00, 0x00, 0x10, 0x23, 0x00, 0x02, 0x10, 0x05, 0xFF}}},
        // Identification: tag and descriptor "MVC340" packed, date 2000-01-01 in 3 bytes.
        {{}, {"UC013/", true, 18, uc013Initial}},
        // Modules: the module code in request byte 0, from the group node.
        {{}, {"DIS1/", false, 128, {0x03}}},
        {{}, {"IO1/", false, 128, {0x01}}},
        // Device commands. Protection on with the password 123456789.
        {{{"OY811/euryhrma_control", vb::Variant(uint8_t{1})},
          {"OY811/euryhrma", vb::Variant(int32_t{123456789})}},
         {"SC150/", true, 150, {0x01, 0x07, 0x5B, 0xCD, 0x15}}},
        // Output 2, unit percent and the bits of a single-precision not-a-number, whatever
        // "CC066/" holds.
        {{{"CC066/value", vb::Variant(55.5)}},
         {"CC066_unfix/", true, 66, {0x02, 0x39, 0x7F, 0xA0, 0x00, 0x00}}},
        {{{"CC066/value", vb::Variant(-12.5)}},
         {"CC066/", true, 66, {0x02, 0x39, 0xC1, 0x48, 0x00, 0x00}}},
        {{}, {"AO3_analog_value", false, 62, {0x03}}},
        {{}, {"UC006", true, 6, {0x00}}},
        {{}, {"CC042", true, 42, {}}},
    };
    return requests;
}

inline const std::vector<Response>& catalogueResponses() {
    static const std::vector<Response> responses = {
        // Slot k of 6 bytes per variable: code, unit, value.
        {"CMD033/",
         false,
         33,
         0,
         std::nullopt,
         {0x00, 0x13, 0x3F, 0xC0, 0x00, 0x00, 0x02, 0x2B, 0x42, 0x28, 0x00, 0x00,
          0x03, 0x2B, 0x40, 0x00, 0x00, 0x00, 0x04, 0x2B, 0x42, 0x24, 0x00, 0x00},
         {{"CMD033/raw_flow_value", vb::Variant(1.5f)},
          {"CMD033/total_units", vb::Variant(uint8_t{43})},
          {"CMD033/positive_tot_value", vb::Variant(42.0f)},
          {"CMD033/negative_tot_value", vb::Variant(2.0f)},
          {"CMD033/tots_sum_value", vb::Variant(41.0f)}}},
        // Pulse type, control, width, the pulse value (of another element), the unit at 11.
        {"CMD142/",
         false,
         142,
         0,
         std::nullopt,
         {0x00, 0x01, 0x7F, 0x3D, 0xCC, 0xCC, 0xCD, 0x41, 0x20, 0x00, 0x00, 0x05},
         {{"CMD142/pulse_type_P", vb::Variant(uint8_t{1})},
          {"CMD142/pulse_ctrl_P", vb::Variant(uint8_t{127})},
          {"CMD142/pulse_width_P", vb::Variant(0.1f)},
          {"CMD142/pulse_unit_P", vb::Variant(uint8_t{5})}}},
        // Byte 7 = &HC3: sign 1, field current 1, line frequency 0, application 3.
        {"CMD146/",
         false,
         146,
         0,
         std::nullopt,
         {0x40, 0x20, 0x00, 0x00, 0x30, 0x21, 0x45, 0xC3, 0x10, 0x05, 0xFF},
         {{"CMD146/field_frequency", vb::Variant(uint8_t{3})},
          {"CMD146/special_filter_mode", vb::Variant(uint8_t{4})},
          {"CMD146/empty_pipe_fct", vb::Variant(uint8_t{5})},
          {"CMD146/sign_of_measurements", vb::Variant(uint8_t{1})},
          {"CMD146/field_current", vb::Variant(uint8_t{1})},
          {"CMD146/line_frequency", vb::Variant(uint8_t{0})},
          {"CMD146/application", vb::Variant(uint8_t{3})}}},
        // Byte 7 = &H0C: hardware revision 1 in bits 3 to 7.
        {"UC000/",
         false,
         0,
         0,
         std::nullopt,
         {0xFE, 0x3C, 0xA4, 0x05, 0x05, 0x02, 0x01, 0x0C, 0x00, 0x12, 0x34, 0x56},
         {{"UC000/manufacturer_id", vb::Variant(uint8_t{60})},
          {"UC000/device_type", vb::Variant(uint8_t{164})},
          {"UC000/hardware_revision", vb::Variant(uint8_t{1})},
          {"UC000/device_id", vb::Variant(int32_t{0x123456})}}},
        // Byte 3 = &HC2: bits 6 and 1; bit 7 belongs to no element.
        {"CC048/",
         false,
         48,
         0,
         std::nullopt,
         {0x80, 0x00, 0x00, 0xC2, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04},
         {{"CC048/device_fatal_error", vb::Variant(uint8_t{1})},
          {"CC048/epipe_parameter_error", vb::Variant(uint8_t{1})},
          {"CC048/counter_overflow", vb::Variant(uint8_t{0})},
          {"CC048/empty_pipe_detected", vb::Variant(uint8_t{1})},
          {"CC048/adc_overranged", vb::Variant(uint8_t{0})},
          {"CC048/pulse_output_P2_fixed", vb::Variant(uint8_t{1})},
          {"CC048/current_output_fixed", vb::Variant(uint8_t{0})}}},
        {"CMD153/",
         false,
         153,
         0,
         std::nullopt,
         {0x04, 0x51},
         {{"CMD153/control_C1_state", vb::Variant(uint8_t{0})},
          {"CMD153/control_C2_state", vb::Variant(uint8_t{1})},
          {"CMD153/status_A1_state", vb::Variant(uint8_t{1})},
          {"CMD153/status_A2_state", vb::Variant(uint8_t{0})},
          {"CMD153/status_D1_state", vb::Variant(uint8_t{1})},
          {"CMD153/status_D2_state", vb::Variant(uint8_t{1})}}},
        // Ten plain bytes each; lower case and characters above 95 are kept.
        {"RS/",
         false,
         128,
         0,
         std::nullopt,
         {0x05, 'r', 's', '4', '8', '5', ' ', 'v', '2', '{', '}',
          'o',  'k', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '},
         {{"RS/Ident", vb::Variant("rs485 v2{}")}, {"RS/Status", vb::Variant("ok")}}},
        // The answer to a write: the state and the password read back.
        {"SC150/",
         true,
         150,
         0,
         std::nullopt,
         {0x01, 0x07, 0x5B, 0xCD, 0x15},
         {{"OY811/euryhrma_control", vb::Variant(uint8_t{1})},
          {"OY811/euryhrma", vb::Variant(int32_t{123456789})}}},
        // The level at bytes 2 to 5; the unit code at byte 1 is read by no element.
        {"AO3_analog_value",
         false,
         62,
         0,
         std::nullopt,
         {0x03, 0x39, 0x42, 0x48, 0x00, 0x00},
         {{"AO3_analog_value", vb::Variant(50.0f)}}},
    };
    return responses;
}

} // namespace golden
