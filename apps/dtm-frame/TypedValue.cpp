#include "TypedValue.h"

#include "base/Convert.h"
#include "base/Error.h"

#include <cstdint>
#include <vector>

namespace dtmframe {

namespace {

// The element's value types (ValueType codes).
constexpr int32_t evtNone = 0;
constexpr int32_t evtByteArray = 1;
constexpr int32_t evtUInt8 = 2;
constexpr int32_t evtUInt16 = 3;
constexpr int32_t evtUInt24 = 4;
constexpr int32_t evtInt16 = 5;
constexpr int32_t evtInt24 = 6;
constexpr int32_t evtInt32 = 7;
constexpr int32_t evtFloat = 8;
constexpr int32_t evtDouble = 9;
constexpr int32_t evtBoolean = 10;
constexpr int32_t evtDate = 11;
constexpr int32_t evtDate3 = 13;
constexpr int32_t evtString = 14;
constexpr int32_t evtDecimal = 15;
constexpr int32_t evtUInt32 = 16;

// Input-error codes of the status word.
constexpr int32_t sfInvalidValue = 0x2000;
constexpr int32_t sfRangeError = 0x4000;
constexpr int32_t sfTooLong = 0x5000;
constexpr int32_t sfInvalidChar = 0x6000;

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

vb::Variant bytesOf(const std::string& text) {
    if (text.empty() || text.size() % 2 != 0) {
        return vb::Variant::null();
    }
    std::vector<uint8_t> bytes;
    for (std::size_t at = 0; at < text.size(); at += 2) {
        const int high = hexDigit(text[at]);
        const int low = hexDigit(text[at + 1]);
        if (high < 0 || low < 0) {
            return vb::Variant::null();
        }
        bytes.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    return vb::Variant(std::move(bytes));
}

} // namespace

vb::Variant typedValueOf(int32_t valueType, const std::string& text, const vb::Locale& locale) {
    const vb::Variant typed(text);
    const bool pointed = text.find('.') != std::string::npos;
    try {
        switch (valueType) {
        case evtNone:
            return vb::Variant();
        case evtByteArray:
            return bytesOf(text);
        case evtUInt8:
            return vb::Variant(vb::CByte(typed, locale));
        case evtUInt16:
        case evtUInt24:
        case evtInt24:
        case evtInt32:
            return vb::Variant(vb::CLng(typed, locale));
        case evtInt16:
            return vb::Variant(vb::CInt(typed, locale));
        case evtFloat:
            return vb::Variant(pointed ? vb::CSng(vb::Variant(vb::Val(text)), locale)
                                       : vb::CSng(typed, locale));
        case evtDouble:
            return vb::Variant(pointed ? vb::Val(text) : vb::CDbl(typed, locale));
        case evtBoolean:
            return vb::Variant(vb::CBool(typed, locale));
        case evtString:
            return typed;
        case evtDecimal:
            return vb::Variant(vb::CDec(typed, locale));
        case evtUInt32:
            return vb::Variant(vb::CDbl(typed, locale));
        default:
            if (valueType >= evtDate && valueType <= evtDate3) {
                return vb::Variant(vb::CDate(typed, locale));
            }
            return vb::Variant::null();
        }
    } catch (const vb::Error&) {
        return vb::Variant::null();
    }
}

std::string inputErrorText(int32_t inputError) {
    switch (inputError) {
    case 0:
        return "";
    case sfInvalidValue:
        return "is not a valid value";
    case sfRangeError:
        return "is out of range";
    case sfTooLong:
        return "is too long";
    case sfInvalidChar:
        return "holds a character the device does not take";
    default:
        return "is not accepted";
    }
}

} // namespace dtmframe
