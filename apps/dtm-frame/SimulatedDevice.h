#pragma once

#include "CommandLine.h"
#include "frame/SimulatedMvc340.h"
#include "os/MessageLoop.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace dtmframe {

// The simulated MVC340 that --device describes: "password=N" (the write-protection password),
// and the faults "busy=N", "code=CMD:CODE[:COUNT]" (refused), "warning=CMD:CODE[:COUNT]"
// (executed), "short=CMD:BYTES[:COUNT]", "no-answer=CMD[:COUNT]" and "delay=MS"; CMD is a
// command number or "all". UsageError for an unknown or malformed option.
std::unique_ptr<frame::SimulatedMvc340>
makeSimulatedDevice(const std::vector<DeviceOption>& options,
                    const std::filesystem::path& programFolder, os::MessageLoop& loop);

// The help lines of the device options.
std::string deviceOptionsText();

} // namespace dtmframe
