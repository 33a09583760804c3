// The context's services for the device type manager: the frame's container, the state object
// and the extensions, the project load and save, the frame's lock, and the start of a new data
// set.

#include "kpm/ArchiveData.h"
#include "kpm/DeviceTypeInfo.h"
#include "kpm/FdtDocuments.h"
#include "kpm/MemoryPropertyBag.h"
#include "kpm/RuntimeContext.h"

#include "DocumentElements.h"
#include "RuntimeFakes.h"
#include "frame/RecordingContainer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using kpmtest::CallLog;
using kpmtest::DocumentElement;

// A container of a frame that offers no IDtmEvents.
class PlainContainer : public fdt::IFdtContainer {
public:
    bool SaveRequest(const std::string&) override { return true; }
};

// All fakes write into one log, so a test can compare the order of calls across the model and the
// window. The log is declared before both because members are built in declaration order and each
// of the two is built from it.
class ContextServicesTest : public ::testing::Test {
protected:
    ContextServicesTest() {
        context.setDataModel(&model);
        context.guiManager().RegisterGUI("window", &window, true);
    }

    // Hands back the element it added, so a test can look at it after the context has worked on
    // it. Without a value the element starts with an empty variant.
    std::shared_ptr<DocumentElement> add(const std::string& key, vb::Variant value = {}) {
        auto element = std::make_shared<DocumentElement>(key, std::move(value));
        context.dataSet().Add(element);
        return element;
    }

    kpm::RuntimeContext context;
    CallLog log;
    kpmtest::RecordingModel model{log};
    kpmtest::RecordingWindow window{log, "window"};
};

TEST_F(ContextServicesTest, theContainersEventsAreThereOnlyWhenItOffersThem) {
    EXPECT_EQ(context.get_Container(), nullptr);
    EXPECT_EQ(context.get_DtmEvents(), nullptr);

    PlainContainer plain;
    // This container implements IFdtContainer alone, so the events stay null although a container
    // is set.
    context.put_Container(&plain);
    EXPECT_EQ(context.get_Container(), &plain);
    EXPECT_EQ(context.get_DtmEvents(), nullptr);

    frame::RecordingContainer recording;
    context.put_Container(&recording);
    // The events are the same container object seen through its other base class. The cast names
    // that base, so the comparison is between pointers of one type.
    EXPECT_EQ(context.get_DtmEvents(), static_cast<fdt::IDtmEvents*>(&recording));
}

TEST_F(ContextServicesTest, extensionsAreKeptByTypeNameAndTheStateIsHeld) {
    auto archive = std::make_shared<kpm::ArchiveData>();
    context.RegisterExtension(archive, archive->TypeName(), vb::Variant(), vb::Variant());
    // Registering null under a second name is accepted and leaves the first entry in place.
    // Looking that name up then gives null.
    context.RegisterExtension(nullptr, "Other", vb::Variant(), vb::Variant());
    // The lookup ignores case: the entry was registered under the object's own TypeName and is
    // found in lower case.
    EXPECT_EQ(context.GetExtension("archivedata"), archive);
    EXPECT_EQ(context.GetExtension("Other"), nullptr);

    auto replacement = std::make_shared<kpm::ArchiveData>();
    // Registering under a name that is already taken replaces the extension held there.
    context.RegisterExtension(replacement, "ArchiveData", vb::Variant(1), vb::Variant());
    EXPECT_EQ(context.GetExtension("ArchiveData"), replacement);

    EXPECT_EQ(context.get_State(), nullptr);
    auto state = std::make_shared<kpm::StateObject>();
    context.put_State(state);
    EXPECT_EQ(context.get_State(), state);
}

TEST_F(ContextServicesTest, theDeviceTypeIsAlwaysThereAndOnlyReplacedByAnother) {
    const auto first = context.get_DeviceType();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->ManufacturerId.isEmpty());
    // Null is ignored rather than stored, so callers can use the device type without a check.
    context.put_DeviceType(nullptr);
    EXPECT_EQ(context.get_DeviceType(), first);
    auto other = std::make_shared<kpm::DeviceTypeInfo>();
    context.put_DeviceType(other);
    EXPECT_EQ(context.get_DeviceType(), other);
}

TEST_F(ContextServicesTest, aProjectSaveAndLoadRoundTripsTheElementsAndTheDeviceType) {
    auto a = add("a", vb::Variant(int32_t{5}));
    auto b = add("b", vb::Variant("text"));
    ASSERT_TRUE(
        context.get_DeviceType()->ParseDeviceType(kpm::buildDeviceTypeDocument(60, 164), context));
    // Set by hand, so that the false state after WriteProperties shows that the save cleared it.
    context.dataSet().put_ModifiedState(true);
    kpm::MemoryPropertyBag bag;
    context.WriteProperties(bag);
    EXPECT_FALSE(context.dataSet().get_ModifiedState());
    EXPECT_TRUE(bag.contains(kpm::RuntimeContext::deviceTypeProperty));

    // The second context has elements of the same names but no values and no ids, so what it holds
    // after the load can only have come from the bag.
    kpm::RuntimeContext loaded;
    kpmtest::RecordingModel loadedModel{log};
    loaded.setDataModel(&loadedModel);
    loaded.guiManager().RegisterGUI("window", &window, true);
    auto la = std::make_shared<DocumentElement>("a");
    auto lb = std::make_shared<DocumentElement>("b");
    loaded.dataSet().Add(la);
    loaded.dataSet().Add(lb);
    // Both contexts share the log and the window. Clearing it here leaves only what the load
    // itself causes.
    log.clear();
    loaded.ReadProperties(bag);

    EXPECT_EQ(la->get_TransientValue(), vb::Variant(int32_t{5}));
    EXPECT_EQ(lb->get_TransientValue(), vb::Variant("text"));
    EXPECT_EQ(loaded.get_DeviceType()->ManufacturerId, vb::Variant(uint8_t{60}));
    EXPECT_EQ(loaded.get_DeviceType()->DeviceTypeId, vb::Variant(uint8_t{164}));
    // The data model hears of the whole new data set once, then the windows.
    EXPECT_EQ(log, (CallLog{"model DataSetChanged", "window ParameterSetChanged"}));
    // The load puts values into the elements and still leaves the data set unmodified.
    EXPECT_FALSE(loaded.dataSet().get_ModifiedState());
    EXPECT_TRUE(loaded.defaultPresenter().errors().empty());
}

TEST_F(ContextServicesTest, entriesThatCannotBeReadAreReportedAndTheRestIsLoaded) {
    auto a = add("a");
    auto b = add("b");
    kpm::MemoryPropertyBag bag;
    bag.WriteProperty("a", vb::Variant("kept"), vb::Variant());
    bag.WriteProperty("b", vb::Variant("lost"), vb::Variant());
    // The entry for b stays in the bag but can no longer be read. DocumentElement turns a
    // vb::Error from the bag into a false return, so one bad entry does not end the load.
    bag.makeUnreadable("b", 13);
    // The text is cut off inside its first tag, so it cannot be parsed and the device type keeps
    // its empty ids.
    bag.WriteProperty(kpm::RuntimeContext::deviceTypeProperty, vb::Variant("<FDT"), vb::Variant());

    context.ReadProperties(bag);
    EXPECT_EQ(a->get_TransientValue(), vb::Variant("kept"));
    // Two entries fail but one message is shown, naming both. The check is fatal because the next
    // line takes the first message.
    ASSERT_EQ(context.defaultPresenter().errors().size(), 1U);
    const std::string report = context.defaultPresenter().errors().front();
    EXPECT_NE(report.find("b, DTMContext.DeviceType"), std::string::npos) << report;
    EXPECT_TRUE(context.get_DeviceType()->ManufacturerId.isEmpty());
    // Failed entries do not hold back the notifications: the model and the window hear of the load
    // as they do after a complete one.
    EXPECT_EQ(log, (CallLog{"model DataSetChanged", "window ParameterSetChanged"}));
}

TEST_F(ContextServicesTest, theFramesLockReachesTheWindows) {
    kpm::DataSet& dataSet = context.get_DataSet();
    dataSet.OnLockDataSet("FT-101", "someone");
    EXPECT_TRUE(context.get_GuiManager().IsLocked());
    EXPECT_TRUE(dataSet.OnUnlockDataSet("FT-101", "someone"));
    EXPECT_FALSE(context.get_GuiManager().IsLocked());
    // Neither of these two calls reaches the window or the model: the log compared below holds the
    // lock and the unlock alone.
    dataSet.OnParameterChanged("FT-101", "message");
    dataSet.OnChildParameterChanged("FT-101");
    EXPECT_EQ(log, (CallLog{"window LockStateChanged 1", "window LockStateChanged 0"}));
}

TEST_F(ContextServicesTest, aNewlyBuiltDataSetStartsEveryElementAnew) {
    auto a = add("a");
    auto b = add("b");
    // Other states must not start the elements anew, so dssValid comes first and the count has to
    // stay at 0 before dssCreated raises it to 1.
    context.get_DataSet().put_DataSetState(kpm::DataSetState::dssValid);
    EXPECT_EQ(a->initNews, 0);
    context.get_DataSet().put_DataSetState(kpm::DataSetState::dssCreated);
    EXPECT_EQ(a->initNews, 1);
    EXPECT_EQ(b->initNews, 1);
}

} // namespace
