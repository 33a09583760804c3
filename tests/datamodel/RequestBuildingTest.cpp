/*
 * Checks the request bytes and command number that the data model builds for an element or a
 * group. Tests change element values or positions, have the model fill a transaction, and compare
 * the result with golden bytes, patched only where the change should show. Further tests cover the
 * direction without a command, values that cannot be encoded, and fields that share a byte.
 */
#include "DataModelFixture.h"

#include "base/Error.h"
#include "datamodel/ElementFactory.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace datamodeltest {
namespace {

using dtm::ElementValueType;

class RequestBuilding : public DataModelFixture {};

TEST_F(RequestBuilding, buildsTheGoldenRequestOfEveryElementAndGroup) {
    for (const golden::Request& request : golden::dataModelRequests) {
        SCOPED_TRACE(request.key + (request.write ? " write" : " read"));
        EXPECT_REQUEST_BYTES(*at(request.key), request.write, request.command, request.data);
    }
}

// The transaction is filled with 99 and AA beforehand, so a builder that cleared or partly filled
// it before answering False would be noticed.
TEST_F(RequestBuilding, answersFalseAndLeavesTheTransactionAloneWithoutACommandForTheDirection) {
    struct Case {
        const char* key;
        bool write;
    };
    const Case cases[] = {{"ADC/", true}, {"CC036", false}, {"~/Tag", false}, {"VersionNr", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.write ? " write" : " read"));
        kpm::RuntimeHARTTransaction untouched;
        untouched.put_CommandNumber(vb::Variant(int16_t{99}));
        untouched.put_RequestData({0xAA});
        EXPECT_FALSE(model.BuildTransactionRequest(context, untouched, c.write, *at(c.key)));
        EXPECT_EQ(untouched.get_CommandNumber(), vb::Variant(int16_t{99}));
        EXPECT_EQ(untouched.get_RequestData(), golden::Bytes{0xAA});
    }
}

// Whatever pattern a computation leaves in a float that is not a number, the request carries
// HART's own 7F A0 00 00; every other float keeps its bits.
TEST_F(RequestBuilding, aFloatThatIsNoNumberTravelsAsHartsNotANumber) {
    // volatile makes the compiler compute these at run time, so the not-a-number pattern is the
    // one the processor produces, whose sign and payload differ between platforms.
    volatile double negative = -2.0;
    volatile double zero = 0.0;
    struct Case {
        const char* what;
        vb::Variant value;
        golden::Bytes bytes;
    };
    // Infinity and minus zero are the counterexamples: neither is a NaN, so their bit patterns
    // must pass through unchanged.
    const Case cases[] = {
        {"square root of a negative number", vb::Variant(std::sqrt(negative)),
         {0x7F, 0xA0, 0x00, 0x00}},
        {"0 / 0 in single precision", vb::Variant(float(zero / zero)), {0x7F, 0xA0, 0x00, 0x00}},
        {"quiet NaN", vb::Variant(std::numeric_limits<float>::quiet_NaN()),
         {0x7F, 0xA0, 0x00, 0x00}},
        {"signalling NaN", vb::Variant(std::bit_cast<float>(0xFF800001U)),
         {0x7F, 0xA0, 0x00, 0x00}},
        {"HART's own", vb::Variant(std::bit_cast<float>(0x7FA00000U)), {0x7F, 0xA0, 0x00, 0x00}},
        {"infinity", vb::Variant(std::numeric_limits<float>::infinity()),
         {0x7F, 0x80, 0x00, 0x00}},
        {"minus zero", vb::Variant(-0.0F), {0x80, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        at("CMD148/user_vol_factor")->TransientValue = c.value;
        golden::Bytes expected = golden::cmd148Initial;
        // The factor takes four bytes from offset 9, so only bytes 9 to 12 differ from the golden
        // request.
        std::copy(c.bytes.begin(), c.bytes.end(), expected.begin() + 9);
        EXPECT_REQUEST_BYTES(*at("CMD148/"), true, 149, expected);
    }
}

TEST_F(RequestBuilding, mergesTheFieldsOfASharedByteInTheOrderOfTheGroup) {
    // Byte 5 of the converter settings: the high nibble first, then the low nibble.
    at("CMD146/selftest_mode")->TransientValue = vb::Variant(int16_t{3});
    // 3 in the high nibble and 5 in the low nibble give 35.
    at("CMD146/adc_gain")->TransientValue = vb::Variant(int16_t{5});
    // Byte 7: four fields owning &H80, &H40, &H0C and &H03.
    at("CMD146/sign_of_measurements")->TransientValue = vb::Variant(int16_t{1});
    at("CMD146/field_current")->TransientValue = vb::Variant(int16_t{0});
    at("CMD146/line_frequency")->TransientValue = vb::Variant(int16_t{2});
    // Each value is shifted to the lowest bit of its mask and merged: 1 under 80 gives 80, 0 under
    // 40 adds nothing, 2 under 0C gives 08 and 1 under 03 gives 01, together 89.
    at("CMD146/application")->TransientValue = vb::Variant(int16_t{1});

    golden::Bytes expected = golden::cmd146Initial;
    expected[5] = 0x35;
    expected[7] = 0x89;
    EXPECT_REQUEST_BYTES(*at("CMD146/"), true, 147, expected);
}

TEST_F(RequestBuilding, aFirstMaskedFieldWritesOnlyItsOwnBits) {
    // Only the high nibble's field takes part: the byte's other bits stay 0.
    at("CMD146/adc_gain")->HARTParamWriteCommand = -1;
    at("CMD146/selftest_mode")->TransientValue = vb::Variant(int16_t{3});
    golden::Bytes expected = golden::cmd146Initial;
    expected[5] = 0x30;
    EXPECT_REQUEST_BYTES(*at("CMD146/"), true, 147, expected);
}

// The mask &H80 leaves room for one bit, so 2 raises an overflow instead of being cut to 0 or
// spilling into a neighbouring field.
TEST_F(RequestBuilding, failsWithOverflowWhenAValueDoesNotFitTheBitsOfItsMask) {
    at("CMD146/sign_of_measurements")->TransientValue = vb::Variant(int16_t{2});
    transaction = kpm::RuntimeHARTTransaction();
    try {
        model.BuildTransactionRequest(context, transaction, true, *at("CMD146/"));
        FAIL() << "no error";
    } catch (const vb::Error& error) {
        EXPECT_EQ(error.number(), vb::errOverflow);
    }
    // A failed build must not leave the bytes encoded before the error in the transaction.
    EXPECT_TRUE(transaction.get_RequestData().empty());
}

// The text cannot be converted to a float, and the error reaches the caller as a type mismatch
// with no request data set.
TEST_F(RequestBuilding, failsWithAConversionErrorForAValueThatIsNoNumber) {
    at("CMD148/user_vol_factor")->TransientValue = vb::Variant("much");
    transaction = kpm::RuntimeHARTTransaction();
    try {
        model.BuildTransactionRequest(context, transaction, true, *at("CMD148/"));
        FAIL() << "no error";
    } catch (const vb::Error& error) {
        EXPECT_EQ(error.number(), vb::errTypeMismatch);
    }
    EXPECT_TRUE(transaction.get_RequestData().empty());
}

TEST_F(RequestBuilding, givesAPackedTextThreeQuartersOfItsLengthRoundedHalfToEven) {
    struct Case {
        int32_t length;
        size_t bytes;
    };
    // Halves go to the even neighbour: length 10 gives 7.5 and so 8 bytes, length 6 gives 4.5 and
    // so 4. Others round normally: 5 gives 3.75 and so 4, 3 gives 2.25 and so 2.
    const Case cases[] = {{8, 6}, {10, 8}, {6, 4}, {16, 12}, {32, 24}, {5, 4}, {3, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE("length " + std::to_string(c.length));
        auto text = dtm::NewDataElement(dataSet, "packed_" + std::to_string(c.length),
                                        vb::Variant("AB"), ElementValueType::evtString, c.length);
        text->HARTParamWriteCommand = 200;
        text->WriteRequestPosition = 0;
        text->InitNew("", context);
        transaction = kpm::RuntimeHARTTransaction();
        ASSERT_TRUE(model.BuildTransactionRequest(context, transaction, true, *text));
        EXPECT_EQ(transaction.get_RequestData().size(), c.bytes);
    }
}

TEST_F(RequestBuilding, aGroupsLaterFieldOnTheSameIndexByteWins) {
    // Two members name request byte 0: the one created later gives the byte.
    auto node = at("ADC/");
    auto later =
        dtm::NewDataElement(dataSet, "ADC/Index", vb::Variant(), ElementValueType::evtNone, -1);
    // The same read command as the group's makes the new member part of its request; position 0
    // then collides with the index byte already there. The result stays one byte long and holds 9,
    // so the later member replaces the earlier byte and does not merge with it.
    later->HARTParamReadCommand = 128;
    later->IndexRequestPosition = 0;
    later->nParamIndex = 9;
    EXPECT_REQUEST_BYTES(*node, false, 128, golden::Bytes{0x09});
}

} // namespace
} // namespace datamodeltest
