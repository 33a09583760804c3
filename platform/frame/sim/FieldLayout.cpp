/*
 * Turns tables of fields into the bytes of a command's data field and back. encode() walks a
 * layout and writes the variables it names. A write goes the other way in three steps: decode()
 * reads the request into a list of names and values, check() judges that list, and store() puts it
 * into the variables. decode() changes no variable, so a refused request leaves the device as it
 * was, provided that store() is called only after check() returns success. decode() and check()
 * need the same layout, since values are matched to fields by position.
 */
#include "frame/sim/FieldLayout.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace frame::sim {

namespace {

// A number as an unsigned integer of at most maximum, rounded (NaN gives 0).
std::uint32_t unsignedOf(double value, double maximum) {
    // Comparisons with NaN are false, so the clamp could not limit it and the cast would be
    // undefined.
    if (std::isnan(value)) {
        return 0;
    }
    return static_cast<std::uint32_t>(std::clamp(std::nearbyint(value), 0.0, maximum));
}

// Rounds to an integer and limits it to 32 bits, with NaN as 0; both limits are exact in a double,
// so the clamped value can be cast.
std::int32_t signedOf(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    constexpr double low = std::numeric_limits<std::int32_t>::min();
    constexpr double high = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(std::nearbyint(value), low, high));
}

std::uint8_t numberCheck(const Field& field, double value) {
    // An empty list accepts any value, even NaN in a float field; with a list NaN is refused,
    // since it lies in no interval.
    if (field.accepted.empty() || inIntervals(field.accepted, value)) {
        return responseCode::success;
    }
    if (field.selection) {
        return responseCode::invalidSelection;
    }
    // The intervals need not be sorted. A value below the lowest start is too small and any other
    // refused value too large, even one in a gap: with 0 to 3 and 10 to 20, a 5 is too large.
    const auto lowest =
        std::min_element(field.accepted.begin(), field.accepted.end(),
                         [](const Interval& a, const Interval& b) { return a.low < b.low; });
    return value < lowest->low ? responseCode::tooSmall : responseCode::tooLarge;
}

Field numberField(Coding coding, std::string variable, std::vector<Interval> accepted) {
    Field field;
    field.coding = coding;
    field.variable = std::move(variable);
    field.accepted = std::move(accepted);
    return field;
}

} // namespace

bool inIntervals(const std::vector<Interval>& intervals, double value) {
    return std::any_of(intervals.begin(), intervals.end(), [value](const Interval& interval) {
        return value >= interval.low && value <= interval.high;
    });
}

Field u8(std::string variable, std::vector<Interval> accepted) {
    return numberField(Coding::uint8, std::move(variable), std::move(accepted));
}

Field choice(std::string variable, std::vector<Interval> accepted) {
    Field field = numberField(Coding::uint8, std::move(variable), std::move(accepted));
    field.selection = true;
    return field;
}

Field u24(std::string variable) {
    return numberField(Coding::uint24, std::move(variable), {});
}

Field i32(std::string variable) {
    return numberField(Coding::int32, std::move(variable), {});
}

Field f32(std::string variable, std::vector<Interval> accepted) {
    return numberField(Coding::float32, std::move(variable), std::move(accepted));
}

// The size counts characters here, not bytes: 8 characters take 6 bytes.
Field packedText(std::string variable, std::size_t characters) {
    Field field = numberField(Coding::packed, std::move(variable), {});
    field.size = characters;
    return field;
}

Field plainText(std::string variable, std::size_t size) {
    Field field = numberField(Coding::plain, std::move(variable), {});
    field.size = size;
    return field;
}

Field dateField(std::string variable) {
    return numberField(Coding::date, std::move(variable), {});
}

Field sharedByte(std::vector<std::pair<std::string, std::uint8_t>> bits) {
    Field field;
    field.coding = Coding::bits;
    field.bits = std::move(bits);
    return field;
}

Field reservedBytes(std::size_t size) {
    Field field;
    field.coding = Coding::reserved;
    field.size = size;
    return field;
}

// The widths must match what encode() writes and decode() reads for each coding; a length too
// small would let decode() run past the request and throw.
std::size_t byteLength(const Layout& layout) {
    std::size_t length = 0;
    for (const Field& field : layout) {
        switch (field.coding) {
        case Coding::uint8:
        case Coding::bits:
            length += 1;
            break;
        case Coding::uint16:
            length += 2;
            break;
        case Coding::uint24:
        case Coding::date:
            length += 3;
            break;
        case Coding::int32:
        case Coding::float32:
            length += 4;
            break;
        case Coding::packed:
            length += packedSize(field.size);
            break;
        case Coding::plain:
        case Coding::reserved:
            length += field.size;
            break;
        }
    }
    return length;
}

void encode(const Layout& layout, const DeviceVariables& variables, DataWriter& out) {
    for (const Field& field : layout) {
        switch (field.coding) {
        case Coding::uint8:
            out.uint8(unsignedOf(variables.number(field.variable), 0xFF));
            break;
        case Coding::uint16:
            out.uint16(unsignedOf(variables.number(field.variable), 0xFFFF));
            break;
        case Coding::uint24:
            out.uint24(unsignedOf(variables.number(field.variable), 0xFFFFFF));
            break;
        case Coding::int32:
            out.int32(signedOf(variables.number(field.variable)));
            break;
        case Coding::float32:
            out.float32(static_cast<float>(variables.number(field.variable)));
            break;
        case Coding::packed:
            out.packed(variables.text(field.variable), field.size);
            break;
        case Coding::plain:
            out.plain(variables.text(field.variable), field.size);
            break;
        case Coding::date:
            out.date(variables.date(field.variable));
            break;
        case Coding::bits: {
            std::uint32_t byte = 0;
            // Each value is moved up to the lowest set bit of its mask and cut to the mask, so it
            // cannot spill into a neighbour: with mask 0x30, a 2 gives 0x20 and a 5 gives 0x10.
            for (const auto& [variable, mask] : field.bits) {
                const std::uint32_t value = unsignedOf(variables.number(variable), 0xFF);
                byte |= (value << std::countr_zero(mask)) & mask;
            }
            out.uint8(byte);
            break;
        }
        case Coding::reserved:
            out.bytes(std::vector<std::uint8_t>(field.size, 0));
            break;
        }
    }
}

// Appends one entry for a field with its own variable, one per variable of a shared byte and none
// for reserved bytes; check() counts on this.
Taken decode(const Layout& layout, DataReader& in) {
    Taken taken;
    for (const Field& field : layout) {
        switch (field.coding) {
        case Coding::uint8:
            taken.emplace_back(field.variable, static_cast<double>(in.uint8()));
            break;
        case Coding::uint16:
            taken.emplace_back(field.variable, static_cast<double>(in.uint16()));
            break;
        case Coding::uint24:
            taken.emplace_back(field.variable, static_cast<double>(in.uint24()));
            break;
        case Coding::int32:
            taken.emplace_back(field.variable, static_cast<double>(in.int32()));
            break;
        case Coding::float32:
            taken.emplace_back(field.variable, static_cast<double>(in.float32()));
            break;
        case Coding::packed:
            taken.emplace_back(field.variable, in.packed(field.size));
            break;
        case Coding::plain:
            taken.emplace_back(field.variable, in.plain(field.size));
            break;
        case Coding::date:
            taken.emplace_back(field.variable, in.date());
            break;
        case Coding::bits: {
            const std::uint8_t byte = in.uint8();
            for (const auto& [variable, mask] : field.bits) {
                // The reverse of encode(): byte 0x25 with mask 0x30 gives 2.
                const auto value = static_cast<double>((byte & mask) >> std::countr_zero(mask));
                taken.emplace_back(variable, value);
            }
            break;
        }
        case Coding::reserved:
            // Read only to move the reader on, so that the next field starts at its own byte.
            for (std::size_t i = 0; i < field.size; ++i) {
                in.uint8();
            }
            break;
        }
    }
    return taken;
}

std::uint8_t check(const Layout& layout, const Taken& taken) {
    std::size_t next = 0; // the value of taken that belongs to the field
    for (const Field& field : layout) {
        // Values of a shared byte are not judged, but the count must pass them, or later fields
        // would be tested against the wrong values.
        if (field.coding == Coding::bits) {
            next += field.bits.size();
            continue;
        }
        if (field.coding == Coding::reserved) {
            continue;
        }
        // at() throws when taken is shorter than the layout, where [] would read past the end.
        const Value& value = taken.at(next++).second;
        std::uint8_t code = responseCode::success;
        // Texts match neither branch and so keep the success code.
        if (const auto* number = std::get_if<double>(&value)) {
            code = numberCheck(field, *number);
        } else if (const auto* date = std::get_if<HartDate>(&value)) {
            code = isValidDate(*date) ? responseCode::success : responseCode::invalidDate;
        }
        if (code != responseCode::success) {
            return code;
        }
    }
    return responseCode::success;
}

// The variables must exist already with the same kind, since set() throws otherwise; a variable
// named twice keeps the later value.
void store(const Taken& taken, DeviceVariables& variables) {
    for (const auto& [variable, value] : taken) {
        variables.set(variable, value);
    }
}

} // namespace frame::sim
