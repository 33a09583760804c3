#pragma once

#include "interfaces/fdt/IDtmEvents.h"
#include "interfaces/fdt/IFdtContainer.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace frame {

// A frame's container for tests and the frame program: the container that the frame hands a
// DTM, which is also the DTM's IDtmEvents. It records every call in order, and answers a save
// request with what the test set (True by default), after running the save action when one is
// set (the frame stores the instance there through its persistence hooks).
class RecordingContainer final : public fdt::IFdtContainer, public fdt::IDtmEvents {
public:
    // One call: the operation's name and its arguments in order ("1"/"0" for a Boolean).
    struct Event {
        std::string name;
        std::vector<std::string> arguments;

        friend bool operator==(const Event&, const Event&) = default;
    };

    bool SaveRequest(const std::string& systemTag) override;

    void OnDownloadFinished(const std::string& systemTag, const std::string& invokeId,
                            bool success) override;
    void OnPreparedToRelease(const std::string& systemTag) override;
    void OnPreparedToReleaseCommunication(const std::string& systemTag) override;
    void OnPrint(const std::string& systemTag, const std::string& functionCall) override;
    void OnUploadFinished(const std::string& systemTag, const std::string& invokeId,
                          bool success) override;

    // The answer to SaveRequest, and an action run inside it before the answer.
    void setSaveAnswer(bool answer) { m_saveAnswer = answer; }
    void setSaveAction(std::function<void(const std::string& systemTag)> action) {
        m_saveAction = std::move(action);
    }

    const std::vector<Event>& events() const { return m_events; }
    // The recorded calls of one operation, in order.
    std::vector<Event> eventsNamed(const std::string& name) const;
    // Whether the operation was called since the last clear().
    bool heard(const std::string& name) const;
    // The outcome that the last end of the upload or download invokeId reported; no value
    // while it has not ended.
    std::optional<bool> transferOutcome(const std::string& invokeId) const;
    void clear() { m_events.clear(); }

private:
    void record(std::string name, std::vector<std::string> arguments);

    std::vector<Event> m_events;
    bool m_saveAnswer = true;
    std::function<void(const std::string&)> m_saveAction;
};

} // namespace frame
