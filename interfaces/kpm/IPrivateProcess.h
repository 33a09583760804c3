#pragma once

#include "base/Variant.h"

#include <string>

namespace kpm {

// The completion callback of every asynchronous action (a job, a command, an upload, a
// connection shut-down). Always called later on the thread's message loop, never inside the
// call that started the action.
class IPrivateProcess {
public:
    virtual ~IPrivateProcess() = default;

    // Progress of the action invokeId; callers may ignore it.
    virtual void OnProcessProgress(const std::string& invokeId, const vb::Variant& extraData) = 0;
    // The action invokeId ended; extraData is its result code, 0 meaning success.
    virtual void OnProcessFinished(const std::string& invokeId, const vb::Variant& extraData) = 0;
};

} // namespace kpm
