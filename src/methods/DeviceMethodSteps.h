#pragma once

#include "methods/MethodEngine.h"

#include <cstdint>
#include <vector>

namespace dtm {

// The steps of the four methods that talk to the device, as the engine's tables: row i is
// step i. A row without a text key keeps the text that was shown; the method or the completion
// that brought a value sets it.

// Write protection: read the state (command 15), choose the wanted state, the password, write
// both with command 150.
namespace protection {
enum Step : int16_t {
    idle = 0,
    chooseState = 1,
    switchedOn = 2,
    enterPassword = 3,
    switchedOff = 4,
    writeFailed = 5,
};
} // namespace protection
std::vector<MethodStep> protectionSteps();

// Zero trim: command 43 after a wait, or the device's calibration of command 151 polled until
// it has finished.
namespace zerotrim {
enum Step : int16_t {
    idle = 0,
    started = 1,
    chooseKind = 2,
    cmd43Chosen = 3,
    waitingForCmd43 = 4,
    cmd43Done = 5,
    calibrating = 6,
    calibrationFinished = 7,
    ended = 8,
    communicationError = 9,
};
// The action codes of command 151, put into the nParamIndex of "CC151".
enum Action : uint8_t {
    pciExitCalib = 0,
    pciStartCalib = 1,
    pciStoreCalibValue = 2,
    pciGetCalibState = 3,
};
// The calibration state of a finished calibration; any other is its progress.
constexpr int32_t CalibFinishedValue = 255;
} // namespace zerotrim
std::vector<MethodStep> zeroTrimSteps();

// Applied rerange: measure the flow (command 1), accept it as the upper range value (command
// 36), read the range back (command 15).
namespace rerange {
enum Step : int16_t {
    idle = 0,
    started = 1,
    applyFlow = 2,
    choose = 3,
    cmd36Failed = 4,
    end = 5,
};
// The choices of step 3, by index.
enum Choice : int32_t { acceptFlow = 0, measureAgain = 1, endWithoutWriting = 2 };
} // namespace rerange
std::vector<MethodStep> appliedRerangeSteps();

// Loop test: fix the output at the value entered (command 66), release it (command 66 with a
// level that is not a number).
namespace looptest {
enum Step : int16_t {
    idle = 0,
    started = 1,
    enterValue = 2,
    outputFixed = 3,
    releasing = 4,
    released = 5,
};
} // namespace looptest
std::vector<MethodStep> testRangeSteps();

} // namespace dtm
