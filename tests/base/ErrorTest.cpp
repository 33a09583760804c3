/*
 * Tests the checked division and the raising of VB errors with their numbers and texts. Division
 * must turn bad operands and results into errors, so that no infinity or NaN comes out of it.
 */
#include <gtest/gtest.h>

#include <limits>

#include "support/VbAssertions.h"

using namespace vb;

TEST(Error, divisionChecksTheDivisorFirstAndRefusesAQuotientThatIsNoNumber) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    EXPECT_EQ(divide(7.0, 2.0), 3.5);
    EXPECT_EQ(divide(-1.0, 4.0), -0.25);
    // The quotient is -0.0, which compares equal to 0.0.
    EXPECT_EQ(divide(0.0, -3.0), 0.0);
    const struct {
        const char* name;
        double a;
        double b;
        int error;
    } cases[] = {
        {"1 / 0", 1.0, 0.0, errDivisionByZero},
        {"0 / 0", 0.0, 0.0, errDivisionByZero},
        {"1 / -0", 1.0, -0.0, errDivisionByZero},
        {"NaN / 0: the divisor is checked first", nan, 0.0, errDivisionByZero},
        {"1E308 / 1E-10", 1e308, 1e-10, errOverflow},
        {"infinity / 2", infinity, 2.0, errOverflow},
        {"NaN / 2", nan, 2.0, errOverflow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_VB_ERROR(divide(c.a, c.b), c.error);
    }
}

TEST(Error, raiseCarriesTheNumberAndItsTextOrVbsStandardText) {
    try {
        // The qualifier keeps this apart from the C library's raise, which sends a signal.
        vb::raise(errDivisionByZero);
        // Reached only if raise returns; without it the test would pass with nothing checked.
        ADD_FAILURE() << "nothing raised";
    } catch (const Error& error) {
        EXPECT_EQ(error.number(), 11);
        EXPECT_STREQ(error.what(), "Division by zero");
    }
    try {
        vb::raise(errSubscriptOutOfRange, "No element \"x\".");
        ADD_FAILURE() << "nothing raised";
    } catch (const Error& error) {
        EXPECT_EQ(error.number(), 9);
        EXPECT_STREQ(error.what(), "No element \"x\".");
    }
    EXPECT_EQ(standardErrorText(errInvalidUseOfNull), "Invalid use of Null");
    // A number without a text of its own gets this general one.
    EXPECT_EQ(standardErrorText(1234), "Application-defined or object-defined error");
}
