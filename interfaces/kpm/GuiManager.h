#pragma once

#include "interfaces/kpm/Forward.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kpm {

// The manager of a device instance's open windows.
class GuiManager {
public:
    virtual ~GuiManager() = default;

    // The frame's language id. Setting it passes the language to the data model and to every
    // registered window's SetLanguage.
    virtual int32_t get_LanguageId() const = 0;
    virtual void put_LanguageId(int32_t languageId) = 0;
    // Every open window commits its edits in progress.
    virtual void ValidateParameters() = 0;
    // Registers a window under its invoke id (the manager does not own it).
    virtual void RegisterGUI(const std::string& invokeId, IPrivateGUI* window, bool bTopLevel) = 0;
    virtual void UnregisterGUI(const std::string& invokeId) = 0;
    // The frame's data-set lock.
    virtual bool IsLocked() const = 0;
    virtual void OnEnterFocus(const std::string& invokeId) = 0;
    virtual void OnExitFocus(const std::string& invokeId) = 0;
    virtual bool HasOpenGUIs() const = 0;
    // Asks every window to close; False as soon as one refuses (those asked before stay closed).
    virtual bool CloseAllGUIs() = 0;
};

} // namespace kpm
