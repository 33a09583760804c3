#pragma once

#include "base/Locale.h"
#include "interfaces/kpm/DTMContext.h"
#include "kpm/DeviceTypeInfo.h"
#include "kpm/MessagePresenter.h"
#include "kpm/RuntimeCommunicationManager.h"
#include "kpm/RuntimeDataSet.h"
#include "kpm/RuntimeGuiManager.h"
#include "kpm/RuntimeOnlineParameterHandler.h"
#include "kpm/RuntimeParameterDocument.h"
#include "kpm/RuntimeUserInfo.h"
#include "kpm/RuntimeXmlSupport.h"
#include "os/Clock.h"
#include "os/ShellOpener.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kpm {

class DictionaryCache;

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
    // A DesktopOpener and a SystemWallClock unless the owner set others.
    os::ShellOpener& get_ShellOpener() override { return *m_opener; }
    os::WallClock& get_WallClock() override { return *m_wallClock; }
    void ReportError(const std::string& text) override;
    int32_t MsgBox(const std::string& prompt, int32_t buttons) override;
    // Hands the data model to the data set, and the owner and the communication object to
    // the communication manager.
    void Init(fdt::IFdtCommunicationEvents* owner, IPrivateDataModel* dataModel,
              CommObject* commObj, IPrivateFunctions* functions) override;
    ParameterDocument& get_ParameterDocument() override { return m_parameterDocument; }
    std::shared_ptr<DeviceTypeInfo> get_DeviceType() const override { return m_deviceType; }
    void put_DeviceType(std::shared_ptr<DeviceTypeInfo> deviceType) override;
    fdt::IFdtContainer* get_Container() const override { return m_container; }
    // The container's IDtmEvents also hear the end of every upload and download.
    void put_Container(fdt::IFdtContainer* container) override;
    fdt::IDtmEvents* get_DtmEvents() const override;
    void put_SystemTag(const std::string& systemTag) override { m_systemTag = systemTag; }
    std::shared_ptr<StateObject> get_State() const override { return m_state; }
    void put_State(std::shared_ptr<StateObject> state) override { m_state = std::move(state); }
    // A null extension registers nothing.
    void RegisterExtension(std::shared_ptr<Extension> extension, const std::string& typeName,
                           const vb::Variant& option1, const vb::Variant& option2) override;
    std::shared_ptr<Extension> GetExtension(const std::string& typeName) const override;
    void PrivateDialogEnabled(bool enabled) override { m_privateDialogs = enabled; }
    bool get_PrivateDialogEnabled() const override { return m_privateDialogs; }
    // Inside one update bracket of the data set, so that its end runs the data model's
    // DataSetChanged once and tells the windows. The device type stored with the project is
    // taken back too. Entries that could not be read (the element then starts from its
    // initial value) are reported to the frame with ReportError, naming the elements.
    void ReadProperties(PropertyBag& propBag) override;
    // Also stores the device type under deviceTypeProperty while it has ids.
    void WriteProperties(PropertyBag& propBag) override;

    // The property-bag entry of the instance's device type (its device-type document).
    static constexpr const char* deviceTypeProperty = "DTMContext.DeviceType";

    // The owner's side.
    void setDataModel(IPrivateDataModel* dataModel) { m_dataSet.setDataModel(dataModel); }
    void setSystemTag(std::string systemTag) { m_systemTag = std::move(systemTag); }
    // A locale of its own in place of the language id's; nullopt returns to the language's.
    void setLocale(std::optional<vb::Locale> locale) { m_locale = std::move(locale); }
    // The frame's presenter; nullptr returns to the default presenter.
    void setMessagePresenter(MessagePresenter* presenter) { m_presenter = presenter; }
    // Replace the opener and the wall clock; null returns to a DesktopOpener and a
    // SystemWallClock.
    void setShellOpener(std::shared_ptr<os::ShellOpener> opener);
    void setWallClock(std::shared_ptr<os::WallClock> clock);
    // Replaces the dictionary (a fake in tests).
    void setDictionary(std::unique_ptr<Dictionary> dictionary);
    // The dictionary takes its parsed files from files, shared with the other instances that
    // read the same file; the language stays this context's own.
    void shareDictionaryFiles(DictionaryCache& files);

    RuntimeDataSet& dataSet() { return m_dataSet; }
    RuntimeGuiManager& guiManager() { return m_guiManager; }
    RuntimeUserInfo& userInfo() { return m_userInfo; }
    RuntimeOnlineParameterHandler& onlineParameterHandler() { return m_onlineParameterHandler; }
    RuntimeCommunicationManager& communicationManager() { return m_communicationManager; }
    RuntimeParameterDocument& parameterDocument() { return m_parameterDocument; }
    // The function manager given to Init (nullptr before).
    IPrivateFunctions* functions() const { return m_functions; }
    // What the default presenter was given while no frame presenter was set.
    const DefaultMessagePresenter& defaultPresenter() const { return m_defaultPresenter; }

private:
    MessagePresenter& presenter();
    void selectLoadLanguage();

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
    std::shared_ptr<os::ShellOpener> m_opener = std::make_shared<os::DesktopOpener>();
    std::shared_ptr<os::WallClock> m_wallClock = std::make_shared<os::SystemWallClock>();
    RuntimeParameterDocument m_parameterDocument;
    std::shared_ptr<DeviceTypeInfo> m_deviceType = std::make_shared<DeviceTypeInfo>();
    fdt::IFdtContainer* m_container = nullptr;
    std::shared_ptr<StateObject> m_state;
    struct ExtensionEntry {
        std::string typeName;
        std::shared_ptr<Extension> extension;
        vb::Variant option1; // recorded only
        vb::Variant option2;
    };
    std::vector<ExtensionEntry> m_extensions;
    bool m_privateDialogs = true;
    IPrivateFunctions* m_functions = nullptr;
};

} // namespace kpm
