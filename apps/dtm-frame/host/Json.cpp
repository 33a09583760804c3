#include "host/Json.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace host {

namespace {

const char* kindName(bool isNull, bool isBool, bool isNumber, bool isString, bool isArray) {
    return isNull     ? "null"
           : isBool   ? "a Boolean"
           : isNumber ? "a number"
           : isString ? "a string"
           : isArray  ? "an array"
                      : "an object";
}

void appendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The length of the well-formed UTF-8 character at text[at] (1 to 4 bytes), 0 for a malformed
// one: a stray continuation byte, a cut sequence, an overlong form, a surrogate, beyond U+10FFFF.
std::size_t utf8Length(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) {
        return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u;
    };
    const unsigned lead = byte(0);
    const auto continuation = [&](std::size_t i) { return (byte(i) & 0xC0u) == 0x80u; };
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return continuation(1) ? 2 : 0;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        const unsigned second = byte(1);
        const bool allowed = lead == 0xE0   ? second >= 0xA0
                             : lead == 0xED ? second < 0xA0 // no surrogates
                                            : true;
        return allowed && continuation(1) && continuation(2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned second = byte(1);
        const bool allowed = lead == 0xF0 ? second >= 0x90 : lead == 0xF4 ? second < 0x90 : true;
        return allowed && continuation(1) && continuation(2) && continuation(3) ? 4 : 0;
    }
    return 0;
}

class Parser {
public:
    Parser(std::string_view text, std::size_t maxDepth) : m_text(text), m_maxDepth(maxDepth) {}

    Json document() {
        Json value = parseValue(0);
        skipSpace();
        if (m_at != m_text.size()) {
            fail("text after the value");
        }
        return value;
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        throw JsonError("malformed JSON at character " + std::to_string(m_at) + ": " + what + ".");
    }

    void skipSpace() {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t' ||
                                        m_text[m_at] == '\n' || m_text[m_at] == '\r')) {
            ++m_at;
        }
    }

    bool take(std::string_view word) {
        if (m_text.substr(m_at, word.size()) == word) {
            m_at += word.size();
            return true;
        }
        return false;
    }

    Json parseValue(std::size_t depth) {
        if (depth > m_maxDepth) {
            fail("nested too deeply");
        }
        skipSpace();
        if (m_at >= m_text.size()) {
            fail("a value is missing");
        }
        const char c = m_text[m_at];
        if (c == '{') {
            return parseObject(depth);
        }
        if (c == '[') {
            return parseArray(depth);
        }
        if (c == '"') {
            return Json(parseString());
        }
        if (take("true")) {
            return Json(true);
        }
        if (take("false")) {
            return Json(false);
        }
        if (take("null")) {
            return Json();
        }
        return parseNumber();
    }

    Json parseObject(std::size_t depth) {
        ++m_at;
        Json object = Json::object();
        skipSpace();
        if (take("}")) {
            return object;
        }
        while (true) {
            skipSpace();
            if (m_at >= m_text.size() || m_text[m_at] != '"') {
                fail("a member name is missing");
            }
            std::string name = parseString();
            skipSpace();
            if (!take(":")) {
                fail("\":\" is missing");
            }
            Json value = parseValue(depth + 1);
            object.set(std::move(name), std::move(value));
            skipSpace();
            if (take("}")) {
                return object;
            }
            if (!take(",")) {
                fail("\",\" or \"}\" is missing");
            }
        }
    }

    Json parseArray(std::size_t depth) {
        ++m_at;
        Json array = Json::array();
        skipSpace();
        if (take("]")) {
            return array;
        }
        while (true) {
            array.push(parseValue(depth + 1));
            skipSpace();
            if (take("]")) {
                return array;
            }
            if (!take(",")) {
                fail("\",\" or \"]\" is missing");
            }
        }
    }

    uint32_t hex4() {
        if (m_at + 4 > m_text.size()) {
            fail("a \\u escape is cut short");
        }
        uint32_t code = 0;
        const auto [end, error] =
            std::from_chars(m_text.data() + m_at, m_text.data() + m_at + 4, code, 16);
        if (error != std::errc() || end != m_text.data() + m_at + 4) {
            fail("a \\u escape has no four hexadecimal digits");
        }
        m_at += 4;
        return code;
    }

    std::string parseString() {
        ++m_at; // the opening quote
        std::string out;
        while (true) {
            if (m_at >= m_text.size()) {
                fail("a string is not closed");
            }
            const char c = m_text[m_at++];
            if (c == '"') {
                return out;
            }
            if (static_cast<unsigned char>(c) < 0x20) {
                fail("a control character in a string");
            }
            if (c != '\\') {
                const std::size_t length = utf8Length(m_text, m_at - 1);
                if (length == 0) {
                    --m_at;
                    fail("a string holds bytes that are no UTF-8");
                }
                out.append(m_text.substr(m_at - 1, length));
                m_at += length - 1;
                continue;
            }
            if (m_at >= m_text.size()) {
                fail("an escape is cut short");
            }
            const char e = m_text[m_at++];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                out += e;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                uint32_t code = hex4();
                if (code >= 0xD800 && code < 0xDC00) {
                    if (!take("\\u")) {
                        fail("a surrogate pair is incomplete");
                    }
                    const uint32_t low = hex4();
                    if (low < 0xDC00 || low >= 0xE000) {
                        fail("a surrogate pair is incomplete");
                    }
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xDC00 && code < 0xE000) {
                    fail("a lone surrogate");
                }
                appendUtf8(out, code);
                break;
            }
            default:
                fail("an unknown escape");
            }
        }
    }

    Json parseNumber() {
        const std::size_t start = m_at;
        if (m_at < m_text.size() && m_text[m_at] == '-') {
            ++m_at;
        }
        while (m_at < m_text.size() &&
               (std::isdigit(static_cast<unsigned char>(m_text[m_at])) != 0 ||
                m_text[m_at] == '.' || m_text[m_at] == 'e' || m_text[m_at] == 'E' ||
                m_text[m_at] == '+' || m_text[m_at] == '-')) {
            ++m_at;
        }
        if (start == m_at) {
            fail("an unexpected character");
        }
        double value = 0;
        const auto [end, error] =
            std::from_chars(m_text.data() + start, m_text.data() + m_at, value);
        if (error != std::errc() || end != m_text.data() + m_at || !std::isfinite(value)) {
            m_at = start;
            fail("a malformed number");
        }
        return Json(value);
    }

    std::string_view m_text;
    std::size_t m_maxDepth;
    std::size_t m_at = 0;
};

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

std::string jsonQuoted(std::string_view text) {
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (static_cast<unsigned char>(c) >= 0x80) {
            // Every answer is UTF-8: a malformed byte shows as U+FFFD.
            const std::size_t length = utf8Length(text, at);
            if (length == 0) {
                out += "\xEF\xBF\xBD";
            } else {
                out.append(text.substr(at, length));
                at += length - 1;
            }
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '<':
            out += "\\u003c";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

void Json::dumpTo(std::string& out) const {
    if (isNull()) {
        out += "null";
    } else if (isBool()) {
        out += std::get<bool>(m_value) ? "true" : "false";
    } else if (isNumber()) {
        const double number = std::get<double>(m_value);
        if (!std::isfinite(number)) {
            out += "null";
            return;
        }
        char text[32];
        const auto [end, error] = std::to_chars(text, text + sizeof text, number);
        out.append(text, error == std::errc() ? end : text);
    } else if (isString()) {
        out += jsonQuoted(std::get<std::string>(m_value));
    } else if (isArray()) {
        out += '[';
        bool first = true;
        for (const Json& item : std::get<Array>(m_value)) {
            if (!first) {
                out += ',';
            }
            first = false;
            item.dumpTo(out);
        }
        out += ']';
    } else {
        out += '{';
        bool first = true;
        for (const auto& [name, value] : std::get<Object>(m_value)) {
            if (!first) {
                out += ',';
            }
            first = false;
            out += jsonQuoted(name);
            out += ':';
            value.dumpTo(out);
        }
        out += '}';
    }
}

std::string Json::dump() const {
    std::string out;
    dumpTo(out);
    return out;
}

Json Json::parse(std::string_view text, std::size_t maxDepth) {
    return Parser(text, maxDepth).document();
}

} // namespace host
