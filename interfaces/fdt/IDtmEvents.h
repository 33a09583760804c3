#pragma once

#include <string>

namespace fdt {

// The frame's side that hears what a device type manager did on its own time. The frame's
// container offers it.
class IDtmEvents {
public:
    virtual ~IDtmEvents() = default;

    // The download invokeId of the device instance systemTag ended; success False when a
    // transfer failed, an element reported an error or the download was cancelled.
    virtual void OnDownloadFinished(const std::string& systemTag, const std::string& invokeId,
                                    bool success) = 0;
    // The DTM of systemTag has prepared its release: windows closed, communication ended.
    virtual void OnPreparedToRelease(const std::string& systemTag) = 0;
    // The communication of systemTag has ended; the frame may take its channel back.
    virtual void OnPreparedToReleaseCommunication(const std::string& systemTag) = 0;
    // A window of systemTag asks the frame to print the function named by the function-call
    // document.
    virtual void OnPrint(const std::string& systemTag, const std::string& functionCall) = 0;
    // The upload invokeId ended, likewise.
    virtual void OnUploadFinished(const std::string& systemTag, const std::string& invokeId,
                                  bool success) = 0;
};

} // namespace fdt
