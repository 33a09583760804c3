/*
 * Drives the simulated device the way a HART master does: a command number and request bytes go
 * in, and a response code, a device status byte and data bytes come out. Requests are mostly
 * built, and numbers and texts decoded, with the runtime's HARTFrame, while the device's variables
 * are read directly to see what a command really changed. The fixture supplies a program folder, a
 * message loop and one device. The loop runs on a clock that the tests move by hand, so self
 * tests, calibrations and totals come out the same in each run.
 */
#include "frame/SimulatedMvc340.h"
#include "kpm/HARTFrame.h"
#include "support/ProgramFolder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using frame::HartAnswer;
using frame::InjectedCode;
using frame::SimulatedMvc340;
using frame::SimulatedMvc340Options;

// Bits of the field device status byte.
constexpr uint8_t configChanged = 0x40;
// Goes with a bit set in command 48, so some tests below expect it together with another status
// bit.
constexpr uint8_t moreStatusAvailable = 0x10;
// Expected while output 1 is fixed by command 66, and also when the polling address is not 0.
constexpr uint8_t loopCurrentFixed = 0x08;
constexpr uint8_t loopCurrentSaturated = 0x04;

// Three different bytes, so that a device that sent them in the wrong order would be noticed: the
// answer to command 0 ends in 0A 0B 0C.
constexpr uint32_t deviceId = 0x0A0B0C;
// The exponent bits are all set and the fraction is not zero, which makes this a NaN. It is built
// from its bits because HART uses this one pattern, 7F A0 00 00, for "not a number"; sent as the
// level in command 66 it releases a fixed output.
constexpr float notANumber = std::bit_cast<float>(0x7FA00000U);

// The answers are decoded with the runtime's own frame, so that the device's coding and the
// DTM's are checked against each other rather than against themselves.
float floatAt(const Bytes& data, int32_t position) {
    // The position counts bytes from the start of the data, beginning with 0, and the float is
    // read from the four bytes that start there.
    kpm::HARTFrame frame(data);
    frame.Seek(position);
    return frame.ReadFloat();
}

std::string packedAt(const Bytes& data, int32_t position, int32_t bytes) {
    kpm::HARTFrame frame(data);
    frame.Seek(position);
    // The length is that of the packed form, in which three bytes hold four characters: 6 bytes
    // give 8 characters, "MVC340" and two blanks. The cut removes the fill; for a text of blanks
    // alone npos + 1 is 0, and the result is empty.
    std::string text = frame.ReadString(bytes, kpm::HARTFrame::packedAscii);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

std::string plainAt(const Bytes& data, int32_t position, int32_t bytes) {
    kpm::HARTFrame frame(data);
    frame.Seek(position);
    std::string text = frame.ReadString(bytes, kpm::HARTFrame::oneBytePerCharacter);
    // One byte holds one character here. Without the cut, "OK" in its field of ten bytes would
    // come back with eight blanks behind it.
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Data bytes built with the runtime's frame, the way the DTM builds its requests.
class Encoded {
public:
    // Each call appends to the frame and returns the object, so the order of the chained calls is
    // the order of the bytes in the request.
    Encoded& byte(uint8_t value) {
        m_frame.WriteByte(value);
        return *this;
    }
    Encoded& real(float value) {
        m_frame.WriteFloat(value);
        return *this;
    }
    Encoded& integer(int32_t value) {
        m_frame.WriteInt32(value);
        return *this;
    }
    // Takes a 32-bit number but fills three bytes, so only values up to 0xFFFFFF fit.
    Encoded& uint24(int32_t value) {
        m_frame.WriteUInt24(value);
        return *this;
    }
    // The second argument is the length in the request and not that of the text: 24 bytes hold up
    // to 32 characters, 12 bytes 16 and 6 bytes 8.
    Encoded& packed(const std::string& text, int32_t bytes) {
        m_frame.WriteString(text, bytes, kpm::HARTFrame::packedAscii);
        return *this;
    }
    Encoded& plain(const std::string& text, int32_t bytes) {
        m_frame.WriteString(text, bytes, kpm::HARTFrame::oneBytePerCharacter);
        return *this;
    }
    Encoded& bytes(const Bytes& values) {
        for (uint8_t value : values) {
            m_frame.WriteByte(value);
        }
        return *this;
    }
    // Deliberately not explicit: the case tables and send() take Bytes, and a finished chain turns
    // into them without a further call.
    operator Bytes() const { return m_frame.get_Data(); }

private:
    kpm::HARTFrame m_frame;
};

// The order of the members matters: the device works on m_loop and is declared after it, so it is
// destroyed first, while the loop still exists.
class SimulatedMvc340Test : public ::testing::Test {
protected:
    SimulatedMvc340Test() {
        // The loop gets the manual clock before the device is made, so the device has it from its
        // first moment on.
        m_loop.setClock(m_clock);
        m_device = make();
    }

    // A device whose flow stands still at 100 m3/h unless the options say otherwise.
    std::unique_ptr<SimulatedMvc340> make(SimulatedMvc340Options options = {}) {
        options.deviceId = deviceId;
        // emplace leaves an entry that is already there alone, so a test can pass a
        // "flow_amplitude" of its own. The device id, by contrast, is overwritten.
        options.variables.emplace("flow_amplitude", 0.0);
        return std::make_unique<SimulatedMvc340>(m_folder.path(), std::move(options), m_loop);
    }

    HartAnswer send(uint8_t command, const Bytes& request = {}) {
        return send(*m_device, command, request);
    }

    static HartAnswer send(SimulatedMvc340& device, uint8_t command, const Bytes& request = {}) {
        // An empty optional means that the device stayed silent. That counts as a failure here,
        // and a default answer is returned so that the test can go on. A test that expects silence
        // calls transact() itself.
        const std::optional<HartAnswer> answer = device.transact(command, request);
        EXPECT_TRUE(answer) << "no answer to command " << int(command);
        return answer.value_or(HartAnswer{});
    }

    // Sends and expects success; answers the data.
    Bytes data(uint8_t command, const Bytes& request = {}) {
        const HartAnswer answer = send(command, request);
        // Any code but 0 fails, a warning included, so a test that expects a code uses send()
        // instead.
        EXPECT_EQ(answer.responseCode, 0) << "command " << int(command);
        return answer.data;
    }

    testsupport::ProgramFolder m_folder;
    std::shared_ptr<os::ManualClock> m_clock = std::make_shared<os::ManualClock>();
    os::MessageLoop m_loop;
    std::unique_ptr<SimulatedMvc340> m_device;
};

TEST_F(SimulatedMvc340Test, answersEveryReadCommandInItsHartLayout) {
    struct Case {
        uint8_t command;
        Bytes request;
        size_t length;
        std::function<void(const Bytes&)> fields;
    };
    // The cases run on a new device with its factory values, and the figures hang together: the
    // flow is 100 m3/h and the upper range value 338.4 m3/h, which puts the flow at 29.55 % of the
    // range.
    const Case cases[] = {
        {0,
         {},
         12,
         [](const Bytes& d) {
             EXPECT_EQ(d[0], 254);
             EXPECT_EQ(d[1], 60); // the identity of the DTM information document
             EXPECT_EQ(d[2], 164);
             EXPECT_EQ(d[4], 5);      // universal revision
             EXPECT_EQ(d[7] >> 3, 1); // hardware revision in bits 3 to 7
             // The id is sent with its most significant byte first.
             EXPECT_EQ((d[9] << 16) | (d[10] << 8) | d[11], int(deviceId));
         }},
        {1,
         {},
         5,
         [](const Bytes& d) {
             EXPECT_EQ(d[0], 19);
             EXPECT_FLOAT_EQ(floatAt(d, 1), 100);
         }},
        {2,
         {},
         8,
         [](const Bytes& d) {
             // 100 / 338.4 is 0.2955 of the range, so the current is 4 + 16 * 0.2955 = 8.73 mA,
             // and the second float gives the same share as 29.55 %.
             EXPECT_FLOAT_EQ(floatAt(d, 0), 4 + 16 * 100 / 338.4F);
             EXPECT_FLOAT_EQ(floatAt(d, 4), 100 / 338.4F * 100);
         }},
        {12,
         {},
         24,
         [](const Bytes& d) { EXPECT_EQ(packedAt(d, 0, 24), "HART SIGNAL CONVERTER"); }},
        {13,
         {},
         21,
         [](const Bytes& d) {
             EXPECT_EQ(packedAt(d, 0, 6), "MVC340"); // the version name is the default tag
             EXPECT_EQ(packedAt(d, 6, 12), "FLOW CONVERTER");
             // HART gives a date as day, month and years since 1900, so this is 1 January 2000.
             EXPECT_EQ(Bytes(d.begin() + 18, d.end()), (Bytes{1, 1, 100}));
         }},
        {14,
         {},
         16,
         [](const Bytes& d) {
             EXPECT_EQ(d[3], 19);
             EXPECT_NEAR(floatAt(d, 4), 1357.168, 0.001); // 12 m/s through 200 mm
             // The smallest span is a fortieth of the upper limit: 1357.168 / 40 = 33.929. A range
             // narrower than this brings the span warning of command 35.
             EXPECT_NEAR(floatAt(d, 12), 33.929, 0.001);
         }},
        {15,
         {},
         17,
         [](const Bytes& d) {
             EXPECT_EQ(d[2], 19);
             EXPECT_FLOAT_EQ(floatAt(d, 3), 338.4F);
             EXPECT_FLOAT_EQ(floatAt(d, 7), 0);
             EXPECT_FLOAT_EQ(floatAt(d, 11), 3);
             EXPECT_EQ(d[15], 0); // not write protected
             EXPECT_EQ(d[16], 60);
         }},
        {16,
         {},
         3,
         [](const Bytes& d) {
             EXPECT_EQ(d, (Bytes{0, 0, 0}));
         }},
        {33,
         {0, 2, 3, 4},
         24,
         [](const Bytes& d) {
             // Each variable takes six bytes for code, unit and float, so the codes stand at 0, 6,
             // 12 and 18 in the order of the request.
             EXPECT_EQ(d[0], 0);
             EXPECT_EQ(d[1], 19);
             EXPECT_FLOAT_EQ(floatAt(d, 2), 100);
             EXPECT_EQ(d[6], 2);
             EXPECT_EQ(d[7], 43);
             EXPECT_EQ(d[12], 3);
             EXPECT_EQ(d[18], 4);
         }},
        {48, {}, 14, [](const Bytes& d) { EXPECT_EQ(d, Bytes(14, 0)); }},
        {50,
         {},
         4,
         [](const Bytes& d) {
             EXPECT_EQ(d, (Bytes{1, 1, 2, 3}));
         }},
        {62,
         {2, 1},
         12,
         [](const Bytes& d) {
             // The outputs come back in the order asked for, 2 before 1. 1000 Hz stand for the
             // full range, so the flow gives 1000 * 100 / 338.4 = 295.5 Hz.
             EXPECT_EQ(d[0], 2);
             EXPECT_EQ(d[1], 38); // Hz
             EXPECT_NEAR(floatAt(d, 2), 1000 * 100 / 338.4, 0.01);
             EXPECT_EQ(d[6], 1);
             EXPECT_EQ(d[7], 39); // mA
         }},
        {128,
         {7},
         21,
         [](const Bytes& d) {
             // The module number is repeated, then two text fields of ten characters follow: 1 +
             // 10 + 10 = 21 bytes.
             EXPECT_EQ(d[0], 7);
             EXPECT_EQ(plainAt(d, 1, 10), "ADC   2.03");
             EXPECT_EQ(plainAt(d, 11, 10), "OK");
         }},
        {130,
         {},
         2,
         [](const Bytes& d) {
             EXPECT_EQ(d, (Bytes{15, 0}));
         }},
        {132, {}, 1, [](const Bytes& d) { EXPECT_EQ(d[0], 2); }},
        {134,
         {},
         9,
         [](const Bytes& d) {
             EXPECT_EQ(d[0], 1);
             EXPECT_FLOAT_EQ(floatAt(d, 1), 1);
             EXPECT_FLOAT_EQ(floatAt(d, 5), 2);
         }},
        {138,
         {3},
         2,
         [](const Bytes& d) {
             EXPECT_EQ(d, (Bytes{3, 18}));
         }},
        {140,
         {},
         21,
         [](const Bytes& d) {
             EXPECT_FLOAT_EQ(floatAt(d, 0), 4);
             EXPECT_FLOAT_EQ(floatAt(d, 4), 20);
             EXPECT_FLOAT_EQ(floatAt(d, 8), 22);
             EXPECT_FLOAT_EQ(floatAt(d, 12), 22);
             EXPECT_EQ(d[16], 0);
             EXPECT_FLOAT_EQ(floatAt(d, 17), 100);
         }},
        {142,
         {3},
         12,
         [](const Bytes& d) {
             EXPECT_EQ(d[0], 3);
             EXPECT_EQ(d[1], 0);
             EXPECT_EQ(d[2], 250);
             EXPECT_FLOAT_EQ(floatAt(d, 3), 0.05F);
             EXPECT_FLOAT_EQ(floatAt(d, 7), 10);
             EXPECT_EQ(d[11], 12);
         }},
        {144,
         {5},
         2,
         [](const Bytes& d) {
             EXPECT_EQ(d, (Bytes{5, 22}));
         }},
        {146,
         {},
         11,
         [](const Bytes& d) {
             EXPECT_FLOAT_EQ(floatAt(d, 0), 2.5F);
             EXPECT_EQ(d[4], 0x10); // field frequency 1 in the upper nibble
             EXPECT_EQ(d[7], 0x02); // application 2 in bits 0 and 1
             EXPECT_EQ(Bytes(d.begin() + 8, d.end()), (Bytes{16, 5, 255}));
         }},
        {148,
         {},
         17,
         [](const Bytes& d) {
             EXPECT_EQ(d[0], 1);
             EXPECT_EQ(plainAt(d, 1, 5), "LITER");
             EXPECT_EQ(plainAt(d, 6, 3), "HR_");
             EXPECT_FLOAT_EQ(floatAt(d, 9), 1000);
             EXPECT_FLOAT_EQ(floatAt(d, 13), 3600);
         }},
        {153,
         {},
         2,
         [](const Bytes& d) {
             EXPECT_EQ(d, (Bytes{0, 0}));
         }},
        {156,
         {},
         19,
         [](const Bytes& d) {
             EXPECT_EQ(d[0], 20);
             EXPECT_FLOAT_EQ(floatAt(d, 1), 99);
             EXPECT_FLOAT_EQ(floatAt(d, 13), 100);
             EXPECT_EQ(d[17], 2);
             EXPECT_EQ(d[18], 10);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("command " + std::to_string(c.command));
        const Bytes answer = data(c.command, c.request);
        // Asserted before the fields are looked at, since the lambdas index into the data without
        // a check of their own.
        ASSERT_EQ(answer.size(), c.length);
        c.fields(answer);
    }
}

TEST_F(SimulatedMvc340Test, writeAnswersTheValuesAsTakenAndTheReadGivesThemBack) {
    struct Case {
        uint8_t write;
        Bytes request;
        uint8_t read;
        Bytes readRequest;
        size_t writtenFrom = 0; // the request bytes that the read answers, from here
        size_t readFrom = 0;    // at this position of the read answer
        size_t length = 0;      // 0: to the end of the request
    };
    // The cases share one device, so their order counts: the range values of command 35 are read
    // back while the flow unit is still m3/h, before command 44 changes it and with it the numbers
    // that command 15 answers.
    const Case cases[] = {
        {17, Encoded().packed("NEW MESSAGE OF THE CONVERTER", 24), 12, {}},
        {18, Encoded().packed("FT-101", 6).packed("FLOW LINE 4", 12).bytes({29, 2, 124}), 13, {}},
        {19, Encoded().uint24(0xABCDEF), 16, {}},
        {34, Encoded().real(7.5F), 15, {}, 0, 11},
        {35, Encoded().byte(19).real(500).real(0), 15, {}, 0, 2},
        {44, {24}, 1, {}},
        {49, Encoded().uint24(123456), 14, {}},
        {51, {0, 2, 3, 4}, 50, {}},
        {53, {2, 41}, 33, {2}},
        {131, {20}, 130, {}},
        {133, {3}, 132, {}},
        {135, Encoded().byte(0).real(5).real(7.5F), 134, {}},
        {139, {2, 5}, 138, {2}},
        {141, Encoded().real(4).real(20).real(21).real(3.5F).byte(1).real(50), 140, {}},
        {143, Encoded().byte(3).byte(1).byte(0).real(0.2F).byte(3), 142, {3}, 0, 0, 7},
        {145, {4, 7}, 144, {4}},
        {147, Encoded().real(9).bytes({0x30, 0x21, 0x45, 0xC3, 99, 50, 1}), 146, {}},
        {149, Encoded().byte(2).plain("Gal", 5).plain("MIN", 3).real(264.17F).real(60), 148, {}},
        {157, Encoded().byte(80).real(0).real(150).real(10).real(20).bytes({0x1F, 3}), 156, {}},
        {159, Encoded().byte(2).real(500), 142, {2}, 1, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("command " + std::to_string(c.write));
        // The answer to a write repeats the request byte for byte.
        EXPECT_EQ(data(c.write, c.request), c.request);
        const Bytes read = data(c.read, c.readRequest);
        // The request of command 159 has five bytes and is compared from 1 on, which leaves four:
        // the float, found at position 7 of command 142. Command 143 sets 7 itself, because its
        // last byte, the unit, stands apart in the read answer, at position 11.
        const size_t length = c.length != 0 ? c.length : c.request.size() - c.writtenFrom;
        // Checked first, because the iterators below must not run past the end of the answer.
        ASSERT_GE(read.size(), c.readFrom + length);
        EXPECT_EQ(Bytes(read.begin() + long(c.readFrom), read.begin() + long(c.readFrom + length)),
                  Bytes(c.request.begin() + long(c.writtenFrom),
                        c.request.begin() + long(c.writtenFrom + length)));
    }
    // The device's variables are looked at as well, since a mistake made alike in the write and
    // the read would cancel out in the loop above.
    EXPECT_EQ(m_device->text("tag"), "FT-101");
    EXPECT_EQ(m_device->text("user_volume_text"), "Gal"); // plain text keeps its case
    EXPECT_EQ(m_device->number("pulse_value_2"), 500);
}

TEST_F(SimulatedMvc340Test, sharedBytesCarryEachVariableInItsOwnBits) {
    // Bits that no variable owns (the low nibble of byte 4, bits 4 and 5 of byte 7) are dropped.
    const Bytes request = Encoded().real(2.5F).bytes({0x3F, 0x23, 0x45, 0xF1, 16, 5, 255});
    // 0x3F keeps its upper nibble and becomes 0x30. 0xF1 is 1111 0001 in bits; without bits 4 and
    // 5 it is 1100 0001, or 0xC1.
    const Bytes answer = data(147, request);
    EXPECT_EQ(answer[4], 0x30);
    EXPECT_EQ(answer[5], 0x23);
    EXPECT_EQ(answer[7], 0xC1);
    // Taken from the request: 0x3F gives the field frequency 3, 0x23 gives 2 and 3, and 0x45 gives
    // 4 and 5. The four variables of the last shared byte come from 0xC1.
    const std::pair<const char*, double> expected[] = {
        {"field_frequency", 3},     {"selftest_mode", 2},       {"adc_gain", 3},
        {"special_filter_mode", 4}, {"empty_pipe_function", 5}, {"sign_of_measurements", 1},
        {"field_current", 1},       {"line_frequency", 0},      {"application", 1},
    };
    for (const auto& [name, value] : expected) {
        EXPECT_EQ(m_device->number(name), value) << name;
    }

    m_device->setVariable("ac_dc_mode", 1.0);
    m_device->setVariable("empty_pipe_mode", 2.0);
    // The two modes were set without a command and meet in one byte of this answer, where together
    // they set the two top bits.
    EXPECT_EQ(data(130)[1], 0xC0);

    data(157, Encoded().byte(20).real(99).real(100).real(99).real(100).bytes({0xE2, 0x0A}));
    // The three top bits of 0xE2 are set too and must not leak into this variable, which is 2.
    EXPECT_EQ(m_device->number("trip_function_1"), 2);
}

TEST_F(SimulatedMvc340Test, refusesBadRequestsWithTheirResponseCodesAndChangesNothing) {
    struct Case {
        const char* what;
        uint8_t command;
        Bytes request;
        uint8_t code;
    };
    // Code 64 stands for a command the device does not have, 5 for too few bytes, 2 for a choice
    // it does not offer, 3 and 4 for a value too large or too small. Range values have codes of
    // their own: 11 for an upper one above the sensor's limit of 1357.168 m3/h, 9 for such a lower
    // one, and 13 when both are out, on whichever side.
    const Case cases[] = {
        {"command the device lacks", 3, {}, 64},
        {"device-specific command it lacks", 129, {}, 64},
        {"message shorter than 24 bytes", 17, Bytes(10, 0), 5},
        {"indexed read without index", 138, {}, 5},
        {"write of the output function without code", 139, {1}, 5},
        {"range values without the lower one", 35, Encoded().byte(19).real(100), 5},
        {"output 4", 138, {4}, 2},
        {"module 2", 128, {2}, 2},
        {"device variable 9", 33, {0, 9}, 2},
        {"analog output 0", 62, {0}, 2},
        {"tube size 57", 131, {57}, 2},
        {"polling address 16", 6, {16}, 2},
        {"flow unit 200", 44, {200}, 2},
        {"volume unit for the totals that is a flow unit", 53, {2, 19}, 2},
        {"primary variable that is a total", 51, {2}, 2},
        {"pulse unit 17", 143, Encoded().byte(2).byte(0).byte(250).real(0.05F).byte(17), 2},
        {"protection state 2", 150, Encoded().byte(2).integer(0), 2},
        {"calibration action 4", 151, {4}, 2},
        {"damping 100 s", 34, Encoded().real(100), 3},
        {"damping 0.1 s", 34, Encoded().real(0.1F), 4},
        {"21 preambles", 59, {21}, 3},
        {"1 preamble", 59, {1}, 4},
        {"error current between its two ranges", 141,
         Encoded().real(4).real(20).real(22).real(17).byte(0).real(100), 3},
        {"zero time factor of the user unit", 149,
         Encoded().byte(1).plain("LITER", 5).plain("HR_", 3).real(1000).real(0), 4},
        {"upper range value above the sensor", 35, Encoded().byte(19).real(5000).real(0), 11},
        {"lower range value above the sensor", 35, Encoded().byte(19).real(100).real(5000), 9},
        {"both range values above the sensor", 35, Encoded().byte(19).real(5000).real(5000), 13},
        {"both range values below the sensor", 35, Encoded().byte(19).real(-5000).real(-5000), 13},
        {"upper range value above, lower below", 35, Encoded().byte(19).real(5000).real(-5000), 13},
        {"upper range value below, lower above", 35, Encoded().byte(19).real(-5000).real(5000), 13},
        {"totals in unit 170", 53, {2, 170}, 12},
        {"totals in unit 219", 53, {2, 219}, 12},
        {"flow in unit 250", 53, {0, 250}, 12},
        {"totals in unit 255", 53, {2, 255}, 12},
        {"totals in unit 220, which the device lacks", 53, {2, 220}, 2},
        {"31 February", 18, Encoded().packed("TAG", 6).packed("", 12).bytes({31, 2, 120}), 9},
        {"storing a calibration that did not run", 151, {2}, 6},
        {"fixed level above 110 %", 66, Encoded().byte(1).byte(57).real(111), 3},
        {"fixed output in an unknown unit", 66, Encoded().byte(1).byte(19).real(10), 2},
    };
    // The cases can share one device because a refused command changes nothing. One that got
    // through would show in the variables checked after the loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HartAnswer answer = send(c.command, c.request);
        EXPECT_EQ(answer.responseCode, c.code);
        // An error comes without data, unlike a warning such as code 14, which brings the values
        // taken.
        EXPECT_TRUE(answer.data.empty());
    }
    // These are still the factory values, although a command aimed at each of them was sent: 34
    // for the damping, 131 for the tube, 35 for the range, 141 for the error current, 149 for the
    // time factor and 18 for the tag.
    EXPECT_EQ(m_device->number("damping"), 3);
    EXPECT_EQ(m_device->number("tube_diameter"), 15);
    EXPECT_EQ(m_device->number("upper_range_value"), 338.4);
    EXPECT_EQ(m_device->number("current_error"), 22);
    EXPECT_EQ(m_device->number("user_time_factor"), 3600);
    EXPECT_EQ(m_device->text("tag"), "MVC340");
    EXPECT_EQ(send(15).deviceStatus & configChanged, 0) << "no refused write counts as a change";
}

// The answer to command 51 gives all four assignments: those of the request, and those that a
// shorter request leaves as they were.
TEST_F(SimulatedMvc340Test, theAssignmentAnswerGivesAllFourVariables) {
    struct Case {
        const char* what;
        Bytes request;
        Bytes answer;
    };
    // A request replaces the assignments from the front: from the factory's 1, 1, 2, 3 the request
    // {0} makes 0, 1, 2, 3, and {1, 4} makes 1, 4, 2, 3.
    const Case cases[] = {
        {"primary variable only", {0}, {0, 1, 2, 3}},
        {"primary and secondary", {1, 4}, {1, 4, 2, 3}},
        {"all four", {0, 2, 3, 4}, {0, 2, 3, 4}},
        {"a fifth byte is not read", {1, 3, 4, 2, 0}, {1, 3, 4, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(data(51, c.request), c.answer);
        // Command 50 reads the assignments back, which shows that the answer to the write is what
        // the device holds. The factory assignments are then restored, so that the next short
        // request starts from known values.
        EXPECT_EQ(data(50), c.answer);
        data(51, {1, 1, 2, 3}); // the factory assignments
    }
}

TEST_F(SimulatedMvc340Test, aNarrowRangeIsTakenWithTheSpanWarning) {
    // A span of 20 m3/h is below the smallest one of 33.929 m3/h that command 14 reports. The
    // device takes it all the same: 14 is a warning, so the data come back and the variable
    // changes.
    const Bytes request = Encoded().byte(19).real(20).real(0);
    const HartAnswer answer = send(35, request);
    EXPECT_EQ(answer.responseCode, 14);
    EXPECT_EQ(answer.data, request);
    EXPECT_FLOAT_EQ(float(m_device->number("upper_range_value")), 20);
}

TEST_F(SimulatedMvc340Test, valuesFollowTheFlowUnitWhileTheDeviceKeepsThemInItsOwn) {
    data(44, {24}); // L/s
    // 1 L/s is 3.6 m3/h, so the flow of 100 m3/h is answered as 27.78 L/s.
    EXPECT_FLOAT_EQ(floatAt(data(1), 1), 100 / 3.6F);
    EXPECT_FLOAT_EQ(floatAt(data(15), 3), 338.4F / 3.6F);
    // Range values given in L/min are taken in the device's own unit.
    data(35, Encoded().byte(17).real(6000).real(0));
    // 6000 L/min are 360 m3/h. The unit sent with the range values counts for those two alone, so
    // the flow unit is still 24 afterwards.
    EXPECT_NEAR(m_device->number("upper_range_value"), 360, 1e-3);
    EXPECT_EQ(m_device->number("flow_units"), 24);
}

TEST_F(SimulatedMvc340Test, configurationChangedIsReportedAfterAWriteUntilCommand38) {
    EXPECT_EQ(send(15).deviceStatus, 0);
    // The answer to the write itself already carries the bit, and a read does not clear it.
    // Command 38 does, and its own answer is the first without it.
    EXPECT_EQ(send(34, Encoded().real(5)).deviceStatus, configChanged);
    EXPECT_EQ(send(15).deviceStatus, configChanged);
    EXPECT_EQ(send(38).deviceStatus, 0);
    EXPECT_EQ(send(15).deviceStatus, 0);
}

TEST_F(SimulatedMvc340Test, moreStatusIsAvailableWhileCommand48HasBits) {
    Bytes latched(14, 0);
    latched[3] = 0x42;
    m_device->setVariable("additional_status", latched);
    // Command 1 has nothing to do with the latched bits, yet its status byte announces them. The
    // status is exactly this bit, so a value set by setVariable() does not count as a changed
    // configuration.
    EXPECT_EQ(send(1).deviceStatus, moreStatusAvailable);
    EXPECT_EQ(data(48)[3], 0x42);

    data(152); // quit errors
    EXPECT_EQ(send(48).deviceStatus, 0);

    // The self test runs for a while: "selftest over" is cleared when it starts and set again
    // when it ends; a second start runs it anew.
    latched[3] = 0x08;
    // The bit is set by hand first, since otherwise it could not be seen that the start of the
    // test clears it.
    m_device->setVariable("additional_status", latched);
    data(41);
    EXPECT_EQ(data(48)[3], 0x00);
    // The self test lasts 3 s: at 2999 ms the bit is still clear, and one millisecond later it is
    // back.
    m_clock->advance(2999ms);
    EXPECT_EQ(data(48)[3], 0x00);
    m_clock->advance(1ms);
    const HartAnswer afterTest = send(48);
    // The bit of a finished test counts like any other in command 48, so the status byte announces
    // more status here too.
    EXPECT_EQ(afterTest.data[3], 0x08);
    EXPECT_EQ(afterTest.deviceStatus, moreStatusAvailable);
    data(41);
    EXPECT_EQ(data(48)[3], 0x00);
    m_clock->advance(3s);
    EXPECT_EQ(data(48)[3], 0x08);
}

TEST_F(SimulatedMvc340Test, aFixedOrSaturatedCurrentShowsInTheStatusAndInCommand48) {
    // Output 1, unit code 57 for percent and level 50: half of the span from 4 to 20 mA gives 4 +
    // 8 = 12 mA.
    const Bytes fix = Encoded().byte(1).byte(57).real(50);
    EXPECT_EQ(data(66, fix), fix);
    EXPECT_FLOAT_EQ(floatAt(data(2), 0), 12);
    const HartAnswer fixed = send(48);
    EXPECT_EQ(fixed.data[11], 0x01);
    // Two bits, because the fixed current also sets a bit in command 48.
    EXPECT_EQ(fixed.deviceStatus, loopCurrentFixed | moreStatusAvailable);

    const Bytes unfix = Encoded().byte(1).byte(57).real(notANumber);
    // Compared as bytes, which works for a NaN as well; as a number it would not even equal
    // itself.
    EXPECT_EQ(data(66, unfix), unfix);
    EXPECT_EQ(send(48).data[11], 0);

    data(66, Encoded().byte(2).byte(57).real(50));
    // A level of 50 % gives 5000 Hz, so the percentage of a fixed frequency refers to 10000 Hz and
    // not to the 1000 Hz that stand for the upper range value when the output follows the flow.
    EXPECT_FLOAT_EQ(floatAt(data(62, {2}), 2), 5000);

    // This flow would ask for 4 + 16 * 400 / 338.4 = 22.9 mA, but the current stops at 22 mA.
    m_device->setVariable("flow_mean", 400.0); // 118 % of the range
    const HartAnswer saturated = send(48);
    EXPECT_EQ(saturated.data[8], 0x01);
    // Only this bit is looked at, since command 48 has bits set and the status byte therefore
    // carries others beside it.
    EXPECT_EQ(saturated.deviceStatus & loopCurrentSaturated, loopCurrentSaturated);
    EXPECT_FLOAT_EQ(floatAt(data(2), 0), 22);
}

TEST_F(SimulatedMvc340Test, writeProtectionIsSwitchedOffOnlyWithTheCreatorsPassword) {
    SimulatedMvc340Options options;
    options.password = 4711;
    auto device = make(options);
    const Bytes on = Encoded().byte(1).integer(0);
    EXPECT_EQ(send(*device, 150, on).data, on) << "switching on needs no password";
    EXPECT_EQ(send(*device, 15).data[15], 1);

    const Bytes damping = Encoded().real(5);
    // Under protection both a write and the start of a calibration get code 7. A wrong password
    // gets 16 and leaves the protection on, which the repeated write shows.
    EXPECT_EQ(send(*device, 34, damping).responseCode, 7);
    EXPECT_EQ(send(*device, 151, {1}).responseCode, 7);
    EXPECT_EQ(send(*device, 150, Encoded().byte(0).integer(4712)).responseCode, 16);
    EXPECT_EQ(send(*device, 34, damping).responseCode, 7);
    EXPECT_EQ(device->number("damping"), 3);

    const Bytes off = Encoded().byte(0).integer(4711);
    EXPECT_EQ(send(*device, 150, off).data, off);
    EXPECT_EQ(send(*device, 15).data[15], 0);
    EXPECT_EQ(send(*device, 34, damping).responseCode, 0);
    EXPECT_EQ(device->number("damping"), 5);
}

TEST_F(SimulatedMvc340Test, aDeviceWithoutPasswordCannotBeUnprotected) {
    send(150, Encoded().byte(1).integer(0));
    // With no password in the options, 0 must not pass for the right one: the answer is the same
    // code 16 as for a wrong password.
    EXPECT_EQ(send(150, Encoded().byte(0).integer(0)).responseCode, 16);
    EXPECT_EQ(m_device->number("write_protect"), 1);
}

TEST_F(SimulatedMvc340Test, zeroCalibrationRunsToCompletionWithTheClockAndStoresTheZero) {
    // The request byte picks the action: 1 starts, 3 asks for the progress, 2 stores and 0
    // abandons. The answer repeats it and adds the progress in percent, or 255 once the run is
    // over. A run takes 5 s, so 2.5 s make 50.
    EXPECT_EQ(data(151, {1}), (Bytes{1, 0}));
    m_clock->advance(2500ms);
    EXPECT_EQ(data(151, {3}), (Bytes{3, 50}));
    EXPECT_EQ(send(151, {2}).responseCode, 6) << "nothing to store before the end";
    m_clock->advance(2500ms);
    EXPECT_EQ(data(151, {3}), (Bytes{3, 255}));
    EXPECT_EQ(data(151, {2}), (Bytes{2, 0}));
    // The stored zero is the flow during the calibration, 100 m3/h, and it is taken off the
    // measurement from now on, which makes the flow 0. Storing also ends the calibration, so the
    // last poll answers 0 and no longer 255.
    EXPECT_EQ(m_device->number("zero_offset"), 100);
    EXPECT_FLOAT_EQ(floatAt(data(1), 1), 0);
    EXPECT_EQ(data(151, {3}), (Bytes{3, 0}));
}

TEST_F(SimulatedMvc340Test, anAbandonedCalibrationStoresNothing) {
    data(151, {1});
    // 6 s are longer than the run of 5 s, so there is a result to store until the abandoning
    // throws it away. The store then gets code 6, as before the end of a run.
    m_clock->advance(6s);
    EXPECT_EQ(data(151, {0}), (Bytes{0, 0}));
    EXPECT_EQ(send(151, {2}).responseCode, 6);
    EXPECT_EQ(m_device->number("zero_offset"), 0);
}

TEST_F(SimulatedMvc340Test, totalizersIntegrateTheFlowWithTheClock) {
    m_clock->advance(36s); // 100 m3/h for a hundredth of an hour
    // Variable 2 is the total forward, 3 the total backward and 4 their difference, with the
    // floats at 2, 8 and 14. 36 s are 0.01 h, which gives 1 m3 at 100 m3/h.
    const Bytes totals = data(33, {2, 3, 4});
    EXPECT_NEAR(floatAt(totals, 2), 1.0, 1e-6);
    EXPECT_FLOAT_EQ(floatAt(totals, 8), 0);
    EXPECT_NEAR(floatAt(totals, 14), 1.0, 1e-6);

    data(136, {0}); // stop
    m_clock->advance(36s);
    // The clock moved on by another 36 s with the flow unchanged, but a stopped totalizer adds
    // nothing.
    EXPECT_NEAR(m_device->number("positive_total"), 1.0, 1e-9);
    data(136, {1}); // resume
    // The flow changes at the same clock time as the restart, so the whole 72 s, or 0.02 h, count
    // at -50 m3/h. That makes 1 m3 backward and brings the difference to 0.
    m_device->setVariable("flow_mean", -50.0);
    m_clock->advance(72s);
    data(53, {2, 41}); // litres
    const Bytes inLitres = data(33, {2, 3, 4});
    EXPECT_EQ(inLitres[1], 41);
    EXPECT_NEAR(floatAt(inLitres, 2), 1000, 1e-3);
    EXPECT_NEAR(floatAt(inLitres, 8), 1000, 1e-3);
    EXPECT_NEAR(floatAt(inLitres, 14), 0, 1e-3);

    data(137); // reset
    EXPECT_EQ(m_device->number("positive_total"), 0);
    EXPECT_EQ(m_device->number("negative_total"), 0);
}

TEST_F(SimulatedMvc340Test, theMeasuredFlowMovesWithTheClock) {
    SimulatedMvc340Options options;
    // The flow is a sine around the mean, 100 + 10 * sin(2 * pi * t / 60) with t in seconds. It
    // starts at 100, reaches 110 after a quarter of the period at 15 s, 90 at 45 s, and is back at
    // 100 after 60 s.
    options.variables = {{"flow_amplitude", 10.0}, {"flow_period", 60.0}};
    options.variables.emplace("flow_mean", 100.0);
    auto device = std::make_unique<SimulatedMvc340>(m_folder.path(), options, m_loop);
    EXPECT_FLOAT_EQ(floatAt(send(*device, 1).data, 1), 100);
    m_clock->advance(15s);
    EXPECT_FLOAT_EQ(floatAt(send(*device, 1).data, 1), 110);
    m_clock->advance(30s);
    EXPECT_FLOAT_EQ(floatAt(send(*device, 1).data, 1), 90);
    m_clock->advance(15s); // a whole period: the mean flow for one minute
    // The swings cancel out over the period, so a minute at 100 m3/h adds 100 / 60 = 1.667 m3.
    EXPECT_NEAR(device->number("positive_total"), 100.0 / 60, 1e-4);
}

TEST_F(SimulatedMvc340Test, injectedFaultsApplyToTheirCommandsForTheirCount) {
    // A fault has a count and is used up by the commands it applies to: two writes find the device
    // busy, and the third one gets through.
    m_device->injectBusy(2);
    for (int i = 0; i < 2; ++i) {
        const HartAnswer busy = send(34, Encoded().real(9));
        EXPECT_EQ(busy.responseCode, 32);
        EXPECT_TRUE(busy.data.empty());
    }
    EXPECT_EQ(m_device->number("damping"), 3) << "a busy device executes nothing";
    EXPECT_EQ(send(34, Encoded().real(9)).responseCode, 0);

    m_device->injectResponseCode(15, 7);
    // Command 1 passes without using up the injected code, which then meets command 15 once.
    EXPECT_EQ(send(1).responseCode, 0) << "another command is not affected";
    EXPECT_EQ(send(15).responseCode, 7);
    EXPECT_EQ(send(15).responseCode, 0);

    // With InjectedCode::executed the command is carried out and only its code is replaced, so the
    // data come back and the tube size changes. Without it the code refuses the command.
    m_device->injectResponseCode(131, 114, 1, InjectedCode::executed);
    const HartAnswer warned = send(131, {20});
    EXPECT_EQ(warned.responseCode, 114);
    EXPECT_EQ(warned.data, (Bytes{20}));
    EXPECT_EQ(m_device->number("tube_diameter"), 20);

    // Applies to whichever command comes next and cuts its answer once, here from 17 bytes to 9.
    m_device->injectShortData(frame::everyCommand, 9);
    EXPECT_EQ(send(15).data.size(), 9U);
    EXPECT_EQ(send(15).data.size(), 17U);

    m_device->injectNoAnswer(34);
    // transact() is called directly, since send() would report the silence as a failure. The
    // damping stays at 9, so a write without an answer has not been carried out either.
    EXPECT_FALSE(m_device->transact(34, Encoded().real(4)));
    EXPECT_EQ(m_device->number("damping"), 9);

    m_device->setDelay(250ms);
    // The delay comes back as a field of the answer; the test's clock does not move for it.
    EXPECT_EQ(send(15).delay, 250ms);
    // Five busy answers are now pending and a delay is set, and clearFaults() has to remove both.
    m_device->injectBusy(5);
    m_device->clearFaults();
    const HartAnswer cleared = send(15);
    EXPECT_EQ(cleared.responseCode, 0);
    EXPECT_EQ(cleared.delay, 0ms);

    ASSERT_FALSE(m_device->requests().empty());
    // The record also holds requests that were not carried out: its first entry is the first write
    // that found the device busy.
    EXPECT_EQ(m_device->requests().front(), (SimulatedMvc340::Request{34, Encoded().real(9)}));
}

TEST_F(SimulatedMvc340Test, connectAnswersAtThePollingAddressWithTheIdentity) {
    // The device answers at its own polling address, which is 0 to begin with, and stays silent at
    // address 1. Command 6 then swaps the roles of the two.
    const auto identity = m_device->connect(0);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->manufacturerId, 60);
    EXPECT_EQ(identity->deviceTypeId, 164);
    EXPECT_EQ(identity->deviceId, deviceId);
    EXPECT_EQ(identity->tag, "MVC340");
    EXPECT_FALSE(m_device->connect(1));

    EXPECT_EQ(data(6, {1}), (Bytes{1}));
    EXPECT_TRUE(m_device->connect(1));
    EXPECT_FALSE(m_device->connect(0));
    // In multidrop the loop current stays at 4 mA.
    EXPECT_FLOAT_EQ(floatAt(data(2), 0), 4);
    // The flow would give 8.73 mA at polling address 0. At address 1 the current no longer follows
    // it, and the status byte says so.
    EXPECT_EQ(send(1).deviceStatus & loopCurrentFixed, loopCurrentFixed);
}

TEST_F(SimulatedMvc340Test, takesItsIdentityFromTheProgramFolder) {
    m_folder.writeFile("XMLData/DTMInformation.xml",
                       R"(<FDT><DtmInfo><DtmDeviceTypes>
                          <fdt:DtmDeviceType manufacturerId="61" deviceTypeId="7">
                            <fdt:VersionInformation name="MVC9"/>
                          </fdt:DtmDeviceType></DtmDeviceTypes></DtmInfo></FDT>)");
    // The device takes its identity when it is made, so a new one is needed after the file has
    // been written.
    auto device =
        std::make_unique<SimulatedMvc340>(m_folder.path(), SimulatedMvc340Options{}, m_loop);
    const Bytes identity = send(*device, 0).data;
    EXPECT_EQ(identity[1], 61);
    EXPECT_EQ(identity[2], 7);
    EXPECT_EQ(packedAt(send(*device, 13).data, 0, 6), "MVC9");

    // The first text lacks the device type, the second has a manufacturer number that does not fit
    // into one byte, and the third is not well-formed XML. Each makes the constructor throw
    // instead of falling back to some other identity.
    const char* const broken[] = {
        "<FDT/>",
        R"(<FDT><DtmInfo><DtmDeviceTypes><fdt:DtmDeviceType manufacturerId="300" deviceTypeId="7">
             <fdt:VersionInformation name="MVC9"/></fdt:DtmDeviceType></DtmDeviceTypes></DtmInfo></FDT>)",
        "<FDT><unclosed>",
    };
    for (const char* text : broken) {
        SCOPED_TRACE(text);
        m_folder.writeFile("XMLData/DTMInformation.xml", text);
        EXPECT_THROW(SimulatedMvc340(m_folder.path(), {}, m_loop), std::runtime_error);
    }
}

TEST_F(SimulatedMvc340Test, initialVariablesReplaceTheFactoryValuesAndUnknownOnesAreRefused) {
    SimulatedMvc340Options options;
    options.variables.emplace("tag", std::string("FT 101"));
    options.variables.emplace("tube_diameter", 20.0);
    auto device = make(options);
    EXPECT_EQ(packedAt(send(*device, 13).data, 0, 6), "FT 101");
    EXPECT_EQ(send(*device, 130).data[0], 20);

    SimulatedMvc340Options unknown;
    unknown.variables.emplace("no_such_variable", 1.0);
    // The two mistakes can be told apart by the exception: out_of_range for a name the device does
    // not know, invalid_argument for a number where the tag needs a text.
    EXPECT_THROW(make(unknown), std::out_of_range);
    SimulatedMvc340Options wrongKind;
    wrongKind.variables.emplace("tag", 1.0);
    EXPECT_THROW(make(wrongKind), std::invalid_argument);
}

TEST_F(SimulatedMvc340Test, theRecordOfTheTrafficMasksThePasswordOfCommand150) {
    SimulatedMvc340Options options;
    options.password = 703710941;
    auto device = make(options);
    send(*device, 150, Encoded().byte(1).integer(0));
    const Bytes off = Encoded().byte(0).integer(703710941);
    EXPECT_EQ(send(*device, 150, off).data, off) << "the device takes the password as sent";
    EXPECT_EQ(device->number("write_protect"), 0);
    send(*device, 150, {1}); // too short: nothing of it is shown either
    send(*device, 34, Encoded().real(9));

    // The first byte, on or off, stays readable, and the four bytes of the password become
    // asterisks, even when switching on, where they are 0. The request of one byte has nothing to
    // mask, and command 34 is recorded as it was sent.
    const std::vector<SimulatedMvc340::Request> expected{
        {150, {1, '*', '*', '*', '*'}},
        {150, {0, '*', '*', '*', '*'}},
        {150, {1}},
        {34, Encoded().real(9)},
    };
    EXPECT_EQ(device->requests(), expected);
}

// Each command that the device methods send, refused by an injected response code, changes
// nothing in the device; executed under the code, it takes effect.
TEST_F(SimulatedMvc340Test, injectedCodesApplyToTheCommandsOfTheMethods) {
    struct Case {
        const char* what;
        uint8_t command;
        Bytes request;
        const char* variable;
        double before;
        double after;
    };
    // The 340 before command 36 is set in the loop below and is not the factory value. Zero and
    // upper range value both end at 100, because their commands take over the present flow of 100
    // m3/h.
    const Case cases[] = {
        {"switch the protection on", 150, Encoded().byte(1).integer(0), "write_protect", 0, 1},
        {"set the zero", 43, {}, "zero_offset", 0, 100},
        {"upper range from the flow", 36, {}, "upper_range_value", 340, 100},
        {"fix output 2", 66, Encoded().byte(2).byte(57).real(40), "output_fixed_2", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new device, or the write protection switched on in the first one would
        // refuse the commands after it.
        auto device = make();
        device->setVariable("upper_range_value", 340.0);
        device->injectResponseCode(c.command, 16);
        EXPECT_EQ(send(*device, c.command, c.request).responseCode, 16);
        EXPECT_EQ(device->number(c.variable), c.before);
        // The first code was used up by the command it refused, so another one is injected for the
        // second try.
        device->injectResponseCode(c.command, 8, 1, InjectedCode::executed);
        EXPECT_EQ(send(*device, c.command, c.request).responseCode, 8);
        EXPECT_NEAR(device->number(c.variable), c.after, 1e-3);
    }

    // The calibration: a refused start leaves none running; polls answer its progress.
    m_device->injectResponseCode(151, 16);
    EXPECT_EQ(send(151, {1}).responseCode, 16);
    // A poll is command 151 too, so it succeeds only because the refused start has used up the
    // injected code.
    EXPECT_EQ(data(151, {3}), (Bytes{3, 0}));
    data(151, {1});
    // 1850 ms of the 5000 ms that a run takes are 37 %.
    m_clock->advance(1850ms);
    m_device->injectResponseCode(151, 8, 1, InjectedCode::executed);
    const HartAnswer warned = send(151, {3});
    EXPECT_EQ(warned.responseCode, 8);
    EXPECT_EQ(warned.data, (Bytes{3, 37}));
    m_device->injectShortData(151, 1);
    // Cut to one byte, the answer keeps the action and loses the progress.
    EXPECT_EQ(send(151, {3}).data, (Bytes{3}));
}

} // namespace
