/*
 * Checks the trace: which line a call writes, when the trace mode is read from the configuration,
 * and when the trace file is deleted for its size. Most tests write a configuration, call Trace
 * and read TraceInfoFile.txt back, converted to UTF-8. The mode is kept in the process object once
 * it is not empty, so the order of configuration writes and calls within a test matters; the
 * fixture gives each test a new process object. The size tests make files of an exact length and
 * look whether they survive the check.
 */
#include "services/Trace.h"

#include "ProgramFolderFixture.h"
#include "base/Error.h"
#include "base/Text.h"
#include "services/DtmProcess.h"
#include "support/FakeContext.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using servicestest::ProgramFolderTest;
using ::testing::ElementsAre;

// The fixture's fixed clock, 2024-03-07 14:05:09, in the English format with a 12-hour clock: 14
// becomes 2 PM, and month, day and hour have no leading zero.
constexpr const char* englishStamp = "3/7/2024 2:05:09 PM";

class TraceTest : public ProgramFolderTest {
protected:
    // Switches the trace on for each test; tests about the mode overwrite this configuration
    // before their first call to Trace, since a mode that is already held would hide the change.
    void SetUp() override {
        ProgramFolderTest::SetUp();
        usePlatform(m_context);
        dtm::DtmProcess::instance().identity.DTMVersionName = "MVC340";
        writeConfiguration("[TimeCritical]\r\nTrace=ExternalFile\r\n");
    }

    bool traceFileExists() const { return std::filesystem::exists(m_folder / "TraceInfoFile.txt"); }
    // The trace file's lines (UTF-8), each of which must have ended with CR LF.
    std::vector<std::string> traceLines() const {
        // The file holds single-byte text, while the expected texts are UTF-8.
        std::string text = vb::fromAnsi(m_folder.readFile("TraceInfoFile.txt"));
        std::vector<std::string> lines;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find("\r\n", start);
            if (end == std::string::npos) {
                // An unfinished last line is reported and left out, and the loop stops, as there
                // is no further line end to look for.
                ADD_FAILURE() << "line without CR LF: " << text.substr(start);
                break;
            }
            lines.push_back(text.substr(start, end - start));
            // Skips both characters of the line end; the loop finishes when the last line end
            // closes the text.
            start = end + 2;
        }
        return lines;
    }
    std::string line(const std::string& instancePart, const std::string& sourceAndMessage) const {
        return std::string(englishStamp) + " " + unstamped(instancePart, sourceAndMessage);
    }
    // A line without its time stamp: a line without a context is dated by the system's clock.
    static std::string unstamped(const std::string& instancePart,
                                 const std::string& sourceAndMessage) {
        return "MVC340: " + instancePart + sourceAndMessage;
    }
    // The trace file's lines without the time stamps of the trace lines among them.
    std::vector<std::string> unstampedLines() const {
        std::vector<std::string> lines;
        for (const std::string& stamped : traceLines()) {
            // Cuts at the first " MVC340: ", which follows the stamp. Position 0 would mean a line
            // with nothing in front of it. A line without the mark, such as one already in the
            // file, is kept whole instead of being cut.
            const std::size_t end = stamped.find(" MVC340: ");
            EXPECT_NE(end, 0u) << "line without a time stamp: " << stamped;
            // The + 1 skips only the blank, so the rest begins with "MVC340: " just as unstamped()
            // writes it.
            lines.push_back(end == std::string::npos ? stamped : stamped.substr(end + 1));
        }
        return lines;
    }

    testsupport::FakeContext m_context;
};

TEST_F(TraceTest, writesTheTagAndSystemTagPartsOfEveryCase) {
    struct Case {
        const char* what;
        bool withContext;
        std::optional<vb::Variant> tag; // the "~/Tag" element, when one is filed
        std::string systemTag;
        std::string instancePart;
    };
    // The tag is padded with blanks to 8 characters but never cut: "abc" gets 5 blanks, the
    // 12-character tag stays whole. Padding goes by characters, so the 3-character tag with an
    // umlaut also gets 5 blanks although it has 4 bytes. An empty tag and a tag that is not there
    // are written differently, and so are an empty system tag and a missing context.
    const Case cases[] = {
        {"no context", false, std::nullopt, "", "TAG N.A.: SYST. N.A.: "},
        {"empty data set", true, std::nullopt, "FT-101", "TAG N.A.: FT-101: "},
        {"empty tag", true, vb::Variant(""), "FT-101", "EMPTYTAG: FT-101: "},
        {"short tag padded to 8", true, vb::Variant("abc"), "FT-101", "abc     : FT-101: "},
        {"tag of 8", true, vb::Variant("ABCDEFGH"), "FT-101", "ABCDEFGH: FT-101: "},
        {"long tag whole", true, vb::Variant("ABCDEFGHIJKL"), "FT-101", "ABCDEFGHIJKL: FT-101: "},
        {"padding counts characters", true, vb::Variant("T\xC3\xBCr"), "S", "T\xC3\xBCr     : S: "},
        {"empty system tag", true, vb::Variant("abc"), "", "abc     : EMPTY SYSTAG: "},
        {"tag that is a number", true, vb::Variant(int32_t{42}), "S", "42      : S: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Trace appends, so the line of the last case has to go before the next one is checked.
        std::filesystem::remove(m_folder / "TraceInfoFile.txt");
        testsupport::FakeContext context;
        usePlatform(context);
        // Without a tag the data set stays completely empty; a filed tag is accompanied by a
        // second element.
        if (c.tag) {
            context.dataSet().addElement("~/Tag", *c.tag);
            context.dataSet().addElement("~/Address", vb::Variant(int32_t{0}));
        }
        context.setSystemTag(c.systemTag);
        dtm::Trace("DTMMain-IDtm_Config", "RetValue = TRUE", c.withContext ? &context : nullptr);
        const std::string expected =
            c.withContext ? line(c.instancePart, "DTMMain-IDtm_Config: RetValue = TRUE")
                          : unstamped(c.instancePart, "DTMMain-IDtm_Config: RetValue = TRUE");
        // Only a line with a context is dated by the fixed clock. Without one the stamp is the
        // time of the test run, so it is removed before comparing.
        EXPECT_THAT(c.withContext ? traceLines() : unstampedLines(), ElementsAre(expected));
    }
}

TEST_F(TraceTest, appendsOneLineEachCallInWindows1252) {
    // An existing line must stay in front: a call adds to the file and does not replace it.
    m_folder.writeFile("TraceInfoFile.txt", "earlier line\r\n");
    dtm::Trace("ctlObserve-Init", "", nullptr);
    // The literal is split before "er" because e is a hexadecimal digit and would otherwise be
    // read as part of the escape \x9F.
    dtm::Trace("ctlObserve-Messung",
               "gr\xC3\xB6\xC3\x9F"
               "er",
               nullptr);
    EXPECT_THAT(
        unstampedLines(),
        ElementsAre("earlier line", unstamped("TAG N.A.: SYST. N.A.: ", "ctlObserve-Init: "),
                    unstamped("TAG N.A.: SYST. N.A.: ", "ctlObserve-Messung: gr\xC3\xB6\xC3\x9F"
                                                        "er")));
    // Looks at the raw bytes, since traceLines() converts them back: each of the two letters is
    // one byte in the file, F6 and DF, and not a UTF-8 pair.
    EXPECT_NE(m_folder.readFile("TraceInfoFile.txt")
                  .find("gr\xF6\xDF"
                        "er\r\n"),
              std::string::npos);
}

TEST_F(TraceTest, datesTheLineInTheContextsRegionalFormat) {
    m_context.setLocale(vb::Locale::german());
    m_context.setSystemTag("S");
    // The same instant as in the English stamp, now with day first, leading zeros and 24 hours,
    // because the format comes from the context's locale.
    dtm::Trace("src", "msg", &m_context);
    EXPECT_THAT(traceLines(), ElementsAre("07.03.2024 14:05:09 MVC340: TAG N.A.: S: src: msg"));
}

TEST_F(TraceTest, rereadsTheModeWhileItIsEmptyAndHoldsItOnceSet) {
    writeConfiguration("[TimeCritical]\r\nTrace=\r\n");
    // The mode is empty here, so nothing is written and nothing is held; the next call looks at
    // the configuration again.
    dtm::Trace("first", "", nullptr);
    EXPECT_FALSE(traceFileExists());

    writeConfiguration("[TimeCritical]\r\nTrace=ExternalFile\r\n");
    dtm::Trace("second", "", nullptr);
    // Emptying the setting has no effect any more: the second call has read ExternalFile and the
    // mode stays for the life of the process object, so "third" is written as well.
    writeConfiguration("[TimeCritical]\r\nTrace=\r\n");
    dtm::Trace("third", "", nullptr);
    EXPECT_THAT(unstampedLines(), ElementsAre(unstamped("TAG N.A.: SYST. N.A.: ", "second: "),
                                              unstamped("TAG N.A.: SYST. N.A.: ", "third: ")));
}

TEST_F(TraceTest, anEmptyModeTakesAChangedFileAtTheNextCallAndSkipsAnUnchangedOne) {
    // Both forms of the file have the same size: only the modification time tells them apart.
    const std::string off = "[TimeCritical]\r\nTrace=\r\n;12345678901\r\n";
    const std::string on = "[TimeCritical]\r\nTrace=ExternalFile\r\n\r\n";
    // Guards the test: if one text is edited and the sizes differ, the file would look changed by
    // its size and the time would no longer decide. Both are 38 bytes now.
    ASSERT_EQ(off.size(), on.size());
    const std::filesystem::path file = m_folder / "Resources" / "DTM.ini";
    writeConfiguration(off);
    const auto readTime = std::filesystem::last_write_time(file);
    dtm::Trace("first", "", nullptr);
    dtm::Trace("second", "", nullptr);
    EXPECT_FALSE(traceFileExists());

    // A file that looks as it did at the last reading is not read again.
    writeConfiguration(on);
    // With the size equal and the time set back, the file on disk says ExternalFile but looks like
    // the one read before, so the mode stays empty.
    std::filesystem::last_write_time(file, readTime);
    dtm::Trace("unchanged look", "", nullptr);
    EXPECT_FALSE(traceFileExists());

    // Touched: read at the next call, and held from then on.
    std::filesystem::last_write_time(file, readTime + std::chrono::seconds(1));
    dtm::Trace("touched", "", nullptr);
    // The configuration is empty again, but the touched file has already given a mode, which is no
    // longer questioned.
    writeConfiguration(off);
    dtm::Trace("held", "", nullptr);
    EXPECT_THAT(unstampedLines(), ElementsAre(unstamped("TAG N.A.: SYST. N.A.: ", "touched: "),
                                              unstamped("TAG N.A.: SYST. N.A.: ", "held: ")));
}

TEST_F(TraceTest, aConfigurationFileThatAppearsTakesEffectAtTheNextCall) {
    std::filesystem::remove(m_folder / "Resources" / "DTM.ini");
    // A missing file gives an empty mode, which is not held, so writing the file later is enough
    // to switch the trace on.
    dtm::Trace("missing", "", nullptr);
    writeConfiguration("[TimeCritical]\r\nTrace=ExternalFile\r\n");
    dtm::Trace("written", "", nullptr);
    EXPECT_THAT(unstampedLines(), ElementsAre(unstamped("TAG N.A.: SYST. N.A.: ", "written: ")));
}

TEST_F(TraceTest, theShippedConfigurationWritesNoTraceAndHoldsThat) {
    // SetUp has overwritten the configuration in m_folder, so the shipped text is taken from a
    // second, fresh copy of the program folder.
    testsupport::ProgramFolder shipped;
    writeConfiguration(shipped.readFile("Resources/DTM.ini"));
    dtm::Trace("first", "", &m_context);
    // "Off" is a text like any other and not the empty mode, so it is held, and the ExternalFile
    // written next is not seen.
    EXPECT_EQ(dtm::DtmProcess::instance().traceMode, "Off");
    writeConfiguration("[TimeCritical]\r\nTrace=ExternalFile\r\n");
    dtm::Trace("second", "", &m_context);
    EXPECT_FALSE(traceFileExists());
}

TEST_F(TraceTest, writesNothingForAnyOtherModeAndHoldsThatToo) {
    // The mode is compared with its exact case: "externalfile" writes nothing, yet it is not empty
    // and therefore blocks a later change.
    writeConfiguration("[TimeCritical]\r\nTrace=externalfile\r\n");
    dtm::Trace("first", "", &m_context);
    writeConfiguration("[TimeCritical]\r\nTrace=ExternalFile\r\n");
    dtm::Trace("second", "", &m_context);
    EXPECT_FALSE(traceFileExists());
    EXPECT_EQ(dtm::DtmProcess::instance().traceMode, "externalfile");
}

TEST_F(TraceTest, writesNothingWithoutAConfigurationFile) {
    std::filesystem::remove(m_folder / "Resources" / "DTM.ini");
    dtm::Trace("src", "msg", &m_context);
    EXPECT_FALSE(traceFileExists());
    EXPECT_EQ(dtm::DtmProcess::instance().traceMode, "");
}

// A context whose services fail while the line is built.
class FailingContext : public testsupport::FakeContext {
public:
    // Both switches are off at first, so the context behaves like its base class until a test
    // turns one on.
    bool failDataSet = false;
    bool failSystemTag = false;

    // The error is raised as Visual Basic code would raise it, with a number and a text, and Trace
    // has to get past it.
    kpm::DataSet& get_DataSet() override {
        if (failDataSet) {
            vb::raise(91, "no data set");
        }
        return FakeContext::get_DataSet();
    }
    std::string get_SystemTag() const override {
        if (failSystemTag) {
            vb::raise(91, "no system tag");
        }
        return FakeContext::get_SystemTag();
    }
};

TEST_F(TraceTest, stillWritesTheLineWhenTheContextCannotGiveTheTag) {
    struct Case {
        const char* what;
        bool fileTag;
        vb::Variant tag;
        bool failDataSet;
        bool failSystemTag;
        std::string instancePart;
    };
    // The two parts fail separately: a tag that cannot be had becomes "TAG N.A." while the system
    // tag is still written, and the other way round. Neither costs the line itself.
    const Case cases[] = {
        {"elements but no ~/Tag", false, {}, false, false, "TAG N.A.: S: "},
        {"a tag that is no text", true, vb::Variant::null(), false, false, "TAG N.A.: S: "},
        {"failing data set", true, vb::Variant("abc"), true, false, "TAG N.A.: S: "},
        {"failing system tag", true, vb::Variant("abc"), false, true, "abc     : SYST. N.A.: "},
        {"both failing", true, vb::Variant("abc"), true, true, "TAG N.A.: SYST. N.A.: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(m_folder / "TraceInfoFile.txt");
        FailingContext context;
        usePlatform(context);
        // One element without a tag makes the data set non-empty, so the first case differs from
        // the empty data set tested above: here the element list is there and the tag is not found
        // in it.
        context.dataSet().addElement("~/Address", vb::Variant(int32_t{0}));
        if (c.fileTag) {
            context.dataSet().addElement("~/Tag", c.tag);
        }
        context.setSystemTag("S");
        context.failDataSet = c.failDataSet;
        context.failSystemTag = c.failSystemTag;
        dtm::Trace("src", "msg", &context);
        EXPECT_THAT(traceLines(), ElementsAre(line(c.instancePart, "src: msg")));
    }
}

TEST_F(TraceTest, lineBreaksInsideThePartsCannotStartAnotherLine) {
    m_context.dataSet().addElement("~/Tag", vb::Variant("a\r\nb"));
    m_context.setSystemTag("sys\ntag");
    // CR and LF each become one blank, in the tag, system tag, source and message alike. "a\r\nb"
    // turns into a, two blanks and b, which is 4 characters and is then padded to 8. The message
    // looks like a complete second line, but it must stay inside the first.
    dtm::Trace("src\r", "msg\r\n3/7/2024 2:05:09 PM MVC340: forged", &m_context);
    EXPECT_THAT(traceLines(), ElementsAre(line("a  b    : sys tag: ",
                                               "src : msg  3/7/2024 2:05:09 PM MVC340: forged")));
}

TEST_F(TraceTest, losesTheLineSilentlyWhenTheFileCannotBeWritten) {
    // A folder with the trace file's name cannot be opened for writing, which makes the failure
    // certain on any machine and for any user.
    std::filesystem::create_directory(m_folder / "TraceInfoFile.txt");
    EXPECT_FALSE(dtm::AppendTraceLine("line"));
    // The result of the write is not visible to the caller of Trace; it must neither raise an
    // error nor report one, and the folder must stay as it is.
    dtm::Trace("src", "msg", &m_context);
    EXPECT_TRUE(std::filesystem::is_directory(m_folder / "TraceInfoFile.txt"));
    EXPECT_TRUE(std::filesystem::is_empty(m_folder / "TraceInfoFile.txt"));
}

TEST_F(TraceTest, appendTraceLineCreatesTheFileAndAnswersTrue) {
    // The file does not exist before this call; AppendTraceLine creates it and adds the CR LF
    // itself. It takes the line as given, without stamp or parts, and does not ask for the trace
    // mode.
    EXPECT_TRUE(dtm::AppendTraceLine("first"));
    EXPECT_TRUE(dtm::AppendTraceLine("second"));
    EXPECT_EQ(m_folder.readFile("TraceInfoFile.txt"), "first\r\nsecond\r\n");
}

// Unlike the fixture above it writes no configuration in SetUp, so a test that writes none itself
// works with the shipped one.
class TraceFileSizeTest : public ProgramFolderTest {
protected:
    // A trace file of that many bytes (sparse, so that a gigabyte costs nothing).
    void makeTraceFile(std::uintmax_t size) const {
        // The file must exist before it can be resized, and writing it empty also discards what an
        // earlier case left.
        m_folder.writeFile("TraceInfoFile.txt", "");
        std::filesystem::resize_file(m_folder / "TraceInfoFile.txt", size);
    }
    bool traceFileExists() const { return std::filesystem::exists(m_folder / "TraceInfoFile.txt"); }
    // Every file and folder below the program folder, in order.
    std::vector<std::filesystem::path> folderEntries() const {
        std::vector<std::filesystem::path> entries;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_folder.path())) {
            entries.push_back(entry.path());
        }
        // Directory iteration has no fixed order, so two listings can only be compared after
        // sorting.
        std::sort(entries.begin(), entries.end());
        return entries;
    }
};

TEST_F(TraceFileSizeTest, deletesATraceFileLongerThanTheConfiguredLimit) {
    struct Case {
        std::optional<std::string> value; // [TimeCritical] TraceFileSizeInMB; none: no key
        std::uintmax_t size;
        bool kept;
    };
    // The limit is the number times 1,000,000 bytes, and only a longer file is deleted: with 5, a
    // file of 5,000,000 bytes stays and one byte more removes it. Numbers above 1000 count as
    // 1000. Text that gives no number counts as 0, which still keeps an empty file, as 0 is not
    // more than 0. With -1 even 0 bytes are too many.
    const Case cases[] = {
        {"5", 5000001, false},
        {"5", 5000000, true},
        {"5000", 1000000000, true}, // counts as 1000
        {"5000", 1000000001, false},
        {"10", 0, true},
        {std::nullopt, 1, false}, // a missing key allows nothing
        {std::nullopt, 0, true},
        {"", 1, false},
        {"many", 1, false},        // no number counts as 0
        {"-1", 0, false},          // a negative limit deletes even an empty file
        {"99999999999", 1, false}, // beyond 32 bits: no number, 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.value ? "\"" + *c.value + "\"" : std::string("no key")) + ", " +
                     std::to_string(c.size) + " bytes");
        // Without a value the key line is left out entirely, which is a different case from a key
        // with an empty value.
        writeConfiguration("[TimeCritical]\r\n" +
                           (c.value ? "TraceFileSizeInMB=" + *c.value + "\r\n" : std::string()));
        makeTraceFile(c.size);
        dtm::checkTraceFileSize();
        EXPECT_EQ(traceFileExists(), c.kept);
    }
}

TEST_F(TraceFileSizeTest, causesNothingWhenThereIsNoTraceFile) {
    // A limit that deletes any trace file, even an empty one.
    writeConfiguration("[TimeCritical]\r\nTraceFileSizeInMB=-1\r\n");
    // The whole tree is compared and not just the trace file, so a file created or removed by the
    // check elsewhere would show as well.
    const std::vector<std::filesystem::path> before = folderEntries();
    dtm::checkTraceFileSize();
    EXPECT_EQ(folderEntries(), before);
    EXPECT_FALSE(traceFileExists());

    // The same check with a trace file does delete it: nothing happened above only because
    // there was no file.
    makeTraceFile(0);
    dtm::checkTraceFileSize();
    EXPECT_FALSE(traceFileExists());
    EXPECT_EQ(folderEntries(), before);
}

TEST_F(TraceFileSizeTest, deletesANonEmptyTraceFileWhenThereIsNoConfigurationFile) {
    // Without the file the limit reads as 0, the same as for a missing key, so a single byte is
    // already too much.
    std::filesystem::remove(m_folder / "Resources" / "DTM.ini");
    makeTraceFile(1);
    dtm::checkTraceFileSize();
    EXPECT_FALSE(traceFileExists());
}

TEST_F(TraceFileSizeTest, keepsTheShippedTenMegabyteLimit) {
    // Exactly ten times 1,000,000 bytes is still allowed; the second file is one byte longer and
    // goes.
    makeTraceFile(10000000);
    dtm::checkTraceFileSize();
    EXPECT_TRUE(traceFileExists());
    makeTraceFile(10000001);
    dtm::checkTraceFileSize();
    EXPECT_FALSE(traceFileExists());
}

} // namespace
