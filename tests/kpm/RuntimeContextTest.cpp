/*
 * Exercises the context that the parts of one device instance share: its window manager, language
 * and locale, message presenter, data model, and a shell opener and clock that can be replaced.
 * Recording fakes append their calls to one common log, so a test can check the order of calls
 * across the data model and the windows and not just their number. A separate test loads contexts
 * of its own and checks which dictionary language is in force while the load runs its rules. The
 * last one covers the transaction object, whose request and answer are set and cleared apart from
 * each other.
 */
#include "kpm/RuntimeContext.h"
#include "kpm/MemoryPropertyBag.h"
#include "kpm/RuntimeDictionary.h"
#include "kpm/RuntimeHARTTransaction.h"

#include "RuntimeFakes.h"
#include "os/Process.h"
#include "support/ProgramFolder.h"
#include "support/VbAssertions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using kpmtest::CallLog;
using kpmtest::RecordingModel;
using kpmtest::RecordingWindow;

// Fixture with one context, one data model and three windows that all write to the same log. The
// order of the members matters, since they are built in the order of declaration: gui refers into
// context, and log must exist before the fakes that receive it. No window is registered here; each
// test registers the ones it needs, because the order of registration decides the order of the
// calls.
class RuntimeContextTest : public ::testing::Test {
protected:
    RuntimeContextTest() { context.setDataModel(&model); }

    kpm::RuntimeContext context;
    kpm::RuntimeGuiManager& gui = context.guiManager();
    CallLog log;
    RecordingModel model{log};
    RecordingWindow online{log, "online"};
    RecordingWindow method{log, "method"};
    RecordingWindow observe{log, "observe"};
};

TEST_F(RuntimeContextTest, handsOutTheOpenerAndWallClockItWasGivenAndTheSystemsOtherwise) {
    EXPECT_NE(dynamic_cast<os::DesktopOpener*>(&context.get_ShellOpener()), nullptr);
    EXPECT_NE(dynamic_cast<os::SystemWallClock*>(&context.get_WallClock()), nullptr);

    // The test keeps its own shared pointer, so it can read the recorded requests after handing
    // the opener to the context.
    auto opener = std::make_shared<os::RecordingOpener>();
    const os::LocalDateTime fixed{2024, 2, 29, 23, 59, 58};
    context.setShellOpener(opener);
    context.setWallClock(std::make_shared<os::ManualWallClock>(fixed));
    context.get_ShellOpener().open("/pf/file", "/pf");
    EXPECT_EQ(opener->requests().size(), 1u);
    EXPECT_EQ(context.get_WallClock().now(), fixed);

    // Setting null does not leave the context without an opener or clock; it brings back the
    // system's own, as before anything was set.
    context.setShellOpener(nullptr);
    context.setWallClock(nullptr);
    EXPECT_NE(dynamic_cast<os::DesktopOpener*>(&context.get_ShellOpener()), nullptr);
    EXPECT_NE(dynamic_cast<os::SystemWallClock*>(&context.get_WallClock()), nullptr);
}

TEST_F(RuntimeContextTest, settingTheLanguagePassesItToTheDataModelAndThenToEveryWindow) {
    gui.RegisterGUI("online", &online, true);
    gui.RegisterGUI("online.1$", &method, false);

    gui.put_LanguageId(1031);

    EXPECT_EQ(gui.get_LanguageId(), 1031);
    // The log fixes the order: the data model first, then the windows as they were registered, so
    // a window that reacts to the new language finds the model already switched.
    EXPECT_EQ(log, (CallLog{"model SetLanguage 1031", "online SetLanguage 1031",
                            "method SetLanguage 1031"}));
    EXPECT_EQ(model.lastContext, &context);
}

TEST_F(RuntimeContextTest, theLocaleFollowsTheLanguageUntilTheOwnerSetsOne) {
    EXPECT_EQ(context.get_Locale().decimalSeparator(), '.');
    gui.put_LanguageId(1031);
    EXPECT_EQ(context.get_Locale().decimalSeparator(), ',');

    // A locale set explicitly wins over the language, so the decimal point returns although the
    // language is still 1031. Setting nullopt ends that, and the comma of language 1031 applies
    // again without the language being set anew.
    context.setLocale(vb::Locale::english());
    EXPECT_EQ(context.get_Locale().decimalSeparator(), '.');
    context.setLocale(std::nullopt);
    EXPECT_EQ(context.get_Locale().decimalSeparator(), ',');
}

TEST_F(RuntimeContextTest, windowsRegisterUnderTheirInvokeIdIgnoringCase) {
    EXPECT_FALSE(gui.HasOpenGUIs());
    gui.RegisterGUI("Online", &online, true);
    gui.RegisterGUI("online.1$", &method, false);
    gui.RegisterGUI("", &observe, true); // an empty id registers nothing
    EXPECT_TRUE(gui.isTopLevel("ONLINE"));
    EXPECT_FALSE(gui.isTopLevel("online.1$"));

    gui.RegisterGUI("ONLINE", &observe, true); // the same id again: the new window replaces it
    gui.ValidateParameters();
    // The replaced window hears nothing. Its successor stands at the end of the order and not in
    // the old place, which is why "method" comes ahead of "observe".
    EXPECT_EQ(log, (CallLog{"method ValidateParameters", "observe ValidateParameters"}));

    gui.UnregisterGUI("online");
    gui.UnregisterGUI("online.1$");
    gui.UnregisterGUI("");
    EXPECT_FALSE(gui.HasOpenGUIs());
}

TEST_F(RuntimeContextTest, closingAllWindowsStopsAtTheFirstThatRefuses) {
    gui.RegisterGUI("online", &online, true);
    gui.RegisterGUI("online.1$", &method, false);
    gui.RegisterGUI("observe", &observe, true);
    // Closing "online" takes "online.1$" out of the registrations while CloseAllGUIs is still
    // going through them. The log then holds no CloseGUI for "method": a window that went away
    // meanwhile must not be called.
    online.onClose = [&] { gui.UnregisterGUI("online.1$"); }; // a container closes its methods
    observe.closeAnswer = false;

    EXPECT_FALSE(gui.CloseAllGUIs());

    EXPECT_EQ(log, (CallLog{"online CloseGUI", "observe CloseGUI"}));
    // A refusal undoes nothing: the window closed before it stays closed, and the one that refused
    // stays registered, so a second call only has to deal with what is left.
    EXPECT_FALSE(gui.isRegistered("online"));
    EXPECT_TRUE(gui.isRegistered("observe"));

    observe.closeAnswer = true;
    EXPECT_TRUE(gui.CloseAllGUIs());
    EXPECT_FALSE(gui.HasOpenGUIs());
}

TEST_F(RuntimeContextTest, aChangeOfTheLockReachesEveryWindowOnce) {
    gui.RegisterGUI("online", &online, true);
    gui.RegisterGUI("observe", &observe, true);

    gui.setLocked(true);
    gui.setLocked(true);
    EXPECT_TRUE(gui.IsLocked());
    gui.setLocked(false);

    // Three calls of setLocked make two changes, and two changes for two windows make four
    // entries; the repeated true is not passed on.
    EXPECT_EQ(log, (CallLog{"online LockStateChanged 1", "observe LockStateChanged 1",
                            "online LockStateChanged 0", "observe LockStateChanged 0"}));
}

TEST_F(RuntimeContextTest, theFocusIsTheWindowThatEnteredItLast) {
    gui.RegisterGUI("online", &online, true);
    gui.OnEnterFocus("online");
    // A window that does not hold the focus cannot clear it by leaving. Only the exit of the
    // focused window does, and its id is compared ignoring case.
    gui.OnExitFocus("observe");
    EXPECT_EQ(gui.focusedWindow(), "online");
    gui.OnExitFocus("ONLINE");
    EXPECT_EQ(gui.focusedWindow(), "");
}

TEST_F(RuntimeContextTest, withoutAPresenterQuestionsAreAnsweredNoAndEverythingIsKept) {
    struct Case {
        int32_t buttons;
        int32_t answer;
    };
    // The numbers follow the MsgBox flags: the low bits choose the buttons and the higher ones the
    // icon. 20 is 16 + 4, a Yes/No question, and is answered 7 for No; 3 offers Yes, No and Cancel
    // and also gets 7. 0, 64 and 16 show only OK and get 1, as does 1, which is OK and Cancel.
    const Case cases[] = {{0, 1}, {64, 1}, {16, 1}, {20, 7}, {4, 7}, {3, 7}, {1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buttons);
        EXPECT_EQ(context.MsgBox("prompt", c.buttons), c.answer);
    }
    context.ReportError("Error setting LanguageId 7");

    EXPECT_EQ(context.defaultPresenter().messages().size(), std::size(cases));
    EXPECT_EQ(context.defaultPresenter().messages().back().buttons, 1);
    EXPECT_EQ(context.defaultPresenter().errors(),
              (std::vector<std::string>{"Error setting LanguageId 7"}));
}

TEST_F(RuntimeContextTest, theFramesPresenterShowsTheMessagesAndReports) {
    // A presenter that answers Yes to everything. The default one would answer the same 20 with
    // No, so the result of MsgBox shows which of the two was asked.
    struct Presenter : kpm::MessagePresenter {
        std::vector<std::string> seen;
        int32_t showMessage(const std::string& prompt, int32_t buttons) override {
            seen.push_back(prompt + " " + std::to_string(buttons));
            return kpm::mbAnswerYes;
        }
        void reportError(const std::string& text) override { seen.push_back("error " + text); }
    } presenter;
    context.setMessagePresenter(&presenter);

    EXPECT_EQ(context.MsgBox("Overwrite?", 20), kpm::mbAnswerYes);
    context.ReportError("failed");

    EXPECT_EQ(presenter.seen, (std::vector<std::string>{"Overwrite? 20", "error failed"}));
    // A presenter that is set takes the place of the default one and is not added to it, so the
    // default one has recorded nothing.
    EXPECT_TRUE(context.defaultPresenter().messages().empty());
}

TEST_F(RuntimeContextTest, holdsTheInstancesSharedObjects) {
    context.setSystemTag("FT-101");
    context.userInfo().setUserLevel(2);
    context.onlineParameterHandler().setRequestMode(1);
    // B is written before A, and settingWrites reports the pairs in that order, not sorted by
    // setting. C is never written and reads 0.
    context.get_CommunicationManager().put_CommSettingB(1);
    context.get_CommunicationManager().put_CommSettingA(3);
    context.get_CommunicationManager().RepeatTransaction();
    context.get_XmlSupport().put_XmlDataPath("/opt/dtm/XMLData");

    EXPECT_EQ(context.get_SystemTag(), "FT-101");
    EXPECT_EQ(context.get_UserInfo().UserLevel(), 2);
    EXPECT_EQ(context.get_OnlineParameterHandler().RequestMode(), 1);
    using Setting = kpm::RuntimeCommunicationManager::Setting;
    const auto& communication = context.communicationManager();
    EXPECT_EQ(communication.settingWrites(),
              (std::vector<std::pair<Setting, int32_t>>{{Setting::B, 1}, {Setting::A, 3}}));
    EXPECT_EQ(communication.commSetting(Setting::C), 0);
    EXPECT_EQ(communication.repeatRequests(), 1);
    EXPECT_EQ(context.get_XmlSupport().get_XmlDataPath(), "/opt/dtm/XMLData");
    EXPECT_NE(dynamic_cast<kpm::RuntimeDictionary*>(&context.get_Dictionary()), nullptr);
    EXPECT_EQ(&context.get_DataSet(), &context.dataSet());
    EXPECT_EQ(context.dataSet().DataModel(), &model);
}

TEST(RuntimeContextLoadTest,
     aLoadBeforeTheFramesLanguageLooksUpItsTextsInALanguageOfTheFrameOrEnglish) {
    testsupport::ProgramFolder folder;
    // The dictionary is read from the program folder, which is a setting of the whole process. The
    // reset at the end of the test keeps the temporary folder from reaching the tests that run
    // later.
    os::Process::instance().programFolder().set(folder.path());
    struct Case {
        const char* what;
        int32_t windowLanguage; // the window manager's language before the load (0: none yet)
        int32_t selectedBefore; // the dictionary's language before the load (0: none)
        int32_t expected;
    };
    // A window language is a Windows language id whose lower ten bits are the primary language:
    // 1031 gives 7 and 1033 gives 9. 1036 gives 12, which the dictionary lacks, so the load falls
    // back to 9, English. In the last case the window manager's language would lead to 9, but the
    // 7 selected earlier stays.
    const Case cases[] = {
        {"no language from the frame yet", 0, 0, 9},
        {"the window manager's primary language", 1031, 0, 7},
        {"a language the dictionary lacks", 1036, 0, 9},
        {"a language already selected stays", 1033, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CallLog log;
        RecordingModel model{log};
        kpm::RuntimeContext context;
        context.setDataModel(&model);
        std::string textSeen;
        // The lookup happens inside DataSetChanged, while the load is still running. A language
        // selected only after the load would come too late, and textSeen would stay empty.
        model.onDataSetChanged = [&](kpm::DTMContext& changed) {
            const vb::Variant text = changed.get_Dictionary().Lookup(
                vb::Variant("common_use"), "error_help_file_not_found", "text");
            textSeen = text.isEmpty() ? "" : text.asString();
        };
        if (c.windowLanguage != 0) {
            context.guiManager().put_LanguageId(c.windowLanguage);
        }
        if (c.selectedBefore != 0) {
            // A language can be selected only in a loaded dictionary, so the test loads it ahead
            // of the context's own load, which must then respect the selection.
            ASSERT_TRUE(context.get_Dictionary().Load(context, "DTMDictionary"));
            ASSERT_TRUE(context.get_Dictionary().SelectLanguage(c.selectedBefore, false));
        }
        // The bag is empty, so the load works entirely with the defaults for properties that were
        // never saved.
        kpm::MemoryPropertyBag bag;
        context.ReadProperties(bag);
        EXPECT_EQ(context.get_Dictionary().CurrentLanguage(), c.expected);
        EXPECT_FALSE(textSeen.empty()) << "the rules of the load find their texts";
    }
    os::Process::instance().programFolder().reset();
}

TEST(RuntimeHARTTransactionTest, hasNoAnswerUntilOneIsSet) {
    kpm::RuntimeHARTTransaction transaction;
    EXPECT_TRUE(transaction.get_CommandNumber().isEmpty());
    transaction.put_CommandNumber(vb::Variant(int16_t{148}));
    transaction.put_RequestData({1, 2});
    EXPECT_TRUE(transaction.get_ResponseCode().isEmpty());
    EXPECT_TRUE(transaction.get_DeviceStatus().isEmpty());

    transaction.setResponse(0x82, 0x40, {7, 8, 9});
    EXPECT_EQ(transaction.get_ResponseCode(), vb::Variant(uint8_t{0x82}));
    EXPECT_EQ(transaction.get_DeviceStatus(), vb::Variant(uint8_t{0x40}));
    EXPECT_EQ(transaction.get_ResponseData(), (std::vector<uint8_t>{7, 8, 9}));

    // A response code of 0 is an answer and differs from the Empty that stands for no answer.
    // Leaving out the device status makes it Empty again, so the 0x40 of the previous answer does
    // not linger.
    transaction.setResponse(0, std::nullopt, {});
    EXPECT_TRUE(transaction.get_DeviceStatus().isEmpty());
    // Clearing touches the answer alone; the command number and the request data stay, so the
    // transaction still holds what is to be sent.
    transaction.clearResponse();
    EXPECT_TRUE(transaction.get_ResponseCode().isEmpty());
    EXPECT_EQ(transaction.get_CommandNumber(), vb::Variant(int16_t{148}));
    EXPECT_EQ(transaction.get_RequestData(), (std::vector<uint8_t>{1, 2}));
}

} // namespace
