#include "FrameSession.h"

#include "ParameterTable.h"
#include "SimulatedDevice.h"
#include "TypedValue.h"
#include "WindowCommand.h"

#include "base/Convert.h"
#include "base/Error.h"
#include "frame/ConsolePresenter.h"
#include "frame/DtmLibrary.h"
#include "frame/ForwardingChannel.h"
#include "frame/HartChannel.h"
#include "frame/ProjectStore.h"
#include "frame/RecordingContainer.h"
#include "host/GuiFrame.h"
#include "interfaces/fdt/IDtm.h"
#include "interfaces/fdt/IDtmDocumentation.h"
#include "interfaces/fdt/IDtmInformation.h"
#include "interfaces/fdt/IDtmOnlineParameter.h"
#include "interfaces/fdt/IDtmParameter.h"
#include "interfaces/fdt/IFdtCommunication.h"
#include "interfaces/fdt/IPersistPropertyBag.h"
#include "interfaces/kpm/CommunicationManager.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/DataSet.h"
#include "interfaces/kpm/Dictionary.h"
#include "interfaces/kpm/IPrivateDataElement.h"
#include "kpm/FdtDocuments.h"
#include "kpm/HARTUnits.h"
#include "kpm/RuntimeContext.h"
#include "kpm/RuntimeOnlineParameterHandler.h"
#include "os/Guid.h"
#include "os/MessageLoop.h"
#include "os/Process.h"
#include "os/ProgramFolder.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace dtmframe {

namespace {

constexpr const char* dtmProgId = "wb63k519_1_00.DTMMain";
// The system tag of the project's one device instance.
constexpr const char* systemTag = "MVC340";
// The parameter the demo changes as a user edit, and the device variable that holds it.
constexpr const char* demoKey = "UC015/smoothed_flow_damping";
constexpr const char* demoDeviceVariable = "damping";
// The longest a transfer or a release may take before the frame gives up.
constexpr std::chrono::seconds transferTimeout{120};
// The longest the HART channel waits for one answer of the device; HART masters give a device a
// few hundred milliseconds to a few seconds per try.
constexpr std::chrono::milliseconds answerTimeout{2000};
constexpr std::chrono::seconds releaseTimeout{10};
// The documentation call that selects every section.
constexpr int32_t allSectionsFunctionId = 15;
// The runtime's language dictionary, and the part of a language id that names the language.
constexpr const char* dictionaryName = "DTMDictionary";
constexpr int32_t primaryLanguageMask = 0x3FF;
// Bits of an element's mode and status word.
constexpr int32_t deviceCommandMode = 0x4;
constexpr int32_t readOnlyStatus = 0x1;
// U+FFFD in UTF-8: what a document shows for a character that XML forbids.
constexpr const char* replacementCharacter = "\xEF\xBF\xBD";

// A failure that ends the command with exit code 1; the text says what went wrong.
class FrameError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The frame's channel to the device as the DTM sees it: the HART channel, counting the
// transactions for the progress line. Once closed it sends nothing more to the device.
class CountingChannel final : public frame::ForwardingChannel {
public:
    using ForwardingChannel::ForwardingChannel;

    bool TransactionRequest(const std::string& reference, const std::string& invokeId,
                            const std::string& request) override {
        if (m_closed && m_closed()) {
            return false;
        }
        const bool taken = ForwardingChannel::TransactionRequest(reference, invokeId, request);
        if (taken) {
            ++m_transactions;
            if (m_onTransaction) {
                m_onTransaction(m_transactions);
            }
        }
        return taken;
    }

    // Counting starts again at 0; onTransaction hears every transaction sent from now on.
    void startCounting(std::function<void(int)> onTransaction) {
        m_transactions = 0;
        m_onTransaction = std::move(onTransaction);
    }
    void stopCounting() { m_onTransaction = {}; }
    int transactions() const { return m_transactions; }
    // While closed() answers true, every transaction is refused.
    void closeWhen(std::function<bool()> closed) { m_closed = std::move(closed); }

private:
    std::function<bool()> m_closed;
    int m_transactions = 0;
    std::function<void(int)> m_onTransaction;
};

// The device type that the DTM serves, from its information document.
std::string deviceTypeDocument(const std::string& information) {
    pugi::xml_document document;
    if (!document.load_string(information.c_str())) {
        throw FrameError("the device type manager's information document cannot be read.");
    }
    const pugi::xpath_node type = document.select_node("//*[local-name()='DtmDeviceType']");
    if (!type) {
        throw FrameError("the device type manager's information document names no device type.");
    }
    return kpm::buildDeviceTypeDocument(
        static_cast<uint8_t>(type.node().attribute("manufacturerId").as_uint()),
        static_cast<uint8_t>(type.node().attribute("deviceTypeId").as_uint()));
}

// What is wrong with the dictionary file when it gives no texts in the language.
std::string dictionaryFault(const std::filesystem::path& file, int32_t languageId) {
    const std::string name = "the dictionary " + file.string();
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        return name + " does not exist, so the device type manager has no texts; the program "
                      "folder is incomplete.";
    }
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_file(file.c_str());
    if (!parsed) {
        return name + " cannot be read: " + parsed.description() + " at byte " +
               std::to_string(parsed.offset) + ".";
    }
    std::string languages;
    for (const pugi::xml_node language : document.document_element().children("language")) {
        languages +=
            (languages.empty() ? "" : ", ") + std::string(language.attribute("id").value());
    }
    if (languages.empty()) {
        return name + " holds no language block (its root element is \"" +
               std::string(document.document_element().name()) + "\").";
    }
    return name + " holds no texts in the language " + std::to_string(languageId) + " (it holds " +
           languages + "; see --language in --help).";
}

// A parameter document's display text split into value and unit: floats show "1.5[m/s]".
void splitDisplay(const std::string& display, std::string& value, std::string& unit) {
    value = display;
    unit.clear();
    const std::size_t open = display.rfind('[');
    if (display.empty() || display.back() != ']' || open == std::string::npos) {
        return;
    }
    const std::string number = display.substr(0, open);
    if (number.find_first_not_of("0123456789.-+Ee") != std::string::npos) {
        return;
    }
    value = number.size() > 0 && (number[0] == '.' || number.rfind("-.", 0) == 0)
                ? (number[0] == '-' ? "-0" + number.substr(1) : "0" + number)
                : number;
    unit = display.substr(open + 1, display.size() - open - 2);
}

} // namespace

namespace {

// The frame's view of one DTMMain: the FDT interfaces it offers and its context.
struct DtmHandle {
    std::shared_ptr<os::Object> object;
    fdt::IDtm* dtm = nullptr;
    fdt::IDtmParameter* parameters = nullptr;
    fdt::IDtmOnlineParameter* online = nullptr;
    fdt::IDtmDocumentation* documentation = nullptr;
    fdt::IDtmInformation* information = nullptr;
    kpm::DTMContext* context = nullptr;
    fdt::IPersistPropertyBag* persistence = nullptr;
};

template <typename Interface> Interface* interfaceOf(const std::shared_ptr<os::Object>& object) {
    auto* offered = dynamic_cast<Interface*>(object.get());
    if (!offered) {
        throw FrameError("the device type manager's object offers not every FDT interface.");
    }
    return offered;
}

DtmHandle openDtm(const dtm::DtmLibrary& library, std::shared_ptr<os::Object> object) {
    DtmHandle handle;
    handle.dtm = interfaceOf<fdt::IDtm>(object);
    handle.parameters = interfaceOf<fdt::IDtmParameter>(object);
    handle.online = interfaceOf<fdt::IDtmOnlineParameter>(object);
    handle.documentation = interfaceOf<fdt::IDtmDocumentation>(object);
    handle.information = interfaceOf<fdt::IDtmInformation>(object);
    handle.persistence = interfaceOf<fdt::IPersistPropertyBag>(object);
    handle.context = &library.contextOf(*object);
    handle.object = std::move(object);
    return handle;
}

class Session {
public:
    Session(const Options& options, std::istream& in, std::ostream& out, std::ostream& err,
            bool interactive)
        : m_options(options), m_in(in), m_out(out), m_err(err), m_interactive(interactive),
          m_presenter(options.answer, interactive, in, out, err),
          m_library(dtm::DtmLibrary::fileIn(os::executableFolder())),
          m_programFolder(os::Process::instance().programFolder().get()), m_store(options.project),
          m_device(makeSimulatedDevice(options.deviceOptions, m_programFolder, m_loop)),
          m_deviceState(deviceStateFile(options.deviceOptions)), m_channel(*m_device, m_loop),
          m_counting(m_channel) {
        m_presenter.setLanguage(options.languageId);
        m_channel.setAnswerTimeout(answerTimeout);
        m_channel.setNoAnswerTimeout(answerTimeout);
        // A question that no one could answer ends the command: nothing more reaches the device.
        m_counting.closeWhen([this] { return !m_presenter.unansweredQuestion().empty(); });
    }

    // A session that ends early (a failure) still releases the DTM; what fails then is only
    // reported.
    ~Session() {
        try {
            release();
        } catch (const std::exception& error) {
            m_err << "dtm-frame: releasing the device type manager failed: " << error.what()
                  << "\n";
        }
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Runs the command and releases the DTM; the exit code.
    int run() {
        const int result = runCommand();
        release();
        return result;
    }

private:
    int runCommand();
    // Creates the DTM and starts its instance: a new one, or the project's stored one.
    void startInstance(bool fresh);
    void selectFrameLanguage();
    void connect();
    // Connects and waits until the device connection stands.
    void connectAndWait();
    // Uploads or downloads every parameter; false (reported) when the transfer failed.
    bool transfer(bool upload);
    std::vector<ParameterRow> parameterRows();
    // The element's label in the current language; "" when the dictionary has none.
    std::string labelOf(const std::string& key);
    // A text element's own value, where the document shows shown with characters replaced.
    std::string ownText(const std::string& key, const std::string& shown);
    // The element's status word; 0 for a key the data set lacks.
    int32_t statusFlagsOf(const std::string& key);
    const ParameterRow& rowOf(const std::vector<ParameterRow>& rows, const std::string& key);
    // Changes a parameter as a window's user edit; FrameError when the value is refused.
    void userEdit(const std::string& key, const std::string& text);
    // FrameError when key is no parameter a user edit may change, saying why.
    void checkEditable(const std::string& key, kpm::IPrivateDataElement& element);
    // FrameError when the device type manager asked a question that no one could answer.
    void checkQuestions();
    // The rows in the format of --format.
    void printRows(const std::vector<ParameterRow>& rows);
    // The value of "set KEY -": one line of the standard input, not echoed on a terminal.
    std::string valueFromInput();
    void saveProject();
    void release();
    std::string document(DocumentKind kind);

    int demo();
    // Tells that the project holds no instance yet, so that a new one is shown.
    void noteNewInstance() {
        if (!m_store.findInstance(systemTag)) {
            m_err << "dtm-frame: " << m_store.file().string()
                  << " holds no device instance yet; showing a new one.\n";
        }
    }

    const Options& m_options;
    std::istream& m_in;
    std::ostream& m_out;
    std::ostream& m_err;
    bool m_interactive;
    os::MessageLoop& m_loop = os::MessageLoop::current();
    frame::ConsolePresenter m_presenter;
    dtm::DtmLibrary m_library;
    std::filesystem::path m_programFolder;
    frame::ProjectStore m_store;
    std::unique_ptr<frame::SimulatedMvc340> m_device;
    std::optional<std::filesystem::path> m_deviceState; // the state=FILE of --device
    frame::HartChannel m_channel;
    CountingChannel m_counting;
    // The frame's container of the device instance; it hears what the DTM reports back.
    frame::RecordingContainer m_container;
    DtmHandle m_dtm; // last: released before the channel and the library go
    bool m_communicationSet = false;
    bool m_released = false;
};

void Session::startInstance(bool fresh) {
    m_dtm = openDtm(m_library, m_library.create(dtmProgId));
    if (auto* runtime = dynamic_cast<kpm::RuntimeContext*>(m_dtm.context)) {
        runtime->setMessagePresenter(&m_presenter);
    }
    m_container.setSaveAction([this](const std::string&) { saveProject(); });
    m_container.setSaveAnswer(true);
    if (!m_dtm.dtm->Environment(systemTag, &m_container)) {
        throw FrameError("the device type manager refused the frame's environment.");
    }
    selectFrameLanguage();
    const frame::ProjectPropertyBag* stored = fresh ? nullptr : m_store.findInstance(systemTag);
    if (stored) {
        frame::ProjectPropertyBag bag = *stored;
        m_dtm.persistence->ReadProperties(bag);
    } else {
        m_dtm.persistence->InitProperties();
        if (!m_dtm.dtm->InitNew(deviceTypeDocument(m_dtm.information->GetInformation()))) {
            throw FrameError("the device type manager refused the new device instance.");
        }
    }
    const std::string level = m_options.userLevel == 1 ? "operator" : "maintenance";
    if (!m_dtm.dtm->Config(kpm::buildUserInformation(level, "dtm-frame"))) {
        throw FrameError("the device type manager refused the user.");
    }
    if (!m_dtm.dtm->SetLanguage(m_options.languageId)) {
        throw FrameError("the device type manager does not take the language " +
                         std::to_string(m_options.languageId) + ".");
    }
}

void Session::selectFrameLanguage() {
    // The language arrives with SetLanguage, after the instance is loaded; the device's rules
    // that run at the load look up their texts already. The frame's runtime therefore starts in
    // the frame's language (its primary language, the block the dictionary holds), so that they
    // find them instead of reporting every text as missing.
    kpm::DTMContext& context = *m_dtm.context;
    kpm::Dictionary& dictionary = context.get_Dictionary();
    if (!dictionary.Document()) {
        dictionary.Load(context, dictionaryName);
    }
    if (dictionary.CurrentLanguage() == 0 &&
        !dictionary.SelectLanguage(m_options.languageId & primaryLanguageMask, false)) {
        throw FrameError(
            dictionaryFault(m_programFolder / "XMLData" / (std::string(dictionaryName) + ".xml"),
                            m_options.languageId));
    }
}

void Session::connect() {
    if (!m_dtm.dtm->SetCommunication(&m_counting)) {
        throw FrameError("the device type manager refused the communication channel.");
    }
    m_communicationSet = true;
}

void Session::connectAndWait() {
    connect();
    kpm::CommunicationManager& communication = m_dtm.context->get_CommunicationManager();
    if (!m_loop.runUntil([&] { return communication.IsOnline(); }, releaseTimeout)) {
        throw FrameError("the device did not answer the connection.");
    }
}

bool Session::transfer(bool upload) {
    const char* what = upload ? "Uploading" : "Downloading";
    const char* name = upload ? "upload" : "download";
    const bool terminal = &m_out == &std::cout && ::isatty(1) == 1;
    auto* runtime = dynamic_cast<kpm::RuntimeContext*>(m_dtm.context);
    const std::string invokeId = os::newGuidText();
    const auto state = [&]() -> std::optional<kpm::RuntimeOnlineParameterHandler::TransferState> {
        return runtime ? runtime->onlineParameterHandler().transferState(invokeId) : std::nullopt;
    };
    const auto progress = [&](const char* end) {
        const auto now = state();
        m_out << what << ": " << (now ? now->done : 0) << "/" << (now ? now->requests : 0) << end;
    };
    m_counting.startCounting([&](int) {
        if (terminal) {
            m_out << "\r";
            progress("");
            m_out << std::flush;
        }
    });
    const bool started = upload ? m_dtm.online->UploadRequest(invokeId, "")
                                : m_dtm.online->DownloadRequest(invokeId, "");
    if (!started) {
        m_counting.stopCounting();
        throw FrameError(std::string("the device type manager did not start the ") + name + ".");
    }
    const bool ended = m_loop.runUntil(
        [&] {
            return m_container.transferOutcome(invokeId).has_value() ||
                   !m_presenter.unansweredQuestion().empty();
        },
        transferTimeout);
    m_counting.stopCounting();
    if (!ended || !m_container.transferOutcome(invokeId)) {
        m_dtm.online->CancelAction(invokeId);
        m_out << (terminal ? "\n" : "");
        checkQuestions();
        throw FrameError(std::string("the ") + name + " did not end in time.");
    }
    const bool success = *m_container.transferOutcome(invokeId);
    m_out << (terminal ? "\r" : "");
    progress("");
    m_out << " (" << m_counting.transactions()
          << (m_counting.transactions() == 1 ? " transaction), " : " transactions), ")
          << (success ? "done" : "FAILED") << "\n";
    checkQuestions();
    if (success) {
        return true;
    }
    // Every parameter that was not transferred: those the transfer never reached, and those
    // whose transaction failed or that the device refused, with the device's response code.
    const auto finalState = state();
    std::set<std::string> untransferred;
    std::map<std::string, uint8_t> refusals;
    kpm::DataSet& dataSet = m_dtm.context->get_DataSet();
    const auto addKey = [&](const std::string& key, std::optional<uint8_t> code) {
        std::vector<std::string> keys{key};
        if (!key.empty() && key.back() == '/' && dataSet.Contains(key)) {
            keys.clear();
            for (const kpm::DataSet::ElementPtr& member : dataSet.GroupItems(key)) {
                keys.push_back(member->get_Name());
            }
        }
        for (const std::string& member : keys) {
            if (code) {
                refusals.emplace(member, *code);
            } else {
                untransferred.insert(member);
            }
        }
    };
    if (finalState) {
        for (const std::string& key : finalState->untransferred) {
            addKey(key, std::nullopt);
        }
        for (const auto& [key, code] : finalState->refusals) {
            addKey(key, code);
        }
    }
    std::vector<ParameterRow> failed;
    for (ParameterRow row : parameterRows()) {
        const int32_t flags = statusFlagsOf(row.key);
        if (!hasTransferError(flags) && !untransferred.contains(row.key)) {
            continue;
        }
        if (const auto refused = refusals.find(row.key);
            refused != refusals.end() && hasTransferError(flags)) {
            row.status = refusalText(flags, refused->second);
        } else if (!hasTransferError(flags)) {
            row.status = upload ? "not read" : "not written";
        }
        failed.push_back(std::move(row));
    }
    m_err << "dtm-frame: the " << name << " failed";
    if (failed.empty()) {
        m_err << ".\n";
    } else {
        m_err << "; the " << failed.size() << " parameters that were not transferred:\n"
              << formatTable(failed);
    }
    return false;
}

void Session::checkQuestions() {
    const std::string& question = m_presenter.unansweredQuestion();
    if (!question.empty()) {
        throw FrameError("the device type manager asked \"" + escapeControlCharacters(question) +
                         "\", and no one could answer (no terminal, or its input ended); the "
                         "command ends here and nothing more was written to the device. Give the "
                         "answer with --answer yes or --answer no.");
    }
}

std::vector<ParameterRow> Session::parameterRows() {
    // Labels and display texts from the documentation of every section, by key.
    struct Documented {
        std::string label;
        std::string display;
    };
    std::map<std::string, Documented> documentation;
    pugi::xml_document documentationDocument;
    std::string documentationText;
    try {
        documentationText = m_dtm.documentation->GetDocumentation(
            kpm::buildFunctionCall(allSectionsFunctionId, std::nullopt));
    } catch (const std::exception&) {
        // Without its documentation (a missing template) the labels come from the dictionary.
    }
    if (!documentationText.empty() &&
        documentationDocument.load_string(documentationText.c_str())) {
        for (const pugi::xpath_node& variable :
             documentationDocument.select_nodes("//*[local-name()='DtmVariable']")) {
            const pugi::xml_node node = variable.node();
            documentation.emplace(node.attribute("key").as_string(),
                                  Documented{node.attribute("fdt:name").as_string(),
                                             node.attribute("fdt:display").as_string()});
        }
    }
    pugi::xml_document parameters;
    if (!parameters.load_string(m_dtm.parameters->GetParameters("").c_str())) {
        throw FrameError("the device type manager's parameter document cannot be read.");
    }
    std::vector<ParameterRow> rows;
    for (const pugi::xpath_node& found : parameters.select_nodes("//*[fdt:Value]")) {
        const pugi::xml_node node = found.node();
        ParameterRow row;
        row.key = node.attribute("name").as_string();
        // A command group's fields are named by their field name below the group's node.
        const std::string group = node.parent().attribute("name").as_string();
        if (row.key.find('/') == std::string::npos && !group.empty() && group.back() == '/') {
            row.key = group + row.key;
        }
        if (row.key.empty() || row.key.back() == '/') {
            continue; // a command group: its fields are rows of their own
        }
        splitDisplay(node.child("fdt:Value").child("fdt:Display").attribute("string").as_string(),
                     row.value, row.unit);
        row.writable = node.child("fdt:Value").attribute("writeAccess").as_bool(true);
        // The document replaces what XML forbids; the terminal shows the text itself, escaped.
        if (row.value.find(replacementCharacter) != std::string::npos) {
            row.value = ownText(row.key, row.value);
        }
        if (auto documented = documentation.find(row.key); documented != documentation.end()) {
            row.label = documented->second.label;
            // A coded value shows its text too, a bit list only its code.
            const std::string& text = documented->second.display;
            const bool wordy = std::any_of(text.begin(), text.end(),
                                           [](unsigned char c) { return std::isalpha(c) != 0; });
            if (row.unit.empty() && wordy && text.find('[') == std::string::npos &&
                !row.value.empty() &&
                row.value.find_first_not_of("0123456789-") == std::string::npos) {
                row.value = text + " (" + row.value + ")";
            }
        }
        if (row.label.empty()) {
            // Elements of no documentation section: their label from the dictionary, as the
            // windows show it.
            row.label = labelOf(row.key);
        }
        const bool applicable = std::string(node.attribute("statusFlag").as_string()) != "invalid";
        row.status = statusText(statusFlagsOf(row.key), applicable);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string Session::ownText(const std::string& key, const std::string& shown) {
    const kpm::DataSet& dataSet = m_dtm.context->get_DataSet();
    constexpr int32_t stringType = 14;
    if (!dataSet.Contains(key) || dataSet.Item(key)->get_ValueType() != stringType) {
        return shown;
    }
    return vb::CStr(dataSet.Item(key)->get_TransientValue(), m_dtm.context->get_Locale());
}

int32_t Session::statusFlagsOf(const std::string& key) {
    const kpm::DataSet& dataSet = m_dtm.context->get_DataSet();
    return dataSet.Contains(key) ? dataSet.Item(key)->get_StatusFlags() : 0;
}

std::string Session::labelOf(const std::string& key) {
    const vb::Variant label =
        m_dtm.context->get_Dictionary().Lookup(vb::Variant("parameters"), key, "label");
    return label.isEmpty() ? std::string() : vb::CStr(label, m_dtm.context->get_Locale());
}

const ParameterRow& Session::rowOf(const std::vector<ParameterRow>& rows, const std::string& key) {
    for (const ParameterRow& row : rows) {
        if (row.key == key) {
            return row;
        }
    }
    throw FrameError("the device instance has no parameter \"" + key + "\" (see dtm-frame list).");
}

void Session::checkEditable(const std::string& key, kpm::IPrivateDataElement& element) {
    kpm::DTMContext& context = *m_dtm.context;
    kpm::DataSet& dataSet = context.get_DataSet();
    if (element.get_ValueType() == 0) {
        throw FrameError("\"" + key + "\" holds no value: it is a command group or a command.");
    }
    // What locks a window's parameter control refuses the edit here.
    if ((element.get_ElementMode() & deviceCommandMode) != 0) {
        throw FrameError(key + " is a device command, which the frame program does not run; "
                               "nothing was changed.");
    }
    if ((element.get_StatusFlags() & readOnlyStatus) != 0) {
        throw FrameError(key + " is read-only: it shows what the device reports; nothing was "
                               "changed.");
    }
    const auto levelLock = [&](int32_t required, const std::string& what) {
        if (required > m_options.userLevel) {
            throw FrameError(key + " can be changed at user level " + std::to_string(required) +
                             " (maintenance) only" + what + ", not at --user-level " +
                             std::to_string(m_options.userLevel) + "; nothing was changed.");
        }
    };
    levelLock(element.get_RequiredUserLevel(), "");
    // The command groups that hold the element: their level locks it too, and a download
    // writes it only with one of them. A member of a device command's group is an argument
    // that the command sends when it runs (the write protection's password).
    bool downloaded = element.IsDownloadParam(context);
    bool commandArgument = false;
    for (const kpm::DataSet::ElementPtr& group : dataSet.Elements()) {
        const std::string groupKey = group->get_Name();
        if (groupKey.empty() || groupKey.back() != '/' || groupKey == key) {
            continue;
        }
        const std::vector<kpm::DataSet::ElementPtr> members = dataSet.GroupItems(groupKey);
        if (std::none_of(members.begin(), members.end(),
                         [&](const auto& member) { return member->get_Name() == key; })) {
            continue;
        }
        levelLock(group->get_RequiredUserLevel(), " (its command group " + groupKey + " needs it)");
        downloaded = downloaded || group->IsDownloadParam(context);
        commandArgument = commandArgument || (group->get_ElementMode() & deviceCommandMode) != 0;
    }
    // The device instance's own settings ("~/": tag, polling address) are the frame's to change.
    if (key.rfind("~/", 0) == 0) {
        return;
    }
    if (!rowOf(parameterRows(), key).writable) {
        throw FrameError(key + " is not writable: the parameter document shows it as read-only, "
                               "as no command writes it to the device; nothing was changed.");
    }
    if (!downloaded && !commandArgument) {
        throw FrameError(key + " is not written to the device by a download (it is kept by the "
                               "device type manager or read from the device only); nothing was "
                               "changed.");
    }
}

void Session::userEdit(const std::string& key, const std::string& text) {
    kpm::DTMContext& context = *m_dtm.context;
    kpm::DataSet& dataSet = context.get_DataSet();
    if (!dataSet.Contains(key)) {
        throw FrameError("the device instance has no parameter \"" + key +
                         "\" (see dtm-frame list).");
    }
    const kpm::DataSet::ElementPtr element = dataSet.Item(key);
    const std::string shown = shownValue(key, text);
    checkEditable(key, *element);
    // The command line's own rules first, then the element's input check.
    const std::string refusal =
        commandLineRefusal(element->get_ValueType(), text, context.get_Locale());
    if (!refusal.empty()) {
        throw FrameError("the value \"" + shown + "\" for " + key + " " + refusal +
                         "; nothing was changed.");
    }
    const vb::Variant value = typedValueOf(element->get_ValueType(), text, context.get_Locale());
    const int32_t inputError =
        value.isNull() ? 0x2000 : element->CalcParamErrorFlags(context, value);
    if (inputError != 0) {
        throw FrameError("the value \"" + shown + "\" for " + key + " " +
                         inputErrorText(inputError) + "; nothing was changed.");
    }
    // A value with a code list is chosen from it, as from a window's list control.
    if (isCodeType(element->get_ValueType()) && !element->get_bBitEncoding()) {
        const std::vector<int32_t> codes = listedCodes(element->get_ValueList());
        if (!codes.empty() && std::find(codes.begin(), codes.end(),
                                        vb::CLng(value, context.get_Locale())) == codes.end()) {
            std::string listed;
            for (const int32_t code : codes) {
                listed += (listed.empty() ? "" : ", ") + std::to_string(code);
            }
            throw FrameError("the value \"" + shown + "\" for " + key +
                             " is not one of its codes (" + listed + "); nothing was changed.");
        }
    }
    element->put_TransientValue(value);
    kpm::ScopedUserEdit edit(dataSet);
    dataSet.NotifyParameterChanged(*element, "");
}

std::string Session::valueFromInput() {
    // The terminal does not show what is typed, as for a password.
    termios saved{};
    const bool hidden = m_interactive && ::tcgetattr(0, &saved) == 0;
    if (hidden) {
        termios silent = saved;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(0, TCSAFLUSH, &silent);
        m_err << "Value for " << m_options.key << ": " << std::flush;
    }
    std::string line;
    const bool read = static_cast<bool>(std::getline(m_in, line));
    if (hidden) {
        ::tcsetattr(0, TCSAFLUSH, &saved);
        m_err << "\n";
    }
    if (!read) {
        throw FrameError("set " + m_options.key +
                         " -: the standard input ended before a value; nothing was changed.");
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

void Session::printRows(const std::vector<ParameterRow>& rows) {
    if (m_options.format == ListFormat::Tsv) {
        const kpm::HARTUnits units;
        m_out << "key\tvalue\tunit code\tstatus\n";
        for (const ParameterRow& row : rows) {
            const std::string unitCode =
                row.unit.empty() ? std::string() : std::to_string(units.GetUnitCode(row.unit));
            m_out << escapeControlCharacters(row.key) << '\t'
                  << escapeControlCharacters(shownValue(row.key, row.value)) << '\t' << unitCode
                  << '\t' << escapeControlCharacters(row.status) << '\n';
        }
        return;
    }
    m_out << formatTable(rows);
}

void Session::saveProject() {
    frame::ProjectPropertyBag bag;
    m_dtm.persistence->WriteProperties(bag);
    m_store.setInstance(systemTag, std::move(bag));
    m_store.save();
}

std::string Session::document(DocumentKind kind) {
    switch (kind) {
    case DocumentKind::Parameters:
        return m_dtm.parameters->GetParameters("");
    case DocumentKind::Documentation:
        return m_dtm.documentation->GetDocumentation(
            kpm::buildFunctionCall(allSectionsFunctionId, std::nullopt));
    case DocumentKind::Information:
        return m_dtm.information->GetInformation();
    case DocumentKind::Functions:
        return m_dtm.dtm->GetFunctions(kpm::buildOperationState("engineering"));
    }
    return {};
}

void Session::release() {
    if (m_released || !m_dtm.dtm) {
        return;
    }
    m_released = true;
    if (m_communicationSet) {
        m_container.clear();
        if (m_dtm.dtm->PrepareToReleaseCommunication() &&
            !m_loop.runUntil([&] { return m_container.heard("OnPreparedToReleaseCommunication"); },
                             releaseTimeout)) {
            m_err << "dtm-frame: the device type manager did not end its communication in "
                     "time.\n";
        }
        m_dtm.dtm->ReleaseCommunication();
    }
    // The project is saved by the commands that change it; a modified data set that the DTM
    // offers for saving here is not saved a second time.
    m_container.setSaveAction(nullptr);
    m_container.setSaveAnswer(false);
    m_dtm.dtm->PrepareToRelease();
    m_loop.runUntil([&] { return m_container.heard("OnPreparedToRelease"); }, releaseTimeout);
    m_loop.runUntilIdle();
    m_dtm = DtmHandle();
    if (m_deviceState) {
        try {
            saveDeviceState(*m_device, *m_deviceState);
        } catch (const frame::ProjectFileError& error) {
            throw FrameError(error.what());
        }
    }
}

int Session::demo() {
    m_out << "Device type manager: " << m_library.file().string() << "\n";
    startInstance(true);
    checkQuestions();
    connect();
    if (!transfer(true)) {
        return 1;
    }
    std::vector<ParameterRow> rows = parameterRows();
    m_out << "\nParameters uploaded from the device:\n" << formatTable(rows);

    const ParameterRow before = rowOf(rows, demoKey);
    const double current = vb::Val(before.value);
    const std::string edited =
        current + 1.0 <= 99.9 ? vb::CStr(vb::Variant(current + 1.0), m_dtm.context->get_Locale())
                              : "1";
    m_out << "\nUser edit: " << demoKey << " (" << before.label << ") " << before.value << " -> "
          << edited << " " << before.unit << "\n";
    userEdit(demoKey, edited);
    checkQuestions();
    if (!transfer(false)) {
        return 1;
    }
    const ParameterRow after = rowOf(parameterRows(), demoKey);
    m_out << "The device now holds: " << demoKey << " = "
          << vb::CStr(vb::Variant(m_device->number(demoDeviceVariable)), vb::Locale::english())
          << " " << after.unit << "\n";
    saveProject();
    m_out << "Project saved to " << m_store.file().string() << "\n";
    return 0;
}

int Session::runCommand() {
    bool exists = false;
    try {
        exists = m_store.load();
    } catch (const frame::ProjectFileError& error) {
        throw FrameError(error.what());
    }
    const Command command = m_options.command;
    if (!exists && command != Command::Upload && command != Command::Demo &&
        command != Command::Gui) {
        throw FrameError(m_store.file().string() +
                         " does not exist: every command but upload, demo and gui works on an "
                         "existing project (check --project, or read the device into a new "
                         "project with dtm-frame upload); nothing was changed.");
    }
    if (exists && command == Command::Demo && !m_options.projectGiven) {
        throw FrameError("the demo does not overwrite the existing project " +
                         m_store.file().string() +
                         "; name the project file for the demo with --project (an existing file "
                         "named there is overwritten); nothing was changed.");
    }
    if (!exists && command == Command::Upload) {
        m_err << "dtm-frame: " << m_store.file().string()
              << " does not exist yet; the upload starts a new project.\n";
    }
    if (!exists && command == Command::Gui) {
        m_err << "dtm-frame: " << m_store.file().string()
              << " does not exist yet; the window host starts a new project, written only when "
                 "you save it.\n";
    }
    if (command == Command::Demo) {
        return demo();
    }
    startInstance(false);
    checkQuestions();
    switch (command) {
    case Command::Help:
    case Command::Version:
    case Command::Demo:
        return 0;
    case Command::List:
        noteNewInstance();
        printRows(parameterRows());
        return 0;
    case Command::Get: {
        noteNewInstance();
        const std::vector<ParameterRow> rows = parameterRows();
        std::vector<ParameterRow> chosen;
        for (const std::string& key : m_options.keys) {
            chosen.push_back(rowOf(rows, key));
        }
        if (m_options.valueOnly) {
            for (const ParameterRow& row : chosen) {
                m_out << shownValue(row.key, row.value) << "\n";
            }
        } else {
            printRows(chosen);
        }
        return 0;
    }
    case Command::Set: {
        const ParameterRow before = rowOf(parameterRows(), m_options.key);
        userEdit(m_options.key, m_options.value == "-" ? valueFromInput() : m_options.value);
        checkQuestions();
        const ParameterRow after = rowOf(parameterRows(), m_options.key);
        saveProject();
        m_out << escapeControlCharacters(m_options.key) << ": "
              << shownValue(before.key, before.value) << " -> "
              << shownValue(after.key, after.value) << (after.unit.empty() ? "" : " ")
              << escapeControlCharacters(after.unit) << "\n";
        return 0;
    }
    case Command::Upload:
        connect();
        if (!transfer(true)) {
            return 1;
        }
        saveProject();
        m_out << "Project saved to " << m_store.file().string() << "\n";
        return 0;
    case Command::Download: {
        // A data set with input errors is never sent: the device would refuse the values or
        // take them cut.
        std::vector<ParameterRow> invalid;
        for (const ParameterRow& row : parameterRows()) {
            if (hasInputError(statusFlagsOf(row.key))) {
                invalid.push_back(row);
            }
        }
        if (!invalid.empty()) {
            m_err << "dtm-frame: the download was not started: " << invalid.size()
                  << " parameters hold values that their input check refuses (mend them with "
                     "dtm-frame set):\n"
                  << formatTable(invalid);
            return 1;
        }
        if (m_options.userLevel < 2) {
            // The device type manager writes only what the user's level may change.
            m_out << "At user level 1 the parameters that need user level 2 are not written.\n";
        }
        connect();
        return transfer(false) ? 0 : 1;
    }
    case Command::Document:
        m_out << document(m_options.document) << "\n";
        return 0;
    case Command::Window:
        startInstance(false);
        noteNewInstance();
        if (m_options.online) {
            connectAndWait();
        }
        return openWindow({m_library, m_dtm.object, m_options.window, os::newGuidText(),
                           m_dtm.context->get_Locale()},
                          m_out, m_err);
    case Command::Gui: {
        startInstance(false);
        noteNewInstance();
        gui::GuiFrame frame{m_dtm.object,
                            m_dtm.context,
                            &m_library,
                            &m_container,
                            &m_presenter,
                            &m_counting,
                            [this](std::function<void(int)> onTransaction) {
                                if (onTransaction) {
                                    m_counting.startCounting(std::move(onTransaction));
                                } else {
                                    m_counting.stopCounting();
                                }
                            },
                            [this] { saveProject(); },
                            m_store.file(),
                            gui::deviceText(m_options.deviceOptions)};
        return gui::runGui(frame, {m_options.port, m_options.languageId, m_options.userLevel},
                           m_out, m_err);
    }
    }
    return 0;
}

} // namespace

int runFrame(const Options& options, std::istream& in, std::ostream& out, std::ostream& err,
             bool interactive) {
    try {
        Session session(options, in, out, err, interactive);
        return session.run();
    } catch (const FrameError& error) {
        err << "dtm-frame: " << error.what() << "\n";
        return 1;
    } catch (const dtm::DtmLibraryError& error) {
        err << "dtm-frame: " << error.what() << "\n";
        return 1;
    }
}

} // namespace dtmframe
