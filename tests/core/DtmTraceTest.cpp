// The trace lines of the device type manager's frame operations: one line per call, written
// when the call has done its work, with the operation's source and the message of its outcome.

#include "DtmFixture.h"

#include "interfaces/kpm/GuiManager.h"
#include "kpm/MemoryPropertyBag.h"
#include "support/VbAssertions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using coretest::DtmFixture;
using coretest::TestWindow;
using Lines = std::vector<std::string>;

// A test performs an operation and then asks for the lines added since the last request. Both
// helpers move the same mark, so each line is handed out once.
class DtmTraceTest : public DtmFixture {
protected:
    // Written in the constructor, so the settings are in place before a test body creates the
    // instance.
    DtmTraceTest() {
        folder.writeFile("Resources/DTM.ini", "[TimeCritical]\r\nTrace=ExternalFile\r\n"
                                              "TraceFileSizeInMB=10\r\nDeviceBusyRetries=3\r\n");
    }

    // The source and message of every line written since the last call (the part after the
    // date, the DTM name, the tag and the system tag).
    Lines newLines() {
        const std::vector<std::string> all = traceLines();
        Lines lines;
        // With five lines seen and seven present, the loop takes the entries 5 and 6, and the mark
        // then moves to 7.
        for (size_t i = m_seen; i < all.size(); ++i) {
            const size_t source = all[i].find("DTMMain-");
            // A line without the source marker is kept whole, so an unexpected line makes the
            // comparison fail instead of disappearing.
            lines.push_back(source == std::string::npos ? all[i] : all[i].substr(source));
        }
        m_seen = all.size();
        return lines;
    }

    // The lines written since the last call by the operation with the tag.
    Lines newLinesOf(const std::string& tag) {
        // The lines of other operations are used up as well, because newLines() moves the mark
        // past all of them. They cannot be asked for afterwards.
        Lines lines;
        for (const std::string& line : newLines()) {
            // The colon ends the tag. Without it, IDtm_PrepareToRelease would also match the lines
            // of IDtm_PrepareToReleaseCommunication.
            if (line.starts_with("DTMMain-" + tag + ":")) {
                lines.push_back(line);
            }
        }
        return lines;
    }

private:
    size_t m_seen = 0;
};

TEST_F(DtmTraceTest, eachFrameOperationWritesItsLineWithTheMessageOfItsOutcome) {
    const std::string call = kpm::buildFunctionCall(14, std::nullopt);
    const std::string goodType = kpm::buildDeviceTypeDocument(60, 164);
    kpm::MemoryPropertyBag bag;
    // Must outlive the table's run: one case registers it and it stays registered until a later
    // case takes it out.
    TestWindow window;
    struct Case {
        const char* what;
        // The lambdas capture by reference, so dtm is read when a case runs. The table can thus be
        // built before the first case has created the instance.
        std::function<void()> run;
        Lines lines;
    };
    // The order matters, because the cases share one instance and each starts from the state the
    // previous ones left. Where an operation calls another, as the class id does with the ProgID,
    // the inner line comes first, since a line is written at the end of the work.
    const Case cases[] = {
        {"creation", [&] { create(); }, {}},
        {"environment refused",
         [&] { dtm->Environment("", &container); },
         {"DTMMain-IDtm_Environment: RetValue = FALSE"}},
        {"environment",
         [&] { dtm->Environment(systemTag, &container); },
         {"DTMMain-IDtm_Environment: RetValue = TRUE"}},
        {"device type refused",
         [&] { dtm->InitNew("<FDT/>"); },
         {"DTMMain-IDtm_InitNew: RetValue = FALSE"}},
        {"new instance",
         [&] { dtm->InitNew(goodType); },
         {"DTMMain-IDtm_InitNew: RetValue = TRUE"}},
        {"user",
         [&] { dtm->Config(kpm::buildUserInformation("maintenance", "Service")); },
         {"DTMMain-IDtm_Config: "}},
        {"language", [&] { dtm->SetLanguage(1033); }, {"DTMMain-IDtm_SetLanguage: "}},
        {"private dialogs",
         [&] { dtm->PrivateDialogEnabled(true); },
         {"DTMMain-IDtm_PrivateDialogEnabled: "}},
        {"function list of a state that cannot be read",
         [&] { dtm->GetFunctions("<FDT/>"); },
         {"DTMMain-IDtm_GetFunctions: "}},
        {"function list",
         [&] { dtm->GetFunctions(kpm::buildOperationState("engineering")); },
         {"DTMMain-IDtm_GetFunctions: "}},
        {"function request",
         [&] { dtm->InvokeFunctionRequest("call-1", call); },
         {"DTMMain-IDtm_InvokeFunctionRequest: "}},
        {"ProgID",
         [&] { dtm->GetActiveXProgId(call); },
         {"DTMMain-IDtmActiveXInformation_GetActiveXProgId: "}},
        {"class id, through the ProgID",
         [&] { dtm->GetActiveXGuid(call); },
         {"DTMMain-IDtmActiveXInformation_GetActiveXProgId: ",
          "DTMMain-IDtmActiveXInformation_GetActiveXGuid: "}},
        {"documentation",
         [&] { dtm->GetDocumentation(call); },
         {"DTMMain-IDtmDocumentation_GetDocumentation: "}},
        {"documentation of a call that cannot be read",
         [&] { dtm->GetDocumentation("<FDT/>"); },
         {"DTMMain-IDtmDocumentation_GetDocumentation: "}},
        {"information",
         [&] { dtm->GetInformation(); },
         {"DTMMain-IDtmInformation_GetInformation: "}},
        {"parameters", [&] { dtm->GetParameters(""); }, {"DTMMain-IDtmParameter_GetParameters: "}},
        {"parameters of a path that names no element: the error leaves no line",
         [&] { EXPECT_VB_ERROR(dtm->GetParameters("NoSuchElement"), 5); },
         {}},
        {"parameter document",
         [&] { dtm->SetParameters("", "<FDT/>"); },
         {"DTMMain-IDtmParameter_SetParameters: "}},
        {"cancel", [&] { dtm->CancelAction("x"); }, {"DTMMain-IDtmOnlineParameter_CancelAction: "}},
        {"save", [&] { dtm->WriteProperties(bag); }, {"DTMMain-Class_WriteProperties: "}},
        {"frame events",
         [&] {
             dtm->OnLockDataSet(systemTag, "someone");
             dtm->OnUnlockDataSet(systemTag, "someone");
             dtm->OnParameterChanged(systemTag, "message");
             dtm->OnChildParameterChanged(systemTag);
         },
         {"DTMMain-IFdtEvents_OnLockDataSet: ", "DTMMain-IFdtEvents_OnUnlockDataSet: ",
          "DTMMain-IFdtEvents_OnParameterChanged: ",
          "DTMMain-IFdtEvents_OnChildParameterChanged: "}},
        {"communication events without a communication",
         [&] {
             // Both callbacks arrive while no communication exists, and each must still leave its
             // line.
             dtm->OnAbort("reference");
             dtm->OnDisconnectResponse("unknown", "");
         },
         {"DTMMain-IFdtCommunicationEvents_OnAbort: ",
          "DTMMain-IFdtCommunicationEvents_OnDisconnectResponse: "}},
        {"no communication given",
         [&] { dtm->SetCommunication(nullptr); },
         {"DTMMain-IDtm_SetCommunication: RetValue = FALSE"}},
        {"communication released without one",
         [&] { dtm->PrepareToReleaseCommunication(); },
         {"DTMMain-IDtm_PrepareToReleaseCommunication: Communication is not active",
          "DTMMain-IDtm_PrepareToReleaseCommunication: OnPreparedToReleaseCommunication sended"}},
        {"release refused by a window",
         [&] {
             window.closeAnswer = false;
             // The window stays registered after this case, because the refused deletion that
             // follows needs it open.
             context().get_GuiManager().RegisterGUI("online", &window, true);
             dtm->PrepareToRelease();
         },
         {"DTMMain-IDtm_PrepareToRelease: cannot close user interfaces"}},
        {"deletion refused while a window is open",
         [&] { dtm->PrepareToDelete(); },
         {"DTMMain-IDtm_PrepareToDelete: RetValue = FALSE"}},
        {"release",
         [&] {
             // Removing the window lets the release go through. It releases the communication on
             // its way, so that operation's line stands before its own.
             context().get_GuiManager().UnregisterGUI("online");
             dtm->PrepareToRelease();
         },
         {"DTMMain-IDtm_ReleaseCommunication: RetValue = TRUE",
          "DTMMain-IDtm_PrepareToRelease: RetValue = TRUE"}},
        {"deletion",
         [&] { dtm->PrepareToDelete(); },
         {"DTMMain-IDtm_PrepareToDelete: RetValue = TRUE"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.run();
        // Asking after each case also moves the mark, so a surplus line is charged to the case
        // that wrote it.
        EXPECT_EQ(newLines(), c.lines);
    }
}

TEST_F(DtmTraceTest, theCommunicationsOperationsTraceTheirStepsAroundTheAsynchronousParts) {
    startNew();
    // Discards the lines of the start, so that the next comparison holds just those of the
    // connection.
    newLines();
    connect();
    // The line comes before the connection is asked for, so the response's line follows it.
    EXPECT_EQ(newLines(), (Lines{"DTMMain-IDtm_SetCommunication: RetValue = TRUE",
                                 "DTMMain-IFdtCommunicationEvents_OnConnectResponse: "}));
    ASSERT_TRUE(online());

    ASSERT_TRUE(dtm->UploadRequest("UP1", ""));
    // Read before the loop runs: the request has written its line, while the transactions it
    // starts are still to come.
    EXPECT_EQ(newLines(), (Lines{"DTMMain-IDtmOnlineParameter_UploadRequest: "}));
    loop.runUntilIdle();
    // Checked for presence and not for a count, so the test does not depend on how many
    // transactions an upload takes.
    EXPECT_FALSE(newLinesOf("IFdtCommunicationEvents_OnTransactionResponse").empty());
    ASSERT_TRUE(dtm->DownloadRequest("DOWN1", ""));
    EXPECT_EQ(newLines(), (Lines{"DTMMain-IDtmOnlineParameter_DownloadRequest: "}));
    loop.runUntilIdle();
    newLines();

    // Even the channel already in use is refused while the communication is active.
    EXPECT_FALSE(dtm->SetCommunication(channel.get()));
    EXPECT_FALSE(dtm->ReleaseCommunication());
    EXPECT_EQ(newLines(), (Lines{"DTMMain-IDtm_SetCommunication: RetValue = FALSE",
                                 "DTMMain-IDtm_ReleaseCommunication: CommunicationIsActive, "
                                 "RetValue = FALSE"}));

    ASSERT_TRUE(dtm->PrepareToReleaseCommunication());
    EXPECT_EQ(newLines(),
              (Lines{"DTMMain-IDtm_PrepareToReleaseCommunication: Communication is active",
                     "DTMMain-IDtm_PrepareToReleaseCommunication: RetValue = TRUE"}));
    // The refused call writes the same first line as the accepted one, since the communication is
    // still active. Just the return value in the second line tells them apart.
    EXPECT_FALSE(dtm->PrepareToReleaseCommunication()); // one is under way
    EXPECT_EQ(newLines(),
              (Lines{"DTMMain-IDtm_PrepareToReleaseCommunication: Communication is active",
                     "DTMMain-IDtm_PrepareToReleaseCommunication: RetValue = FALSE"}));
    // The completion writes no line of its own.
    loop.runUntilIdle();
    // Filtered by tag, because the shutdown may write lines of other operations while the loop
    // runs. The event checked below shows that the completion did take place.
    EXPECT_TRUE(newLinesOf("IDtm_PrepareToReleaseCommunication").empty());
    EXPECT_EQ(container.eventsNamed("OnPreparedToReleaseCommunication").size(), 1U);
}

} // namespace
