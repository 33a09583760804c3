// Profile files of any content: every form of reading (a value, the section list, the key list
// of a section) with buffers of any size agrees with the unlimited reading and keeps within its
// buffer, and a value written reads back as written.
//
// Input: a buffer size, then a section name, a key name, a default and a value to write (one
// line each, Windows-1252), then the file's bytes.

#include "support/FuzzInput.h"
#include "support/ScratchFolder.h"

#include "base/Text.h"
#include "os/Ini.h"

#include <exception>
#include <optional>
#include <string>

namespace {

using fuzzsupport::fail;
using Name = std::optional<std::string>;

std::string describe(const Name& section, const Name& key) {
    return "[" + section.value_or("<none>") + "] " + key.value_or("<none>");
}

void checkReading(const Name& section, const Name& key, const std::string& defaultValue,
                  std::size_t size, const std::filesystem::path& file) {
    const std::string full = os::readProfileString(section, key, defaultValue, file);
    const auto fullLength = static_cast<std::size_t>(vb::Len(full));
    const bool list = !section || !key;
    for (const std::size_t bufferSize :
         {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}, size, fullLength + 2}) {
        std::string buffer;
        const std::size_t answer =
            os::getPrivateProfileString(section, key, defaultValue, buffer, bufferSize, file);
        const std::string what = describe(section, key) + " size " + std::to_string(bufferSize);
        if (bufferSize == 0) {
            if (answer != 0) {
                fail(what + ": an answer without a buffer");
            }
            continue;
        }
        if (answer >= bufferSize) {
            fail(what + ": the answer " + std::to_string(answer) + " does not fit the buffer");
        }
        const auto answered = static_cast<int32_t>(answer);
        if (vb::Left(buffer, answered) != vb::Left(full, answered)) {
            fail(what + ": the buffer differs from the unlimited reading");
        }
        const bool fits = fullLength + (list ? 1 : 0) < bufferSize;
        if (fits && answer != fullLength) {
            fail(what + ": a result that fits was cut");
        }
    }
}

void checkWriting(const std::string& section, const std::string& key, const std::string& value,
                  const std::filesystem::path& file) {
    const std::string sectionsBefore = os::readProfileString(std::nullopt, std::nullopt, "", file);
    if (!os::writePrivateProfileString(section, key, value, file)) {
        return;
    }
    const std::string what = "written " + describe(section, key);
    const std::string readBack = os::readProfileString(section, key, "", file);
    if (readBack != value) {
        fail(what + " = \"" + value + "\" reads back as \"" + readBack + "\"");
    }
    const std::string sectionsAfter = os::readProfileString(std::nullopt, std::nullopt, "", file);
    if (sectionsAfter.compare(0, sectionsBefore.size(), sectionsBefore) != 0) {
        fail(what + ": the sections before the write changed");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzzsupport::FuzzInput input(data, size);
    const std::size_t bufferSize = input.byte();
    // Names and values are handed in as the system's texts: UTF-8 from Windows-1252 bytes.
    const std::string section = vb::fromAnsi(input.line());
    const std::string key = vb::fromAnsi(input.line());
    const std::string defaultValue = vb::fromAnsi(input.line());
    const std::string value = vb::fromAnsi(input.line());
    const std::vector<uint8_t> content = input.rest();
    const std::filesystem::path file = fuzzsupport::scratchFolder() / "profile.ini";
    fuzzsupport::writeBytes(
        file, std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
    try {
        checkReading(section, key, defaultValue, bufferSize, file);
        checkReading(section, std::nullopt, defaultValue, bufferSize, file);
        checkReading(std::nullopt, std::nullopt, defaultValue, bufferSize, file);
        checkReading(std::nullopt, key, defaultValue, bufferSize, file);
        checkWriting(section, key, value, file);
    } catch (const std::exception& error) {
        fail(std::string("a profile function raised: ") + error.what());
    }
    return 0;
}
