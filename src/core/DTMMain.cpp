/*
 * Carries the frame's FDT calls to the managers that the runtime context holds and hands back what
 * they answer as a flag, a text or an event. Construction wires the data model, communication
 * object and function manager into the context, reads the identity and only then activates the
 * communication object. A new instance gets its model through InitNew, a stored one through
 * ReadProperties. Communication comes in by SetCommunication and is given up at once or by an
 * asynchronous shut-down, whose end OnProcessFinished recognises by the id in m_ReleaseInvokeId.
 * The identity, its last file reading and the data paths are kept per process, so instances share
 * them.
 */
#include "core/DTMMain.h"

#include "base/Convert.h"
#include "base/Error.h"
#include "base/Text.h"
#include "catalogue/CatalogueRules.h"
#include "core/DTMState.h"
#include "core/clsFunctionMan.h"
#include "datamodel/clsDataModel.h"
#include "interfaces/fdt/IDtmEvents.h"
#include "interfaces/fdt/IFdtContainer.h"
#include "interfaces/kpm/CommunicationManager.h"
#include "interfaces/kpm/DataSet.h"
#include "interfaces/kpm/Dictionary.h"
#include "interfaces/kpm/GuiManager.h"
#include "interfaces/kpm/OnlineParameterHandler.h"
#include "interfaces/kpm/ParameterDocument.h"
#include "interfaces/kpm/UserInfo.h"
#include "kpm/DeviceTypeInfo.h"
#include "kpm/FdtDocuments.h"
#include "kpm/FunctionCall.h"
#include "kpm/InformationBuilder.h"
#include "kpm/OperationPhase.h"
#include "kpm/RuntimeContext.h"
#include "services/DtmProcess.h"
#include "services/Identifiers.h"
#include "services/LanguageIds.h"
#include "services/ProgramFiles.h"
#include "services/Texts.h"
#include "services/Trace.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <pugixml.hpp>

namespace dtm {

namespace {

// Raised by PrepareToRelease when a modified data set has no container to be offered to.
constexpr int errObjectNotSet = 91;
// The mode of the parameter document that the frame exchanges.
constexpr int32_t parameterDocumentMode = 64;
// Yes and No with the stop symbol.
constexpr int32_t buttonsYesNoStop = 20;

// The version step must stay last: deviceTypeNodeSteps is cut from this array by dropping the
// final entry, so the five steps here give the four that lead to the device type.
constexpr std::string_view versionNodeSteps[] = {"FDT", "DtmInfo", "DtmDeviceTypes",
                                                 "fdt:DtmDeviceType", "fdt:VersionInformation"};
// The device type's node: the version's path without its last step.
constexpr std::span<const std::string_view> deviceTypeNodeSteps =
    std::span(versionNodeSteps).first(std::size(versionNodeSteps) - 1);

// The first node of the identity file at the steps; a null node when none.
pugi::xml_node firstNodeAt(const pugi::xml_document& document,
                           std::span<const std::string_view> steps) {
    const std::vector<pugi::xml_node> found = kpm::elementsAt(document, steps, 1);
    // front() on an empty vector is undefined, so emptiness is tested first. The null node tests
    // false, which lets ReadDtmInformation skip a missing node with a plain if.
    return found.empty() ? pugi::xml_node() : found.front();
}

const char* retValue(bool result) {
    return result ? "RetValue = TRUE" : "RetValue = FALSE";
}

// What one reading of the identity file gave of the identity (a value the file does not hold
// is none, leaving the identity's as it was) and how the file looked then.
struct DtmIdentityFile {
    // Stays at its default while the file is being read; ReadDtmInformation fills it just before
    // the reading is kept.
    FileStamp read;
    // None and 0 differ here: a 0 read from the file overwrites the identity's value, none does
    // not.
    std::optional<uint8_t> DTMManufacturerId;
    std::optional<uint8_t> DTMDeviceTypeId;
    std::optional<std::string> DTMVersionName;
};

// The identity file's last reading in this process, given again to a DTMMain while the file
// looks the same.
std::optional<DtmIdentityFile>& lastIdentityReading() {
    // Built at the first call and handed out by reference, so ReadDtmInformation can reset or
    // replace the kept reading in place.
    static std::optional<DtmIdentityFile> reading;
    return reading;
}

// The program folder's "XMLData" and the identity file in it, worked out again only when the
// program folder is another than at the last creation.
struct DataPaths {
    std::filesystem::path programFolder;
    std::filesystem::path xmlData;
    std::filesystem::path identityFile;
};

const DataPaths& dataPaths() {
    static DataPaths paths;
    std::filesystem::path folder = programFolder();
    // The empty test covers the first call, when the stored folder is still an empty path and
    // would equal an empty result of programFolder().
    if (paths.xmlData.empty() || folder != paths.programFolder) {
        paths.xmlData = folder / "XMLData";
        paths.identityFile = paths.xmlData / "DTMInformation.xml";
        // Moved from last, because xmlData is built from folder and identityFile from xmlData.
        paths.programFolder = std::move(folder);
    }
    return paths;
}

// Gives identity what a reading of the identity file held.
void apply(const DtmIdentityFile& read, DtmIdentity& identity) {
    if (read.DTMManufacturerId) {
        identity.DTMManufacturerId = *read.DTMManufacturerId;
    }
    if (read.DTMDeviceTypeId) {
        identity.DTMDeviceTypeId = *read.DTMDeviceTypeId;
    }
    if (read.DTMVersionName) {
        identity.DTMVersionName = *read.DTMVersionName;
    }
}

// The attribute's text; "" when the node has no such attribute, Empty without a node.
vb::Variant GetXmlAttribute(const char* name, pugi::xml_node node) {
    if (!node) {
        return vb::Variant();
    }
    // pugixml gives a null attribute for an unknown name, and its value() is "", so a missing
    // attribute needs no test of its own.
    return vb::Variant(std::string(node.attribute(name).value()));
}

// The path of a file of the program folder's "Resources", as XML text: a folder name holding
// "&", "<" or quotes must not break the document it is put into.
std::string resourcePathText(const char* fileName) {
    return kpm::escapeXmlText((programFolder() / "Resources" / fileName).string());
}

// The communication object and the context's ids compare as numbers; an id not yet known
// counts as 0.
bool sameId(uint8_t deviceId, const vb::Variant& typeId, const vb::Locale& locale) {
    // Comparing as numbers makes a device id of 17 equal to a type id held as the text "17". A
    // device id of 0 also equals a type id that is still Empty, since both convert to 0.
    return vb::CLng(vb::Variant(deviceId), locale) == vb::CLng(typeId, locale);
}

} // namespace

// The order matters. The context's Init takes plain pointers to the model, the communication
// object and the function manager, so these exist first; ReadDtmInformation needs the context's
// locale, so it follows Init. An identity that cannot be converted throws out of here, and the
// members built so far are destroyed.
DTMMain::DTMMain() {
    m_DataModel = std::make_unique<clsDataModel>(catalogueRuleHooks());
    m_CommObj = std::make_unique<kpm::CommObject>();
    m_CommObj->setEvents(this);
    m_Functions = std::make_unique<clsFunctionMan>();
    m_DTMContext = std::make_unique<kpm::RuntimeContext>();
    m_DTMContext->shareDictionaryFiles(DtmProcess::instance().dictionaries());
    m_DTMContext->Init(this, m_DataModel.get(), m_CommObj.get(), m_Functions.get());
    m_DTMContext->get_XmlSupport().put_XmlDataPath(dataPaths().xmlData);
    ReadDtmInformation();
    auto state = std::make_shared<DTMState>();
    // The context holds the state before Init runs, so code reached from Init already finds it
    // there.
    m_DTMContext->put_State(state);
    state->Init(*m_DTMContext);
    // Activated last, when the event receiver, the context and the state are in place.
    m_CommObj->put_Active(true);
}

// Defined here because the header only declares the owned classes, and unique_ptr needs their full
// types to delete them. Members go in reverse order of declaration: the context first, while the
// objects whose pointers it was given still exist.
DTMMain::~DTMMain() = default;

DTMState& DTMMain::state() const {
    // The cast to a reference throws std::bad_cast if the context holds a state of another class;
    // the constructor puts a DTMState there.
    return dynamic_cast<DTMState&>(*m_DTMContext->get_State());
}

kpm::DTMContext& DTMMain::DTMContext() {
    return *m_DTMContext;
}

void DTMMain::trace(const char* tag, const std::string& message) {
    // The tag is appended to the class name: "-IDtm_Config" is written as "DTMMain-IDtm_Config".
    Trace(std::string("DTMMain") + tag, message, m_DTMContext.get());
}

// Fills the process's identity from the kept reading when the file's stamp is unchanged, otherwise
// by parsing the file. Only a reading that succeeded completely is kept for the next instance.
void DTMMain::ReadDtmInformation() {
    DtmProcess& process = DtmProcess::instance();
    std::optional<DtmIdentityFile>& last = lastIdentityReading();
    const std::filesystem::path& file = dataPaths().identityFile;
    // A file that looks as it did at the last reading holds what it held then.
    const std::optional<FileStamp> stamp = fileStampOf(file);
    // Without a stamp nothing can be compared, so the file is then read again at each creation.
    if (stamp && last && last->read == *stamp) {
        apply(*last, process.identity);
        return;
    }
    // Dropped before parsing, so a load or conversion that fails leaves no outdated reading behind
    // and the next creation tries the file again.
    last.reset();
    pugi::xml_document document;
    if (!document.load_file(file.c_str())) {
        return;
    }
    DtmIdentityFile read;
    try {
        const vb::Locale& locale = m_DTMContext->get_Locale();
        if (const pugi::xml_node type = firstNodeAt(document, deviceTypeNodeSteps)) {
            // CByte takes 0 to 255; a text such as "256" raises. The values are read in order, so
            // if the device type id fails, the manufacturer id is already in read and is still
            // applied by the handler below.
            read.DTMManufacturerId = vb::CByte(GetXmlAttribute("manufacturerId", type), locale);
            read.DTMDeviceTypeId = vb::CByte(GetXmlAttribute("deviceTypeId", type), locale);
        }
        if (const pugi::xml_node version = firstNodeAt(document, versionNodeSteps)) {
            read.DTMVersionName = vb::CStr(GetXmlAttribute("name", version), locale);
        }
    } catch (...) {
        // What was read until the failure counts, as it did when it was taken value by value.
        apply(read, process.identity);
        // Passed on to the constructor, so the creation fails. The kept reading is empty by now,
        // and the next creation meets the same error while the file stays as it is.
        throw;
    }
    apply(read, process.identity);
    // The stamp was taken before loading. If the file changed in between, the kept stamp is the
    // older one, and the next creation sees a difference and reads again.
    if (stamp) {
        read.read = *stamp;
        last = std::move(read);
    }
}

// Looks up the supported type and copies its four descriptive fields; the manufacturer and device
// type ids in dt are not written here. Without a supported type the error is reported and dt keeps
// its fields. Nothing is returned, so the callers go on either way.
void DTMMain::MatchDeviceType(kpm::DeviceTypeInfo& dt) {
    const std::shared_ptr<kpm::DeviceTypeInfo> supported = dt.FindSupportedType(*m_DTMContext);
    if (!supported) {
        m_DTMContext->ReportError("Device type not supported");
        return;
    }
    dt.DeviceTypeInformation = supported->DeviceTypeInformation;
    dt.DeviceTypeAttr2 = supported->DeviceTypeAttr2;
    dt.DeviceTypeAttr3 = supported->DeviceTypeAttr3;
    dt.DeviceTypeAttr1 = supported->DeviceTypeAttr1;
}

bool DTMMain::Environment(const std::string& systemTag, fdt::IFdtContainer* container) {
    bool result = false;
    // The container must also implement IDtmEvents, the interface through which the frame is later
    // told that a release is prepared.
    if (!systemTag.empty() && container != nullptr &&
        dynamic_cast<fdt::IDtmEvents*>(container) != nullptr) {
        m_DTMContext->put_SystemTag(systemTag);
        m_DTMContext->put_Container(container);
        const std::shared_ptr<kpm::DeviceTypeInfo> dt = m_DTMContext->get_DeviceType();
        // The type is matched only when both ids are known. While either is Empty there is nothing
        // to look up, and InitNew does its own matching once it has parsed a type.
        if (!dt->DeviceTypeId.isEmpty() && !dt->ManufacturerId.isEmpty()) {
            MatchDeviceType(*dt);
        }
        result = true;
    }
    trace("-IDtm_Environment", retValue(result));
    return result;
}

bool DTMMain::InitNew(const std::string& deviceType) {
    auto dt = std::make_shared<kpm::DeviceTypeInfo>();
    bool result = false;
    // Parsed into a new object. When the text cannot be parsed, no model is created and the
    // context is not given this device type.
    if (dt->ParseDeviceType(deviceType, *m_DTMContext)) {
        m_DataModel->CreateModel(*m_DTMContext);
        MatchDeviceType(*dt);
        // Handed over after matching, so the context receives the type with its description
        // already filled in.
        m_DTMContext->put_DeviceType(dt);
        result = true;
    }
    trace("-IDtm_InitNew", retValue(result));
    return result;
}

bool DTMMain::Config(const std::string& userInfo) {
    const bool result = m_DTMContext->get_UserInfo().ParseUserInfo(userInfo, *m_DTMContext);
    trace("-IDtm_Config", "");
    return result;
}

bool DTMMain::SetCommunication(fdt::IFdtCommunication* communication) {
    kpm::CommunicationManager& manager = m_DTMContext->get_CommunicationManager();
    // A connection in use is not replaced; the frame has to end it before it can set another.
    if (communication == nullptr || manager.CommunicationIsActive()) {
        trace("-IDtm_SetCommunication", retValue(false));
        return false;
    }
    manager.put_Communication(communication);
    // Forgets a shut-down still pending for the former communication. Otherwise its late end would
    // match in OnProcessFinished and take the new communication away again.
    m_ReleaseInvokeId.clear();
    trace("-IDtm_SetCommunication", retValue(true));
    // The outcome of Connect does not change the answer. It is remembered so that
    // ReleaseCommunication disconnects only what was connected here.
    m_bAutoConnected = manager.Connect();
    return true;
}

// Works through windows, communication, saving and the released state in that order. The first
// step that fails ends the call with False, and steps already done are not taken back: windows
// stay closed, for instance, when the communication cannot be terminated.
bool DTMMain::PrepareToRelease() {
    kpm::GuiManager& windows = m_DTMContext->get_GuiManager();
    if (windows.HasOpenGUIs() && !windows.CloseAllGUIs()) {
        m_DTMContext->ReportError("Error closing user interaces.");
        trace("-IDtm_PrepareToRelease", "cannot close user interfaces");
        return false;
    }
    kpm::CommunicationManager& manager = m_DTMContext->get_CommunicationManager();
    if (manager.CommunicationIsActive() && !manager.TerminateCommunication()) {
        m_DTMContext->ReportError("Error terminating communication.");
        trace("-IDtm_PrepareToRelease", "Error terminating communication");
        return false;
    }
    // Tests again that the communication is inactive, undoes an automatic connection and clears a
    // pending shut-down id.
    if (!ReleaseCommunication()) {
        trace("-IDtm_PrepareToRelease", "cannot release communication");
        return false;
    }
    kpm::DataSet& dataSet = m_DTMContext->get_DataSet();
    if (dataSet.get_ModifiedState()) {
        fdt::IFdtContainer* container = m_DTMContext->get_Container();
        if (container == nullptr) {
            vb::raise(errObjectNotSet, "The modified data set cannot be offered for saving: the "
                                       "frame has given no container.");
        }
        // Asked for before the data set is marked as released below.
        container->SaveRequest(m_DTMContext->get_SystemTag());
    }
    dataSet.put_DataSetState(kpm::DataSetState::dssReleased);
    // Without an event receiver the notice is skipped and the answer is still True.
    if (fdt::IDtmEvents* events = m_DTMContext->get_DtmEvents()) {
        events->OnPreparedToRelease(m_DTMContext->get_SystemTag());
    }
    trace("-IDtm_PrepareToRelease", retValue(true));
    return true;
}

// Takes one of two ways. An active communication is shut down asynchronously: True then means only
// that the shut-down has started, and OnProcessFinished sends the frame its notice. An inactive
// one is dropped at once and the notice goes out before this returns.
bool DTMMain::PrepareToReleaseCommunication() {
    kpm::CommunicationManager& manager = m_DTMContext->get_CommunicationManager();
    if (manager.CommunicationIsActive()) {
        trace("-IDtm_PrepareToReleaseCommunication", "Communication is active");
        // A shut-down already under way keeps its id, so that its end is still reported.
        const std::string pending = m_ReleaseInvokeId;
        // Set before the shut-down starts, so that an end reported while the call is still running
        // is recognised too.
        m_ReleaseInvokeId = NewGuidString(false);
        if (!manager.ShutDownCommunication(m_ReleaseInvokeId, this)) {
            // With shut-down A pending, a second call puts B here; when B is refused, A comes back
            // and its end still matches.
            m_ReleaseInvokeId = pending;
            m_DTMContext->ReportError("Cannot shut down communication.");
            trace("-IDtm_PrepareToReleaseCommunication", retValue(false));
            return false;
        }
        trace("-IDtm_PrepareToReleaseCommunication", retValue(true));
        return true;
    }
    trace("-IDtm_PrepareToReleaseCommunication", "Communication is not active");
    // No shut-down is awaited any more, so a late end must not send the notice a second time.
    m_ReleaseInvokeId.clear();
    manager.put_Communication(nullptr);
    if (fdt::IDtmEvents* events = m_DTMContext->get_DtmEvents()) {
        events->OnPreparedToReleaseCommunication(m_DTMContext->get_SystemTag());
        trace("-IDtm_PrepareToReleaseCommunication", "OnPreparedToReleaseCommunication sended");
    }
    return true;
}

bool DTMMain::ReleaseCommunication() {
    kpm::CommunicationManager& manager = m_DTMContext->get_CommunicationManager();
    // Does not end an active communication itself; PrepareToRelease terminates it beforehand.
    if (manager.CommunicationIsActive()) {
        trace("-IDtm_ReleaseCommunication", "CommunicationIsActive, RetValue = FALSE");
        return false;
    }
    // Disconnects only a connection that SetCommunication opened, and does so before the manager
    // loses the communication object. The flag is cleared first, so a repeated call does not
    // disconnect twice.
    if (m_bAutoConnected) {
        m_bAutoConnected = false;
        manager.Disconnect();
    }
    manager.put_Communication(nullptr);
    m_ReleaseInvokeId.clear();
    trace("-IDtm_ReleaseCommunication", retValue(true));
    return true;
}

// Only asks and closes nothing, unlike PrepareToRelease. The data set is marked as released only
// when the answer is True.
bool DTMMain::PrepareToDelete() {
    const bool active = m_DTMContext->get_CommunicationManager().CommunicationIsActive();
    const bool windowsOpen = m_DTMContext->get_GuiManager().HasOpenGUIs();
    const bool result = !active && !windowsOpen;
    if (result) {
        m_DTMContext->get_DataSet().put_DataSetState(kpm::DataSetState::dssReleased);
    }
    trace("-IDtm_PrepareToDelete", retValue(result));
    return result;
}

bool DTMMain::SetLanguage(int32_t languageId) {
    kpm::GuiManager& windows = m_DTMContext->get_GuiManager();
    windows.put_LanguageId(languageId);
    // Read back from the manager, so the answer is False when it did not take the language.
    const bool result = windows.get_LanguageId() == languageId;
    trace("-IDtm_SetLanguage", "");
    return result;
}

std::string DTMMain::GetFunctions(const std::string& operationState) {
    trace("-IDtm_GetFunctions", "");
    kpm::OperationPhase phase;
    // An operation state that cannot be parsed gives an empty text, and the function manager is
    // not asked.
    if (!phase.ParseOperationState(operationState, DTMContext())) {
        return "";
    }
    return m_Functions->GetFunctions(*m_DTMContext, phase);
}

bool DTMMain::InvokeFunctionRequest(const std::string& invokeId, const std::string& functionCall) {
    trace("-IDtm_InvokeFunctionRequest", "");
    kpm::FunctionCall call;
    // False is answered here before anything was started under invokeId.
    if (!call.ParseFunctionCall(functionCall, DTMContext())) {
        return false;
    }
    return m_Functions->InvokeFunctionRequest(*m_DTMContext, invokeId, call);
}

bool DTMMain::PrivateDialogEnabled(bool enabled) {
    m_DTMContext->PrivateDialogEnabled(enabled);
    trace("-IDtm_PrivateDialogEnabled", "");
    return true;
}

std::string DTMMain::GetInformation() {
    kpm::Dictionary& dictionary = m_DTMContext->get_Dictionary();
    // 0 is taken to mean that no language is selected yet, so the dictionary is loaded here only
    // until one is.
    if (dictionary.CurrentLanguage() == 0) {
        dictionary.Load(*m_DTMContext, "DTMDictionary");
        const int32_t languageId = m_DTMContext->get_GuiManager().get_LanguageId();
        if (!dictionary.SelectLanguage(languageId, true)) {
            // Falls back to the primary language without its region: 3079 (hex 0C07) has the
            // primary language 7, so 7 is tried next. The result is not tested, and the document
            // is built either way.
            dictionary.SelectLanguage(MakeLcid(PrimaryLangId(languageId), 0, 0), true);
        }
    }
    kpm::InformationBuilder builder;
    // The path goes into finished XML, so it has to be escaped before it is inserted.
    const std::string document = vb::Replace(builder.Build(*m_DTMContext), "PathToDeviceIcon",
                                             resourcePathText("device.ico"));
    trace("-IDtmInformation_GetInformation", "");
    return document;
}

std::string DTMMain::GetParameters(const std::string& parameterPath) {
    // Runs before the document is built, so whatever the validation changes is already in it. The
    // download, upload, documentation and save calls keep the same order.
    m_DTMContext->get_GuiManager().ValidateParameters();
    const std::string document = m_DTMContext->get_ParameterDocument().GetParameters(
        *m_DTMContext, parameterPath, parameterDocumentMode);
    trace("-IDtmParameter_GetParameters", "");
    return document;
}

bool DTMMain::SetParameters(const std::string& parameterPath, const std::string& fdtXmlDocument) {
    kpm::DataSet& dataSet = m_DTMContext->get_DataSet();
    // Opens the update bracket that EndUpdate closes below, so the whole document is taken within
    // one update.
    dataSet.BeginUpdate();
    bool result = false;
    try {
        result = m_DTMContext->get_ParameterDocument().SetParameters(
            fdtXmlDocument, *m_DTMContext, parameterPath, parameterDocumentMode);
    } catch (const std::exception&) {
        // A document that an element cannot take answers False; the update bracket still ends.
        result = false;
    }
    // Reached after success, after a False answer and after a caught std::exception alike, so that
    // BeginUpdate gets its counterpart.
    dataSet.EndUpdate();
    trace("-IDtmParameter_SetParameters", "");
    return result;
}

bool DTMMain::CancelAction(const std::string& invokeId) {
    const bool result = m_DTMContext->get_OnlineParameterHandler().CancelAction(invokeId);
    trace("-IDtmOnlineParameter_CancelAction", "");
    return result;
}

bool DTMMain::DownloadRequest(const std::string& invokeId, const std::string& parameterPath) {
    m_DTMContext->get_GuiManager().ValidateParameters();
    const bool result =
        m_DTMContext->get_OnlineParameterHandler().DownloadRequest(invokeId, parameterPath);
    trace("-IDtmOnlineParameter_DownloadRequest", "");
    return result;
}

bool DTMMain::UploadRequest(const std::string& invokeId, const std::string& parameterPath) {
    m_DTMContext->get_GuiManager().ValidateParameters();
    const bool result =
        m_DTMContext->get_OnlineParameterHandler().UploadRequest(invokeId, parameterPath);
    trace("-IDtmOnlineParameter_UploadRequest", "");
    return result;
}

std::string DTMMain::GetDocumentation(const std::string& functionCall) {
    // Comes before parsing, so the windows are validated even when the function call turns out to
    // be unreadable.
    m_DTMContext->get_GuiManager().ValidateParameters();
    kpm::FunctionCall call;
    if (!call.ParseFunctionCall(functionCall, DTMContext())) {
        trace("-IDtmDocumentation_GetDocumentation", "");
        return "";
    }
    const std::string document = vb::Replace(m_Functions->GetDocumentation(*m_DTMContext, call),
                                             "device.gif", resourcePathText("Device.bmp"));
    trace("-IDtmDocumentation_GetDocumentation", "");
    return document;
}

// Gives "" when the call cannot be parsed; GetActiveXGuid relies on this to skip the registry
// lookup.
std::string DTMMain::GetActiveXProgId(const std::string& functionCall) {
    kpm::FunctionCall call;
    std::string progId;
    if (call.ParseFunctionCall(functionCall, DTMContext())) {
        progId = m_Functions->GetActiveXProgId(*m_DTMContext, call);
    }
    trace("-IDtmActiveXInformation_GetActiveXProgId", "");
    return progId;
}

std::string DTMMain::GetActiveXGuid(const std::string& functionCall) {
    // Goes through the public method, so a request for the GUID writes the trace line of the
    // ProgID request as well.
    const std::string progId = GetActiveXProgId(functionCall);
    std::string guid;
    os::Guid clsid;
    // clsid is read only after the lookup succeeded; an unknown ProgID gives "".
    if (!progId.empty() && ProgIdToClsid(progId, clsid)) {
        guid = GuidToString(clsid);
    }
    trace("-IDtmActiveXInformation_GetActiveXGuid", "");
    return guid;
}

// Here and in the events below the call is passed on first and traced afterwards, so trace lines
// written during the handling come before this one, and an exception leaves it out.
void DTMMain::OnAbort(const std::string& communicationReference) {
    m_DTMContext->get_CommunicationManager().OnAbort(communicationReference);
    trace("-IFdtCommunicationEvents_OnAbort", "");
}

void DTMMain::OnConnectResponse(const std::string& invokeId, const std::string& response) {
    m_DTMContext->get_CommunicationManager().OnConnectResponse(invokeId, response);
    trace("-IFdtCommunicationEvents_OnConnectResponse", "");
}

void DTMMain::OnDisconnectResponse(const std::string& invokeId, const std::string& response) {
    m_DTMContext->get_CommunicationManager().OnDisconnectResponse(invokeId, response);
    trace("-IFdtCommunicationEvents_OnDisconnectResponse", "");
}

void DTMMain::OnTransactionResponse(const std::string& invokeId, const std::string& response) {
    m_DTMContext->get_CommunicationManager().OnTransactionResponse(invokeId, response);
    trace("-IFdtCommunicationEvents_OnTransactionResponse", "");
}

void DTMMain::OnChildParameterChanged(const std::string& systemTag) {
    m_DTMContext->get_DataSet().OnChildParameterChanged(systemTag);
    trace("-IFdtEvents_OnChildParameterChanged", "");
}

void DTMMain::OnLockDataSet(const std::string& systemTag, const std::string& userName) {
    m_DTMContext->get_DataSet().OnLockDataSet(systemTag, userName);
    trace("-IFdtEvents_OnLockDataSet", "");
}

void DTMMain::OnParameterChanged(const std::string& systemTag, const std::string& parameter) {
    m_DTMContext->get_DataSet().OnParameterChanged(systemTag, parameter);
    trace("-IFdtEvents_OnParameterChanged", "");
}

bool DTMMain::OnUnlockDataSet(const std::string& systemTag, const std::string& userName) {
    const bool result = m_DTMContext->get_DataSet().OnUnlockDataSet(systemTag, userName);
    trace("-IFdtEvents_OnUnlockDataSet", "");
    return result;
}

// Nothing to prepare: the model of a new instance is created in InitNew, that of a stored one in
// ReadProperties.
void DTMMain::InitProperties() {}

void DTMMain::ReadProperties(kpm::PropertyBag& propBag) {
    // The model has to exist before the context reads the stored properties; the state's archive
    // follows from the same bag.
    m_DataModel->CreateModel(*m_DTMContext);
    m_DTMContext->ReadProperties(propBag);
    state().ReadArchive(propBag, *m_DTMContext);
    trace("-Class_ReadProperties", "");
}

void DTMMain::WriteProperties(kpm::PropertyBag& propBag) {
    // Validated first, so that what is saved includes the changes this makes.
    m_DTMContext->get_GuiManager().ValidateParameters();
    m_DTMContext->WriteProperties(propBag);
    state().WriteArchive(propBag);
    trace("-Class_WriteProperties", "");
}

// Progress is ignored; the release depends only on the end of the shut-down.
void DTMMain::OnProcessProgress(const std::string&, const vb::Variant&) {}

// Finishes what PrepareToReleaseCommunication started: checks that the communication has really
// ended, drops it and tells the frame.
void DTMMain::OnProcessFinished(const std::string& invokeId, const vb::Variant&) {
    // The end of another process, or of a shut-down given up since, must not take away the present
    // communication.
    if (!IsSameId(invokeId, m_ReleaseInvokeId)) {
        return;
    }
    // Cleared before the rest, so that the same end reported again finds no pending id.
    m_ReleaseInvokeId.clear();
    kpm::CommunicationManager& manager = m_DTMContext->get_CommunicationManager();
    // Still active means that the orderly shut-down did not succeed, so it is terminated directly.
    // The communication is dropped and the frame notified whatever this brings.
    if (manager.CommunicationIsActive()) {
        m_DTMContext->ReportError("Error shutting down communication");
        if (!manager.TerminateCommunication()) {
            m_DTMContext->ReportError("Error terminating communication.");
        }
    }
    manager.put_Communication(nullptr);
    if (fdt::IDtmEvents* events = m_DTMContext->get_DtmEvents()) {
        events->OnPreparedToReleaseCommunication(m_DTMContext->get_SystemTag());
    }
}

// Lets a connection pass silently when both ids of the device match those of the context's type;
// otherwise the user decides. bCancel is only ever set to true here, so the caller's value stands
// in the other cases.
void DTMMain::ConnectionIsValidated(bool& bCancel) {
    const vb::Locale& locale = m_DTMContext->get_Locale();
    const std::shared_ptr<kpm::DeviceTypeInfo> dt = m_DTMContext->get_DeviceType();
    const uint8_t deviceManufacturer = m_CommObj->get_DeviceManufacturerId();
    const vb::Variant typeManufacturer = dt->ManufacturerId;
    const uint8_t deviceType = m_CommObj->get_DeviceDeviceTypeId();
    const vb::Variant typeDeviceType = dt->DeviceTypeId;
    // Both ids must agree: manufacturer 17 with type 5 against 17 with type 6 brings up the
    // question.
    if (sameId(deviceManufacturer, typeManufacturer, locale) &&
        sameId(deviceType, typeDeviceType, locale)) {
        return;
    }
    const std::string text =
        GetText(*m_DTMContext, "DTMruntime", "device_type_not_supported", "text");
    // Only No keeps the connection; any other answer, Yes included, cancels it.
    if (m_DTMContext->MsgBox(text, buttonsYesNoStop) != kpm::mbAnswerNo) {
        bCancel = true;
    }
}

} // namespace dtm
