/*
 * Removes an element from the data set and adds it again to give it a new place in the order, once
 * per code, so the sequence of the calls decides the final order.
 */
#include "catalogue/OutputOrder.h"

#include "catalogue/RuleSupport.h"
#include "datamodel/clsDataElement.h"
#include "interfaces/kpm/DataSet.h"

#include <initializer_list>
#include <memory>

namespace dtm {

namespace {

// The element values are read in the invariant form: the order has no context.
void moveLastHolder(kpm::DataSet& parameters, double code,
                    std::initializer_list<const char*> candidates) {
    std::shared_ptr<clsDataElement> holder;
    for (const char* key : candidates) {
        auto candidate = element(parameters, key);
        if (holds(*candidate, code, vb::Locale::english())) {
            // A later match replaces an earlier one: with code 1 in A1 and D1, D1 moves and A1
            // stays.
            holder = std::move(candidate);
        }
    }
    if (holder) {
        // holder keeps the element alive while it is out of the data set.
        parameters.Remove(holder->Name);
        parameters.Add(holder);
    }
}

} // namespace

void ReinsertOutputFunctions(kpm::DataSet& parameters) {
    constexpr double tripPoint1 = 1;
    constexpr double tripPoint2 = 2;
    constexpr double rangeChange = 20;
    moveLastHolder(parameters, tripPoint1,
                   {"function_A1", "function_A2", "function_D1", "function_D2"});
    moveLastHolder(parameters, tripPoint2,
                   {"function_A1", "function_A2", "function_D1", "function_D2"});
    // Runs last to end up behind both trip points: A1=20, A2=2, D1=1 ends as D1, A2, A1.
    moveLastHolder(
        parameters, rangeChange,
        {"function_A1", "function_A2", "function_D1", "function_D2", "function_C1", "function_C2"});
}

} // namespace dtm
