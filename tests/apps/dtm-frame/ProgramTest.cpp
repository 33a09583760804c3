/*
 * Runs the built frame program as a child process and judges it from outside, by its exit code,
 * its two output streams and the files it leaves behind. A test gets a program folder and a work
 * folder of its own, so tests do not disturb each other. Within a test the runs build on one
 * another through the project file and, where one is named, the simulated device's state file, so
 * the order of the commands matters. Most tests therefore begin with an upload, keep the project's
 * text, and compare it again after a run that must not change it.
 */
#include "support/RunProgram.h"

#include "support/ProgramFolder.h"

#include "frame/ProjectStore.h"
#include "kpm/ArchiveData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

using testsupport::runProgram;

// The frame program run in a work folder of its own, with a private program folder.
class DtmFrameProgramTest : public ::testing::Test {
protected:
    // Starts a new process per call, so nothing carries over from one command to the next except
    // what it saved in the work folder. The input becomes the program's standard input; by default
    // that is empty, which counts as no one being there to answer a question.
    testsupport::ProgramRun frame(const std::vector<std::string>& arguments,
                                  const std::string& input = "") {
        return runProgram(DTM_FRAME_PROGRAM, arguments, m_programFolder.path(), m_work.path(),
                          input);
    }
    // A project read from a fresh simulated device, as the commands but upload and demo need.
    void uploadProject() {
        // Without a --device option the simulated device starts fresh, so the tests can rely on
        // its initial values, such as a damping of 3.
        const auto upload = frame({"upload"});
        ASSERT_EQ(upload.exitCode, 0) << upload.err;
    }
    // The file that the program uses when no --project is given. It is read anew at each call, so
    // a text kept from before a run can be compared with the one after it.
    std::string project() const { return m_work.readFile("mvc340-project.txt"); }

    // GoogleTest builds a new fixture for each test, so a test may damage or remove files in
    // either folder without harm to the next one.
    testsupport::ProgramFolder m_programFolder;
    testsupport::ProgramFolder m_work; // a temporary folder; its copy of the resources is unused
};

bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The words of the table row of key in a printed table; none when there is no such row.
std::vector<std::string> rowWords(const std::string& table, const std::string& key) {
    // The blank after the key keeps a key from matching a longer one that begins with it:
    // "UC015/flow" does not find the row of "UC015/flow_urv". Words are split at white space, so a
    // label or status of several words gives several entries, and an empty cell gives none. The
    // first matching row wins.
    std::istringstream lines(table);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(key + " ", 0) == 0) {
            std::istringstream words(line);
            return {std::istream_iterator<std::string>(words), {}};
        }
    }
    return {};
}

// The row's last words: value, unit and status.
std::vector<std::string> rowEnd(const std::string& table, const std::string& key) {
    // Counting from the end makes the result independent of how many words the label has. The
    // three words are value, unit and status only while the status is one word: "not applicable"
    // takes two places and pushes the value out, which leaves "%", "not", "applicable". A row with
    // fewer than three words comes back whole.
    const auto words = rowWords(table, key);
    return words.size() < 3 ? words : std::vector<std::string>(words.end() - 3, words.end());
}

TEST_F(DtmFrameProgramTest, demoUploadsPrintsTheTableEditsDownloadsAndSavesTheProject) {
    // "--answer no" settles any question beforehand, since the child process has no terminal to
    // ask at.
    const auto run = frame({"demo", "--answer", "no"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(holds(run.out, "Uploading: ")) << run.out;
    EXPECT_TRUE(holds(run.out, "Key ")) << run.out;
    EXPECT_TRUE(holds(run.out, " Label ")) << run.out;
    EXPECT_TRUE(holds(run.out, " Status\n")) << run.out;
    // Uploaded rows: the device's values, with their units and status.
    const std::string table = run.out.substr(0, run.out.find("User edit:"));
    EXPECT_EQ(rowWords(table, "UC015/smoothed_flow_damping"),
              (std::vector<std::string>{"UC015/smoothed_flow_damping", "Damping", "3", "s", "ok"}));
    EXPECT_EQ(rowEnd(table, "UC015/flow_urv"), (std::vector<std::string>{"338.4", "m3/h", "ok"}));
    EXPECT_EQ(rowEnd(table, "CMD140/current_max"), (std::vector<std::string>{"22", "mA", "ok"}));
    // Without its own reverse range the device does not use the reverse range value.
    EXPECT_EQ(rowEnd(table, "CMD140/reverse_range"),
              (std::vector<std::string>{"%", "not", "applicable"}));
    // The demo raises the damping from 3 to 4, and the checks follow that value through its
    // stations: the announced edit, the device after the download, the saved project and, below, a
    // separate get.
    EXPECT_TRUE(holds(run.out, "User edit: UC015/smoothed_flow_damping (Damping) 3 -> 4 s"))
        << run.out;
    EXPECT_TRUE(holds(run.out, "The device now holds: UC015/smoothed_flow_damping = 4 s"))
        << run.out;
    EXPECT_TRUE(holds(project(), "\"UC015/smoothed_flow_damping\" Single 4\n"));

    // The saved project is the one the next command works on.
    const auto get = frame({"get", "UC015/smoothed_flow_damping"});
    // No --project is given here, so this passes only when the demo saved under the default name.
    ASSERT_EQ(get.exitCode, 0) << get.err;
    EXPECT_EQ(rowWords(get.out, "UC015/smoothed_flow_damping"),
              (std::vector<std::string>{"UC015/smoothed_flow_damping", "Damping", "4", "s", "ok"}));
}

TEST_F(DtmFrameProgramTest, aRefusedSetFailsClearlyAndLeavesTheProjectFileAsItWas) {
    uploadProject();
    // An edit that was not downloaded goes into the project first, so the comparison below also
    // shows that a refused set does not lose earlier edits.
    ASSERT_EQ(frame({"set", "UC015/smoothed_flow_damping", "5.5"}).exitCode, 0);
    const std::string saved = project();

    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    // Each row gives the arguments and a part of the message that must reach the standard error.
    // Where a refusal depends on the language or the user level, the row names it, so the default
    // of the program does not decide the result: "150" is refused with the range 0.2 to 99.9 in
    // English and 0,2 to 99,9 in German. The text "A\x01" is set apart from "B" because a
    // hexadecimal escape in C++ takes in any hexadecimal digit that follows it.
    const Case cases[] = {
        // A refusal names what would be taken: the range, the character, the form of a date.
        {{"set", "UC015/smoothed_flow_damping", "150"},
         "the value \"150\" for UC015/smoothed_flow_damping is out of range (it takes 0.2 to "
         "99.9); nothing was changed."},
        {{"set", "UC015/smoothed_flow_damping", "150", "--language", "de"},
         "is out of range (it takes 0,2 to 99,9)"},
        {{"set", "UC013/tag", "AB\xE2\x82\xAC"},
         "holds a character the device does not take (the character \"\xE2\x82\xAC\" is not "
         "taken)"},
        {{"set", "UC013/date", "31.12.2001"},
         "is not a valid value (write a date as the language of --language writes it "
         "(12/31/2026) or as list and get show it (2026-12-31T00:00:00))"},
        {{"set", "UC015/smoothed_flow_damping", "fast"}, "is not a number"},
        {{"set", "UC015/no_such_parameter", "1"}, "has no parameter \"UC015/no_such_parameter\""},
        {{"get", "UC015/no_such_parameter"}, "has no parameter"},
        {{"set", "UC015/smoothed_flow_damping"}, "set takes 2 arguments"},
        {{"set", "UC015/smoothed_flow_damping", "1,5"},
         "holds a \",\" (in English 1,000 is one thousand: write 1.5, and no thousands "
         "separator)"},
        {{"set", "UC015/smoothed_flow_damping", "6", "--language", "1036"},
         "DTMDictionary.xml holds no texts in the language 1036 (it holds "},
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
        // What never reaches the device is refused, with the reason.
        {{"set", "UC015/password_control", "1"},
         "UC015/password_control is not writable: the parameter document shows it as read-only"},
        {{"set", "CMD148_observe/language", "2"}, "CMD148_observe/language is not writable"},
        {{"set", "VersionNr", "2.0.0"}, "VersionNr is not writable"},
        {{"set", "IsMethodRunning", "1"}, "IsMethodRunning is not writable"},
        {{"set", "OY811/euryhrma_control", "1", "--user-level", "1"},
         "OY811/euryhrma_control can be changed at user level 2 (maintenance) only (its command "
         "group SC150/ needs it), not at --user-level 1"},
        // Texts: a control character, a text longer than its field.
        {{"set", "CMD148/user_vol_text",
          "A\x01"
          "B"},
         "the value \"A\\x01B\" for CMD148/user_vol_text holds the control character \\x01"},
        {{"set", "CMD148/user_vol_text", "A\x1B[2J"}, "holds the control character \\x1B"},
        {{"set", "CMD148/user_vol_text", "LITERS"}, "for CMD148/user_vol_text is too long"},
        // The command line's reading of a number: no rounding, the language's separator only.
        {{"set", "CMD130/tube_diameter", "14.5"},
         "the value \"14.5\" for CMD130/tube_diameter is not a whole number"},
        {{"set", "~/Address", "4.5"}, "the value \"4.5\" for ~/Address is not a whole number"},
        {{"set", "UC015/smoothed_flow_damping", "1.000", "--language", "de"},
         "holds a \".\" (in German 1.000 is one thousand: write 1,5, and no thousands "
         "separator); or use --language en; nothing was changed."},
        {{"set", "UC015/smoothed_flow_damping", "5.5 s"},
         "has \"s\" after the number: write the number alone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const auto run = frame(c.arguments);
        // Any code but 0 will do, as the table mixes lines that break the command's syntax, such
        // as a set without a value, with values that the command itself refuses.
        EXPECT_NE(run.exitCode, 0);
        EXPECT_TRUE(holds(run.err, c.message)) << run.err;
        // The whole file is compared, so a refused value must not even cause the project to be
        // saved in another form.
        EXPECT_EQ(project(), saved);
    }
}

TEST_F(DtmFrameProgramTest, aStoredInstanceLoadsWithoutErrorReportsAndShowsEveryLabel) {
    uploadProject();
    // An operator may change what needs no maintenance level.
    const auto set = frame({"set", "UC015/smoothed_flow_damping", "5.5", "--user-level", "1"});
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
        // An empty standard error is the point of the test: a text key missing in the chosen
        // language or a stored value that does not load would be reported there.
        EXPECT_EQ(list.err, "");
        const auto words = rowWords(list.out, c.key);
        // The first word is the key, so the row needs at least one word more than the label. For
        // "Primary variable (PV)" that is four, and it keeps the iterators below within the row.
        ASSERT_GT(words.size(), c.labelWords.size());
        // The label starts at the second word. Just as many words as expected are compared,
        // because value, unit and status follow in the same row.
        EXPECT_EQ(std::vector<std::string>(words.begin() + 1,
                                           words.begin() + 1 +
                                               static_cast<std::ptrdiff_t>(c.labelWords.size())),
                  c.labelWords);
    }
}

TEST_F(DtmFrameProgramTest, aDamagedProjectFileIsRefusedAndKept) {
    // The text has a first line that reads like a real project's but breaks off after one entry,
    // with no "end project" line.
    const std::string damaged = "MVC340 DTM project 1\ninstance \"MVC340\"\n\"x\" Long 5\n";
    m_work.writeFile("mvc340-project.txt", damaged);
    // One command that reads and one that would write: the set must stop before it saves, or it
    // would replace the damaged file and what could still be rescued from it by hand.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"list"},
          std::vector<std::string>{"set", "UC015/smoothed_flow_damping", "5"}}) {
        const auto run = frame(arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(holds(run.err, "the project file is damaged and was not loaded")) << run.err;
        EXPECT_EQ(project(), damaged);
    }
}

TEST_F(DtmFrameProgramTest, aDamagedArchiveLineCostsOnlyItsSampleAndAnUnreadableArchiveIsKept) {
    uploadProject();
    // A full archive: 10,000 samples on each of four curves.
    kpm::ArchiveData archive;
    // The samples lie one second apart, as a day has 86,400 seconds, and the values tell curves
    // and positions apart: sample 5,000 of curve2 is 2 * 100 + 5,000 * 0.001 = 205.
    for (int curve = 0; curve < 4; ++curve) {
        for (int i = 0; i < 10'000; ++i) {
            archive.addSample("curve" + std::to_string(curve), vb::Date{45'500.25 + i / 86'400.0},
                              curve * 100 + i * 0.001, "m3/h");
        }
    }
    const std::string full = archive.toText();
    // Writing through the project store keeps the project file itself valid, so the damage is
    // confined to the archive text inside it and the program gets as far as reading the archive.
    const auto storeArchive = [&](const std::string& text) {
        // Within this fixture "frame" is also the helper method, but before "::" C++ looks for
        // namespaces and types only, so this names the namespace.
        frame::ProjectStore store(m_work / "mvc340-project.txt");
        store.load();
        const std::string tag = store.instanceTags().front();
        // The bag is a copy. The new archive must be put back with setInstance and then saved, or
        // the file would keep the old one.
        frame::ProjectPropertyBag bag = *store.findInstance(tag);
        bag.WriteProperty("ArchiveData", vb::Variant(text), vb::Variant());
        store.setInstance(tag, bag);
        store.save();
    };
    const auto storedArchive = [&] {
        frame::ProjectStore store(m_work / "mvc340-project.txt");
        store.load();
        return store.findInstance(store.instanceTags().front())
            ->ReadProperty("ArchiveData", vb::Variant())
            .asString();
    };
    // One damaged sample line in the middle of the third curve.
    const std::size_t start = full.find("curve2\n") + 7 + 5'000 * 30;
    // The start is just an estimate: 7 characters for "curve2\n" and about 30 for each of 5,000
    // lines. It may fall inside a line, so the two searches move to that line's first character
    // and to the first one of the next line.
    const std::size_t lineStart = full.rfind('\n', start) + 1;
    const std::size_t lineEnd = full.find('\n', start) + 1;
    // The line has the shape of a sample, but "1.5.2" is no number.
    storeArchive(full.substr(0, lineStart) + "45500.7 1.5.2 m3/h\n" + full.substr(lineEnd));

    auto run = frame({"set", "UC015/smoothed_flow_damping", "5"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(holds(run.err, "1 line could not be read and is left out")) << run.err;
    // The set saves the project, and with it the archive without the damaged line. The remaining
    // samples must come back character for character, so reading and writing them may not round a
    // time or a value.
    EXPECT_EQ(storedArchive(), full.substr(0, lineStart) + full.substr(lineEnd));

    // An archive of which nothing can be read stays in the project as it was.
    const std::string unreadable = "archive 2\n" + full.substr(full.find('\n') + 1);
    storeArchive(unreadable);
    run = frame({"set", "UC015/smoothed_flow_damping", "6"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(holds(run.err, "the project keeps it as it was")) << run.err;
    // The set succeeded and saved the project, yet the archive text passed through unchanged.
    // Saving what could be read, here nothing, would have erased it.
    EXPECT_EQ(storedArchive(), unreadable);
}

TEST_F(DtmFrameProgramTest, thePasswordIsNeverPrinted) {
    uploadProject();
    // Nine digits, so that the password does not turn up by chance in a time or an id.
    const auto set = frame({"set", "OY811/euryhrma", "831746592"});
    ASSERT_EQ(set.exitCode, 0) << set.err;
    const auto list = frame({"list"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    const auto parameters = frame({"document", "parameters"});
    // The project file is searched as well: the password must not stand there in plain digits
    // either. The error streams belong to the list because messages often quote the value they are
    // about.
    for (const std::string& text :
         {set.out, set.err, list.out, list.err, parameters.out, project()}) {
        EXPECT_FALSE(holds(text, "831746592")) << text;
    }
    // The old value is masked as well as the new one, and with a fixed width, so the mask does not
    // tell the length: nine digits show as eight stars.
    EXPECT_TRUE(holds(set.out, "OY811/euryhrma: ******** -> ********")) << set.out;
    EXPECT_TRUE(holds(list.out, "********")) << list.out;
}

TEST_F(DtmFrameProgramTest, withoutAProgramFolderSettingTheLibrarysFolderIsTheProgramFolder) {
    // This calls runProgram itself because frame() hands over the test's own program folder, and
    // here the setting must be empty.
    ASSERT_EQ(runProgram(DTM_FRAME_PROGRAM, {"upload"}, {}, m_work.path()).exitCode, 0);
    const auto run = runProgram(DTM_FRAME_PROGRAM, {"document", "information"}, {}, m_work.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The canonical path has symbolic links resolved, so the expected folder is where the library
    // file really lies.
    const auto folder = std::filesystem::canonical(DTM_LIBRARY_FILE).parent_path();
    // The information document gives the icon with its full path, which shows from outside which
    // program folder was in use.
    EXPECT_TRUE(holds(run.out, (folder / "Resources" / "device.ico").string())) << run.out;
}

TEST_F(DtmFrameProgramTest, deviceFaultsFromTheCommandLineReachTheTransfers) {
    // A device that is busy for a while does not make the upload fail; the exit code stays 0.
    const auto busy = frame({"upload", "--device", "sim,busy=2"});
    ASSERT_EQ(busy.exitCode, 0) << busy.err;
    EXPECT_TRUE(holds(busy.out, "Uploading: ")) << busy.out;
    const std::string saved = project();

    // The count after "all" sets this apart from a plain "no-answer=all", with which no connection
    // comes about at all. Here the transfer starts, prints its progress line and then fails.
    const auto silent = frame({"upload", "--device", "sim,no-answer=all:1000"});
    EXPECT_EQ(silent.exitCode, 1);
    EXPECT_TRUE(holds(silent.out, "FAILED")) << silent.out;
    EXPECT_TRUE(holds(silent.err, "the upload failed")) << silent.err;
    EXPECT_EQ(project(), saved);

    // A refused command: its parameters are listed with the kind of refusal and its code.
    const auto refused = frame({"upload", "--device", "sim,code=146:6"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(holds(refused.err, "device-specific error (response code 6)")) << refused.err;
    // The last three words of this row are the response code in brackets, not value, unit and
    // status.
    EXPECT_EQ(rowEnd(refused.err, "CMD146/field_frequency"),
              (std::vector<std::string>{"(response", "code", "6)"}))
        << refused.err;
    // The list names only what was not transferred, so a parameter that the device did deliver has
    // no row.
    EXPECT_TRUE(rowWords(refused.err, "UC015/flow_urv").empty()) << refused.err;
    // Parts of this upload succeeded, but a failed upload saves none of them: the project keeps
    // its former state and never holds a mixture.
    EXPECT_EQ(project(), saved);
}

// The number of transactions of the transfer line ("Downloading: 30/30 (30 transactions), done").
int transactionsOf(const std::string& out, const std::string& what) {
    // Finds the transfer's name, then the first bracket behind it, and reads the digits up to the
    // blank: "(30 transactions)" gives 30. When the line or its bracket is missing the answer is
    // -1, which no real count can be.
    const std::size_t at = out.find(what + ": ");
    const std::size_t open = at == std::string::npos ? at : out.find('(', at);
    return open == std::string::npos ? -1 : std::stoi(out.substr(open + 1));
}

TEST_F(DtmFrameProgramTest, aDownloadAtUserLevel1LeavesOutWhatNeedsLevel2AndSaysSo) {
    uploadProject();
    // The default user level is 2, so this run writes the full set and serves as the measure for
    // the second one.
    const auto maintenance = frame({"download"});
    ASSERT_EQ(maintenance.exitCode, 0) << maintenance.err;
    EXPECT_FALSE(holds(maintenance.out, "At user level 1")) << maintenance.out;
    const auto operatorLevel = frame({"download", "--user-level", "1"});
    ASSERT_EQ(operatorLevel.exitCode, 0) << operatorLevel.err;
    EXPECT_TRUE(holds(operatorLevel.out,
                      "At user level 1 the parameters that need user level 2 are not written."))
        << operatorLevel.out;
    // This check must stand beside the next one: a missing transfer line gives -1, which would
    // also be less than the count at level 2.
    EXPECT_GT(transactionsOf(operatorLevel.out, "Downloading"), 0) << operatorLevel.out;
    EXPECT_LT(transactionsOf(operatorLevel.out, "Downloading"),
              transactionsOf(maintenance.out, "Downloading"));
}

TEST_F(DtmFrameProgramTest, helpAndBadCommandLines) {
    const auto help = frame({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(holds(help.out, "usage: dtm-frame")) << help.out;
    EXPECT_TRUE(holds(help.out, "password=N")) << help.out;

    const auto bad = frame({"demo", "--device", "sim,busy=many"});
    // Exit code 2 marks a command line that cannot be used, 1 a command that was started and
    // failed. Scripts can tell the two apart, so a change here breaks them.
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(holds(bad.err, "\"busy=many\" is no device option")) << bad.err;

    const auto none = frame({});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_TRUE(holds(none.err, "no command given")) << none.err;
}

TEST_F(DtmFrameProgramTest, aConnectionThatNeverStandsIsSaidOnce) {
    uploadProject();
    const std::string saved = project();
    // Without a connection no parameter was even tried. One sentence says so, and the list of
    // parameters "not read" that follows a transfer broken off midway would add nothing but
    // length.
    const auto upload = frame({"upload", "--device", "sim,no-answer=all"});
    EXPECT_EQ(upload.exitCode, 1);
    EXPECT_TRUE(holds(upload.err, "the upload failed: no answer at polling address 0; nothing "
                                  "was read."))
        << upload.err;
    EXPECT_FALSE(holds(upload.err, "not read")) << upload.err;
    EXPECT_EQ(project(), saved);

    // Window 11 is opened with --online, so the missing connection ends the command here too, with
    // its own wording.
    const auto observe = frame({"--online", "window", "11", "--device", "sim,no-answer=all"});
    EXPECT_EQ(observe.exitCode, 1);
    EXPECT_TRUE(holds(observe.err, "the device is not connected: no answer at polling address 0."))
        << observe.err;

    // A window that is offered only without a connection says so when --online was given.
    const auto files = frame({"--online", "window", "15"});
    EXPECT_EQ(files.exitCode, 1);
    EXPECT_TRUE(holds(files.err, "is not available while the device is connected; open it "
                                 "without --online"))
        << files.err;
}

TEST_F(DtmFrameProgramTest, anUploadAsksBeforeItReplacesEditsThatWereNotDownloaded) {
    // The named state file lets the simulated device remember its values from one run to the next.
    // The steps below need that to show that a downloaded edit comes back.
    ASSERT_EQ(frame({"upload", "--device", "sim,state=device.txt"}).exitCode, 0);
    // This edit exists in the project alone, which is what makes the next upload ask first.
    ASSERT_EQ(frame({"set", "UC015/smoothed_flow_damping", "5.5"}).exitCode, 0);
    const std::string edited = project();
    const auto declined = frame({"upload", "--answer", "no"});
    // Declining counts as a failure, so a script notices that no upload took place.
    EXPECT_EQ(declined.exitCode, 1);
    EXPECT_TRUE(holds(declined.out, "The data set holds 1 changed value that was not downloaded "
                                    "to the device. The upload replaces it"))
        << declined.out;
    EXPECT_TRUE(holds(declined.err, "the upload was not started")) << declined.err;
    EXPECT_FALSE(holds(declined.out, "Uploading")) << declined.out;
    EXPECT_EQ(project(), edited);
    // Without a terminal no one can answer: nothing is read either.
    const auto unanswered = frame({"upload"});
    EXPECT_EQ(unanswered.exitCode, 1);
    EXPECT_TRUE(holds(unanswered.err, "no one could answer")) << unanswered.err;
    EXPECT_EQ(project(), edited);
    // Once downloaded, the edit is in the device: an upload replaces nothing and asks nothing.
    ASSERT_EQ(frame({"download", "--device", "sim,state=device.txt"}).exitCode, 0);
    // The device's state file now holds 5.5, the same value as the project, so there is no edit
    // left to lose.
    const auto upload = frame({"upload", "--device", "sim,state=device.txt"});
    ASSERT_EQ(upload.exitCode, 0) << upload.err;
    EXPECT_FALSE(holds(upload.out, "changed value")) << upload.out;
    // Yes replaces the edit with the device's value.
    ASSERT_EQ(frame({"set", "UC015/smoothed_flow_damping", "7"}).exitCode, 0);
    ASSERT_EQ(frame({"upload", "--answer", "yes", "--device", "sim,state=device.txt"}).exitCode, 0);
    // The project held 7 and the device still 5.5 from the earlier download, so reading 5.5 proves
    // that the upload replaced the edit.
    EXPECT_EQ(frame({"get", "--value", "UC015/smoothed_flow_damping"}).out, "5.5\n");
}

TEST_F(DtmFrameProgramTest, whatGetPrintsInALanguageSetTakesBack) {
    uploadProject();
    ASSERT_EQ(frame({"set", "UC015/smoothed_flow_damping", "4,5", "--language", "de"}).exitCode, 0);
    // With --value the output is one bare value per line, in the order of the keys, so the first
    // line is the damping and the second the date.
    const auto german =
        frame({"get", "--value", "--language", "de", "UC015/smoothed_flow_damping", "UC013/date"});
    ASSERT_EQ(german.exitCode, 0) << german.err;
    std::istringstream lines(german.out);
    std::vector<std::string> values;
    for (std::string line; std::getline(lines, line);) {
        values.push_back(line);
    }
    ASSERT_EQ(values.size(), 2U);
    EXPECT_EQ(values[0], "4,5");
    // The printed texts go back unchanged under the same language. The date matters as much as the
    // number, because its order of day and month depends on the language too.
    for (const std::string& key :
         {std::string("UC015/smoothed_flow_damping"), std::string("UC013/date")}) {
        const std::string value = key == "UC013/date" ? values[1] : values[0];
        const auto back = frame({"set", "--language", "de", key, value});
        EXPECT_EQ(back.exitCode, 0) << back.err;
    }
    // Read in the default language the same stored value shows a point. The language changes how a
    // value is written and read, not what is stored.
    EXPECT_EQ(frame({"get", "--value", "UC015/smoothed_flow_damping"}).out, "4.5\n");
}

} // namespace

namespace {

// The lines of a text.
std::vector<std::string> linesOf(const std::string& text) {
    // The line ends are dropped, and a newline at the end of the text adds no empty line, so the
    // size is the number of printed lines.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST_F(DtmFrameProgramTest, everyCommandButUploadAndDemoNeedsAnExistingProject) {
    // The last row names a project that is not there, as a misspelt name would. It must be refused
    // like a missing default project and not be taken as the wish for a new one.
    const std::vector<std::vector<std::string>> commands = {
        {"list"},     {"get", "UC015/flow_urv"},  {"set", "UC015/smoothed_flow_damping", "5"},
        {"download"}, {"document", "parameters"}, {"download", "--project", "typo.txt"},
    };
    for (const auto& arguments : commands) {
        SCOPED_TRACE(arguments.front());
        const auto run = frame(arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(holds(run.err, " does not exist: every command but upload, demo and gui works "
                                   "on an existing project"))
            << run.err;
        EXPECT_FALSE(holds(run.out, "Downloading")) << run.out;
        // Both names are checked after each run, since a refused command must not leave an empty
        // project behind that the next command would then accept.
        EXPECT_FALSE(std::filesystem::exists(m_work / "mvc340-project.txt"));
        EXPECT_FALSE(std::filesystem::exists(m_work / "typo.txt"));
    }
    // This stands at the end on purpose: it creates the project, after which the refusals above
    // would no longer occur.
    const auto upload = frame({"upload"});
    ASSERT_EQ(upload.exitCode, 0) << upload.err;
    EXPECT_TRUE(holds(upload.err, "mvc340-project.txt does not exist yet; the upload starts a new "
                                  "project."))
        << upload.err;
    // Through a pipe the progress line comes at the end, with its total.
    EXPECT_TRUE(holds(upload.out, "Uploading: 47/47 (")) << upload.out;
}

TEST_F(DtmFrameProgramTest, aQuestionThatNoOneCanAnswerEndsTheCommandBeforeAnyWrite) {
    uploadProject();
    // The device reports another device type than the instance serves: the device type manager
    // asks whether to refuse the connection.
    const std::string identity = m_programFolder.readFile("XMLData/DTMInformation.xml");
    const std::string::size_type at = identity.find("deviceTypeId=\"164\"");
    // If the file ever words its device type differently, the test stops here instead of going on
    // with an unchanged file and no question asked.
    ASSERT_NE(at, std::string::npos);
    std::string other = identity;
    // The length 18 covers deviceTypeId="164" with both quotes: 12 characters of name, the equals
    // sign and 5 for the quoted number.
    other.replace(at, 18, "deviceTypeId=\"165\"");
    m_programFolder.writeFile("XMLData/DTMInformation.xml", other);
    struct Case {
        std::vector<std::string> arguments;
        std::string input;
        int exitCode;
        const char* written;
    };
    // The question is whether to refuse the connection, so "yes" ends the command and "no" lets it
    // go on. That is why the only row with exit code 0 is the one that answers "no". A null text
    // in the last column means that no transfer may be completed.
    const Case cases[] = {
        {{"download"}, "", 1, nullptr},
        {{"download"}, "ja\n", 1, nullptr}, // no terminal: its input is never read as an answer
        {{"upload"}, "", 1, nullptr},
        {{"download", "--answer", "yes"}, "", 1, nullptr}, // the connection is refused
        {{"upload", "--answer", "yes"}, "", 1, nullptr},
        {{"download", "--answer", "no"}, "", 0, "Downloading: 30/30 ("},
    };
    const std::string saved = project();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front() + " " + c.input);
        const auto run = frame(c.arguments, c.input);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        if (c.written) {
            EXPECT_TRUE(holds(run.out, c.written)) << run.out;
        } else {
            EXPECT_FALSE(holds(run.out, "done")) << run.out;
        }
        // A single argument means that no --answer was given, so the question stayed open and the
        // run has to say that no one could answer it.
        if (c.arguments.size() == 1) {
            EXPECT_TRUE(holds(run.err, "no one could answer")) << run.err;
            EXPECT_TRUE(holds(run.err, "nothing more was written to the device")) << run.err;
        }
        // A refused connection is said once, not as every parameter untransferred.
        if (c.arguments.size() == 3 && c.arguments[2] == "yes") {
            EXPECT_TRUE(holds(run.err, "failed: you refused the device type of the device at "
                                       "polling address 0"))
                << run.err;
            EXPECT_FALSE(holds(run.err, "not read") || holds(run.err, "not written")) << run.err;
        }
        // This holds for the successful download as well: sending values that were not edited
        // since the upload leaves the project's text as it is.
        EXPECT_EQ(project(), saved);
    }
}

TEST_F(DtmFrameProgramTest, aFailedTransferListsEveryParameterItDidNotTransfer) {
    uploadProject();
    struct Case {
        std::vector<std::string> arguments;
        const char* key;
        const char* status;
    };
    // The first three rows look at one and the same broken download from three sides. The
    // parameter whose command got no answer carries the error itself, while those queued behind it
    // read "not written". A refused command is shown with its response code instead.
    const Case cases[] = {
        // The transfer stops at the command without answer; what follows was never reached.
        {{"download", "--device", "sim,no-answer=35"}, "UC015/flow_urv", "communication error"},
        {{"download", "--device", "sim,no-answer=35"}, "CMD146/field_frequency", "not written"},
        {{"download", "--device", "sim,no-answer=35"}, "UC013/tag", "not written"},
        {{"upload", "--device", "sim,code=146:6"},
         "CMD146/field_frequency",
         "device-specific error (response code 6)"},
        {{"download", "--device", "sim,code=all:7"},
         "CMD148/language",
         "write-protected or access restricted (response code 7)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.arguments[2]) + " " + c.key);
        const auto run = frame(c.arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(holds(run.err, "parameters that were not transferred:")) << run.err;
        bool found = false;
        // The flag is needed because the inner checks run only for a matching row; without it a
        // parameter missing from the list would pass unnoticed.
        for (const std::string& line : linesOf(run.err)) {
            if (line.rfind(std::string(c.key) + " ", 0) == 0) {
                found = true;
                // The status is the end of the line, and comparing it whole keeps statuses of
                // several words intact. The length is tested first, since the subtraction is
                // unsigned and would wrap around for a shorter line.
                EXPECT_TRUE(line.size() >= std::string(c.status).size() &&
                            line.substr(line.size() - std::string(c.status).size()) == c.status)
                    << line;
            }
        }
        EXPECT_TRUE(found) << run.err;
    }
}

TEST_F(DtmFrameProgramTest, controlCharactersNeverReachADocumentOrTheTerminal) {
    // The device's texts hold control characters (kept in its state file).
    uploadProject();
    // The first upload used no state file, so this second one is needed to create device.txt,
    // which the test then edits.
    ASSERT_EQ(frame({"upload", "--device", "sim,state=device.txt"}).exitCode, 0);
    std::string state = m_work.readFile("device.txt");
    const std::string text = "\"user_volume_text\" String \"LITER\"";
    const std::string::size_type at = state.find(text);
    ASSERT_NE(at, std::string::npos) << state;
    // The doubled backslashes put the escapes as plain text into the state file, four characters
    // for each, and the simulated device turns them into the real control characters when it loads
    // the file.
    state.replace(at, text.size(), "\"user_volume_text\" String \"A\\x1B\\x07\\x01B\"");
    m_work.writeFile("device.txt", state);
    const auto upload = frame({"upload", "--device", "sim,state=device.txt"});
    ASSERT_EQ(upload.exitCode, 0) << upload.err;

    struct Case {
        std::vector<std::string> arguments;
        const char* shown;
    };
    // Tables and single values show a control character as a readable escape, so the user can
    // still see what the device holds. The documents cannot keep it in any form, so three control
    // characters become three replacement characters, EF BF BD in UTF-8.
    const Case cases[] = {
        {{"list"}, "A\\x1B\\x07\\x01B"},
        {{"get", "CMD148/user_vol_text"}, "A\\x1B\\x07\\x01B"},
        {{"get", "--value", "CMD148/user_vol_text"}, "A\\x1B\\x07\\x01B\n"},
        {{"list", "--format", "tsv"}, "CMD148/user_vol_text\tA\\x1B\\x07\\x01B\t"},
        // In a document the character that XML 1.0 forbids is the replacement character.
        {{"document", "parameters"},
         "string=\"A\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
         "B\""},
        {{"document", "documentation"},
         "A\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
         "B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        const auto run = frame(c.arguments);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(holds(run.out, c.shown)) << run.out;
        // Checking for the escape alone is not enough, since the raw character could be printed
        // somewhere else in the same output, in another column for example.
        for (const char control : {'\x1B', '\x07', '\x01'}) {
            EXPECT_FALSE(holds(run.out, std::string(1, control)));
        }
        // A numeric character reference such as "&#27;" would be no way out, as XML 1.0 forbids
        // the character in that form too.
        EXPECT_FALSE(holds(run.out, "&#")) << run.out;
    }
}

TEST_F(DtmFrameProgramTest, aFailedWriteToTheStandardOutputIsAnError) {
    uploadProject();
    // On Linux a write to this device fails as if the disk were full. Systems without it skip the
    // test.
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    const std::vector<std::vector<std::string>> commands = {
        {"document", "parameters"}, {"list"}, {"get", "UC015/flow_urv"}, {"--help"}, {"--version"},
    };
    for (const auto& arguments : commands) {
        SCOPED_TRACE(arguments.front());
        // The last argument sends the standard output to that device, while the standard error is
        // still captured and can carry the message.
        const auto run = runProgram(DTM_FRAME_PROGRAM, arguments, m_programFolder.path(),
                                    m_work.path(), "", "/dev/full");
        // Even --help and --version must report the loss: with exit code 0 a script that redirects
        // the output would take a cut-off file for a complete one.
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(holds(run.err, "the output could not be written completely")) << run.err;
    }
}

TEST_F(DtmFrameProgramTest, theDemoOverwritesAnExistingProjectOnlyWhenNamed) {
    const std::string own = "MVC340 DTM project 1\nend project\n";
    m_work.writeFile("mvc340-project.txt", own);
    // The answer "no" is given so that no open question can be the reason for the failure; the
    // refusal comes from the existing file alone.
    const auto refused = frame({"demo", "--answer", "no"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(holds(refused.err, "the demo does not overwrite the existing project"))
        << refused.err;
    EXPECT_EQ(project(), own);

    m_work.writeFile("named.txt", "MVC340 DTM project 1\nend project\n");
    // The same content in a file named with --project is overwritten, so naming the file is what
    // counts as consent. The default project beside it must stay untouched.
    const auto named = frame({"demo", "--answer", "no", "--project", "named.txt"});
    EXPECT_EQ(named.exitCode, 0) << named.err;
    EXPECT_TRUE(holds(m_work.readFile("named.txt"), "UC015/smoothed_flow_damping"));
    EXPECT_EQ(project(), own);
}

TEST_F(DtmFrameProgramTest, aMissingOrDamagedProgramFileIsNamedWithWhatIsWrong) {
    uploadProject();
    // The good text is kept in order to restore it below; otherwise the second half of the test
    // would fail because of the dictionary and not because of the template.
    const std::string dictionary = m_programFolder.readFile("XMLData/DTMDictionary.xml");
    struct Case {
        const char* content; // nullptr: the file is removed
        const char* message;
    };
    const Case cases[] = {
        {nullptr, "DTMDictionary.xml does not exist"},
        {"<dictionary><language id=", "DTMDictionary.xml cannot be read: "},
        {"<dictionary/>", "DTMDictionary.xml holds no language block"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        if (c.content) {
            m_programFolder.writeFile("XMLData/DTMDictionary.xml", c.content);
        } else {
            std::filesystem::remove(m_programFolder / "XMLData/DTMDictionary.xml");
        }
        const auto run = frame({"list"});
        EXPECT_EQ(run.exitCode, 1);
        // The message has to give the folder as well as the file name, so that the user knows
        // which of several installations is meant.
        EXPECT_TRUE(holds(run.err, (m_programFolder / "XMLData").string())) << run.err;
        EXPECT_TRUE(holds(run.err, c.message)) << run.err;
    }
    m_programFolder.writeFile("XMLData/DTMDictionary.xml", dictionary);

    // Without the documentation's template only the documentation fails.
    std::filesystem::remove(m_programFolder / "XMLData/DTMDoc.xml");
    const auto list = frame({"list"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    // The second word of the row is the label, which shows that the restored dictionary is in use.
    // If the row were missing, at() would throw and fail the test.
    EXPECT_EQ(rowWords(list.out, "UC015/smoothed_flow_damping").at(1), "Damping") << list.out;
    EXPECT_EQ(frame({"get", "--value", "UC015/smoothed_flow_damping"}).out, "3\n");
    EXPECT_EQ(frame({"document", "documentation"}).exitCode, 1);
}

TEST_F(DtmFrameProgramTest, storedValuesThatTheInputCheckRefusesAreShownAndNeverDownloaded) {
    uploadProject();
    // The values are changed in the file's text because the set command would refuse them: 150
    // lies above the damping's limit of 99.9, and a text of 230 characters is far too long for a
    // field that does not even take "LITERS".
    std::string stored = project();
    struct Edit {
        std::string entry;
        std::string damaged;
        const char* key;
        const char* status;
    };
    const Edit edits[] = {
        {"\"UC015/smoothed_flow_damping\" Single 3", "\"UC015/smoothed_flow_damping\" Single 150",
         "UC015/smoothed_flow_damping", "out of range"},
        {"\"CMD148/user_vol_text\" String \"LITER\"",
         "\"CMD148/user_vol_text\" String \"" + std::string(230, 'L') + "\"",
         "CMD148/user_vol_text", "too long"},
    };
    for (const Edit& edit : edits) {
        const std::string::size_type at = stored.find(edit.entry);
        ASSERT_NE(at, std::string::npos) << edit.entry;
        stored.replace(at, edit.entry.size(), edit.damaged);
    }
    m_work.writeFile("mvc340-project.txt", stored);
    const auto list = frame({"list"});
    // Such values do not count as a damaged file. The project still loads, so the user can see the
    // faulty values and correct them.
    ASSERT_EQ(list.exitCode, 0) << list.err;
    const auto download = frame({"download"});
    EXPECT_EQ(download.exitCode, 1);
    // Both faults are counted before the transfer begins. One bad value stops the whole download,
    // and the device is not left with half of the new settings.
    EXPECT_TRUE(holds(download.err, "the download was not started: 2 parameters")) << download.err;
    EXPECT_FALSE(holds(download.out, "Downloading")) << download.out;
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.key);
        // The table and the refusal are searched in the same way, so both must begin the row with
        // the key and give the same reason.
        for (const std::string& shown : {list.out, download.err}) {
            bool found = false;
            for (const std::string& line : linesOf(shown)) {
                if (line.rfind(std::string(edit.key) + " ", 0) == 0) {
                    found = true;
                    EXPECT_TRUE(holds(line, edit.status)) << line;
                }
            }
            EXPECT_TRUE(found) << shown;
        }
    }
}

TEST_F(DtmFrameProgramTest, aDeviceThatAnswersTooLateCountsAsNoAnswer) {
    uploadProject();
    const auto run = frame({"upload", "--device", "sim,delay=3000"});
    EXPECT_EQ(run.exitCode, 1);
    // The upload gives up after its first transaction, with none of the 47 steps done, instead of
    // waiting three seconds for each of them.
    EXPECT_TRUE(holds(run.out, "Uploading: 0/47 (1 transaction), FAILED")) << run.out;
    EXPECT_TRUE(holds(run.err, "communication error")) << run.err;
}

TEST_F(DtmFrameProgramTest, scriptsGetValuesTablesAndKeepTheDeviceBetweenRuns) {
    // The device keeps what a download wrote in its state file, for the next run's upload.
    uploadProject();
    ASSERT_EQ(frame({"set", "UC015/smoothed_flow_damping", "7.5"}).exitCode, 0);
    ASSERT_EQ(frame({"download", "--device", "sim,state=device.txt"}).exitCode, 0);
    // The second project begins empty and reads from the same state file, so the 7.5 found in it
    // can have come only through the device.
    const auto fresh =
        frame({"upload", "--project", "other.txt", "--device", "sim,state=device.txt"});
    ASSERT_EQ(fresh.exitCode, 0) << fresh.err;
    const auto values = frame({"get", "--value", "--project", "other.txt",
                               "UC015/smoothed_flow_damping", "~/Tag", "OY811/euryhrma"});
    // The password stays masked even with --value, where the output is meant for scripts.
    EXPECT_EQ(values.out, "7.5\nMVC340\n********\n") << values.err;
    // Without a state file the device starts fresh.
    ASSERT_EQ(frame({"upload", "--project", "other.txt"}).exitCode, 0);
    EXPECT_EQ(
        frame({"get", "--value", "--project", "other.txt", "UC015/smoothed_flow_damping"}).out,
        "3\n");

    // This lists the default project, which still holds 7.5, because the uploads in between went
    // to other.txt.
    const auto tsv = frame({"list", "--format", "tsv"});
    ASSERT_EQ(tsv.exitCode, 0) << tsv.err;
    const std::vector<std::string> lines = linesOf(tsv.out);
    ASSERT_GT(lines.size(), 100U);
    // The tab-separated form gives the unit as a code and not as text, 51 for the damping and 19
    // for the flow, so scripts do not depend on the language.
    EXPECT_EQ(lines[0], "key\tvalue\tunit code\tstatus");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "UC015/smoothed_flow_damping\t7.5\t51\tok"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "UC015/flow_urv\t338.4\t19\tok"), lines.end());

    // The password from the standard input: never on the command line.
    const auto password = frame({"set", "OY811/euryhrma", "-"}, "7312\n");
    ASSERT_EQ(password.exitCode, 0) << password.err;
    EXPECT_FALSE(holds(password.out + password.err, "7312"));
    // The dash works for any parameter, and the line end of the input is not part of the value.
    ASSERT_EQ(frame({"set", "UC015/smoothed_flow_damping", "-"}, "6.5\n").exitCode, 0);
    EXPECT_EQ(frame({"get", "--value", "UC015/smoothed_flow_damping"}).out, "6.5\n");
    // With nothing on the standard input there is no value to set, so the command fails and does
    // not set an empty password.
    EXPECT_EQ(frame({"set", "OY811/euryhrma", "-"}, "").exitCode, 1);

    const auto version = frame({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(holds(version.out, "dtm-frame ")) << version.out;
    const auto help = frame({"-h"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(holds(help.out, "Exit codes: 0 success, 1 the command failed")) << help.out;
}

TEST_F(DtmFrameProgramTest, ctrlCDuringADownloadSaysWhatWasWrittenAndTheDeviceKeepsIt) {
    uploadProject();
    ASSERT_EQ(frame({"set", "UC015/smoothed_flow_damping", "6.5"}).exitCode, 0);
    ASSERT_EQ(frame({"set", "CMD146/primary_head_value", "2.75"}).exitCode, 0);
    // A slow device: the download takes some twelve seconds, and Ctrl+C comes in its midst.
    const pid_t pid = testsupport::startProgram(
        DTM_FRAME_PROGRAM, {"download", "--device", "sim,delay=400,state=device.txt"},
        m_programFolder.path(), m_work.path(), m_work / "out.txt", m_work / "err.txt");
    // At 400 ms an answer, four seconds are enough for at most ten of the roughly thirty
    // transactions. The signal therefore comes well after the start and well before the end, even
    // on a slow machine.
    std::this_thread::sleep_for(std::chrono::milliseconds(4000));
    ::kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The program must catch the signal and end by itself. If the signal's default action ended
    // it, there would be no exit code and no account of what was written.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string out = m_work.readFile("out.txt");
    const std::string err = m_work.readFile("err.txt");
    EXPECT_TRUE(holds(out, "), cancelled\n")) << out;
    EXPECT_TRUE(holds(err, "the download was cancelled; the device holds the new values of the "))
        << err;
    EXPECT_TRUE(holds(err, "parameters that were not written (the device keeps its values):"))
        << err;
    // Each parameter is told as written or not, and the device's state holds what it got: the
    // sensor constant goes last, long after the stop.
    const auto written = [&](const std::string& key) {
        // The row's last word is "written" in both cases, so the word before it decides: "not
        // written" gives false.
        const std::vector<std::string> end = rowEnd(err, key);
        EXPECT_FALSE(end.empty()) << key << "\n" << err;
        return !end.empty() && end.back() == "written" && end[end.size() - 2] != "not";
    };
    const std::string state = m_work.readFile("device.txt");
    // How far the download got depends on timing, so neither outcome is demanded for the damping.
    // What must hold is that the report and the device's state agree.
    EXPECT_EQ(holds(state, "\"damping\" Double 6.5\n"), written("UC015/smoothed_flow_damping"))
        << err << state;
    EXPECT_FALSE(written("CMD146/primary_head_value")) << err;
    // The report alone could be mistaken, so the state file is searched too: the new value must
    // not have reached the device.
    EXPECT_FALSE(holds(state, "2.75")) << state;
}

} // namespace
