// Loading an instance from a damaged or foreign property bag: entries of any kind and value, or
// entries that cannot be read back, under the names of the catalogue's elements. The load never
// fails, and what it leaves is a state that saves, loads back the same and can be sent.
//
// Input: records until the end, each: element index (2 bytes), entry (0 value, 1 ".Unit",
// 2 ".Flags"), kind, then the payload of the kind (see readValue).

#include "support/Checks.h"
#include "support/FuzzInput.h"
#include "support/Instance.h"

#include "base/Variant.h"
#include "kpm/MemoryPropertyBag.h"
#include "kpm/RuntimeHARTTransaction.h"

#include <bit>
#include <cstring>
#include <string>

namespace {

using fuzzsupport::mayRaiseVbError;
using fuzzsupport::mustNotThrow;

using fuzzsupport::fail;

template <typename Number> Number readNumber(fuzzsupport::FuzzInput& input) {
    std::array<uint8_t, sizeof(Number)> raw{};
    const std::vector<uint8_t> bytes = input.bytes(raw.size());
    std::copy(bytes.begin(), bytes.end(), raw.begin());
    return std::bit_cast<Number>(raw);
}

// One stored value: the kind byte picks Empty, Null, Byte, Integer, Long, Single, Double,
// Boolean, Date, String (a line), Decimal (sign, scale, 12 bytes of mantissa) or a byte array
// (a length byte and the bytes). Any other kind makes the entry unreadable.
std::optional<vb::Variant> readValue(fuzzsupport::FuzzInput& input, uint8_t kind) {
    switch (kind % 13) {
    case 0:
        return vb::Variant();
    case 1:
        return vb::Variant::null();
    case 2:
        return vb::Variant(input.byte());
    case 3:
        return vb::Variant(readNumber<int16_t>(input));
    case 4:
        return vb::Variant(readNumber<int32_t>(input));
    case 5:
        return vb::Variant(readNumber<float>(input));
    case 6:
        return vb::Variant(readNumber<double>(input));
    case 7:
        return vb::Variant(input.flag());
    case 8:
        return vb::Variant(vb::Date{readNumber<double>(input)});
    case 9:
        return vb::Variant(input.line());
    case 10: {
        const bool negative = input.flag();
        const int scale = input.byte() % (vb::Decimal::maxScale + 1);
        const auto hi = readNumber<uint32_t>(input);
        const auto mid = readNumber<uint32_t>(input);
        const auto lo = readNumber<uint32_t>(input);
        return vb::Variant(vb::Decimal::fromParts(negative, scale, hi, mid, lo));
    }
    case 11:
        return vb::Variant(input.bytes(input.byte()));
    default:
        return std::nullopt;
    }
}

// Every entry of both bags, of the same kind and value.
void expectSameBags(kpm::MemoryPropertyBag& a, kpm::MemoryPropertyBag& b) {
    if (a.names() != b.names()) {
        fail("a second save wrote other entries than the first");
    }
    for (const std::string& name : a.names()) {
        if (!(a.ReadProperty(name, {}) == b.ReadProperty(name, {}))) {
            fail("the entry " + name +
                 " changed from one save to the next: " + vb::describe(a.ReadProperty(name, {})) +
                 " then " + vb::describe(b.ReadProperty(name, {})));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::useResourcesFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzzsupport::FuzzInput input(data, size);
    fuzzsupport::Instance instance;
    const auto elements = instance.elements();

    kpm::MemoryPropertyBag stored;
    static const char* const suffixes[] = {"", ".Unit", ".Flags"};
    while (!input.empty()) {
        const auto& e = *elements[input.word() % elements.size()];
        const std::string name = e.Name + suffixes[input.byte() % 3];
        const uint8_t kind = input.byte();
        const std::optional<vb::Variant> value = readValue(input, kind);
        stored.WriteProperty(name, value.value_or(vb::Variant()), vb::Variant());
        if (!value) {
            stored.makeUnreadable(name, 1 + kind % 100);
        }
    }

    for (const auto& e : elements) {
        mustNotThrow(e->Name + " load", [&] { e->ReadFromPropBag(stored, instance.context); });
    }

    // Saved and loaded again, the instance is where the first load left it.
    kpm::MemoryPropertyBag first;
    kpm::MemoryPropertyBag second;
    fuzzsupport::saveAndReload(instance, first, "");
    for (const auto& e : elements) {
        e->WriteToPropBag(second, instance.context);
    }
    expectSameBags(first, second);

    // Whatever was loaded can be sent to the device.
    for (const auto& e : elements) {
        for (const bool download : {false, true}) {
            kpm::RuntimeHARTTransaction transaction;
            mayRaiseVbError(e->Name + " request after the load", [&] {
                instance.model.BuildTransactionRequest(instance.context, transaction, download, *e);
            });
        }
    }
    return 0;
}
