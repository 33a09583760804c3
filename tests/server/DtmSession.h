#pragma once

#include "frame/DtmLibrary.h"
#include "frame/HartChannel.h"
#include "frame/RecordingContainer.h"
#include "frame/SimulatedMvc340.h"
#include "interfaces/fdt/IDtm.h"
#include "interfaces/fdt/IDtmInformation.h"
#include "interfaces/fdt/IDtmOnlineParameter.h"
#include "interfaces/fdt/IDtmParameter.h"
#include "interfaces/fdt/IPersistPropertyBag.h"
#include "interfaces/kpm/DTMContext.h"
#include "os/MessageLoop.h"
#include "support/ProgramFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace servertest {

// The built library, loaded for one test.
inline dtm::DtmLibrary loadBuiltLibrary() {
    return dtm::DtmLibrary(DTM_LIBRARY_FILE);
}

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
    // The frame's container; it refuses to save, as the tests save the instance themselves.
    frame::RecordingContainer m_events;
};

} // namespace servertest
