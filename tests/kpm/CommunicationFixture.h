#pragma once

// The runtime's communication over the frame's HART channel to a scripted device, with the
// data model over the small catalogue: what the device receives, what it answers and when is
// the test's, and every completion is recorded.

#include "datamodel/RuleHooks.h"
#include "datamodel/clsDataElement.h"
#include "datamodel/clsDataModel.h"
#include "frame/HartChannel.h"
#include "frame/ScriptedDevice.h"
#include "kpm/CommObject.h"
#include "kpm/RuntimeContext.h"
#include "kpm/RuntimeHARTTransaction.h"
#include "kpm/TransactionGroup.h"
#include "os/MessageLoop.h"
#include "support/CommunicationRecorders.h"
#include "support/SmallCatalogue.h"

#include "base/Convert.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace commtest {

using namespace std::chrono_literals;
using Request = frame::ScriptedDevice::Request;

using testsupport::Finished;
using testsupport::RecordingProcess;

// The owner's side of the identity check: counts the checks and refuses when told.
class IdentityCheck : public kpm::CommObjectEvents {
public:
    bool refuse = false;
    int checks = 0;

    void ConnectionIsValidated(bool& bCancel) override {
        ++checks;
        if (refuse) {
            bCancel = true;
        }
    }
};

class CommunicationFixture : public ::testing::Test {
protected:
    CommunicationFixture() {
        loop().setClock(clock);
        context.setDataModel(&model);
        model.CreateModel(context);
        for (const auto& item : context.dataSet().Elements()) {
            item->InitNew("", context);
        }
        device.setIdentity(frame::DeviceIdentity{60, 164, 0x1234, "MVC340"});
        commObject.put_Active(true);
        commObject.setEvents(&identity);
        manager().setCommObject(&commObject);
        manager().put_Communication(&channel);
    }
    ~CommunicationFixture() override {
        manager().TerminateCommunication();
        manager().put_Communication(nullptr);
        loop().runUntilIdle();
        context.setDataModel(nullptr);
    }

    static os::MessageLoop& loop() { return os::MessageLoop::current(); }
    kpm::RuntimeCommunicationManager& manager() { return context.communicationManager(); }
    kpm::RuntimeOnlineParameterHandler& handler() { return context.onlineParameterHandler(); }

    // Runs the loop until nothing is ready, moving the clock on by step each round, for as
    // long as the device delays its answers.
    void run(std::chrono::milliseconds step = 0ms, int rounds = 1) {
        loop().runUntilIdle();
        for (int round = 0; round < rounds; ++round) {
            clock->advance(step);
            loop().runUntilIdle();
        }
    }

    // Runs action once, after delay on the loop.
    static void afterDelay(std::chrono::milliseconds delay, std::function<void()> action) {
        auto id = std::make_shared<os::TimerId>(0);
        *id = loop().setTimer(delay, [id, action] {
            loop().killTimer(*id);
            action();
        });
    }

    dtm::clsDataElement& at(const std::string& key) {
        return *dtm::element(context.dataSet(), key);
    }

    // The request that the data model builds for key in that direction.
    Request built(const std::string& key, bool write) {
        kpm::RuntimeHARTTransaction transaction;
        EXPECT_TRUE(model.BuildTransactionRequest(context, transaction, write, at(key))) << key;
        return {
            static_cast<uint8_t>(vb::CLng(transaction.get_CommandNumber(), vb::Locale::english())),
            transaction.get_RequestData()};
    }

    // A device answer with response code 0 carrying the bytes of key's write request, which
    // is also a full read answer of the small catalogue's groups.
    frame::HartAnswer fullAnswer(const std::string& key, uint8_t deviceStatus = 0) {
        return {0, deviceStatus, built(key, true).data, 0ms};
    }

    // Queues the requests under a new process id and starts them; the id.
    std::string startProcess(const std::vector<std::pair<std::string, bool>>& requests) {
        const std::string id = kpm::newRuntimeId();
        for (const auto& [key, write] : requests) {
            EXPECT_TRUE(manager().AddDataExchangeRequest(at(key), write, id));
        }
        EXPECT_TRUE(manager().ExecuteDataExchangeRequests(id, &process));
        return id;
    }

    std::shared_ptr<os::ManualClock> clock = std::make_shared<os::ManualClock>();
    frame::ScriptedDevice device;
    frame::HartChannel channel{device, loop()};
    kpm::RuntimeContext context;
    dtm::clsDataModel model{makeHooks()};
    IdentityCheck identity;
    kpm::CommObject commObject;
    RecordingProcess process;

private:
    static dtm::RuleHooks makeHooks() {
        dtm::RuleHooks hooks;
        hooks.CreateDataElements = [](kpm::DataSet& parameters, kpm::DTMContext&) {
            testsupport::CreateSmallCatalogue(parameters);
        };
        return hooks;
    }
};

} // namespace commtest
