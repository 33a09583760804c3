/*
 * Holds the device catalogue as a constant table and tells which group each row belongs to. The
 * rows are written with ordinary string literals, checked by static assertions, and rebuilt during
 * compilation into one constant object whose texts lie in a single character block. Two arrays
 * parallel to the rows carry each row's group key and the index of its group node, so a lookup for
 * a table row is one array access. A row from elsewhere goes through the same group rule by a
 * scan. Nothing here changes at run time, so the functions can be called in any order.
 */
#include "catalogue/CatalogueTable.h"

#include <array>
#include <cstdint>
#include <functional>
#include <iterator>
#include <span>
#include <string_view>

namespace dtm {
namespace {

using enum ElementValueType;
using enum CatalogueRowKind;

// Range bounds keep the kind of the number as written: whole numbers within 16 bits are
// integers, larger ones longs, the others doubles. The trip points are percent of the range.
constexpr CatalogueRanges kTripPointRange = range(asInteger(0), asInteger(150));

// The catalogue, row by row in the order of creation. Columns in the order of the members of
// CatalogueRow; an omitted member is the factory setting. Only read when the program is built:
// the library holds the form of it that kCatalogue makes.
// clang-format off
constexpr CatalogueRow kRows[] = {
    // DTM-level elements.
    {.key = "~/Tag", .type = evtString, .length = 8, .initial = kDtmName, .mode = 0x10},
    {.key = "~/Address", .type = evtUInt8, .initial = asInteger(0), .mode = 0x10, .requiredUserLevel = 2},
    {.key = "IsMethodRunning", .type = evtBoolean, .initial = asBoolean(false), .mode = 0x0},
    {.key = "VersionNr", .type = evtString, .initial = kVersionText, .mode = 0x90},
    {.key = "DeviceBusyRetries", .type = evtUInt24, .initial = kDeviceBusyRetries, .mode = 0x0},
    {.key = "DecPlacesCount", .type = evtUInt8, .initial = asInteger(0), .mode = 0x2000090},
    {.key = "DevState", .type = evtUInt8, .initial = asInteger(0), .mode = 0x100090, .statusFlags = 0x3, .bitEncoding = true},

    // User-defined units: commands 148 and 149.
    {.key = "CMD148/", .readCommand = 148, .writeCommand = 149, .mode = 0x3},
    {.key = "CMD148/language", .type = evtUInt8, .initial = asInteger(1), .writeRequestPosition = 0, .writeResponsePosition = 0, .readResponsePosition = 0, .requiredUserLevel = 2},
    {.key = "CMD148/user_vol_text", .type = evtString, .length = 5, .initial = asText("LITER"), .writeRequestPosition = 1, .writeResponsePosition = 1, .readResponsePosition = 1, .ranges = kNoCharacterCheck, .requiredUserLevel = 2, .packedCoding = false},
    {.key = "CMD148/user_time_text", .type = evtString, .length = 3, .initial = asText("HR_"), .writeRequestPosition = 6, .writeResponsePosition = 6, .readResponsePosition = 6, .ranges = kNoCharacterCheck, .requiredUserLevel = 2, .packedCoding = false},
    {.key = "CMD148/user_vol_factor", .type = evtFloat, .initial = asInteger(1000), .writeRequestPosition = 9, .writeResponsePosition = 9, .readResponsePosition = 9, .requiredUserLevel = 2},
    {.key = "CMD148/user_time_factor", .type = evtFloat, .initial = asInteger(3600), .writeRequestPosition = 13, .writeResponsePosition = 13, .readResponsePosition = 13, .requiredUserLevel = 2},

    {.key = "CMD148_observe/", .readCommand = 148, .mode = 0x1},
    {.key = "CMD148_observe/language", .type = evtUInt8, .initial = asInteger(1), .readResponsePosition = 0, .requiredUserLevel = 2},
    {.key = "CMD148_observe/user_vol_text", .type = evtString, .length = 5, .initial = asText("LITER"), .readResponsePosition = 1, .ranges = kNoCharacterCheck, .requiredUserLevel = 2, .packedCoding = false},
    {.key = "CMD148_observe/user_time_text", .type = evtString, .length = 3, .initial = asText("HR_"), .readResponsePosition = 6, .ranges = kNoCharacterCheck, .requiredUserLevel = 2, .packedCoding = false},
    {.key = "CMD148_observe/user_vol_factor", .type = evtFloat, .initial = asInteger(1000), .readResponsePosition = 9, .requiredUserLevel = 2},
    {.key = "CMD148_observe/user_time_factor", .type = evtFloat, .initial = asInteger(3600), .readResponsePosition = 13, .requiredUserLevel = 2},

    // Unit of the primary variable: read with command 1, written with command 44.
    {.key = "flow_vars_units", .type = evtUInt8, .initial = asByte(19), .writeRequestPosition = 0, .writeResponsePosition = 0, .readResponsePosition = 0, .readCommand = 1, .writeCommand = 44, .mode = 0x2000093},

    // Command 1 for the observation window, and the two copies of its flow value.
    {.key = "UC001_observe/", .readCommand = 1, .mode = 0x1},
    {.key = "UC001_observe/flow_vars_units", .type = evtUInt8, .initial = asByte(19), .readResponsePosition = 0, .mode = 0x10},
    {.key = "UC001_observe/flow_value", .type = evtFloat, .initial = asInteger(0), .readResponsePosition = 1, .initUnit = 19, .mode = 0x10, .statusFlags = 0x3, .fixedDecimalPlaces = true},
    {.kind = Copy, .key = "observe_flow_value", .source = "UC001_observe/flow_value", .readCommand = kNoCommand, .modeOr = 0x800080},
    {.kind = Copy, .key = "characteristic_flow_value", .source = "observe_flow_value"},

    // Tube settings: read with command 130; the tube size is written by itself with 131.
    {.key = "CMD130/", .readCommand = 130, .mode = 0x1},
    {.key = "CMD130/tube_diameter", .type = evtUInt8, .initial = asInteger(15), .writeRequestPosition = 0, .writeResponsePosition = 0, .readResponsePosition = 0, .writeCommand = 131, .mode = 0x2000092, .requiredUserLevel = 2},
    {.key = "CMD130/ac_dc_mode", .type = evtUInt8, .initial = asInteger(0), .readResponsePosition = 1, .statusFlags = 0x1, .accessMask = 0x80},
    {.key = "CMD130/empty_pipe_mode", .type = evtUInt8, .initial = asInteger(0), .readResponsePosition = 1, .statusFlags = 0x1, .requiredUserLevel = 2, .accessMask = 0x60},

    // Assignment of the dynamic variables: commands 50 and 51.
    {.key = "CMD050/", .readCommand = 50, .writeCommand = 51, .mode = 0x3},
    {.key = "CMD050/primary_variable_code", .type = evtUInt8, .initial = asInteger(1), .writeRequestPosition = 0, .writeResponsePosition = 0, .readResponsePosition = 0, .mode = 0x10},
    {.key = "CMD050/secondary_variable_code", .type = evtUInt8, .initial = asInteger(1), .writeRequestPosition = 1, .writeResponsePosition = 1, .readResponsePosition = 1},

    // Range values and damping: read with command 15, written with 35; the damping with 34.
    {.key = "UC015/", .readCommand = 15, .writeCommand = 35, .mode = 0x3},
    {.key = "UC015/flow_urv", .type = evtFloat, .initial = asDouble(338.4), .writeRequestPosition = 1, .writeResponsePosition = 1, .readResponsePosition = 3, .initUnit = 19, .ranges = range(asDouble(0.00000001), asDouble(3.402823E+38)), .modeOr = 0x2000000, .requiredUserLevel = 2, .fixedDecimalPlaces = true},
    {.key = "UC015/smoothed_flow_damping", .type = evtFloat, .initial = asInteger(3), .writeRequestPosition = 0, .writeResponsePosition = 0, .readResponsePosition = 11, .initUnit = 51, .ranges = range(asDouble(0.2), asDouble(99.9)), .writeCommand = 34, .mode = 0x2000092},
    {.key = "UC015/flow_lrv", .type = evtFloat, .initial = asInteger(0), .writeRequestPosition = 5, .writeResponsePosition = 5, .readResponsePosition = 7, .mode = 0x10, .statusFlags = 0x1, .fixedDecimalPlaces = true},
    {.key = "UC015/password_control", .type = evtUInt8, .initial = asInteger(0), .readResponsePosition = 15, .writeCommand = kNoCommand},
    {.key = "UC015/range_units_code", .type = evtUInt8, .initial = asByte(19), .writeRequestPosition = 0, .writeResponsePosition = 0, .readResponsePosition = 2, .mode = 0x10},

    {.key = "UC015_observe/", .readCommand = 15, .mode = 0x1},
    {.key = "UC015_observe/flow_urv", .type = evtFloat, .initial = asDouble(338.4), .readResponsePosition = 3, .initUnit = 19, .statusFlags = 0x1, .fixedDecimalPlaces = true},
    {.kind = Copy, .key = "observe_flow_urv", .source = "UC015_observe/flow_urv", .readCommand = kNoCommand, .modeOr = 0x800080},
    {.key = "UC015_observe/flow_lrv", .type = evtFloat, .initial = asInteger(0), .readResponsePosition = 7, .initUnit = 19, .statusFlags = 0x1, .fixedDecimalPlaces = true},
    {.kind = Copy, .key = "observe_flow_lrv", .source = "UC015_observe/flow_lrv", .readCommand = kNoCommand, .modeOr = 0x800080},

    // Totalizer unit: device variable 2, read with command 33, written with command 53.
    {.key = "total_vars_units", .type = evtUInt8, .initial = asByte(43), .writeRequestPosition = 1, .writeResponsePosition = 1, .readResponsePosition = 1, .readCommand = 33, .writeCommand = 53, .mode = 0x2000093, .indexRequestPosition = 0, .paramIndex = 2},

    // Totalizers: device variables 0, 2, 3 and 4 read with command 33, 6 bytes a slot.
    {.key = "CMD033/", .readCommand = 33, .mode = 0x1},
    {.key = "CMD033/total_units", .type = evtUInt8, .initial = asByte(43), .readResponsePosition = 7, .mode = 0x800090, .indexRequestPosition = 0, .paramIndex = 2},
    {.key = "CMD033/raw_flow_value", .type = evtFloat, .initial = asDouble(0.094), .readResponsePosition = 2, .initUnit = 19, .mode = 0x10, .statusFlags = 0x3, .fixedDecimalPlaces = true, .indexRequestPosition = 0, .paramIndex = 0},
    {.key = "CMD033/positive_tot_value", .type = evtFloat, .initial = asInteger(0), .readResponsePosition = 8, .initUnit = 43, .statusFlags = 0x3, .fixedDecimalPlaces = true, .indexRequestPosition = 1, .paramIndex = 2},
    {.kind = Copy, .key = "observe_positive_tot_value", .source = "CMD033/positive_tot_value", .readCommand = kNoCommand, .modeOr = 0x800000},
    {.key = "CMD033/negative_tot_value", .type = evtFloat, .initial = asInteger(0), .readResponsePosition = 14, .initUnit = 43, .statusFlags = 0x3, .fixedDecimalPlaces = true, .indexRequestPosition = 2, .paramIndex = 3},
    {.kind = Copy, .key = "observe_negative_tot_value", .source = "CMD033/negative_tot_value", .readCommand = kNoCommand, .modeOr = 0x800000},
    {.key = "CMD033/tots_sum_value", .type = evtFloat, .initial = asInteger(0), .readResponsePosition = 20, .initUnit = 43, .statusFlags = 0x3, .fixedDecimalPlaces = true, .indexRequestPosition = 3, .paramIndex = 4},
    {.kind = Copy, .key = "observe_tots_sum_value", .source = "CMD033/tots_sum_value", .readCommand = kNoCommand, .modeOr = 0x800000},

    // Low-flow cutoff: commands 134 and 135.
    {.key = "CMD134/", .readCommand = 134, .writeCommand = 135, .mode = 0x3},
    {.key = "CMD134/cutoff_control", .type = evtUInt8, .initial = asInteger(1), .writeRequestPosition = 0, .writeResponsePosition = 0, .readResponsePosition = 0},
    {.key = "CMD134/cutoff_on", .type = evtFloat, .initial = asInteger(1), .writeRequestPosition = 1, .writeResponsePosition = 1, .readResponsePosition = 1, .initUnit = 57, .ranges = range(asInteger(1), asInteger(19))},
    {.key = "CMD134/cutoff_off", .type = evtFloat, .initial = asInteger(2), .writeRequestPosition = 5, .writeResponsePosition = 5, .readResponsePosition = 5, .initUnit = 57, .ranges = range(asInteger(2), asInteger(20))},

    // Terminal type of A1: commands 132 and 133.
    {.key = "CMD132/", .readCommand = 132, .writeCommand = 133, .mode = 0x3},
    {.key = "CMD132/type_of_terminal_A1", .type = evtUInt8, .initial = asByte(2), .writeRequestPosition = 0, .writeResponsePosition = 0, .readResponsePosition = 0, .requiredUserLevel = 2},
    {.key = "CMD132_observe/", .readCommand = 132, .mode = 0x1},
    {.key = "CMD132_observe/type_of_terminal_A1", .type = evtUInt8, .initial = asByte(2), .readResponsePosition = 0},

    // Output functions of outputs 1 to 3: read with command 138, written with 139.
    {.key = "AO1_function", .type = evtUInt8, .initial = asByte(18), .writeRequestPosition = 1, .writeResponsePosition = 1, .readResponsePosition = 1, .readCommand = 138, .writeCommand = 139, .mode = 0x2000093, .indexRequestPosition = 0, .paramIndex = 1},
    {.key = "AO2_function", .type = evtUInt8, .initial = asByte(18), .writeRequestPosition = 1, .writeResponsePosition = 1, .readResponsePosition = 1, .readCommand = 138, .writeCommand = 139, .mode = 0x2000093, .indexRequestPosition = 0, .paramIndex = 2},
    {.key = "AO3_function", .type = evtUInt8, .initial = asByte(18), .writeRequestPosition = 1, .writeResponsePosition = 1, .readResponsePosition = 1, .readCommand = 138, .writeCommand = 139, .mode = 0x2000093, .indexRequestPosition = 0, .paramIndex = 3},

    // Current output: commands 140 and 141.
    {.key = "CMD140/", .readCommand = 140, .writeCommand = 141, .mode = 0x3},
    {.key = "CMD140/current_zero_pct", .type = evtFloat, .initial = asInteger(4), .writeRequestPosition = 0, .writeResponsePosition = 0, .readResponsePosition = 0, .initUnit = 39, .ranges = range(asInteger(4), asInteger(16))},
    {.key = "CMD140/current_hundred_pct", .type = evtFloat, .initial = asInteger(20), .writeRequestPosition = 4, .writeResponsePosition = 4, .readResponsePosition = 4, .initUnit = 39, .ranges = range(asInteger(8), asInteger(20))},
    {.key = "CMD140/current_max", .type = evtFloat, .initial = asInteger(22), .writeRequestPosition = 8, .writeResponsePosition = 8, .readResponsePosition = 8, .initUnit = 39, .ranges = range(asInteger(8), asInteger(22))},
    {.key = "CMD140/current_error", .type = evtFloat, .initial = asInteger(22), .writeRequestPosition = 12, .writeResponsePosition = 12, .readResponsePosition = 12, .initUnit = 39, .ranges = ranges({asInteger(2), asInteger(16)}, {asInteger(22), asInteger(22)})},
    {.key = "CMD140/rev_range_indicator", .type = evtUInt8, .initial = asInteger(0), .writeRequestPosition = 16, .writeResponsePosition = 16, .readResponsePosition = 16},
    {.key = "CMD140/reverse_range", .type = evtFloat, .initial = asInteger(100), .writeRequestPosition = 17, .writeResponsePosition = 17, .readResponsePosition = 17, .initUnit = 57, .ranges = range(asInteger(5), asInteger(150)), .validity = false},

    // Pulse output P (output 2): read with command 142, written with 143.
    {.key = "CMD142/", .readCommand = 142, .writeCommand = 143, .mode = 0x3},
    {.key = "CMD142/pulse_type_P", .type = evtUInt8, .initial = asByte(0), .writeRequestPosition = 1, .writeResponsePosition = 1, .readResponsePosition = 1, .indexRequestPosition = 0, .paramIndex = 2},
    {.key = "CMD142/pulse_ctrl_P", .type = evtUInt8, .initial = asByte(250), .writeRequestPosition = 2, .writeResponsePosition = 2, .readResponsePosition = 2, .indexRequestPosition = 0, .paramIndex = 2},
    {.key = "CMD142/pulse_width_P", .type = evtFloat, .initial = asDouble(0.05), .writeRequestPosition = 3, .writeResponsePosition = 3, .readResponsePosition = 3, .initUnit = 51, .ranges = range(asDouble(0.01), asInteger(1)), .indexRequestPosition = 0, .paramIndex = 2},
    {.key = "CMD142/pulse_unit_P", .type = evtUInt8, .initial = asInteger(12), .writeRequestPosition = 7, .writeResponsePosition = 7, .readResponsePosition = 11, .indexRequestPosition = 0, .paramIndex = 2},

    // Pulse output P2 (output 3): the same layout.
    {.key = "CMD142_P2/", .readCommand = 142, .writeCommand = 143, .mode = 0x3},
    {.key = "CMD142_P2/pulse_type_P2", .type = evtUInt8, .initial = asByte(0), .writeRequestPosition = 1, .writeResponsePosition = 1, .readResponsePosition = 1, .indexRequestPosition = 0, .paramIndex = 3},
    {.key = "CMD142_P2/pulse_ctrl_P2", .type = evtUInt8, .initial = asByte(250), .writeRequestPosition = 2, .writeResponsePosition = 2, .readResponsePosition = 2, .indexRequestPosition = 0, .paramIndex = 3},
    {.key = "CMD142_P2/pulse_width_P2", .type = evtFloat, .initial = asDouble(0.05), .writeRequestPosition = 3, .writeResponsePosition = 3, .readResponsePosition = 3, .initUnit = 51, .ranges = range(asDouble(0.01), asInteger(1)), .indexRequestPosition = 0, .paramIndex = 3},
    {.key = "CMD142_P2/pulse_unit_P2", .type = evtUInt8, .initial = asInteger(12), .writeRequestPosition = 7, .writeResponsePosition = 7, .readResponsePosition = 11, .indexRequestPosition = 0, .paramIndex = 3},

    // Pulse values: read with command 142 of their output, written by themselves with 159.
    {.key = "CMD159/pulse_value_P", .type = evtFloat, .initial = asInteger(1), .writeRequestPosition = 1, .writeResponsePosition = 1, .readResponsePosition = 7, .initUnit = 12, .readCommand = 142, .writeCommand = 159, .mode = 0x2000093, .fixedDecimalPlaces = true, .indexRequestPosition = 0, .paramIndex = 2},
    {.key = "CMD159/pulse_value_P2", .type = evtFloat, .initial = asInteger(1), .writeRequestPosition = 1, .writeResponsePosition = 1, .readResponsePosition = 7, .initUnit = 12, .readCommand = 142, .writeCommand = 159, .mode = 0x2000093, .fixedDecimalPlaces = true, .indexRequestPosition = 0, .paramIndex = 3},

    // Functions of the inputs C1, C2 and status outputs A1, A2, D1, D2 (numbers 0 to 5):
    // read with command 144, written with 145.
    {.key = "function_C1", .type = evtUInt8, .initial = asByte(191), .writeRequestPosition = 1, .writeResponsePosition = 1, .readResponsePosition = 1, .readCommand = 144, .writeCommand = 145, .mode = 0x2000093, .indexRequestPosition = 0, .paramIndex = 0},
    {.key = "function_C2", .type = evtUInt8, .initial = asByte(191), .writeRequestPosition = 1, .writeResponsePosition = 1, .readResponsePosition = 1, .readCommand = 144, .writeCommand = 145, .mode = 0x2000093, .indexRequestPosition = 0, .paramIndex = 1},
    {.key = "function_A1", .type = evtUInt8, .initial = asByte(191), .writeRequestPosition = 1, .writeResponsePosition = 1, .readResponsePosition = 1, .readCommand = 144, .writeCommand = 145, .mode = 0x2000093, .indexRequestPosition = 0, .paramIndex = 2, .validity = false},
    {.key = "function_A2", .type = evtUInt8, .initial = asByte(191), .writeRequestPosition = 1, .writeResponsePosition = 1, .readResponsePosition = 1, .readCommand = 144, .writeCommand = 145, .mode = 0x2000093, .indexRequestPosition = 0, .paramIndex = 3},
    {.key = "function_D1", .type = evtUInt8, .initial = asByte(191), .writeRequestPosition = 1, .writeResponsePosition = 1, .readResponsePosition = 1, .readCommand = 144, .writeCommand = 145, .mode = 0x2000093, .indexRequestPosition = 0, .paramIndex = 4},
    {.key = "function_D2", .type = evtUInt8, .initial = asByte(191), .writeRequestPosition = 1, .writeResponsePosition = 1, .readResponsePosition = 1, .readCommand = 144, .writeCommand = 145, .mode = 0x2000093, .indexRequestPosition = 0, .paramIndex = 5},
    {.key = "observe_function_C1", .type = evtUInt8, .initial = asByte(191), .readResponsePosition = 1, .readCommand = 144, .mode = 0x800091, .statusFlags = 0x1, .indexRequestPosition = 0, .paramIndex = 0},
    {.key = "observe_function_C2", .type = evtUInt8, .initial = asByte(191), .readResponsePosition = 1, .readCommand = 144, .mode = 0x800091, .statusFlags = 0x1, .indexRequestPosition = 0, .paramIndex = 1},
    {.key = "observe_function_A1", .type = evtUInt8, .initial = asByte(191), .readResponsePosition = 1, .readCommand = 144, .mode = 0x800091, .statusFlags = 0x1, .indexRequestPosition = 0, .paramIndex = 2},
    {.key = "observe_function_A2", .type = evtUInt8, .initial = asByte(255), .readResponsePosition = 1, .readCommand = 144, .mode = 0x800091, .statusFlags = 0x1, .indexRequestPosition = 0, .paramIndex = 3},
    {.key = "observe_function_D1", .type = evtUInt8, .initial = asByte(248), .readResponsePosition = 1, .readCommand = 144, .mode = 0x800091, .statusFlags = 0x1, .indexRequestPosition = 0, .paramIndex = 4},
    {.key = "observe_function_D2", .type = evtUInt8, .initial = asByte(22), .readResponsePosition = 1, .readCommand = 144, .mode = 0x800091, .statusFlags = 0x1, .indexRequestPosition = 0, .paramIndex = 5},

    // Trip points: commands 156 and 157.
    {.key = "CMD156/", .readCommand = 156, .writeCommand = 157, .mode = 0x3},
    {.key = "CMD156/auto_ext_range", .type = evtUInt8, .initial = asInteger(20), .writeRequestPosition = 0, .writeResponsePosition = 0, .readResponsePosition = 0, .initUnit = 57, .ranges = range(asInteger(5), asInteger(80))},
    {.key = "CMD156/trip_point_low_1", .type = evtFloat, .initial = asInteger(99), .writeRequestPosition = 1, .writeResponsePosition = 1, .readResponsePosition = 1, .initUnit = 57, .ranges = kTripPointRange, .validity = false},
    {.key = "CMD156/trip_point_high_1", .type = evtFloat, .initial = asInteger(100), .writeRequestPosition = 5, .writeResponsePosition = 5, .readResponsePosition = 5, .initUnit = 57, .ranges = kTripPointRange, .validity = false},
    {.key = "CMD156/trip_point_low_2", .type = evtFloat, .initial = asInteger(99), .writeRequestPosition = 9, .writeResponsePosition = 9, .readResponsePosition = 9, .initUnit = 57, .ranges = kTripPointRange, .validity = false},
    {.key = "CMD156/trip_point_high_2", .type = evtFloat, .initial = asInteger(100), .writeRequestPosition = 13, .writeResponsePosition = 13, .readResponsePosition = 13, .initUnit = 57, .ranges = kTripPointRange, .validity = false},
    {.key = "CMD156/trip_point_1_fct", .type = evtUInt8, .initial = asByte(2), .writeRequestPosition = 17, .writeResponsePosition = 17, .readResponsePosition = 17, .accessMask = 0x1F, .validity = false},
    {.key = "CMD156/trip_point_2_fct", .type = evtUInt8, .initial = asByte(10), .writeRequestPosition = 18, .writeResponsePosition = 18, .readResponsePosition = 18, .accessMask = 0x1F, .validity = false},

    // Converter settings: commands 146 and 147; several fields share a byte by their masks.
    {.key = "CMD146/", .readCommand = 146, .writeCommand = 147, .mode = 0x3},
    {.key = "CMD146/primary_head_value", .type = evtFloat, .initial = asDouble(2.5), .writeRequestPosition = 0, .writeResponsePosition = 0, .readResponsePosition = 0, .ranges = range(asInteger(1), asDouble(9.9999)), .requiredUserLevel = 2},
    {.key = "CMD146/field_frequency", .type = evtUInt8, .initial = asInteger(1), .writeRequestPosition = 4, .writeResponsePosition = 4, .readResponsePosition = 4, .requiredUserLevel = 2, .accessMask = 0xF0},
    {.key = "CMD146/selftest_mode", .type = evtUInt8, .initial = asInteger(0), .writeRequestPosition = 5, .writeResponsePosition = 5, .readResponsePosition = 5, .requiredUserLevel = 2, .accessMask = 0xF0},
    {.key = "CMD146/adc_gain", .type = evtUInt8, .initial = asInteger(0), .writeRequestPosition = 5, .writeResponsePosition = 5, .readResponsePosition = 5, .requiredUserLevel = 2, .accessMask = 0xF},
    {.key = "CMD146/special_filter_mode", .type = evtUInt8, .initial = asInteger(0), .writeRequestPosition = 6, .writeResponsePosition = 6, .readResponsePosition = 6, .requiredUserLevel = 2, .accessMask = 0xF0},
    {.key = "CMD146/empty_pipe_fct", .type = evtUInt8, .initial = asInteger(0), .writeRequestPosition = 6, .writeResponsePosition = 6, .readResponsePosition = 6, .requiredUserLevel = 2, .accessMask = 0xF, .validity = false},
    {.key = "CMD146/sign_of_measurements", .type = evtUInt8, .initial = asInteger(0), .writeRequestPosition = 7, .writeResponsePosition = 7, .readResponsePosition = 7, .requiredUserLevel = 2, .accessMask = 0x80},
    {.key = "CMD146/field_current", .type = evtUInt8, .initial = asInteger(0), .writeRequestPosition = 7, .writeResponsePosition = 7, .readResponsePosition = 7, .requiredUserLevel = 2, .accessMask = 0x40},
    {.key = "CMD146/line_frequency", .type = evtUInt8, .initial = asInteger(0), .writeRequestPosition = 7, .writeResponsePosition = 7, .readResponsePosition = 7, .requiredUserLevel = 2, .accessMask = 0xC},
    {.key = "CMD146/application", .type = evtUInt8, .initial = asInteger(2), .writeRequestPosition = 7, .writeResponsePosition = 7, .readResponsePosition = 7, .requiredUserLevel = 2, .accessMask = 0x3},
    {.key = "CMD146/filter_counter_val", .type = evtUInt8, .initial = asInteger(16), .writeRequestPosition = 8, .writeResponsePosition = 8, .readResponsePosition = 8, .ranges = range(asInteger(1), asInteger(99)), .requiredUserLevel = 2, .validity = false},
    {.key = "CMD146/filter_limit_val", .type = evtUInt8, .initial = asInteger(5), .writeRequestPosition = 9, .writeResponsePosition = 9, .readResponsePosition = 9, .initUnit = 57, .ranges = range(asInteger(1), asInteger(50)), .requiredUserLevel = 2, .validity = false},
    {.key = "CMD146/display_message", .type = evtUInt8, .initial = asInteger(255), .writeRequestPosition = 10, .writeResponsePosition = 10, .readResponsePosition = 10, .requiredUserLevel = 2},

    // Identification: message (12/17), tag, descriptor and date (13/18), final assembly
    // number (16/19).
    {.key = "message", .type = evtString, .length = 32, .initial = kDtmName, .writeRequestPosition = 0, .writeResponsePosition = 0, .readResponsePosition = 0, .readCommand = 12, .writeCommand = 17, .mode = 0x2000093},
    {.key = "UC013/", .readCommand = 13, .writeCommand = 18, .mode = 0x3},
    {.key = "UC013/tag", .type = evtString, .length = 8, .initial = kDtmName, .writeRequestPosition = 0, .writeResponsePosition = 0, .readResponsePosition = 0, .modeOr = 0x8000000, .requiredUserLevel = 2},
    {.key = "UC013/descriptor", .type = evtString, .length = 16, .initial = kDtmName, .writeRequestPosition = 6, .writeResponsePosition = 6, .readResponsePosition = 6},
    {.key = "UC013/date", .type = evtDate, .initial = asDate(2000, 1, 1), .writeRequestPosition = 18, .writeResponsePosition = 18, .readResponsePosition = 18, .ranges = range(asDate(1900, 1, 1), asDate(2155, 12, 31))},
    {.key = "final_assembly_number", .type = evtUInt24, .initial = asInteger(0), .writeRequestPosition = 0, .writeResponsePosition = 0, .readResponsePosition = 0, .ranges = range(asInteger(0), asLong(16777215)), .readCommand = 16, .writeCommand = 19, .mode = 0x2000093},

    // Sensor information: read with command 14; the serial number written by itself with 49.
    // The two limits are the flow through a pipe of 0.2 m at 12 m/s and at 0.3 m/s in m3/h,
    // v * 3.1415927 * 0.2 * 0.2 / 4 * 3600 (pi at single precision), kept to 8 characters.
    {.key = "UC014/", .readCommand = 14, .mode = 0x1},
    {.key = "UC014/sensor_serial_number", .type = evtUInt24, .length = 8, .initial = asInteger(0), .writeRequestPosition = 0, .writeResponsePosition = 0, .readResponsePosition = 0, .writeCommand = 49, .mode = 0x2000092},
    {.key = "UC014/sensor_upper_limit", .type = evtFloat, .initial = asDouble(1357.168), .readResponsePosition = 4, .initUnit = 19, .statusFlags = 0x1, .fixedDecimalPlaces = true},
    {.key = "UC014/sensor_min_span", .type = evtFloat, .initial = asDouble(33.9292), .readResponsePosition = 12, .initUnit = 19, .statusFlags = 0x1, .fixedDecimalPlaces = true},

    // Response preambles: written by themselves with command 59.
    {.key = "response_preambles", .type = evtUInt8, .initial = asInteger(5), .writeRequestPosition = 0, .writeResponsePosition = 0, .ranges = range(asInteger(2), asInteger(20)), .writeCommand = 59, .mode = 0xA000092, .requiredUserLevel = 2},

    // Unique identifier: command 0.
    {.key = "UC000/", .readCommand = 0, .mode = 0x1},
    {.key = "UC000/manufacturer_id", .type = evtUInt8, .initial = kManufacturerId, .readResponsePosition = 1, .statusFlags = 0x1},
    {.key = "UC000/device_type", .type = evtUInt8, .initial = kDeviceTypeId, .readResponsePosition = 2, .statusFlags = 0x1},
    {.key = "UC000/request_preambles", .type = evtUInt8, .initial = asInteger(5), .readResponsePosition = 3, .ranges = range(asInteger(2), asInteger(20)), .modeOr = 0x4000000, .statusFlags = 0x1},
    {.key = "UC000/universal_revision", .type = evtUInt8, .initial = asInteger(5), .readResponsePosition = 4, .statusFlags = 0x1},
    {.key = "UC000/transmitter_revision", .type = evtUInt8, .initial = asInteger(2), .readResponsePosition = 5, .statusFlags = 0x1},
    {.key = "UC000/software_revision", .type = evtUInt8, .initial = asInteger(1), .readResponsePosition = 6, .statusFlags = 0x1},
    {.key = "UC000/hardware_revision", .type = evtUInt8, .initial = asInteger(1), .readResponsePosition = 7, .statusFlags = 0x1, .accessMask = 0xF8},
    {.key = "UC000/device_id", .type = evtUInt24, .initial = asInteger(0), .readResponsePosition = 9, .modeOr = 0x8000000, .statusFlags = 0x1},

    // Loop current and percent of range: command 2.
    {.key = "CMD002/", .readCommand = 2, .mode = 0x1},
    {.key = "CMD002/AO1_analog_value", .type = evtFloat, .initial = asInteger(0), .readResponsePosition = 0, .initUnit = 39, .mode = 0x800090, .statusFlags = 0x3, .fixedDecimalPlaces = true},
    {.key = "CMD002/AO1_pct_of_range", .type = evtFloat, .initial = asInteger(0), .readResponsePosition = 4, .initUnit = 57, .mode = 0x800090, .statusFlags = 0x3, .fixedDecimalPlaces = true},

    // Additional device status: command 48, one element a bit or bit group.
    {.key = "CC048/", .readCommand = 48, .mode = 0x1},
    {.kind = StatusBit, .key = "CC048/device_fatal_error", .readResponsePosition = 0, .accessMask = 0x80},
    {.kind = StatusBit, .key = "CC048/epipe_parameter_error", .readResponsePosition = 3, .accessMask = 0x40, .validity = false},
    {.kind = StatusBit, .key = "CC048/counter_overflow", .readResponsePosition = 3, .accessMask = 0x20},
    {.kind = StatusBit, .key = "CC048/power_fail_detected", .readResponsePosition = 3, .accessMask = 0x10},
    {.kind = StatusBit, .key = "CC048/selftest_over", .readResponsePosition = 3, .accessMask = 0x8},
    {.kind = StatusBit, .key = "CC048/local_user", .readResponsePosition = 3, .accessMask = 0x4},
    {.kind = StatusBit, .key = "CC048/empty_pipe_detected", .readResponsePosition = 3, .accessMask = 0x2, .validity = false},
    {.kind = StatusBit, .key = "CC048/adc_overranged", .readResponsePosition = 3, .accessMask = 0x1},
    {.kind = StatusBit, .key = "CC048/adc_field_error", .readResponsePosition = 4, .accessMask = 0x20},
    {.kind = StatusBit, .key = "CC048/adc_gain_error", .readResponsePosition = 4, .accessMask = 0x10},
    {.kind = StatusBit, .key = "CC048/adc_parameter_error", .readResponsePosition = 4, .accessMask = 0x8},
    {.kind = StatusBit, .key = "CC048/adc_hardware_error", .readResponsePosition = 4, .accessMask = 0x1},
    {.kind = StatusBit, .key = "CC048/i_open", .readResponsePosition = 5, .accessMask = 0x2, .validity = false},
    {.kind = StatusBit, .key = "CC048/i_short", .readResponsePosition = 5, .accessMask = 0x1, .validity = false},
    {.kind = StatusBit, .key = "CC048/pulse_output_P2_overranged", .readResponsePosition = 8, .accessMask = 0x4},
    {.kind = StatusBit, .key = "CC048/pulse_output_P_overranged", .readResponsePosition = 8, .accessMask = 0x2},
    {.kind = StatusBit, .key = "CC048/current_output_overranged", .readResponsePosition = 8, .accessMask = 0x1},
    {.kind = StatusBit, .key = "CC048/pulse_output_P2_fixed", .readResponsePosition = 11, .accessMask = 0x4},
    {.kind = StatusBit, .key = "CC048/pulse_output_P_fixed", .readResponsePosition = 11, .accessMask = 0x2},
    {.kind = StatusBit, .key = "CC048/current_output_fixed", .readResponsePosition = 11, .accessMask = 0x1},

    // Device modules: command 128 with the module code in request byte 0, carried by the
    // group node itself.
    {.key = "DIS1/", .readCommand = 128, .mode = 0x1, .indexRequestPosition = 0, .paramIndex = 3},
    {.key = "DIS1/Ident", .type = evtString, .length = 10, .initial = asText(""), .readResponsePosition = 1, .ranges = kNoCharacterCheck, .mode = 0x100090, .statusFlags = 0x1, .packedCoding = false},
    {.key = "DIS1/Status", .type = evtString, .length = 10, .initial = asText(""), .readResponsePosition = 11, .ranges = kNoCharacterCheck, .mode = 0x100090, .statusFlags = 0x1, .packedCoding = false},
    {.key = "ADC/", .readCommand = 128, .mode = 0x1, .indexRequestPosition = 0, .paramIndex = 7},
    {.key = "ADC/Ident", .type = evtString, .length = 10, .initial = asText(""), .readResponsePosition = 1, .ranges = kNoCharacterCheck, .mode = 0x100090, .statusFlags = 0x1, .packedCoding = false},
    {.key = "ADC/Status", .type = evtString, .length = 10, .initial = asText(""), .readResponsePosition = 11, .ranges = kNoCharacterCheck, .mode = 0x100090, .statusFlags = 0x1, .packedCoding = false},
    {.key = "RS/", .readCommand = 128, .mode = 0x1, .indexRequestPosition = 0, .paramIndex = 5},
    {.key = "RS/Ident", .type = evtString, .length = 10, .initial = asText(""), .readResponsePosition = 1, .ranges = kNoCharacterCheck, .mode = 0x100090, .statusFlags = 0x1, .packedCoding = false},
    {.key = "RS/Status", .type = evtString, .length = 10, .initial = asText(""), .readResponsePosition = 11, .ranges = kNoCharacterCheck, .mode = 0x100090, .statusFlags = 0x1, .packedCoding = false},
    {.key = "IO1/", .readCommand = 128, .mode = 0x1, .indexRequestPosition = 0, .paramIndex = 1},
    {.key = "IO1/Ident", .type = evtString, .length = 10, .initial = asText(""), .readResponsePosition = 1, .ranges = kNoCharacterCheck, .mode = 0x100090, .statusFlags = 0x1, .packedCoding = false},
    {.key = "IO1/Status", .type = evtString, .length = 10, .initial = asText(""), .readResponsePosition = 11, .ranges = kNoCharacterCheck, .mode = 0x100090, .statusFlags = 0x1, .packedCoding = false},

    // States of the control inputs (byte 0) and status outputs (byte 1): command 153.
    {.key = "CMD153/", .readCommand = 153, .mode = 0x1},
    {.key = "CMD153/control_C1_state", .type = evtUInt8, .initial = asInteger(0), .readResponsePosition = 0, .mode = 0x800090, .statusFlags = 0x3, .accessMask = 0x1},
    {.key = "CMD153/control_C2_state", .type = evtUInt8, .initial = asInteger(0), .readResponsePosition = 0, .mode = 0x800090, .statusFlags = 0x3, .accessMask = 0x4},
    {.key = "CMD153/status_A1_state", .type = evtUInt8, .initial = asInteger(0), .readResponsePosition = 1, .mode = 0x800090, .statusFlags = 0x3, .accessMask = 0x1},
    {.key = "CMD153/status_A2_state", .type = evtUInt8, .initial = asInteger(0), .readResponsePosition = 1, .mode = 0x800090, .statusFlags = 0x3, .accessMask = 0x4},
    {.key = "CMD153/status_D1_state", .type = evtUInt8, .initial = asInteger(0), .readResponsePosition = 1, .mode = 0x800090, .statusFlags = 0x3, .accessMask = 0x10},
    {.key = "CMD153/status_D2_state", .type = evtUInt8, .initial = asInteger(0), .readResponsePosition = 1, .mode = 0x800090, .statusFlags = 0x3, .accessMask = 0x40},

    // Levels of analog outputs 2 and 3: command 62 with the output number in request byte 0.
    {.key = "AO2_analog_value", .type = evtFloat, .initial = asInteger(0), .readResponsePosition = 2, .initUnit = 249, .readCommand = 62, .mode = 0x800091, .statusFlags = 0x3, .fixedDecimalPlaces = true, .indexRequestPosition = 0, .paramIndex = 2},
    {.key = "AO3_analog_value", .type = evtFloat, .initial = asInteger(0), .readResponsePosition = 2, .initUnit = 249, .readCommand = 62, .mode = 0x800091, .statusFlags = 0x3, .fixedDecimalPlaces = true, .indexRequestPosition = 0, .paramIndex = 3},

    // Device commands, executed on demand.
    {.key = "UC006", .type = evtUInt8, .initial = asInteger(0), .writeRequestPosition = 0, .writeResponsePosition = 0, .writeCommand = 6, .mode = 0x4, .requiredUserLevel = 2},
    {.key = "CC036", .writeCommand = 36, .mode = 0x4, .requiredUserLevel = 2},
    {.key = "CC038", .writeCommand = 38, .mode = 0x4},
    {.key = "CC043", .writeCommand = 43, .mode = 0x4, .requiredUserLevel = 2},
    {.key = "CC136", .writeResponsePosition = 0, .writeCommand = 136, .mode = 0x4, .requiredUserLevel = 2, .indexRequestPosition = 0},
    {.key = "CC137", .writeCommand = 137, .mode = 0x4},

    // Password protection: the two fields keep their keys but are members of "SC150/", so
    // that the command-150 request carries them.
    {.key = "SC150/", .writeCommand = 150, .mode = 0x4, .requiredUserLevel = 2},
    {.key = "OY811/euryhrma_control", .group = "SC150/", .type = evtUInt8, .initial = asInteger(0), .writeRequestPosition = 0, .writeResponsePosition = 0, .mode = 0x8000090},
    {.key = "OY811/euryhrma", .group = "SC150/", .type = evtInt32, .initial = asInteger(0), .writeRequestPosition = 1, .writeResponsePosition = 1, .ranges = range(asInteger(0), asLong(999999999)), .mode = 0x8000090},

    {.key = "CC151", .type = evtUInt8, .initial = asInteger(0), .writeResponsePosition = 1, .writeCommand = 151, .mode = 0x4, .requiredUserLevel = 2, .indexRequestPosition = 0},
    {.key = "SC152", .writeCommand = 152, .mode = 0x4},
    {.key = "CC041", .writeCommand = 41, .mode = 0x4, .requiredUserLevel = 2},
    {.key = "CC042", .writeCommand = 42, .mode = 0x4, .requiredUserLevel = 2},

    // Fixed analog output: command 66 to fix it, and the same command to release it.
    {.key = "CC066/", .writeCommand = 66, .mode = 0x4},
    {.key = "CC066/number", .type = evtUInt8, .initial = asInteger(2), .writeRequestPosition = 0, .writeResponsePosition = 0, .mode = 0x14},
    {.key = "CC066/unit", .type = evtUInt8, .initial = asInteger(57), .writeRequestPosition = 1, .writeResponsePosition = 1, .mode = 0x14},
    {.key = "CC066/value", .type = evtFloat, .initial = asInteger(0), .writeRequestPosition = 2, .writeResponsePosition = 2, .initUnit = 57, .ranges = range(asInteger(-110), asInteger(110)), .mode = 0x14, .requiredUserLevel = 2},
    // The level 0x7FA00000 is the bit pattern of a single-precision not-a-number, held as a
    // 32-bit integer so that it goes out exactly so.
    {.key = "CC066_unfix/", .writeCommand = 66, .mode = 0x4},
    {.key = "CC066_unfix/a1", .type = evtUInt8, .initial = asInteger(2), .writeRequestPosition = 0, .writeResponsePosition = 0, .mode = 0x4, .requiredUserLevel = 2},
    {.key = "CC066_unfix/a2", .type = evtUInt8, .initial = asInteger(57), .writeRequestPosition = 1, .writeResponsePosition = 1, .mode = 0x4, .requiredUserLevel = 2},
    {.key = "CC066_unfix/a3", .type = evtInt32, .initial = asLong(0x7FA00000), .writeRequestPosition = 2, .writeResponsePosition = 2, .mode = 0x4, .requiredUserLevel = 2},
};
// clang-format on

constexpr std::string_view keyGroup(std::string_view key) {
    // The group part of a key is everything up to and including its last slash, where a slash in
    // the final position does not count: "CMD148/language" gives "CMD148/", while "CMD148/" itself
    // and "message" give nothing. The result is a view into the characters of the key passed in
    // and lasts only as long as they do. Whether such a group node exists is not decided here:
    // "~/Tag" gives "~/", which is the key of no row, and groupOfRow then drops it.
    if (key.size() < 2) {
        return {};
    }
    // The search starts at the last character but one, which is what skips a trailing slash. The
    // length test above keeps this unsigned subtraction from wrapping round for keys shorter than
    // two characters.
    const auto slash = key.rfind('/', key.size() - 2);
    // A slash at position 0 has no name before it and counts as no group. Otherwise slash + 1
    // characters are taken, because group nodes are keyed with their slash: in "CMD148/language"
    // it stands at position 6, so 7 characters are kept.
    return slash == std::string_view::npos || slash == 0 ? std::string_view{}
                                                         : key.substr(0, slash + 1);
}

// Scans from the front and stops at the first match. Both conditions are needed, since an ordinary
// element with the same key must not pass for a group node. The table is a parameter because the
// scan runs over kRows during compilation and over kCatalogue.rows when the program runs.
constexpr bool holdsGroupNode(std::span<const CatalogueRow> table, std::string_view key) {
    for (const auto& row : table) {
        if (isGroupNode(row) && row.key.view() == key) {
            return true;
        }
    }
    return false;
}

// Applies three rules in a fixed order to find the key of a row's group; an empty view means the
// row has none. The view refers to characters of the row's own key or group text, so it must not
// outlive them.
constexpr std::string_view groupOfRow(std::span<const CatalogueRow> table,
                                      const CatalogueRow& row) {
    // A group node belongs to no group, whatever its key or its group member says, so groups do
    // not nest.
    if (isGroupNode(row)) {
        return {};
    }
    // A group named in the row wins over the one its key suggests: "OY811/euryhrma" belongs to
    // "SC150/", not to "OY811/". The name is returned as written, without looking for its node in
    // the table; for the rows of kRows, referencesStandEarlier makes sure that the node is there.
    if (!row.group.empty()) {
        return row.group;
    }
    // Without a named group the key decides, but only if the table has that group node.
    // "CMD159/pulse_value_P" suggests "CMD159/", which no row defines, so the element stands
    // alone, and its row states both of its commands itself. For a key without a group part both
    // branches give an empty view, so that case needs no test of its own.
    const auto group = keyGroup(row.key);
    return holdsGroupNode(table, group) ? group : std::string_view{};
}

// Checks on the table as written: they hold for every build, so they are made once here.
constexpr bool keysAreUnique() {
    // Starting the inner loop after the outer index compares each pair once, which is 203 * 202 /
    // 2 = 20503 comparisons, all made by the compiler. The rest of this code depends on unique
    // keys: sources and groups are named by key, and each search stops at the first match, so a
    // second row with the key "CMD140/" would not be found by any of them. The trailing slash is
    // part of the key in this comparison.
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        for (std::size_t j = i + 1; j < std::size(kRows); ++j) {
            if (kRows[i].key == kRows[j].key) {
                return false;
            }
        }
    }
    return true;
}

// Tells whether a row with this key stands before position index. groupNode says which sort of row
// is wanted: with true only a group node counts, with false only a row that is not one. A copy can
// therefore not name a group node as its source.
constexpr bool standsEarlier(std::string_view key, std::size_t index, bool groupNode) {
    // The row at index is left out of the search, so a copy that named itself as its source would
    // be refused.
    for (std::size_t i = 0; i < index; ++i) {
        if (kRows[i].key.view() == key && isGroupNode(kRows[i]) == groupNode) {
            return true;
        }
    }
    return false;
}

// Every copy names a source made before it, every field's group node comes before it.
constexpr bool referencesStandEarlier() {
    // Tests the two references that a row can have, its source and its group, and stops at the
    // first one that does not lead backwards. The order matters because the rows are created from
    // first to last, and a row can only build on what has been created by then.
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        const auto& row = kRows[i];
        // Copies may be chained as long as each link leads to an earlier row:
        // "characteristic_flow_value" copies "observe_flow_value", which is itself a copy of
        // "UC001_observe/flow_value", and the three rows stand with the first source on top. The
        // source of a row that is not a copy is not looked at.
        if (row.kind == CatalogueRowKind::Copy && !standsEarlier(row.source, i, false)) {
            return false;
        }
        // Asking groupOfRow instead of reading row.group brings in the groups that come from the
        // key, so "CMD148/language" is held to the same order as a row that names its group.
        const auto group = groupOfRow(kRows, row);
        // An empty group is no reference and is passed over. A group member that matches no node
        // fails here, because groupOfRow hands it back without a search. A key whose prefix
        // matches no node gives an empty group instead, and the row passes as an element that
        // stands alone.
        if (!group.empty() && !standsEarlier(group, i, true)) {
            return false;
        }
    }
    return true;
}

// A copy takes everything from its source; its row may only change the commands and the mode.
constexpr bool copiesNameOnlyCommandsAndMode() {
    // A default-built row supplies the values to compare with, so a changed default in
    // CatalogueRow is followed without an edit here. The members themselves are listed by hand
    // below: one newly added to CatalogueRow takes part only once it has its own comparison.
    constexpr CatalogueRow factory{};
    for (const auto& row : kRows) {
        if (row.kind != CatalogueRowKind::Copy) {
            continue;
        }
        // key, source, readCommand, writeCommand, mode and modeOr are missing from this list
        // because a copy's row may set them; "observe_flow_value" sets readCommand and modeOr, for
        // example. For the initial value the kind is enough, and for the ranges the count, as an
        // Empty value and a count of 0 have nothing else to say. A member written out with its
        // default value looks the same as an omitted one and passes.
        if (!row.group.empty() || row.type != factory.type || row.length != factory.length ||
            row.initial.kind != factory.initial.kind ||
            row.writeRequestPosition != factory.writeRequestPosition ||
            row.writeResponsePosition != factory.writeResponsePosition ||
            row.readResponsePosition != factory.readResponsePosition ||
            row.initUnit != factory.initUnit || row.ranges.count != factory.ranges.count ||
            row.statusFlags != factory.statusFlags ||
            row.requiredUserLevel != factory.requiredUserLevel ||
            row.accessMask != factory.accessMask || row.packedCoding != factory.packedCoding ||
            row.bitEncoding != factory.bitEncoding ||
            row.fixedDecimalPlaces != factory.fixedDecimalPlaces ||
            row.indexRequestPosition != factory.indexRequestPosition ||
            row.paramIndex != factory.paramIndex || row.validity != factory.validity) {
            return false;
        }
    }
    return true;
}

// Adding or removing a row stops the build until this number is changed with it, so a row lost or
// doubled in an edit is noticed. The other arrays take their length from std::size(kRows) and need
// no such change.
static_assert(std::size(kRows) == 203, "the catalogue holds 203 elements");
// The searches by key further down stop at their first hit and rely on this.
static_assert(keysAreUnique(), "every key stands once");
// kGroupRows searches only the rows above each row, which is enough because of this check.
static_assert(referencesStandEarlier(), "sources and group nodes come before their users");
static_assert(copiesNameOnlyCommandsAndMode(), "a copy changes only its commands and mode");

// Every text a row holds, the ones of its values included, in one order.
template <typename Row, typename Visit> constexpr void eachText(Row& row, Visit&& visit) {
    // Calls visit eight times a row: for key, source, group, the initial value's text, and the
    // lower and upper bound of both range slots. The slots are visited even if ranges.count is 0
    // or 1, so that their empty texts are converted like the others. Row is deduced, so a const
    // row hands out const texts for measuring and comparing, while a mutable one lets the visitor
    // replace them. A new text member of CatalogueRow needs its own call here and more room in the
    // arrays of catalogueReadsAsWritten.
    visit(row.key);
    visit(row.source);
    visit(row.group);
    visit(row.initial.text);
    for (auto& range : row.ranges.items) {
        visit(range.min.text);
        visit(range.max.text);
    }
}

// The table as the library holds it: the rows with their texts in one block of characters,
// and the group of every row, worked out when the program is built (finding a row's group node
// scans the whole table, too much to do for every element of every instance made).
constexpr std::size_t kBlockSize = [] {
    // Adds up the characters that the building of kCatalogue will place, so both have to go over
    // the same texts: the eight of each row, then its group key. Repeated texts are not shared and
    // count each time. The row "CMD148/user_vol_text" adds 20 for its key, 5 for "LITER" and 7 for
    // its group "CMD148/", together 32.
    std::size_t size = 0;
    for (const auto& row : kRows) {
        eachText(row, [&size](const CatalogueText& text) { size += text.size(); });
        // The group key is stored apart from the row's own texts and so counts in addition to
        // them. "OY811/euryhrma" adds 14 for its key, 6 for its group member "SC150/" and another
        // 6 for the same text as the group worked out.
        size += groupOfRow(kRows, row).size();
    }
    return size;
}();

// Index i means the same row in rows, groups and kRows, so none of them may be reordered alone.
// The block holds the texts end to end without terminating zeros, which means that a text can be
// read only with both its offset and its size. groups is kept beside the rows because a row's own
// group member stays empty when the group comes from its key.
struct Catalogue {
    std::array<char, kBlockSize> block{};
    std::array<CatalogueRow, std::size(kRows)> rows{};
    std::array<CatalogueText, std::size(kRows)> groups{};
};

// Being constexpr, the object is complete before the program starts and needs no initialisation
// code or locking. The lambda fills it in one pass over kRows, and used counts the characters of
// the block filled so far.
constexpr Catalogue kCatalogue = [] {
    Catalogue catalogue;
    std::size_t used = 0;
    // Appends a text to the filled part of the block and returns its place there. "~/Tag" takes
    // positions 0 to 4, "~/Address" begins at 5 and "IsMethodRunning" at 14, as the empty texts
    // between them take no room.
    const auto place = [&](std::string_view text) {
        // The offset has to be taken before the loop, because used moves on with each character
        // copied.
        const auto offset = static_cast<std::uint32_t>(used);
        for (const char c : text) {
            // If kBlockSize were smaller than the texts need, this write would leave the array,
            // which is not allowed in a constant expression, and the compilation would fail
            // instead of producing a damaged block.
            catalogue.block[used++] = c;
        }
        return CatalogueText::inBlock(offset, static_cast<std::uint32_t>(text.size()));
    };
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        // The whole row is copied first, which settles all its numbers and flags. At this moment
        // the texts of the copy still point at the string literals of kRows.
        catalogue.rows[i] = kRows[i];
        // Each text is read through its literal and only then overwritten with its place.
        // Afterwards view() on a text that is not empty would go through catalogueTextBlock(),
        // which is not constexpr and cannot be called during compilation. An empty literal, as in
        // asText(""), loses its address and becomes a place of size 0, while its value keeps the
        // kind Text and so remains distinct from an Empty one.
        eachText(catalogue.rows[i], [&](CatalogueText& text) { text = place(text.view()); });
        // The group is worked out from kRows and not from the row just converted, because the key
        // comparisons need view(), and that works during compilation only while the texts are held
        // by address.
        catalogue.groups[i] = place(groupOfRow(kRows, kRows[i]));
    }
    return catalogue;
}();

// A text of kCatalogue as it reads, found when the program is built.
constexpr std::string_view blockText(const CatalogueText& text) {
    // Reads the block directly because view() would go through catalogueTextBlock(), which is no
    // constant expression. The result means something only for a text whose isInBlock() is true,
    // since an address held by the text is ignored. An empty text gives an empty view whatever its
    // offset.
    return {kCatalogue.block.data() + text.blockOffset(), text.size()};
}

// Every row of the library's form reads as the row written, each text from the block.
constexpr bool catalogueReadsAsWritten() {
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        // Eight is the number of texts that eachText visits. If it visited more, the index would
        // leave the array and the compilation would fail, so the two cannot drift apart in that
        // direction unnoticed.
        std::array<std::string_view, 8> written{};
        std::array<std::string_view, 8> held{};
        std::size_t w = 0;
        std::size_t h = 0;
        // String views compare by their characters and do not show where these are stored. A text
        // still held by address therefore needs this separate flag to be found.
        bool inBlock = true;
        eachText(kRows[i], [&](const CatalogueText& text) { written[w++] = text.view(); });
        // Both calls visit in the same order, so slot n of one array belongs to slot n of the
        // other: slot 0 is the key, slot 3 the initial value's text and slots 4 to 7 the range
        // bounds. The flag is joined with &&, so one text outside the block is enough to clear it
        // for the row.
        eachText(kCatalogue.rows[i], [&](const CatalogueText& text) {
            inBlock = inBlock && text.isInBlock();
            held[h++] = blockText(text);
        });
        // The group is worked out again from kRows and compared with the stored one by its
        // characters. Only texts are compared in this function; the numbers and flags came over in
        // the plain assignment of the row and were not touched after it.
        if (!inBlock || written != held || !kCatalogue.groups[i].isInBlock() ||
            blockText(kCatalogue.groups[i]) != groupOfRow(kRows, kRows[i])) {
            return false;
        }
    }
    return true;
}

// From here on a text of kCatalogue can stand for the one written in kRows, which the search for
// the group rows below makes use of.
static_assert(catalogueReadsAsWritten(), "the catalogue as held reads as written");

// The row of each row's group node, or -1: the group node comes before the rows of its group.
constexpr std::array<std::int16_t, std::size(kRows)> kGroupRows = [] {
    // Gives the position of the group node for each row. Counted from 0, "CMD148/" is row 7 and
    // "CMD148/language" row 8, so entry 8 holds 7 and entry 7 holds -1, a group node having no
    // group itself. The type is signed to leave room for -1, and the positions 0 to 202 fit easily
    // into 16 bits.
    std::array<std::int16_t, std::size(kRows)> groupRows{};
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        const std::string_view group = blockText(kCatalogue.groups[i]);
        // Set before the search, this value remains when the row has no group.
        groupRows[i] = -1;
        // With an empty group the condition fails at once and no row is looked at. Otherwise the
        // rows above i are enough, as the earlier assertion has established that the node stands
        // there.
        for (std::size_t j = 0; j < i && !group.empty(); ++j) {
            // The keys are compared in kRows because their literals can be read during
            // compilation. The position found is just as good for kCatalogue.rows, which has the
            // same order.
            if (isGroupNode(kRows[j]) && kRows[j].key.view() == group) {
                groupRows[i] = static_cast<std::int16_t>(j);
                break;
            }
        }
    }
    return groupRows;
}();

// Every row of a group has its group node's row.
constexpr bool groupRowsNameTheGroups() {
    // Looks for a row that has a group key but no position for its node. Such a row would get a
    // key from catalogueGroupOf and nullptr from catalogueGroupRowOf; with this check passed, the
    // two agree for every row of the table. A row without a group may keep its -1.
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        if (kCatalogue.groups[i].size() != 0 && kGroupRows[i] < 0) {
            return false;
        }
    }
    return true;
}

static_assert(groupRowsNameTheGroups(), "each row of a group has its group node's row");

} // namespace

// Gives CatalogueText::view() the address to which it adds a text's offset. This function is the
// way out for the block, since kCatalogue is visible only inside this unnamed namespace. The
// characters are constant and last as long as the program, but no zero stands between them: read
// as a C string, the first key would run on into the second.
const char* catalogueTextBlock() noexcept {
    return kCatalogue.block.data();
}

// The span covers the converted rows, not kRows, and stays valid for the whole run. Rows are best
// passed on by reference to its elements: the two functions below recognise a table row by its
// address. A copy of such a row gets the same answer, but only after a scan of the table.
std::span<const CatalogueRow> catalogueRows() {
    return kCatalogue.rows;
}

// Answers from the stored groups when row is an element of the table itself, and otherwise applies
// the group rule to it. An empty view means that the row has no group.
std::string_view catalogueGroupOf(const CatalogueRow& row) {
    // std::less puts any two pointers into one consistent order, even if they belong to different
    // objects. The built-in comparison does not promise that, and row may be an object outside the
    // array.
    const std::less<const CatalogueRow*> before;
    const CatalogueRow* const first = kCatalogue.rows.data();
    // Tests that the address lies from first up to, but not including, first + 203. Only then may
    // the pointers be subtracted, and the difference is the row's index, which is also its index
    // in groups.
    if (!before(&row, first) && before(&row, first + kCatalogue.rows.size())) {
        return kCatalogue.groups[static_cast<std::size_t>(&row - first)];
    }
    // A row from outside the table is matched against the table's own group nodes: with the key
    // "CMD140/x" it would belong to "CMD140/". The view returned refers to characters of that
    // row's key or group text, unlike the one above, which points into the block and lasts as long
    // as the program.
    return groupOfRow(kCatalogue.rows, row);
}

// Returns the group node's row, or nullptr for a group node itself and for a row without a group.
// The pointer leads into kCatalogue.rows even when row comes from elsewhere, so it stays valid
// after that row is gone, and a group node that exists only among the caller's rows is not found.
const CatalogueRow* catalogueGroupRowOf(const CatalogueRow& row) {
    const std::less<const CatalogueRow*> before;
    const CatalogueRow* const first = kCatalogue.rows.data();
    // The same address test as in catalogueGroupOf, needed here for the same reason: the
    // subtraction below is defined only for pointers into one array.
    if (!before(&row, first) && before(&row, first + kCatalogue.rows.size())) {
        const std::int16_t group = kGroupRows[static_cast<std::size_t>(&row - first)];
        // The sign has to be tested before the conversion to an unsigned index, where -1 would
        // turn into a huge number. For "CMD148/language", at index 8, the stored 7 leads to the
        // row of "CMD148/".
        return group < 0 ? nullptr : first + static_cast<std::size_t>(group);
    }
    // For a row outside the table there is no stored position, so the key of its group is worked
    // out first and its node then searched for.
    const std::string_view key = groupOfRow(kCatalogue.rows, row);
    for (const CatalogueRow& candidate : kCatalogue.rows) {
        // An empty key matches nothing, so a row without a group ends at the nullptr below. The
        // same happens when the row names a group that the table does not have: catalogueGroupOf
        // returns that name as written, while no node is found for it here. Callers with rows of
        // their own should therefore test the pointer even if the group key is not empty.
        if (!key.empty() && isGroupNode(candidate) && candidate.key.view() == key) {
            return &candidate;
        }
    }
    return nullptr;
}

} // namespace dtm
