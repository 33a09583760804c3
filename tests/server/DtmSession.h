#pragma once

#include "frame/HartChannel.h"
#include "frame/SimulatedMvc340.h"
#include "interfaces/fdt/IDtm.h"
#include "interfaces/fdt/IDtmEvents.h"
#include "interfaces/fdt/IDtmInformation.h"
#include "interfaces/fdt/IDtmOnlineParameter.h"
#include "interfaces/fdt/IDtmParameter.h"
#include "interfaces/fdt/IFdtContainer.h"
#include "interfaces/fdt/IPersistPropertyBag.h"
#include "interfaces/kpm/DTMContext.h"
#include "os/MessageLoop.h"
#include "server/DtmLibrary.h"
#include "support/ProgramFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace servertest {

// The built library, loaded for one test.
inline dtm::DtmLibrary loadBuiltLibrary() {
    return dtm::DtmLibrary(DTM_LIBRARY_FILE);
}

// A container that records what the device type manager reports back.
class EventRecorder final : public fdt::IFdtContainer, public fdt::IDtmEvents {
public:
    bool SaveRequest(const std::string&) override {
        ++saveRequests;
        return false;
    }
    void OnDownloadFinished(const std::string&, const std::string& invokeId,
                            bool success) override {
        finished[invokeId] = success;
    }
    void OnPreparedToRelease(const std::string&) override { preparedToRelease = true; }
    void OnPreparedToReleaseCommunication(const std::string&) override {
        communicationReleased = true;
    }
    void OnPrint(const std::string&, const std::string&) override {}
    void OnUploadFinished(const std::string&, const std::string& invokeId, bool success) override {
        finished[invokeId] = success;
    }

    std::map<std::string, bool> finished;
    int saveRequests = 0;
    bool preparedToRelease = false;
    bool communicationReleased = false;
};

// One DTMMain created by ProgID from the loaded library, with its FDT interfaces.
struct DtmInstance {
    std::shared_ptr<os::Object> object;
    fdt::IDtm* dtm = nullptr;
    fdt::IDtmInformation* information = nullptr;
    fdt::IDtmParameter* parameters = nullptr;
    fdt::IDtmOnlineParameter* online = nullptr;
    fdt::IPersistPropertyBag* persistence = nullptr;
    kpm::DTMContext* context = nullptr;
};

// The library loaded, a private program folder, the simulated device behind the frame's HART
// channel, and the message loop that drives them.
class DtmSessionTest : public ::testing::Test {
protected:
    DtmSessionTest();

    DtmInstance createDtm();
    // Environment, a new instance of the served device type (or the stored one), user and
    // language, as the frame starts an instance.
    void startNew(DtmInstance& instance);
    // Runs the loop until done answers true; false after timeout.
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // Starts an upload or download and waits for its end; the outcome reported.
    std::optional<bool> transfer(DtmInstance& instance, bool upload);
    // Changes an element as a window's user edit does.
    void userEdit(DtmInstance& instance, const std::string& key, const vb::Variant& value);
    // Ends the communication and releases the instance as the frame does.
    void release(DtmInstance& instance);

    os::MessageLoop& m_loop = os::MessageLoop::current();
    dtm::DtmLibrary m_library = loadBuiltLibrary();
    testsupport::ProgramFolder m_folder;
    std::unique_ptr<frame::SimulatedMvc340> m_device;
    std::unique_ptr<frame::HartChannel> m_channel;
    EventRecorder m_events;
};

} // namespace servertest
