#pragma once

#include "base/Locale.h"
#include "base/Variant.h"
#include "interfaces/kpm/Forward.h"

#include <cstdint>
#include <memory>
#include <string>

namespace fdt {
class IDtmEvents;
class IFdtCommunicationEvents;
class IFdtContainer;
} // namespace fdt

namespace os {
class ShellOpener;
class WallClock;
} // namespace os

namespace kpm {

class CommObject;
class DeviceTypeInfo;
class Extension;
class IPrivateFunctions;
class ParameterDocument;
class StateObject;

// Buttons of a message box (combinable as in the classic message box).
constexpr int32_t mbOkOnly = 0;
constexpr int32_t mbOkCancel = 1;
constexpr int32_t mbAbortRetryIgnore = 2;
constexpr int32_t mbYesNoCancel = 3;
constexpr int32_t mbYesNo = 4;
constexpr int32_t mbRetryCancel = 5;
constexpr int32_t mbCritical = 16;
constexpr int32_t mbExclamation = 48;
constexpr int32_t mbInformation = 64;
// Answers of a message box.
constexpr int32_t mbAnswerOk = 1;
constexpr int32_t mbAnswerCancel = 2;
constexpr int32_t mbAnswerAbort = 3;
constexpr int32_t mbAnswerRetry = 4;
constexpr int32_t mbAnswerIgnore = 5;
constexpr int32_t mbAnswerYes = 6;
constexpr int32_t mbAnswerNo = 7;

// The runtime's context of one device instance: through it every part of the system reaches
// the data set, the dictionary, the communication, the windows and the frame.
class DTMContext {
public:
    virtual ~DTMContext() = default;

    virtual DataSet& get_DataSet() = 0;
    virtual Dictionary& get_Dictionary() = 0;
    virtual CommunicationManager& get_CommunicationManager() = 0;
    virtual GuiManager& get_GuiManager() = 0;
    virtual UserInfo& get_UserInfo() = 0;
    virtual XmlSupport& get_XmlSupport() = 0;
    virtual OnlineParameterHandler& get_OnlineParameterHandler() = 0;
    // The frame's name of this device instance (text; "" before the frame gave one).
    virtual std::string get_SystemTag() const = 0;
    // The number and date conventions of the frame's language, for every text conversion.
    virtual const vb::Locale& get_Locale() const = 0;
    // The platform's opener of help files and documents, and its local date and time: the
    // system reaches them only through the context, so that a frame or a test can hand in its
    // own.
    virtual os::ShellOpener& get_ShellOpener() = 0;
    virtual os::WallClock& get_WallClock() = 0;
    // Hands a failure text to the frame as an error report.
    virtual void ReportError(const std::string& text) = 0;
    // A modal message box answered by the frame: 6 (Yes) or 7 (No) to a question, 1 (OK)
    // otherwise.
    virtual int32_t MsgBox(const std::string& prompt, int32_t buttons) = 0;

    // Called once by the DTM object at its creation: owner receives the frame's communication
    // answers, the data model owns the data set, the communication object checks the connected
    // device, the function manager serves the functions. All are back-references that the
    // owner keeps alive for the context's lifetime.
    virtual void Init(fdt::IFdtCommunicationEvents* owner, IPrivateDataModel* dataModel,
                      CommObject* commObj, IPrivateFunctions* functions) = 0;
    // The parameter document of the data set.
    virtual ParameterDocument& get_ParameterDocument() = 0;
    // The device type of the instance; always one (its ids are Empty until a type was parsed).
    virtual std::shared_ptr<DeviceTypeInfo> get_DeviceType() const = 0;
    // Replaces the device type; a null one is ignored.
    virtual void put_DeviceType(std::shared_ptr<DeviceTypeInfo> deviceType) = 0;
    // The frame's container (not owned); nullptr before the frame gave one.
    virtual fdt::IFdtContainer* get_Container() const = 0;
    virtual void put_Container(fdt::IFdtContainer* container) = 0;
    // The container as IDtmEvents; nullptr while there is none or it offers no IDtmEvents.
    virtual fdt::IDtmEvents* get_DtmEvents() const = 0;
    virtual void put_SystemTag(const std::string& systemTag) = 0;
    // The DTM's state object, held by the context alone; null until the DTM hands one.
    virtual std::shared_ptr<StateObject> get_State() const = 0;
    virtual void put_State(std::shared_ptr<StateObject> state) = 0;
    // Keeps the component under typeName (a later registration of that name replaces it); the
    // two options are accepted and recorded; nothing depends on them.
    virtual void RegisterExtension(std::shared_ptr<Extension> extension,
                                   const std::string& typeName, const vb::Variant& option1,
                                   const vb::Variant& option2) = 0;
    // The component registered under typeName (compared ignoring case); null when none is.
    virtual std::shared_ptr<Extension> GetExtension(const std::string& typeName) const = 0;
    // Whether the frame lets the DTM show dialogs of its own (True until the frame says).
    virtual void PrivateDialogEnabled(bool enabled) = 0;
    virtual bool get_PrivateDialogEnabled() const = 0;
    // A project load: every element reads its entries from the frame's property bag, then the
    // data model's DataSetChanged runs once; the data set is unmodified afterwards.
    virtual void ReadProperties(PropertyBag& propBag) = 0;
    // A project save: every element writes its entries; the data set is unmodified afterwards.
    virtual void WriteProperties(PropertyBag& propBag) = 0;
};

} // namespace kpm
