/*
 * Keeps one ordered list of the calls a DTM makes to its container, so that a caller can ask
 * afterwards what was reported. The overrides put their arguments into text and append them
 * through record, and the queries only read the list. The position of each argument matters,
 * because transferOutcome reads the invoke id and the success flag by index.
 */
#include "frame/RecordingContainer.h"

#include <algorithm>
#include <utility>

namespace frame {

namespace {
std::string flag(bool value) {
    return value ? "1" : "0";
}
} // namespace

void RecordingContainer::record(std::string name, std::vector<std::string> arguments) {
    m_events.push_back({std::move(name), std::move(arguments)});
}

// The call is recorded before the action runs, so its entry precedes whatever the action causes
// and stays even when the action throws. The answer is read last, so the action can still change
// it.
bool RecordingContainer::SaveRequest(const std::string& systemTag) {
    record("SaveRequest", {systemTag});
    if (m_saveAction) {
        m_saveAction(systemTag);
    }
    return m_saveAnswer;
}

void RecordingContainer::OnDownloadFinished(const std::string& systemTag,
                                            const std::string& invokeId, bool success) {
    record("OnDownloadFinished", {systemTag, invokeId, flag(success)});
}

void RecordingContainer::OnPreparedToRelease(const std::string& systemTag) {
    record("OnPreparedToRelease", {systemTag});
}

void RecordingContainer::OnPreparedToReleaseCommunication(const std::string& systemTag) {
    record("OnPreparedToReleaseCommunication", {systemTag});
}

void RecordingContainer::OnPrint(const std::string& systemTag, const std::string& functionCall) {
    record("OnPrint", {systemTag, functionCall});
}

void RecordingContainer::OnUploadFinished(const std::string& systemTag, const std::string& invokeId,
                                          bool success) {
    record("OnUploadFinished", {systemTag, invokeId, flag(success)});
}

std::vector<RecordingContainer::Event>
RecordingContainer::eventsNamed(const std::string& name) const {
    std::vector<Event> named;
    for (const Event& event : m_events) {
        if (event.name == name) {
            named.push_back(event);
        }
    }
    return named;
}

bool RecordingContainer::heard(const std::string& name) const {
    return std::any_of(m_events.begin(), m_events.end(),
                       [&](const Event& event) { return event.name == name; });
}

// Searches from the newest entry, so a reused invokeId gives its latest outcome. The name is
// tested first because other entries may hold a single argument, for which at(1) would throw.
std::optional<bool> RecordingContainer::transferOutcome(const std::string& invokeId) const {
    for (auto it = m_events.rbegin(); it != m_events.rend(); ++it) {
        if ((it->name == "OnUploadFinished" || it->name == "OnDownloadFinished") &&
            it->arguments.at(1) == invokeId) {
            return it->arguments.at(2) == flag(true);
        }
    }
    return std::nullopt;
}

} // namespace frame
