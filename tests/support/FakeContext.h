#pragma once

// A DTMContext for tests whose parts are small settable fakes, so that a test can inject what
// the runtime would answer and inspect what the system asked of it. Header-only, so that every
// test executable that links the runtime interfaces can use it.
//
// Message boxes: a test scripts every box it expects (prompt, buttons, answer), in order; a
// box that differs from the next scripted one, a question (any buttons with a choice) that
// nobody scripted, and a scripted box that never came all fail the test. An unscripted box
// with only an OK button is answered 1 and recorded.

#include "base/Error.h"
#include "base/Locale.h"
#include "base/Variant.h"
#include "interfaces/kpm/CommunicationManager.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/Dictionary.h"
#include "interfaces/kpm/GuiManager.h"
#include "interfaces/kpm/OnlineParameterHandler.h"
#include "interfaces/kpm/UserInfo.h"
#include "interfaces/kpm/XmlSupport.h"
#include "os/Clock.h"
#include "os/ShellOpener.h"
#include "support/FakeDataSet.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace testsupport {

// Texts by section, key and attribute, the same for every language. Load answers what the
// test set (True by default) and counts the calls; Document is always null.
class FakeDictionary : public kpm::Dictionary {
public:
    void setText(const std::string& section, const std::string& key, const std::string& attribute,
                 const std::string& text) {
        m_texts[{section, key, attribute}] = text;
    }
    void removeText(const std::string& section, const std::string& key,
                    const std::string& attribute) {
        m_texts.erase({section, key, attribute});
    }
    void setLoadAnswer(bool answer) { m_loadAnswer = answer; }
    int loads() const { return m_loads; }

    const pugi::xml_document* Document() const override { return nullptr; }
    bool Load(kpm::DTMContext&, const std::string&) override {
        ++m_loads;
        return m_loadAnswer;
    }
    bool SelectLanguage(int32_t languageId, bool) override {
        m_language = languageId;
        return true;
    }
    int32_t CurrentLanguage() const override { return m_language; }
    vb::Variant Lookup(const vb::Variant& section, const std::string& key,
                       const std::string& attribute) const override {
        if (section.type() != vb::VarType::String) {
            return {};
        }
        auto it = m_texts.find({section.asString(), key, attribute});
        return it == m_texts.end() ? vb::Variant() : vb::Variant(it->second);
    }
    pugi::xml_node GetSection(const std::string&) const override { return {}; }
    pugi::xml_node FindEntry(pugi::xml_node, const std::string&) const override { return {}; }

private:
    std::map<std::tuple<std::string, std::string, std::string>, std::string> m_texts;
    bool m_loadAnswer = true;
    int m_loads = 0;
    int32_t m_language = 0;
};

// A window manager without windows: the language id and the lock are settable, registrations
// and validations are counted, and every close request succeeds.
class FakeGuiManager : public kpm::GuiManager {
public:
    void setLocked(bool locked) { m_locked = locked; }
    int validations() const { return m_validations; }
    const std::map<std::string, kpm::IPrivateGUI*>& registrations() const { return m_windows; }

    int32_t get_LanguageId() const override { return m_languageId; }
    void put_LanguageId(int32_t languageId) override { m_languageId = languageId; }
    void ValidateParameters() override { ++m_validations; }
    void RegisterGUI(const std::string& invokeId, kpm::IPrivateGUI* window, bool) override {
        m_windows[invokeId] = window;
    }
    void UnregisterGUI(const std::string& invokeId) override { m_windows.erase(invokeId); }
    bool IsLocked() const override { return m_locked; }
    void OnEnterFocus(const std::string&) override {}
    void OnExitFocus(const std::string&) override {}
    bool HasOpenGUIs() const override { return !m_windows.empty(); }
    bool CloseAllGUIs() override {
        m_windows.clear();
        return true;
    }

private:
    int32_t m_languageId = 1033;
    bool m_locked = false;
    int m_validations = 0;
    std::map<std::string, kpm::IPrivateGUI*> m_windows;
};

class FakeUserInfo : public kpm::UserInfo {
public:
    void setUserLevel(int32_t level) { m_level = level; }
    int32_t UserLevel() const override { return m_level; }
    // Answers True and records the document.
    bool ParseUserInfo(const std::string& userInfo, kpm::DTMContext&) override {
        m_parsed.push_back(userInfo);
        return true;
    }
    const std::vector<std::string>& parsedDocuments() const { return m_parsed; }

private:
    int32_t m_level = 2;
    std::vector<std::string> m_parsed;
};

class FakeOnlineParameterHandler : public kpm::OnlineParameterHandler {
public:
    void setRequestMode(int32_t mode) { m_mode = mode; }
    int32_t RequestMode() const override { return m_mode; }
    // Transfers and commands are not part of what the fake serves: none starts.
    bool UploadRequest(const std::string&, const std::string&) override { return false; }
    bool DownloadRequest(const std::string&, const std::string&) override { return false; }
    bool CancelAction(const std::string&) override { return false; }
    bool ExecuteCommand(const std::string&, const std::string&, kpm::IPrivateProcess*) override {
        return false;
    }
    bool CancelCommand(const std::string&) override { return false; }

private:
    int32_t m_mode = 0;
};

// Records the repetition requests and the settings.
class FakeCommunicationManager : public kpm::CommunicationManager {
public:
    int repeats() const { return m_repeats; }
    int32_t settingA() const { return m_settingA; }
    int32_t settingB() const { return m_settingB; }
    int32_t settingC() const { return m_settingC; }

    void RepeatTransaction() override { ++m_repeats; }
    void put_CommSettingA(int32_t value) override { m_settingA = value; }
    void put_CommSettingB(int32_t value) override { m_settingB = value; }
    void put_CommSettingC(int32_t value) override { m_settingC = value; }
    // A manager without a channel: nothing connects and no job starts.
    void put_Communication(fdt::IFdtCommunication*) override {}
    fdt::IFdtCommunication* get_Communication() const override { return nullptr; }
    bool Connect() override { return false; }
    void Disconnect() override {}
    bool CommunicationIsActive() const override { return false; }
    bool IsOnline() const override { return false; }
    bool ShutDownCommunication(const std::string&, kpm::IPrivateProcess*) override { return false; }
    bool TerminateCommunication() override { return true; }
    void OnConnectResponse(const std::string&, const std::string&) override {}
    void OnDisconnectResponse(const std::string&, const std::string&) override {}
    void OnTransactionResponse(const std::string&, const std::string&) override {}
    void OnAbort(const std::string&) override {}
    bool AddDataExchangeRequest(kpm::IPrivateDataElement&, bool, const std::string&) override {
        return false;
    }
    bool ExecuteDataExchangeRequests(const std::string&, kpm::IPrivateProcess*) override {
        return false;
    }

private:
    int m_repeats = 0;
    int32_t m_settingA = 0;
    int32_t m_settingB = 0;
    int32_t m_settingC = 0;
};

class FakeContext : public kpm::DTMContext {
public:
    struct MessageBoxCall {
        std::string prompt;
        int32_t buttons = 0;
    };

    FakeContext() = default;
    FakeContext(const FakeContext&) = delete;
    FakeContext& operator=(const FakeContext&) = delete;
    ~FakeContext() override {
        for (const auto& box : m_script) {
            ADD_FAILURE() << "scripted message box never shown: \"" << box.prompt << "\"";
        }
    }

    // The context's own fakes.
    FakeDataSet& dataSet() { return m_dataSet; }
    FakeDictionary& dictionary() { return m_dictionary; }
    FakeGuiManager& guiManager() { return m_guiManager; }
    FakeUserInfo& userInfo() { return m_userInfo; }
    FakeOnlineParameterHandler& onlineParameterHandler() { return m_onlineHandler; }
    FakeCommunicationManager& communicationManager() { return m_communication; }
    os::RecordingOpener& opener() { return m_opener; }
    os::ManualWallClock& wallClock() { return m_wallClock; }

    // Hands out another object instead of the own fake (the caller keeps it alive).
    void useDataSet(kpm::DataSet& dataSet) { m_useDataSet = &dataSet; }
    void useDictionary(kpm::Dictionary& dictionary) { m_useDictionary = &dictionary; }
    void useGuiManager(kpm::GuiManager& guiManager) { m_useGuiManager = &guiManager; }
    // The context has no XmlSupport of its own: a test that needs one hands in the runtime's.
    void useXmlSupport(kpm::XmlSupport& xmlSupport) { m_useXmlSupport = &xmlSupport; }
    void useShellOpener(os::ShellOpener& opener) { m_useOpener = &opener; }
    void useWallClock(os::WallClock& clock) { m_useWallClock = &clock; }

    void setSystemTag(std::string systemTag) { m_systemTag = std::move(systemTag); }
    void setLocale(const vb::Locale& locale) { m_locale = locale; }

    // The texts handed to ReportError, in order.
    const std::vector<std::string>& reports() const { return m_reports; }

    // Expects the next message box to show prompt with buttons, and answers it.
    void scriptMsgBox(std::string prompt, int32_t buttons, int32_t answer) {
        m_script.push_back({std::move(prompt), buttons, answer});
    }
    // Every message box shown, in order.
    const std::vector<MessageBoxCall>& messageBoxes() const { return m_boxes; }

    kpm::DataSet& get_DataSet() override {
        return m_useDataSet != nullptr ? *m_useDataSet : m_dataSet;
    }
    kpm::Dictionary& get_Dictionary() override {
        return m_useDictionary != nullptr ? *m_useDictionary : m_dictionary;
    }
    kpm::CommunicationManager& get_CommunicationManager() override { return m_communication; }
    kpm::GuiManager& get_GuiManager() override {
        return m_useGuiManager != nullptr ? *m_useGuiManager : m_guiManager;
    }
    kpm::UserInfo& get_UserInfo() override { return m_userInfo; }
    kpm::XmlSupport& get_XmlSupport() override {
        if (m_useXmlSupport == nullptr) {
            ADD_FAILURE() << "the fake context was asked for an XmlSupport that nobody set";
            vb::raise(91, "no XmlSupport set");
        }
        return *m_useXmlSupport;
    }
    kpm::OnlineParameterHandler& get_OnlineParameterHandler() override { return m_onlineHandler; }
    std::string get_SystemTag() const override { return m_systemTag; }
    const vb::Locale& get_Locale() const override { return m_locale; }
    os::ShellOpener& get_ShellOpener() override {
        return m_useOpener != nullptr ? *m_useOpener : m_opener;
    }
    os::WallClock& get_WallClock() override {
        return m_useWallClock != nullptr ? *m_useWallClock : m_wallClock;
    }
    void ReportError(const std::string& text) override { m_reports.push_back(text); }
    int32_t MsgBox(const std::string& prompt, int32_t buttons) override {
        m_boxes.push_back({prompt, buttons});
        if (!m_script.empty()) {
            ScriptedBox expected = m_script.front();
            m_script.pop_front();
            EXPECT_EQ(prompt, expected.prompt) << "message box text";
            EXPECT_EQ(buttons, expected.buttons) << "message box buttons of \"" << prompt << "\"";
            return expected.answer;
        }
        if ((buttons & choiceButtons) != 0) {
            ADD_FAILURE() << "unscripted question: \"" << prompt << "\" (buttons " << buttons
                          << ")";
            return kpm::mbAnswerNo;
        }
        return kpm::mbAnswerOk;
    }

    // The rest of the context: the creation, the frame's objects and the persistence are not
    // part of what the fake serves; a test that needs them uses the runtime's context.
    void Init(fdt::IFdtCommunicationEvents*, kpm::IPrivateDataModel*, kpm::CommObject*,
              kpm::IPrivateFunctions*) override {}
    kpm::ParameterDocument& get_ParameterDocument() override {
        ADD_FAILURE() << "the fake context has no parameter document";
        vb::raise(91, "no ParameterDocument");
    }
    std::shared_ptr<kpm::DeviceTypeInfo> get_DeviceType() const override { return m_deviceType; }
    void put_DeviceType(std::shared_ptr<kpm::DeviceTypeInfo> deviceType) override {
        if (deviceType) {
            m_deviceType = std::move(deviceType);
        }
    }
    fdt::IFdtContainer* get_Container() const override { return nullptr; }
    void put_Container(fdt::IFdtContainer*) override {}
    fdt::IDtmEvents* get_DtmEvents() const override { return nullptr; }
    void put_SystemTag(const std::string& systemTag) override { m_systemTag = systemTag; }
    std::shared_ptr<kpm::StateObject> get_State() const override { return m_state; }
    void put_State(std::shared_ptr<kpm::StateObject> state) override { m_state = std::move(state); }
    void RegisterExtension(std::shared_ptr<kpm::Extension>, const std::string&, const vb::Variant&,
                           const vb::Variant&) override {}
    std::shared_ptr<kpm::Extension> GetExtension(const std::string&) const override {
        return nullptr;
    }
    void PrivateDialogEnabled(bool enabled) override { m_privateDialogs = enabled; }
    bool get_PrivateDialogEnabled() const override { return m_privateDialogs; }
    void ReadProperties(kpm::PropertyBag&) override {}
    void WriteProperties(kpm::PropertyBag&) override {}

private:
    struct ScriptedBox {
        std::string prompt;
        int32_t buttons = 0;
        int32_t answer = 0;
    };
    // The low bits of the buttons choose the button set; 0 is OK alone.
    static constexpr int32_t choiceButtons = 0x7;

    FakeDataSet m_dataSet;
    FakeDictionary m_dictionary;
    FakeGuiManager m_guiManager;
    FakeUserInfo m_userInfo;
    FakeOnlineParameterHandler m_onlineHandler;
    FakeCommunicationManager m_communication;
    kpm::DataSet* m_useDataSet = nullptr;
    kpm::Dictionary* m_useDictionary = nullptr;
    kpm::GuiManager* m_useGuiManager = nullptr;
    kpm::XmlSupport* m_useXmlSupport = nullptr;
    os::RecordingOpener m_opener;
    os::ManualWallClock m_wallClock;
    os::ShellOpener* m_useOpener = nullptr;
    os::WallClock* m_useWallClock = nullptr;
    std::string m_systemTag;
    std::shared_ptr<kpm::DeviceTypeInfo> m_deviceType;
    std::shared_ptr<kpm::StateObject> m_state;
    bool m_privateDialogs = true;
    vb::Locale m_locale = vb::Locale::english();
    std::vector<std::string> m_reports;
    std::deque<ScriptedBox> m_script;
    std::vector<MessageBoxCall> m_boxes;
};

} // namespace testsupport
