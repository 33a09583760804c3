// The device type manager's cost on the path a frame uses: the library loaded with dlopen, the
// DTMMain created by its ProgID, the frame's HART channel with its communication documents and
// the simulated device behind it, the answers delivered through OnTransactionResponse on the
// message loop, the rules, and the program folder's own DTM.ini. Every figure is processor time
// of the frame's thread.
//
// A transaction's processing is the time the device type manager spends from the delivery of
// one answer to the delivery of the next: building and handing on the request, evaluating the
// answer with its rules and windows. The channel's own work (reading the request document, the
// simulated device, building the answer document) is not counted.
//
// Commands (the first is what bench/run runs; the others are the child processes it starts):
//   dtm_frame_bench                    every figure, ending with one line per goal
//   dtm_frame_bench instances PROJECT  the first stored instance of the process and later ones
//   dtm_frame_bench thousand PROJECT   1,000 stored instances kept in one process
//   dtm_frame_bench first PROJECT      the first stored instance alone (for a profiler)
//   dtm_frame_bench upload|observe [N] | archive
//                                      the first uploads (of N new instances), the cyclic
//                                      reading (N passes) or the archive page alone (for a
//                                      profiler)
//   dtm_frame_bench store              writes a project file for the child commands, and names it

#include "GuiProcess.h"
#include "Process.h"
#include "Wire.h"

#include "base/DateTime.h"
#include "base/Locale.h"
#include "frame/DtmLibrary.h"
#include "frame/ForwardingChannel.h"
#include "frame/HartChannel.h"
#include "frame/ProjectStore.h"
#include "frame/RecordingContainer.h"
#include "frame/SimulatedMvc340.h"
#include "host/HostedWindow.h"
#include "interfaces/fdt/IDtm.h"
#include "interfaces/fdt/IDtmActiveXControl.h"
#include "interfaces/fdt/IDtmActiveXInformation.h"
#include "interfaces/fdt/IDtmOnlineParameter.h"
#include "interfaces/fdt/IPersistPropertyBag.h"
#include "interfaces/kpm/CommunicationManager.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/Dictionary.h"
#include "interfaces/ui/IWindowView.h"
#include "kpm/ArchiveData.h"
#include "kpm/FdtDocuments.h"
#include "os/MessageLoop.h"
#include "ui/Controls.h"
#include "ui/UserControl.h"

#include <httplib.h>
#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr const char* dtmProgId = "wb63k519_1_00.DTMMain";
constexpr const char* systemTag = "FT-101";
constexpr const char* dictionaryName = "DTMDictionary";
constexpr int32_t languageId = 1033;
constexpr std::chrono::seconds timeout{60};
// A transaction's processing over its wire time above which it is counted.
constexpr double ratioGoal = 1e-4;

// Processor time of this thread, in seconds.
double threadCpu() {
    return std::chrono::duration<double>(bench::threadCpuTime()).count();
}

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::filesystem::path programFolder() {
    return DTM_PROGRAM_FOLDER;
}

// The library as a frame holds it, loaded once per process.
dtm::DtmLibrary& library() {
    static dtm::DtmLibrary loaded(dtm::DtmLibrary::fileIn(programFolder()));
    return loaded;
}

template <typename Interface> Interface& as(const std::shared_ptr<os::Object>& object) {
    auto* offered = dynamic_cast<Interface*>(object.get());
    if (offered == nullptr) {
        throw std::runtime_error("the DTMMain offers not every FDT interface");
    }
    return *offered;
}

// A device instance opened the way dtm-frame opens it: the DTMMain by its ProgID, the
// environment, the dictionary in the frame's language, then InitNew or ReadProperties of the
// stored instance, the user and the language.
class FrameDtm {
public:
    explicit FrameDtm(const frame::ProjectPropertyBag* stored = nullptr)
        : m_object(library().create(dtmProgId)), m_dtm(as<fdt::IDtm>(m_object)),
          m_context(library().contextOf(*m_object)) {
        if (!m_dtm.Environment(systemTag, &container)) {
            throw std::runtime_error("Environment refused");
        }
        kpm::Dictionary& dictionary = m_context.get_Dictionary();
        if (!dictionary.HasDocument()) {
            dictionary.Load(m_context, dictionaryName);
        }
        if (dictionary.CurrentLanguage() == 0) {
            dictionary.SelectLanguage(languageId & 0x3FF, false);
        }
        auto& persistence = as<fdt::IPersistPropertyBag>(m_object);
        if (stored != nullptr) {
            frame::ProjectPropertyBag bag = *stored;
            persistence.ReadProperties(bag);
        } else {
            persistence.InitProperties();
            if (!m_dtm.InitNew(kpm::buildDeviceTypeDocument(60, 164))) {
                throw std::runtime_error("InitNew refused");
            }
        }
        if (!m_dtm.Config(kpm::buildUserInformation("maintenance", "bench")) ||
            !m_dtm.SetLanguage(languageId)) {
            throw std::runtime_error("Config or SetLanguage refused");
        }
    }
    // Releases the instance as the frame does.
    ~FrameDtm() {
        os::MessageLoop& loop = os::MessageLoop::current();
        if (m_communication) {
            if (m_dtm.PrepareToReleaseCommunication()) {
                loop.runUntil([&] { return container.heard("OnPreparedToReleaseCommunication"); },
                              timeout);
            }
            m_dtm.ReleaseCommunication();
        }
        m_dtm.PrepareToRelease();
        loop.runUntil([&] { return container.heard("OnPreparedToRelease"); }, timeout);
        loop.runUntilIdle();
    }
    FrameDtm(const FrameDtm&) = delete;
    FrameDtm& operator=(const FrameDtm&) = delete;

    fdt::IDtm& dtm() { return m_dtm; }
    const std::shared_ptr<os::Object>& object() const { return m_object; }
    kpm::DTMContext& context() { return m_context; }

    // Hands the frame's channel over and waits until the device connection stands.
    void connect(fdt::IFdtCommunication& channel) {
        if (!m_dtm.SetCommunication(&channel)) {
            throw std::runtime_error("SetCommunication refused");
        }
        m_communication = true;
        if (!os::MessageLoop::current().runUntil(
                [&] { return m_context.get_CommunicationManager().IsOnline(); }, timeout)) {
            throw std::runtime_error("no device connection");
        }
    }
    // A full upload; throws when it fails.
    void upload(const std::string& invokeId) {
        if (!as<fdt::IDtmOnlineParameter>(m_object).UploadRequest(invokeId, "") ||
            !os::MessageLoop::current().runUntil(
                [&] { return container.transferOutcome(invokeId).has_value(); }, timeout) ||
            !*container.transferOutcome(invokeId)) {
            throw std::runtime_error("the upload failed");
        }
    }
    void save(frame::ProjectPropertyBag& bag) {
        as<fdt::IPersistPropertyBag>(m_object).WriteProperties(bag);
    }

    frame::RecordingContainer container;

private:
    std::shared_ptr<os::Object> m_object;
    fdt::IDtm& m_dtm;
    kpm::DTMContext& m_context;
    bool m_communication = false;
};

// The simulated device behind the frame's channel, counting the bytes of every transaction.
class CountingDevice final : public frame::DeviceBackEnd {
public:
    explicit CountingDevice(frame::DeviceBackEnd& device) : m_device(device) {}

    std::optional<frame::DeviceIdentity> connect(uint8_t shortAddress) override {
        return m_device.connect(shortAddress);
    }
    std::optional<frame::HartAnswer> transact(uint8_t command,
                                              const std::vector<uint8_t>& request) override {
        auto answer = m_device.transact(command, request);
        last = {command, bench::wireSeconds(request.size(), answer ? answer->data.size() : 0)};
        return answer;
    }
    void disconnect() override { m_device.disconnect(); }

    struct Sent {
        uint8_t command = 0;
        double wireSeconds = 0;
    };
    Sent last;

private:
    frame::DeviceBackEnd& m_device;
};

// One transaction as the device type manager paid for it.
struct Transaction {
    uint8_t command = 0;
    double wireSeconds = 0;
    double processing = 0; // seconds
};

// Stands between the device type manager and the frame's channel: the channel's work is timed
// apart, and every answer delivered ends one transaction, whose processing is the device type
// manager's time since the previous answer (or since start()).
class MeasuredChannel final : public frame::ForwardingChannel, public fdt::IFdtCommunicationEvents {
public:
    MeasuredChannel(fdt::IFdtCommunication& channel, CountingDevice& device)
        : ForwardingChannel(channel), m_device(device) {}

    // Transactions from now on are recorded.
    void start() {
        transactions.clear();
        m_mark = ownTime();
    }
    // The device type manager's time since the last answer.
    double sinceLastAnswer() const { return ownTime() - m_mark; }

    bool ConnectRequest(fdt::IFdtCommunicationEvents* callback, const std::string& invokeId,
                        const std::string& request) override {
        m_user = callback;
        return timed([&] { return ForwardingChannel::ConnectRequest(this, invokeId, request); });
    }
    bool DisconnectRequest(const std::string& reference, const std::string& invokeId) override {
        return timed([&] { return ForwardingChannel::DisconnectRequest(reference, invokeId); });
    }
    bool TransactionRequest(const std::string& reference, const std::string& invokeId,
                            const std::string& request) override {
        return timed(
            [&] { return ForwardingChannel::TransactionRequest(reference, invokeId, request); });
    }

    void OnAbort(const std::string& reference) override { m_user->OnAbort(reference); }
    void OnConnectResponse(const std::string& invokeId, const std::string& response) override {
        m_user->OnConnectResponse(invokeId, response);
    }
    void OnDisconnectResponse(const std::string& invokeId, const std::string& response) override {
        m_user->OnDisconnectResponse(invokeId, response);
    }
    void OnTransactionResponse(const std::string& invokeId, const std::string& response) override {
        const CountingDevice::Sent sent = m_device.last;
        m_user->OnTransactionResponse(invokeId, response);
        const double now = ownTime();
        transactions.push_back({sent.command, sent.wireSeconds, now - m_mark});
        m_mark = now;
    }

    std::vector<Transaction> transactions;

private:
    template <typename Call> bool timed(Call call) {
        const double start = threadCpu();
        const bool taken = call();
        m_channelTime += threadCpu() - start;
        return taken;
    }
    double ownTime() const { return threadCpu() - m_channelTime; }

    CountingDevice& m_device;
    fdt::IFdtCommunicationEvents* m_user = nullptr;
    double m_channelTime = 0;
    double m_mark = 0;
};

// The simulated device, the frame's channel and the measuring channel of one instance.
struct Link {
    frame::SimulatedMvc340 simulated{programFolder()};
    CountingDevice device{simulated};
    frame::HartChannel hart{device};
    MeasuredChannel channel{hart, device};
};

std::string label(const Transaction& t, std::size_t index) {
    return "#" + std::to_string(index + 1) + " CMD" + std::to_string(t.command);
}

// Figures that end in the goal lines.
struct Figures {
    std::map<std::string, double> values;
};

// The first upload of new instances: per transaction of the upload the median over the
// instances, and the largest single transaction.
void firstUploads(Figures& figures, int instances) {
    std::vector<std::vector<Transaction>> runs;
    std::vector<double> ends;
    for (int i = 0; i < instances; ++i) {
        Link link;
        FrameDtm instance;
        instance.connect(link.channel);
        link.channel.start();
        instance.upload("UPLOAD" + std::to_string(i));
        ends.push_back(link.channel.sinceLastAnswer());
        runs.push_back(link.channel.transactions);
    }
    const std::size_t count = runs.front().size();
    int over = 0;
    double worstMedian = 0;
    std::string worstName;
    double largest = 0;
    std::string largestName;
    double processing = 0;
    double wire = 0;
    std::printf("\nFirst upload of a new instance through the library and the frame's channel "
                "(%d new instances, %zu transactions each)\n",
                instances, count);
    std::printf("  %-14s %10s %10s %9s %12s %12s\n", "transaction", "median us", "largest us",
                "wire ms", "median/wire", "largest/wire");
    for (std::size_t k = 0; k < count; ++k) {
        std::vector<double> times;
        for (const auto& run : runs) {
            if (k < run.size()) {
                times.push_back(run[k].processing);
            }
        }
        const Transaction& t = runs.front()[k];
        const double m = median(times);
        const double top = *std::max_element(times.begin(), times.end());
        processing += m;
        wire += t.wireSeconds;
        over += m / t.wireSeconds > ratioGoal ? 1 : 0;
        if (m / t.wireSeconds > worstMedian) {
            worstMedian = m / t.wireSeconds;
            worstName = label(t, k);
        }
        if (top / t.wireSeconds > largest) {
            largest = top / t.wireSeconds;
            largestName = label(t, k);
        }
        std::printf("  %-14s %10.1f %10.1f %9.1f %12.2e %12.2e%s\n", label(t, k).c_str(), m * 1e6,
                    top * 1e6, t.wireSeconds * 1e3, m / t.wireSeconds, top / t.wireSeconds,
                    m / t.wireSeconds > ratioGoal ? "  over" : "");
    }
    std::printf("  the upload's end after its last answer: %.1f us (median)\n", median(ends) * 1e6);
    std::printf("  the upload: %.2f ms processing (medians), %.1f s wire, processing / wire = "
                "%.2e; %d of %zu transactions over %.0e by the median; highest median %s %.2e; "
                "largest single transaction %s %.2e\n",
                processing * 1e3, wire, processing / wire, over, count, ratioGoal,
                worstName.c_str(), worstMedian, largestName.c_str(), largest);
    figures.values["upload_over"] = over;
    figures.values["upload_count"] = static_cast<double>(count);
    figures.values["upload_worst"] = worstMedian;
    figures.values["upload_largest"] = largest;
}

// The function's window opened as a frame opens it; the ProgID's class name decides.
std::shared_ptr<os::Object> openWindow(FrameDtm& instance, const std::string& className,
                                       const std::string& invokeId) {
    auto& information = as<fdt::IDtmActiveXInformation>(instance.object());
    pugi::xml_document functions;
    functions.load_string(
        instance.dtm().GetFunctions(kpm::buildOperationState("engineering")).c_str());
    for (const pugi::xpath_node& found : functions.select_nodes("//*[local-name()='Function']")) {
        const int32_t id = found.node().attribute("functionId").as_int();
        const std::string call = kpm::buildFunctionCall(id, std::nullopt);
        const std::string progId = information.GetActiveXProgId(call);
        if (progId.size() < className.size() ||
            progId.compare(progId.size() - className.size(), className.size(), className) != 0) {
            continue;
        }
        std::shared_ptr<os::Object> window = library().create(progId);
        auto& control = as<fdt::IDtmActiveXControl>(window);
        if (!control.Init(invokeId, call,
                          std::dynamic_pointer_cast<fdt::IDtm>(instance.object()))) {
            throw std::runtime_error("the window refused to open");
        }
        if (auto* shown = dynamic_cast<ui::UserControl*>(&as<ui::IWindowView>(window).ViewRoot())) {
            shown->paint();
        }
        return window;
    }
    throw std::runtime_error("no function with the window " + className);
}

// The observation window's cyclic reading: every read of a pass with its processing.
void observationReading(Figures& figures, int passes) {
    Link link;
    FrameDtm instance;
    instance.connect(link.channel);
    instance.upload("UPLOAD");
    std::shared_ptr<os::Object> window = openWindow(instance, ".ctlObserve", "OBSERVE");
    auto& chkCycle =
        ui::controlOf<ui::CheckBox>(as<ui::IWindowView>(window).ViewRoot(), "chkCycle");
    // One pass to learn its reads, which warms the window up as a user's first look does.
    link.channel.start();
    if (!chkCycle.userClick()) {
        throw std::runtime_error("the cyclic reading did not start");
    }
    os::MessageLoop& loop = os::MessageLoop::current();
    const auto readsOfFirstPass = [&]() -> std::size_t {
        // The pass ends with its first command read again.
        const auto& all = link.channel.transactions;
        for (std::size_t i = 1; i < all.size(); ++i) {
            if (all[i].command == all.front().command) {
                return i;
            }
        }
        return 0;
    };
    loop.runUntil([&] { return readsOfFirstPass() > 0; }, timeout);
    const std::size_t perPass = readsOfFirstPass();
    if (perPass == 0) {
        throw std::runtime_error("the cyclic reading made no pass");
    }
    const std::size_t wanted = perPass * static_cast<std::size_t>(passes + 1);
    link.channel.start();
    loop.runUntil([&] { return link.channel.transactions.size() >= wanted; }, timeout);
    chkCycle.userClick();
    loop.runUntilIdle();
    as<fdt::IDtmActiveXControl>(window).PrepareToRelease();
    loop.runUntilIdle();

    // The first read of the measured part finished the warm-up pass's last answer.
    const auto& all = link.channel.transactions;
    std::vector<double> perRead;
    std::vector<double> passTimes;
    double worstMedian = 0;
    double largest = 0;
    std::string worstName;
    std::printf("\nThe observation window reading cyclically through the library and the frame's "
                "channel (%d passes of %zu reads)\n",
                passes, perPass);
    std::printf("  %-14s %10s %10s %9s %12s %12s\n", "read", "median us", "largest us", "wire ms",
                "median/wire", "largest/wire");
    for (std::size_t k = 0; k < perPass; ++k) {
        std::vector<double> times;
        for (std::size_t i = 1 + k; i < all.size(); i += perPass) {
            times.push_back(all[i].processing);
        }
        const Transaction& t = all[1 + k];
        const double m = median(times);
        const double top = *std::max_element(times.begin(), times.end());
        if (m / t.wireSeconds > worstMedian) {
            worstMedian = m / t.wireSeconds;
            worstName = label(t, k);
        }
        largest = std::max(largest, top / t.wireSeconds);
        perRead.push_back(m);
        std::printf("  %-14s %10.1f %10.1f %9.1f %12.2e %12.2e%s\n", label(t, k).c_str(), m * 1e6,
                    top * 1e6, t.wireSeconds * 1e3, m / t.wireSeconds, top / t.wireSeconds,
                    m / t.wireSeconds > ratioGoal ? "  over" : "");
    }
    for (std::size_t start = 1; start + perPass <= all.size(); start += perPass) {
        double pass = 0;
        for (std::size_t i = start; i < start + perPass; ++i) {
            pass += all[i].processing;
        }
        passTimes.push_back(pass);
    }
    std::printf("  per pass: %.2f ms processing (median); highest read by the median %s %.2e of "
                "its wire time, largest single read %.2e\n",
                median(passTimes) * 1e3, worstName.c_str(), worstMedian, largest);
    figures.values["observe_worst"] = worstMedian;
    figures.values["observe_largest"] = largest;
    figures.values["observe_pass_ms"] = median(passTimes) * 1e3;
}

// The archive window's page (its HTML, as the window host sends it) for an instance whose
// archive holds 10,000 samples of each curve, the most it keeps.
void archivePage(Figures& figures, const frame::ProjectPropertyBag& stored) {
    kpm::ArchiveData archive;
    const vb::Date start = vb::dateFromParts(2026, 12, 19, 8, 0, 0);
    for (std::size_t i = 0; i < kpm::ArchiveData::defaultCapacity; ++i) {
        const vb::Date at{start.serial + static_cast<double>(i) / 86400.0};
        const double phase = static_cast<double>(i) / 300.0;
        archive.addSample("observe_flow_value", at, 40 + 10 * std::sin(phase), "m3/h");
        archive.addSample("CMD002/AO1_analog_value", at, 12 + 4 * std::cos(phase), "mA");
    }
    frame::ProjectPropertyBag bag = stored;
    bag.WriteProperty("ArchiveData", vb::Variant(archive.toText()), vb::Variant());
    Link link;
    FrameDtm instance(&bag);
    instance.connect(link.channel);
    std::shared_ptr<os::Object> window = openWindow(instance, ".ctlArchiv", "ARCHIVE");
    host::PictureShelf pictures;
    std::vector<double> times;
    std::size_t bytes = 0;
    for (int i = 0; i < 21; ++i) {
        // A host that shows the window for the first time: the page is built, not the one a
        // host keeps while nothing changed.
        host::HostedWindow hosted("1", as<ui::IWindowView>(window).ViewRoot(), pictures,
                                  vb::Locale::english());
        const double begin = threadCpu();
        const std::string html = hosted.html();
        times.push_back(threadCpu() - begin);
        bytes = html.size();
    }
    as<fdt::IDtmActiveXControl>(window).PrepareToRelease();
    os::MessageLoop::current().runUntilIdle();
    std::printf("\nThe archive window's page with %zu samples a curve: %.2f ms (median of %zu), "
                "%.0f kB\n",
                kpm::ArchiveData::defaultCapacity, median(times) * 1e3, times.size(),
                static_cast<double>(bytes) / 1024.0);
    figures.values["archive_ms"] = median(times) * 1e3;
    figures.values["archive_kB"] = static_cast<double>(bytes) / 1024.0;
}

// The value at the given fraction of the sorted values (0.99: the 99th percentile).
double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[index];
}

// The window host as a browser's page uses it, on one kept-alive connection: the HTML of an
// open window, an action in it, the instance. Times are the client's, from request to answer.
void windowHost(Figures& figures, int repeats) {
    const std::filesystem::path work = std::filesystem::temp_directory_path() /
                                       ("dtm-frame-bench-host-" + std::to_string(::getpid()));
    std::filesystem::create_directories(work);
    {
        guitest::GuiProcess gui(
            programFolder() / "dtm-frame",
            {"gui", "--project", (work / "project.txt").string(), "--device", "sim"},
            programFolder(), work);
        httplib::Client client("127.0.0.1", gui.port());
        client.set_keep_alive(true);
        // As a browser does: a request's headers and body go out without waiting for an
        // acknowledgement of the first part.
        client.set_tcp_nodelay(true);
        client.set_bearer_token_auth(gui.token());
        client.set_read_timeout(20, 0);
        const auto opened = client.Post("/api/windows", "{\"function\":10}", "application/json");
        if (!opened || opened->status != 201) {
            throw std::runtime_error("the window host opened no window");
        }
        const std::size_t idStart = opened->body.find("\"id\"");
        const std::size_t digits = opened->body.find_first_of("0123456789", idStart);
        const std::string window =
            "/api/windows/" +
            opened->body.substr(digits,
                                opened->body.find_first_not_of("0123456789", digits) - digits);
        std::map<std::string, std::vector<double>> times;
        const auto timed = [&](const std::string& what, const auto& request) {
            const auto begin = std::chrono::steady_clock::now();
            const auto answer = request();
            times[what].push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
            if (!answer || answer->status >= 400) {
                throw std::runtime_error("the window host refused " + what);
            }
        };
        for (int i = 0; i < repeats; ++i) {
            timed("GET of the window", [&] { return client.Get(window + "/html"); });
            timed("an action (the window painted)", [&] {
                return client.Post(window + "/actions", "{\"action\":\"paint\"}",
                                   "application/json");
            });
            timed("GET /api/instance", [&] { return client.Get("/api/instance"); });
        }
        std::printf("\nThe window host on one kept-alive connection (%d requests each; the "
                    "client's time from request to answer)\n",
                    repeats);
        // Each goal holds for each of the three: the slowest of them is its figure.
        double slowestMedian = 0;
        double slowestP99 = 0;
        for (const auto& [what, values] : times) {
            std::printf("  %-32s median %.2f ms, 99th percentile %.2f ms\n", what.c_str(),
                        median(values) * 1e3, percentile(values, 0.99) * 1e3);
            slowestMedian = std::max(slowestMedian, median(values));
            slowestP99 = std::max(slowestP99, percentile(values, 0.99));
        }
        figures.values["host_median_ms"] = slowestMedian * 1e3;
        figures.values["host_p99_ms"] = slowestP99 * 1e3;
    }
    std::filesystem::remove_all(work);
}

// Runs this program again with the arguments; its standard output.
std::string runChild(const std::vector<std::string>& arguments) {
    std::string command = "'" + std::filesystem::read_symlink("/proc/self/exe").string() + "'";
    for (const std::string& argument : arguments) {
        command += " '" + argument + "'";
    }
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("cannot start " + command);
    }
    std::string output;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) {
        output.append(buffer, n);
    }
    if (::pclose(pipe) != 0) {
        throw std::runtime_error(command + " failed");
    }
    return output;
}

// The values of the lines "name value" of a child's output.
std::map<std::string, double> valuesOf(const std::string& output) {
    std::map<std::string, double> values;
    std::istringstream lines(output);
    std::string name;
    double value = 0;
    while (lines >> name >> value) {
        values[name] = value;
    }
    return values;
}

const frame::ProjectPropertyBag& storedIn(frame::ProjectStore& store) {
    if (!store.load() || store.findInstance(systemTag) == nullptr) {
        throw std::runtime_error("no stored instance in " + store.file().string());
    }
    return *store.findInstance(systemTag);
}

// Child: the first stored instance of the process, the library's load included (and timed as
// its own part too), then later ones (each released outside its time).
int instancesChild(const std::filesystem::path& project) {
    frame::ProjectStore store(project);
    const frame::ProjectPropertyBag& stored = storedIn(store);
    const double start = threadCpu();
    library();
    const double loadTime = threadCpu() - start;
    auto first = std::make_unique<FrameDtm>(&stored);
    const double firstTime = threadCpu() - start;
    std::vector<double> later;
    for (int i = 0; i < 100; ++i) {
        const double begin = threadCpu();
        auto instance = std::make_unique<FrameDtm>(&stored);
        later.push_back(threadCpu() - begin);
        instance.reset();
    }
    std::printf("first_ms %.6f\nload_ms %.6f\nlater_ms %.6f\n", firstTime * 1e3, loadTime * 1e3,
                median(later) * 1e3);
    return 0;
}

double milliseconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3;
}

// The first stored instance of the process alone, the library's load included (for a profiler).
int firstChild(const std::filesystem::path& project) {
    frame::ProjectStore store(project);
    const frame::ProjectPropertyBag& stored = storedIn(store);
    rusage before{};
    ::getrusage(RUSAGE_THREAD, &before);
    const double start = threadCpu();
    auto first = std::make_unique<FrameDtm>(&stored);
    const double spent = threadCpu() - start;
    rusage after{};
    ::getrusage(RUSAGE_THREAD, &after);
    std::printf("first_ms %.6f\nfirst_user_ms %.6f\nfirst_system_ms %.6f\nfirst_page_faults %ld\n",
                spent * 1e3, milliseconds(after.ru_utime) - milliseconds(before.ru_utime),
                milliseconds(after.ru_stime) - milliseconds(before.ru_stime),
                after.ru_minflt - before.ru_minflt);
    return 0;
}

// Child: 1,000 stored instances kept alive in a process of their own; the library is loaded
// before.
int thousandChild(const std::filesystem::path& project) {
    frame::ProjectStore store(project);
    const frame::ProjectPropertyBag& stored = storedIn(store);
    library();
    std::vector<std::unique_ptr<FrameDtm>> instances;
    instances.reserve(1000);
    const double before = bench::residentBytes();
    const double start = threadCpu();
    for (int i = 0; i < 1000; ++i) {
        instances.push_back(std::make_unique<FrameDtm>(&stored));
    }
    const double spent = threadCpu() - start;
    std::printf("thousand_s %.6f\nresident_kB %.3f\n", spent,
                (bench::residentBytes() - before) / 1024.0 / 1000.0);
    std::fflush(stdout);
    // The process ends without releasing them one by one.
    std::_Exit(0);
}

// A stored instance as a frame keeps it: a new instance after its first upload, saved.
std::filesystem::path storeInstance() {
    const std::filesystem::path project =
        std::filesystem::temp_directory_path() /
        ("dtm-frame-bench-" + std::to_string(::getpid()) + ".txt");
    Link link;
    FrameDtm instance;
    instance.connect(link.channel);
    instance.upload("STORE");
    frame::ProjectPropertyBag bag;
    instance.save(bag);
    frame::ProjectStore store(project);
    store.setInstance(systemTag, std::move(bag));
    store.save();
    return project;
}

void instanceFigures(Figures& figures, const std::filesystem::path& project, int processes) {
    std::vector<double> first;
    std::vector<double> load;
    std::vector<double> later;
    for (int i = 0; i < processes; ++i) {
        const auto values = valuesOf(runChild({"instances", project.string()}));
        first.push_back(values.at("first_ms"));
        load.push_back(values.at("load_ms"));
        later.push_back(values.at("later_ms"));
    }
    const auto thousand = valuesOf(runChild({"thousand", project.string()}));
    std::printf("\nStored instances opened as dtm-frame opens them (DTMMain by ProgID, "
                "Environment, the dictionary, ReadProperties, Config, SetLanguage)\n");
    std::printf("  first of a process, the library's load included (%d processes): median "
                "%.3f ms, range %.3f..%.3f ms\n",
                processes, median(first), *std::min_element(first.begin(), first.end()),
                *std::max_element(first.begin(), first.end()));
    std::printf("    of it the library's load (dlopen, the loader's binding, the library's own "
                "start): median %.3f ms, range %.3f..%.3f ms\n",
                median(load), *std::min_element(load.begin(), load.end()),
                *std::max_element(load.begin(), load.end()));
    std::printf("  later ones, released outside the time (median of 100 per process, median "
                "over the processes): %.3f ms\n",
                median(later));
    std::printf("  1,000 kept in a process of their own: %.0f ms, %.0f kB resident per "
                "instance\n",
                thousand.at("thousand_s") * 1e3, thousand.at("resident_kB"));
    figures.values["first_ms"] = median(first);
    figures.values["load_ms"] = median(load);
    figures.values["later_ms"] = median(later);
    figures.values["thousand_s"] = thousand.at("thousand_s");
    figures.values["resident_kB"] = thousand.at("resident_kB");
}

void goal(const char* what, bool met, const std::string& figure) {
    std::printf("goal: %-66s %-7s %s\n", what, met ? "met" : "not met", figure.c_str());
}

std::string format(const char* pattern, double a, double b = 0) {
    char text[128];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    try {
        const std::vector<std::string> arguments(argv + 1, argv + argc);
        if (arguments.size() == 2 && arguments[0] == "instances") {
            return instancesChild(arguments[1]);
        }
        if (arguments.size() == 2 && arguments[0] == "first") {
            return firstChild(arguments[1]);
        }
        if (arguments.size() == 2 && arguments[0] == "thousand") {
            return thousandChild(arguments[1]);
        }
        if (arguments.size() == 1 && arguments[0] == "store") {
            // A project file with a stored instance, for the child commands under a profiler.
            std::printf("%s\n", storeInstance().c_str());
            return 0;
        }
        if (arguments.size() == 1 && arguments[0] == "archive") {
            Figures figures;
            const std::filesystem::path project = storeInstance();
            {
                frame::ProjectStore store(project);
                archivePage(figures, storedIn(store));
            }
            std::filesystem::remove(project);
            return 0;
        }
        if (!arguments.empty() && arguments.size() <= 2 && arguments[0] == "host") {
            // The window host alone, with as many requests of each as given (for a profiler).
            Figures figures;
            windowHost(figures, arguments.size() == 2 ? std::stoi(arguments[1]) : 200);
            return 0;
        }
        if (!arguments.empty() && arguments.size() <= 2 &&
            (arguments[0] == "upload" || arguments[0] == "observe")) {
            // One part alone, with as many new instances or passes as given (for a profiler).
            Figures figures;
            const int count = arguments.size() == 2 ? std::stoi(arguments[1]) : 0;
            if (arguments[0] == "upload") {
                firstUploads(figures, count > 0 ? count : 30);
            } else {
                observationReading(figures, count > 0 ? count : 200);
            }
            return 0;
        }
        if (!arguments.empty()) {
            std::cerr << "usage: dtm_frame_bench [upload [N]|observe [N]|archive|host [N]|store|"
                         "instances PROJECT|first PROJECT|thousand PROJECT]\n";
            return 2;
        }
        Figures figures;
        const std::filesystem::path project = storeInstance();
        instanceFigures(figures, project, 10);
        {
            frame::ProjectStore store(project);
            archivePage(figures, storedIn(store));
        }
        std::filesystem::remove(project);
        firstUploads(figures, 30);
        observationReading(figures, 20);
        windowHost(figures, 200);

        const auto& v = figures.values;
        std::printf("\nGoals (processor time through the frame's path)\n");
        goal("exchanges of a first upload over 1e-4 of their wire time: 0",
             v.at("upload_over") == 0,
             format("%.0f of %.0f", v.at("upload_over"), v.at("upload_count")) +
                 format("; highest median %.2e, largest single %.2e", v.at("upload_worst"),
                        v.at("upload_largest")));
        goal("observation window's processing per read over its wire time: under 1e-4",
             v.at("observe_worst") < 1e-4,
             format("highest median %.2e, largest single %.2e", v.at("observe_worst"),
                    v.at("observe_largest")) +
                 format("; %.2f ms per pass", v.at("observe_pass_ms")));
        goal("first stored instance of a process: under 1.5 ms", v.at("first_ms") < 1.5,
             format("%.3f ms (the library's load %.3f ms of it)", v.at("first_ms"),
                    v.at("load_ms")));
        goal("later stored instances: under 0.5 ms", v.at("later_ms") < 0.5,
             format("%.3f ms", v.at("later_ms")));
        goal("1,000 instances: under 0.8 s", v.at("thousand_s") < 0.8,
             format("%.3f s", v.at("thousand_s")));
        goal("archive window's page with 10,000 samples a curve: under 5 ms",
             v.at("archive_ms") < 5,
             format("%.2f ms, %.0f kB", v.at("archive_ms"), v.at("archive_kB")));
        goal("window host requests on a kept-alive connection: median under 2 ms, 99th "
             "percentile under 10 ms",
             v.at("host_median_ms") < 2 && v.at("host_p99_ms") < 10,
             format("slowest of the three: median %.2f ms, 99th percentile %.2f ms",
                    v.at("host_median_ms"), v.at("host_p99_ms")));
        goal("resident memory per instance: under 300 kB", v.at("resident_kB") < 300,
             format("%.0f kB", v.at("resident_kB")));
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "dtm_frame_bench: " << error.what() << "\n";
        return 1;
    }
}
