#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace httplib {
struct Response;
}

namespace host {

// The server-sent events of the window host: what the model did reaches every open page as it
// happens. Events are kept in a short history, numbered; each page's stream sends what it has
// not seen. A stream that fell behind the history gets a "resync" event and reads the state
// again. Each stream holds a connection's thread: beyond maxStreams open at once, a stream is
// refused (503), so that streams never take what the other requests need.
class EventHub {
public:
    struct Event {
        uint64_t id = 0;
        std::string name;
        std::string data; // one line of JSON
    };

    explicit EventHub(std::size_t history = 512, std::size_t maxStreams = 16);
    ~EventHub();
    EventHub(const EventHub&) = delete;
    EventHub& operator=(const EventHub&) = delete;

    // Sends an event to every stream; any thread.
    void publish(std::string name, std::string data);
    // Answers the request with an event stream that lasts until the page goes or close(); with
    // a refusal when maxStreams are open.
    void serve(httplib::Response& response);
    // Ends every stream (each sends the events published before, then ends); later serve()
    // calls end at once.
    void close();
    // After close(): waits until every stream has sent its last events and ended, for at most
    // timeout; False when some had not. The server may stop only then, or a page misses the
    // last events (such as "ending").
    bool waitForStreamsToEnd(std::chrono::milliseconds timeout) const;

    // The events after id, oldest first; sets behind when some were already dropped.
    std::deque<Event> since(uint64_t id, bool& behind) const;
    uint64_t lastId() const;
    // Waits until an event after id exists, close() was called or the timeout passed.
    void waitAfter(uint64_t id, std::chrono::milliseconds timeout) const;
    bool closed() const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::deque<Event> m_events;
    std::size_t m_history;
    std::size_t m_maxStreams;
    uint64_t m_nextId = 1;
    bool m_closed = false;
    std::size_t m_streams = 0; // the streams being served
};

} // namespace host
