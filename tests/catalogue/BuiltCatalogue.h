#pragma once

#include "catalogue/CreateDataElements.h"
#include "datamodel/clsDataElement.h"
#include "kpm/RuntimeDataSet.h"
#include "kpm/RuntimeGuiManager.h"
#include "support/FakeContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace cataloguetest {

// Inputs as a test sets them: the identity of the shipped identity document, a version and
// the shipped repetition count; no trace-file check.
inline dtm::CatalogueInputs testInputs() {
    return dtm::CatalogueInputs{.dtmName = "MVC340",
                                .manufacturerId = 60,
                                .deviceTypeId = 164,
                                .versionText = "3.0.12",
                                .deviceBusyRetries = "3",
                                .checkTraceFileSize = {}};
}

// The catalogue built into the runtime's data set of a test context, every element started
// as a new instance starts it (its current value is its initial value).
class BuiltCatalogue : public ::testing::Test {
protected:
    BuiltCatalogue() {
        m_context.useDataSet(m_dataSet);
        build(testInputs());
    }

    void build(const dtm::CatalogueInputs& inputs) {
        dtm::CreateDataElements(m_dataSet, inputs);
        for (const auto& item : m_dataSet.Elements()) {
            item->InitNew("", m_context);
        }
    }

    dtm::clsDataElement& element(const std::string& key) { return *dtm::element(m_dataSet, key); }

    std::vector<std::shared_ptr<dtm::clsDataElement>> elements() const {
        std::vector<std::shared_ptr<dtm::clsDataElement>> all;
        for (const auto& item : m_dataSet.Elements()) {
            all.push_back(std::dynamic_pointer_cast<dtm::clsDataElement>(item));
        }
        return all;
    }

    std::vector<std::string> keys() const {
        std::vector<std::string> all;
        for (const auto& item : m_dataSet.Elements()) {
            all.push_back(item->get_Name());
        }
        return all;
    }

    testsupport::FakeContext m_context;
    kpm::RuntimeGuiManager m_windows{m_context};
    kpm::RuntimeDataSet m_dataSet{m_context, m_windows};
};

} // namespace cataloguetest
