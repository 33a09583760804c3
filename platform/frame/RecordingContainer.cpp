#include "frame/RecordingContainer.h"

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

} // namespace frame
