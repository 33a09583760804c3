#pragma once

#include "interfaces/kpm/GuiManager.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kpm {

// The window manager of one device instance. Windows are kept in the order they registered,
// under their invoke ids (compared ignoring case; an empty id registers nothing). Every walk
// over the windows goes over the registrations as they were when it began and skips a window
// that was unregistered meanwhile, so windows may register, unregister or close others from
// inside a call.
class RuntimeGuiManager final : public GuiManager {
public:
    // The context is the one this manager belongs to; the data model is reached through its
    // data set when the language changes.
    explicit RuntimeGuiManager(DTMContext& context);

    int32_t get_LanguageId() const override { return m_languageId; }
    // Passes the language to the data model's SetLanguage, then to every window's SetLanguage.
    void put_LanguageId(int32_t languageId) override;
    void ValidateParameters() override;
    void RegisterGUI(const std::string& invokeId, IPrivateGUI* window, bool bTopLevel) override;
    void UnregisterGUI(const std::string& invokeId) override;
    bool IsLocked() const override { return m_locked; }
    void OnEnterFocus(const std::string& invokeId) override;
    void OnExitFocus(const std::string& invokeId) override;
    bool HasOpenGUIs() const override { return !m_registrations.empty(); }
    // Asks the windows in registration order; a window that agreed is unregistered.
    bool CloseAllGUIs() override;

    // The frame's data-set lock; a change reaches every window's LockStateChanged.
    void setLocked(bool locked);
    // Calls call for every window, as described above.
    void forEachWindow(const std::function<void(IPrivateGUI&)>& call) const;
    // The invoke id of the window that has the focus; "" when none has it.
    const std::string& focusedWindow() const { return m_focused; }
    // True when a window is registered under invokeId, and whether it registered as top-level.
    bool isRegistered(const std::string& invokeId) const;
    bool isTopLevel(const std::string& invokeId) const;

private:
    struct Registration {
        uint64_t serial = 0; // tells a registration from a later one of the same window
        std::string invokeId;
        IPrivateGUI* window = nullptr;
        bool topLevel = false;
    };

    // The registrations as they are now, for a walk that the windows may change.
    std::vector<uint64_t> serialsNow() const;
    const Registration* find(const std::string& invokeId) const;
    const Registration* findSerial(uint64_t serial) const;
    void unregisterSerial(uint64_t serial);

    DTMContext& m_context;
    std::vector<Registration> m_registrations;
    uint64_t m_nextSerial = 1;
    int32_t m_languageId = 0;
    bool m_locked = false;
    std::string m_focused;
};

} // namespace kpm
