#pragma once

// One row of the device catalogue: the factory arguments of one data element and the settings
// the catalogue gives it right after its creation. Every member defaults to what the element
// factory gives a new element, so a row names only the cells that differ from it.

#include "datamodel/clsDataElement.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string_view>

namespace dtm {

// The characters of the catalogue's own texts, one after the other.
const char* catalogueTextBlock() noexcept;

// A text of the catalogue, read as a std::string_view. The catalogue's own rows hold their texts
// as a place and a length in one block of characters, not as addresses: a table of addresses is
// fixed up when the library is loaded, which gives every process a private copy of its pages,
// while a table of numbers stays in read-only pages that all processes share. A text given
// otherwise (a row written at run time) is held by its address.
class CatalogueText {
public:
    constexpr CatalogueText() noexcept = default;
    constexpr CatalogueText(std::string_view text) noexcept
        : m_address(text.data()), m_size(static_cast<std::uint32_t>(text.size())) {}
    constexpr CatalogueText(const char* text) noexcept : CatalogueText(std::string_view(text)) {}

    // The text at offset of the catalogue's block.
    static constexpr CatalogueText inBlock(std::uint32_t offset, std::uint32_t size) noexcept {
        CatalogueText text;
        text.m_offset = offset;
        text.m_size = size;
        return text;
    }
    // Whether the text is held as a place in the catalogue's block (an empty text always is).
    constexpr bool isInBlock() const noexcept { return m_address == nullptr; }
    constexpr std::uint32_t blockOffset() const noexcept { return m_offset; }

    constexpr std::string_view view() const noexcept {
        if (m_address != nullptr) {
            return {m_address, m_size};
        }
        if (m_size == 0) {
            return {};
        }
        return {catalogueTextBlock() + m_offset, m_size};
    }
    constexpr operator std::string_view() const noexcept { return view(); }

    constexpr bool empty() const noexcept { return m_size == 0; }
    constexpr std::size_t size() const noexcept { return m_size; }
    constexpr char back() const noexcept { return view().back(); }

    friend constexpr bool operator==(const CatalogueText& a, const CatalogueText& b) noexcept {
        return a.view() == b.view();
    }
    friend constexpr bool operator==(const CatalogueText& a, std::string_view b) noexcept {
        return a.view() == b;
    }
    friend constexpr bool operator==(const CatalogueText& a, const char* b) noexcept {
        return a.view() == std::string_view(b);
    }
    friend std::ostream& operator<<(std::ostream& out, const CatalogueText& text) {
        return out << text.view();
    }

private:
    const char* m_address = nullptr;
    std::uint32_t m_offset = 0;
    std::uint32_t m_size = 0;
};

// How an initial value or a range bound is given: its kind survives into the element (a float
// element whose initial value is the integer 1000 holds a 16-bit integer until it is edited).
// The last five kinds stand for values that are known only when the catalogue is built.
enum class CatalogueValueKind : std::uint8_t {
    Empty,
    Integer, // 16-bit signed
    Long,    // 32-bit signed
    Double,  // 64-bit floating point
    Byte,    // unsigned 8-bit
    Boolean,
    Text,
    Date,
    DtmName,           // the version name of the identity document, as text
    VersionText,       // the system's own version "major.minor.revision", as text
    DeviceBusyRetries, // the configured repetition count of busy answers, as text
    ManufacturerId,    // the manufacturer id of the identity document, as byte
    DeviceTypeId,      // the device type id of the identity document, as byte
};

struct CatalogueValue {
    CatalogueValueKind kind = CatalogueValueKind::Empty;
    double number = 0.0;   // Integer, Long, Double, Byte; Boolean as 0 or 1
    CatalogueText text{};  // Text
    std::int16_t year = 0; // Date
    std::uint8_t month = 0;
    std::uint8_t day = 0;
};

constexpr CatalogueValue kEmptyValue{};
constexpr CatalogueValue kDtmName{.kind = CatalogueValueKind::DtmName};
constexpr CatalogueValue kVersionText{.kind = CatalogueValueKind::VersionText};
constexpr CatalogueValue kDeviceBusyRetries{.kind = CatalogueValueKind::DeviceBusyRetries};
constexpr CatalogueValue kManufacturerId{.kind = CatalogueValueKind::ManufacturerId};
constexpr CatalogueValue kDeviceTypeId{.kind = CatalogueValueKind::DeviceTypeId};

constexpr CatalogueValue asInteger(std::int16_t value) {
    return {.kind = CatalogueValueKind::Integer, .number = static_cast<double>(value)};
}
constexpr CatalogueValue asLong(std::int32_t value) {
    return {.kind = CatalogueValueKind::Long, .number = static_cast<double>(value)};
}
constexpr CatalogueValue asDouble(double value) {
    return {.kind = CatalogueValueKind::Double, .number = value};
}
constexpr CatalogueValue asByte(std::uint8_t value) {
    return {.kind = CatalogueValueKind::Byte, .number = static_cast<double>(value)};
}
constexpr CatalogueValue asBoolean(bool value) {
    return {.kind = CatalogueValueKind::Boolean, .number = value ? 1.0 : 0.0};
}
constexpr CatalogueValue asText(std::string_view value) {
    return {.kind = CatalogueValueKind::Text, .text = value};
}
constexpr CatalogueValue asDate(std::int16_t year, std::uint8_t month, std::uint8_t day) {
    return {.kind = CatalogueValueKind::Date, .year = year, .month = month, .day = day};
}

// One SetRange call: the lower and the upper bound; Empty is no limit on that side.
struct CatalogueRange {
    CatalogueValue min{};
    CatalogueValue max{};
};

// The SetRange calls of one element, ranges 0, 1, ... in that order.
struct CatalogueRanges {
    std::array<CatalogueRange, 2> items{};
    std::size_t count = 0;
};

constexpr CatalogueRanges range(CatalogueValue min, CatalogueValue max) {
    return {.items = {{{min, max}, {}}}, .count = 1};
}
constexpr CatalogueRanges ranges(CatalogueRange first, CatalogueRange second) {
    return {.items = {{first, second}}, .count = 2};
}
// Clears range 0, which lifts the character check a string element has by default.
constexpr CatalogueRanges kNoCharacterCheck = range(kEmptyValue, kEmptyValue);

// Which factory function makes the element.
enum class CatalogueRowKind : std::uint8_t {
    Element,   // NewDataElement with key, initial value, type and length
    StatusBit, // NewCmd48StatusBit with key, the read response position and the mask
    Copy,      // CloneDataElement of `source` under key
};

constexpr std::int16_t kNoCommand = -1;

struct CatalogueRow {
    CatalogueRowKind kind = CatalogueRowKind::Element;
    CatalogueText key{};
    // Copy: the key of the element copied; it stands earlier in the catalogue.
    CatalogueText source{};
    // The command group the element belongs to whatever its key says; empty: the group node
    // named by its key, when the catalogue has one.
    CatalogueText group{};

    ElementValueType type = ElementValueType::evtNone;
    std::int32_t length = -1; // below 0: the length of the type
    CatalogueValue initial{};

    std::int16_t writeRequestPosition = -1;
    std::int16_t writeResponsePosition = -1;
    std::int16_t readResponsePosition = -1;
    std::uint8_t initUnit = 0;
    CatalogueRanges ranges{};

    // Unset: a field takes its group's command, a copy keeps its source's, any other element
    // has none.
    std::optional<std::int16_t> readCommand{};
    std::optional<std::int16_t> writeCommand{};
    // Unset: the mode the factory (or, for a copy, the source) gave; modeOr is added after.
    std::optional<std::uint32_t> mode{};
    std::uint32_t modeOr = 0;

    std::uint32_t statusFlags = 0;
    std::int32_t requiredUserLevel = 1;
    std::uint8_t accessMask = 0xFF;
    bool packedCoding = true;
    bool bitEncoding = false;
    bool fixedDecimalPlaces = false;
    std::int16_t indexRequestPosition = -1;
    std::uint8_t paramIndex = 0;
    bool validity = true;
};

} // namespace dtm
