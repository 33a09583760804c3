// The archive's saved text, of any content: a text that is refused leaves the archive as it
// was; a text that loads leaves an archive within its bounds whose own text reads back the same
// and complete. Samples of any numbers recorded and written read back the same.
//
// Input: the capacity (one byte), a mode (one byte: even loads the rest as a text, odd records
// the rest as samples), then the text, or records of a curve (one byte of four), a time and a
// value (eight bytes each, a double's bytes) and a unit (a line).

#include "support/FuzzInput.h"

#include "kpm/ArchiveData.h"

#include <array>
#include <bit>
#include <string>
#include <vector>

namespace {

using fuzzsupport::fail;

double readDouble(fuzzsupport::FuzzInput& input) {
    std::array<uint8_t, sizeof(double)> raw{};
    const std::vector<uint8_t> bytes = input.bytes(raw.size());
    std::copy(bytes.begin(), bytes.end(), raw.begin());
    return std::bit_cast<double>(raw);
}

// What the archive holds before the text: the same in both archives.
void recordBefore(kpm::ArchiveData& archive) {
    archive.addSample("observe_flow_value", vb::Date{45'500.25}, 1.5, "m3/h");
    archive.addSample("observe_flow_value", vb::Date{45'500.5}, -2.25e-7, "");
}

// The archive's text reads back complete into an archive of its capacity, the same.
void expectReadsBack(const kpm::ArchiveData& archive, const std::string& what) {
    const std::string text = archive.toText();
    if (text.size() > kpm::ArchiveData::maxStoredSize(archive.capacity())) {
        fail(what + ": the text is beyond the archive's bound");
    }
    kpm::ArchiveData back(archive.capacity());
    if (!back.loadText(text).complete()) {
        fail(what + ": its own text did not read back complete");
    }
    if (!(back == archive) || back.toText() != text) {
        fail(what + ": its own text read back as another archive");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzzsupport::FuzzInput input(data, size);
    const std::size_t capacity = 1 + input.byte() % 16;
    const bool samples = (input.byte() & 1) != 0;
    kpm::ArchiveData archive(capacity);
    recordBefore(archive);
    if (samples) {
        static const std::array<std::string, 4> keys{"observe_flow_value",
                                                     "CMD002/AO1_analog_value", "observe_totalizer",
                                                     "observe_current"};
        while (!input.empty()) {
            const std::string& key = keys[input.byte() % keys.size()];
            const double time = readDouble(input);
            const double value = readDouble(input);
            archive.addSample(key, vb::Date{time}, value, input.line());
        }
        expectReadsBack(archive, "recorded samples");
        return 0;
    }
    const std::vector<uint8_t> rest = input.rest();
    const std::string text(rest.begin(), rest.end());
    kpm::ArchiveData before(capacity);
    recordBefore(before);
    const std::uint64_t changes = archive.changeCount();
    const kpm::ArchiveData::LoadResult result = archive.loadText(text);
    if (!result.loaded) {
        if (!(archive == before) || archive.changeCount() != changes) {
            fail("a refused text changed the archive");
        }
        if (result.damagedLines == 0 && !result.cutOff && text.starts_with("archive 1\n")) {
            fail("a text refused without a damaged line or a cut");
        }
        return 0;
    }
    expectReadsBack(archive, "a loaded text");
    return 0;
}
