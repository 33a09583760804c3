// The holders of the trip points and the range change move to the end of the data set.
#include "CatalogueRulesFixture.h"

#include "catalogue/OutputOrder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace catalogueruletest {
namespace {

// Runs ReinsertOutputFunctions on several selections of the six function elements and compares the
// order of the data set's keys before and after. The expected order is derived from the order
// found: keys that stay keep their sequence, and the moved ones are appended. The cases share one
// data set, so each starts from the order that the previous one left.
class OutputOrder : public CatalogueWithRules {};

TEST_F(OutputOrder, theHoldersMoveToTheEndInTheOrderTripPoint1TripPoint2RangeChange) {
    struct Case {
        const char* name;
        std::map<std::string, uint8_t> selections; // the others hold 191
        std::vector<std::string> movedLast;        // in order; empty: the order stays
    };
    // Code 20 counts only for the C functions: in the last case A1 holds it too but stays where it
    // is.
    const Case cases[] = {
        {"nobody holds one of the codes", {}, {}},
        {"D1 on 1, A2 on 2",
         {{"function_D1", 1}, {"function_A2", 2}},
         {"function_D1", "function_A2"}},
        {"A1 and D2 on 1: the last moves",
         {{"function_A1", 1}, {"function_D2", 1}},
         {"function_D2"}},
        {"C1 on 20, A2 on 1",
         {{"function_C1", 20}, {"function_A2", 1}},
         {"function_A2", "function_C1"}},
        {"C2 and A1 on 20", {{"function_C2", 20}, {"function_A1", 20}}, {"function_C2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the selections of the previous case, since 191 moves nothing.
        for (const char* key : {"function_A1", "function_A2", "function_D1", "function_D2",
                                "function_C1", "function_C2"}) {
            set(key, uint8_t{191});
        }
        for (const auto& [key, code] : c.selections) {
            set(key, code);
        }
        const std::vector<std::string> before = order();
        std::vector<std::string> expected;
        for (const std::string& key : before) {
            if (std::find(c.movedLast.begin(), c.movedLast.end(), key) == c.movedLast.end()) {
                expected.push_back(key);
            }
        }
        expected.insert(expected.end(), c.movedLast.begin(), c.movedLast.end());
        Element first = at("function_A1");

        dtm::ReinsertOutputFunctions(dataSet);
        EXPECT_EQ(order(), expected);
        // The holders already stand last, and moving them once more must not swap them.
        dtm::ReinsertOutputFunctions(dataSet);
        EXPECT_EQ(order(), expected) << "a second run keeps the order";
        EXPECT_EQ(at("function_A1"), first) << "the same element object";
        EXPECT_TRUE(changes.empty());
    }
}

} // namespace
} // namespace catalogueruletest
