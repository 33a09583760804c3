#pragma once

#include "base/Locale.h"
#include "interfaces/kpm/DTMContext.h"
#include "kpm/MessagePresenter.h"
#include "kpm/RuntimeCommunicationManager.h"
#include "kpm/RuntimeDataSet.h"
#include "kpm/RuntimeGuiManager.h"
#include "kpm/RuntimeOnlineParameterHandler.h"
#include "kpm/RuntimeUserInfo.h"
#include "kpm/RuntimeXmlSupport.h"

#include <memory>
#include <optional>
#include <string>

namespace kpm {

// The runtime's context of one device instance. It owns the instance's shared runtime objects;
// the data model and the message presenter are back-references that the owner sets (the
// owner keeps them alive for as long as the context may use them).
class RuntimeContext final : public DTMContext {
public:
    RuntimeContext();
    ~RuntimeContext() override;
    RuntimeContext(const RuntimeContext&) = delete;
    RuntimeContext& operator=(const RuntimeContext&) = delete;

    DataSet& get_DataSet() override { return m_dataSet; }
    Dictionary& get_Dictionary() override { return *m_dictionary; }
    CommunicationManager& get_CommunicationManager() override { return m_communicationManager; }
    GuiManager& get_GuiManager() override { return m_guiManager; }
    UserInfo& get_UserInfo() override { return m_userInfo; }
    XmlSupport& get_XmlSupport() override { return m_xmlSupport; }
    OnlineParameterHandler& get_OnlineParameterHandler() override {
        return m_onlineParameterHandler;
    }
    std::string get_SystemTag() const override { return m_systemTag; }
    // The locale set with setLocale, else the one of the GuiManager's language id.
    const vb::Locale& get_Locale() const override;
    void ReportError(const std::string& text) override;
    int32_t MsgBox(const std::string& prompt, int32_t buttons) override;

    // The owner's side.
    void setDataModel(IPrivateDataModel* dataModel) { m_dataSet.setDataModel(dataModel); }
    void setSystemTag(std::string systemTag) { m_systemTag = std::move(systemTag); }
    // A locale of its own in place of the language id's; nullopt returns to the language's.
    void setLocale(std::optional<vb::Locale> locale) { m_locale = std::move(locale); }
    // The frame's presenter; nullptr returns to the default presenter.
    void setMessagePresenter(MessagePresenter* presenter) { m_presenter = presenter; }
    // Replaces the dictionary (a fake in tests).
    void setDictionary(std::unique_ptr<Dictionary> dictionary);

    RuntimeDataSet& dataSet() { return m_dataSet; }
    RuntimeGuiManager& guiManager() { return m_guiManager; }
    RuntimeUserInfo& userInfo() { return m_userInfo; }
    RuntimeOnlineParameterHandler& onlineParameterHandler() { return m_onlineParameterHandler; }
    RuntimeCommunicationManager& communicationManager() { return m_communicationManager; }
    // What the default presenter was given while no frame presenter was set.
    const DefaultMessagePresenter& defaultPresenter() const { return m_defaultPresenter; }

private:
    MessagePresenter& presenter();

    RuntimeGuiManager m_guiManager;
    RuntimeDataSet m_dataSet;
    std::unique_ptr<Dictionary> m_dictionary;
    RuntimeUserInfo m_userInfo;
    RuntimeCommunicationManager m_communicationManager;
    RuntimeOnlineParameterHandler m_onlineParameterHandler;
    RuntimeXmlSupport m_xmlSupport;
    DefaultMessagePresenter m_defaultPresenter;
    MessagePresenter* m_presenter = nullptr;
    std::string m_systemTag;
    std::optional<vb::Locale> m_locale;
};

} // namespace kpm
