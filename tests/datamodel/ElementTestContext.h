#pragma once

// A context for element tests: the runtime's context with a data model whose unit table knows a
// few units of the tests' own.

#include "datamodel/ElementFactory.h"
#include "datamodel/RuleHooks.h"
#include "datamodel/clsDataModel.h"

#include "kpm/HARTUnits.h"
#include "kpm/RuntimeContext.h"

#include <gtest/gtest.h>

namespace elementtests {

// Units of the tests' own, each with its factor to one metre per second.
constexpr uint8_t unitMetrePerSecond = 200;   // "m/s", factor 1
constexpr uint8_t unitKilometrePerHour = 201; // "km/h", factor 3.6
constexpr uint8_t unitWithoutText = 202;

class ElementTest : public ::testing::Test {
protected:
    ElementTest() : model(dtm::RuleHooks{}) {
        context.setDataModel(&model);
        model.CreateModel(context);
        units().AddUnit(unitMetrePerSecond, 1.0, 0.0, "m/s", "");
        units().AddUnit(unitKilometrePerHour, 3.6, 0.0, "km/h", "");
        units().AddUnit(unitWithoutText, 1.0, 0.0, "", "");
    }
    ~ElementTest() override { context.setDataModel(nullptr); }

    kpm::HARTUnits& units() { return *model.HARTUnits(); }

    // A new element of the factory under a key of its own.
    std::shared_ptr<dtm::clsDataElement>
    make(dtm::ElementValueType type, const vb::Variant& initialValue = {}, int32_t length = -1) {
        return dtm::NewDataElement(context.dataSet(), "~/E" + std::to_string(++m_count),
                                   initialValue, type, length);
    }
    std::shared_ptr<dtm::clsDataElement> make(const std::string& key, dtm::ElementValueType type,
                                              const vb::Variant& initialValue = {}) {
        return dtm::NewDataElement(context.dataSet(), key, initialValue, type, -1);
    }

    kpm::RuntimeContext context;
    dtm::clsDataModel model;

private:
    int m_count = 0;
};

} // namespace elementtests
