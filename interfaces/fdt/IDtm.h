#pragma once

#include <cstdint>
#include <string>

namespace fdt {

class IFdtCommunication;
class IFdtContainer;

// The device type manager's lifecycle as the frame drives it. Documents are XML text. A
// Boolean answer is True on success.
class IDtm {
public:
    virtual ~IDtm() = default;

    // The frame's name of the device instance and its container (which also offers IDtmEvents;
    // not owned: the frame keeps it alive while the DTM lives). False when the tag is "" or the
    // container is absent or offers no IDtmEvents; nothing is stored then.
    virtual bool Environment(const std::string& systemTag, IFdtContainer* container) = 0;
    // Starts a new device instance of the type described by the device-type document.
    virtual bool InitNew(const std::string& deviceType) = 0;
    // The current user, as the frame's user-information document.
    virtual bool Config(const std::string& userInfo) = 0;
    // The frame's communication channel for the device (not owned; it stays valid until
    // ReleaseCommunication or PrepareToReleaseCommunication completed). False while a
    // communication is active.
    virtual bool SetCommunication(IFdtCommunication* communication) = 0;
    // The frame is about to release the DTM: the windows close, the communication ends, a
    // modified data set is offered for saving; IDtmEvents.OnPreparedToRelease follows.
    virtual bool PrepareToRelease() = 0;
    // Ends the communication, asynchronously while one is active; IDtmEvents.
    // OnPreparedToReleaseCommunication tells the end.
    virtual bool PrepareToReleaseCommunication() = 0;
    // Drops the communication channel at once; False while a communication is active.
    virtual bool ReleaseCommunication() = 0;
    // The frame is about to delete the device instance; False while a window is open or a
    // communication is active.
    virtual bool PrepareToDelete() = 0;
    // The frame's language id (a Windows language id); True when the DTM took it.
    virtual bool SetLanguage(int32_t languageId) = 0;
    // The function-list document for the operation-state document; "" when that is unreadable.
    virtual std::string GetFunctions(const std::string& operationState) = 0;
    // Asks the DTM to run a function without a window; True when it started.
    virtual bool InvokeFunctionRequest(const std::string& invokeId,
                                       const std::string& functionCall) = 0;
    // Whether the DTM may show dialogs of its own.
    virtual bool PrivateDialogEnabled(bool enabled) = 0;
};

} // namespace fdt
