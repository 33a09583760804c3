#pragma once

#include "interfaces/kpm/Forward.h"

#include <cstdint>

namespace kpm {

// What every window offers the window manager.
class IPrivateGUI {
public:
    virtual ~IPrivateGUI() = default;

    // Asks the window to close; False when it refuses (a running device method).
    virtual bool CloseGUI() = 0;
    // The frame locked or released the data set.
    virtual void LockStateChanged(bool bLockState) = 0;
    // The element changed (also when the window itself notified it).
    virtual void ParameterChanged(IPrivateDataElement& pda) = 0;
    // The data set changed as a whole.
    virtual void ParameterSetChanged() = 0;
    // Commit the edits in progress.
    virtual void ValidateParameters() = 0;
    virtual void SetLanguage(int32_t languageId) = 0;
};

} // namespace kpm
