#include "frame/sim/Mvc340Tables.h"

#include <array>
#include <limits>
#include <string>

namespace frame::sim {

namespace {

constexpr double largestFloat = std::numeric_limits<float>::max();
constexpr double smallestPositiveFloat = std::numeric_limits<float>::min();

// The nominal tube sizes in millimetres, by their index.
constexpr std::array<double, 57> tubeDiameters{
    2.5,  4,    6,    10,   15,   20,   25,   32,   40,   50,   65,   80,   100,  125,  150,
    200,  250,  300,  350,  400,  450,  500,  550,  600,  650,  700,  750,  800,  850,  900,
    950,  1000, 1050, 1100, 1150, 1200, 1250, 1300, 1350, 1400, 1450, 1500, 1600, 1700, 1800,
    1900, 2000, 2100, 2200, 2300, 2400, 2500, 2600, 2700, 2800, 2900, 3000};

} // namespace

std::string numbered(const char* name, int item) {
    return std::string(name) + "_" + std::to_string(item);
}

std::optional<double> tubeDiameter(int index) {
    if (index < 0 || index >= static_cast<int>(tubeDiameters.size())) {
        return std::nullopt;
    }
    return tubeDiameters[static_cast<std::size_t>(index)];
}

const std::vector<Block>& blocks() {
    static const std::vector<Block> table{
        // Universal: polling address (0 to 15, HART 5), message, tag with descriptor and date,
        // final assembly number.
        {std::nullopt, 6, {choice("polling_address", {{0, 15}})}, {}},
        {12, 17, {packedText("message", 32)}, {}},
        {13, 18, {packedText("tag", 8), packedText("descriptor", 16), dateField("date")}, {}},
        {16, 19, {u24("final_assembly_number")}, {}},
        // Common practice: damping, transducer serial number, assignments, preambles.
        {std::nullopt, 34, {f32("damping", {{0.2, 99.9}})}, {}},
        {std::nullopt, 49, {u24("sensor_serial_number")}, {}},
        {50, std::nullopt, {u8("pv_code"), u8("sv_code"), u8("tv_code"), u8("qv_code")}, {}},
        {std::nullopt, 59, {u8("response_preambles", {{2, 20}})}, {}},
        // Device-specific.
        {130,
         131,
         {u8("tube_diameter"), sharedByte({{"ac_dc_mode", 0x80}, {"empty_pipe_mode", 0x60}})},
         {choice("tube_diameter", {{0, tubeDiameters.size() - 1}})}},
        {132, 133, {u8("terminal_type_a1")}, {}},
        {134,
         135,
         {u8("cutoff_control"), f32("cutoff_on", {{1, 19}}), f32("cutoff_off", {{2, 20}})},
         {}},
        {140,
         141,
         {f32("current_zero", {{4, 16}}), f32("current_full", {{8, 20}}),
          f32("current_max", {{8, 22}}), f32("current_error", {{2, 16}, {22, 22}}),
          u8("reverse_range_indicator"), f32("reverse_range", {{5, 150}})},
         {}},
        {146,
         147,
         {f32("primary_head", {{1, 9.9999}}), sharedByte({{"field_frequency", 0xF0}}),
          sharedByte({{"selftest_mode", 0xF0}, {"adc_gain", 0x0F}}),
          sharedByte({{"special_filter_mode", 0xF0}, {"empty_pipe_function", 0x0F}}),
          sharedByte({{"sign_of_measurements", 0x80},
                      {"field_current", 0x40},
                      {"line_frequency", 0x0C},
                      {"application", 0x03}}),
          u8("filter_counter", {{1, 99}}), u8("filter_limit", {{1, 50}}), u8("display_message")},
         {}},
        {148,
         149,
         {u8("user_language"), plainText("user_volume_text", 5), plainText("user_time_text", 3),
          f32("user_volume_factor", {{smallestPositiveFloat, largestFloat}}),
          f32("user_time_factor", {{smallestPositiveFloat, largestFloat}})},
         {}},
        {153, std::nullopt, {u8("input_states"), u8("output_states")}, {}},
        {156,
         157,
         {u8("auto_ext_range", {{5, 80}}), f32("trip_low_1", {{0, 150}}),
          f32("trip_high_1", {{0, 150}}), f32("trip_low_2", {{0, 150}}),
          f32("trip_high_2", {{0, 150}}), sharedByte({{"trip_function_1", 0x1F}}),
          sharedByte({{"trip_function_2", 0x1F}})},
         {}},
    };
    return table;
}

const std::vector<IndexedBlock>& indexedBlocks() {
    static const std::vector<IndexedBlock> table{
        // Modules by their code: 1 inputs and outputs, 3 display, 5 interface, 7 converter.
        {128,
         std::nullopt,
         {{1, 1}, {3, 3}, {5, 5}, {7, 7}},
         [](int item) {
             return Layout{plainText(numbered("module_ident", item), 10),
                           plainText(numbered("module_status", item), 10)};
         },
         {}},
        // Functions of the outputs 1 (current) to 3.
        {138,
         139,
         {{1, 3}},
         [](int item) { return Layout{u8(numbered("output_function", item))}; },
         {}},
        // Pulse outputs 2 (P) and 3 (P2).
        {142,
         143,
         {{2, 3}},
         [](int item) {
             return Layout{u8(numbered("pulse_type", item)), u8(numbered("pulse_control", item)),
                           f32(numbered("pulse_width", item)), f32(numbered("pulse_value", item)),
                           u8(numbered("pulse_unit", item))};
         },
         [](int item) {
             return Layout{u8(numbered("pulse_type", item)), u8(numbered("pulse_control", item)),
                           f32(numbered("pulse_width", item), {{0.01, 1}}),
                           choice(numbered("pulse_unit", item), {{0, 16}})};
         }},
        // Functions of the control inputs C1, C2 and the status outputs A1, A2, D1, D2.
        {144,
         145,
         {{0, 5}},
         [](int item) { return Layout{u8(numbered("io_function", item))}; },
         {}},
        // Pulse values of the pulse outputs.
        {std::nullopt,
         159,
         {{2, 3}},
         {},
         [](int item) {
             return Layout{
                 f32(numbered("pulse_value", item), {{smallestPositiveFloat, largestFloat}})};
         }},
    };
    return table;
}

DeviceVariables factoryVariables(const Identity& identity) {
    DeviceVariables v;
    // Identity and link (commands 0, 6, 59).
    v.add("manufacturer_id", static_cast<double>(identity.manufacturerId));
    v.add("device_type", static_cast<double>(identity.deviceTypeId));
    v.add("device_id", static_cast<double>(identity.deviceId & 0xFFFFFFU));
    v.add("request_preambles", 5.0);
    v.add("universal_revision", 5.0);
    v.add("device_revision", 2.0);
    v.add("software_revision", 1.0);
    v.add("hardware_revision", 1.0);  // 5 bits
    v.add("physical_signaling", 0.0); // 3 bits
    v.add("device_flags", 0.0);
    v.add("polling_address", 0.0);
    v.add("response_preambles", 5.0);
    // Identification (commands 12 to 19, 49).
    v.add("message", std::string("HART SIGNAL CONVERTER"));
    v.add("tag", identity.versionName);
    v.add("descriptor", std::string("FLOW CONVERTER"));
    v.add("date", HartDate{1, 1, 2000});
    v.add("final_assembly_number", 0.0);
    v.add("sensor_serial_number", 0.0);
    // The primary variable, its range and its damping (commands 1, 15, 34 to 36, 44).
    v.add("flow_units", 19.0);         // m3/h
    v.add("upper_range_value", 338.4); // m3/h
    v.add("lower_range_value", 0.0);   // m3/h
    v.add("damping", 3.0);             // s
    v.add("alarm_select", 0.0);        // high
    v.add("transfer_function", 0.0);   // linear
    v.add("write_protect", 0.0);       // 1 while protected (command 150)
    v.add("private_label_distributor", static_cast<double>(identity.manufacturerId));
    // Device variables 0 raw flow, 1 flow, 2 positive, 3 negative and 4 summed total, and
    // their assignment to the dynamic variables (commands 33, 50, 51, 53).
    v.add("pv_code", 1.0);
    v.add("sv_code", 1.0);
    v.add("tv_code", 2.0);
    v.add("qv_code", 3.0);
    v.add("total_units", 43.0); // m3
    v.add("totalizer_running", 1.0);
    v.add("positive_total", 0.0); // m3
    v.add("negative_total", 0.0); // m3
    // The simulated process: mean, amplitude (m3/h) and period (s) of the measured flow, and
    // the zero correction of commands 43 and 151.
    v.add("flow_mean", 100.0);
    v.add("flow_amplitude", 10.0);
    v.add("flow_period", 60.0);
    v.add("zero_offset", 0.0);
    // Status (commands 38, 41, 48, 152): the latched device-specific bytes of command 48.
    v.add("config_changed", 0.0);
    v.add("additional_status", std::vector<std::uint8_t>(additionalStatusSize, 0));
    // Outputs 1 (current), 2 and 3 (pulse outputs) put into fixed mode by command 66.
    for (int output = 1; output <= 3; ++output) {
        v.add(numbered("output_fixed", output), 0.0);
        v.add(numbered("fixed_level", output), 0.0); // percent
        v.add(numbered("output_function", output), 18.0);
    }
    // Tube (commands 130, 131) and terminal A1 (132, 133).
    v.add("tube_diameter", 15.0); // index of 200 mm
    v.add("ac_dc_mode", 0.0);
    v.add("empty_pipe_mode", 0.0);
    v.add("terminal_type_a1", 2.0);
    // Low-flow cutoff (commands 134, 135), percent.
    v.add("cutoff_control", 1.0);
    v.add("cutoff_on", 1.0);
    v.add("cutoff_off", 2.0);
    // Current output (commands 140, 141), mA and percent.
    v.add("current_zero", 4.0);
    v.add("current_full", 20.0);
    v.add("current_max", 22.0);
    v.add("current_error", 22.0);
    v.add("reverse_range_indicator", 0.0);
    v.add("reverse_range", 100.0);
    // Pulse outputs (commands 142, 143, 159): pulses per second at full scale.
    for (int output = 2; output <= 3; ++output) {
        v.add(numbered("pulse_type", output), 0.0);
        v.add(numbered("pulse_control", output), 250.0);
        v.add(numbered("pulse_width", output), 0.05); // s
        v.add(numbered("pulse_unit", output), 12.0);  // per second
        v.add(numbered("pulse_value", output), output == 2 ? 1000.0 : 10.0);
    }
    // Functions of C1, C2, A1, A2, D1 and D2 (commands 144, 145) and their states (153).
    const double ioFunctions[] = {191, 191, 191, 255, 248, 22};
    for (int item = 0; item <= 5; ++item) {
        v.add(numbered("io_function", item), ioFunctions[item]);
    }
    v.add("input_states", 0.0);
    v.add("output_states", 0.0);
    // Converter settings (commands 146, 147).
    v.add("primary_head", 2.5);
    v.add("field_frequency", 1.0);
    v.add("selftest_mode", 0.0);
    v.add("adc_gain", 0.0);
    v.add("special_filter_mode", 0.0);
    v.add("empty_pipe_function", 0.0);
    v.add("sign_of_measurements", 0.0);
    v.add("field_current", 0.0);
    v.add("line_frequency", 0.0);
    v.add("application", 2.0);
    v.add("filter_counter", 16.0);
    v.add("filter_limit", 5.0); // percent
    v.add("display_message", 255.0);
    // User-defined units (commands 148, 149).
    v.add("user_language", 1.0);
    v.add("user_volume_text", std::string("LITER"));
    v.add("user_time_text", std::string("HR_"));
    v.add("user_volume_factor", 1000.0); // user volume units per m3
    v.add("user_time_factor", 3600.0);   // seconds per user time unit
    // Trip points (commands 156, 157), percent.
    v.add("auto_ext_range", 20.0);
    v.add("trip_low_1", 99.0);
    v.add("trip_high_1", 100.0);
    v.add("trip_low_2", 99.0);
    v.add("trip_high_2", 100.0);
    v.add("trip_function_1", 2.0);
    v.add("trip_function_2", 10.0);
    // Modules (command 128).
    const std::pair<int, const char*> modules[] = {
        {1, "IO    1.20"}, {3, "DISP  1.10"}, {5, "RS    1.00"}, {7, "ADC   2.03"}};
    for (const auto& [code, ident] : modules) {
        v.add(numbered("module_ident", code), std::string(ident));
        v.add(numbered("module_status", code), std::string("OK"));
    }
    return v;
}

} // namespace frame::sim
