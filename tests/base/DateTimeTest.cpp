/*
 * Checks the conversion between calendar parts and VB date serials in both directions. The whole
 * part of a serial counts days from 1899-12-30 and the fraction is the time of day. Building a
 * date normalises parts that are out of range, while splitting one rounds to whole seconds, and
 * each raises its own error outside the years 100 to 9999.
 */
#include <gtest/gtest.h>

#include "base/DateTime.h"
#include "support/VbAssertions.h"

using namespace vb;

TEST(DateTime, serialsCountDaysFrom1899December30) {
    // Before day zero the fraction still counts forward from midnight: -1.25 is day -1, 29
    // December, at 06:00. That is why noon on the earliest day lies below minDateSerial.
    const struct {
        DateParts parts;
        double serial;
    } cases[] = {
        {{1899, 12, 30, 0, 0, 0}, 0.0},
        {{1899, 12, 31, 12, 0, 0}, 1.5},
        {{1899, 12, 29, 6, 0, 0}, -1.25},
        {{1900, 3, 1, 0, 0, 0}, 61.0},
        {{2023, 3, 15, 18, 0, 0}, 45000.75},
        {{2024, 2, 29, 0, 0, 0}, 45351.0},
        {{100, 1, 1, 0, 0, 0}, minDateSerial},
        {{100, 1, 1, 12, 0, 0}, minDateSerial - 0.5},
        {{9999, 12, 31, 23, 59, 59}, maxDateSerial},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serial);
        const DateParts& p = c.parts;
        EXPECT_DOUBLE_EQ(dateFromParts(p.year, p.month, p.day, p.hour, p.minute, p.second).serial,
                         c.serial);
        EXPECT_EQ(dateToParts(Date{c.serial}), c.parts);
    }
}

TEST(DateTime, partsOutOfTheirRangesRollOverLikeDateSerial) {
    EXPECT_EQ(dateFromParts(2024, 13, 1), dateFromParts(2025, 1, 1));
    EXPECT_EQ(dateFromParts(2024, 3, 0), dateFromParts(2024, 2, 29));
    EXPECT_EQ(dateFromParts(2024, 0, 1), dateFromParts(2023, 12, 1));
    EXPECT_EQ(dateFromParts(2024, 1, 1, 24, 0, 60), dateFromParts(2024, 1, 2, 0, 1, 0));
    EXPECT_EQ(dateFromParts(1899, 12, 30, 0, 0, -1), dateFromParts(1899, 12, 29, 23, 59, 59));
    EXPECT_VB_ERROR(dateFromParts(10000, 1, 1), errInvalidProcedureCall);
    EXPECT_VB_ERROR(dateFromParts(99, 12, 31), errInvalidProcedureCall);
}

TEST(DateTime, timeOfDayRoundsToTheSecondAndBadSerialsOverflow) {
    // Rounding up to midnight must carry into the day, here from 30 to 31 December.
    EXPECT_EQ(dateToParts(Date{1.0 - 0.4 / 86400}), (DateParts{1899, 12, 31, 0, 0, 0}));
    EXPECT_EQ(dateToParts(Date{0.4 / 86400 + 2}), (DateParts{1900, 1, 1, 0, 0, 0}));
    EXPECT_VB_ERROR(dateToParts(Date{maxDateSerial + 1}), errOverflow);
    EXPECT_VB_ERROR(dateToParts(Date{minDateSerial - 1}), errOverflow);
    EXPECT_VB_ERROR(dateToParts(Date{std::numeric_limits<double>::quiet_NaN()}), errOverflow);
}
