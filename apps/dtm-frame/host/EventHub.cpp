/*
 * Hands published events to browser pages over server-sent event streams. publish appends to a
 * bounded history; each stream keeps the id of the last event it sent and fetches what came after
 * it. One mutex guards the events, the closed flag and the stream count, and one condition
 * variable wakes both the waiting streams and whoever waits for them to end. To shut down, call
 * close and then waitForStreamsToEnd.
 */
#include "host/EventHub.h"

#include "host/Json.h"

#include <httplib.h>

#include <memory>

namespace host {

namespace {

// A stream that sends nothing for this long sends a comment, so that a page that went away is
// noticed and the browser keeps the stream open.
constexpr std::chrono::seconds keepAlive{10};
// An idle stream looks up at about this interval, to notice a page that went away and to see
// whether a comment is due.
constexpr std::chrono::milliseconds wakeUp{250};

// The empty line ends the event. name and data each fill one line, so neither may hold a line
// break.
std::string frameOf(const EventHub::Event& event) {
    return "id: " + std::to_string(event.id) + "\nevent: " + event.name + "\ndata: " + event.data +
           "\n\n";
}

} // namespace

// At least one event is kept; with none, a woken stream would find nothing to send.
EventHub::EventHub(std::size_t history, std::size_t maxStreams)
    : m_history(history == 0 ? 1 : history), m_maxStreams(maxStreams) {}

// close only tells the streams to end. Their callbacks hold this, so they must have finished
// before the hub is destroyed.
EventHub::~EventHub() {
    close();
}

void EventHub::publish(std::string name, std::string data) {
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back(Event{m_nextId++, std::move(name), std::move(data)});
        while (m_events.size() > m_history) {
            m_events.pop_front();
        }
    }
    m_changed.notify_all();
}

std::deque<EventHub::Event> EventHub::since(uint64_t id, bool& behind) const {
    std::lock_guard lock(m_mutex);
    // Ids run without gaps. After event 5, an oldest kept event 8 means that 6 and 7 are lost (8 >
    // 6); with an oldest of 6 nothing is lost.
    behind = !m_events.empty() && m_events.front().id > id + 1;
    std::deque<Event> events;
    for (const Event& event : m_events) {
        if (event.id > id) {
            events.push_back(event);
        }
    }
    return events;
}

uint64_t EventHub::lastId() const {
    std::lock_guard lock(m_mutex);
    return m_nextId - 1;
}

void EventHub::waitAfter(uint64_t id, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, timeout, [&] { return m_closed || m_nextId - 1 > id; });
}

bool EventHub::closed() const {
    std::lock_guard lock(m_mutex);
    return m_closed;
}

void EventHub::close() {
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_changed.notify_all();
}

bool EventHub::waitForStreamsToEnd(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_streams == 0; });
}

void EventHub::serve(httplib::Response& response) {
    struct Stream {
        uint64_t seen = 0;
        std::chrono::steady_clock::time_point lastSent = std::chrono::steady_clock::now();
        bool greeted = false;
    };
    // Shared, because the provider is called repeatedly after serve has returned.
    auto stream = std::make_shared<Stream>();
    {
        std::lock_guard lock(m_mutex);
        // The check and the count stand under one lock, so two requests cannot both take the last
        // place.
        if (m_streams >= m_maxStreams) {
            response.status = 503;
            response.set_content(
                Json::object()
                    .set("error", std::to_string(m_maxStreams) +
                                      " event streams are open already: close a page of this "
                                      "frame first.")
                    .dump(),
                "application/json; charset=utf-8");
            return;
        }
        ++m_streams;
        // A new stream starts with the next event published, not with the history.
        stream->seen = m_nextId - 1;
    }
    response.set_header("X-Accel-Buffering", "no");
    response.set_chunked_content_provider(
        "text/event-stream",
        [this, stream](std::size_t, httplib::DataSink& sink) {
            if (!stream->greeted) {
                // The browser reconnects after 2 s when the stream breaks.
                const std::string hello = "retry: 2000\n: connected\n\n";
                stream->greeted = true;
                return sink.write(hello.data(), hello.size());
            }
            waitAfter(stream->seen, wakeUp);
            if (!sink.is_writable()) {
                return false;
            }
            // Events published before close() still go out, then the stream ends.
            const bool ending = closed();
            bool behind = false;
            std::string text;
            for (const Event& event : since(stream->seen, behind)) {
                text += frameOf(event);
                stream->seen = event.id;
            }
            if (behind) {
                text = "event: resync\ndata: {}\n\n" + text;
            }
            const auto now = std::chrono::steady_clock::now();
            if (text.empty() && now - stream->lastSent >= keepAlive) {
                text = ": still here\n\n";
            }
            if (!text.empty()) {
                stream->lastSent = now;
                if (!sink.write(text.data(), text.size())) {
                    return false;
                }
            }
            if (ending) {
                sink.done();
            }
            return true;
        },
        [this](bool) {
            {
                // The place is given back here, and the notification wakes waitForStreamsToEnd.
                std::lock_guard lock(m_mutex);
                --m_streams;
            }
            m_changed.notify_all();
        });
}

} // namespace host
