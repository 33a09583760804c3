#include "host/Json.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace host {

namespace {

using Library = nlohmann::ordered_json;

const char* kindName(bool isNull, bool isBool, bool isNumber, bool isString, bool isArray) {
    return isNull     ? "null"
           : isBool   ? "a Boolean"
           : isNumber ? "a number"
           : isString ? "a string"
           : isArray  ? "an array"
                      : "an object";
}

// Builds a Json from the library's parser as it reads, refusing a text nested deeper than
// maxDepth before it is held.
class Builder : public nlohmann::json_sax<Library> {
public:
    explicit Builder(std::size_t maxDepth) : m_maxDepth(maxDepth) {}

    bool null() override { return add(Json()); }
    bool boolean(bool value) override { return add(Json(value)); }
    bool number_integer(number_integer_t value) override {
        return add(Json(static_cast<double>(value)));
    }
    bool number_unsigned(number_unsigned_t value) override {
        return add(Json(static_cast<double>(value)));
    }
    bool number_float(number_float_t value, const string_t&) override {
        if (!std::isfinite(value)) {
            return fail("a number too large");
        }
        return add(Json(value));
    }
    bool string(string_t& value) override { return add(Json(std::move(value))); }
    bool binary(binary_t&) override { return fail("binary data"); }
    bool start_object(std::size_t) override { return open(Json::object()); }
    bool key(string_t& name) override {
        m_keys.push_back(std::move(name));
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& error) override {
        // The library's message ends with the text it read last: it is left out, so that a
        // refusal never repeats the request.
        std::string what = error.what();
        const std::size_t colon = what.find(": ");
        what = colon == std::string::npos ? "malformed" : what.substr(colon + 2);
        what = what.substr(0, what.find("; last read"));
        m_error = "malformed JSON at character " + std::to_string(position) + ": " + what + ".";
        return false;
    }

    Json take() {
        if (!m_error.empty()) {
            throw JsonError(m_error);
        }
        return std::move(m_root);
    }

private:
    bool fail(const std::string& what) {
        m_error = "malformed JSON: " + what + ".";
        return false;
    }
    bool open(Json container) {
        if (m_open.size() >= m_maxDepth) {
            return fail("nested deeper than " + std::to_string(m_maxDepth) + " levels");
        }
        m_open.push_back(std::move(container));
        return true;
    }
    bool close() {
        Json done = std::move(m_open.back());
        m_open.pop_back();
        return add(std::move(done));
    }
    bool add(Json value) {
        if (m_open.empty()) {
            m_root = std::move(value);
        } else if (m_open.back().isArray()) {
            m_open.back().push(std::move(value));
        } else {
            m_open.back().set(std::move(m_keys.back()), std::move(value));
            m_keys.pop_back();
        }
        return true;
    }

    std::size_t m_maxDepth;
    std::vector<Json> m_open;
    std::vector<std::string> m_keys;
    Json m_root;
    std::string m_error;
};

// A text of the library's writer with every "<" escaped; a "<" stands only inside a string.
std::string dumped(const Library& value) {
    const std::string text = value.dump(-1, ' ', false, Library::error_handler_t::replace);
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '<') {
            out += "\\u003c";
        } else {
            out += c;
        }
    }
    return out;
}

// The length of the well-formed UTF-8 character of more than one byte at at (no overlong form,
// no surrogate, nothing above U+10FFFF); 0 when none starts there.
std::size_t utf8Length(const unsigned char* at, const unsigned char* end) {
    const unsigned char lead = *at;
    std::size_t more = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        more = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        more = 3;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (static_cast<std::size_t>(end - at) <= more || at[1] < low || at[1] > high) {
        return 0;
    }
    for (std::size_t i = 2; i <= more; ++i) {
        if (at[i] < 0x80 || at[i] > 0xBF) {
            return 0;
        }
    }
    return more + 1;
}

// What each byte of a string becomes in its literal: its text (the byte itself, or its escape:
// the short ones, other control characters as \u00xx, "<" as \u003c) and that text's length;
// length 0 for a byte of a character beyond ASCII, which is looked at as UTF-8. Eight bytes
// each, so that an escape is copied whole.
struct ByteText {
    std::array<char, 7> text{};
    unsigned char length = 1;
};
static_assert(sizeof(ByteText) == 8);

constexpr std::array<ByteText, 256> byteTexts = [] {
    constexpr char hex[] = "0123456789abcdef";
    std::array<ByteText, 256> texts{};
    for (std::size_t c = 0; c < 0x100; ++c) {
        texts[c].text[0] = static_cast<char>(c);
    }
    const auto escape = [&](unsigned char c, std::string_view written) {
        for (std::size_t i = 0; i < written.size(); ++i) {
            texts[c].text[i] = written[i];
        }
        texts[c].length = static_cast<unsigned char>(written.size());
    };
    for (unsigned char c = 0; c < 0x20; ++c) {
        const char digits[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
        escape(c, std::string_view(digits, sizeof digits));
    }
    escape('"', "\\\"");
    escape('\\', "\\\\");
    escape('\b', "\\b");
    escape('\f', "\\f");
    escape('\n', "\\n");
    escape('\r', "\\r");
    escape('\t', "\\t");
    escape('<', "\\u003c");
    for (std::size_t c = 0x80; c < 0x100; ++c) {
        texts[c].length = 0;
    }
    return texts;
}();

// The bytes of word (eight of the text, the first the lowest) that need a look in a string
// literal (a control character, '"', '\\', '<' or a byte of a character beyond ASCII): the high
// bit of each such byte is set. Above the first of them a byte may be marked that needs none.
constexpr uint64_t needingLook(uint64_t word) {
    constexpr uint64_t ones = 0x0101010101010101ULL;
    constexpr uint64_t highs = 0x8080808080808080ULL;
    const auto zeroIn = [](uint64_t v) { return (v - ones) & ~v & highs; };
    return ((word - ones * 0x20) & ~word & highs) | zeroIn(word ^ (ones * '"')) |
           zeroIn(word ^ (ones * '\\')) | zeroIn(word ^ (ones * '<')) | (word & highs);
}

// Appends text as a JSON string literal, as the library writes it (the short escapes, other
// control characters as \u00xx) with "<" escaped too. A text that is no UTF-8 goes through the
// library, which replaces its faulty bytes. Written in one pass, a block of the text at a time
// into room for the block's longest escapes: eight bytes at a time up to the first that needs a
// look (a window's HTML has one every few bytes), and that byte as its text.
void appendQuoted(std::string& out, std::string_view text) {
    constexpr std::size_t blockSize = 4096;
    constexpr std::size_t longest = 6; // bytes of the longest escape
    const auto* at = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = at + text.size();
    const std::size_t before = out.size();
    out.reserve(before + text.size() + text.size() / 4 +
                std::min(text.size(), blockSize) * longest + 16);
    std::size_t written = before;
    out.resize(written + 1);
    out[written++] = '"';
    while (at < end) {
        const auto* const blockEnd = at + std::min(static_cast<std::size_t>(end - at), blockSize);
        // The last escape copies eight bytes, and a character may end past the block.
        out.resize(
            std::max(out.size(), written + static_cast<std::size_t>(blockEnd - at) * longest + 8));
        char* to = out.data() + written;
        while (at < blockEnd) {
            if constexpr (std::endian::native == std::endian::little) {
                // Eight bytes are copied; those before the first that needs a look stand.
                if (blockEnd - at >= 8) {
                    uint64_t word = 0;
                    std::memcpy(&word, at, 8);
                    std::memcpy(to, at, 8);
                    const uint64_t marked = needingLook(word);
                    const auto plain = marked == 0 ? 8 : std::countr_zero(marked) / 8;
                    at += plain;
                    to += plain;
                    if (plain == 8) {
                        continue;
                    }
                }
            }
            const ByteText& byte = byteTexts[*at];
            if (byte.length != 0) {
                std::memcpy(to, &byte, 8);
                to += byte.length;
                ++at;
                continue;
            }
            const std::size_t character = utf8Length(at, end);
            if (character == 0) {
                out.resize(before);
                out += dumped(Library(std::string(text)));
                return;
            }
            to = std::copy(at, at + character, to);
            at += character;
        }
        written = static_cast<std::size_t>(to - out.data());
    }
    out.resize(written + 1);
    out[written] = '"';
}

// Appends the compact JSON text of value, the same as the library writes it.
void appendDumped(std::string& out, const Json& value) {
    if (value.isNull()) {
        out += "null";
    } else if (value.isBool()) {
        out += value.asBool() ? "true" : "false";
    } else if (value.isNumber()) {
        // A whole number is written without a fraction ("3", not "3.0").
        if (const auto whole = value.integer<int64_t>()) {
            char digits[24];
            const auto written = std::to_chars(digits, digits + sizeof digits, *whole);
            out.append(digits, written.ptr);
        } else if (std::isfinite(value.asNumber())) {
            out += Library(value.asNumber()).dump();
        } else {
            out += "null";
        }
    } else if (value.isString()) {
        appendQuoted(out, value.asString());
    } else if (value.isArray()) {
        out += '[';
        bool first = true;
        for (const Json& item : value.asArray()) {
            if (!first) {
                out += ',';
            }
            first = false;
            appendDumped(out, item);
        }
        out += ']';
    } else {
        out += '{';
        bool first = true;
        for (const auto& [name, member] : value.asObject()) {
            if (!first) {
                out += ',';
            }
            first = false;
            appendQuoted(out, name);
            out += ':';
            appendDumped(out, member);
        }
        out += '}';
    }
}

} // namespace

bool Json::asBool() const {
    if (!isBool()) {
        throw JsonError(std::string("a Boolean was expected, not ") +
                        kindName(isNull(), false, isNumber(), isString(), isArray()) + ".");
    }
    return std::get<bool>(m_value);
}

double Json::asNumber() const {
    if (!isNumber()) {
        throw JsonError(std::string("a number was expected, not ") +
                        kindName(isNull(), isBool(), false, isString(), isArray()) + ".");
    }
    return std::get<double>(m_value);
}

const std::string& Json::asString() const {
    if (!isString()) {
        throw JsonError(std::string("a string was expected, not ") +
                        kindName(isNull(), isBool(), isNumber(), false, isArray()) + ".");
    }
    return std::get<std::string>(m_value);
}

const Json::Array& Json::asArray() const {
    if (!isArray()) {
        throw JsonError(std::string("an array was expected, not ") +
                        kindName(isNull(), isBool(), isNumber(), isString(), false) + ".");
    }
    return std::get<Array>(m_value);
}

const Json::Object& Json::asObject() const {
    if (!isObject()) {
        throw JsonError(std::string("an object was expected, not ") +
                        kindName(isNull(), isBool(), isNumber(), isString(), isArray()) + ".");
    }
    return std::get<Object>(m_value);
}

std::optional<int64_t> Json::integerWithin(int64_t lowest, int64_t highest) const {
    if (!isNumber()) {
        return std::nullopt;
    }
    const double number = std::get<double>(m_value);
    // -2^63 <= number < 2^63: only then is the cast defined.
    if (!std::isfinite(number) || number != std::floor(number) || number < -9223372036854775808.0 ||
        number >= 9223372036854775808.0) {
        return std::nullopt;
    }
    const auto whole = static_cast<int64_t>(number);
    if (whole < lowest || whole > highest) {
        return std::nullopt;
    }
    return whole;
}

const Json* Json::find(std::string_view name) const {
    if (!isObject()) {
        return nullptr;
    }
    for (const auto& [member, value] : std::get<Object>(m_value)) {
        if (member == name) {
            return &value;
        }
    }
    return nullptr;
}

Json& Json::set(std::string name, Json value) {
    if (isNull()) {
        m_value = Object{};
    }
    auto& members = std::get<Object>(m_value);
    for (auto& [member, existing] : members) {
        if (member == name) {
            existing = std::move(value);
            return *this;
        }
    }
    members.emplace_back(std::move(name), std::move(value));
    return *this;
}

Json& Json::push(Json value) {
    if (isNull()) {
        m_value = Array{};
    }
    std::get<Array>(m_value).push_back(std::move(value));
    return *this;
}

std::string excerpt(std::string_view text, std::size_t most) {
    if (text.size() <= most) {
        return std::string(text);
    }
    std::size_t end = most;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end; // not inside a UTF-8 character
    }
    return std::string(text.substr(0, end)) + "...";
}

std::string jsonQuoted(std::string_view text) {
    std::string out;
    appendQuoted(out, text);
    return out;
}

std::string Json::dump() const {
    std::string out;
    appendDumped(out, *this);
    return out;
}

Json Json::parse(std::string_view text, std::size_t maxDepth) {
    Builder builder(maxDepth);
    Library::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json,
                       true);
    return builder.take();
}

} // namespace host
