/*
 * Keeps the list of a device's open windows and passes language, validation, lock and close calls
 * on to them. Each registration gets its own serial number. A walk over several windows copies the
 * numbers first and looks each one up again just before its call, because a call may change the
 * list. The focus is kept apart from the list, as an invoke id.
 */
#include "kpm/RuntimeGuiManager.h"

#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/DataSet.h"
#include "interfaces/kpm/IPrivateDataModel.h"
#include "interfaces/kpm/IPrivateGUI.h"
#include "kpm/RuntimeCommunicationManager.h"

#include <algorithm>

namespace kpm {

RuntimeGuiManager::RuntimeGuiManager(DTMContext& context) : m_context(context) {}

// The result points into m_registrations, so it must not be kept across a call that registers or
// unregisters a window.
const RuntimeGuiManager::Registration* RuntimeGuiManager::find(const std::string& invokeId) const {
    auto it =
        std::find_if(m_registrations.begin(), m_registrations.end(),
                     [&](const Registration& r) { return isSameRuntimeId(r.invokeId, invokeId); });
    return it != m_registrations.end() ? &*it : nullptr;
}

const RuntimeGuiManager::Registration* RuntimeGuiManager::findSerial(uint64_t serial) const {
    auto it = std::find_if(m_registrations.begin(), m_registrations.end(),
                           [&](const Registration& r) { return r.serial == serial; });
    return it != m_registrations.end() ? &*it : nullptr;
}

void RuntimeGuiManager::unregisterSerial(uint64_t serial) {
    std::erase_if(m_registrations, [&](const Registration& r) { return r.serial == serial; });
}

std::vector<uint64_t> RuntimeGuiManager::serialsNow() const {
    std::vector<uint64_t> serials;
    serials.reserve(m_registrations.size());
    for (const Registration& registration : m_registrations) {
        serials.push_back(registration.serial);
    }
    return serials;
}

void RuntimeGuiManager::forEachWindow(const std::function<void(IPrivateGUI&)>& call) const {
    // One window (the usual case) needs no list of the windows registered before the calls.
    if (m_registrations.size() <= 1) {
        // The window may unregister itself inside the call, so the list is not read again
        // afterwards.
        if (!m_registrations.empty()) {
            call(*m_registrations.front().window);
        }
        return;
    }
    for (uint64_t serial : serialsNow()) {
        // If windows 1, 2 and 3 are listed and the call to 1 unregisters 2, the lookup of 2 gives
        // null and 3 is still called.
        if (const Registration* registration = findSerial(serial)) {
            call(*registration->window);
        }
    }
}

void RuntimeGuiManager::put_LanguageId(int32_t languageId) {
    // Stored before the calls, so that get_LanguageId already gives the new language inside them.
    m_languageId = languageId;
    if (IPrivateDataModel* dataModel = m_context.get_DataSet().DataModel()) {
        dataModel->SetLanguage(m_context, languageId);
    }
    forEachWindow([&](IPrivateGUI& window) { window.SetLanguage(languageId); });
}

void RuntimeGuiManager::ValidateParameters() {
    forEachWindow([](IPrivateGUI& window) { window.ValidateParameters(); });
}

void RuntimeGuiManager::RegisterGUI(const std::string& invokeId, IPrivateGUI* window,
                                    bool bTopLevel) {
    if (invokeId.empty() || window == nullptr) {
        return;
    }
    // An id registered again replaces its old entry: the new one goes to the end of the order with
    // a new serial, and a focus held under that id is dropped.
    UnregisterGUI(invokeId);
    m_registrations.push_back({m_nextSerial++, invokeId, window, bTopLevel});
}

void RuntimeGuiManager::UnregisterGUI(const std::string& invokeId) {
    std::erase_if(m_registrations,
                  [&](const Registration& r) { return isSameRuntimeId(r.invokeId, invokeId); });
    if (isSameRuntimeId(m_focused, invokeId)) {
        m_focused.clear();
    }
}

void RuntimeGuiManager::OnEnterFocus(const std::string& invokeId) {
    m_focused = invokeId;
}

void RuntimeGuiManager::OnExitFocus(const std::string& invokeId) {
    // Ignores a late exit: after A enters, B enters and A exits, the focus stays with B.
    if (isSameRuntimeId(m_focused, invokeId)) {
        m_focused.clear();
    }
}

bool RuntimeGuiManager::CloseAllGUIs() {
    for (uint64_t serial : serialsNow()) {
        const Registration* registration = findSerial(serial);
        if (registration == nullptr) {
            continue; // closed meanwhile, by the window that contains it
        }
        if (!registration->window->CloseGUI()) {
            // One refusal ends the walk. If the second of three windows refuses, the first is
            // already unregistered and the other two stay.
            return false;
        }
        // Goes by serial because CloseGUI may already have unregistered the window; a new
        // registration under the same id is then left alone.
        unregisterSerial(serial);
    }
    return true;
}

void RuntimeGuiManager::setLocked(bool locked) {
    if (locked == m_locked) {
        return;
    }
    // Set before the calls, so that IsLocked agrees with the state the windows are told.
    m_locked = locked;
    forEachWindow([&](IPrivateGUI& window) { window.LockStateChanged(locked); });
}

bool RuntimeGuiManager::isRegistered(const std::string& invokeId) const {
    return find(invokeId) != nullptr;
}

bool RuntimeGuiManager::isTopLevel(const std::string& invokeId) const {
    const Registration* registration = find(invokeId);
    return registration != nullptr && registration->topLevel;
}

} // namespace kpm
