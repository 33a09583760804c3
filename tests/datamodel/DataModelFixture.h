#pragma once

// A data model over the small catalogue, with the runtime's own data set and window manager
// and a fake context around them. The change rules are a hook that records every change the
// data model passes on (the element's key and its nesting level) and runs what a test gives it.

#include "datamodel/RuleHooks.h"
#include "datamodel/clsDataElement.h"
#include "datamodel/clsDataModel.h"
#include "interfaces/kpm/DataSet.h"
#include "kpm/RuntimeDataSet.h"
#include "kpm/RuntimeGuiManager.h"
#include "kpm/RuntimeHARTTransaction.h"
#include "support/FakeContext.h"
#include "support/GoldenHart.h"
#include "support/SmallCatalogue.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace datamodeltest {

// One change the data model passed on to the rules.
struct Change {
    std::string key;
    int32_t level = 0;
    friend bool operator==(const Change&, const Change&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const Change& change) {
    return out << change.key << "@" << change.level;
}

class DataModelFixture : public ::testing::Test {
protected:
    using Element = std::shared_ptr<dtm::clsDataElement>;

    explicit DataModelFixture(testsupport::SmallCatalogueInputs inputs = {})
        : m_inputs(std::move(inputs)) {
        context.useDataSet(dataSet);
        context.useGuiManager(windows);
        dataSet.setDataModel(&model);
        model.CreateModel(context);
        for (const auto& item : dataSet.Elements()) {
            item->InitNew("", context);
        }
        changes.clear();
    }

    dtm::RuleHooks makeHooks() {
        dtm::RuleHooks hooks;
        hooks.CreateDataElements = [this](kpm::DataSet& parameters, kpm::DTMContext&) {
            testsupport::CreateSmallCatalogue(parameters, m_inputs);
        };
        hooks.OnElementChanged = [this](dtm::clsDataElement& changed, kpm::DTMContext& ctx,
                                        int32_t level) {
            changes.push_back({changed.Name, level});
            if (rule) {
                rule(changed, ctx, level);
            }
        };
        return hooks;
    }

    Element at(const std::string& key) const { return dtm::element(dataSet, key); }

    // The keys of the changes passed on, in order.
    std::vector<std::string> changedKeys() const {
        std::vector<std::string> keys;
        for (const Change& change : changes) {
            keys.push_back(change.key);
        }
        return keys;
    }

    // Builds the request of key, gives it the device's answer and has the data model evaluate
    // it inside a device-response scope, as the communication does; the data model's answer.
    bool answer(const std::string& key, bool write, uint8_t responseCode,
                std::optional<uint8_t> deviceStatus, golden::Bytes data) {
        transaction = kpm::RuntimeHARTTransaction();
        Element target = at(key);
        if (!model.BuildTransactionRequest(context, transaction, write, *target)) {
            ADD_FAILURE() << "no request for " << key;
            return false;
        }
        transaction.setResponse(responseCode, deviceStatus, std::move(data));
        kpm::ScopedDeviceResponse scope(dataSet);
        return model.ReadTransactionResponse(context, transaction, write, *target);
    }
    bool answer(const golden::Response& response) {
        return answer(response.key, response.write, response.responseCode, response.deviceStatus,
                      response.data);
    }

    testsupport::SmallCatalogueInputs m_inputs;
    testsupport::FakeContext context;
    kpm::RuntimeGuiManager windows{context};
    kpm::RuntimeDataSet dataSet{context, windows};
    std::vector<Change> changes;
    // Runs inside the change dispatch, after the change was recorded.
    std::function<void(dtm::clsDataElement&, kpm::DTMContext&, int32_t)> rule;
    dtm::clsDataModel model{makeHooks()};
    kpm::RuntimeHARTTransaction transaction;
};

} // namespace datamodeltest
