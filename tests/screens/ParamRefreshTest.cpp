// The parameter links leave out the refresh of a control that would show again what it shows.
// What every window shows must not depend on it: the same reads and edits, played once with
// every refresh done in full and once with the unchanged ones left out, leave every parameter
// control of every window showing the same. The online parameterization window, which embeds
// device methods, plays its own part in the methods' tests.

#include "ParameterShown.h"
#include "ReadingFixture.h"

#include "base/Variant.h"
#include "interfaces/kpm/DataSet.h"
#include "kpm/FdtDocuments.h"
#include "screens/clsParamLink.h"
#include "screens/ctlCharacteristic.h"
#include "screens/ctlDiagnosis.h"
#include "screens/ctlOP.h"
#include "screens/ctlObserve.h"
#include "ui/Controls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace screentest {
namespace {

// One play of the scenario in a device type manager of its own.
class Scenario final : public ReadingTest {
public:
    void TestBody() override {}

    // Opens four windows on the simulated device, lets the observation window read, edits
    // parameters as a user does, and answers what every parameter control shows.
    std::vector<std::string> play() {
        SetUp();
        goOnline();
        EXPECT_TRUE(observe.Init("11", kpm::buildFunctionCall(11, std::nullopt), frameDtm()));
        EXPECT_TRUE(op.Init("10", kpm::buildFunctionCall(10, std::nullopt), frameDtm()));
        EXPECT_TRUE(diagnosis.Init("12", kpm::buildFunctionCall(12, std::nullopt), frameDtm()));
        EXPECT_TRUE(
            characteristic.Init("16", kpm::buildFunctionCall(16, std::nullopt), frameDtm()));
        EXPECT_TRUE(ui::controlOf<ui::CheckBox>(observe, "chkCycle").userClick());
        runFor(std::chrono::milliseconds(1500));
        const auto edit = [this](const std::string& key, const vb::Variant& value) {
            kpm::DataSet& dataSet = context().get_DataSet();
            kpm::ScopedUserEdit scope(dataSet);
            at(key).TransientValue = value;
            dataSet.NotifyParameterChanged(at(key), "");
        };
        edit("DecPlacesCount", vb::Variant(uint8_t{3}));
        runFor(std::chrono::milliseconds(500));
        edit("UC001_observe/flow_vars_units", vb::Variant(uint8_t{19}));
        runFor(std::chrono::milliseconds(1000));
        ui::controlOf<ui::CheckBox>(observe, "chkCycle").userClick();
        runFor(std::chrono::milliseconds(100));
        std::vector<std::string> shown;
        for (ui::UserControl* window :
             {static_cast<ui::UserControl*>(&observe), static_cast<ui::UserControl*>(&op),
              static_cast<ui::UserControl*>(&diagnosis),
              static_cast<ui::UserControl*>(&characteristic)}) {
            describeParameters(*window, shown);
        }
        observe.PrepareToRelease();
        op.PrepareToRelease();
        diagnosis.PrepareToRelease();
        characteristic.PrepareToRelease();
        TearDown();
        return shown;
    }

private:
    dtm::ctlObserve observe;
    dtm::ctlOP op;
    dtm::ctlDiagnosis diagnosis;
    dtm::ctlCharacteristic characteristic;
};

TEST(ParamRefresh, everyWindowShowsTheSameWithAndWithoutTheUnchangedRefreshesLeftOut) {
    dtm::clsParamLink::skipUnchangedRefresh(false);
    const std::vector<std::string> full = Scenario().play();
    dtm::clsParamLink::skipUnchangedRefresh(true);
    const std::vector<std::string> skipped = Scenario().play();
    ASSERT_GT(full.size(), 100u);
    EXPECT_EQ(skipped, full);
}

} // namespace
} // namespace screentest
