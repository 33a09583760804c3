#pragma once

// What the callers of the communication hear: the completions of jobs and commands
// (IPrivateProcess) and the frame's ends of uploads and downloads (IDtmEvents).

#include "base/Convert.h"
#include "base/Locale.h"
#include "interfaces/fdt/IDtmEvents.h"
#include "interfaces/kpm/IPrivateProcess.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace testsupport {

// One completion that reached a caller: its id and result.
struct Finished {
    std::string id;
    int32_t result = 0;
    friend bool operator==(const Finished&, const Finished&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const Finished& finished) {
    return out << finished.id << "=" << finished.result;
}

class RecordingProcess : public kpm::IPrivateProcess {
public:
    std::vector<Finished> finished;

    void OnProcessProgress(const std::string&, const vb::Variant&) override {}
    void OnProcessFinished(const std::string& invokeId, const vb::Variant& extraData) override {
        finished.push_back({invokeId, vb::CLng(extraData, vb::Locale::english())});
    }
};

// The frame's side: every end of an upload or download it heard; the other events are not
// looked at.
class RecordingDtmEvents : public fdt::IDtmEvents {
public:
    struct Heard {
        std::string what; // "upload" or "download"
        std::string systemTag;
        std::string invokeId;
        bool success = false;
        friend bool operator==(const Heard&, const Heard&) = default;
    };
    std::vector<Heard> heard;

    void OnDownloadFinished(const std::string& systemTag, const std::string& invokeId,
                            bool success) override {
        heard.push_back({"download", systemTag, invokeId, success});
    }
    void OnPreparedToRelease(const std::string&) override {}
    void OnPreparedToReleaseCommunication(const std::string&) override {}
    void OnPrint(const std::string&, const std::string&) override {}
    void OnUploadFinished(const std::string& systemTag, const std::string& invokeId,
                          bool success) override {
        heard.push_back({"upload", systemTag, invokeId, success});
    }
};

inline std::ostream& operator<<(std::ostream& out, const RecordingDtmEvents::Heard& heard) {
    return out << heard.what << " " << heard.systemTag << " " << heard.invokeId << " "
               << (heard.success ? "success" : "failure");
}

} // namespace testsupport
