// The device type manager's creation and lifecycle as the frame drives it.

#include "DtmFixture.h"

#include "base/Error.h"
#include "base/Text.h"
#include "core/DTMState.h"
#include "datamodel/clsDataElement.h"
#include "datamodel/clsDataModel.h"
#include "frame/ForwardingChannel.h"
#include "interfaces/kpm/CommunicationManager.h"
#include "interfaces/kpm/DataSet.h"
#include "interfaces/kpm/Dictionary.h"
#include "interfaces/kpm/GuiManager.h"
#include "interfaces/kpm/UserInfo.h"
#include "kpm/ArchiveData.h"
#include "kpm/DeviceTypeInfo.h"
#include "kpm/HARTUnits.h"
#include "support/VbAssertions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using coretest::DtmFixture;
using coretest::TestWindow;

// Relative path, joined to a program folder by the code that writes or removes the file. The same
// path serves the instance's own folder and the second folder a device is made from.
const std::string identityFile = "XMLData/DTMInformation.xml";

// The attributes go into the start tag as they stand, so the caller writes the quotes and can
// leave an attribute out. With only manufacturerId="60", the element has no deviceTypeId, which
// one of the failure cases relies on. The name becomes the name attribute of the version
// information.
std::string identityDocument(const std::string& typeAttributes, const std::string& name) {
    return "<FDT xmlns=\"x-schema:DTMInformationSchema.xml\" "
           "xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"><DtmInfo><DtmDeviceTypes>"
           "<fdt:DtmDeviceType " +
           typeAttributes + "><fdt:VersionInformation name=\"" + name +
           "\"/></fdt:DtmDeviceType></DtmDeviceTypes></DtmInfo></FDT>";
}

// One more instance of the shipped device type, in its own container, in the language.
struct OtherInstance {
    // EXPECT is used because the ASSERT macros return from the function and do not compile in a
    // constructor. A failed step is reported and the following steps still run.
    OtherInstance(const char* tag, int32_t languageId) {
        EXPECT_TRUE(dtm->Environment(tag, &container));
        EXPECT_TRUE(dtm->InitNew(kpm::buildDeviceTypeDocument(60, 164)));
        EXPECT_TRUE(dtm->SetLanguage(languageId));
    }
    // Declared before the instance and so destroyed after it: the instance is given this
    // container's address and must not outlive it.
    frame::RecordingContainer container;
    // A shared pointer lets a test end the instance with reset() while the container lives on.
    std::shared_ptr<dtm::DTMMain> dtm = std::make_shared<dtm::DTMMain>();
};

// Needs an instance that already has its model, because the result of DataModel() is dereferenced
// unchecked. A model of another class makes the reference cast throw std::bad_cast, so a test
// fails instead of working on the wrong object.
dtm::clsDataModel& dataModelOf(dtm::DTMMain& instance) {
    return dynamic_cast<dtm::clsDataModel&>(*instance.DTMContext().get_DataSet().DataModel());
}

// Every element's texts, by name.
std::vector<std::string> elementTexts(dtm::DTMMain& instance) {
    std::vector<std::string> texts;
    for (const auto& item : instance.DTMContext().get_DataSet().Elements()) {
        const auto& e = dynamic_cast<const dtm::clsDataElement&>(*item);
        // The name comes first, so a failed comparison shows which element differs. The separators
        // keep the texts apart: a word that moves from the prompt to the description counts as a
        // difference.
        texts.push_back(e.Name + " | " + e.Prompt + " | " + e.Description + " | " + e.HelpText +
                        " | " + e.ValueList + " | " + e.CmdErrList);
    }
    // Sorted so that comparing two instances does not depend on the order in which their data sets
    // hand out the elements.
    std::sort(texts.begin(), texts.end());
    return texts;
}

// The identity belongs to the process-wide DtmProcess object, while the data set and the events
// belong to the fixture's own instance. A second instance created in a test can therefore change
// what identity() returns, but not what dataSet() returns.
class DtmLifecycleTest : public DtmFixture {
protected:
    const dtm::DtmIdentity& identity() const { return dtm::DtmProcess::instance().identity; }
    kpm::DataSet& dataSet() { return context().get_DataSet(); }
    std::vector<frame::RecordingContainer::Event> events(const std::string& name) const {
        return container.eventsNamed(name);
    }
};

TEST_F(DtmLifecycleTest, creationReadsTheIdentityAndSetsUpTheStateAndTheArchive) {
    create();
    EXPECT_EQ(identity().DTMManufacturerId, 60);
    EXPECT_EQ(identity().DTMDeviceTypeId, 164);
    EXPECT_EQ(identity().DTMVersionName, "MVC340");
    EXPECT_EQ(dataSet().Count(), 0); // no model before InitNew or a load
    EXPECT_EQ(context().get_XmlSupport().get_XmlDataPath(), folder / "XMLData");

    // The cast finds out whether the state is a DTMState. The ASSERT checks stop the test on null,
    // because the lines after them dereference the pointer.
    auto state = std::dynamic_pointer_cast<dtm::DTMState>(context().get_State());
    ASSERT_NE(state, nullptr);
    ASSERT_NE(state->Archive, nullptr);
    // The archive can be reached through the state and through the extension name, and both ways
    // must lead to the same object.
    EXPECT_EQ(context().GetExtension("ArchiveData"), state->Archive);
}

TEST_F(DtmLifecycleTest, anIdentityFileThatIsMissingOrUnreadableKeepsTheIdentity) {
    // The first pass runs without the file, the second with a document that breaks off inside
    // DtmInfo. Neither may make the creation fail.
    for (const char* content : {"", "<FDT><DtmInfo>"}) {
        SCOPED_TRACE(content);
        // The identity is process-wide, so the second pass would otherwise start from what the
        // first one left. The zeros and the empty name expected below are the values a new process
        // object starts with.
        testsupport::FreshDtmProcess process;
        if (*content == '\0') {
            std::filesystem::remove(folder / identityFile);
        } else {
            folder.writeFile(identityFile, content);
        }
        create();
        EXPECT_EQ(identity().DTMManufacturerId, 0);
        EXPECT_EQ(identity().DTMDeviceTypeId, 0);
        EXPECT_EQ(identity().DTMVersionName, "");
    }
}

// Each id must fit a byte, 0 to 255. The numbers 300 and -1 lie outside and give an overflow,
// while "sixty" is no number and gives a type mismatch. A missing attribute also gives a type
// mismatch, so a device type element must carry both ids.
TEST_F(DtmLifecycleTest, anIdentityThatIsNoByteFailsTheCreation) {
    struct Case {
        const char* attributes;
        int error;
    };
    const Case cases[] = {
        {"manufacturerId=\"60\"", vb::errTypeMismatch},
        {"deviceTypeId=\"164\"", vb::errTypeMismatch},
        {"manufacturerId=\"300\" deviceTypeId=\"164\"", vb::errOverflow},
        {"manufacturerId=\"60\" deviceTypeId=\"-1\"", vb::errOverflow},
        {"manufacturerId=\"sixty\" deviceTypeId=\"164\"", vb::errTypeMismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        folder.writeFile(identityFile, identityDocument(c.attributes, "X"));
        // The constructor itself raises the error, so a temporary is enough and no instance comes
        // into being.
        EXPECT_VB_ERROR(dtm::DTMMain(), c.error);
    }
    // A valid file after the failed creations shows that they leave nothing behind that would stop
    // a later one.
    folder.writeFile(identityFile,
                     identityDocument("manufacturerId=\"61\" deviceTypeId=\"7\"", "OTHER"));
    create();
    EXPECT_EQ(identity().DTMManufacturerId, 61);
    EXPECT_EQ(identity().DTMDeviceTypeId, 7);
    EXPECT_EQ(identity().DTMVersionName, "OTHER");
}

TEST_F(DtmLifecycleTest, eachCreationGivesTheIdentityTheFileHoldsThen) {
    create();
    // What was changed since is the file's again at the next creation.
    dtm::DtmProcess::instance().identity = {1, 2, "changed"};
    // Constructed just for the reading its constructor does: it replaces {1, 2, "changed"} with
    // the file's values, although create() had already read the same file.
    dtm::DTMMain unchangedFile;
    EXPECT_EQ(identity().DTMManufacturerId, 60);
    EXPECT_EQ(identity().DTMDeviceTypeId, 164);
    EXPECT_EQ(identity().DTMVersionName, "MVC340");

    // A changed file gives its values; a value it lacks stays as it was.
    folder.writeFile(identityFile,
                     identityDocument("manufacturerId=\"61\" deviceTypeId=\"7\"", "OTHER"));
    dtm::DTMMain changedFile;
    EXPECT_EQ(identity().DTMManufacturerId, 61);
    EXPECT_EQ(identity().DTMVersionName, "OTHER");
    // A root element without a device type is no error, unlike a device type element that lacks an
    // id.
    folder.writeFile(identityFile, "<FDT xmlns=\"x-schema:DTMInformationSchema.xml\"/>");
    // Differs from OTHER, the last name read, so the check below can tell a kept value from one
    // that was restored or read again.
    dtm::DtmProcess::instance().identity.DTMVersionName = "kept";
    dtm::DTMMain emptyFile;
    dtm::DTMMain emptyFileAgain;
    EXPECT_EQ(identity().DTMManufacturerId, 61);
    EXPECT_EQ(identity().DTMDeviceTypeId, 7);
    EXPECT_EQ(identity().DTMVersionName, "kept");
}

TEST_F(DtmLifecycleTest, theEnvironmentNeedsATagAndAContainerWithEvents) {
    create();
    // Implements the container interface but not IDtmEvents, which the instance needs for its
    // reports to the frame.
    class PlainContainer : public fdt::IFdtContainer {
    public:
        bool SaveRequest(const std::string&) override { return true; }
    } plain;
    EXPECT_FALSE(dtm->Environment("", &container));
    EXPECT_FALSE(dtm->Environment(systemTag, nullptr));
    // The tag is valid here and just the container is refused. The checks that follow show that a
    // refused call stores neither argument.
    EXPECT_FALSE(dtm->Environment(systemTag, &plain));
    EXPECT_EQ(context().get_SystemTag(), "");
    EXPECT_EQ(context().get_Container(), nullptr);

    // No device type known yet: no matching, so nothing is reported.
    EXPECT_TRUE(dtm->Environment(systemTag, &container));
    EXPECT_EQ(context().get_SystemTag(), systemTag);
    // The cast selects the container's IDtmEvents base, whose address can differ from that of the
    // whole object, so the comparison is made between pointers of the same type.
    EXPECT_EQ(context().get_DtmEvents(), static_cast<fdt::IDtmEvents*>(&container));
    EXPECT_TRUE(presenter.errors.empty());
}

TEST_F(DtmLifecycleTest, aNewInstanceTakesTheDeviceTypeAndTheSupportedTypesDescription) {
    create();
    // Kept to tell by object identity whether the device type was replaced: a refused document
    // must leave this very object, an accepted one puts a new object in its place.
    const auto before = context().get_DeviceType();
    EXPECT_FALSE(dtm->InitNew("<FDT><fdt:DtmDeviceType"));
    EXPECT_EQ(dataSet().Count(), 0);
    EXPECT_EQ(context().get_DeviceType(), before);

    ASSERT_TRUE(dtm->InitNew(kpm::buildDeviceTypeDocument(60, 164)));
    EXPECT_EQ(dataSet().Count(), 203);
    const auto type = context().get_DeviceType();
    EXPECT_NE(type, before);
    // The document was built from the ids 60 and 164 alone, so these texts come from the matching
    // description of a supported type. In the test with 165 the first of them stays empty.
    EXPECT_EQ(type->DeviceTypeAttr1, "MVC340");
    EXPECT_EQ(type->DeviceTypeAttr2, "Flow Instruments");
    EXPECT_NE(type->DeviceTypeInformation.text(), "");
    EXPECT_TRUE(presenter.errors.empty());
    // The elements start from their initial values.
    EXPECT_EQ(dataSet().Item("message")->get_TransientValue(),
              dtm::element(dataSet(), "message")->InitialValue);
}

// An unsupported type does not fail InitNew: the call returns true, all 203 elements are built and
// the id 165 is kept. What differs is the reported error and the attribute that stays empty.
TEST_F(DtmLifecycleTest, anUnsupportedDeviceTypeIsReportedAndKeptAllTheSame) {
    create();
    ASSERT_TRUE(dtm->InitNew(kpm::buildDeviceTypeDocument(60, 165)));
    EXPECT_EQ(dataSet().Count(), 203);
    EXPECT_EQ(presenter.errors, (std::vector<std::string>{"Device type not supported"}));
    EXPECT_EQ(context().get_DeviceType()->DeviceTypeId, vb::Variant(uint8_t{165}));
    EXPECT_EQ(context().get_DeviceType()->DeviceTypeAttr1, "");

    // The environment given afterwards matches the known type again.
    EXPECT_TRUE(dtm->Environment(systemTag, &container));
    // The list still holds the message from InitNew, so two entries mean one new report from
    // Environment.
    EXPECT_EQ(presenter.errors.size(), 2U);
}

TEST_F(DtmLifecycleTest, theUserTheLanguageAndThePrivateDialogsReachTheRuntime) {
    startNew();
    EXPECT_EQ(context().get_UserInfo().UserLevel(), 2);
    EXPECT_TRUE(dtm->Config(kpm::buildUserInformation("observer", "Guest")));
    EXPECT_EQ(context().get_UserInfo().UserLevel(), 1);
    // This text is not well-formed XML, because the attribute has no value. The level set before
    // must stay, so a refused call does not fall back to the level 2 of the start.
    EXPECT_FALSE(dtm->Config("<no user/>"));
    EXPECT_EQ(context().get_UserInfo().UserLevel(), 1);

    EXPECT_TRUE(dtm->SetLanguage(1031));
    EXPECT_EQ(context().get_GuiManager().get_LanguageId(), 1031);
    // The expected value is the primary language, the low ten bits of the language id: 1031 is
    // 0x407 and gives 7, and 1033 is 0x409 and gives 9.
    EXPECT_EQ(context().get_Dictionary().CurrentLanguage(), 7);

    EXPECT_TRUE(dtm->PrivateDialogEnabled(false));
    EXPECT_FALSE(context().get_PrivateDialogEnabled());
}

// A channel that takes no request.
class DeadChannel final : public fdt::IFdtCommunication {
public:
    bool AbortRequest(const std::string&) override { return false; }
    // The refusal comes from the request itself. The events pointer is not used, so no response
    // follows later.
    bool ConnectRequest(fdt::IFdtCommunicationEvents*, const std::string&,
                        const std::string&) override {
        return false;
    }
    bool DisconnectRequest(const std::string&, const std::string&) override { return false; }
    std::string GetSupportedProtocols() override { return ""; }
    bool TransactionRequest(const std::string&, const std::string&, const std::string&) override {
        return false;
    }
};

TEST_F(DtmLifecycleTest, theCommunicationIsSetOnlyWhileNoneIsActive) {
    startNew();
    EXPECT_FALSE(dtm->SetCommunication(nullptr));
    connect();
    EXPECT_TRUE(online());
    DeadChannel other;
    EXPECT_FALSE(dtm->SetCommunication(&other));
    // The refused channel must not take the place of the active one, or the running connection
    // would lose the channel it was opened on.
    EXPECT_EQ(context().get_CommunicationManager().get_Communication(), channel.get());

    // Released only once the communication has ended.
    EXPECT_FALSE(dtm->ReleaseCommunication());
    EXPECT_TRUE(online());
}

TEST_F(DtmLifecycleTest, aConnectionThatCannotBeAskedForStillSetsTheCommunication) {
    startNew();
    DeadChannel dead;
    // True means that the channel was stored, not that a connection exists: ConnectRequest returns
    // false here and the call succeeds all the same.
    EXPECT_TRUE(dtm->SetCommunication(&dead));
    loop.runUntilIdle();
    EXPECT_FALSE(online());
    // Nothing is active, so the release is not refused, and it clears the stored pointer to the
    // local channel.
    EXPECT_TRUE(dtm->ReleaseCommunication());
    EXPECT_EQ(context().get_CommunicationManager().get_Communication(), nullptr);
}

TEST_F(DtmLifecycleTest, releasingAfterTheShutDownHasTakenTheChannelIsHarmless) {
    startNew();
    connect();
    // The shutdown ends inside the loop, and by then the manager has already dropped the channel.
    // ReleaseCommunication below therefore finds no channel to give back.
    ASSERT_TRUE(dtm->PrepareToReleaseCommunication());
    loop.runUntilIdle();
    ASSERT_EQ(context().get_CommunicationManager().get_Communication(), nullptr);
    // The connection that SetCommunication opened is let go of without a channel.
    EXPECT_TRUE(dtm->ReleaseCommunication());
    // Connecting again shows that no active communication is left over, since one would make
    // SetCommunication refuse the channel.
    connect();
    EXPECT_TRUE(online());
}

TEST_F(DtmLifecycleTest, releasingTheCommunicationWithoutOneActiveReportsAtOnce) {
    startNew();
    EXPECT_TRUE(dtm->PrepareToReleaseCommunication());
    // Checked without running the loop: with nothing to shut down, the report is made within the
    // call itself.
    EXPECT_EQ(events("OnPreparedToReleaseCommunication").size(), 1U);
    EXPECT_EQ(context().get_CommunicationManager().get_Communication(), nullptr);
}

TEST_F(DtmLifecycleTest, theShutDownReportsWhenItHasEnded) {
    startNew();
    connect();
    ASSERT_TRUE(online());
    EXPECT_TRUE(dtm->PrepareToReleaseCommunication());
    // The call just starts the shutdown, and its end is worked off in the loop. True therefore
    // does not mean that the channel is free; the event does.
    EXPECT_TRUE(events("OnPreparedToReleaseCommunication").empty());
    loop.runUntilIdle();
    EXPECT_FALSE(context().get_CommunicationManager().CommunicationIsActive());
    EXPECT_EQ(events("OnPreparedToReleaseCommunication"),
              (std::vector<frame::RecordingContainer::Event>{
                  {"OnPreparedToReleaseCommunication", {systemTag}}}));
    EXPECT_EQ(context().get_CommunicationManager().get_Communication(), nullptr);
    EXPECT_TRUE(presenter.errors.empty());
}

TEST_F(DtmLifecycleTest, theShutDownsCompletionIsMatchedIgnoringCase) {
    startNew();
    connect();
    ASSERT_TRUE(dtm->PrepareToReleaseCommunication());
    // The id under which the instance awaits the end of the shutdown. The test then calls
    // OnProcessFinished by hand, before the loop runs, to control which id arrives.
    const std::string pending = dtm->releaseInvokeId();
    ASSERT_FALSE(pending.empty());

    dtm->OnProcessFinished("", vb::Variant(0));
    dtm->OnProcessFinished("another-process", vb::Variant(0));
    EXPECT_TRUE(events("OnPreparedToReleaseCommunication").empty());

    const std::string lower = vb::LCase(pending);
    // The id must contain upper-case letters. Otherwise lowering it would change nothing and a
    // case-sensitive comparison would pass as well.
    ASSERT_NE(lower, pending);
    // Still active at that moment: reported, then ended at once.
    dtm->OnProcessFinished(lower, vb::Variant(0));
    EXPECT_EQ(presenter.errors, (std::vector<std::string>{"Error shutting down communication"}));
    EXPECT_FALSE(context().get_CommunicationManager().CommunicationIsActive());
    EXPECT_EQ(events("OnPreparedToReleaseCommunication").size(), 1U);
    // The cleared id is what keeps the later completion from counting as a second end: it has
    // nothing left to match.
    EXPECT_EQ(dtm->releaseInvokeId(), "");

    // The manager's own completion comes later and is no longer awaited.
    loop.runUntilIdle();
    EXPECT_EQ(events("OnPreparedToReleaseCommunication").size(), 1U);
}

TEST_F(DtmLifecycleTest, aSecondShutDownWhileOneRunsIsRefusedAndTheFirstStillReportsItsEnd) {
    startNew();
    connect();
    ASSERT_TRUE(dtm->PrepareToReleaseCommunication());
    const std::string pending = dtm->releaseInvokeId();
    // The refusal must leave the first id in place. If it were cleared or replaced, the completion
    // of the first shutdown would match nothing and the frame would not get its report.
    EXPECT_FALSE(dtm->PrepareToReleaseCommunication());
    EXPECT_EQ(presenter.errors, (std::vector<std::string>{"Cannot shut down communication."}));
    EXPECT_EQ(dtm->releaseInvokeId(), pending);

    loop.runUntilIdle();
    EXPECT_EQ(events("OnPreparedToReleaseCommunication").size(), 1U);
    EXPECT_EQ(context().get_CommunicationManager().get_Communication(), nullptr);
    EXPECT_EQ(dtm->releaseInvokeId(), "");
}

// The frame's channel, except that it cannot abort a connection.
class NoAbortChannel final : public frame::ForwardingChannel {
public:
    using ForwardingChannel::ForwardingChannel;
    bool AbortRequest(const std::string&) override { return false; }
};

TEST_F(DtmLifecycleTest, aConnectionThatCannotBeEndedFailsTheRelease) {
    startNew();
    makeDevice(folder.path());
    NoAbortChannel noAbort(*channel);
    // The connection is set up step by step here, because the instance must get the wrapping
    // channel and not the fixture's own.
    ASSERT_TRUE(dtm->SetCommunication(&noAbort));
    loop.runUntilIdle();
    ASSERT_TRUE(online());

    // The release stops at the communication: the data set is not released, and the container gets
    // neither a save request nor the final report.
    EXPECT_FALSE(dtm->PrepareToRelease());
    EXPECT_EQ(presenter.errors, (std::vector<std::string>{"Error terminating communication."}));
    EXPECT_NE(dataSet().get_DataSetState(), kpm::DataSetState::dssReleased);
    EXPECT_TRUE(container.events().empty());
}

TEST_F(DtmLifecycleTest, aWindowThatRefusesToCloseKeepsTheInstance) {
    startNew();
    connect();
    TestWindow window;
    window.closeAnswer = false;
    context().get_GuiManager().RegisterGUI("online", &window, true);

    EXPECT_FALSE(dtm->PrepareToRelease());
    EXPECT_EQ(presenter.errors, (std::vector<std::string>{"Error closing user interaces."}));
    // Still online, which shows that the windows are asked before the communication is ended. A
    // window that stays open keeps its connection.
    EXPECT_TRUE(online());
    EXPECT_NE(dataSet().get_DataSetState(), kpm::DataSetState::dssReleased);
    EXPECT_TRUE(container.events().empty());
    // The window is a local and is gone before the fixture's instance, so it is taken out of the
    // manager first.
    context().get_GuiManager().UnregisterGUI("online");
}

TEST_F(DtmLifecycleTest, releaseEndsTheCommunicationAndOffersOnlyAModifiedDataSetForSaving) {
    startNew();
    connect();
    TestWindow window;
    context().get_GuiManager().RegisterGUI("online", &window, true);
    // Set explicitly, because a modified data set would add a SaveRequest to the events compared
    // below.
    dataSet().put_ModifiedState(false);

    EXPECT_TRUE(dtm->PrepareToRelease());
    EXPECT_EQ(window.closes, 1);
    EXPECT_FALSE(context().get_CommunicationManager().CommunicationIsActive());
    EXPECT_EQ(dataSet().get_DataSetState(), kpm::DataSetState::dssReleased);
    EXPECT_EQ(container.events(), (std::vector<frame::RecordingContainer::Event>{
                                      {"OnPreparedToRelease", {systemTag}}}));

    container.clear();
    container.setSaveAnswer(false); // a refused save does not stop the release
    dataSet().put_ModifiedState(true);
    // The data set is already released at this point, and the call still goes through. The
    // modified flag alone brings the SaveRequest, which must come before the frame is told that
    // the release is prepared.
    EXPECT_TRUE(dtm->PrepareToRelease());
    EXPECT_EQ(container.events(),
              (std::vector<frame::RecordingContainer::Event>{
                  {"SaveRequest", {systemTag}}, {"OnPreparedToRelease", {systemTag}}}));
}

TEST_F(DtmLifecycleTest, aModifiedDataSetWithoutContainerIsAClearErrorAtRelease) {
    create();
    ASSERT_TRUE(dtm->InitNew(kpm::buildDeviceTypeDocument(60, 164)));
    dataSet().put_ModifiedState(true);
    // Error 91 is Visual Basic's "Object variable not set". Environment was not called, so there
    // is no container to take the save request that a modified data set needs.
    EXPECT_VB_ERROR(dtm->PrepareToRelease(), 91);

    dataSet().put_ModifiedState(false);
    EXPECT_TRUE(dtm->PrepareToRelease()); // nobody to tell, nothing to save
    EXPECT_EQ(dataSet().get_DataSetState(), kpm::DataSetState::dssReleased);
}

TEST_F(DtmLifecycleTest, deletionWaitsForTheWindowsAndTheCommunication) {
    startNew();
    TestWindow window;
    context().get_GuiManager().RegisterGUI("observe", &window, true);
    // PrepareToDelete refuses where PrepareToRelease would close the window or end the
    // communication. The caller has to do both beforehand, as the steps below show one after the
    // other.
    EXPECT_FALSE(dtm->PrepareToDelete());
    context().get_GuiManager().UnregisterGUI("observe");

    connect();
    EXPECT_FALSE(dtm->PrepareToDelete());
    EXPECT_NE(dataSet().get_DataSetState(), kpm::DataSetState::dssReleased);
    EXPECT_TRUE(dtm->PrepareToReleaseCommunication());
    // The shutdown is complete only after the loop has run; until then the communication would
    // still block the deletion.
    loop.runUntilIdle();

    EXPECT_TRUE(dtm->PrepareToDelete());
    EXPECT_EQ(dataSet().get_DataSetState(), kpm::DataSetState::dssReleased);
}

// Gives the instance and the device different identities by making the device from a folder of its
// own.
class DeviceIdentityTest : public DtmLifecycleTest {
protected:
    // A device that reports deviceTypeId 165 in its command 0.
    void makeOtherDevice() {
        otherFolder.writeFile(
            identityFile, identityDocument("manufacturerId=\"60\" deviceTypeId=\"165\"", "OTHER"));
        makeDevice(otherFolder.path());
    }
    // The scripted answer is matched to a message by its text, so the text is looked up in the
    // instance's dictionary and follows its current language.
    std::string question() {
        return context()
            .get_Dictionary()
            .Lookup(vb::Variant("DTMruntime"), "device_type_not_supported", "text")
            .asString();
    }

    // Separate from the fixture's folder, so that writing the device's identity leaves the file
    // the instance reads untouched.
    testsupport::ProgramFolder otherFolder;
};

TEST_F(DeviceIdentityTest, aDeviceOfTheInstancesTypeConnectsWithoutQuestion) {
    startNew();
    connect();
    EXPECT_TRUE(online());
    EXPECT_TRUE(presenter.shown.empty());
}

TEST_F(DeviceIdentityTest, aDeviceWithOtherIdsIsRefusedUnlessTheUserAnswersNo) {
    startNew();
    makeOtherDevice();
    // The answers work the opposite way to "connect anyway?": Yes ends with the instance offline,
    // No lets the connection stand.
    presenter.script(question(), 20, kpm::mbAnswerYes);
    connect();
    EXPECT_FALSE(online());

    // The refused connection is not active, so its channel can be released, which makes room for
    // the second attempt.
    ASSERT_TRUE(dtm->ReleaseCommunication());
    makeOtherDevice();
    presenter.script(question(), 20, kpm::mbAnswerNo);
    connect();
    EXPECT_TRUE(online());
}

TEST_F(DtmLifecycleTest, instancesShareOneParsedDictionaryEachInItsOwnLanguage) {
    startNew();
    auto german = std::make_shared<dtm::DTMMain>();
    frame::RecordingContainer germanContainer;
    ASSERT_TRUE(german->Environment("FT-102", &germanContainer));
    ASSERT_TRUE(german->InitNew(kpm::buildDeviceTypeDocument(60, 164)));
    ASSERT_TRUE(german->SetLanguage(1031));

    kpm::Dictionary& englishTexts = context().get_Dictionary();
    kpm::Dictionary& germanTexts = german->DTMContext().get_Dictionary();
    // Checked first, because two null documents would also compare equal in the next line.
    ASSERT_NE(englishTexts.Document(), nullptr);
    EXPECT_EQ(englishTexts.Document(), germanTexts.Document());
    EXPECT_EQ(englishTexts.CurrentLanguage(), 9);
    EXPECT_EQ(germanTexts.CurrentLanguage(), 7);
    EXPECT_EQ(englishTexts.Lookup(vb::Variant("DTMruntime"), "key_not_found_in_dict", "text"),
              vb::Variant("The text '%1' is missing in the dictionary."));
    // The escapes are the UTF-8 bytes of the letter ö. The r that follows is no hexadecimal digit,
    // so the second escape ends where it should.
    EXPECT_EQ(germanTexts.Lookup(vb::Variant("DTMruntime"), "key_not_found_in_dict", "text"),
              vb::Variant("Der Text '%1' fehlt im W\xC3\xB6rterbuch."));
    // Each instance's element texts come from its own language.
    const auto englishPrompt =
        dtm::element(context().get_DataSet(), "CMD148/user_vol_text")->Prompt;
    const auto germanPrompt =
        dtm::element(german->DTMContext().get_DataSet(), "CMD148/user_vol_text")->Prompt;
    // Without this check, a text missing in one language would also pass as a difference between
    // the two.
    EXPECT_FALSE(englishPrompt.empty());
    EXPECT_NE(englishPrompt, germanPrompt);

    // Ending one instance must not take the shared document away from the other, which looks up a
    // text again below.
    german.reset();
    loop.runUntilIdle();
    EXPECT_EQ(englishTexts.Lookup(vb::Variant("DTMruntime"), "key_not_found_in_dict", "text"),
              vb::Variant("The text '%1' is missing in the dictionary."));
}

TEST_F(DtmLifecycleTest, instancesShareOneRuleTableButEachKeepsItsOwnRuleStateAndUnitTable) {
    startNew();
    OtherInstance german("FT-102", 1031);
    dtm::clsDataModel& first = dataModelOf(*dtm);
    dtm::clsDataModel& second = dataModelOf(*german.dtm);
    // The same address means one shared rule table. The rule states compared below must be
    // different objects, or one instance's rules would act on the other's.
    EXPECT_EQ(&first.hooks(), &second.hooks());
    ASSERT_NE(first.ruleState(), nullptr);
    ASSERT_NE(second.ruleState(), nullptr);
    EXPECT_NE(first.ruleState().get(), second.ruleState().get());

    // Each unit table is its own, in its instance's language.
    ASSERT_NE(first.HARTUnits(), second.HARTUnits());
    const std::string englishFlow = dtm::element(dataSet(), "flow_vars_units")->ValueList;
    const std::string germanFlow =
        dtm::element(german.dtm->DTMContext().get_DataSet(), "flow_vars_units")->ValueList;
    EXPECT_NE(englishFlow, germanFlow);
    // Changes unit 19 in one table to show that neither the other instance's table nor a newly
    // built one, which still gives m3/h, is affected.
    second.HARTUnits()->SetUnitText(19, "changed");
    EXPECT_NE(first.HARTUnits()->GetUnitText(19), "changed");
    EXPECT_EQ(kpm::HARTUnits().GetUnitText(19), "m3/h");

    // A later instance builds its lists for itself, whatever the others remember.
    german.dtm.reset();
    loop.runUntilIdle();
    OtherInstance english("FT-103", 1033);
    EXPECT_NE(dataModelOf(*english.dtm).ruleState().get(), first.ruleState().get());
    EXPECT_EQ(dtm::element(english.dtm->DTMContext().get_DataSet(), "flow_vars_units")->ValueList,
              englishFlow);
}

TEST_F(DtmLifecycleTest, theTextsAfterALanguageSwitchAreThoseOfAFreshInstanceInThatLanguage) {
    startNew();
    const std::vector<std::string> english = elementTexts(*dtm);
    ASSERT_TRUE(dtm->SetLanguage(1031));
    const std::vector<std::string> switched = elementTexts(*dtm);
    // Makes sure the switch changed something; otherwise the comparisons that follow would prove
    // nothing.
    EXPECT_NE(switched, english);
    OtherInstance german("FT-102", 1031);
    EXPECT_EQ(switched, elementTexts(*german.dtm));
    ASSERT_TRUE(dtm->SetLanguage(1033));
    // Comparing with the texts from the start shows that no German text stays behind after
    // switching back.
    EXPECT_EQ(elementTexts(*dtm), english);
    OtherInstance later("FT-103", 1033);
    EXPECT_EQ(elementTexts(*later.dtm), english);
}

} // namespace
