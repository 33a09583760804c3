/*
 * Runs the frame program with command line arguments and checks its exit code, its two output
 * streams and the project file it leaves behind. The fixture gives each test fresh folders, while
 * successive frame() calls within a test share them, so the project one command saves is the one
 * the next command loads. Several tests rely on this and compare the file's text before and after
 * a command that must fail. Printed tables are compared as words, which keeps the checks
 * independent of column widths.
 */
#include "support/RunProgram.h"

#include "support/ProgramFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::runProgram;

// The frame program run in a work folder of its own, with a private program folder.
class DtmFrameProgramTest : public ::testing::Test {
protected:
    // Both folders are handed over on each call. The test about a missing program folder setting
    // calls runProgram() itself for that reason.
    testsupport::ProgramRun frame(const std::vector<std::string>& arguments) {
        return runProgram(DTM_FRAME_PROGRAM, arguments, m_programFolder.path(), m_work.path());
    }
    // Reads the file anew on each call, so a text kept from an earlier call can be compared with
    // the present state.
    std::string project() const { return m_work.readFile("mvc340-project.txt"); }

    // GoogleTest builds a new fixture object for each test, so no project file passes from one
    // test to another.
    testsupport::ProgramFolder m_programFolder;
    testsupport::ProgramFolder m_work; // a temporary folder; its copy of the resources is unused
};

bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The words of the table row of key in a printed table; none when there is no such row.
std::vector<std::string> rowWords(const std::string& table, const std::string& key) {
    std::istringstream lines(table);
    std::string line;
    while (std::getline(lines, line)) {
        // A match at position 0 means the line starts with the key. The added blank keeps a key
        // from matching a longer key that begins with it.
        if (line.rfind(key + " ", 0) == 0) {
            std::istringstream words(line);
            return {std::istream_iterator<std::string>(words), {}};
        }
    }
    return {};
}

// The row's last words: value, unit and status.
std::vector<std::string> rowEnd(const std::string& table, const std::string& key) {
    const auto words = rowWords(table, key);
    // Counted from the end, because a label may take several words. A status of two words takes
    // two of the three places: "% not applicable" yields the unit and both status words. Rows with
    // fewer than three words, and the empty result for a missing row, are returned whole, since
    // end() - 3 would lie before the beginning.
    return words.size() < 3 ? words : std::vector<std::string>(words.end() - 3, words.end());
}

TEST_F(DtmFrameProgramTest, demoUploadsPrintsTheTableEditsDownloadsAndSavesTheProject) {
    const auto run = frame({"demo", "--answer", "no"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(holds(run.out, "Uploading: ")) << run.out;
    EXPECT_TRUE(holds(run.out, "Key ")) << run.out;
    EXPECT_TRUE(holds(run.out, " Label ")) << run.out;
    EXPECT_TRUE(holds(run.out, " Status\n")) << run.out;
    // Uploaded rows: the device's values, with their units and status.
    const std::string table = run.out.substr(0, run.out.find("User edit:"));
    // The table was cut off before the user edit, so 3 is the uploaded damping. The one-word label
    // makes the row exactly five words: key, label, value, unit, status.
    EXPECT_EQ(rowWords(table, "UC015/smoothed_flow_damping"),
              (std::vector<std::string>{"UC015/smoothed_flow_damping", "Damping", "3", "s", "ok"}));
    EXPECT_EQ(rowEnd(table, "UC015/flow_urv"), (std::vector<std::string>{"338.4", "m3/h", "ok"}));
    EXPECT_EQ(rowEnd(table, "CMD140/current_max"), (std::vector<std::string>{"22", "mA", "ok"}));
    // Without its own reverse range the device does not use the reverse range value.
    EXPECT_EQ(rowEnd(table, "CMD140/reverse_range"),
              (std::vector<std::string>{"%", "not", "applicable"}));
    // The damping is followed through the whole run: 3 uploaded, 4 after the edit, 4 held by the
    // device, 4 in the project file, and 4 printed by the separate get command below.
    EXPECT_TRUE(holds(run.out, "User edit: UC015/smoothed_flow_damping (Damping) 3 -> 4 s"))
        << run.out;
    EXPECT_TRUE(holds(run.out, "The device now holds: UC015/smoothed_flow_damping = 4 s"))
        << run.out;
    EXPECT_TRUE(holds(project(), "\"UC015/smoothed_flow_damping\" Single 4\n"));

    // The saved project is the one the next command works on.
    const auto get = frame({"get", "UC015/smoothed_flow_damping"});
    ASSERT_EQ(get.exitCode, 0) << get.err;
    EXPECT_EQ(rowWords(get.out, "UC015/smoothed_flow_damping"),
              (std::vector<std::string>{"UC015/smoothed_flow_damping", "Damping", "4", "s", "ok"}));
}

TEST_F(DtmFrameProgramTest, aRefusedSetFailsClearlyAndLeavesTheProjectFileAsItWas) {
    // Creates the project the refused commands work on. Its 5.5 occurs in none of the cases, so a
    // value written by mistake would change the file's text.
    ASSERT_EQ(frame({"set", "UC015/smoothed_flow_damping", "5.5"}).exitCode, 0);
    const std::string saved = project();

    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    // Where the reason lies outside the value, the value itself is acceptable, so that nothing
    // else can cause the refusal: 6 is a possible damping but comes with an unknown language, and
    // 300 for flow_urv comes with a user level that is too low. The text "1,5" must be refused and
    // not be read as 1.5 or 15.
    const Case cases[] = {
        {{"set", "UC015/smoothed_flow_damping", "150"},
         "the value \"150\" for UC015/smoothed_flow_damping is out of range; nothing was "
         "changed."},
        {{"set", "UC015/smoothed_flow_damping", "fast"}, "is not a valid value"},
        {{"set", "UC015/no_such_parameter", "1"}, "has no parameter \"UC015/no_such_parameter\""},
        {{"get", "UC015/no_such_parameter"}, "has no parameter"},
        {{"set", "UC015/smoothed_flow_damping"}, "set takes 2 arguments"},
        {{"set", "UC015/smoothed_flow_damping", "1,5"}, "is not a valid value"},
        {{"set", "UC015/smoothed_flow_damping", "6", "--language", "1036"},
         "the device type manager has no texts in the language 1036"},
        // A coded value is one of its list's codes, as in a window's list control.
        {{"set", "AO1_function", "5"},
         "the value \"5\" for AO1_function is not one of its codes (0, 2, 10, 18)"},
        {{"set", "CMD130/tube_diameter", "99"}, "for CMD130/tube_diameter is not one of its codes"},
        // What locks a window's parameter control.
        {{"set", "CMD002/AO1_analog_value", "5"}, "CMD002/AO1_analog_value is read-only"},
        {{"set", "UC006", "3"}, "UC006 is a device command"},
        {{"set", "UC015/flow_urv", "300", "--user-level", "1"},
         "UC015/flow_urv can be changed at user level 2 (maintenance) only, not at "
         "--user-level 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const auto run = frame(c.arguments);
        // Any failure code will do here, since the table mixes refused values with incomplete
        // commands. Other tests fix the codes: 1 for a damaged project, 2 for a bad device option.
        EXPECT_NE(run.exitCode, 0);
        EXPECT_TRUE(holds(run.err, c.message)) << run.err;
        // Compared after each case, so that the trace names the command that touched the file.
        EXPECT_EQ(project(), saved);
    }
}

TEST_F(DtmFrameProgramTest, aStoredInstanceLoadsWithoutErrorReportsAndShowsEveryLabel) {
    // An operator may change what needs no maintenance level.
    const auto set = frame({"set", "UC015/smoothed_flow_damping", "5.5", "--user-level", "1"});
    // Besides showing that level 1 may change the damping, this stores the project that the list
    // commands below load.
    ASSERT_EQ(set.exitCode, 0) << set.err;
    struct Case {
        const char* language;
        const char* key;
        std::vector<std::string> labelWords;
    };
    const Case cases[] = {
        {"en", "~/Tag", {"Tag"}},
        {"en", "CMD050/primary_variable_code", {"Primary", "variable", "(PV)"}},
        {"de", "UC015/flow_lrv", {"Messbereichsanfang"}},
        {"de", "UC015/smoothed_flow_damping", {"Dämpfung"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.key);
        const auto list = frame({"list", "--language", c.language});
        ASSERT_EQ(list.exitCode, 0) << list.err;
        // Exit code 0 alone would not show that loading reported problems, so the error stream has
        // to be empty as well.
        EXPECT_EQ(list.err, "");
        const auto words = rowWords(list.out, c.key);
        // The row must hold the key, the label and at least one word more; otherwise the range
        // below could run past its end. For "Primary variable (PV)" that means at least five
        // words, of which the second to the fourth are compared.
        ASSERT_GT(words.size(), c.labelWords.size());
        // The words are compared byte by byte, so for "Dämpfung" this source and the program's
        // output have to use the same encoding.
        EXPECT_EQ(std::vector<std::string>(words.begin() + 1,
                                           words.begin() + 1 +
                                               static_cast<std::ptrdiff_t>(c.labelWords.size())),
                  c.labelWords);
    }
}

// Tries a command that reads and one that writes. The second matters most: a set that went on with
// a fresh project would overwrite the file the user may still want to rescue.
TEST_F(DtmFrameProgramTest, aDamagedProjectFileIsRefusedAndKept) {
    const std::string damaged = "MVC340 DTM project 1\ninstance \"MVC340\"\n\"x\" Long 5\n";
    m_work.writeFile("mvc340-project.txt", damaged);
    // The vector type is spelled out because a range-for cannot deduce an element type from bare
    // nested braces.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"list"},
          std::vector<std::string>{"set", "UC015/smoothed_flow_damping", "5"}}) {
        const auto run = frame(arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(holds(run.err, "the project file is damaged and was not loaded")) << run.err;
        EXPECT_EQ(project(), damaged);
    }
}

TEST_F(DtmFrameProgramTest, thePasswordIsNeverPrinted) {
    const auto set = frame({"set", "OY811/euryhrma", "7312"});
    ASSERT_EQ(set.exitCode, 0) << set.err;
    const auto list = frame({"list"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    const auto parameters = frame({"document", "parameters"});
    // The digits are looked for in the project file too, so storing them there as plain text would
    // fail the test just as printing them would.
    for (const std::string& text :
         {set.out, set.err, list.out, list.err, parameters.out, project()}) {
        EXPECT_FALSE(holds(text, "7312")) << text;
    }
    // Output without any value would also pass the search above. The asterisks show that the value
    // was printed, but masked, for the old and the new value alike.
    EXPECT_TRUE(holds(set.out, "OY811/euryhrma: ******** -> ********")) << set.out;
    EXPECT_TRUE(holds(list.out, "********")) << list.out;
}

TEST_F(DtmFrameProgramTest, withoutAProgramFolderSettingTheLibrarysFolderIsTheProgramFolder) {
    // The empty third argument leaves the program folder unset, which frame() cannot do.
    const auto run = runProgram(DTM_FRAME_PROGRAM, {"document", "information"}, {}, m_work.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Symbolic links are resolved here, so the program has to print the resolved path as well.
    const auto folder = std::filesystem::canonical(DTM_LIBRARY_FILE).parent_path();
    EXPECT_TRUE(holds(run.out, (folder / "Resources" / "device.ico").string())) << run.out;
}

TEST_F(DtmFrameProgramTest, deviceFaultsFromTheCommandLineReachTheTransfers) {
    const auto busy = frame({"upload", "--device", "sim,busy=2"});
    // The upload gets through in spite of the busy device and leaves the project that both failing
    // uploads below must not change.
    ASSERT_EQ(busy.exitCode, 0) << busy.err;
    EXPECT_TRUE(holds(busy.out, "Uploading: ")) << busy.out;
    const std::string saved = project();

    const auto silent = frame({"upload", "--device", "sim,no-answer=all:1000"});
    EXPECT_EQ(silent.exitCode, 1);
    EXPECT_TRUE(holds(silent.out, "FAILED")) << silent.out;
    EXPECT_TRUE(holds(silent.err, "the upload failed")) << silent.err;
    // A failed upload must not save what it read or cleared before it failed.
    EXPECT_EQ(project(), saved);

    // A refused command: its parameters are listed with the kind of refusal.
    const auto refused = frame({"upload", "--device", "sim,code=146:6"});
    EXPECT_EQ(refused.exitCode, 1);
    // The status has two words here, so they fill the last two of the three places.
    EXPECT_EQ(rowEnd(refused.err, "CMD146/field_frequency"),
              (std::vector<std::string>{"1", "device-specific", "error"}))
        << refused.err;
    // A parameter outside the refused command must not appear in the error list.
    EXPECT_TRUE(rowWords(refused.err, "UC015/flow_urv").empty()) << refused.err;
    EXPECT_EQ(project(), saved);
}

// The number of transactions of the transfer line ("Downloading: 30 transactions, done").
int transactionsOf(const std::string& out, const std::string& what) {
    const std::size_t at = out.find(what + ": ");
    // The 2 skips the colon and the blank, and stoi stops at the first character that is no digit.
    // In the example "Downloading: " is 11 + 2 = 13 characters long, which leaves "30
    // transactions, done" and gives 30. Without such a line the result is -1.
    return at == std::string::npos ? -1 : std::stoi(out.substr(at + what.size() + 2));
}

TEST_F(DtmFrameProgramTest, aDownloadAtUserLevel1LeavesOutWhatNeedsLevel2AndSaysSo) {
    // Without --user-level the notice about level 1 must be absent, which makes this run the full
    // download to compare with.
    const auto maintenance = frame({"download"});
    ASSERT_EQ(maintenance.exitCode, 0) << maintenance.err;
    EXPECT_FALSE(holds(maintenance.out, "At user level 1")) << maintenance.out;
    const auto operatorLevel = frame({"download", "--user-level", "1"});
    ASSERT_EQ(operatorLevel.exitCode, 0) << operatorLevel.err;
    EXPECT_TRUE(holds(operatorLevel.out,
                      "At user level 1 the parameters that need user level 2 are not written."))
        << operatorLevel.out;
    // Needed beside the comparison below: a missing transfer line gives -1, which would also be
    // less than the full count.
    EXPECT_GT(transactionsOf(operatorLevel.out, "Downloading"), 0) << operatorLevel.out;
    EXPECT_LT(transactionsOf(operatorLevel.out, "Downloading"),
              transactionsOf(maintenance.out, "Downloading"));
}

// Help that was asked for goes to the standard output with exit code 0; a command line that cannot
// be understood goes to the error stream with 2. The message repeats the faulty option, so the
// user sees which part was refused.
TEST_F(DtmFrameProgramTest, helpAndBadCommandLines) {
    const auto help = frame({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(holds(help.out, "usage: dtm-frame")) << help.out;
    EXPECT_TRUE(holds(help.out, "password=N")) << help.out;

    const auto bad = frame({"demo", "--device", "sim,busy=many"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(holds(bad.err, "\"busy=many\" is no device option")) << bad.err;
}

} // namespace
