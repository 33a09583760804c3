/*
 * Checks the nine points, P1 to P9, that calculatePoints derives from a set of CharacteristicVars
 * and a flag for an external range change. A table of configurations is compared within a
 * tolerance. The tests after it compare selected points exactly or ask finite() about the result,
 * for inputs that lead to a division by zero, a rounding difference or an overflow. The inputs
 * start from base(), and a test changes only the fields it is about.
 */
#include "screens/CharacteristicPoints.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using screens::calculatePoints;
using screens::CharacteristicPoint;
using screens::CharacteristicPoints;
using screens::CharacteristicVars;

using Nine = std::array<CharacteristicPoint, 9>;

// The same cases run in a second build whose computation may use fused multiply-add
// instructions (characteristic_fma_tests); on a machine without them that build has nothing to
// show.
class CharacteristicPointsTest : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef CHARACTERISTIC_FMA_BUILD
        if (!__builtin_cpu_supports("fma")) {
            // A skip in SetUp also keeps the test body from running, so no fused instruction is
            // reached on a machine that lacks it.
            GTEST_SKIP() << "this machine has no fused multiply-add";
        }
#endif
    }
};

// The configuration the cases start from: 4 to 20 mA over an upper range value of 100, a low
// range of 20 %, a reverse range of 50 % (used only where the indicator says so).
CharacteristicVars base(int16_t F, bool AR, int16_t RI = 0) {
    CharacteristicVars vars;
    vars.I0 = 4;
    vars.I100 = 20;
    vars.A = 20;
    vars.L = 120;
    vars.R = 50;
    vars.U = 100;
    vars.AR = AR;
    vars.F = F;
    vars.RI = RI;
    return vars;
}

void expectPoints(const CharacteristicPoints& p, const Nine& expected) {
    // The order matters: the index gives both the expected point and the name in the trace.
    const Nine actual{p.P1, p.P2, p.P3, p.P4, p.P5, p.P6, p.P7, p.P8, p.P9};
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE("P" + std::to_string(i + 1));
        // Expected values such as 7.2 are rounded decimals, so the table is compared with a
        // tolerance; exact results are tested separately below.
        EXPECT_NEAR(actual[i].x, expected[i].x, 1e-4);
        EXPECT_NEAR(actual[i].y, expected[i].y, 1e-4);
    }
    EXPECT_TRUE(p.finite());
}

TEST_F(CharacteristicPointsTest, theConfigurationsGiveTheirNinePoints) {
    struct Case {
        const char* name;
        CharacteristicVars vars;
        bool X;
        Nine points;
    };
    // The forward line rises by (20 - 4) / 100 = 0.16 per unit of x. The low range ends at 20 % of
    // 100 = 20, where P6 has y 20 and P7 drops to 0.16 * 20 + 4 = 7.2 on the line of the full
    // range. With a reverse range of 50 the low range ends at 10 and the slope is 0.32, which
    // gives 7.2 again. Points a configuration does not use fall together at x 0, y 4.
    const std::vector<Case> cases{
        {"F 2, no auto range",
         base(2, false),
         false,
         {{{-100, 0}, {-100, 4}, {0, 4}, {0, 4}, {0, 4}, {0, 4}, {0, 4}, {100, 20}, {100, 0}}}},
        {"F 18 with reverse range, no auto range",
         base(18, false, 32),
         false,
         {{{-50, 0}, {-50, 20}, {0, 4}, {0, 4}, {0, 4}, {0, 4}, {0, 4}, {100, 20}, {100, 0}}}},
        {"F 0, auto range",
         base(0, true),
         false,
         {{{-100, 0}, {-100, 4}, {0, 4}, {0, 4}, {0, 4}, {0, 4}, {0, 4}, {100, 4}, {100, 0}}}},
        {"F 2, auto range",
         base(2, true),
         false,
         {{{-100, 0},
           {-100, 4},
           {0, 4},
           {0, 4},
           {0, 4},
           {20, 20},
           {20, 7.2f},
           {100, 20},
           {100, 0}}}},
        {"F 2, auto range, external range change",
         base(2, true),
         true,
         {{{-20, 0}, {-20, 4}, {0, 4}, {0, 4}, {0, 4}, {20, 20}, {20, 20}, {20, 20}, {20, 0}}}},
        {"F 18 with reverse range, auto range",
         base(18, true, 32),
         false,
         {{{-50, 0},
           {-50, 20},
           {-10, 7.2f},
           {-10, 20},
           {0, 4},
           {20, 20},
           {20, 7.2f},
           {100, 20},
           {100, 0}}}},
        {"F 10, no auto range",
         base(10, false),
         false,
         {{{-100, 0}, {-100, 20}, {0, 4}, {0, 4}, {0, 4}, {0, 4}, {0, 4}, {100, 4}, {100, 0}}}},
        {"F 10, auto range",
         base(10, true),
         false,
         {{{-100, 0},
           {-100, 20},
           {-20, 7.2f},
           {-20, 20},
           {0, 4},
           {0, 4},
           {0, 4},
           {100, 4},
           {100, 0}}}},
        // The reverse-range indicator without F 18 leaves P1 but scales P4 by R.
        {"F 5, reverse range indicator, auto range",
         base(5, true, 32),
         false,
         {{{-100, 0},
           {-100, 4},
           {-10, 5.6f},
           {-10, 20},
           {0, 4},
           {20, 20},
           {20, 7.2f},
           {100, 20},
           {100, 0}}}},
    };
    // The points are checked under the case name, so a failure shows both the case and the point.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectPoints(calculatePoints(c.vars, c.X), c.points);
    }
}

TEST_F(CharacteristicPointsTest, anUpperRangeValueOfZeroIsComputedAsOneHundredThousandth) {
    EXPECT_EQ(screens::characteristicUrv(0.0f), 0.00001f);
    // Negative zero compares equal to zero and is replaced too, by the same positive value.
    EXPECT_EQ(screens::characteristicUrv(-0.0f), 0.00001f);
    EXPECT_EQ(screens::characteristicUrv(50.0f), 50.0f);

    CharacteristicVars vars = base(2, false);
    vars.U = 0;
    const CharacteristicPoints p = calculatePoints(vars, false);
    // The replacement reaches the points themselves: both ends lie at 0.00001 from zero, not at
    // zero.
    EXPECT_EQ(p.P1, (CharacteristicPoint{-0.00001f, 0}));
    EXPECT_EQ(p.P9, (CharacteristicPoint{0.00001f, 0}));
    EXPECT_EQ(p.P8, (CharacteristicPoint{0.00001f, 20}));

    vars.AR = true; // divides by U for P7
    EXPECT_TRUE(calculatePoints(vars, false).finite());
}

TEST_F(CharacteristicPointsTest, aReverseEndAtZeroFlowPutsTheReverseLowRangeEndAtI0) {
    struct Case {
        const char* name;
        CharacteristicVars vars;
        bool X;
    };
    CharacteristicVars noReverseRange = base(18, true, 32);
    // The reverse end lies at -R, here 0, so a slope worked out as a span divided by that end
    // would have no finite value.
    noReverseRange.R = 0;
    CharacteristicVars noLowRange = base(5, true);
    // With the external range change the ends move to the low range, as the table shows with -20
    // and 20; a low range of 0 puts them at 0 although U is still 100.
    noLowRange.A = 0;
    const std::vector<Case> cases{
        {"reverse range 0", noReverseRange, false},
        {"low range 0 with external range change", noLowRange, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CharacteristicPoints p = calculatePoints(c.vars, c.X);
        // This holds for negative zero as well, as the two compare equal.
        EXPECT_EQ(p.P2.x, 0.0f);
        EXPECT_EQ(p.P3, (CharacteristicPoint{0, 4}));
        EXPECT_TRUE(p.finite());
    }
}

TEST_F(CharacteristicPointsTest, everyOperationRoundsToSinglePrecisionOnItsOwn) {
    // A low range of 15 %: the slope times x, rounded, plus I0 gives 6.39999962 for P3.y and
    // P7.y; a fused multiply-add would round once and give 6.40000010.
    CharacteristicVars vars = base(5, true);
    // 15 % of 100 puts the low range ends at -15 and 15.
    vars.A = 15;
    const CharacteristicPoints p = calculatePoints(vars, false);
    // The two possible results are neighbouring floats, about 0.0000005 apart, so this needs an
    // exact comparison; the tolerance in expectPoints would accept either.
    EXPECT_EQ(p.P3, (CharacteristicPoint{-15, 6.39999962f}));
    EXPECT_EQ(p.P7, (CharacteristicPoint{15, 6.39999962f}));
}

TEST_F(CharacteristicPointsTest, anOverflowingRangeIsReportedAsNotDrawable) {
    CharacteristicVars vars = base(2, true);
    // 200 % of 3e38 is 6e38, beyond the largest float of about 3.4e38, so a point becomes infinite
    // and finite() has to answer false.
    vars.U = 3e38f;
    vars.A = 200;
    EXPECT_FALSE(calculatePoints(vars, false).finite());
}

} // namespace
