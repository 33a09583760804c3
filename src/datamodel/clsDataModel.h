#pragma once

#include "base/Locale.h"
#include "base/Variant.h"
#include "datamodel/RuleHooks.h"
#include "datamodel/VersionInfo.h"
#include "interfaces/kpm/IPrivateDataModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
    // The same with a table that several models share; it is never changed.
    explicit clsDataModel(std::shared_ptr<const RuleHooks> hooks,
                          VersionInformation version = productVersionInformation());
    ~clsDataModel() override;
    clsDataModel(const clsDataModel&) = delete;
    clsDataModel& operator=(const clsDataModel&) = delete;

    // Sets the data set's state: 1 (valid), then 2 (invalid) at the first written element with
    // an input error or any element to be acknowledged.
    void EvaluateDataSetState(kpm::DataSet& parameters);
    // The unit table, created by CreateModel; nullptr before.
    kpm::HARTUnits* HARTUnits() const;
    // The rules the model was built with.
    const RuleHooks& hooks() const { return m_hooks; }
    // What this model's rules keep between their calls; empty until the rules make it.
    std::unique_ptr<RuleState>& ruleState() { return m_ruleState; }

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
    // The unit texts of the dictionary's current language for every defined unit code.
    void LoadHartUnits(kpm::DTMContext& context);
    // The rules' change hook for one element at level.
    void elementChanged(clsDataElement& element, kpm::DTMContext& context, int32_t level) const;

    // Request building: fills a new frame for command from the element or the members of its
    // group and hands it to the transaction as its request data.
    void BuildElementRequest(kpm::DTMContext& context, kpm::HARTTransaction& commObj,
                             clsDataElement& element, int16_t command, bool bDownLoad);
    // Writes one element's bytes into the frame when it carries command, the one being built.
    static void WriteElementToRequest(kpm::HARTFrame& frame, const clsDataElement& element,
                                      int16_t command, bool bDownLoad, const vb::Locale& locale);

    // Response evaluation: the whole evaluation of one answer; bRepeat is set True when the
    // transaction is to be sent again.
    void EvaluateElementResponse(kpm::DTMContext& context, kpm::HARTTransaction& commObj,
                                 clsDataElement& element, bool bDownLoad, bool& bRepeat);
    // Reads one element's unit byte and value when it carries command, the one answered; False
    // when the element's field cannot be read from this answer (the element then keeps what it
    // held).
    static bool ReadElementFromResponse(kpm::DTMContext& context, kpm::HARTFrame& frame,
                                        clsDataElement& element, int32_t command, bool bDownLoad);
    // The busy rule: decides whether a busy answer is repeated and keeps the count of busy
    // answers in a row.
    bool CountBusyAnswer(kpm::DTMContext& context, int32_t code);

    // The rules' table, which other models may share, and what this model's rules keep.
    std::shared_ptr<const RuleHooks> m_sharedHooks;
    const RuleHooks& m_hooks;
    // The table's change hook where it is a plain function (the table never changes): every
    // change notification calls it without the wrapper's indirections; nullptr otherwise.
    using ElementChangedCall = void (*)(clsDataElement&, kpm::DTMContext&, int32_t);
    ElementChangedCall m_elementChanged = nullptr;
    std::unique_ptr<RuleState> m_ruleState;
    VersionInformation m_version;
    // The elements of the data set last evaluated, as the system's class, while its membership
    // stays as it was: the evaluation after every change walks them without a copy or a cast.
    const kpm::DataSet* m_evaluatedSet = nullptr;
    uint64_t m_evaluatedVersion = 0;
    std::vector<const clsDataElement*> m_evaluatedElements;
    // Of those, the ones that held an input-error or acknowledge bit at the last walk, and the
    // element generation of that walk: while the generation stays, only they can make the data
    // set invalid (their write command is looked at again each time).
    std::vector<const clsDataElement*> m_attentionElements;
    std::optional<uint64_t> m_attentionGeneration;
    // DataChanged calls in progress.
    int32_t m_nNestingLevel = 0;
    // Primary language of the last language switch that ran to its end; 0 before.
    int32_t m_nLanguageId = 0;
    std::unique_ptr<kpm::HARTUnits> m_HARTUnits;
    // Busy answers repeated in a row.
    int16_t m_nBusyCount = 0;
};

} // namespace dtm
