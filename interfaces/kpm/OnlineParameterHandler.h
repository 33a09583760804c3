#pragma once

#include "interfaces/kpm/Forward.h"

#include <cstdint>
#include <string>

namespace kpm {

// Uploads, downloads and device commands of the frame's online parameter access. Each start
// answers at once; the end is posted to the thread's message loop.
class OnlineParameterHandler {
public:
    virtual ~OnlineParameterHandler() = default;

    // Reads every element or group for which IsUploadParam answers True, in data-set order, and
    // tells the frame's OnUploadFinished(invokeId, success) when done. False when it cannot
    // start (no channel, or invokeId empty or already running).
    virtual bool UploadRequest(const std::string& invokeId, const std::string& parameterPath) = 0;
    // Writes every element or group for which IsDownloadParam answers True, likewise, and tells
    // the frame's OnDownloadFinished.
    virtual bool DownloadRequest(const std::string& invokeId, const std::string& parameterPath) = 0;
    // Stops the upload or download invokeId between two transactions; the frame then hears it
    // finished without success. False when no such transfer runs.
    virtual bool CancelAction(const std::string& invokeId) = 0;
    // Sends the write command of the element elementKey (connecting if needed, releasing that
    // connection afterwards); callback's OnProcessFinished(processId, result) follows. False
    // when it cannot start (empty id, unknown element, no channel).
    virtual bool ExecuteCommand(const std::string& processId, const std::string& elementKey,
                                IPrivateProcess* callback) = 0;
    // The completion of the command processId is not delivered; a request not yet sent is not
    // sent. False when no such command runs.
    virtual bool CancelCommand(const std::string& processId) = 0;
    // 1 while a read must overwrite values edited online (the reads of an upload), else 0.
    virtual int32_t RequestMode() const = 0;
};

} // namespace kpm
