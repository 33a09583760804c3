#include "FrameSession.h"

#include "CountingChannel.h"
#include "ParameterRows.h"
#include "ParameterTable.h"
#include "SimulatedDevice.h"
#include "TransferReport.h"
#include "TypedValue.h"
#include "WindowCommand.h"

#include "base/CodeList.h"
#include "base/Convert.h"
#include "base/Error.h"
#include "frame/ConsolePresenter.h"
#include "frame/DtmLibrary.h"
#include "frame/HartChannel.h"
#include "frame/ProjectStore.h"
#include "frame/RecordingContainer.h"
#include "host/GuiFrame.h"
#include "host/StopSignals.h"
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
#include "interfaces/kpm/ElementCodes.h"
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
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <termios.h>
#include <thread>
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
// The runtime's language dictionary, and the part of a language id that names the language.
constexpr const char* dictionaryName = "DTMDictionary";
constexpr int32_t primaryLanguageMask = 0x3FF;
// Bits of an element's mode and status word.
constexpr int32_t deviceCommandMode = 0x4;
constexpr int32_t readOnlyStatus = 0x1;

// A failure that ends the command with exit code 1; the text says what went wrong.
class FrameError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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
        m_interruptHeard = true; // the program ends now anyway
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
    // From now on Ctrl+C stops a transfer instead of ending the program (see transfer).
    void catchInterrupts();
    void connect();
    // Connects and waits until the device connection stands.
    void connectAndWait();
    // Uploads or downloads every parameter; false (reported) when the transfer failed.
    bool transfer(bool upload);
    // Tells what a transfer that the user cancelled transferred and what not.
    void
    reportCancelled(bool upload,
                    const std::optional<kpm::RuntimeOnlineParameterHandler::TransferState>& state);
    // Before an upload replaces values that were changed and not downloaded, asks whether it
    // may; false (reported) when the answer is No.
    bool uploadMayReplaceEdits();
    std::vector<ParameterRow> parameterRows();
    // The element's status word; 0 for a key the data set lacks.
    int32_t statusFlagsOf(const std::string& key);
    const ParameterRow& rowOf(const std::vector<ParameterRow>& rows, const std::string& key);
    // Changes a parameter as a window's user edit; FrameError when the value is refused.
    void userEdit(const std::string& key, const std::string& text);
    // What the element takes, for the refusal of text with inputError: " (it takes 0 to 99.9)",
    // the character it does not take, the form of a date; "" when there is nothing to add.
    std::string whatIsTaken(const kpm::IPrivateDataElement& element, const std::string& text,
                            int32_t inputError);
    // FrameError when key is no parameter a user edit may change, saying why.
    void checkEditable(const std::string& key, kpm::IPrivateDataElement& element);
    // FrameError when the device type manager asked a question that no one could answer.
    void checkQuestions();
    // The rows in the format of --format.
    void printRows(const std::vector<ParameterRow>& rows);
    // The value of "set KEY -": one line of the standard input, not echoed on a terminal.
    std::string valueFromInput();
    // The keys of the values edited and not downloaded, in this run or (until a transfer went
    // through) in an earlier one.
    std::set<std::string> editsNotDownloaded();
    void saveProject();
    // After a download: the project's note of edits not downloaded goes.
    void forgetStoredEdits();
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
    // Ctrl+C while a transfer may run (from the signals' own thread): how often, and whether
    // the transfer has heard the second one.
    std::atomic<int> m_interrupts{0};
    std::atomic<bool> m_interruptHeard{false};
    // The values that this run or earlier ones edited and did not download (kept in the
    // project).
    std::set<std::string> m_storedEdits;
    std::unique_ptr<gui::StopSignals> m_stopSignals; // last: its thread ends first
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
    if (!dictionary.HasDocument()) {
        dictionary.Load(context, dictionaryName);
    }
    if (dictionary.CurrentLanguage() == 0 &&
        !dictionary.SelectLanguage(m_options.languageId & primaryLanguageMask, false)) {
        throw FrameError(
            dictionaryFault(m_programFolder / "XMLData" / (std::string(dictionaryName) + ".xml"),
                            m_options.languageId));
    }
}

void Session::catchInterrupts() {
    m_stopSignals = std::make_unique<gui::StopSignals>([this](int count) {
        m_interrupts = count;
        m_loop.post([] {});
        if (count > 1) {
            // Where no message loop turns (a question waits at the terminal), a second Ctrl+C
            // ends the program at once.
            std::this_thread::sleep_for(std::chrono::seconds(1));
            if (!m_interruptHeard) {
                constexpr std::string_view text =
                    "\ndtm-frame: stopped at once; the device may hold only part of what was "
                    "being written.\n";
                [[maybe_unused]] const auto written = ::write(2, text.data(), text.size());
                std::_Exit(exitFailure);
            }
        }
    });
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
        checkQuestions();
        const std::string failure = m_counting.connectionFailure();
        throw FrameError(
            "the device is not connected: " +
            (failure.empty() ? std::string("it did not answer the connection") : failure) + ".");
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
    if (m_interrupts > 0) {
        m_counting.stopCounting();
        m_err << "dtm-frame: the " << name << " was not started (Ctrl+C); nothing was "
              << (upload ? "read" : "written") << ".\n";
        return false;
    }
    const bool started = upload ? m_dtm.online->UploadRequest(invokeId, "")
                                : m_dtm.online->DownloadRequest(invokeId, "");
    if (!started) {
        m_counting.stopCounting();
        throw FrameError(std::string("the device type manager did not start the ") + name + ".");
    }
    // Ctrl+C stops the transfer between two transactions, so that what reached the device can
    // be told (and a simulated device keeps it); a second one stops waiting for the answer in
    // flight.
    bool cancelled = false;
    const bool ended = m_loop.runUntil(
        [&] {
            if (m_interrupts > 0 && !cancelled) {
                cancelled = true;
                m_dtm.online->CancelAction(invokeId);
            }
            return m_container.transferOutcome(invokeId).has_value() ||
                   !m_presenter.unansweredQuestion().empty() || m_interrupts > 1;
        },
        transferTimeout);
    m_interruptHeard = m_interrupts > 1;
    m_counting.stopCounting();
    if (cancelled && !m_container.transferOutcome(invokeId)) {
        m_out << (terminal ? "\n" : "");
        m_err << "dtm-frame: the " << name
              << " was stopped at once, before the device answered its last request";
        if (!upload) {
            m_err << "; the device may hold only part of the parameters, and the parameter of "
                     "that request may or may not have reached it";
        }
        m_err << ".\n";
        return false;
    }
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
          << (success     ? "done"
              : cancelled ? "cancelled"
                          : "FAILED")
          << "\n";
    checkQuestions();
    if (success) {
        return true;
    }
    if (cancelled) {
        reportCancelled(upload, state());
        return false;
    }
    // A connection that never stood is said once, instead of listing every parameter.
    if (m_counting.transactions() == 0 && !m_dtm.context->get_CommunicationManager().IsOnline() &&
        !m_counting.connectionFailure().empty()) {
        m_err << "dtm-frame: the " << name << " failed: " << m_counting.connectionFailure()
              << "; nothing was " << (upload ? "read" : "written") << ".\n";
        return false;
    }
    // Every parameter that was not transferred: those the transfer never reached, and those
    // whose transaction failed or that the device refused, with the device's response code.
    const std::vector<ParameterRow> failed =
        untransferredRows(m_dtm.context->get_DataSet(), state(), upload, parameterRows());
    m_err << "dtm-frame: the " << name << " failed";
    if (failed.empty()) {
        m_err << ".\n";
    } else {
        m_err << "; the " << failed.size() << " parameters that were not transferred:\n"
              << formatTable(failed);
    }
    return false;
}

void Session::reportCancelled(
    bool upload, const std::optional<kpm::RuntimeOnlineParameterHandler::TransferState>& state) {
    const std::vector<ParameterRow> rows = parameterRows();
    const std::vector<ParameterRow> missed =
        untransferredRows(m_dtm.context->get_DataSet(), state, upload, rows);
    if (upload) {
        m_err << "dtm-frame: the upload was cancelled; the project was not changed";
        m_err << (missed.empty() ? std::string(".\n")
                                 : "; the " + std::to_string(missed.size()) +
                                       " parameters that were not read:\n" + formatTable(missed));
        return;
    }
    // A download: what reached the device, and what did not.
    kpm::DTMContext& context = *m_dtm.context;
    kpm::DataSet& dataSet = context.get_DataSet();
    std::set<std::string> downloaded;
    for (const kpm::DataSet::ElementPtr& element : dataSet.Elements()) {
        if (!element->IsDownloadParam(context)) {
            continue;
        }
        const std::string key = element->get_Name();
        if (!key.empty() && key.back() == '/') {
            for (const kpm::DataSet::ElementPtr& member : dataSet.GroupItems(key)) {
                downloaded.insert(member->get_Name());
            }
        } else {
            downloaded.insert(key);
        }
    }
    std::set<std::string> notWritten;
    for (const ParameterRow& row : missed) {
        notWritten.insert(row.key);
    }
    std::vector<ParameterRow> written;
    for (ParameterRow row : rows) {
        if (downloaded.contains(row.key) && !notWritten.contains(row.key)) {
            row.status = "written";
            written.push_back(std::move(row));
        }
    }
    m_err << "dtm-frame: the download was cancelled; the device holds the new values of the "
          << written.size() << " parameters written before the stop";
    m_err << (written.empty() ? std::string(".\n") : ":\n" + formatTable(written));
    if (!missed.empty()) {
        m_err << "The " << missed.size()
              << " parameters that were not written (the device keeps its values):\n"
              << formatTable(missed);
    }
}

bool Session::uploadMayReplaceEdits() {
    const int changed = static_cast<int>(editsNotDownloaded().size());
    if (changed == 0) {
        return true;
    }
    constexpr int32_t yesNoQuestion = 4 | 32 | 0x100; // No the default
    const int32_t answer = m_dtm.context->MsgBox(uploadReplacesQuestion(changed), yesNoQuestion);
    checkQuestions();
    if (answer == kpm::mbAnswerYes) {
        return true;
    }
    m_err << "dtm-frame: the upload was not started: the " << changed
          << (changed == 1 ? " changed value stays" : " changed values stay")
          << " in the project; nothing was read.\n";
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
    return dtmframe::parameterRows(*m_dtm.parameters, *m_dtm.documentation, *m_dtm.context);
}

int32_t Session::statusFlagsOf(const std::string& key) {
    const kpm::DataSet& dataSet = m_dtm.context->get_DataSet();
    return dataSet.Contains(key) ? dataSet.Item(key)->get_StatusFlags() : 0;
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
                         inputErrorText(inputError) + whatIsTaken(*element, text, inputError) +
                         "; nothing was changed.");
    }
    // A value with a code list is chosen from it, as from a window's list control.
    if (isCodeType(element->get_ValueType()) && !element->get_bBitEncoding()) {
        const std::vector<int32_t> codes = vb::listedCodes(element->get_ValueList());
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
    m_storedEdits.insert(key); // kept until a transfer goes through
    element->put_TransientValue(value);
    kpm::ScopedUserEdit edit(dataSet);
    dataSet.NotifyParameterChanged(*element, "");
}

std::string Session::whatIsTaken(const kpm::IPrivateDataElement& element, const std::string& text,
                                 int32_t inputError) {
    kpm::DTMContext& context = *m_dtm.context;
    const vb::Locale& locale = context.get_Locale();
    const int32_t type = element.get_ValueType();
    if (inputError == kpm::sfRangeError) {
        const auto accepts = [&](double number) {
            return element.CalcParamErrorFlags(context, vb::Variant(number)) == 0;
        };
        double start = 0;
        try {
            start = vb::CDbl(element.get_TransientValue(), locale);
        } catch (const vb::Error&) {
            start = 0;
        }
        if (!accepts(start)) {
            start = 0;
        }
        const std::string range = acceptedRange(accepts, start, isCodeType(type), locale);
        return range.empty() ? "" : " (it takes " + range + ")";
    }
    if (inputError == kpm::sfInvalidChar) {
        // The first character that the element refuses on its own.
        for (std::size_t at = 0; at < text.size();) {
            std::size_t end = at + 1;
            while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
                ++end;
            }
            const std::string character = text.substr(at, end - at);
            if (element.CalcParamErrorFlags(context, vb::Variant(character)) ==
                kpm::sfInvalidChar) {
                return " (the character \"" + escapeControlCharacters(character) +
                       "\" is not taken)";
            }
            at = end;
        }
        return "";
    }
    if (inputError == kpm::sfInvalidValue && isDateType(type)) {
        return " (" + dateForm(locale) + ")";
    }
    return "";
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

std::set<std::string> Session::editsNotDownloaded() {
    std::set<std::string> edits = changedValues(*m_dtm.context);
    // What earlier runs edited counts until a transfer of this run went through.
    for (const char* finished : {"OnUploadFinished", "OnDownloadFinished"}) {
        for (const frame::RecordingContainer::Event& event : m_container.eventsNamed(finished)) {
            if (event.arguments.size() > 1 &&
                m_container.transferOutcome(event.arguments.at(1)) == true) {
                return edits;
            }
        }
    }
    const kpm::DataSet& dataSet = m_dtm.context->get_DataSet();
    for (const std::string& key : m_storedEdits) {
        if (dataSet.Contains(key)) {
            edits.insert(key);
        }
    }
    return edits;
}

void Session::forgetStoredEdits() {
    const frame::ProjectPropertyBag* stored = m_store.findInstance(systemTag);
    if (!stored || !stored->values().contains(editedKeysEntry)) {
        return;
    }
    // The project is left as it was but for the note: the edits are in the device now.
    frame::ProjectPropertyBag bag;
    for (const auto& [name, value] : stored->values()) {
        if (name != editedKeysEntry) {
            bag.WriteProperty(name, value, vb::Variant());
        }
    }
    m_store.setInstance(systemTag, std::move(bag));
    m_store.save();
}

void Session::saveProject() {
    frame::ProjectPropertyBag bag;
    m_dtm.persistence->WriteProperties(bag);
    std::string edited;
    for (const std::string& key : editsNotDownloaded()) {
        edited += (edited.empty() ? "" : "|") + key;
    }
    if (!edited.empty()) {
        bag.WriteProperty(editedKeysEntry, vb::Variant(edited), vb::Variant(std::string()));
    }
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
    catchInterrupts();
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
    if (const frame::ProjectPropertyBag* stored = m_store.findInstance(systemTag)) {
        const auto entry = stored->values().find(editedKeysEntry);
        if (entry != stored->values().end() && entry->second.type() == vb::VarType::String) {
            for (const std::string& key :
                 splitAt(vb::CStr(entry->second, vb::Locale::english()), '|')) {
                if (!key.empty()) {
                    m_storedEdits.insert(key);
                }
            }
        }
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
        if (!uploadMayReplaceEdits()) {
            return 1;
        }
        catchInterrupts();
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
        catchInterrupts();
        connect();
        if (!transfer(false)) {
            return 1;
        }
        forgetStoredEdits();
        return 0;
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
                           m_dtm.context->get_Locale(), m_options.online},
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
                            [this](const std::function<void()>& assign) {
                                m_counting.declineConnects(true);
                                try {
                                    assign();
                                } catch (...) {
                                    m_counting.declineConnects(false);
                                    throw;
                                }
                                m_counting.declineConnects(false);
                            },
                            [this] { saveProject(); },
                            m_store.file(),
                            gui::deviceText(m_options.deviceOptions),
                            [this] { return m_counting.connectionFailure(); },
                            [this] { return static_cast<int>(editsNotDownloaded().size()); }};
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
