#pragma once

#include "CommandLine.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace dtm {
class DtmLibrary;
}
namespace fdt {
class IFdtCommunication;
}
namespace frame {
class RecordingContainer;
}
namespace kpm {
class DTMContext;
class MessagePresenter;
} // namespace kpm
namespace os {
class Object;
}

namespace dtmframe::gui {

// What the window host is given of the frame session that runs it: the started device
// instance and the frame's parts around it. Everything here belongs to the message loop's
// thread.
struct GuiFrame {
    // The instance's DTMMain (its FDT interfaces are asked of it) and its context.
    std::shared_ptr<os::Object> dtm;
    kpm::DTMContext* context = nullptr;
    // The library that made it; windows are created from it by their ProgID.
    const dtm::DtmLibrary* library = nullptr;
    // The frame's container of the instance: it hears the end of uploads and downloads.
    frame::RecordingContainer* container = nullptr;
    // The presenter the session had before the host took over; it is given back at the end.
    kpm::MessagePresenter* sessionPresenter = nullptr;
    // The frame's channel to the device. The host hands it to the DTM, offline at the start
    // and after a disconnect (withoutConnecting) and connecting on the user's connect, and
    // takes it back; it has ended the communication again before it returns.
    fdt::IFdtCommunication* channel = nullptr;
    // Calls onTransaction with the count of every transaction sent from now on (from 1);
    // an empty function stops the counting.
    std::function<void(std::function<void(int)> onTransaction)> countTransactions;
    // Runs assign while the channel refuses connect requests: the host hands the DTM the
    // channel that way, so that the DTM has it without the connection it would open at once
    // and stays offline until the user, or one of its windows, connects.
    std::function<void(const std::function<void()>& assign)> withoutConnecting;
    // Stores the instance in the project and writes the project file.
    std::function<void()> saveProject;
    std::filesystem::path projectFile;
    // The device the frame talks to, as the user named it ("simulated MVC340, busy=2").
    std::string deviceText;
    // Why the last connection never stood ("no answer at polling address 5"), for a
    // connection that ended without going online; "" when nothing is known.
    std::function<std::string()> connectionFailure;
    // How many values were edited and not downloaded, also in earlier runs: what an upload
    // would replace.
    std::function<int()> editsNotDownloaded;
};

struct GuiOptions {
    uint16_t port = 0; // 0: a free port
    int32_t languageId = 1033;
    int32_t userLevel = 2;
};

// The device that --device names, as the pages show it: "simulated MVC340" and its options.
std::string deviceText(const std::vector<DeviceOption>& options);

// Serves the device instance and its windows to a browser on this machine until the user ends
// the program (Ctrl+C); prints the address to open on out. Answers the exit code.
int runGui(GuiFrame& frame, const GuiOptions& options, std::ostream& out, std::ostream& err);

} // namespace dtmframe::gui
