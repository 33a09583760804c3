// The data-set state after every kind of change to the full catalogue with its rules: it is
// invalid exactly while a written element carries an input error or any element is to be
// acknowledged, however the bits got there and whichever elements the data set holds.
#include "CatalogueRulesFixture.h"

#include "datamodel/ElementFactory.h"
#include "kpm/MemoryPropertyBag.h"
#include "kpm/RuntimeHARTTransaction.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using catalogueruletest::CatalogueWithRules;

// Works out the expected state independently of the data set and brings the elements into each
// situation. The flag helpers write bits straight to an element, so a step calls userEdit,
// deviceRead, deviceAnswer or load besides to pass the change through the model.
class DataSetState : public CatalogueWithRules {
protected:
    // The state as a walk over every element held works it out.
    kpm::DataSetState walkedState() const {
        for (const auto& item : dataSet.Elements()) {
            const dtm::clsDataElement& e = dtm::element(*item);
            const dtm::ElementStatusFlag flags = e.StatusFlags();
            // Input errors count only where the write command is 0 or more, while sfNeedsAck
            // counts on every element. So sfInvalidValue on an element with a negative write
            // command leaves the walk going, and sfNeedsAck on that same element ends it with
            // dssInvalid.
            if ((e.HARTParamWriteCommand >= 0 && (flags & dtm::sfInputErrorMask) != 0) ||
                (flags & dtm::sfNeedsAck) != 0) {
                return kpm::DataSetState::dssInvalid;
            }
        }
        return kpm::DataSetState::dssValid;
    }

    void addFlags(const std::string& key, dtm::ElementStatusFlag flags) {
        at(key)->StatusFlags(at(key)->StatusFlags() | flags);
    }
    void clearFlags(const std::string& key, dtm::ElementStatusFlag flags) {
        at(key)->StatusFlags(at(key)->StatusFlags() & ~flags);
    }

    // The device's answer to the read of the group, every byte 0.
    void deviceAnswer(const std::string& groupKey) {
        kpm::RuntimeHARTTransaction transaction;
        // A failed ASSERT in a void helper leaves only the helper; the calling step goes on to its
        // state checks.
        ASSERT_TRUE(model.BuildTransactionRequest(context, transaction, false, *at(groupKey)));
        transaction.setResponse(0, 0, std::vector<uint8_t>(64, 0));
        kpm::ScopedDeviceResponse scope(dataSet);
        model.ReadTransactionResponse(context, transaction, false, *at(groupKey));
    }

    // As a stored instance is read back: every element from the bag, then the rules of a
    // changed data set.
    void load(kpm::PropertyBag& bag) {
        // The bracket spans the whole loop, so the rules meet the instance once all its elements
        // hold their stored values, not a mix of old and new ones.
        dataSet.BeginUpdate();
        for (const auto& item : dataSet.Elements()) {
            item->ReadFromPropBag(bag, context);
        }
        dataSet.EndUpdate();
    }
};

// The steps share one data set and build on each other: each starts from the flags its
// predecessors left, so their order matters.
TEST_F(DataSetState, followsEveryKindOfChange) {
    const std::string written = "CMD146/line_frequency";
    const std::string readOnly = "UC001_observe/flow_value";
    ASSERT_GE(at(written)->HARTParamWriteCommand, 0);
    ASSERT_LT(at(readOnly)->HARTParamWriteCommand, 0);
    // Holding the pointer keeps the element and its flags alive after Remove, so that the last
    // step can file the very same object again.
    const std::shared_ptr<dtm::clsDataElement> removed = at("observe_flow_value");
    kpm::MemoryPropertyBag toAcknowledge;

    struct Step {
        const char* name;
        std::function<void()> change;
        kpm::DataSetState expected;
    };
    const Step steps[] = {
        {"a user edit with a range error on a written element",
         [&] {
             // The flag is set before the edit, and the edit passes the value already held, so
             // only the status differs when the change is announced.
             addFlags(written, dtm::sfRangeError);
             userEdit(written, at(written)->TransientValue);
         },
         kpm::DataSetState::dssInvalid},
        {"the edit corrected",
         [&] {
             clearFlags(written, dtm::sfInputErrorMask);
             userEdit(written, at(written)->TransientValue);
         },
         kpm::DataSetState::dssValid},
        {"an input error on an element that is never written",
         [&] {
             addFlags(readOnly, dtm::sfInvalidValue);
             userEdit(readOnly, at(readOnly)->TransientValue);
         },
         kpm::DataSetState::dssValid},
        {"a device read whose rules copy a status to be acknowledged to the display copies",
         [&] {
             // Drops the sfInvalidValue left by the step before, so sfNeedsAck is the one cause of
             // the invalid state here.
             clearFlags(readOnly, dtm::sfInputErrorMask);
             addFlags(readOnly, dtm::sfNeedsAck);
             deviceRead(readOnly, at(readOnly)->TransientValue);
         },
         kpm::DataSetState::dssInvalid},
        {"the device's answer replaces what was to be acknowledged, on the source and by the "
         "rules on its copies",
         [&] { deviceAnswer("UC001_observe/"); }, kpm::DataSetState::dssValid},
        {"an element to acknowledge stored, and the stored instance loaded",
         [&] {
             // The flag is stored and then cleared on the live element, so after the load it can
             // only have come from the bag.
             addFlags("function_C1", dtm::sfNeedsAck);
             for (const auto& item : dataSet.Elements()) {
                 item->WriteToPropBag(toAcknowledge, context);
             }
             clearFlags("function_C1", dtm::sfNeedsAck);
             load(toAcknowledge);
         },
         kpm::DataSetState::dssInvalid},
        {"the element to acknowledge taken out of the data set, another filed in its place",
         [&] {
             // The flagged element leaves the set and the clone enters, so the number of elements
             // stays the same while the membership changes. The flag loaded onto function_C1 is
             // cleared too, which leaves nothing to acknowledge among the elements held.
             addFlags(removed->Name, dtm::sfNeedsAck);
             clearFlags("function_C1", dtm::sfNeedsAck);
             dataSet.Remove(removed->Name);
             dtm::CloneDataElement(dataSet, written, "line_frequency_copy");
             userEdit(written, at(written)->TransientValue);
         },
         kpm::DataSetState::dssValid},
        {"and filed again",
         [&] {
             // No flag is set here: the element still carries the sfNeedsAck it got before its
             // removal, and filing it is enough to make the set invalid.
             dataSet.Add(removed);
             userEdit(written, at(written)->TransientValue);
         },
         kpm::DataSetState::dssInvalid},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        // The walk shows that the kept state agrees with the elements; the literal expectation
        // below guards against a step that did not bring about its situation, where both would
        // agree on the wrong state.
        EXPECT_EQ(dataSet.get_DataSetState(), walkedState());
        EXPECT_EQ(dataSet.get_DataSetState(), step.expected);
    }
}

} // namespace
