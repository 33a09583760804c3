#pragma once

// Golden HART data fields: the request bytes that the data model must build for an element or
// command group, and device answers with the values they must leave in the elements. One
// table per area of the catalogue; the same bytes serve both directions (a write answer echoes
// the request, so a request table is also a table of write answers).
//
// Every group below names the catalogue's elements with their initial values and the DTM name
// "MVC340" (see support/SmallCatalogue.h for the data model's own tests).

#include "base/Variant.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/IPrivateDataElement.h"
#include "interfaces/kpm/IPrivateDataModel.h"
#include "kpm/RuntimeHARTTransaction.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iomanip>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace golden {

using Bytes = std::vector<uint8_t>;

// One request: the element or group sent, the direction, the command and the request data.
struct Request {
    std::string key;
    bool write = false;
    int command = 0;
    Bytes data;
};

// The value a field holds after an answer was evaluated.
struct FieldValue {
    std::string key;
    vb::Variant value;
};

// One answer of the device to a read or write of key.
struct Response {
    std::string key;
    bool write = false;
    int command = 0;
    uint8_t responseCode = 0;
    std::optional<uint8_t> deviceStatus;
    Bytes data;
    // The fields' DeviceValue afterwards.
    std::vector<FieldValue> values;
};

// The bytes as "01 4C 49", for messages.
inline std::string hex(const Bytes& bytes) {
    std::ostringstream out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        out << (i == 0 ? "" : " ") << std::uppercase << std::hex << std::setw(2)
            << std::setfill('0') << int{bytes[i]};
    }
    return bytes.empty() ? "(none)" : out.str();
}

// --- Data model: the layouts every request and answer is made of ----------------------------

// User units (command 148/149): language byte, 5 plain characters, 3 plain characters and two
// floats, 1000 (44 7A 00 00) and 3600 (45 61 00 00).
inline const Bytes cmd148Initial = {0x01, 'L',  'I',  'T',  'E',  'R',  'H',  'R', '_',
                                    0x44, 0x7A, 0x00, 0x00, 0x45, 0x61, 0x00, 0x00};

// Converter settings (command 146/147) with the initial values: the float 2.5, then shared
// bytes: field frequency 1 in the high nibble of byte 4, application 2 in the low bits of
// byte 7, filter counter 16, filter limit 5 and display message 255.
inline const Bytes cmd146Initial = {0x40, 0x20, 0x00, 0x00, 0x10, 0x00,
                                    0x00, 0x02, 0x10, 0x05, 0xFF};

// Tag "MVC340" packed in 6 bytes, descriptor "MVC340" packed in 12 bytes, date 2000-01-01 as
// day, month, year - 1900.
inline const Bytes uc013Initial = {0x35, 0x60, 0xF3, 0xD3, 0x08, 0x20, 0x35, 0x60, 0xF3, 0xD3, 0x08,
                                   0x20, 0x82, 0x08, 0x20, 0x82, 0x08, 0x20, 0x01, 0x01, 0x64};

inline const std::vector<Request> dataModelRequests = {
    {"AO2_function", false, 138, {0x02}},  {"AO2_function", true, 139, {0x02, 0x12}},
    {"ADC/", false, 128, {0x07}},          {"CMD148/", false, 148, {}},
    {"CMD148/", true, 149, cmd148Initial}, {"CMD146/", false, 146, {}},
    {"CMD146/", true, 147, cmd146Initial}, {"UC013/", false, 13, {}},
    {"UC013/", true, 18, uc013Initial},    {"CC036", true, 36, {}},
    {"CC136", true, 136, {0x00}},
};

// A read of the user units: language 2, "M3" and "MIN" padded with blanks, 1.0 and 60.0.
inline const Bytes cmd148Read = {0x02, 'M',  '3',  ' ',  ' ',  ' ',  'M',  'I', 'N',
                                 0x3F, 0x80, 0x00, 0x00, 0x42, 0x70, 0x00, 0x00};

inline const std::vector<Response> dataModelResponses = {
    {"CMD148/",
     false,
     148,
     0,
     0x40,
     cmd148Read,
     {{"CMD148/language", vb::Variant(uint8_t{2})},
      {"CMD148/user_vol_text", vb::Variant("M3")},
      {"CMD148/user_time_text", vb::Variant("MIN")},
      {"CMD148/user_vol_factor", vb::Variant(1.0f)},
      {"CMD148/user_time_factor", vb::Variant(60.0f)}}},
    // Bytes 4 to 7 hold shared bytes: 3 and 0 in byte 4, 2 and 1 in byte 5, 0 and 4 in byte 6;
    // byte 7 is &H08, of which only the mask &H0C holds a bit (value 2).
    {"CMD146/",
     false,
     146,
     0,
     0x00,
     {0x3F, 0xC0, 0x00, 0x00, 0x30, 0x21, 0x04, 0x08, 0x63, 0x32, 0x01},
     {{"CMD146/primary_head_value", vb::Variant(1.5f)},
      {"CMD146/field_frequency", vb::Variant(uint8_t{3})},
      {"CMD146/selftest_mode", vb::Variant(uint8_t{2})},
      {"CMD146/adc_gain", vb::Variant(uint8_t{1})},
      {"CMD146/special_filter_mode", vb::Variant(uint8_t{0})},
      {"CMD146/empty_pipe_fct", vb::Variant(uint8_t{4})},
      {"CMD146/sign_of_measurements", vb::Variant(uint8_t{0})},
      {"CMD146/field_current", vb::Variant(uint8_t{0})},
      {"CMD146/line_frequency", vb::Variant(uint8_t{2})},
      {"CMD146/application", vb::Variant(uint8_t{0})},
      {"CMD146/filter_counter_val", vb::Variant(uint8_t{99})},
      {"CMD146/filter_limit_val", vb::Variant(uint8_t{50})},
      {"CMD146/display_message", vb::Variant(uint8_t{1})}}},
    // Byte 7 all ones: every field of it reads its mask shifted down (&H80 gives 1, &H0C 3).
    {"CMD146/",
     false,
     146,
     0,
     0x00,
     {0x3F, 0xC0, 0x00, 0x00, 0x30, 0x21, 0x04, 0xFF, 0x63, 0x32, 0x01},
     {{"CMD146/sign_of_measurements", vb::Variant(uint8_t{1})},
      {"CMD146/field_current", vb::Variant(uint8_t{1})},
      {"CMD146/line_frequency", vb::Variant(uint8_t{3})},
      {"CMD146/application", vb::Variant(uint8_t{3})}}},
    {"UC013/",
     false,
     13,
     0,
     0x00,
     uc013Initial,
     {{"UC013/tag", vb::Variant("MVC340")},
      {"UC013/descriptor", vb::Variant("MVC340")},
      {"UC013/date", vb::Variant(vb::Date{36526.0})}}},
    {"ADC/",
     false,
     128,
     0,
     0x00,
     {0x07, 'A', 'D', 'C', '-', 'V', '2', '.', '1', ' ', ' ',
      'O',  'K', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '},
     {{"ADC/Ident", vb::Variant("ADC-V2.1")}, {"ADC/Status", vb::Variant("OK")}}},
    {"AO2_function",
     false,
     138,
     0,
     0x00,
     {0x02, 0x05},
     {{"AO2_function", vb::Variant(uint8_t{5})}}},
};

} // namespace golden

namespace testsupport {

// Builds the request of element in the direction through the data model and compares its
// command and data with the golden ones.
inline testing::AssertionResult requestBytesAre(kpm::IPrivateDataModel& model,
                                                kpm::DTMContext& context,
                                                kpm::IPrivateDataElement& element, bool write,
                                                int command, const golden::Bytes& bytes) {
    kpm::RuntimeHARTTransaction transaction;
    if (!model.BuildTransactionRequest(context, transaction, write, element)) {
        return testing::AssertionFailure()
               << element.get_Name() << (write ? " write" : " read") << ": no request built";
    }
    const vb::Variant sent = transaction.get_CommandNumber();
    const golden::Bytes data = transaction.get_RequestData();
    if (sent != vb::Variant(static_cast<int16_t>(command)) || data != bytes) {
        return testing::AssertionFailure()
               << element.get_Name() << (write ? " write" : " read") << ": command "
               << vb::describe(sent) << " with " << golden::hex(data) << ", expected command "
               << command << " with " << golden::hex(bytes);
    }
    return testing::AssertionSuccess();
}

} // namespace testsupport

// The request of element (an IPrivateDataElement) in the direction (true: write) is command
// with the data bytes; needs `model` and `context` in scope.
#define EXPECT_REQUEST_BYTES(element, write, command, bytes)                                       \
    EXPECT_TRUE(                                                                                   \
        ::testsupport::requestBytesAre(model, context, (element), (write), (command), (bytes)))
