/*
 * Runs the frame program as a child process and compares the text its window command prints with
 * expected fragments. The fixture first runs the demo, so that each test starts from the data set
 * the demo left in the work folder. A test then starts the program again for each window, picks it
 * by function number or control name, and checks exit code, output and error text. Nothing but the
 * two folders links one run to the next, so language and connection have to be given on each
 * command line.
 */
#include "support/ProgramFolder.h"
#include "support/RunProgram.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The frame program's window command on the project that its demo uploaded.
class WindowCommandTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so a broken demo shows up as one
    // clear error rather than as many missing window lines.
    void SetUp() override {
        const auto demo = frame({"demo", "--answer", "no"});
        ASSERT_EQ(demo.exitCode, 0) << demo.err;
    }
    // Global options such as --language and --online stand before the command word in the list.
    // The program folder goes before the work folder; both paths come from the same type, so
    // swapping them would still compile.
    testsupport::ProgramRun frame(const std::vector<std::string>& arguments) {
        return testsupport::runProgram(DTM_FRAME_PROGRAM, arguments, m_programFolder.path(),
                                       m_work.path());
    }

    testsupport::ProgramFolder m_programFolder;
    // GoogleTest builds a new fixture for each test, so a project changed in one test can't reach
    // another.
    testsupport::ProgramFolder m_work;
};

// A plain substring search: order and neighbouring lines are not checked. Leading blanks in a part
// set only the least indentation, because a deeper line holds them too, while a trailing "\n" pins
// the end of the line.
bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(WindowCommandTest, theOfflineWindowShowsTheUploadedValuesInEnglishAndGerman) {
    struct Case {
        const char* language;
        std::vector<std::string> lines;
    };
    // The German case also covers number formatting: 338.4 in English has to appear as 338,4.
    // Fragments without leading blanks leave the indentation open.
    const std::vector<Case> cases{
        {"en",
         {"ctlOP\n", "    Text \"MVC340  Offline parameterization\"\n",
          "    Page 0 \"Identification\" (shown)\n", "      Frame \"Device\"\n",
          "        Button \"Write polling address\"\n", "            Damping: 4 s  {SavedValue}\n",
          "        Upper range value: 338.4 m3/h  {SavedValue}\n",
          "            Terminal A1 use: 2 (Pulse output P2)  {SavedValue}\n",
          // The function lists write their codes with a leading blank (" 248:All errors").
          "Function D1: 248 (All errors)  {SavedValue}\n"}},
        {"de",
         {"ctlOP\n", "    Text \"MVC340  Offline-Parametrierung\"\n",
          "    Page 0 \"Identifikation\" (shown)\n", "      Frame \"Gerät\"\n",
          "        Button \"Abfrageadresse schreiben\"\n",
          "            Dämpfung: 4 s  {SavedValue}\n", "Frame \"Dämpfung\"\n",
          "338,4 m3/h  {SavedValue}\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        const auto run = frame({"--language", c.language, "window", "10"});
        // ASSERT leaves the whole test, so the cases after a failed run are not tried; there would
        // be no window text to compare anyway.
        ASSERT_EQ(run.exitCode, 0) << run.err;
        for (const std::string& line : c.lines) {
            // EXPECT goes on after a miss, so one run reports all the lines that differ, each with
            // the full output.
            EXPECT_TRUE(holds(run.out, line)) << line << "\n" << run.out;
        }
    }
    // By the window's name, and connected to the device first.
    const auto named = frame({"--online", "window", "ctlOP"});
    ASSERT_EQ(named.exitCode, 0) << named.err;
    // No --language is given in this run, so the English title also checks the language used
    // without the option.
    EXPECT_TRUE(holds(named.out, "Offline parameterization")) << named.out;
}

TEST_F(WindowCommandTest, theTwoMethodWindowsOfTheirOwnShowTheirIdleStepInEnglishAndGerman) {
    struct Case {
        const char* language;
        const char* function;
        std::vector<std::string> lines;
    };
    // The disabled Cancel button marks the idle step: the window is only opened and no method is
    // started.
    const std::vector<Case> cases{
        {"en",
         "15",
         {"ctlMethodDefaultData\n", "    Text \"MVC340  Save and load data sets\"\n",
          "  Frame \"Save and load data sets\"\n",
          "    Text \"Press OK to load the values of a data-set file into this device "
          "instance.\"\n",
          "    Button \"OK\"\n", "    Button \"Cancel\" [disabled]\n",
          "    TextBox txtEnterFile:  [hidden]\n", "  Button \"Help\"\n"}},
        {"de",
         "15",
         {"    Text \"MVC340  Datensätze speichern und laden\"\n",
          "    Button \"Abbrechen\" [disabled]\n", "    Text \"Fortschritt\"\n",
          "  Button \"Hilfe\"\n"}},
        {"en",
         "18",
         {"ctlMethodAnalysis\n", "    Text \"MVC340  Analysis of the data set\"\n",
          "  Frame \"Analysis\"\n",
          "    TextBox txt_window: Press OK to write an analysis of the whole data set to a "
          "file.\n",
          "    Picture Comm0.ico\n"}},
        {"de",
         "18",
         {"    Text \"MVC340  Analyse des Datensatzes\"\n", "  Frame \"Analyse\"\n",
          "    Button \"Abbrechen\" [disabled]\n", "  Button \"Hilfe\"\n"}},
    };
    for (const Case& c : cases) {
        // The std::string is needed because two const char pointers can't be joined with +.
        SCOPED_TRACE(std::string(c.language) + " " + c.function);
        const auto run = frame({"--language", c.language, "window", c.function});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        for (const std::string& line : c.lines) {
            EXPECT_TRUE(holds(run.out, line)) << line << "\n" << run.out;
        }
    }
}

TEST_F(WindowCommandTest, theForceWindowShowsTheLoopTestInItsIdleStep) {
    // The refusal is checked with EXPECT, so the online part below runs even if this one fails.
    const auto offline = frame({"window", "13"});
    EXPECT_EQ(offline.exitCode, 1);
    EXPECT_TRUE(holds(offline.err, "open it with --online")) << offline.err;

    const auto run = frame({"--online", "window", "13"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The braces hold plain C strings, and each pass turns one into a std::string. The indentation
    // shows the nesting: the method control stands at two blanks, its frame at four and the
    // frame's text at six.
    for (const std::string line :
         {"ctlForce\n", "  Button \"Help\"\n", "  ctlMethodTestRange1\n",
          "    Frame \"Loop test\"\n",
          "      Text \"Press OK to start the loop test of the current output.\"\n",
          "      Button \"Cancel\" [disabled]\n", "{SavedValue} [hidden]\n",
          "    Text \"MVC340  Force current output\"\n"}) {
        EXPECT_TRUE(holds(run.out, line)) << line << "\n" << run.out;
    }
}

TEST_F(WindowCommandTest, anUnknownFunctionOrAWindowThatNeedsTheDeviceFailsClearly) {
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    // Two ways to fail: 99 and ctlNothing match no function, by number and by name, while 11
    // exists but needs a connection. The first two messages must repeat the argument in quotes.
    const std::vector<Case> cases{
        {{"window", "99"}, "offers no function \"99\""},
        {{"window", "ctlNothing"}, "offers no function \"ctlNothing\""},
        {{"window", "11"}, "not available without a device connection; open it with --online"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        const auto run = frame(c.arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(holds(run.err, c.message)) << run.err;
        // Standard output has to stay empty, so that a refused window leaves no partial listing
        // there.
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(WindowCommandTest, theCharacteristicAndTheArchiveWindowsOpen) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> lines;
    };
    // Function 16 and the name ctlCharacteristic lead to the same window, so both ways of choosing
    // it are covered. The line count of the drawing is exact: a change to what the window draws
    // has to be followed here.
    const std::vector<Case> cases{
        {{"window", "16"},
         {"ctlCharacteristic\n", "    Text \"MVC340  Current output characteristic\"\n",
          "  Drawing Picture1: 15 lines, 0 circles\n", "  Button \"Get measured value\"\n",
          "  Upper range value: 338.4 m3/h  {SavedValue} [disabled]\n"}},
        {{"--language", "de", "window", "ctlCharacteristic"},
         {"    Text \"MVC340  Kennlinie des Stromausgangs\"\n", "  Button \"Aktualisieren\"\n"}},
        {{"--online", "window", "17"},
         {"ctlArchiv\n", "    Text \"MVC340  Archive\"\n", "  Archive ctlDTMArchive1\n",
          "    Curve \"Loop current\" [mA]: 0 samples\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        const auto run = frame(c.arguments);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        for (const std::string& line : c.lines) {
            EXPECT_TRUE(holds(run.out, line)) << line << "\n" << run.out;
        }
    }
    // Window 17 has just opened with --online; the same request without it must still fail, which
    // shows that a connection does not outlast its run.
    const auto offline = frame({"window", "17"});
    EXPECT_EQ(offline.exitCode, 1);
    EXPECT_TRUE(holds(offline.err, "not available without a device connection")) << offline.err;
}

TEST_F(WindowCommandTest, theWindowsThatTalkToTheDeviceOpenOnline) {
    struct Case {
        const char* function;
        std::vector<std::string> lines;
    };
    // Only the opened state is checked; no button is pressed. The ctlMethod lines of window 14 are
    // controls nested in it, listed by their own names.
    const std::vector<Case> cases{
        {"11",
         {"ctlObserve\n", "    Text \"MVC340  Observation of measured values\"\n",
          "  CheckBox chkCycle: 0\n", "    Page 4 \"Trend\"\n", "      Trend Trend1\n",
          "      Text \"I, mA\"\n"}},
        {"12",
         {"ctlDiagnosis\n", "    Text \"MVC340  Diagnosis\"\n", "    Page 0 \"Overview\" (shown)\n",
          "    Page 3 \"Hardware info\"\n", "      Button \"Start self test\"\n"}},
        {"14",
         {"ctlOnlineParam\n", "    Text \"MVC340  Online parameterization\"\n",
          "      ctlMethodZeroTrim1\n", "      ctlMethodProtection1\n",
          "      Button \"Download changes\"\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        const auto run = frame({"--online", "window", c.function});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        for (const std::string& line : c.lines) {
            EXPECT_TRUE(holds(run.out, line)) << line << "\n" << run.out;
        }
    }
}

} // namespace
