/*
 * Drives the console form of the program's message boxes through string streams and compares what
 * was answered with what was printed. A yes/no question is answered by a fixed policy or, with the
 * policy Ask, by a line read from the terminal. If neither can answer, the result is No and the
 * question is kept for the caller to find. Error reports take a separate path to the error stream
 * and are counted.
 */
#include "frame/ConsolePresenter.h"

#include "interfaces/kpm/DTMContext.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// The button sets use the numbers of the Windows message box, where 1 is OK with Cancel and 3 is
// Yes, No and Cancel.
constexpr int32_t mbOkCancel = 1;
constexpr int32_t mbYesNoCancel = 3;

// Stands in for the terminal. Each test declares it before the presenter, which is given
// references to the streams, so that they outlive it.
struct Console {
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
};

TEST(ConsolePresenterTest, aQuestionIsAnsweredFromThePolicyAndPrintedWithItsAnswer) {
    struct Case {
        frame::AnswerPolicy policy;
        int32_t buttons;
        int32_t answer;
        const char* printed;
    };
    // The policy applies only to button sets that contain Yes and No. A message with an OK button
    // gets OK even under the policy No, and is printed without a prompt. An icon flag added to the
    // buttons does not change the answer, and a Cancel button is not offered in the prompt.
    const Case cases[] = {
        {frame::AnswerPolicy::Yes, kpm::mbYesNo | kpm::mbExclamation, kpm::mbAnswerYes,
         "Other device?\nConnect anyway? [yes/no]: yes\n"},
        {frame::AnswerPolicy::No, kpm::mbYesNo, kpm::mbAnswerNo,
         "Other device?\nConnect anyway? [yes/no]: no\n"},
        {frame::AnswerPolicy::Yes, mbYesNoCancel, kpm::mbAnswerYes,
         "Other device?\nConnect anyway? [yes/no]: yes\n"},
        {frame::AnswerPolicy::Yes, kpm::mbOkOnly | kpm::mbInformation, kpm::mbAnswerOk,
         "Other device?\nConnect anyway?\n"},
        {frame::AnswerPolicy::No, mbOkCancel, kpm::mbAnswerOk, "Other device?\nConnect anyway?\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printed);
        Console console;
        frame::ConsolePresenter presenter(c.policy, true, console.in, console.out, console.err);
        // The message has a Windows line end, and the expected output shows that the carriage
        // return is dropped.
        EXPECT_EQ(presenter.showMessage("Other device?\r\nConnect anyway?", c.buttons), c.answer);
        EXPECT_EQ(console.out.str(), c.printed);
        EXPECT_EQ(console.err.str(), "");
    }
}

TEST(ConsolePresenterTest, withoutAPolicyTheTerminalIsAskedUntilItAnswersYesOrNo) {
    Console console;
    // "maybe" is no answer and costs the first question a second prompt. That question must then
    // stop reading after "YES", or the "n" for the second question would be lost.
    console.in.str("maybe\nYES\nn\n");
    frame::ConsolePresenter presenter(frame::AnswerPolicy::Ask, true, console.in, console.out,
                                      console.err);

    EXPECT_EQ(presenter.showMessage("Overwrite?", kpm::mbYesNo), kpm::mbAnswerYes);
    EXPECT_EQ(presenter.showMessage("Overwrite?", kpm::mbYesNo), kpm::mbAnswerNo);
    // The typed answers are missing here because a real terminal echoes them itself. An answer
    // from the policy is printed by the presenter instead.
    EXPECT_EQ(console.out.str(), "Overwrite? [yes/no]: Please answer yes or no: "
                                 "Overwrite? [yes/no]: ");
    EXPECT_EQ(presenter.unansweredQuestion(), "");
}

TEST(ConsolePresenterTest, theTerminalTakesTheAnswersOfEitherLanguage) {
    struct Case {
        int32_t language;
        const char* input;
        int32_t answer;
        const char* prompt;
    };
    // The language, 1031 for German and 1033 for English, chooses only the words of the prompt.
    // "ja" is accepted under the English prompt as well, and the "\r" of a Windows line end is
    // ignored.
    const Case cases[] = {
        {1031, "ja\n", kpm::mbAnswerYes, "Refuse? [ja/nein]: "},
        {1031, "Nein\n", kpm::mbAnswerNo, "Refuse? [ja/nein]: "},
        {1031, "j\n", kpm::mbAnswerYes, "Refuse? [ja/nein]: "},
        {1033, "ja\r\n", kpm::mbAnswerYes, "Refuse? [yes/no]: "},
        {1033, "no\n", kpm::mbAnswerNo, "Refuse? [yes/no]: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        Console console;
        console.in.str(c.input);
        frame::ConsolePresenter presenter(frame::AnswerPolicy::Ask, true, console.in, console.out,
                                          console.err);
        presenter.setLanguage(c.language);
        EXPECT_EQ(presenter.showMessage("Refuse?", kpm::mbYesNo), c.answer);
        EXPECT_EQ(console.out.str(), c.prompt);
        EXPECT_EQ(presenter.unansweredQuestion(), "");
    }
}

TEST(ConsolePresenterTest, aQuestionThatNoOneCanAnswerIsKeptAsUnanswered) {
    struct Case {
        bool interactive;
        const char* input;
        const char* printed;
    };
    const Case cases[] = {
        // Without a terminal the input is never read as an answer.
        {false, "yes\n",
         "Overwrite? [yes/no]: (no terminal to ask) unanswered; use --answer yes or --answer "
         "no\n"},
        // The terminal's input ends before an answer.
        {true, "",
         "Overwrite? [yes/no]: (the input ended) unanswered; use --answer yes or --answer no\n"},
        {true, "perhaps\n",
         "Overwrite? [yes/no]: Please answer yes or no: (the input ended) unanswered; use "
         "--answer yes or --answer no\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printed);
        Console console;
        console.in.str(c.input);
        frame::ConsolePresenter presenter(frame::AnswerPolicy::Ask, c.interactive, console.in,
                                          console.out, console.err);
        // No is also what a user could have answered, so a caller has to look at
        // unansweredQuestion to tell the two apart.
        EXPECT_EQ(presenter.showMessage("Overwrite?", kpm::mbYesNo), kpm::mbAnswerNo);
        EXPECT_EQ(console.out.str(), c.printed);
        EXPECT_EQ(presenter.unansweredQuestion(), "Overwrite?");
        // The input holds a valid "yes", and its unmoved read position proves that it was not even
        // looked at.
        if (!c.interactive) {
            EXPECT_EQ(console.in.tellg(), 0);
        }
    }
}

// The normal output stays empty, so that a caller who redirects it does not get errors mixed in.
// Whether a terminal is present makes no difference to a report.
TEST(ConsolePresenterTest, errorReportsGoToTheErrorStreamAndAreCounted) {
    Console console;
    frame::ConsolePresenter presenter(frame::AnswerPolicy::No, false, console.in, console.out,
                                      console.err);
    presenter.reportError("Device type not supported");
    presenter.reportError("Cannot shut down communication.");

    EXPECT_EQ(console.err.str(),
              "error: Device type not supported\nerror: Cannot shut down communication.\n");
    EXPECT_EQ(console.out.str(), "");
    EXPECT_EQ(presenter.errorsReported(), 2);
}

TEST(ConsolePresenterTest, theCommandLinePolicyIsYesOrNoInAnyCase) {
    frame::AnswerPolicy policy = frame::AnswerPolicy::Ask;
    EXPECT_TRUE(frame::parseAnswerPolicy("Yes", policy));
    EXPECT_EQ(policy, frame::AnswerPolicy::Yes);
    EXPECT_TRUE(frame::parseAnswerPolicy("NO", policy));
    EXPECT_EQ(policy, frame::AnswerPolicy::No);
    // A word that is not understood leaves the variable alone, so it still holds the No of the
    // call before. The caller has to use the returned bool.
    EXPECT_FALSE(frame::parseAnswerPolicy("sometimes", policy));
    EXPECT_EQ(policy, frame::AnswerPolicy::No);
}

} // namespace
