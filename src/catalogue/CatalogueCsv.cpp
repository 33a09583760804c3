/*
 * Turns the data elements of a parameter set into comma-separated text. The function outside the
 * unnamed namespace prints the header, then walks the elements and builds one line from each, with
 * the helpers turning variants, dates, ranges and masks into text. Names, initial values and
 * ranges go through the quoting helper last, after any joining. Nothing is kept between calls, and
 * the order of the fields has to match the header constant.
 */
#include "catalogue/CatalogueCsv.h"

#include "base/DateTime.h"
#include "datamodel/clsDataElement.h"
#include "interfaces/kpm/DataSet.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <ostream>
#include <string>

namespace dtm {
namespace {

template <typename Number> std::string shortest(Number value) {
    // Without a precision argument std::to_chars gives the fewest digits that read back as the
    // same value of that type, whatever the locale: a Single of 0.2 prints as 0.2, not as the
    // longer digits it would show as a Double.
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    // No terminating zero is written, so result.ptr marks the end of the text.
    return std::string(buffer.data(), result.ptr);
}

std::string hex(uint32_t value) {
    std::array<char, 16> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%X", static_cast<unsigned>(value));
    return buffer.data();
}

std::string dateText(vb::Date date) {
    const vb::DateParts p = vb::dateToParts(date);
    std::array<char, 32> buffer{};
    // A date at exactly midnight prints without a time: 2000-01-01, but 2000-01-01 06:30:00.
    if (p.hour == 0 && p.minute == 0 && p.second == 0) {
        std::snprintf(buffer.data(), buffer.size(), "%04d-%02d-%02d", p.year, p.month, p.day);
    } else {
        std::snprintf(buffer.data(), buffer.size(), "%04d-%02d-%02d %02d:%02d:%02d", p.year,
                      p.month, p.day, p.hour, p.minute, p.second);
    }
    return buffer.data();
}

std::string valueText(const vb::Variant& value) {
    switch (value.type()) {
    case vb::VarType::Byte:
        return std::to_string(value.asByte());
    case vb::VarType::Integer:
        return std::to_string(value.asInteger());
    case vb::VarType::Long:
        return std::to_string(value.asLong());
    case vb::VarType::Single:
        return shortest(value.asSingle());
    case vb::VarType::Double:
        return shortest(value.asDouble());
    case vb::VarType::Boolean:
        return value.asBool() ? "1" : "0";
    case vb::VarType::String:
        return value.asString();
    case vb::VarType::Date:
        return dateText(value.asDate());
    case vb::VarType::Decimal:
        return value.asDecimal().toString();
    case vb::VarType::ByteArray:
        return BytesToHex(value);
    case vb::VarType::Empty:
    case vb::VarType::Null:
        break;
    }
    return {};
}

// A cell as CSV wants it: quoted when it holds a separator, a quote or a line break.
std::string cell(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (char c : text) {
        quoted += c;
        // A quote inside the text is doubled, so a"b becomes "a""b".
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

std::string rangesText(const clsDataElement& e) {
    std::string text;
    vb::Variant minValue;
    vb::Variant maxValue;
    // The first index for which GetRange returns false ends the list. Ranges 2 to 16 and 22 to 22
    // give 2..16;22..22.
    for (int32_t i = 0; e.GetRange(i, minValue, maxValue); ++i) {
        if (i > 0) {
            text += ';';
        }
        text += valueText(minValue) + ".." + valueText(maxValue);
    }
    return text;
}

} // namespace

void writeCatalogueCsv(std::ostream& out, const kpm::DataSet& parameters) {
    out << kCatalogueCsvHeader << '\n';
    for (const auto& item : parameters.Elements()) {
        const clsDataElement& e = element(*item);
        // nParamIndex and nInitUnit are widened to int because a stream writes a one-byte integer
        // as a character. The name is compared with passwordKey before valueText runs, so that
        // value is never even formatted.
        out << cell(e.Name) << ',' << static_cast<int32_t>(e.ValueType) << ',' << e.ValueTypeLength
            << ',' << e.HARTParamReadCommand << ',' << e.HARTParamWriteCommand << ','
            << e.WriteRequestPosition << ',' << e.WriteResponsePosition << ','
            << e.ReadResponsePosition << ',' << e.IndexRequestPosition << ','
            << static_cast<int>(e.nParamIndex) << ',' << hex(static_cast<uint32_t>(e.ElementMode))
            << ',' << hex(static_cast<uint32_t>(e.StatusFlags())) << ',' << e.RequiredUserLevel
            << ',' << hex(e.AccessMask) << ',' << (e.bPackedCoding ? 1 : 0) << ','
            << (e.bBitEncoding ? 1 : 0) << ',' << (e.FixedDecimalPlaces ? 1 : 0) << ','
            << (e.Validity() ? 1 : 0) << ',' << static_cast<int>(e.nInitUnit) << ','
            << cell(e.Name == passwordKey ? std::string() : valueText(e.InitialValue)) << ','
            << cell(rangesText(e)) << '\n';
    }
}

} // namespace dtm
