// Uploads, downloads and jobs through the runtime's context and the data model with the whole
// catalogue, over the frame's HART channel to the simulated MVC340.

#include "catalogue/CreateDataElements.h"
#include "datamodel/RuleHooks.h"
#include "datamodel/clsDataElement.h"
#include "datamodel/clsDataModel.h"
#include "frame/HartChannel.h"
#include "frame/SimulatedMvc340.h"
#include "kpm/CommObject.h"
#include "kpm/RuntimeContext.h"
#include "kpm/TransactionGroup.h"
#include "os/MessageLoop.h"
#include "support/CommunicationRecorders.h"
#include "support/ProgramFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testsupport::Finished;
using testsupport::RecordingDtmEvents;
using testsupport::RecordingProcess;

constexpr int32_t errorMask = 0xFF0000;
constexpr int32_t commandErrorMask = 0xF00000;

// The thread's loop on a manual clock, set before the device starts to use it.
struct ManualLoop {
    ManualLoop() { os::MessageLoop::current().setClock(clock); }
    std::shared_ptr<os::ManualClock> clock = std::make_shared<os::ManualClock>();
};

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

class DeviceTransferTest : public ::testing::Test {
protected:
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
    ~DeviceTransferTest() override {
        manager().TerminateCommunication();
        manager().put_Communication(nullptr);
        loop().runUntilIdle();
        context.setDataModel(nullptr);
    }

    static os::MessageLoop& loop() { return os::MessageLoop::current(); }
    kpm::RuntimeCommunicationManager& manager() { return context.communicationManager(); }
    dtm::clsDataElement& at(const std::string& key) {
        return *dtm::element(context.dataSet(), key);
    }

    // Reads (or writes) the keys as one job under a new process id; its result.
    int32_t transfer(const std::vector<std::string>& keys, bool write = false) {
        const std::string id = kpm::newRuntimeId();
        for (const std::string& key : keys) {
            manager().AddDataExchangeRequest(at(key), write, id);
        }
        RecordingProcess process;
        EXPECT_TRUE(manager().ExecuteDataExchangeRequests(id, &process));
        loop().runUntilIdle();
        EXPECT_EQ(process.finished.size(), 1u);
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

    ManualLoop manualLoop;
    testsupport::ProgramFolder folder;
    frame::SimulatedMvc340 device{folder.path()};
    frame::HartChannel channel{device};
    kpm::RuntimeContext context;
    dtm::clsDataModel model{catalogueHooks()};
    kpm::CommObject commObject;
    RecordingDtmEvents frameEvents;
};

TEST_F(DeviceTransferTest, AnUploadLeavesEveryUploadedElementWithTheDevicesValue) {
    device.setVariable("tag", std::string("PUMP7"));
    device.setVariable("descriptor", std::string("LINE 4 FLOW"));
    device.setVariable("message", std::string("PLANT A DOSING"));
    device.setVariable("damping", 7.5);
    device.setVariable("upper_range_value", 123.5);

    ASSERT_TRUE(context.get_OnlineParameterHandler().UploadRequest("UP1", ""));
    loop().runUntilIdle();
    ASSERT_EQ(frameEvents.heard,
              (std::vector<RecordingDtmEvents::Heard>{{"upload", "FT-101", "UP1", true}}));

    EXPECT_EQ(at("UC013/tag").TransientValue, vb::Variant("PUMP7"));
    EXPECT_EQ(at("UC013/descriptor").TransientValue, vb::Variant("LINE 4 FLOW"));
    EXPECT_EQ(at("message").TransientValue, vb::Variant("PLANT A DOSING"));
    EXPECT_EQ(at("UC015/smoothed_flow_damping").TransientValue, vb::Variant(7.5f));
    EXPECT_EQ(at("UC015/flow_urv").TransientValue, vb::Variant(123.5f));

    // Every field that the uploaded commands carry holds what the device answered.
    int checked = 0;
    for (const auto& item : context.dataSet().Elements()) {
        if (!item->IsUploadParam(context)) {
            continue;
        }
        const dtm::clsDataElement& uploaded = dtm::element(*item);
        const bool group = uploaded.Name.back() == '/';
        for (const auto& member : group ? context.dataSet().GroupItems(uploaded.Name)
                                        : std::vector<kpm::DataSet::ElementPtr>{item}) {
            const dtm::clsDataElement& field = dtm::element(*member);
            SCOPED_TRACE(field.Name);
            EXPECT_EQ(field.StatusFlags() & errorMask, 0);
            if (field.HARTParamReadCommand != uploaded.HARTParamReadCommand ||
                field.ReadResponsePosition < 0 ||
                field.ValueType == dtm::ElementValueType::evtNone) {
                continue;
            }
            EXPECT_FALSE(field.DeviceValue.isEmpty());
            EXPECT_EQ(field.TransientValue, field.DeviceValue);
            ++checked;
        }
    }
    EXPECT_GT(checked, 100);
    EXPECT_FALSE(manager().CommunicationIsActive());
}

TEST_F(DeviceTransferTest, ADownloadOfEditedElementsLeavesTheDeviceHoldingThem) {
    at("UC013/tag").TransientValue = vb::Variant("NEWTAG");
    at("UC013/descriptor").TransientValue = vb::Variant("NEW DESCRIPTOR");
    at("message").TransientValue = vb::Variant("EDITED MESSAGE");
    at("UC015/smoothed_flow_damping").TransientValue = vb::Variant(12.5f);

    ASSERT_TRUE(context.get_OnlineParameterHandler().DownloadRequest("DOWN1", ""));
    loop().runUntilIdle();
    ASSERT_EQ(frameEvents.heard.size(), 1u);
    EXPECT_EQ(frameEvents.heard[0].what, "download");
    EXPECT_EQ(frameEvents.heard[0].invokeId, "DOWN1");

    EXPECT_EQ(device.text("tag"), "NEWTAG");
    EXPECT_EQ(device.text("descriptor"), "NEW DESCRIPTOR");
    EXPECT_EQ(device.text("message"), "EDITED MESSAGE");
    EXPECT_DOUBLE_EQ(device.number("damping"), 12.5);

    // The same through the one-off job of the download button.
    at("UC013/tag").TransientValue = vb::Variant("SECOND");
    EXPECT_EQ(transfer({"UC013/"}, true), 0);
    EXPECT_EQ(device.text("tag"), "SECOND");
}

TEST_F(DeviceTransferTest, AGroupsJobExecutedTwiceWithoutNewRequestsReadsTwice) {
    kpm::TransactionGroup group;
    group.Init(context);
    ASSERT_EQ(group.OpenConnection(), kpm::TransactionGroup::connectionOpened);
    group.AddDataExchangeRequest(at("UC015/"), false);
    RecordingProcess callback;

    device.setVariable("upper_range_value", 200.0);
    ASSERT_EQ(group.ExecuteDataExchangeRequests(&callback, false, false), 0);
    loop().runUntilIdle();
    EXPECT_EQ(at("UC015/flow_urv").TransientValue, vb::Variant(200.0f));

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
    group.Terminate();
}

TEST_F(DeviceTransferTest, AFaultEndsTheTransferChangesNothingElseAndClearsOnTheNextOne) {
    struct Case {
        const char* what;
        std::function<void()> inject;
        bool linkFails;            // the caller hears a non-zero result
        int32_t groupError;        // the error bits the group node carries
        bool fieldsKeepTheirValue; // the fields behind the fault keep what they held
    };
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
            if (key.rfind("UC015/", 0) != 0 && key != "DevState") {
                EXPECT_EQ(after[key], value) << key;
            }
        }

        device.clearFaults();
        EXPECT_EQ(transfer({"UC015/"}), 0);
        EXPECT_EQ(at("UC015/").StatusFlags() & errorMask, 0);
        EXPECT_EQ(at("UC015/flow_urv").StatusFlags() & errorMask, 0);
        EXPECT_EQ(at("UC015/flow_urv").TransientValue, vb::Variant(123.5f));
    }
}

TEST_F(DeviceTransferTest, AnUploadWithAFaultTellsTheFrameItFailedAndTheNextSucceeds) {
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

} // namespace
