/*
 * Drives one DTM through its life the way a frame does: create, start, transfer, edit, release.
 * The steps share one message loop and one recording container, and the waiting steps run that
 * loop until the container holds the expected entry. A test calls createDtm and startNew first,
 * sets the communication itself before a transfer, and finishes with release.
 */
#include "DtmSession.h"

#include "interfaces/kpm/DataSet.h"
#include "interfaces/kpm/IPrivateDataElement.h"
#include "kpm/FdtDocuments.h"
#include "os/Guid.h"
#include "os/Process.h"

#include <pugixml.hpp>

namespace servertest {

namespace {

// A missing interface records a failure and yields null without ending the test. The pointer owns
// nothing; the object must outlive it.
template <typename Interface> Interface* offered(const std::shared_ptr<os::Object>& object) {
    auto* result = dynamic_cast<Interface*>(object.get());
    EXPECT_NE(result, nullptr) << typeid(Interface).name();
    return result;
}

} // namespace

DtmSessionTest::DtmSessionTest() {
    // The library set the program folder to its own at load; the test uses its private copy.
    os::Process::instance().programFolder().set(m_folder.path());
    m_device = std::make_unique<frame::SimulatedMvc340>(m_folder.path(),
                                                        frame::SimulatedMvc340Options{}, m_loop);
    m_channel = std::make_unique<frame::HartChannel>(*m_device, m_loop);
    m_events.setSaveAnswer(false);
}

DtmInstance DtmSessionTest::createDtm() {
    DtmInstance instance;
    instance.object = m_library.create("wb63k519_1_00.DTMMain");
    instance.dtm = offered<fdt::IDtm>(instance.object);
    instance.information = offered<fdt::IDtmInformation>(instance.object);
    instance.parameters = offered<fdt::IDtmParameter>(instance.object);
    instance.online = offered<fdt::IDtmOnlineParameter>(instance.object);
    instance.persistence = offered<fdt::IPersistPropertyBag>(instance.object);
    instance.context = &m_library.contextOf(*instance.object);
    return instance;
}

void DtmSessionTest::startNew(DtmInstance& instance) {
    ASSERT_TRUE(instance.dtm->Environment("MVC340", &m_events));
    pugi::xml_document information;
    ASSERT_TRUE(information.load_string(instance.information->GetInformation().c_str()));
    // local-name() matches whatever namespace prefix the document uses. Without a match, both ids
    // read as 0.
    const pugi::xml_node type = information.select_node("//*[local-name()='DtmDeviceType']").node();
    instance.persistence->InitProperties();
    ASSERT_TRUE(instance.dtm->InitNew(kpm::buildDeviceTypeDocument(
        static_cast<uint8_t>(type.attribute("manufacturerId").as_uint()),
        static_cast<uint8_t>(type.attribute("deviceTypeId").as_uint()))));
    ASSERT_TRUE(instance.dtm->Config(kpm::buildUserInformation("maintenance", "test")));
    ASSERT_TRUE(instance.dtm->SetLanguage(1033));
}

bool DtmSessionTest::runUntil(const std::function<bool()>& done,
                              std::chrono::milliseconds timeout) {
    return m_loop.runUntil(done, timeout);
}

std::optional<bool> DtmSessionTest::transfer(DtmInstance& instance, bool upload) {
    // A fresh id keeps an earlier transfer's outcome from being taken for this one.
    const std::string invokeId = os::newGuidText();
    const bool started = upload ? instance.online->UploadRequest(invokeId, "")
                                : instance.online->DownloadRequest(invokeId, "");
    // No value means a refused start or a timeout; a transfer reported as failed gives false.
    if (!started || !runUntil([&] { return m_events.transferOutcome(invokeId).has_value(); })) {
        return std::nullopt;
    }
    return m_events.transferOutcome(invokeId);
}

void DtmSessionTest::userEdit(DtmInstance& instance, const std::string& key,
                              const vb::Variant& value) {
    kpm::DataSet& dataSet = instance.context->get_DataSet();
    const auto element = dataSet.Item(key);
    // With error flags set the helper returns here, before the element is touched.
    ASSERT_EQ(element->CalcParamErrorFlags(*instance.context, value), 0) << key;
    element->put_TransientValue(value);
    // Lives to the end of the function, so the notification runs inside the user edit.
    kpm::ScopedUserEdit edit(dataSet);
    dataSet.NotifyParameterChanged(*element, "");
}

void DtmSessionTest::release(DtmInstance& instance) {
    // An entry left from earlier would satisfy the waits below at once.
    m_events.clear();
    ASSERT_TRUE(instance.dtm->PrepareToReleaseCommunication());
    ASSERT_TRUE(runUntil([&] { return m_events.heard("OnPreparedToReleaseCommunication"); }));
    EXPECT_TRUE(instance.dtm->ReleaseCommunication());
    EXPECT_TRUE(instance.dtm->PrepareToRelease());
    EXPECT_TRUE(runUntil([&] { return m_events.heard("OnPreparedToRelease"); }));
    m_loop.runUntilIdle();
}

} // namespace servertest
