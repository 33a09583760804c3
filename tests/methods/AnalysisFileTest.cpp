// The analysis dump over the shipped catalogue: its file, its error summary and a failed write.

#include "MethodsFixture.h"

#include "methods/AnalysisFile.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace fs = std::filesystem;

// Builds dumps from a freshly started data set and compares their texts, and writes them into the
// test folder through the path that analysisFilePath gives.
class AnalysisFile : public methodstest::MethodsFixture {
protected:
    void SetUp() override { startNew(); }

    // The ten lines of the element's block in the file.
    std::string block(const std::string& text, const std::string& key) {
        // The block runs from the bracketed key to the first pair of blank lines, which is left
        // out. An unknown key gives a text that names it, so a failed comparison shows the cause.
        const auto start = text.find("[" + key + "]\r\n");
        if (start == std::string::npos) {
            return "(no block " + key + ")";
        }
        return text.substr(start, text.find("\r\n\r\n\r\n", start) - start);
    }
};

TEST_F(AnalysisFile, aDumpAfterAnUploadFromTheDeviceIsTheGoldenFile) {
    makeDevice(folder.path());
    device->setVariable("tag", std::string("PUMP7"));
    device->setVariable("damping", 7.5);
    connect();
    ASSERT_TRUE(dtm->UploadRequest("UP1", ""));
    // The upload only queues its work; the values reach the data set while the loop runs.
    loop.runUntilIdle();
    // Stops here if the upload brought nothing, before a long golden file comparison fails for
    // that reason.
    ASSERT_EQ(at("UC013/tag").TransientValue, vb::Variant("PUMP7"));

    const dtm::AnalysisDump dump = dtm::buildAnalysisDump(context());
    ASSERT_TRUE(dtm::writeAnalysisFile(dtm::analysisFilePath(), dump));

    EXPECT_EQ(dtm::analysisFilePath(), folder / "Analysis.txt");
    const std::string bytes = folder.readFile("Analysis.txt");
    EXPECT_EQ(methodstest::withLfLineEnds(bytes), methodstest::goldenFile("Analysis.txt"));
    // The golden comparison ignores the kind of line end, so the raw bytes are checked for CR LF
    // here and at the end of the file. Searching backwards from position 0 can match only at the
    // very start.
    EXPECT_EQ(bytes.rfind(dump.headerText + "\r\n\r\n[~/Tag]\r\n", 0), 0u);
    EXPECT_EQ(std::count(dump.headerText.begin(), dump.headerText.end(), '\n'), 10);
    EXPECT_EQ(bytes.substr(bytes.size() - 6), "\r\n\r\n\r\n");
}

TEST_F(AnalysisFile, statusWordsAboveThirtyTwoAreListedInTheSummary) {
    struct Case {
        int32_t flags;
        bool listed;
    };
    // 0x20 is 32 itself and not listed, 0x21 is 33 and is. 0x80000000 becomes the negative number
    // -2147483648 as a signed 32-bit value, so it is not above 32.
    const Case cases[] = {
        {0x20, false},   {0x24, true},     {0x21, true},
        {0x10000, true}, {0x300020, true}, {static_cast<int32_t>(0x80000000), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // Every element is cleared first, so the one flag word set below decides alone whether the
        // summary is empty.
        for (const auto& item : dataSet().Elements()) {
            dtm::element(*item).StatusFlags(0);
        }
        dtm::clsDataElement& damping = at("UC015/smoothed_flow_damping");
        damping.StatusFlags(c.flags);
        const dtm::AnalysisDump dump = dtm::buildAnalysisDump(context());
        EXPECT_EQ(dump.hasErrors, c.listed);
        EXPECT_EQ(dump.errorText, c.listed ? "Surface Label = " + damping.Prompt +
                                                 "\r\nInternal Name = UC015/smoothed_flow_damping"
                                                 "\r\nError Code = " +
                                                 std::to_string(c.flags) + "\r\n\r\n"
                                           : "");
        // The file shows the flags of an unlisted element too, in decimal: 0x24 appears as 36.
        EXPECT_NE(dump.fileText.find("StatusFlags = " + std::to_string(c.flags) + "\r\n"),
                  std::string::npos);
    }
}

TEST_F(AnalysisFile, thePasswordsValueLinesEndAfterTheirLabels) {
    dtm::clsDataElement& password = at(dtm::passwordKey);
    // The three values differ in their last digits and share 7037109, so one search further down
    // finds a leak of whichever value.
    password.TransientValue = vb::Variant(int32_t{703710941});
    password.DeviceValue = vb::Variant(int32_t{703710942});
    password.PersistentValue = vb::Variant(int32_t{703710943});
    // 36 is above 32, which puts the password's element into the error summary as well and makes
    // the search there meaningful.
    password.StatusFlags(0x24);
    const dtm::AnalysisDump dump = dtm::buildAnalysisDump(context());

    EXPECT_EQ(block(dump.fileText, dtm::passwordKey),
              "[OY811/euryhrma]\r\nInitialValue = \r\nDeviceValue = \r\nPersistentValue = \r\n"
              "TransientValue = \r\nStrUnit = \r\nValidity = True\r\nCmdErr = \r\n"
              "DeviceStatus = 0\r\nStatusFlags = 36");
    EXPECT_EQ(dump.fileText.find("7037109"), std::string::npos);
    EXPECT_EQ(dump.errorText.find("7037109"), std::string::npos);
}

TEST_F(AnalysisFile, aSecondDumpReplacesTheFileAndStartsItsSummaryAfresh) {
    at("UC015/smoothed_flow_damping").StatusFlags(0x4000);
    const dtm::AnalysisDump first = dtm::buildAnalysisDump(context());
    ASSERT_TRUE(dtm::writeAnalysisFile(dtm::analysisFilePath(), first));
    ASSERT_TRUE(first.hasErrors);

    at("UC015/smoothed_flow_damping").StatusFlags(0);
    at("UC015/smoothed_flow_damping").TransientValue = vb::Variant(9.25f);
    const dtm::AnalysisDump second = dtm::buildAnalysisDump(context());
    ASSERT_TRUE(dtm::writeAnalysisFile(dtm::analysisFilePath(), second));

    // Only this element is looked for, because the flags of the others were not cleared in this
    // test.
    EXPECT_EQ(second.errorText.find("UC015/smoothed_flow_damping"), std::string::npos);
    // Comparing the whole file shows that nothing of the first dump is left in it.
    EXPECT_EQ(folder.readFile("Analysis.txt"), second.fileText);
    EXPECT_NE(block(second.fileText, "UC015/smoothed_flow_damping").find("TransientValue = 9.25"),
              std::string::npos);
}

TEST_F(AnalysisFile, aFolderThatCannotTakeTheFileFailsTheWriteAndKeepsWhatWasThere) {
    // A directory that already has the file's name makes the write fail, and it has to survive the
    // attempt.
    fs::create_directory(folder / "Analysis.txt");
    EXPECT_FALSE(
        dtm::writeAnalysisFile(dtm::analysisFilePath(), dtm::buildAnalysisDump(context())));
    EXPECT_TRUE(fs::is_directory(folder / "Analysis.txt"));
    // A missing parent folder also makes the write answer false.
    EXPECT_FALSE(dtm::writeAnalysisFile(folder / "no such folder" / "Analysis.txt",
                                        dtm::buildAnalysisDump(context())));
}

} // namespace
