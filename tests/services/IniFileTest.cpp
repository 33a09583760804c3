/*
 * Checks how INI files are read: single values and name lists through a growing buffer, whole
 * files read once under a size limit, configuration values that are kept until the file looks
 * changed, and the splitting of NUL-separated lists. The file tests write small INI files into the
 * program folder copy of their fixture and compare the answers, partly also the buffer sizes asked
 * for. Kept configuration values depend on the file's path, size and modification time, so those
 * tests set the time by hand. The list-splitting tests need no files.
 */
#include "services/IniFile.h"

#include "ProgramFolderFixture.h"
#include "base/Text.h"
#include "os/Ini.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace std::string_literals;
using servicestest::ProgramFolderTest;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Adds to the program folder a scratch file, Test.ini, and a reader that logs its calls, so that a
// test can check how often and with what room the file was read as well as the answer.
class ReadIniStringTest : public ProgramFolderTest {
protected:
    // The platform reader, recording the buffer size of every read.
    dtm::ProfileReader countingReader() {
        // The lambda captures this and appends to m_sizes, so the reader must not be used after
        // the fixture is gone. It passes everything on unchanged, which keeps the platform
        // reader's truncation rules in play.
        return [this](const std::optional<std::string>& section,
                      const std::optional<std::string>& key, std::string_view defaultValue,
                      std::string& buffer, std::size_t size, const std::filesystem::path& file) {
            m_sizes.push_back(size);
            return os::getPrivateProfileString(section, key, defaultValue, buffer, size, file);
        };
    }
    std::filesystem::path iniFile() const { return m_folder / "Test.ini"; }
    void writeIni(const std::string& text) const {
        // Writes single-byte ANSI text, so an umlaut that takes two bytes in the UTF-8 test source
        // takes one in the file.
        m_folder.writeFile("Test.ini", vb::toAnsi(text));
    }

    // Buffer sizes in the order of the reads; a test that reads several times clears it in
    // between.
    std::vector<std::size_t> m_sizes;
};

TEST_F(ReadIniStringTest, doublesTheBufferUntilTheValueFitsAndAnswersItWhole) {
    struct Case {
        std::string value;
        std::vector<std::size_t> sizes;
    };
    // A read that may have been cut short is repeated with twice the room. With a buffer of 256, a
    // cut value gives 255 characters and a cut list gives 254, so only an answer of 253 or fewer
    // is known to be whole. That is why 253 needs one read and 254 already needs two. For 600
    // characters, 256 and 512 are too small and 1024 ends the search.
    const Case cases[] = {
        {std::string(253, 'x'), {256}},
        {std::string(254, 'x'), {256, 512}}, // fills a list's room: one harmless extra read
        {std::string(255, 'x'), {256, 512}},
        {std::string(600, 'x'), {256, 512, 1024}},
        // Characters count, not bytes: 300 umlauts are 600 bytes of UTF-8 but fit in 512.
        {vb::Replace(std::string(300, 'a'), "a", "\xC3\xA4"), {256, 512}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("value of " + std::to_string(vb::Len(c.value)) + " characters");
        writeIni("[S]\r\nkey=" + c.value + "\r\n");
        // The fixture lives through the whole loop, so without this the sizes of earlier cases
        // would be counted again.
        m_sizes.clear();
        EXPECT_EQ(dtm::ReadIniString(iniFile(), "S", "key", countingReader()), c.value);
        EXPECT_THAT(m_sizes, ElementsAreArray(c.sizes));
    }
}

TEST_F(ReadIniStringTest, answersEmptyTextForAMissingFileSectionOrKey) {
    writeIni("[S]\r\nkey=value\r\n");
    EXPECT_EQ(dtm::ReadIniString(m_folder / "Missing.ini", "S", "key"), "");
    EXPECT_EQ(dtm::ReadIniString(iniFile(), "Other", "key"), "");
    EXPECT_EQ(dtm::ReadIniString(iniFile(), "S", "other"), "");
    // Section and key names are found whatever their case, although the file has "S" and "key".
    EXPECT_EQ(dtm::ReadIniString(iniFile(), "s", "KEY"), "value");
}

TEST_F(ReadIniStringTest, answersSectionAndKeyListsWithANulAfterEachName) {
    writeIni("[First]\r\na=1\r\nb=2\r\n[Second]\r\nc=3\r\n");
    // The s suffix keeps the embedded NULs; as a plain C string the expected text would end after
    // "First". No section name asks for the list of sections, and a section without a key asks for
    // its keys.
    EXPECT_EQ(dtm::ReadIniString(iniFile(), std::nullopt, std::nullopt), "First\0Second\0"s);
    EXPECT_EQ(dtm::ReadIniString(iniFile(), "First", std::nullopt), "a\0b\0"s);
    EXPECT_EQ(dtm::ReadIniString(iniFile(), "Missing", std::nullopt), "");
}

TEST_F(ReadIniStringTest, readsAListLongerThanTheFirstBufferWhole) {
    std::string file;
    std::string expected;
    // Names 0 to 9 take 9 characters each with their NUL and names 10 to 99 take 10, so the list
    // has 90 + 900 = 990 characters. That overfills 256 and 512 but stays below the 1022 a list
    // can use of 1024.
    for (int i = 0; i < 100; ++i) {
        std::string name = "Section" + std::to_string(i);
        file += "[" + name + "]\r\nvalue=" + std::to_string(i) + "\r\n";
        expected += name + '\0';
    }
    writeIni(file);
    EXPECT_EQ(dtm::ReadIniString(iniFile(), std::nullopt, std::nullopt, countingReader()),
              expected);
    EXPECT_THAT(m_sizes, ElementsAre(256, 512, 1024));
}

TEST_F(ReadIniStringTest, theShippedConfigurationHoldsTheDefaultSettings) {
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    // These values are read from the configuration in the fixture's program folder, which this
    // test leaves as it was copied. A changed default in that file must be changed here too.
    const Case cases[] = {
        {"TimeCritical", "Trace", "Off"},
        {"TimeCritical", "TraceFileSizeInMB", "10"},
        {"TimeCritical", "DeviceBusyRetries", "3"},
        {"Advanced", "ViewCtrlsOffline", "False"},
        {"Advanced", "DTMFeatures", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(dtm::ReadIniString(dtm::configurationFilePath(), c.section, c.key), c.value);
    }
    EXPECT_EQ(dtm::ReadIniString(dtm::configurationFilePath(), std::nullopt, std::nullopt),
              "TimeCritical\0Advanced\0"s);
    // Every line ends with CR LF.
    std::string text = m_folder.readFile("Resources/DTM.ini");
    // Equal counts alone would accept a CR and an LF standing apart; the next check removes each
    // proper pair and expects no stray one to be left.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'),
              std::count(text.begin(), text.end(), '\r'));
    EXPECT_EQ(vb::Replace(text, "\r\n", "").find_first_of("\r\n"), std::string::npos);
}

TEST_F(ReadIniStringTest, aFileReadOnceIsRefusedBeyondItsLimitAndAMissingOneIsEmpty) {
    writeIni("[S]\r\nkey=value\r\n"); // 16 bytes
    // The limit is inclusive: "[S]" and "key=value" with their line ends are 5 + 11 = 16 bytes, so
    // 16 accepts the file and 15 refuses it.
    EXPECT_EQ(dtm::ReadIniFile(iniFile(), 16)->ReadString("S", "key"), "value");
    EXPECT_EQ(dtm::ReadIniFile(iniFile(), 16)->ReadString(std::nullopt, std::nullopt), "S\0"s);
    // Too large a file gives no contents at all, which a caller can tell apart from the empty
    // contents of a missing file.
    EXPECT_FALSE(dtm::ReadIniFile(iniFile(), 15).has_value());
    // A folder in place of the file is treated like a missing file: contents are there, but
    // without sections.
    for (const std::filesystem::path& empty : {m_folder / "Missing.ini", m_folder.path()}) {
        SCOPED_TRACE(empty.string());
        const std::optional<dtm::IniFileContents> contents = dtm::ReadIniFile(empty, 16);
        ASSERT_TRUE(contents.has_value());
        EXPECT_EQ(contents->ReadString(std::nullopt, std::nullopt), "");
        EXPECT_EQ(contents->ReadString("S", "key"), "");
    }
    // A pipe is never opened: reading it would wait for a writer that never comes.
    const std::filesystem::path pipe = m_folder / "pipe.ini";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(dtm::ReadIniFile(pipe, 16)->ReadString(std::nullopt, std::nullopt), "");
}

TEST_F(ProgramFolderTest, aConfigurationValueIsReadAgainOnceTheFileLooksChanged) {
    // Both forms of the file have the same size: only the modification time tells them apart.
    const std::string seven = "[TimeCritical]\r\nDeviceBusyRetries=7\r\nTrace=A\r\n";
    const std::string nine = "[TimeCritical]\r\nDeviceBusyRetries=9\r\nTrace=B\r\n";
    const std::filesystem::path file = m_folder / "Resources" / "DTM.ini";
    writeConfiguration(seven);
    // Taken before the first reading, so that the later rewrite can be given exactly the time
    // which that reading saw.
    const auto readTime = std::filesystem::last_write_time(file);
    EXPECT_EQ(dtm::ReadConfigurationValue("TimeCritical", "DeviceBusyRetries"), "7");

    // A file that looks as it did at the last reading gives what that reading gave.
    writeConfiguration(nine);
    // Writing the file moved its time on; setting it back makes size and time equal to those
    // already seen, so the old text keeps answering.
    std::filesystem::last_write_time(file, readTime);
    EXPECT_EQ(dtm::ReadConfigurationValue("TimeCritical", "DeviceBusyRetries"), "7");
    EXPECT_EQ(dtm::ReadConfigurationValue("TimeCritical", "Trace"), "A")
        << "a key asked for the first time is answered by the same reading";

    // Touched, grown, removed and written again: each takes effect at the next call.
    std::filesystem::last_write_time(file, readTime + std::chrono::seconds(1));
    EXPECT_EQ(dtm::ReadConfigurationValue("TimeCritical", "DeviceBusyRetries"), "9");
    EXPECT_EQ(dtm::ReadConfigurationValue("TimeCritical", "Trace"), "B");
    // This text is shorter than the one before, so the size alone gives the change away even if
    // the clock has not moved on between the two writes.
    writeConfiguration("[TimeCritical]\r\nDeviceBusyRetries=12\r\n");
    EXPECT_EQ(dtm::ReadConfigurationValue("TimeCritical", "DeviceBusyRetries"), "12");
    std::filesystem::remove(file);
    // A removed file must not go on answering from the earlier reading: the value becomes empty,
    // as for a missing key.
    EXPECT_EQ(dtm::ReadConfigurationValue("TimeCritical", "DeviceBusyRetries"), "");
    writeConfiguration(seven);
    EXPECT_EQ(dtm::ReadConfigurationValue("TimeCritical", "DeviceBusyRetries"), "7");
}

TEST_F(ProgramFolderTest, aConfigurationValueComesFromTheProgramFolderAsItStandsNow) {
    writeConfiguration("[TimeCritical]\r\nDeviceBusyRetries=7\r\n");
    EXPECT_EQ(dtm::ReadConfigurationValue("TimeCritical", "DeviceBusyRetries"), "7");
    EXPECT_EQ(dtm::configurationFilePath(), m_folder.path() / "Resources" / "DTM.ini");

    testsupport::ProgramFolder other;
    other.writeFile("Resources/DTM.ini", "[TimeCritical]\r\nDeviceBusyRetries=9\r\n");
    // Moving the program folder changes the path of the configuration file, and a value kept for
    // the old path must not answer for the new one.
    os::Process::instance().programFolder().set(other.path());
    EXPECT_EQ(dtm::configurationFilePath(), other.path() / "Resources" / "DTM.ini");
    EXPECT_EQ(dtm::ReadConfigurationValue("TimeCritical", "DeviceBusyRetries"), "9");

    // Going back checks the other direction as well, and it has to happen before other is
    // destroyed together with its folder.
    os::Process::instance().programFolder().set(m_folder.path());
    EXPECT_EQ(dtm::configurationFilePath(), m_folder.path() / "Resources" / "DTM.ini");
    EXPECT_EQ(dtm::ReadConfigurationValue("TimeCritical", "DeviceBusyRetries"), "7");
}

TEST(SplitNullListTest, takesTheNamesBeforeTheFirstEmptyNameOrTheEnd) {
    struct Case {
        std::string text;
        std::vector<std::string> items;
    };
    // A list without a single name, whether empty, unterminated or starting with a NUL, gives two
    // empty items. Otherwise the result has exactly the names found, even if that is only one.
    const Case cases[] = {
        {"a\0b\0\0"s, {"a", "b"}},
        {"a\0b\0"s, {"a", "b"}},
        {""s, {"", ""}},
        {"abc"s, {"", ""}},
        {"a\0b"s, {"a"}},     // a text after the last NUL is not taken
        {"\0a\0"s, {"", ""}}, // an empty first name ends the list at once
        {"a\0\0b\0"s, {"a"}}, // so does an empty name further on
        {"\xC3\xA4\0x\0"s, {"\xC3\xA4", "x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        // Starts with three stale items, so a split that appended or overwrote only the front
        // would be noticed.
        std::vector<std::string> items{"left", "over", "items"};
        dtm::SplitNullList(c.text, items);
        EXPECT_EQ(items, c.items);
    }
}

TEST(SplitNullListTest, splitsListsBeyondSixteenBitPositions) {
    std::string text;
    std::vector<std::string> expected;
    for (int i = 0; i < 10000; ++i) {
        expected.push_back("Name" + std::to_string(i));
        text += expected.back() + '\0';
    }
    // Guards the test itself: the names with their NULs make 60 + 630 + 7200 + 81000 = 88890
    // characters, well past the largest signed 16-bit position.
    ASSERT_GT(text.size(), 32767u);
    std::vector<std::string> items;
    dtm::SplitNullList(text, items);
    EXPECT_EQ(items, expected);
}

} // namespace
