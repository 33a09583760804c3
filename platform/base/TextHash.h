#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace vb {

// A hash of a short text, eight bytes at a time: the keys and property names of a data set are
// mostly under 32 characters, and a table looks each of them up often. Not for texts from
// outside where collisions could be forced at will.
inline std::size_t hashText(std::string_view text) noexcept {
    constexpr uint64_t multiplier = 0xff51afd7ed558ccdULL;
    const char* at = text.data();
    std::size_t left = text.size();
    uint64_t hash = 0x9e3779b97f4a7c15ULL * (left + 1);
    while (left >= 8) {
        uint64_t word = 0;
        std::memcpy(&word, at, 8);
        hash = (hash ^ word) * multiplier;
        hash ^= hash >> 32;
        at += 8;
        left -= 8;
    }
    if (left > 0) {
        // The last bytes: the last eight of a longer text, else the short text's own bytes.
        uint64_t word = 0;
        if (text.size() >= 8) {
            std::memcpy(&word, text.data() + text.size() - 8, 8);
        } else {
            for (std::size_t i = 0; i < left; ++i) {
                word = (word << 8) | static_cast<unsigned char>(at[i]);
            }
        }
        hash = (hash ^ word) * multiplier;
    }
    hash ^= hash >> 29;
    hash *= 0xc4ceb9fe1a85ec53ULL;
    hash ^= hash >> 32;
    return static_cast<std::size_t>(hash);
}

// Whether two texts are the same; one of up to 32 bytes is compared a word at a time in place,
// the last word first (keys of one table mostly differ near their end).
inline bool sameText(std::string_view a, std::string_view b) noexcept {
    const std::size_t n = a.size();
    if (n != b.size()) {
        return false;
    }
    if (n < 8 || n > 32) {
        return a == b;
    }
    const char* x = a.data();
    const char* y = b.data();
    uint64_t wordA = 0;
    uint64_t wordB = 0;
    std::memcpy(&wordA, x + n - 8, 8);
    std::memcpy(&wordB, y + n - 8, 8);
    if (wordA != wordB) {
        return false;
    }
    for (std::size_t at = 0; at + 8 < n; at += 8) {
        std::memcpy(&wordA, x + at, 8);
        std::memcpy(&wordB, y + at, 8);
        if (wordA != wordB) {
            return false;
        }
    }
    return true;
}

// A key of a table of texts with its hash, computed once as the key is made: the table asks a
// node's hash again on its walks, and a key looked up is hashed only once.
struct HashedText {
    HashedText(std::string_view key) : text(key), hash(hashText(key)) {}
    HashedText(const std::string& key) : HashedText(std::string_view(key)) {}
    HashedText(std::string_view key, std::size_t keyHash) : text(key), hash(keyHash) {}
    bool operator==(const HashedText& other) const noexcept {
        return hash == other.hash && sameText(text, other.text);
    }

    struct Hash {
        std::size_t operator()(const HashedText& key) const noexcept { return key.hash; }
    };

    std::string_view text;
    std::size_t hash;
};

} // namespace vb
