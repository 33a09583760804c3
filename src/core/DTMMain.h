#pragma once

#include "interfaces/fdt/IDtm.h"
#include "interfaces/fdt/IDtmActiveXInformation.h"
#include "interfaces/fdt/IDtmDocumentation.h"
#include "interfaces/fdt/IDtmInformation.h"
#include "interfaces/fdt/IDtmOnlineParameter.h"
#include "interfaces/fdt/IDtmParameter.h"
#include "interfaces/fdt/IFdtCommunication.h"
#include "interfaces/fdt/IFdtEvents.h"
#include "interfaces/fdt/IPersistPropertyBag.h"
#include "interfaces/kpm/IPrivateProcess.h"
#include "kpm/CommObject.h"
#include "os/ClassRegistry.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kpm {
class DTMContext;
class DeviceTypeInfo;
class RuntimeContext;
} // namespace kpm

namespace dtm {

class DTMState;
class clsDataModel;
class clsFunctionMan;

// The device type manager of one device instance: the object that the FDT frame creates first
// (ProgID "wb63k519_1_00.DTMMain") and calls through the FDT interfaces. It owns the data model,
// the communication object, the function manager and the runtime context, and answers every
// frame call by passing it on to them. Every frame call and persistence hook writes one trace
// line. Creation reads the DTM identity from the program folder's "XMLData/DTMInformation.xml"
// and raises vb::Error when that file holds an identity that is no number from 0 to 255 (a
// missing or unreadable file keeps the identity as it was).
class DTMMain final : public os::Object,
                      public fdt::IDtm,
                      public fdt::IDtmInformation,
                      public fdt::IDtmParameter,
                      public fdt::IDtmOnlineParameter,
                      public fdt::IDtmDocumentation,
                      public fdt::IDtmActiveXInformation,
                      public fdt::IFdtCommunicationEvents,
                      public fdt::IFdtEvents,
                      public fdt::IPersistPropertyBag,
                      public kpm::IPrivateProcess,
                      private kpm::CommObjectEvents {
public:
    DTMMain();
    ~DTMMain() override;
    DTMMain(const DTMMain&) = delete;
    DTMMain& operator=(const DTMMain&) = delete;

    // The context through which the windows reach the runtime.
    kpm::DTMContext& DTMContext();
    // The process id of the pending communication shut-down; "" when none is pending.
    const std::string& releaseInvokeId() const { return m_ReleaseInvokeId; }

    // IDtm
    bool Environment(const std::string& systemTag, fdt::IFdtContainer* container) override;
    bool InitNew(const std::string& deviceType) override;
    bool Config(const std::string& userInfo) override;
    bool SetCommunication(fdt::IFdtCommunication* communication) override;
    // Raises vb::Error 91 when a modified data set is to be offered for saving and the frame
    // has given no container.
    bool PrepareToRelease() override;
    // A second call while a shut-down runs answers False and leaves the first one's end to be
    // reported.
    bool PrepareToReleaseCommunication() override;
    bool ReleaseCommunication() override;
    bool PrepareToDelete() override;
    bool SetLanguage(int32_t languageId) override;
    std::string GetFunctions(const std::string& operationState) override;
    bool InvokeFunctionRequest(const std::string& invokeId,
                               const std::string& functionCall) override;
    bool PrivateDialogEnabled(bool enabled) override;

    // IDtmInformation: the icon's placeholder becomes the program folder's "Resources/device.ico".
    std::string GetInformation() override;

    // IDtmParameter
    std::string GetParameters(const std::string& parameterPath) override;
    bool SetParameters(const std::string& parameterPath,
                       const std::string& fdtXmlDocument) override;

    // IDtmOnlineParameter
    bool CancelAction(const std::string& invokeId) override;
    bool DownloadRequest(const std::string& invokeId, const std::string& parameterPath) override;
    bool UploadRequest(const std::string& invokeId, const std::string& parameterPath) override;

    // IDtmDocumentation: the picture "device.gif" becomes the program folder's
    // "Resources/Device.bmp".
    std::string GetDocumentation(const std::string& functionCall) override;

    // IDtmActiveXInformation
    std::string GetActiveXGuid(const std::string& functionCall) override;
    std::string GetActiveXProgId(const std::string& functionCall) override;

    // IFdtCommunicationEvents: passed on to the communication manager.
    void OnAbort(const std::string& communicationReference) override;
    void OnConnectResponse(const std::string& invokeId, const std::string& response) override;
    void OnDisconnectResponse(const std::string& invokeId, const std::string& response) override;
    void OnTransactionResponse(const std::string& invokeId, const std::string& response) override;

    // IFdtEvents: passed on to the data set.
    void OnChildParameterChanged(const std::string& systemTag) override;
    void OnLockDataSet(const std::string& systemTag, const std::string& userName) override;
    void OnParameterChanged(const std::string& systemTag, const std::string& parameter) override;
    bool OnUnlockDataSet(const std::string& systemTag, const std::string& userName) override;

    // IPersistPropertyBag: the create, load and save hooks.
    void InitProperties() override;
    void ReadProperties(kpm::PropertyBag& propBag) override;
    void WriteProperties(kpm::PropertyBag& propBag) override;

    // IPrivateProcess: the end of the asynchronous communication shut-down.
    void OnProcessProgress(const std::string& invokeId, const vb::Variant& extraData) override;
    void OnProcessFinished(const std::string& invokeId, const vb::Variant& extraData) override;

private:
    // The communication object's check of a new connection's device.
    void ConnectionIsValidated(bool& bCancel) override;

    void ReadDtmInformation();
    // Copies the supported type's description into dt, or reports that there is none.
    void MatchDeviceType(kpm::DeviceTypeInfo& dt);
    void trace(const char* tag, const std::string& message);
    // The state object that the context holds for this device type manager.
    DTMState& state() const;

    std::unique_ptr<clsDataModel> m_DataModel;
    std::unique_ptr<kpm::CommObject> m_CommObj;
    std::unique_ptr<clsFunctionMan> m_Functions;
    std::unique_ptr<kpm::RuntimeContext> m_DTMContext;
    // Process id of a pending asynchronous communication shut-down; "" when none is pending.
    std::string m_ReleaseInvokeId;
    // SetCommunication opened the connection itself.
    bool m_bAutoConnected = false;
};

} // namespace dtm
