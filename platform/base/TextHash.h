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

// A key of a table of texts with its hash, computed once as the key is made: the table asks a
// node's hash again on its walks, and a key looked up is hashed only once.
struct HashedText {
    HashedText(std::string_view key) : text(key), hash(hashText(key)) {}
    HashedText(const std::string& key) : HashedText(std::string_view(key)) {}
    HashedText(std::string_view key, std::size_t keyHash) : text(key), hash(keyHash) {}
    bool operator==(const HashedText& other) const noexcept {
        return hash == other.hash && text == other.text;
    }

    struct Hash {
        std::size_t operator()(const HashedText& key) const noexcept { return key.hash; }
    };

    std::string_view text;
    std::size_t hash;
};

} // namespace vb
