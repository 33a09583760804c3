#pragma once

#include "CommandLine.h"
#include "frame/SimulatedMvc340.h"
#include "os/MessageLoop.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dtmframe {

// The simulated MVC340 that --device describes: "password=N" (the write-protection password),
// and the faults "busy=N", "code=CMD:CODE[:COUNT]" (refused), "warning=CMD:CODE[:COUNT]"
// (executed), "short=CMD:BYTES[:COUNT]", "no-answer=CMD[:COUNT]" and "delay=MS"; CMD is a
// command number or "all"; "state=FILE" starts the device with the variables kept in FILE (when
// it exists). UsageError for an unknown or malformed option, std::runtime_error for a state
// file that cannot be read.
std::unique_ptr<frame::SimulatedMvc340>
makeSimulatedDevice(const std::vector<DeviceOption>& options,
                    const std::filesystem::path& programFolder, os::MessageLoop& loop);

// The file of the "state=FILE" option; none without one.
std::optional<std::filesystem::path> deviceStateFile(const std::vector<DeviceOption>& options);
// Keeps the device's variables in file, replacing it whole; frame::ProjectFileError when that
// fails.
void saveDeviceState(frame::SimulatedMvc340& device, const std::filesystem::path& file);

// The help lines of the device options.
std::string deviceOptionsText();

} // namespace dtmframe
