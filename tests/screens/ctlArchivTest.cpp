#include "ReadingFixture.h"

#include "base/Convert.h"
#include "core/DTMState.h"
#include "frame/ProjectStore.h"
#include "interfaces/kpm/DataSet.h"
#include "interfaces/kpm/IPrivateProcess.h"
#include "kpm/ArchiveData.h"
#include "kpm/FdtDocuments.h"
#include "kpm/MemoryPropertyBag.h"
#include "screens/CyclicReading.h"
#include "screens/ctlArchiv.h"
#include "screens/layouts/LayoutItems.h"
#include "ui/Archive.h"
#include "ui/Controls.h"
#include "ui/Trend.h"
#include "ui/ctlParamSite.h"
#include "ui/ctlParameter.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace screentest {
namespace {

constexpr const char* flowKey = "observe_flow_value";
constexpr const char* currentKey = "CMD002/AO1_analog_value";

class ctlArchivTest : public ReadingTest {
protected:
    void TearDown() override {
        archiv.PrepareToRelease();
        ReadingTest::TearDown();
    }
    void open(dtm::ctlArchiv& window) {
        ASSERT_TRUE(window.Init("17", kpm::buildFunctionCall(17, std::nullopt), frameDtm()));
    }
    ui::ctlDTMArchive& control() { return archiv.ctlDTMArchive1(); }
    const ui::ArchiveCurve& curve(int32_t index) { return *control().Curves().Item(index); }
    kpm::ArchiveData& archive() {
        return *dynamic_cast<dtm::DTMState&>(*context().get_State()).Archive;
    }

    dtm::ctlArchiv archiv;
};

TEST_F(ctlArchivTest, TheControlHoldsTheTwoCurvesSetUpBeforeItsInit) {
    open(archiv);
    ASSERT_TRUE(control().initialised());
    EXPECT_TRUE(control().initialisedWhileInitializing());
    EXPECT_FALSE(control().Initializing());
    EXPECT_EQ(control().archive(), dynamic_cast<dtm::DTMState&>(*context().get_State()).Archive);
    struct Expected {
        const char* key;
        int16_t index;
        std::vector<std::string> unitElements;
        int32_t color;
    };
    const std::array<Expected, 2> expected{{
        {flowKey, 0, {"CMD148_observe/", "UC001_observe/", "UC015_observe/"}, 0xFF0000},
        {currentKey, 1, {"CMD002/"}, 0x808000},
    }};
    ASSERT_EQ(control().Curves().Count(), 2);
    const ui::Trend& trend = control().ctlTrend();
    for (int16_t i = 0; i < 2; ++i) {
        const Expected& e = expected[static_cast<std::size_t>(i)];
        SCOPED_TRACE(e.key);
        EXPECT_EQ(control().Curves().Key(i), e.key);
        EXPECT_EQ(curve(i).DataElement()->get_Name(), e.key);
        EXPECT_EQ(curve(i).CurveIndex(), e.index);
        EXPECT_EQ(curve(i).ScaleIndex(), e.index);
        EXPECT_EQ(curve(i).UnitElements().names(), e.unitElements);
        EXPECT_EQ(curve(i).Label(), at(e.key).Prompt);
        EXPECT_EQ(curve(i).Unit(), at(e.key).UnitString(context()));
        EXPECT_FALSE(curve(i).Label().empty());
        EXPECT_EQ(trend.CurveColor(i), e.color);
        EXPECT_EQ(trend.YScForeColor(i), e.color);
        EXPECT_EQ(trend.CurveLineStyle(i), 0);
        EXPECT_EQ(trend.CurveLineWidth(i), 2);
        EXPECT_EQ(trend.CurveSymbol(i), -1);
    }
    EXPECT_EQ(curve(0).RangeMaxElement()->get_Name(), "observe_flow_urv");
    EXPECT_EQ(curve(0).RangeMinElement()->get_Name(), "observe_flow_lrv");
    EXPECT_EQ(curve(1).RangeMaxElement(), nullptr);
    EXPECT_EQ(curve(1).rangeMax(), 25.0);
    EXPECT_EQ(trend.XScText(0), text("keys", "ctlDTMArchive_ctlTrend_ScaleX"));
    EXPECT_EQ(control().languageId(), 1033);
    // Released, the control lets its curves go; the archive stays with the device instance.
    ASSERT_TRUE(archiv.PrepareToRelease());
    EXPECT_FALSE(control().initialised());
    EXPECT_NE(dynamic_cast<dtm::DTMState&>(*context().get_State()).Archive, nullptr);
}

TEST_F(ctlArchivTest, ALockDisablesTheSiteAndTheArchiveControlTogether) {
    dtm->OnLockDataSet(systemTag, "Service");
    open(archiv);
    EXPECT_FALSE(control().Enabled());
    archiv.LockStateChanged(false);
    EXPECT_TRUE(control().Enabled());
    archiv.LockStateChanged(true);
    EXPECT_FALSE(control().Enabled());
}

TEST_F(ctlArchivTest, AChangeOfTheFlowRelabelsItsCurveBeforeTheControlRecordsIt) {
    open(archiv);
    dtm::clsDataElement& flow = at(flowKey);
    const std::string before = curve(0).Unit();
    flow.nUnit = 24; // l/s
    const std::string after = flow.UnitString(context());
    ASSERT_NE(after, before);
    flow.TransientValue = vb::Variant(12.5f);
    notify(flowKey);
    EXPECT_EQ(curve(0).Unit(), after);
    const std::vector<kpm::ArchiveData::Sample> samples = archive().samples(flowKey);
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].value, 12.5);
    EXPECT_EQ(samples[0].unit, after);
    // Another element's change reaches only the control: the flow curve keeps its label.
    flow.Prompt = "renamed";
    notify(currentKey);
    EXPECT_NE(curve(0).Label(), "renamed");
    EXPECT_EQ(archive().samples(currentKey).size(), 1u);
}

TEST_F(ctlArchivTest, LanguageAndParameterSetRefreshTheCurves) {
    open(archiv);
    const std::string english = curve(1).Label();
    ASSERT_TRUE(dtm->SetLanguage(1031));
    EXPECT_EQ(control().languageId(), 1031);
    EXPECT_EQ(curve(1).Label(), at(currentKey).Prompt);
    EXPECT_NE(curve(1).Label(), english);
    EXPECT_EQ(control().ctlTrend().XScText(0), text("keys", "ctlDTMArchive_ctlTrend_ScaleX"));
    // A data set loaded: the curves follow their elements, then the control its ranges.
    at(flowKey).Prompt = "loaded";
    at("observe_flow_urv").TransientValue = vb::Variant(40.0f);
    at("observe_flow_lrv").TransientValue = vb::Variant(-5.0f);
    context().get_DataSet().BeginUpdate();
    context().get_DataSet().EndUpdate();
    EXPECT_EQ(curve(0).Label(), "loaded");
    EXPECT_EQ(control().ctlTrend().CurveRangeMax(0), 40.0);
    EXPECT_EQ(control().ctlTrend().CurveRangeMin(0), -5.0);
}

// A window of the tests' own that reads the observation's flow and current cyclically, as the
// observation window does.
std::span<const dtm::LayoutItem> observingLayout() {
    using namespace dtm::layout;
    static constexpr std::array items{
        control(Kind::CheckBox, "chkCycle", onWindow),
        paramSite(),
    };
    return items;
}
const dtm::WindowTraits observingTraits{
    .className = "ctlObservingTest", .layout = &observingLayout, .transactionGroup = true};
constexpr std::array<std::string_view, 2> observedKeys{"UC001_observe/", "CMD002/"};

class ObservingWindow final : public dtm::WindowSkeleton, public kpm::IPrivateProcess {
public:
    ObservingWindow()
        : WindowSkeleton(observingTraits), chkCycle(ui::controlOf<ui::CheckBox>(*this, "chkCycle")),
          reading(*this, *this, {observedKeys, "CMD002/"}, chkCycle) {}
    void OnProcessProgress(const std::string&, const vb::Variant&) override {}
    void OnProcessFinished(const std::string& InvokeId, const vb::Variant& ExtraData) override {
        reading.finished(InvokeId, ExtraData);
    }

    ui::CheckBox& chkCycle;
    dtm::CyclicReading reading;

private:
    bool cleanUp() override {
        chkCycle.Value(ui::vbUnchecked);
        ctlParamSite1().Terminate();
        terminateTransactionGroup();
        return true;
    }
};

TEST_F(ctlArchivTest, ValuesReadCyclicallySurviveTheWindowAndASavedProject) {
    goOnline();
    open(archiv);
    ObservingWindow observing;
    ASSERT_TRUE(observing.Init("11", kpm::buildFunctionCall(11, std::nullopt), frameDtm()));
    observing.chkCycle.Value(ui::vbChecked);
    runFor(500ms);
    observing.chkCycle.Value(ui::vbUnchecked);
    loop.runUntilIdle();
    ASSERT_TRUE(observing.PrepareToRelease());
    EXPECT_TRUE(presenter.shown.empty());

    const std::vector<kpm::ArchiveData::Sample> flows = archive().samples(flowKey);
    const std::vector<kpm::ArchiveData::Sample> currents = archive().samples(currentKey);
    ASSERT_GE(currents.size(), 3u);
    ASSERT_GE(flows.size(), 1u);
    EXPECT_EQ(currents.back().value,
              vb::CDbl(at(currentKey).TransientValue, vb::Locale::english()));
    EXPECT_EQ(currents.back().unit, at(currentKey).UnitString(context()));
    EXPECT_EQ(flows.back().value, vb::CDbl(at(flowKey).TransientValue, vb::Locale::english()));
    EXPECT_EQ(control().ctlTrend().points(1).size(), currents.size());

    // The window closes; the archive stays and goes into the project with the instance.
    ASSERT_TRUE(archiv.PrepareToRelease());
    const kpm::ArchiveData kept = archive();
    const std::filesystem::path file = folder.path() / "project.txt";
    {
        frame::ProjectStore store(file);
        frame::ProjectPropertyBag bag;
        dtm->WriteProperties(bag);
        store.setInstance(systemTag, bag);
        store.save();
    }
    dtm->PrepareToRelease();
    loop.runUntilIdle();
    frame::ProjectStore store(file);
    ASSERT_TRUE(store.load());
    create();
    ASSERT_TRUE(dtm->Environment(systemTag, &container));
    dtm->ReadProperties(*store.findInstance(systemTag));
    ASSERT_TRUE(dtm->SetLanguage(1033));
    EXPECT_EQ(archive(), kept);
    EXPECT_TRUE(presenter.errors.empty());
    dtm::ctlArchiv reopened;
    open(reopened);
    EXPECT_EQ(reopened.ctlDTMArchive1().ctlTrend().points(1).size(), currents.size());
    reopened.PrepareToRelease();
}

TEST_F(ctlArchivTest, AProjectEntryThatIsNoArchiveIsReportedAndTheInstanceLoads) {
    archive().addSample(flowKey, vb::Date{45500.5}, 1.0, "m3/h");
    kpm::MemoryPropertyBag bag;
    dtm->WriteProperties(bag);
    bag.WriteProperty(std::string(dtm::DTMState::archiveProperty),
                      vb::Variant(std::string("archive 1\ncurve x\n")), vb::Variant());
    const vb::Variant tag = at("~/Tag").TransientValue;
    create();
    ASSERT_TRUE(dtm->Environment(systemTag, &container));
    dtm->ReadProperties(bag);
    EXPECT_TRUE(archive().empty());
    ASSERT_EQ(presenter.errors.size(), 1u);
    EXPECT_NE(presenter.errors[0].find("archive"), std::string::npos);
    EXPECT_EQ(at("~/Tag").TransientValue, tag);
}

} // namespace
} // namespace screentest
