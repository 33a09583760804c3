/*
 * Checks os::writePrivateProfileString by the exact bytes it leaves in data.ini and by reading
 * values back with os::readProfileString. Tests lay down a starting file where they need one, call
 * the writer, then compare the whole file, so a changed neighbouring line shows up as well as a
 * wrong value. An absent value means delete the key, an absent key means delete the section. The
 * writer answers true when the file ends up as asked, and false when the text cannot be stored or
 * the file cannot be written.
 */
#include "os/Ini.h"

#include "support/ProgramFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;
using std::nullopt;

class IniWriter : public ::testing::Test {
protected:
    std::filesystem::path file() const { return m_folder / "data.ini"; }
    // The expectations spell out CR, LF and single-byte characters, so this must hand the file
    // over untranslated.
    std::string bytes() const { return m_folder.readFile("data.ini"); }
    void write(const std::string& text) const { m_folder.writeFile("data.ini", text); }

    // Nothing but the file itself (beside the program folder's own folders) stays behind: no
    // temporary file is left.
    void expectNoTemporaryFiles() const {
        // Looks at the top level only; a file under any other name fails and is named in the
        // message.
        for (const auto& entry : std::filesystem::directory_iterator(m_folder.path())) {
            auto name = entry.path().filename().string();
            EXPECT_TRUE(name == "data.ini" || entry.is_directory()) << name;
        }
    }

    testsupport::ProgramFolder m_folder;
};

TEST_F(IniWriter, createsTheFileAndTheSectionInWindows1252WithCrLf) {
    ASSERT_TRUE(os::writePrivateProfileString("Flow"s, "value"s, "Durchflu\u00DF"s, file()));
    ASSERT_TRUE(os::writePrivateProfileString("Flow"s, "unit"s, "m\u00B3/h"s, file()));
    ASSERT_TRUE(os::writePrivateProfileString("Pulse"s, "value"s, "1"s, file()));

    // Both Flow keys share one section because the second write appends to the section it finds.
    // Pulse is new and goes to the end without a blank line before it. The sharp s takes one byte,
    // DF, and the superscript three one byte, B3.
    EXPECT_EQ(bytes(), "[Flow]\r\nvalue=Durchflu\xDF\r\nunit=m\xB3/h\r\n[Pulse]\r\nvalue=1\r\n");
    // Section and key are given in another case than stored: lookup ignores case.
    EXPECT_EQ(os::readProfileString("flow"s, "VALUE"s, "", file()), "Durchflu\u00DF");
    expectNoTemporaryFiles();
}

TEST_F(IniWriter, replacesTheFirstMatchingKeyInPlaceAndKeepsEveryOtherLine) {
    // The sections [A] and [a] match the same name, so the first one wins and the Key in the
    // second must survive. The lines end in LF alone, to show that a write turns every line end
    // into CRLF.
    write("; data set\n[A]\nKey = old ; not a comment\nkey=second\n\n[a]\nKey=other section\n");
    ASSERT_TRUE(os::writePrivateProfileString("a"s, "KEY"s, "new"s, file()));
    ASSERT_TRUE(os::writePrivateProfileString("A"s, "added"s, "x"s, file()));

    // The replaced line keeps the stored spelling Key rather than the KEY passed in, and loses the
    // blanks around "=". The text after ";" goes too, as it was part of the old value. The added
    // key lands after the last entry of its section, before the blank line.
    EXPECT_EQ(bytes(), "; data set\r\n[A]\r\nKey=new\r\nkey=second\r\nadded=x\r\n\r\n"
                       "[a]\r\nKey=other section\r\n");
}

TEST_F(IniWriter, absentValueDeletesTheKeyAndAbsentKeyDeletesTheSection) {
    const std::string original = "[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n; note of B\r\n[C]\r\nw=4\r\n";
    write(original);
    ASSERT_TRUE(os::writePrivateProfileString("A"s, "X"s, nullopt, file()));
    ASSERT_TRUE(os::writePrivateProfileString("b"s, nullopt, nullopt, file()));
    // Section B goes with everything up to the next header, its comment line included.
    EXPECT_EQ(bytes(), "[A]\r\ny=2\r\n[C]\r\nw=4\r\n");

    // Deleting what is not there changes nothing and is no failure.
    ASSERT_TRUE(os::writePrivateProfileString("A"s, "missing"s, nullopt, file()));
    ASSERT_TRUE(os::writePrivateProfileString("Missing"s, nullopt, nullopt, file()));
    EXPECT_EQ(bytes(), "[A]\r\ny=2\r\n[C]\r\nw=4\r\n");
    auto never = m_folder / "never.ini";
    EXPECT_TRUE(os::writePrivateProfileString("A"s, nullopt, nullopt, never));
    EXPECT_FALSE(std::filesystem::exists(never)) << "deleting creates no file";
}

TEST_F(IniWriter, everyStorableValueReadsBackUnchanged) {
    // These are values a reader could alter: outer blanks and quotes might be stripped, and ";",
    // "=" or "[x]" might be taken for syntax.
    const std::string values[] = {
        "plain",           "",       "  padded  ", "\"quoted\"", "'single'",       "\"",
        "a = b",           "; text", "[x]",        "tab\tin",    "Durchflu\u00DF", "\u20AC 5",
        "\"a\" and \"b\"",
    };
    for (const auto& value : values) {
        SCOPED_TRACE(value);
        ASSERT_TRUE(os::writePrivateProfileString("S"s, "value"s, value, file()));
        // The default differs from every value, so a lost key, or an empty value answered by the
        // default, fails here.
        EXPECT_EQ(os::readProfileString("S"s, "value"s, "<default>", file()), value);
    }
}

TEST_F(IniWriter, refusesWhatTheFileCannotHoldAndLeavesTheFileUnchanged) {
    const std::string original = "[S]\r\nvalue=kept\r\n";
    write(original);
    struct Case {
        std::optional<std::string> section;
        std::optional<std::string> key;
        std::optional<std::string> value;
    };
    // The NUL case needs the s suffix: a plain literal would end at the NUL and be stored as
    // "nul".
    const Case cases[] = {
        {nullopt, "value", "x"},        // no section
        {"S", "value", "two\r\nlines"}, // a line break would add a line
        {"S", "value", "a\nb"},
        {"S", "value", "nul\0"s},
        {"S", "a=b", "x"},    // "=" ends a key
        {"S", ";key", "x"},   // would read as a comment
        {"S", "[key", "x"},   // would read as a section
        {"S", "  ", "x"},     // empty name
        {"S]", "value", "x"}, // "]" ends a section name
        {"", "value", "x"},
        {"S", "value", "\u03A9"}, // no Windows-1252 code
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section.value_or("<none>") + "/" + c.key.value_or("<none>") + "=" +
                     c.value.value_or("<none>"));
        EXPECT_FALSE(os::writePrivateProfileString(c.section, c.key, c.value, file()));
        // Compared after each case, so the trace names the one that touched the file.
        EXPECT_EQ(bytes(), original);
    }
}

TEST_F(IniWriter, failedWriteAnswersFalseAndLeavesNothingBehind) {
    std::filesystem::create_directory(file()); // a folder where the file should be
    EXPECT_FALSE(os::writePrivateProfileString("S"s, "value"s, "x"s, file()));
    EXPECT_TRUE(std::filesystem::is_directory(file()));
    // A missing parent folder is a failure as well.
    EXPECT_FALSE(os::writePrivateProfileString("S"s, "value"s, "x"s,
                                               m_folder / "no such folder" / "data.ini"));
    expectNoTemporaryFiles();
}

} // namespace
