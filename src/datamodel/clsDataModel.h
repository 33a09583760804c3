#pragma once

#include "base/Variant.h"
#include "datamodel/RuleHooks.h"
#include "datamodel/VersionInfo.h"
#include "interfaces/kpm/IPrivateDataModel.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kpm {
class HARTUnits;
class HARTFrame;
} // namespace kpm

namespace dtm {

class clsDataElement;

// The system's data model: the device type manager's identity, the building of the model, the
// language switch, the processing of every element change with the data-set state, and the
// HART requests and responses of the elements.
class clsDataModel : public kpm::IPrivateDataModel {
public:
    explicit clsDataModel(RuleHooks hooks,
                          VersionInformation version = productVersionInformation());
    ~clsDataModel() override;
    clsDataModel(const clsDataModel&) = delete;
    clsDataModel& operator=(const clsDataModel&) = delete;

    // Sets the data set's state: 1 (valid), then 2 (invalid) at the first written element with
    // an input error or any element to be acknowledged.
    void EvaluateDataSetState(kpm::DataSet& parameters);
    // The unit table, created by CreateModel; nullptr before.
    kpm::HARTUnits* HARTUnits() const;

    // IPrivateDataModel
    std::string DTMName() const override;
    std::string DTMVendor() const override;
    std::string DTMVersion() const override;
    vb::Variant DTMDate() const override;
    std::string DTMDescriptor() const override;
    void CreateModel(kpm::DTMContext& context) override;
    void SetLanguage(kpm::DTMContext& context, int32_t languageId) override;
    void DataChanged(kpm::IPrivateDataElement& pda, kpm::DTMContext& context) override;
    void DataSetChanged(kpm::DTMContext& context) override;
    bool BuildTransactionRequest(kpm::DTMContext& context, kpm::HARTTransaction& commObj,
                                 bool bDownLoad, kpm::IPrivateDataElement& pda) override;
    bool ReadTransactionResponse(kpm::DTMContext& context, kpm::HARTTransaction& commObj,
                                 bool bDownLoad, kpm::IPrivateDataElement& pda) override;

private:
    RuleHooks m_hooks;
    VersionInformation m_version;
    // DataChanged calls in progress.
    int32_t m_nNestingLevel = 0;
    // Primary language of the last language switch that ran to its end; 0 before.
    int32_t m_nLanguageId = 0;
    std::shared_ptr<kpm::HARTUnits> m_HARTUnits;
    // Busy answers repeated in a row.
    int16_t m_nBusyCount = 0;
};

} // namespace dtm
