#include "DtmSession.h"

#include "base/Convert.h"
#include "frame/ProjectStore.h"
#include "interfaces/kpm/DataSet.h"
#include "interfaces/kpm/IPrivateDataElement.h"
#include "kpm/FdtDocuments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>
#include <vector>

namespace {

// An element of the data set and the simulated device's own variable that holds its value.
struct DevicePair {
    const char* key;
    const char* variable;
    frame::sim::Value deviceValue; // a value other than the device's factory value
};

const std::vector<DevicePair>& devicePairs() {
    static const std::vector<DevicePair> pairs = {
        {"UC015/smoothed_flow_damping", "damping", 7.5},
        {"UC015/flow_urv", "upper_range_value", 250.0},
        {"CMD134/cutoff_on", "cutoff_on", 3.0},
        {"CMD134/cutoff_off", "cutoff_off", 8.0},
        {"CMD140/current_max", "current_max", 21.0},
        {"CMD148/user_vol_factor", "user_volume_factor", 264.0},
        {"message", "message", std::string("PLANT 7 FLOW CONVERTER")},
        {"UC013/descriptor", "descriptor", std::string("LINE 4 INLET")},
        {"CMD148/user_vol_text", "user_volume_text", std::string("GALLN")},
    };
    return pairs;
}

std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

// Expects the element to hold the device value.
void expectHolds(kpm::DTMContext& context, const std::string& key,
                 const frame::sim::Value& deviceValue) {
    SCOPED_TRACE(key);
    const vb::Variant value = context.get_DataSet().Item(key)->get_TransientValue();
    if (const double* number = std::get_if<double>(&deviceValue)) {
        EXPECT_NEAR(vb::CDbl(value, vb::Locale::english()), *number,
                    std::abs(*number) * 1e-6 + 1e-6);
    } else {
        EXPECT_EQ(trimmed(vb::CStr(value, vb::Locale::english())),
                  std::get<std::string>(deviceValue));
    }
}

class FdtSequenceTest : public servertest::DtmSessionTest {};

TEST_F(FdtSequenceTest, anUploadEditDownloadAndSaveRunsThroughTheLoadedLibraryToTheDevice) {
    for (const DevicePair& pair : devicePairs()) {
        m_device->setVariable(pair.variable, pair.deviceValue);
    }
    servertest::DtmInstance instance = createDtm();
    startNew(instance);
    ASSERT_TRUE(instance.dtm->SetCommunication(m_channel.get()));

    // Upload: every element of the table holds what the device holds.
    ASSERT_EQ(transfer(instance, true), std::optional<bool>(true));
    for (const DevicePair& pair : devicePairs()) {
        expectHolds(*instance.context, pair.key, pair.deviceValue);
    }

    // User edits, then a download: the device holds the edited values. A switch-on point of
    // the cutoff at or above the switch-off point is corrected by the rules to one below it,
    // and the device receives the corrected value.
    userEdit(instance, "UC015/smoothed_flow_damping", vb::Variant(12.5F));
    userEdit(instance, "message", vb::Variant("EDITED BY THE FRAME"));
    userEdit(instance, "CMD134/cutoff_on", vb::Variant(9.0F));
    ASSERT_EQ(transfer(instance, false), std::optional<bool>(true));
    EXPECT_DOUBLE_EQ(m_device->number("damping"), 12.5);
    EXPECT_EQ(trimmed(m_device->text("message")), "EDITED BY THE FRAME");
    EXPECT_DOUBLE_EQ(m_device->number("cutoff_on"), 7.0);
    EXPECT_DOUBLE_EQ(m_device->number("cutoff_off"), 8.0);

    // Save into a project file, and reload it into a new instance: the same data set.
    frame::ProjectStore store(m_folder / "project.txt");
    frame::ProjectPropertyBag saved;
    instance.persistence->WriteProperties(saved);
    store.setInstance("MVC340", saved);
    store.save();
    release(instance);

    frame::ProjectStore reloadedStore(m_folder / "project.txt");
    ASSERT_TRUE(reloadedStore.load());
    ASSERT_NE(reloadedStore.findInstance("MVC340"), nullptr);
    EXPECT_EQ(*reloadedStore.findInstance("MVC340"), saved);

    servertest::DtmInstance reloaded = createDtm();
    ASSERT_TRUE(reloaded.dtm->Environment("MVC340", &m_events));
    reloaded.persistence->ReadProperties(*reloadedStore.findInstance("MVC340"));
    ASSERT_TRUE(reloaded.dtm->Config(kpm::buildUserInformation("maintenance", "test")));
    ASSERT_TRUE(reloaded.dtm->SetLanguage(1033));
    frame::ProjectPropertyBag resaved;
    reloaded.persistence->WriteProperties(resaved);
    EXPECT_EQ(resaved, saved);
    EXPECT_EQ(reloaded.parameters->GetParameters(""), instance.parameters->GetParameters(""));
    expectHolds(*reloaded.context, "UC015/smoothed_flow_damping", 12.5);
    expectHolds(*reloaded.context, "message", std::string("EDITED BY THE FRAME"));

    m_events.preparedToRelease = false;
    EXPECT_TRUE(reloaded.dtm->PrepareToRelease());
    EXPECT_TRUE(runUntil([&] { return m_events.preparedToRelease; }));
}

TEST_F(FdtSequenceTest, anUploadFromADeviceThatStopsAnsweringIsReportedAsFailed) {
    servertest::DtmInstance instance = createDtm();
    startNew(instance);
    m_device->injectNoAnswer(frame::everyCommand, 1000);
    ASSERT_TRUE(instance.dtm->SetCommunication(m_channel.get()));
    EXPECT_EQ(transfer(instance, true), std::optional<bool>(false));
    release(instance);
}

} // namespace
