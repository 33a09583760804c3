#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace vb {

// A text that its copies share: a copy counts one more holder of the same characters instead of
// copying them, and assigning a new text replaces it for this holder alone (the other holders
// keep theirs). Read as a const std::string&. Holders on several threads may copy and drop the
// same text at the same time; one holder is not to be assigned and read at the same time, as a
// std::string is not.
class SharedText {
public:
    SharedText() noexcept = default;
    SharedText(const std::string& text) : m_rep(make(text)) {}
    SharedText(std::string&& text) : m_rep(make(std::move(text))) {}
    SharedText(const char* text) : m_rep(make(std::string(text))) {}
    // The characters copied straight into the shared text, without a std::string in between.
    explicit SharedText(std::string_view text)
        : m_rep(text.empty() ? nullptr : new Rep(std::string(text))) {}
    SharedText(const SharedText& other) noexcept : m_rep(other.m_rep) { hold(); }
    SharedText(SharedText&& other) noexcept : m_rep(std::exchange(other.m_rep, nullptr)) {}
    ~SharedText() { drop(m_rep); }

    SharedText& operator=(const SharedText& other) noexcept {
        if (m_rep != other.m_rep) {
            Rep* const old = m_rep;
            m_rep = other.m_rep;
            hold();
            drop(old);
        }
        return *this;
    }
    SharedText& operator=(SharedText&& other) noexcept {
        if (this != &other) {
            drop(std::exchange(m_rep, std::exchange(other.m_rep, nullptr)));
        }
        return *this;
    }
    // A text of this holder's own; a text it alone holds is overwritten in place.
    SharedText& operator=(const std::string& text) { return assign(text); }
    SharedText& operator=(std::string&& text) { return assign(std::move(text)); }
    SharedText& operator=(const char* text) { return assign(std::string(text)); }

    const std::string& str() const noexcept { return m_rep != nullptr ? m_rep->text : none(); }
    operator const std::string&() const noexcept { return str(); }
    bool empty() const noexcept { return m_rep == nullptr || m_rep->text.empty(); }
    std::size_t size() const noexcept { return str().size(); }
    const char* c_str() const noexcept { return str().c_str(); }
    std::size_t find(const std::string& what, std::size_t from = 0) const noexcept {
        return str().find(what, from);
    }
    std::size_t rfind(const std::string& what, std::size_t from = std::string::npos) const {
        return str().rfind(what, from);
    }
    void clear() noexcept { drop(std::exchange(m_rep, nullptr)); }

private:
    struct Block;

public:
    // Makes texts whose shared parts stand together in blocks, one allocation for a block of
    // texts instead of one for each; a block goes when the last holder of the last of its texts
    // drops it. The texts are like any other. For one thread at a time; the texts it made may
    // go to any thread.
    class Batch {
    public:
        Batch() noexcept = default;
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        ~Batch() { leave(); }

        SharedText make(std::string_view text) {
            if (text.empty()) {
                return {};
            }
            if (m_block == nullptr || m_block->used == Block::capacity) {
                leave();
                m_block = new Block;
            }
            // The characters first: a failed allocation leaves the block as it was.
            std::string characters(text);
            void* const place = m_block->reps + m_block->used * sizeof(Rep);
            ++m_block->used;
            m_block->live.fetch_add(1, std::memory_order_relaxed);
            SharedText made;
            made.m_rep = new (place) Rep(std::move(characters), m_block->used);
            return made;
        }

    private:
        void leave() noexcept { release(std::exchange(m_block, nullptr)); }

        Block* m_block = nullptr;
    };

    // Whether both hold the very same characters (not merely equal ones).
    bool sharedWith(const SharedText& other) const noexcept { return m_rep == other.m_rep; }

    friend bool operator==(const SharedText& a, const SharedText& b) noexcept {
        return a.m_rep == b.m_rep || a.str() == b.str();
    }
    friend bool operator==(const SharedText& a, const std::string& b) noexcept {
        return a.str() == b;
    }
    friend bool operator==(const SharedText& a, const char* b) { return a.str() == b; }
    friend std::string operator+(const SharedText& a, const std::string& b) { return a.str() + b; }
    friend std::string operator+(const std::string& a, const SharedText& b) { return a + b.str(); }
    friend std::string operator+(const SharedText& a, const char* b) { return a.str() + b; }
    friend std::string operator+(const char* a, const SharedText& b) { return a + b.str(); }
    friend std::string operator+(std::string&& a, const SharedText& b) {
        return std::move(a) + b.str();
    }
    friend std::ostream& operator<<(std::ostream& out, const SharedText& text) {
        return out << text.str();
    }

private:
    struct Rep {
        explicit Rep(std::string&& t, std::uint32_t at = 0) : slot(at), text(std::move(t)) {}
        std::atomic<std::uint32_t> holders{1};
        // Its place in a batch's block, counted from 1; 0 for a text of its own allocation.
        std::uint32_t slot;
        std::string text;
    };
    // Texts of a batch: it counts those not yet dropped, and one more while the batch fills it.
    struct Block {
        static constexpr std::uint32_t capacity = 64;
        std::atomic<std::uint32_t> live{1};
        std::uint32_t used = 0;
        alignas(Rep) unsigned char reps[capacity * sizeof(Rep)];

        static Block* of(Rep* rep) noexcept {
            unsigned char* const place = reinterpret_cast<unsigned char*>(rep);
            return reinterpret_cast<Block*>(place - offsetof(Block, reps) -
                                            (rep->slot - 1) * sizeof(Rep));
        }
    };

    static const std::string& none() noexcept {
        static const std::string empty;
        return empty;
    }
    // An empty text holds nothing.
    static Rep* make(std::string&& text) {
        return text.empty() ? nullptr : new Rep(std::move(text));
    }
    static Rep* make(const std::string& text) {
        return text.empty() ? nullptr : new Rep(std::string(text));
    }
    void hold() const noexcept {
        if (m_rep != nullptr) {
            m_rep->holders.fetch_add(1, std::memory_order_relaxed);
        }
    }
    static void drop(Rep* rep) noexcept {
        if (rep != nullptr && rep->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            destroy(rep);
        }
    }
    // Out of the way of the copies and assignments, which seldom drop the last holder.
    [[gnu::noinline]] static void destroy(Rep* rep) noexcept {
        if (rep->slot != 0) {
            Block* const block = Block::of(rep);
            rep->~Rep();
            release(block);
        } else {
            delete rep;
        }
    }
    static void release(Block* block) noexcept {
        if (block != nullptr && block->live.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete block;
        }
    }
    template <typename Text> SharedText& assign(Text&& text) {
        if (m_rep != nullptr && !text.empty() &&
            m_rep->holders.load(std::memory_order_acquire) == 1) {
            m_rep->text = std::forward<Text>(text);
        } else {
            Rep* const fresh = make(std::forward<Text>(text));
            drop(std::exchange(m_rep, fresh));
        }
        return *this;
    }

    Rep* m_rep = nullptr;
};

} // namespace vb
