#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace ui {

// One event of a control, as a window's code handles it. Handlers run in the order they were
// connected. A raise calls the handlers connected when it began: one connected while the event
// is being raised is first called by the next raise, and one disconnected meanwhile is not
// called any more. Raising is re-entrant: a handler may cause the same event again, which then
// runs inside it.
template <class... Args> class Event {
public:
    using Handler = std::function<void(Args...)>;
    using Id = std::uint32_t;

    // Answers the handler's id (never 0); an empty handler connects nothing and answers 0.
    Id connect(Handler handler) {
        if (!handler) {
            return 0;
        }
        const Id id = ++m_lastId;
        m_slots.push_back(std::make_shared<Slot>(Slot{id, std::move(handler)}));
        return id;
    }
    void disconnect(Id id) {
        for (auto it = m_slots.begin(); it != m_slots.end(); ++it) {
            if ((*it)->id == id) {
                (*it)->id = 0;
                m_slots.erase(it);
                return;
            }
        }
    }
    bool connected() const { return !m_slots.empty(); }

    void raise(Args... args) const {
        const std::vector<std::shared_ptr<Slot>> snapshot = m_slots;
        for (const std::shared_ptr<Slot>& slot : snapshot) {
            if (slot->id != 0) {
                slot->handler(args...);
            }
        }
    }

private:
    struct Slot {
        Id id;
        Handler handler;
    };
    std::vector<std::shared_ptr<Slot>> m_slots;
    Id m_lastId = 0;
};

} // namespace ui
