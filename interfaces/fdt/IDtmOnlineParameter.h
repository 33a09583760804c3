#pragma once

#include <string>

namespace fdt {

// The frame's online access: transfers between the device and the data set, completed
// asynchronously and reported through IDtmEvents under their invoke id.
class IDtmOnlineParameter {
public:
    virtual ~IDtmOnlineParameter() = default;

    // Stops the transfer invokeId between two transactions; True when one was stopped.
    virtual bool CancelAction(const std::string& invokeId) = 0;
    // Writes the parameters below parameterPath to the device; True when the transfer started.
    virtual bool DownloadRequest(const std::string& invokeId, const std::string& parameterPath) = 0;
    // Reads the parameters below parameterPath from the device; True when the transfer started.
    virtual bool UploadRequest(const std::string& invokeId, const std::string& parameterPath) = 0;
};

} // namespace fdt
