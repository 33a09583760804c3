/*
 * Tests the text form of class identifiers and the registry that creates objects from them. The
 * first tests create, format and parse identifiers and check that a refused text leaves the result
 * alone. The others register a small class under ProgIDs and look it up by name or identifier,
 * first in registries of their own and then in the one the whole process shares.
 */
#include "os/Guid.h"
#include "os/ClassRegistry.h"
#include "os/Process.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace {

// All sixteen bytes differ, so a swapped or misplaced byte changes the text. The first two of the
// last eight bytes form the fourth group, 0102, and the other six the fifth.
const os::Guid sample{0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x02, 0x03, 0x04, 0xA5, 0xB6, 0xC7, 0xD8}};
const char* const sampleText = "{12345678-9ABC-DEF0-0102-0304A5B6C7D8}";

TEST(Guid, newGuidsAreDistinctAndFormatInUpperCaseRegistryForm) {
    const std::regex registryForm(
        "\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}");
    std::set<std::string> texts;
    for (int i = 0; i < 1000; ++i) {
        os::Guid guid;
        ASSERT_EQ(os::coCreateGuid(guid), os::S_OK);
        std::string text;
        ASSERT_EQ(os::stringFromClsid(guid, text), os::S_OK);
        ASSERT_TRUE(std::regex_match(text, registryForm)) << text;
        // The set drops repeated texts, so its size reaches 1000 only if no identifier came twice.
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), 1000u);
}

TEST(Guid, registryFormShowsTheFieldsMostSignificantFirstAndParsesBack) {
    std::string text;
    os::stringFromClsid(sample, text);
    EXPECT_EQ(text, sampleText);

    os::Guid parsed;
    // Parsing takes lower-case digits although formatting writes upper case.
    ASSERT_EQ(os::clsidFromString("{12345678-9abc-def0-0102-0304a5b6c7d8}", parsed), os::S_OK);
    EXPECT_EQ(parsed, sample);
}

TEST(Guid, textsNotInRegistryFormAreRefusedAndLeaveTheGuidUnchanged) {
    const char* const texts[] = {
        "",
        "12345678-9ABC-DEF0-0102-0304A5B6C7D8",    // no braces
        "{12345678-9ABC-DEF0-0102-0304A5B6C7D8",   // no closing brace
        "{12345678-9ABC-DEF0-0102-0304A5B6C7D8}x", // trailing text
        "{12345678-9ABC-DEF0-0102+0304A5B6C7D8}",  // wrong separator
        "{1234567-89ABC-DEF0-0102-0304A5B6C7D8}",  // groups shifted
        "{12345678-9ABC-DEF0-0102-0304A5B6C7DG}",  // not hexadecimal
        "{ 2345678-9ABC-DEF0-0102-0304A5B6C7D8}",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        // The value is set anew for each text and is not zero, so a parser that cleared its result
        // on failure would be noticed.
        os::Guid guid = sample;
        EXPECT_EQ(os::clsidFromString(text, guid), os::CO_E_CLASSSTRING);
        EXPECT_EQ(guid, sample);
    }
}

class Widget : public os::Object {
public:
    virtual int answer() const { return 42; }
};

TEST(ClassRegistry, createsByProgIdIgnoringCaseOrByClassIdText) {
    os::ClassRegistry registry;
    ASSERT_TRUE(registry.registerClass("Maker.Widget.1", sample,
                                       [] { return std::make_shared<Widget>(); }));

    // One registration answers to the ProgID in either case and to the class identifier in its
    // text form.
    for (const char* name : {"Maker.Widget.1", "maker.WIDGET.1", sampleText}) {
        SCOPED_TRACE(name);
        auto widget = std::dynamic_pointer_cast<Widget>(registry.create(name));
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->answer(), 42);
    }
    // An unknown name or identifier gives a null pointer, not an exception.
    EXPECT_EQ(registry.create("Maker.Other"), nullptr);
    EXPECT_EQ(registry.create("{00000000-0000-0000-0000-000000000000}"), nullptr);
}

TEST(ClassRegistry, refusesASecondClassOfTheSameProgIdAndForgetsUnregisteredOnes) {
    os::ClassRegistry registry;
    auto factory = [] { return std::make_shared<Widget>(); };
    ASSERT_TRUE(registry.registerClass("A.Widget", sample, factory));
    // The name differs from the registered one only in case, so it is taken even for another class
    // identifier. An empty ProgID and a missing factory are refused as well.
    EXPECT_FALSE(registry.registerClass("a.widget", os::Guid{}, factory));
    EXPECT_FALSE(registry.registerClass("", os::Guid{}, factory));
    EXPECT_FALSE(registry.registerClass("B.Widget", os::Guid{}, nullptr));
    ASSERT_TRUE(registry.registerClass("A.Widget.1", sample, factory)) << "a second ProgID";
    // The refused registrations have left no entry behind.
    EXPECT_EQ(registry.progIds(), (std::vector<std::string>{"A.Widget", "A.Widget.1"}));

    EXPECT_TRUE(registry.unregisterClass("A.WIDGET"));
    EXPECT_FALSE(registry.unregisterClass("A.Widget"));
    EXPECT_EQ(registry.clsidOf("A.Widget"), std::nullopt);
    // Removing one ProgID leaves the other one of the same class identifier in place.
    EXPECT_EQ(registry.clsidOf("a.widget.1"), sample);
}

TEST(ClassRegistry, clsidFromProgIdAsksTheProcessRegistryIgnoringCase) {
    // This registry outlives the test, so the class gets a ProgID of its own and is unregistered
    // at the end.
    auto& classes = os::Process::instance().classes();
    ASSERT_TRUE(classes.registerClass("GuidTest.Registered", sample,
                                      [] { return std::make_shared<Widget>(); }));
    os::Guid guid;
    EXPECT_EQ(os::clsidFromProgId("guidtest.REGISTERED", guid), os::S_OK);
    EXPECT_EQ(guid, sample);

    os::Guid untouched;
    EXPECT_EQ(os::clsidFromProgId("GuidTest.Unknown", untouched), os::REGDB_E_CLASSNOTREG);
    EXPECT_EQ(untouched, os::Guid{});
    classes.unregisterClass("GuidTest.Registered");
}

} // namespace
