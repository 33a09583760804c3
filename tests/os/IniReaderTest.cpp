/*
 * Tests reading of INI files by the rules of the Windows profile functions, with files written as
 * Windows-1252 bytes and answers expected in UTF-8. One sample text, written with either line end,
 * serves most tests. They ask for single values, for the lists of sections or keys that a missing
 * name requests, and for answers cut to a buffer size. A file parsed once into memory is also held
 * against the function that reads from the path each time, and both must agree.
 */
#include "os/Ini.h"

#include "support/ProgramFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::string_literals;

// A profile file as Windows-1252 bytes with "\n" standing for the line end.
const std::string sampleLines = "; a comment before any section\n"
                                "orphan=before any section\n"
                                "[General]\n"
                                "Name =   Flow meter   \n"
                                "Quoted = \"  padded  \"\n"
                                "Single = 'single'\n"
                                "Mismatched = \"half'\n"
                                "OnlyOpen = \"open\n"
                                "Empty =\n"
                                "Duplicate = first\n"
                                "duplicate = second\n"
                                "NoEquals line\n"
                                ";Commented = hidden\n"
                                "  Indented\t=\tyes\n"
                                "\n"
                                "[general]\n"
                                "Later = not reachable\n"
                                "[Einheiten]\n"
                                "Gr\xF6\xDF"
                                "e = Durchflu\xDF m\xB3/h\n"
                                "[ Spaced ]\n"
                                "Key=spaced section\n";

// Each "\n" becomes the given line end, so "a\nb" with "\r\n" gives "a\r\nb"; other bytes,
// including those above 127, pass unchanged.
std::string withLineEnds(const std::string& lines, const std::string& end) {
    std::string text;
    for (char c : lines) {
        text += c == '\n' ? end : std::string(1, c);
    }
    return text;
}

class IniReader : public ::testing::Test {
protected:
    void writeSample(const std::string& lineEnd = "\r\n") {
        m_folder.writeFile("sample.ini", withLineEnds(sampleLines, lineEnd));
    }
    std::filesystem::path file() const { return m_folder / "sample.ini"; }

    testsupport::ProgramFolder m_folder;
};

TEST_F(IniReader, valuesFollowTheWindowsRulesWithCrLfAndWithLfLineEnds) {
    struct Case {
        const char* section;
        const char* key;
        std::string expected;
    };
    // A default that occurs nowhere in the sample tells a missing key from one whose value is
    // empty.
    const std::string dflt = "<default>";
    const Case cases[] = {
        {"General", "Name", "Flow meter"},    // value trimmed
        {"GENERAL", "nAmE", "Flow meter"},    // names ignore case
        {"General", "Quoted", "  padded  "},  // outer quotes removed, inside kept
        {"General", "Single", "single"},      // single quotes too
        {"General", "Mismatched", "\"half'"}, // quotes that do not match stay
        {"General", "OnlyOpen", "\"open"},    // a lone quote stays
        {"General", "Empty", ""},             // an empty value is a value
        {"General", "Duplicate", "first"},    // the first key of a name wins
        {"General", "NoEquals line", dflt},   // a line without "=" holds no key
        {"General", "Commented", dflt},       // comment lines hold no key
        {"General", ";Commented", dflt},      //
        {"General", "Indented", "yes"},       // blanks and tabs around the name
        {"general", "Later", dflt},           // the first section of a name wins
        {"Einheiten", "Gr\u00F6\u00DFe", "Durchflu\u00DF m\u00B3/h"}, // Windows-1252 to UTF-8
        {"Spaced", "Key", "spaced section"},                          // section names trimmed
        {"Missing", "Name", dflt},                                    // missing section
        {"General", "Missing", dflt},                                 // missing key
        {"", "orphan", dflt}, // lines before the first section
    };
    // The whole table runs for both line ends; a carriage return left on a value would make the
    // CRLF round fail.
    for (const char* lineEnd : {"\r\n", "\n"}) {
        writeSample(lineEnd);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.section) + "/" + c.key +
                         (lineEnd[0] == '\r' ? " CRLF" : " LF"));
            EXPECT_EQ(os::readProfileString(c.section, c.key, dflt, file()), c.expected);
        }
    }
}

TEST_F(IniReader, aFileReadOnceAnswersWhatTheReaderAnswersForEveryForm) {
    // The sample and a few more rules: a nameless section, one without keys, a section name
    // without its "]", and a last line without its line end.
    const std::string moreLines = "[]\n"
                                  "nameless=in a section without a name\n"
                                  "[NoKeys]\n"
                                  "[Open\n"
                                  "v=unclosed section name\n"
                                  "[Last]\n"
                                  "end=no line end\n"
                                  "[\x9Aum \xFF]\n"
                                  "\xE9t\xE9=\x80 5\n";
    using Name = std::optional<std::string>;
    // No key asks for the names of the section's keys, and no section asks for the names of the
    // sections.
    const Name none = std::nullopt;
    const std::vector<std::pair<Name, Name>> questions{
        {none, none},
        {"General", none},
        {"general", "name"},
        {" GENERAL ", "Name"},
        {"General", "Quoted"},
        {"General", "Single"},
        {"General", "Mismatched"},
        {"General", "OnlyOpen"},
        {"General", "Empty"},
        {"General", "duplicate"},
        {"General", "NoEquals line"},
        {"General", ";Commented"},
        {"General", "Indented"},
        {"General", "Later"},
        {"general", "Missing"},
        {"General", ""},
        {"Einheiten", "GR\u00D6\u00DFE"},
        {"Spaced", "Key"},
        {"Spaced", none},
        {"", "nameless"},
        {"", "orphan"},
        {"", none},
        {"NoKeys", none},
        {"NoKeys", "any"},
        {"Open", "v"},
        {"Last", "end"},
        {"\u0160UM \u0178", "\u00C9T\u00C9"}, // upper case beyond ASCII
        {"\u0161um \u00FF", "\u00E9t\u00E9"},
        {"Missing", "Name"},
        {"Missing", none},
        {"General\u0100", "Name"}, // a character no file of the code page holds
    };
    for (const char* lineEnd : {"\r\n", "\n"}) {
        const std::string text = withLineEnds(sampleLines + moreLines, lineEnd);
        // Cuts off the last line end, two characters for CRLF and one for LF, so that the final
        // key ends with the file.
        m_folder.writeFile("sample.ini", text.substr(0, text.size() - std::strlen(lineEnd)));
        const std::optional<os::ProfileFile> once = os::readProfileFile(file(), 1 << 20);
        ASSERT_TRUE(once.has_value());
        for (const auto& [section, key] : questions) {
            SCOPED_TRACE(section.value_or("<none>") + "/" + key.value_or("<none>") +
                         (lineEnd[1] == '\n' ? " CRLF" : " LF"));
            // The blank at the end of the default also compares how the two ways trim it. This
            // check proves only that they agree, so fixed answers follow below.
            EXPECT_EQ(once->read(section, key, "<default> "),
                      os::readProfileString(section, key, "<default> ", file()));
        }
    }
    // What the reading answers, to show that the questions reach every rule.
    const std::optional<os::ProfileFile> once = os::readProfileFile(file(), 1 << 20);
    // General appears once although [general] follows later, the section without a name is left
    // out, and "[Open" counts as Open. The bytes 9A and FF arrive as their UTF-8 characters.
    EXPECT_EQ(once->read(std::nullopt, std::nullopt, ""),
              "General\0Einheiten\0Spaced\0NoKeys\0Open\0Last\0\u0161um \u00FF\0"s);
    EXPECT_EQ(once->read("general"s, "duplicate"s, ""), "first");
    // Upper-case names find the lower-case ones beyond ASCII too, and the byte 80 of Windows-1252
    // becomes the euro sign.
    EXPECT_EQ(once->read("\u0160UM \u0178"s, "\u00C9T\u00C9"s, ""), "\u20AC 5");
    EXPECT_EQ(once->read("General"s, "Later"s, "none"), "none");
}

TEST_F(IniReader, missingFileGivesTheDefaultWithoutItsTrailingBlanks) {
    auto missing = m_folder / "missing.ini";
    EXPECT_EQ(os::readProfileString("General"s, "Name"s, "fallback  ", missing), "fallback");
    // A list of keys falls back to the default when the file is missing, but the list of sections
    // in the next check is empty and ignores the default.
    EXPECT_EQ(os::readProfileString("General"s, std::nullopt, "fallback", missing), "fallback");
    EXPECT_EQ(os::readProfileString(std::nullopt, std::nullopt, "fallback", missing), "");
}

TEST_F(IniReader, listsNameEachSectionOrKeyOnceFollowedByANul) {
    writeSample();
    EXPECT_EQ(os::readProfileString(std::nullopt, std::nullopt, "", file()),
              "General\0Einheiten\0Spaced\0"s);
    // Duplicate is listed once, in its first spelling. Comments and the line without "=" give no
    // name, and Later is absent because it stands in the second section called general.
    EXPECT_EQ(os::readProfileString("general"s, std::nullopt, "", file()),
              "Name\0Quoted\0Single\0Mismatched\0OnlyOpen\0Empty\0Duplicate\0Indented\0"s);
    EXPECT_EQ(os::readProfileString("Missing"s, std::nullopt, "none", file()), "none");

    std::string buffer;
    // The answer counts each name with its NUL, 8 + 10 + 7 = 25, but not the second NUL that ends
    // the list.
    EXPECT_EQ(os::getPrivateProfileString(std::nullopt, std::nullopt, "", buffer, 256, file()),
              25u);
    EXPECT_EQ(buffer, "General\0Einheiten\0Spaced\0\0"s) << "the list ends with a second NUL";
}

TEST_F(IniReader, bufferSizeCutsValuesToSizeMinusOneAndListsToSizeMinusTwo) {
    // The last letter of u is one byte in the file and two in UTF-8, which lets the cases below
    // tell characters from bytes.
    m_folder.writeFile("cut.ini", "[A]\r\nv=abcdef\r\nu=Durchflu\xDF\r\n[BB]\r\n");
    auto cut = m_folder / "cut.ini";
    struct Case {
        std::optional<std::string> section;
        std::optional<std::string> key;
        std::size_t size;
        // The number of characters the call reports, without the closing NUL or, for a list that
        // was cut, without both.
        std::size_t answer;
        std::string buffer;
    };
    // The full section list, "A" and "BB" with a NUL each, has 5 characters. Size 6 holds it with
    // the final NUL. Size 5 cuts it to 3 characters and two NULs, and size 4 to 2 and two NULs. A
    // size of 0 leaves the buffer empty, without even a NUL.
    const Case cases[] = {
        {"A", "v", 10, 6, "abcdef\0"s},
        {"A", "v", 7, 6, "abcdef\0"s}, // fits exactly: answers size - 1 as well
        {"A", "v", 6, 5, "abcde\0"s},
        {"A", "v", 1, 0, "\0"s},
        {"A", "v", 0, 0, ""},
        {"A", "u", 10, 9, "Durchflu\u00DF\0"s}, // counts characters, not UTF-8 bytes
        {"A", "u", 9, 8, "Durchflu\0"s},
        {"A", "missing", 4, 3, "abc\0"s}, // the default is cut the same way
        {std::nullopt, std::nullopt, 6, 5, "A\0BB\0\0"s},
        {std::nullopt, std::nullopt, 5, 3, "A\0B\0\0"s},
        {std::nullopt, std::nullopt, 4, 2, "A\0\0\0"s},
        {"A", std::nullopt, 3, 1, "v\0\0"s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section.value_or("<none>") + "/" + c.key.value_or("<none>") + " size " +
                     std::to_string(c.size));
        std::string buffer;
        EXPECT_EQ(os::getPrivateProfileString(c.section, c.key, "abcdef", buffer, c.size, cut),
                  c.answer);
        // The comparison covers the whole string with its NULs, so a missing or extra terminator
        // fails the case.
        EXPECT_EQ(buffer, c.buffer);
    }
}

} // namespace
