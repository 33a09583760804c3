#pragma once

// A data model and windows that write what the runtime asks of them into one shared log, so
// that a test sees the order of the calls, and that run a scripted action inside a call.

#include "interfaces/kpm/IPrivateDataElement.h"
#include "interfaces/kpm/IPrivateDataModel.h"
#include "interfaces/kpm/IPrivateGUI.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kpmtest {

using CallLog = std::vector<std::string>;

class RecordingModel : public kpm::IPrivateDataModel {
public:
    explicit RecordingModel(CallLog& log) : m_log(log) {}

    // Runs inside every DataChanged, after the call was logged.
    std::function<void(kpm::IPrivateDataElement&, kpm::DTMContext&)> onDataChanged;
    std::function<void(kpm::DTMContext&)> onDataSetChanged;
    // The context of the last call.
    kpm::DTMContext* lastContext = nullptr;

    std::string DTMName() const override { return {}; }
    std::string DTMVendor() const override { return {}; }
    std::string DTMVersion() const override { return {}; }
    vb::Variant DTMDate() const override { return {}; }
    std::string DTMDescriptor() const override { return {}; }
    void CreateModel(kpm::DTMContext&) override {}
    void SetLanguage(kpm::DTMContext& context, int32_t languageId) override {
        lastContext = &context;
        m_log.push_back("model SetLanguage " + std::to_string(languageId));
    }
    void DataChanged(kpm::IPrivateDataElement& pda, kpm::DTMContext& context) override {
        lastContext = &context;
        m_log.push_back("model DataChanged " + pda.get_Name());
        if (onDataChanged) {
            onDataChanged(pda, context);
        }
    }
    void DataSetChanged(kpm::DTMContext& context) override {
        lastContext = &context;
        m_log.push_back("model DataSetChanged");
        if (onDataSetChanged) {
            onDataSetChanged(context);
        }
    }
    bool BuildTransactionRequest(kpm::DTMContext&, kpm::HARTTransaction&, bool,
                                 kpm::IPrivateDataElement&) override {
        return false;
    }
    bool ReadTransactionResponse(kpm::DTMContext&, kpm::HARTTransaction&, bool,
                                 kpm::IPrivateDataElement&) override {
        return false;
    }

private:
    CallLog& m_log;
};

class RecordingWindow : public kpm::IPrivateGUI {
public:
    RecordingWindow(CallLog& log, std::string name) : m_log(log), m_name(std::move(name)) {}

    // The answer to CloseGUI, and an action run inside it and inside ParameterChanged.
    bool closeAnswer = true;
    std::function<void()> onClose;
    std::function<void(kpm::IPrivateDataElement&)> onParameterChanged;

    bool CloseGUI() override {
        m_log.push_back(m_name + " CloseGUI");
        if (onClose) {
            onClose();
        }
        return closeAnswer;
    }
    void LockStateChanged(bool bLockState) override {
        m_log.push_back(m_name + " LockStateChanged " + (bLockState ? "1" : "0"));
    }
    void ParameterChanged(kpm::IPrivateDataElement& pda) override {
        m_log.push_back(m_name + " ParameterChanged " + pda.get_Name());
        if (onParameterChanged) {
            onParameterChanged(pda);
        }
    }
    void ParameterSetChanged() override { m_log.push_back(m_name + " ParameterSetChanged"); }
    void ValidateParameters() override { m_log.push_back(m_name + " ValidateParameters"); }
    void SetLanguage(int32_t languageId) override {
        m_log.push_back(m_name + " SetLanguage " + std::to_string(languageId));
    }

private:
    CallLog& m_log;
    std::string m_name;
};

} // namespace kpmtest
