/*
 * Checks how a property bag held in memory stores and returns vb::Variant values: each kind
 * survives a round trip, names are matched exactly, and an entry can be made to raise an error
 * when it is read. Each test fills a bag of its own through WriteProperty and reads it back
 * through ReadProperty, whose second argument is the answer for a name the bag lacks.
 */
#include "kpm/MemoryPropertyBag.h"

#include "base/DateTime.h"
#include "support/VbAssertions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(MemoryPropertyBagTest, everyValueComesBackWithItsKind) {
    // The same 19 appears as byte, integers, floats, text and Decimal, so a bag that kept the
    // number but changed its kind is caught by the comparison of type().
    const vb::Variant values[] = {
        vb::Variant(),
        vb::Variant::null(),
        vb::Variant(uint8_t{19}),
        vb::Variant(int16_t{19}),
        vb::Variant(int32_t{19}),
        vb::Variant(19.0F),
        vb::Variant(19.0),
        vb::Variant(true),
        vb::Variant(vb::dateFromParts(2024, 2, 29)),
        vb::Variant("19"),
        vb::Variant(vb::Decimal(19)),
        vb::Variant(std::vector<uint8_t>{0x13}),
    };
    kpm::MemoryPropertyBag bag;
    int index = 0;
    for (const vb::Variant& value : values) {
        bag.WriteProperty("value" + std::to_string(index++), value, vb::Variant());
    }
    index = 0;
    for (const vb::Variant& value : values) {
        SCOPED_TRACE(vb::describe(value));
        // The default is an integer 0, not Empty, so a lost entry cannot pass for the stored Empty
        // value at index 0.
        const vb::Variant read =
            bag.ReadProperty("value" + std::to_string(index++), vb::Variant(0));
        EXPECT_EQ(read.type(), value.type());
        EXPECT_EQ(read, value);
    }
}

TEST(MemoryPropertyBagTest, anAbsentNameAnswersTheDefaultAndNamesAreExact) {
    kpm::MemoryPropertyBag bag;
    // The value equals the default passed with it and is stored all the same: the first read below
    // passes Empty as its default and still gets 41.
    bag.WriteProperty("CMD148/user_vol_text.Unit", vb::Variant(uint8_t{41}),
                      vb::Variant(uint8_t{41}));

    EXPECT_EQ(bag.ReadProperty("CMD148/user_vol_text.Unit", vb::Variant()),
              vb::Variant(uint8_t{41}));
    EXPECT_EQ(bag.ReadProperty("cmd148/user_vol_text.unit", vb::Variant(int32_t{7})),
              vb::Variant(int32_t{7}));
    EXPECT_TRUE(bag.ReadProperty("missing", vb::Variant()).isEmpty());
    EXPECT_EQ(bag.names(), (std::vector<std::string>{"CMD148/user_vol_text.Unit"}));
}

TEST(MemoryPropertyBagTest, aDamagedEntryRaisesUntilItIsWrittenAgain) {
    kpm::MemoryPropertyBag bag;
    bag.WriteProperty("message", vb::Variant("TEXT"), vb::Variant());
    bag.makeUnreadable("message", 13);
    // A name can be marked without having been written; reading it then raises the given number
    // instead of answering the default.
    bag.makeUnreadable("never_written", 5);

    EXPECT_VB_ERROR(bag.ReadProperty("message", vb::Variant()), 13);
    EXPECT_VB_ERROR(bag.ReadProperty("never_written", vb::Variant()), 5);
    bag.WriteProperty("message", vb::Variant("NEW"), vb::Variant());
    EXPECT_EQ(bag.ReadProperty("message", vb::Variant()), vb::Variant("NEW"));
}

} // namespace
