// Uploads, downloads and jobs through the runtime's context and the data model with the whole
// catalogue, over the frame's HART channel to the simulated MVC340.

#include "catalogue/CreateDataElements.h"
#include "datamodel/RuleHooks.h"
#include "datamodel/clsDataElement.h"
#include "datamodel/clsDataModel.h"
#include "frame/HartChannel.h"
#include "frame/SimulatedMvc340.h"
#include "interfaces/kpm/IPrivateGUI.h"
#include "kpm/CommObject.h"
#include "kpm/RuntimeContext.h"
#include "kpm/TransactionGroup.h"
#include "os/MessageLoop.h"
#include "support/CommunicationRecorders.h"
#include "support/ProgramFolder.h"

#include "base/DateTime.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testsupport::Finished;
using testsupport::RecordingDtmEvents;
using testsupport::RecordingProcess;
namespace sim = frame::sim;

// Bits 16 to 23 of the status flags hold the communication errors.
constexpr int32_t errorMask = 0xFF0000;
// The upper four of those bits, 20 to 23, hold the class of a refused command. A missing answer is
// reported as 0x10000 and so lies outside this mask.
constexpr int32_t commandErrorMask = 0xF00000;

// The thread's loop on a manual clock, set before the device starts to use it.
struct ManualLoop {
    // The member initializer has already made the clock when this body runs, although the member
    // is declared below. Time then stands still for the loop unless a test advances the clock.
    ManualLoop() { os::MessageLoop::current().setClock(clock); }
    std::shared_ptr<os::ManualClock> clock = std::make_shared<os::ManualClock>();
};

// Gives the data model the complete catalogue with fixed device data, so that the tests know which
// elements exist. The other hooks keep their defaults. The three busy retries set here are what
// the fault test has to exceed.
dtm::RuleHooks catalogueHooks() {
    dtm::RuleHooks hooks;
    hooks.CreateDataElements = [](kpm::DataSet& parameters, kpm::DTMContext&) {
        dtm::CreateDataElements(parameters, {.dtmName = "MVC340",
                                             .manufacturerId = 60,
                                             .deviceTypeId = 164,
                                             .versionText = "3.0.12",
                                             .deviceBusyRetries = "3",
                                             .checkTraceFileSize = {}});
    };
    return hooks;
}

// Links a runtime context and its data model to a simulated device, with the real channel between
// them. Nothing runs in the background: a request is only queued, and its effects appear once the
// test runs the message loop.
class DeviceTransferTest : public ::testing::Test {
protected:
    // The model is attached before it is created, and the elements exist only after CreateModel,
    // so the loop over them has to follow it. Communication and the frame's listener are connected
    // last, when the elements already hold their starting values.
    DeviceTransferTest() {
        context.setDataModel(&model);
        model.CreateModel(context);
        for (const auto& item : context.dataSet().Elements()) {
            item->InitNew("", context);
        }
        context.setSystemTag("FT-101");
        context.userInfo().setUserLevel(2);
        commObject.put_Active(true);
        manager().setCommObject(&commObject);
        manager().put_Communication(&channel);
        context.onlineParameterHandler().setDtmEvents(&frameEvents);
    }
    // Communication is ended and the channel taken away first, then the loop delivers what is
    // still queued while all receivers are alive. The model is declared after the context and
    // destroyed before it, so the context has to let go of it here.
    ~DeviceTransferTest() override {
        manager().TerminateCommunication();
        manager().put_Communication(nullptr);
        loop().runUntilIdle();
        context.setDataModel(nullptr);
    }

    static os::MessageLoop& loop() { return os::MessageLoop::current(); }
    kpm::RuntimeCommunicationManager& manager() { return context.communicationManager(); }
    // The result is dereferenced without a test, so the key has to exist in the catalogue.
    dtm::clsDataElement& at(const std::string& key) {
        return *dtm::element(context.dataSet(), key);
    }

    // Reads (or writes) the keys as one job under a new process id; its result.
    int32_t transfer(const std::vector<std::string>& keys, bool write = false) {
        // All requests added under this id form one job, and a new id keeps them apart from those
        // of an earlier transfer.
        const std::string id = kpm::newRuntimeId();
        for (const std::string& key : keys) {
            manager().AddDataExchangeRequest(at(key), write, id);
        }
        RecordingProcess process;
        EXPECT_TRUE(manager().ExecuteDataExchangeRequests(id, &process));
        // The job was only started above. The answers and the call that sets process.finished come
        // while the loop runs.
        loop().runUntilIdle();
        EXPECT_EQ(process.finished.size(), 1u);
        // -1 stands for a job that never reported its end, and it keeps the vector from being read
        // when it is empty.
        return process.finished.empty() ? -1 : process.finished[0].result;
    }

    // Every element's current value, by key.
    std::map<std::string, vb::Variant> values() {
        std::map<std::string, vb::Variant> all;
        for (const auto& item : context.dataSet().Elements()) {
            all[item->get_Name()] = item->get_TransientValue();
        }
        return all;
    }

    // The order of these members matters. The clock has to be in place before the device is built,
    // the folder before the device that uses its path, and the device before the channel that
    // refers to it.
    ManualLoop manualLoop;
    testsupport::ProgramFolder folder;
    frame::SimulatedMvc340 device{folder.path()};
    frame::HartChannel channel{device};
    kpm::RuntimeContext context;
    dtm::clsDataModel model{catalogueHooks()};
    kpm::CommObject commObject;
    RecordingDtmEvents frameEvents;
};

// A device variable and the element that carries it, with a value other than both defaults:
// the device's value as the device holds it, and the element's value as the DTM holds it.
struct Carried {
    const char* variable;
    sim::Value deviceValue;
    const char* key;
    vb::Variant elementValue;
};

// Checks the upload twice: with chosen values that must arrive, and then with a sweep over all
// uploaded fields.
TEST_F(DeviceTransferTest, anUploadLeavesEveryUploadedElementWithTheDevicesValue) {
    // One of each coding the uploaded commands use.
    const Carried carried[] = {
        {"tag", std::string("PUMP7"), "UC013/tag", vb::Variant("PUMP7")},
        {"descriptor", std::string("LINE 4 FLOW"), "UC013/descriptor", vb::Variant("LINE 4 FLOW")},
        {"message", std::string("PLANT A DOSING"), "message", vb::Variant("PLANT A DOSING")},
        {"damping", 7.5, "UC015/smoothed_flow_damping", vb::Variant(7.5f)},
        {"upper_range_value", 123.5, "UC015/flow_urv", vb::Variant(123.5f)},
        {"date", sim::HartDate{29, 3, 2019}, "UC013/date",
         vb::Variant(vb::dateFromParts(2019, 3, 29))},
        {"final_assembly_number", 703710.0, "final_assembly_number", vb::Variant(int32_t{703710})},
        {"empty_pipe_mode", 2.0, "CMD130/empty_pipe_mode", vb::Variant(uint8_t{2})},
        {"output_function_2", 19.0, "AO2_function", vb::Variant(uint8_t{19})},
        {"user_volume_text", std::string("GAL"), "CMD148/user_vol_text", vb::Variant("GAL")},
    };
    for (const Carried& c : carried) {
        // Only the device is changed, so an element that holds the new value afterwards can have
        // got it only from the upload. 7.5 and 123.5 have an exact single-precision form and can
        // be compared without tolerance.
        device.setVariable(c.variable, c.deviceValue);
    }

    // True means only that the upload was accepted. Whether it succeeded is heard later as an
    // event, which carries the system tag set by the fixture.
    ASSERT_TRUE(context.get_OnlineParameterHandler().UploadRequest("UP1", ""));
    loop().runUntilIdle();
    ASSERT_EQ(frameEvents.heard,
              (std::vector<RecordingDtmEvents::Heard>{{"upload", "FT-101", "UP1", true}}));

    for (const Carried& c : carried) {
        EXPECT_EQ(at(c.key).TransientValue, c.elementValue) << c.key;
    }

    // Every field that the uploaded commands carry holds what the device answered.
    int checked = 0;
    for (const auto& item : context.dataSet().Elements()) {
        if (!item->IsUploadParam(context)) {
            continue;
        }
        const dtm::clsDataElement& uploaded = dtm::element(*item);
        // A key that ends in a slash names a group, whose one command fills several members. A
        // single element is treated as a list of itself, so that both run through the same checks.
        const bool group = uploaded.Name.back() == '/';
        for (const auto& member : group ? context.dataSet().GroupItems(uploaded.Name)
                                        : std::vector<kpm::DataSet::ElementPtr>{item}) {
            const dtm::clsDataElement& field = dtm::element(*member);
            SCOPED_TRACE(field.Name);
            EXPECT_EQ(field.StatusFlags() & errorMask, 0);
            // Skips members that this answer does not fill: those with another read command, those
            // without a position in the answer and those without a value.
            if (field.HARTParamReadCommand != uploaded.HARTParamReadCommand ||
                field.ReadResponsePosition < 0 ||
                field.ValueType == dtm::ElementValueType::evtNone) {
                continue;
            }
            // A field that was never filled would have an empty device value, and the comparison
            // that follows would not reveal that by itself.
            EXPECT_FALSE(field.DeviceValue.isEmpty());
            EXPECT_EQ(field.TransientValue, field.DeviceValue);
            ++checked;
        }
    }
    // Without this lower bound the test would pass even if every field had been skipped.
    EXPECT_GT(checked, 100);
    EXPECT_FALSE(manager().CommunicationIsActive());
}

TEST_F(DeviceTransferTest, aDownloadOfEditedElementsLeavesTheDeviceHoldingThem) {
    // One of each coding the downloaded commands use.
    const Carried edited[] = {
        {"tag", std::string("NEWTAG"), "UC013/tag", vb::Variant("NEWTAG")},
        {"descriptor", std::string("NEW DESCRIPTOR"), "UC013/descriptor",
         vb::Variant("NEW DESCRIPTOR")},
        {"message", std::string("EDITED MESSAGE"), "message", vb::Variant("EDITED MESSAGE")},
        {"damping", 12.5, "UC015/smoothed_flow_damping", vb::Variant(12.5f)},
        {"date", sim::HartDate{15, 6, 2021}, "UC013/date",
         vb::Variant(vb::dateFromParts(2021, 6, 15))},
        {"final_assembly_number", 4660.0, "final_assembly_number", vb::Variant(int32_t{4660})},
        {"field_frequency", 3.0, "CMD146/field_frequency", vb::Variant(uint8_t{3})},
        {"output_function_2", 19.0, "AO2_function", vb::Variant(uint8_t{19})},
        {"user_volume_text", std::string("GAL"), "CMD148/user_vol_text", vb::Variant("GAL")},
    };
    for (const Carried& c : edited) {
        // Only the element changes here. The device keeps its old value until the download, so the
        // comparison at the end shows what was really sent.
        at(c.key).TransientValue = c.elementValue;
    }

    ASSERT_TRUE(context.get_OnlineParameterHandler().DownloadRequest("DOWN1", ""));
    loop().runUntilIdle();
    EXPECT_EQ(frameEvents.heard,
              (std::vector<RecordingDtmEvents::Heard>{{"download", "FT-101", "DOWN1", true}}));

    for (const Carried& c : edited) {
        EXPECT_EQ(device.variable(c.variable), c.deviceValue) << c.variable;
    }

    // The same through the one-off job of the download button.
    at("UC013/tag").TransientValue = vb::Variant("SECOND");
    // Writing the group sends all its members in one command, so the edited tag travels along
    // without being named.
    EXPECT_EQ(transfer({"UC013/"}, true), 0);
    EXPECT_EQ(device.text("tag"), "SECOND");
}

TEST_F(DeviceTransferTest, everyCommandOfTheCatalogueIsAnsweredWithoutError) {
    // Every element in each direction where it has a command, except the fields that travel
    // with their group's command: the device takes every request that the data model builds
    // from the factory values and answers in the layout the data model reads.
    const auto commandOf = [](const dtm::clsDataElement& e, bool write) {
        return write ? e.HARTParamWriteCommand : e.HARTParamReadCommand;
    };
    kpm::DataSet& dataSet = context.dataSet();
    // Kept for each direction separately, because a member may be read with its group and still
    // have a write command of its own.
    std::set<std::pair<std::string, bool>> withGroup;
    for (const auto& item : dataSet.Elements()) {
        const dtm::clsDataElement& group = dtm::element(*item);
        if (group.Name.back() != '/') {
            continue;
        }
        for (const auto& member : dataSet.GroupItems(group.Name)) {
            for (const bool write : {false, true}) {
                // GroupItems also lists the group itself, which must stay in the job. Two missing
                // commands compare equal as well and are entered, which does no harm because the
                // loop below leaves out negative commands anyway.
                if (member != item &&
                    commandOf(dtm::element(*member), write) == commandOf(group, write)) {
                    withGroup.insert({member->get_Name(), write});
                }
            }
        }
    }
    // One id for all requests makes them a single job with a single result.
    const std::string id = kpm::newRuntimeId();
    std::vector<std::string> sent;
    std::set<int16_t> commands;
    for (const auto& item : dataSet.Elements()) {
        const dtm::clsDataElement& e = dtm::element(*item);
        for (const bool write : {false, true}) {
            if (commandOf(e, write) >= 0 && !withGroup.contains({e.Name, write})) {
                manager().AddDataExchangeRequest(*item, write, id);
                sent.push_back(e.Name);
                commands.insert(commandOf(e, write));
            }
        }
    }
    RecordingProcess process;
    ASSERT_TRUE(manager().ExecuteDataExchangeRequests(id, &process));
    loop().runUntilIdle();

    EXPECT_EQ(process.finished, (std::vector<Finished>{{id, 0}}));
    // As many transactions as requests: none was repeated because of an error, and none was merged
    // with another.
    EXPECT_EQ(device.requests().size(), sent.size());
    // The set counts a command once even if many elements use it. The number has to follow any
    // change of the catalogue.
    EXPECT_EQ(commands.size(), 57u); // every command of the catalogue
    for (const std::string& key : sent) {
        const bool group = key.back() == '/';
        for (const auto& member :
             group ? context.dataSet().GroupItems(key)
                   : std::vector<kpm::DataSet::ElementPtr>{context.dataSet().Item(key)}) {
            // The one device command without a value but with a response position is marked
            // unreadable by every answer.
            const int32_t expected = member->get_Name() == "CC136" ? 0x500000 : 0;
            EXPECT_EQ(member->get_StatusFlags() & errorMask, expected) << member->get_Name();
        }
    }
}

// The request is added only once. Executing the group again has to repeat it, and the answers have
// to come from the device each time.
TEST_F(DeviceTransferTest, aGroupsJobExecutedTwiceWithoutNewRequestsReadsTwice) {
    kpm::TransactionGroup group;
    group.Init(context);
    // The group shares the connection that the instance opened.
    ASSERT_TRUE(context.get_CommunicationManager().Connect());
    ASSERT_EQ(group.OpenConnection(), kpm::TransactionGroup::connectionOpened);
    group.AddDataExchangeRequest(at("UC015/"), false);
    RecordingProcess callback;

    device.setVariable("upper_range_value", 200.0);
    // 0 says that the job was started. Its own result reaches the callback when the loop runs.
    ASSERT_EQ(group.ExecuteDataExchangeRequests(&callback, false, false), 0);
    loop().runUntilIdle();
    EXPECT_EQ(at("UC015/flow_urv").TransientValue, vb::Variant(200.0f));

    // The value differs from the first read, so an answer kept from before would be noticed.
    device.setVariable("upper_range_value", 250.0);
    ASSERT_EQ(group.OpenConnection(), kpm::TransactionGroup::connectionAlreadyHeld);
    ASSERT_EQ(group.ExecuteDataExchangeRequests(&callback, false, false), 0);
    loop().runUntilIdle();
    EXPECT_EQ(at("UC015/flow_urv").TransientValue, vb::Variant(250.0f));

    size_t reads = 0;
    for (const auto& request : device.requests()) {
        reads += request.command == 15 ? 1 : 0;
    }
    EXPECT_EQ(reads, 2u);
    ASSERT_EQ(callback.finished.size(), 2u);
    EXPECT_EQ(callback.finished[0].result, 0);
    EXPECT_EQ(callback.finished[1].result, 0);
    // The group gives up its share before the instance closes the connection.
    group.Terminate();
    context.get_CommunicationManager().Disconnect();
}

// Each fault runs through the same steps: a good read as the starting point, a changed device
// value, the faulty read and then a clean one. The old value has to survive the fault and the
// error bits have to vanish with the next success.
TEST_F(DeviceTransferTest, aFaultEndsTheTransferChangesNothingElseAndClearsOnTheNextOne) {
    struct Case {
        const char* what;
        std::function<void()> inject;
        bool linkFails;            // the caller hears a non-zero result
        int32_t groupError;        // the error bits the group node carries
        bool fieldsKeepTheirValue; // the fields behind the fault keep what they held
    };
    // A command that the device refuses still counts as a finished transfer with result 0; only
    // the missing answer gives a non-zero one. The refusal shows in the group's flags as a class
    // in the upper four bits: code 64 becomes 0x100000, code 16 becomes 0x300000 and code 1 falls
    // into the remaining class 0xF00000. Five busy answers outlast the three retries.
    const Case cases[] = {
        {"busy beyond the retries", [&] { device.injectBusy(5); }, false, 0x200000, true},
        {"no answer", [&] { device.injectNoAnswer(15); }, true, 0x10000, true},
        {"not implemented (64)", [&] { device.injectResponseCode(15, 64); }, false, 0x100000, true},
        {"access denied (16)", [&] { device.injectResponseCode(15, 16); }, false, 0x300000, true},
        {"invalid selection (2)", [&] { device.injectResponseCode(15, 2); }, false, 0x400000, true},
        {"too few bytes (5)", [&] { device.injectResponseCode(15, 5); }, false, 0x500000, true},
        {"device-specific (6)", [&] { device.injectResponseCode(15, 6); }, false, 0x600000, true},
        {"command-specific (8)", [&] { device.injectResponseCode(15, 8); }, false, 0x700000, true},
        {"other (1)", [&] { device.injectResponseCode(15, 1); }, false, 0xF00000, true},
        {"short data", [&] { device.injectShortData(15, 3); }, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device.setVariable("upper_range_value", 100.0);
        ASSERT_EQ(transfer({"UC015/"}), 0);
        ASSERT_EQ(at("UC015/flow_urv").TransientValue, vb::Variant(100.0f));
        // The device now differs from the element, so a faulty answer that was stored by mistake
        // would show up as 123.5 instead of 100.
        device.setVariable("upper_range_value", 123.5);
        std::map<std::string, vb::Variant> before = values();

        c.inject();
        EXPECT_EQ(transfer({"UC015/"}) != 0, c.linkFails);
        EXPECT_EQ(at("UC015/").StatusFlags() & errorMask, c.groupError);
        if (c.fieldsKeepTheirValue) {
            EXPECT_EQ(at("UC015/flow_urv").TransientValue, vb::Variant(100.0f));
        }
        if (c.groupError == 0) { // short data: the fields beyond the data carry the class
            EXPECT_EQ(at("UC015/flow_urv").StatusFlags() & commandErrorMask, 0x500000);
        }
        std::map<std::string, vb::Variant> after = values();
        for (const auto& [key, value] : before) {
            // Leaves out the group that was read and DevState, because a HART answer also carries
            // the device's status. All other elements have to be untouched by the fault.
            if (key.rfind("UC015/", 0) != 0 && key != "DevState") {
                // A key that had disappeared would be created here as Empty and so differ from the
                // value before.
                EXPECT_EQ(after[key], value) << key;
            }
        }

        // Removes what is left of the fault, so that neither the clean read nor the next case
        // meets it.
        device.clearFaults();
        EXPECT_EQ(transfer({"UC015/"}), 0);
        EXPECT_EQ(at("UC015/").StatusFlags() & errorMask, 0);
        EXPECT_EQ(at("UC015/flow_urv").StatusFlags() & errorMask, 0);
        EXPECT_EQ(at("UC015/flow_urv").TransientValue, vb::Variant(123.5f));
    }
}

TEST_F(DeviceTransferTest, anUploadWithAFaultTellsTheFrameItFailedAndTheNextSucceeds) {
    // The fault covers all commands, so it does not matter which one the upload sends first. The
    // request is accepted all the same, and the failure is heard only through the event.
    device.injectNoAnswer(frame::everyCommand);
    ASSERT_TRUE(context.get_OnlineParameterHandler().UploadRequest("UP1", ""));
    loop().runUntilIdle();
    device.clearFaults();
    ASSERT_TRUE(context.get_OnlineParameterHandler().UploadRequest("UP2", ""));
    loop().runUntilIdle();

    EXPECT_EQ(frameEvents.heard,
              (std::vector<RecordingDtmEvents::Heard>{{"upload", "FT-101", "UP1", false},
                                                      {"upload", "FT-101", "UP2", true}}));
}

// What a transfer left in one element, and what the windows heard of it.
struct ElementResult {
    std::string key;
    vb::Variant transient;
    vb::Variant device;
    int32_t flags = 0;
    uint8_t unit = 0;
    int16_t deviceStatus = 0;
    std::string commandError;
    friend bool operator==(const ElementResult&, const ElementResult&) = default;
};

// Everything a window hears, in order.
class ListeningWindow final : public kpm::IPrivateGUI {
public:
    bool CloseGUI() override { return true; }
    void LockStateChanged(bool) override {}
    void ParameterChanged(kpm::IPrivateDataElement& pda) override {
        heard.push_back(pda.get_Name());
    }
    void ParameterSetChanged() override { heard.push_back("set changed"); }
    void ValidateParameters() override {}
    void SetLanguage(int32_t) override {}

    std::vector<std::string> heard;
};

// Compares an upload, which may use one answer for several elements, with a job that sends each
// read separately. Both have to leave the same values and the same notifications.
class SharedUploadAnswers : public DeviceTransferTest {
protected:
    SharedUploadAnswers() { context.guiManager().RegisterGUI("WINDOW", &window, true); }
    // The window is a member of this class and is gone before the base destructor runs the loop
    // once more, so it has to be unregistered here.
    ~SharedUploadAnswers() override { context.guiManager().UnregisterGUI("WINDOW"); }

    // A new instance in the same context, as the fixture starts one.
    void restart() {
        model.CreateModel(context);
        for (const auto& item : context.dataSet().Elements()) {
            item->InitNew("", context);
        }
        window.heard.clear();
    }

    std::vector<std::string> uploadKeys() {
        std::vector<std::string> keys;
        for (const auto& item : context.dataSet().Elements()) {
            if (item->IsUploadParam(context)) {
                keys.push_back(item->get_Name());
            }
        }
        return keys;
    }

    std::vector<ElementResult> results() {
        std::vector<ElementResult> all;
        for (const auto& item : context.dataSet().Elements()) {
            const dtm::clsDataElement& e = dtm::element(*item);
            all.push_back({e.Name, e.TransientValue, e.DeviceValue, e.StatusFlags(), e.nUnit,
                           e.DeviceStatus, e.CmdErr});
        }
        return all;
    }

    // The upload; the transactions it sent to the device.
    std::size_t upload(const std::string& id) {
        // The device's list grows through the whole test, so the size before the upload is
        // subtracted.
        const std::size_t before = device.requests().size();
        EXPECT_TRUE(context.get_OnlineParameterHandler().UploadRequest(id, ""));
        loop().runUntilIdle();
        return device.requests().size() - before;
    }

    // The same reads as one job of the communication, which sends every read; the number of
    // distinct requests among them.
    std::size_t separateReads() {
        const std::size_t before = device.requests().size();
        EXPECT_EQ(transfer(uploadKeys()), kpm::jobSucceeded);
        const std::vector<frame::SimulatedMvc340::Request> sent(
            device.requests().begin() + static_cast<std::ptrdiff_t>(before),
            device.requests().end());
        EXPECT_EQ(sent.size(), uploadKeys().size());
        // Two reads are the same only if both command and data bytes agree, since one command can
        // ask for different things through its data.
        std::set<std::pair<uint8_t, std::vector<uint8_t>>> distinct;
        for (const auto& request : sent) {
            distinct.insert({request.command, request.data});
        }
        return distinct.size();
    }

    void expectSameResults(const std::vector<ElementResult>& shared,
                           const std::vector<ElementResult>& separate) {
        // The sizes are compared first because the loop indexes both lists with the same number.
        ASSERT_EQ(shared.size(), separate.size());
        for (std::size_t i = 0; i < shared.size(); ++i) {
            SCOPED_TRACE(separate[i].key);
            EXPECT_EQ(shared[i], separate[i]);
        }
    }

    ListeningWindow window;
};

TEST_F(SharedUploadAnswers, readsWithTheSameRequestAreAskedOnceAndEachElementGetsItsOwnResult) {
    // The manual clock stands still: the device's flow and totalizers do not move between the
    // two transfers.
    const std::size_t distinct = separateReads();
    const std::vector<ElementResult> separate = results();
    const std::vector<std::string> separateHeard = window.heard;
    // If no request occurred twice, the upload would have nothing to share and the test would
    // prove nothing.
    ASSERT_LT(distinct, uploadKeys().size()) << "the catalogue repeats some reads";

    restart();
    EXPECT_EQ(upload("UP1"), distinct);
    EXPECT_EQ(frameEvents.heard.back(),
              (RecordingDtmEvents::Heard{"upload", "FT-101", "UP1", true}));
    expectSameResults(results(), separate);
    // An element that is filled from a shared answer still has to be announced, and in the same
    // order as with its own read.
    EXPECT_EQ(window.heard, separateHeard);

    // Nothing is kept from one upload to the next.
    EXPECT_EQ(upload("UP2"), distinct);
}

TEST_F(SharedUploadAnswers, aFailedOrShortAnswerIsNotReusedAndTheNextReadAsksTheDevice) {
    // The pulse value P is read with the request of its group's command 142, which the upload
    // reads first.
    ASSERT_EQ(at("CMD159/pulse_value_P").HARTParamReadCommand, 142);
    const std::size_t distinct = separateReads();
    const ElementResult separate = [&] {
        for (const ElementResult& r : results()) {
            if (r.key == "CMD159/pulse_value_P") {
                return r;
            }
        }
        // Reached only if the element is missing. The empty key then makes the comparisons below
        // fail.
        return ElementResult{};
    }();
    struct Case {
        const char* name;
        std::function<void()> inject;
    };
    // The fault hits the first answer to command 142, the one for the group. The later read for
    // the pulse value gets a normal answer.
    const Case cases[] = {
        {"a short answer", [&] { device.injectShortData(142, 2); }},
        {"a refused command", [&] { device.injectResponseCode(142, 6); }},
        {"a busy device", [&] { device.injectResponseCode(142, 32); }},
    };
    int uploads = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        c.inject();
        // The one extra transaction is the second request with command 142. A failed answer that
        // was shared would leave the count at the number of distinct requests.
        EXPECT_EQ(upload("UP" + std::to_string(++uploads)), distinct + 1);
        for (const ElementResult& r : results()) {
            if (r.key == "CMD159/pulse_value_P") {
                // The element has to look as if it had been read alone, without error bits or a
                // status left over from the group's failed read.
                EXPECT_EQ(r, separate);
            }
        }
    }
}

} // namespace
