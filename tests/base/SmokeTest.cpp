/*
 * Passes as soon as the test program builds and starts, without calling any other code.
 */
#include <gtest/gtest.h>
TEST(Smoke, buildRuns) { SUCCEED(); }
