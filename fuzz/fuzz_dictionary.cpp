// A language dictionary of any content: loading it never fails, its texts are found the same
// way through every lookup and when a section's entries are read in one go, and a device
// instance created over it gets its texts without failing (a text it lacks stays empty, an
// error is reported).
//
// Input: the bytes of "XMLData/DTMDictionary.xml".

#include "support/FuzzInput.h"
#include "support/Instance.h"
#include "support/ScratchFolder.h"

#include "kpm/RuntimeDictionary.h"
#include "os/Process.h"

#include <pugixml.hpp>

#include <charconv>
#include <cstring>
#include <exception>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

using fuzzsupport::fail;

// Lookups walked per input, so that a huge document does not make a slow case.
constexpr int maxLookups = 2000;

bool languageId(pugi::xml_node language, int32_t& id) {
    const char* text = language.attribute("id").value();
    const char* end = text + std::strlen(text);
    const auto parsed = std::from_chars(text, end, id);
    return parsed.ec == std::errc() && parsed.ptr == end && parsed.ptr != text;
}

// The entries of a section read in one go (from the file's bytes where the dictionary can) are
// the section node's entries with their attributes, in the same order.
void checkEntriesVisited(const kpm::RuntimeDictionary& dictionary, const std::string& name,
                         pugi::xml_node section) {
    std::vector<std::vector<std::pair<std::string, std::string>>> visited;
    if (!dictionary.VisitEntries(name, [&](std::span<const kpm::EntryAttribute> attributes) {
            auto& entry = visited.emplace_back();
            for (const kpm::EntryAttribute& attribute : attributes) {
                entry.emplace_back(attribute.name, attribute.value);
            }
        })) {
        fail("the entries of section \"" + name + "\" are not visited");
    }
    std::size_t at = 0;
    for (pugi::xml_node entry : section.children("entry")) {
        if (at == visited.size()) {
            fail("section \"" + name + "\" visits fewer entries than it has");
        }
        std::size_t attributeAt = 0;
        for (pugi::xml_attribute attribute : entry.attributes()) {
            const auto& seen = visited[at];
            if (attributeAt == seen.size() || seen[attributeAt].first != attribute.name() ||
                seen[attributeAt].second != attribute.value()) {
                fail("an entry of section \"" + name + "\" is visited with other attributes");
            }
            ++attributeAt;
        }
        if (attributeAt != visited[at].size()) {
            fail("an entry of section \"" + name + "\" is visited with more attributes");
        }
        ++at;
    }
    if (at != visited.size()) {
        fail("section \"" + name + "\" visits more entries than it has");
    }
}

// Every entry of the selected language found through Lookup, GetSection and FindEntry alike.
void checkLookups(const kpm::RuntimeDictionary& dictionary, pugi::xml_node language, int& lookups) {
    for (pugi::xml_node section : language.children("section")) {
        const std::string name = section.attribute("name").value();
        const pugi::xml_node found = dictionary.GetSection(name);
        if (!found || name != found.attribute("name").value()) {
            fail("the section \"" + name + "\" of the selected language is not found by name");
        }
        if (language.find_child_by_attribute("section", "name", name.c_str()) != section) {
            continue; // a later section of the same name: the first one counts
        }
        checkEntriesVisited(dictionary, name, section);
        for (pugi::xml_node entry : section.children("entry")) {
            if (++lookups > maxLookups) {
                return;
            }
            const std::string key = entry.attribute("key").value();
            const pugi::xml_node item = dictionary.FindEntry(found, key);
            if (!item || key != item.attribute("key").value()) {
                fail("the entry \"" + key + "\" of section \"" + name + "\" is not found");
            }
            const pugi::xml_attribute text = item.attribute("text");
            const vb::Variant looked = dictionary.Lookup(vb::Variant(name), key, "text");
            const vb::Variant expected =
                text ? vb::Variant(std::string(text.value())) : vb::Variant();
            if (!(looked == expected)) {
                fail("Lookup of \"" + key + "\" in \"" + name + "\" differs from its entry");
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    os::Process::instance().programFolder().set(fuzzsupport::scratchFolder());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzzsupport::writeBytes(fuzzsupport::scratchFolder() / "XMLData" / "DTMDictionary.xml",
                            std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        kpm::RuntimeContext context;
        kpm::RuntimeDictionary dictionary;
        if (dictionary.Load(context, "DTMDictionary")) {
            int lookups = 0;
            for (pugi::xml_node language :
                 dictionary.Document()->document_element().children("language")) {
                int32_t id = 0;
                if (!languageId(language, id) || !dictionary.SelectLanguage(id, false)) {
                    continue;
                }
                if (dictionary.CurrentLanguage() != id) {
                    fail("a selected language is not the current one");
                }
                // Only the first block of an id is the language's (the dictionary's nodes may
                // be of a parse of that block alone).
                bool first = true;
                for (pugi::xml_node before = language.previous_sibling("language"); before && first;
                     before = before.previous_sibling("language")) {
                    int32_t earlier = 0;
                    first = !languageId(before, earlier) || earlier != id;
                }
                if (!first) {
                    continue;
                }
                checkLookups(dictionary, language, lookups);
            }
        } else if (dictionary.Document() != nullptr) {
            fail("a failed load left a document");
        }
        for (const int32_t languageId : {1033, 1031}) {
            fuzzsupport::Instance instance(languageId);
        }
    } catch (const std::exception& error) {
        fail(std::string("the dictionary raised: ") + error.what());
    }
    return 0;
}
