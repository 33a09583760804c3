/*
 * Checks, without starting the program, how the frame's command line is read, how a parameter
 * table is laid out and how status flags become words. The parser returns one options object with
 * defaults filled in, or throws UsageError with a text that says what is wrong. The refusals and
 * the statuses are tables of cases, so a new one needs just a row, and SCOPED_TRACE names the row
 * that failed.
 */
#include "CommandLine.h"
#include "ParameterTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using dtmframe::Command;
using dtmframe::parseCommandLine;

TEST(DtmFrameCommandLineTest, commandsTakeTheirArgumentsAndOptionsStandAnywhere) {
    // Options stand before the command, between it and its arguments, and behind them, so the
    // parser must tell an option's value from an argument. Both spellings, "--project plant.txt"
    // and "--language=de", are taken.
    const auto options = parseCommandLine(
        {"--project", "plant.txt", "set", "--language=de", "CMD148/user_vol_text", "LITRE",
         "--user-level", "1", "--device", "sim,password=abc,busy=2", "--answer", "yes"});
    EXPECT_EQ(options.command, Command::Set);
    EXPECT_EQ(options.key, "CMD148/user_vol_text");
    EXPECT_EQ(options.value, "LITRE");
    EXPECT_EQ(options.project, "plant.txt");
    EXPECT_EQ(options.languageId, 1031);
    EXPECT_EQ(options.userLevel, 1);
    // The leading "sim" names the device and is not among the options, so three parts give two
    // entries.
    ASSERT_EQ(options.deviceOptions.size(), 2U);
    EXPECT_EQ(options.deviceOptions[0].name, "password");
    EXPECT_EQ(options.deviceOptions[0].value, "abc");
    EXPECT_EQ(options.deviceOptions[1].name, "busy");
    EXPECT_EQ(options.deviceOptions[1].value, "2");
    EXPECT_EQ(options.answer, frame::AnswerPolicy::Yes);

    const auto document = parseCommandLine({"document", "information"});
    EXPECT_EQ(document.command, Command::Document);
    EXPECT_EQ(document.document, dtmframe::DocumentKind::Information);
    // What the line leaves out gets a default: language 1033, user level 2 and asking the user.
    EXPECT_EQ(document.languageId, 1033);
    EXPECT_EQ(document.userLevel, 2);
    EXPECT_EQ(document.answer, frame::AnswerPolicy::Ask);

    // After "--" a value may look like an option.
    EXPECT_EQ(parseCommandLine({"set", "--", "KEY", "--5"}).value, "--5");
    EXPECT_EQ(parseCommandLine({"demo", "--help"}).command, Command::Help);
    EXPECT_EQ(parseCommandLine({"--help"}).command, Command::Help);
}

TEST(DtmFrameCommandLineTest, aBadCommandLineIsRefusedWithWhatIsWrong) {
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    const Case cases[] = {
        {{}, "no command given"},
        {{"--project", "plant.txt"}, "no command given"},
        {{"fly"}, "unknown command \"fly\""},
        {{"get"}, "get takes at least 1 argument"},
        {{"list", "--value"}, "--value goes with get only"},
        {{"list", "--format", "csv"}, "--format takes table or tsv"},
        {{"set", "KEY"}, "set takes 2 arguments"},
        {{"list", "extra"}, "list takes 0 arguments"},
        {{"document", "everything"}, "document takes parameters, documentation"},
        {{"list", "--colour", "red"}, "unknown option --colour"},
        {{"list", "--project"}, "--project needs a value"},
        {{"list", "--user-level", "3"}, "--user-level takes 1 (operator) or 2"},
        {{"list", "--language", "fr"}, "--language takes en, de or a language id"},
        {{"list", "--device", "serial"}, "--device takes sim"},
        {{"list", "--device", "sim,,busy"}, "--device has an empty option"},
        {{"list", "--answer", "maybe"}, "--answer takes yes or no"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            parseCommandLine(c.arguments);
            ADD_FAILURE() << "accepted";
        } catch (const dtmframe::UsageError& error) {
            // The message need only contain the text, so the wording around it may change; another
            // exception type fails the test.
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

TEST(DtmFrameCommandLineTest, theTableAlignsColumnsByCharactersAndMasksThePassword) {
    const std::vector<dtmframe::ParameterRow> rows = {
        {"CMD1/pv", "Durchfluss", "1.5", "m\xC2\xB3/h", "ok"},
        {dtmframe::passwordKey, "Password", "secret", "", "ok"},
    };
    const std::string table = dtmframe::formatTable(rows);
    // A column is as wide as its longest cell plus two blanks: the key OY811/euryhrma has 14
    // characters, so Label starts after 16. The superscript three takes two bytes but counts as
    // one character, which keeps that unit at width 4.
    EXPECT_EQ(table, "Key             Label       Value     Unit  Status\n"
                     "CMD1/pv         Durchfluss  1.5       m\xC2\xB3/h  ok\n"
                     "OY811/euryhrma  Password    ********        ok\n");
    EXPECT_EQ(table.find("secret"), std::string::npos);
}

TEST(DtmFrameCommandLineTest, theStatusTellsWhatIsWrongWithAParameterInWords) {
    struct Case {
        int32_t statusFlags;
        bool applicable;
        const char* text;
    };
    const Case cases[] = {
        {0, true, "ok"},
        {0x4 | 0x20, true, "ok"}, // changed and pending download are no faults
        {0, false, "not applicable"},
        {0x4000, true, "out of range"},
        {0x6000, true, "invalid character"},
        {0x10000, true, "communication error"},
        {0x300000, true, "write-protected or access restricted"},
        {0x600000, false, "device-specific error, not applicable"},
        {0xF00000, true, "device error"},
        {0x2000 | 0x20000 | 0x500000, true,
         "invalid value, communication error, too few data bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The bits 0x2000 and 0x4000 are read together as one code: 0x4000 alone is out of range,
        // while 0x6000 is an invalid character and not two faults joined.
        EXPECT_EQ(dtmframe::statusText(c.statusFlags, c.applicable), c.text);
        // Flags outside 0xFF0000 are no transfer errors: 0x6000 gives false, 0x10000 true.
        EXPECT_EQ(dtmframe::hasTransferError(c.statusFlags), (c.statusFlags & 0xFF0000) != 0);
    }
}

} // namespace
