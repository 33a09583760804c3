/*
 * Drives the archive window against a device instance of the fixture. A value reaches an element's
 * TransientValue, a notify or a running observation window announces it, and the window's control
 * turns it into a sample of the ArchiveData that hangs on the instance's DTMState and draws it as
 * a curve point. Because the samples belong to the instance and not to the window, they outlive
 * both windows and travel through the instance's property bag into a project file and back.
 * Windows have to be initialised before use and released before the fixture or the instance goes.
 */
#include "ReadingFixture.h"

#include "base/Convert.h"
#include "base/DateTime.h"
#include "core/DTMState.h"
#include "frame/ProjectStore.h"
#include "interfaces/fdt/IPersistPropertyBag.h"
#include "interfaces/kpm/DataSet.h"
#include "interfaces/kpm/ElementCodes.h"
#include "kpm/ArchiveData.h"
#include "kpm/FdtDocuments.h"
#include "kpm/MemoryPropertyBag.h"
#include "kpm/RuntimeContext.h"
#include "os/Clock.h"
#include "screens/ctlArchiv.h"
#include "screens/ctlObserve.h"
#include "ui/Archive.h"
#include "ui/Controls.h"
#include "ui/Trend.h"

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace screentest {
namespace {

// These two keys also fix the curve numbers used below: the flow is curve 0, the current is curve
// 1.
constexpr const char* flowKey = "observe_flow_value";
constexpr const char* currentKey = "CMD002/AO1_analog_value";

// Holds one window but leaves its Init to the tests, so that a lock, a clock or a connection can
// be set up first.
class ctlArchivTest : public ReadingTest {
protected:
    // The window goes before the base fixture's own teardown. Some tests have released it by then
    // and others never opened it, so PrepareToRelease has to bear both a repeated call and a call
    // without Init.
    void TearDown() override {
        archiv.PrepareToRelease();
        ReadingTest::TearDown();
    }
    // Takes the window as an argument because one test opens a second one after a reload. A failed
    // assertion ends only this helper, and the calling test runs on.
    void open(dtm::ctlArchiv& window) {
        ASSERT_TRUE(window.Init("17", kpm::buildFunctionCall(17, std::nullopt), frameDtm()));
    }
    ui::ctlDTMArchive& control() { return archiv.ctlDTMArchive1(); }
    const ui::ArchiveCurve& curve(int32_t index) { return *control().Curves().Item(index); }
    // Looks the archive up in the current instance at each call. After create() it therefore names
    // the new instance's archive, and a test that compares across a reload must keep a copy, not
    // this reference.
    kpm::ArchiveData& archive() {
        return *dynamic_cast<dtm::DTMState&>(*context().get_State()).Archive;
    }
    // The project saved and loaded as the frame program does, through the instance's
    // persistence.
    void saveProject(const std::filesystem::path& file) {
        frame::ProjectStore store(file);
        frame::ProjectPropertyBag bag;
        // The bag is filled before it is moved into the store; after the move it must not be used
        // again.
        static_cast<fdt::IPersistPropertyBag&>(*dtm).WriteProperties(bag);
        store.setInstance(systemTag, std::move(bag));
        store.save();
    }
    // Replaces the fixture's instance with a new one fed from the file. The entry is checked for
    // null before it is dereferenced, the environment is set before the properties are read, and
    // the language comes last.
    void loadProject(const std::filesystem::path& file) {
        frame::ProjectStore store(file);
        ASSERT_TRUE(store.load());
        ASSERT_NE(store.findInstance(systemTag), nullptr);
        create();
        ASSERT_TRUE(dtm->Environment(systemTag, &container));
        static_cast<fdt::IPersistPropertyBag&>(*dtm).ReadProperties(*store.findInstance(systemTag));
        ASSERT_TRUE(dtm->SetLanguage(1033));
    }

    dtm::ctlArchiv archiv;
};

TEST_F(ctlArchivTest, theControlHoldsTheTwoCurvesSetUpBeforeItsInit) {
    open(archiv);
    ASSERT_TRUE(control().initialised());
    EXPECT_TRUE(control().initialisedWhileInitializing());
    EXPECT_FALSE(control().Initializing());
    // Compares pointers: the control works on the state's own archive, not on a copy of it.
    EXPECT_EQ(control().archive(), dynamic_cast<dtm::DTMState&>(*context().get_State()).Archive);
    struct Expected {
        const char* key;
        int16_t index;
        std::vector<std::string> unitElements;
        int32_t color;
    };
    // Colours carry blue in the high byte and red in the low byte, so 0xFF0000 is a blue curve.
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
        // Guards the label comparison above, which two empty strings would also pass.
        EXPECT_FALSE(curve(i).Label().empty());
        EXPECT_EQ(trend.CurveColor(i), e.color);
        EXPECT_EQ(trend.YScForeColor(i), e.color);
        EXPECT_EQ(trend.CurveLineStyle(i), 0);
        EXPECT_EQ(trend.CurveLineWidth(i), 2);
        EXPECT_EQ(trend.CurveSymbol(i), -1);
    }
    EXPECT_EQ(curve(0).RangeMaxElement()->get_Name(), "observe_flow_urv");
    EXPECT_EQ(curve(0).RangeMinElement()->get_Name(), "observe_flow_lrv");
    // The current has no element for its upper range, so the curve carries the fixed end 25.0,
    // whereas the flow curve follows the two range elements.
    EXPECT_EQ(curve(1).RangeMaxElement(), nullptr);
    EXPECT_EQ(curve(1).rangeMax(), 25.0);
    EXPECT_EQ(trend.XScText(0), text("keys", "ctlDTMArchive_ctlTrend_ScaleX"));
    EXPECT_EQ(control().languageId(), 1033);
    // Released, the control lets its curves go; the archive stays with the device instance.
    ASSERT_TRUE(archiv.PrepareToRelease());
    EXPECT_FALSE(control().initialised());
    EXPECT_NE(dynamic_cast<dtm::DTMState&>(*context().get_State()).Archive, nullptr);
}

TEST_F(ctlArchivTest, aLockDisablesTheSiteAndTheArchiveControlTogether) {
    // Locked before the window opens, so the first expectation shows that Init picks up an
    // existing lock without a LockStateChanged call.
    dtm->OnLockDataSet(systemTag, "Service");
    open(archiv);
    EXPECT_FALSE(control().Enabled());
    archiv.LockStateChanged(false);
    EXPECT_TRUE(control().Enabled());
    archiv.LockStateChanged(true);
    EXPECT_FALSE(control().Enabled());
}

TEST_F(ctlArchivTest, aChangeOfTheFlowRelabelsItsCurveBeforeTheControlRecordsIt) {
    open(archiv);
    dtm::clsDataElement& flow = at(flowKey);
    const std::string before = curve(0).Unit();
    flow.nUnit = 24; // l/s
    const std::string after = flow.UnitString(context());
    // If both units had the same text, the later comparisons with the new unit would prove
    // nothing.
    ASSERT_NE(after, before);
    // Set before the notify, which passes only the key; the value is taken from the element. 12.5
    // is exact in a float, so the sample can be compared without a tolerance.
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

TEST_F(ctlArchivTest, languageAndParameterSetRefreshTheCurves) {
    open(archiv);
    // Copied as a string, since the curve's label changes with the language below.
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
    // An empty update bracket is enough to trigger the refresh. The prompt and the two range
    // values above were written without a notify, so nothing else has announced them.
    context().get_DataSet().BeginUpdate();
    context().get_DataSet().EndUpdate();
    EXPECT_EQ(curve(0).Label(), "loaded");
    EXPECT_EQ(control().ctlTrend().CurveRangeMax(0), 40.0);
    EXPECT_EQ(control().ctlTrend().CurveRangeMin(0), -5.0);
}

// The elements that carry a mark of an edit: differing from their reference value or waiting
// for a download.
std::vector<std::string> editMarks(const kpm::DataSet& dataSet) {
    std::vector<std::string> keys;
    for (const auto& element : dataSet.Elements()) {
        // Either flag is enough. The keys keep the order of the data set, so two results can be
        // compared directly as vectors.
        if ((element->get_StatusFlags() & (kpm::sfChanged | kpm::sfPendingDownload)) != 0) {
            keys.push_back(element->get_Name());
        }
    }
    return keys;
}

TEST_F(ctlArchivTest, valuesReadInTheObservationSurviveBothWindowsAndASavedProject) {
    // A clock set by hand makes the sample times predictable: the first run records at 7:08:09,
    // the second at 7:08:10.
    auto wallClock = std::make_shared<os::ManualWallClock>(os::LocalDateTime{2024, 5, 6, 7, 8, 9});
    runtime().setWallClock(wallClock);
    goOnline();
    // The baseline is taken once online and before any recording, so marks that exist already are
    // not blamed on the archive.
    const std::vector<std::string> marked = editMarks(context().get_DataSet());
    open(archiv);
    dtm::ctlObserve observe;
    ASSERT_TRUE(observe.Init("11", kpm::buildFunctionCall(11, std::nullopt), frameDtm()));
    // The click starts the cyclic reading; the readings then arrive while runFor lets the time
    // pass.
    ASSERT_TRUE(ui::controlOf<ui::CheckBox>(observe, "chkCycle").userClick());
    runFor(300ms);
    wallClock->set({2024, 5, 6, 7, 8, 10});
    runFor(300ms);
    // Closing the observation stops its reading; the archive takes nothing more.
    const ui::Trend& observed = ui::controlOf<ui::Trend>(observe, "Trend1");
    // A copy taken before the release, so the comparison below does not depend on the trend of a
    // closed window.
    const std::deque<ui::TrendPoint> drawnCurrents = observed.points(1);
    ASSERT_TRUE(observe.PrepareToRelease());
    const std::size_t recorded = archive().samples(currentKey).size();
    runFor(300ms);
    EXPECT_EQ(archive().samples(currentKey).size(), recorded);
    EXPECT_TRUE(presenter.shown.empty());

    // The archive holds each current the observation read, one sample a reading, with its unit
    // and the local time of the reading.
    const std::vector<kpm::ArchiveData::Sample> currents = archive().samples(currentKey);
    const std::vector<kpm::ArchiveData::Sample> flows = archive().samples(flowKey);
    // Stops the test here if there are too few samples, since front() and back() below need a
    // filled vector.
    ASSERT_GE(currents.size(), 4u);
    ASSERT_GE(flows.size(), 1u);
    std::vector<double> sampled;
    for (const kpm::ArchiveData::Sample& sample : currents) {
        sampled.push_back(sample.value);
        EXPECT_EQ(sample.unit, at(currentKey).UnitString(context()));
    }
    std::vector<double> drawn;
    for (const ui::TrendPoint& point : drawnCurrents) {
        drawn.push_back(point.value);
    }
    // The observation draws a reading once it is complete; the one under way when it closed
    // had brought its current already.
    ASSERT_LE(drawn.size(), sampled.size());
    EXPECT_LE(sampled.size() - drawn.size(), 1u);
    EXPECT_EQ(std::vector<double>(sampled.begin(), sampled.begin() + std::ssize(drawn)), drawn);
    EXPECT_EQ(currents.front().time, vb::dateFromParts(2024, 5, 6, 7, 8, 9));
    EXPECT_EQ(currents.back().time, vb::dateFromParts(2024, 5, 6, 7, 8, 10));
    EXPECT_EQ(flows.back().value, vb::CDbl(at(flowKey).TransientValue, vb::Locale::english()));
    EXPECT_EQ(flows.back().unit, at(flowKey).UnitString(context()));
    // The archive window was open during the whole recording, so it has drawn one point for each
    // sample.
    EXPECT_EQ(control().ctlTrend().points(1).size(), currents.size());
    // Recording marks no element as edited; the readings left the data set modified, so the
    // frame is asked to save it.
    EXPECT_EQ(editMarks(context().get_DataSet()), marked);
    EXPECT_TRUE(context().get_DataSet().get_ModifiedState());

    // The archive window closes and the instance is released: the frame saves the project
    // through the instance's persistence when asked, as the frame program does.
    ASSERT_TRUE(archiv.PrepareToRelease());
    // A copy, because loadProject puts another instance behind archive().
    const kpm::ArchiveData kept = archive();
    const std::filesystem::path file = folder.path() / "project.dtmproj";
    // The action captures the local path by reference, so it is taken back further down while the
    // path still exists.
    container.setSaveAction([this, &file](const std::string&) { saveProject(file); });
    // The data set is still modified here, and the release is what leads to the save request.
    ASSERT_TRUE(dtm->PrepareToRelease());
    ASSERT_TRUE(container.heard("SaveRequest"));
    container.setSaveAction(nullptr);
    // Lets queued work run out before loadProject replaces the instance.
    loop.runUntilIdle();

    loadProject(file);
    EXPECT_EQ(archive(), kept);
    EXPECT_TRUE(presenter.errors.empty());

    // Opened again, the archive window draws every sample kept, and showing them leaves the
    // loaded data set unmodified.
    dtm::ctlArchiv reopened;
    // A second window on the new instance; the fixture's own window was opened on the old one and
    // is released already.
    open(reopened);
    std::vector<double> shown;
    for (const ui::TrendPoint& point : reopened.ctlDTMArchive1().ctlTrend().points(1)) {
        shown.push_back(point.value);
    }
    // The expected values were collected before the save, so this covers saving, loading and
    // drawing in one comparison.
    EXPECT_EQ(shown, sampled);
    EXPECT_EQ(reopened.ctlDTMArchive1().ctlTrend().points(0).size(), flows.size());
    EXPECT_FALSE(context().get_DataSet().get_ModifiedState());
    // A local window is not reached by TearDown and has to be released here.
    reopened.PrepareToRelease();
}

TEST_F(ctlArchivTest, aProjectWithAFullArchiveTakesItsShareOfTheProjectFileAndLoads) {
    // Every curve the archive keeps full, with the longest keys, units and numbers, of
    // characters that the project file escapes.
    for (std::size_t k = 0; k < kpm::ArchiveData::maxCurves; ++k) {
        // The leading number keeps the keys distinct. With a one-digit k such as 3 the key is "3"
        // followed by maxKeyLength - 1 quotes, exactly the longest allowed.
        const std::string key =
            std::to_string(k) + std::string(kpm::ArchiveData::maxKeyLength - 1, '"');
        const std::string unit(kpm::ArchiveData::maxUnitLength, '\\');
        for (std::size_t i = 0; i < archive().capacity(); ++i) {
            // Sevenths of a day and a negative 17-digit number with a three-digit exponent need
            // many characters as text. For i = 1 the time is 45500.142857... and the value about
            // -6.17e-301. Each sample must be accepted, or the archive would not be full.
            ASSERT_TRUE(archive().addSample(key, vb::Date{45500.0 + static_cast<double>(i) / 7.0},
                                            -1.2345678901234567e-300 / static_cast<double>(i + 1),
                                            unit));
        }
    }
    const kpm::ArchiveData kept = archive();
    const std::filesystem::path file = folder.path() / "project.dtmproj";
    saveProject(file);
    // The frame's limit holds sixteen such instances.
    EXPECT_LE(std::filesystem::file_size(file), frame::ProjectStore::maxFileSize / 16);
    loadProject(file);
    EXPECT_EQ(archive(), kept);
    EXPECT_TRUE(presenter.errors.empty());
}

TEST_F(ctlArchivTest, aProjectEntryThatIsNoArchiveIsReportedAndTheInstanceLoads) {
    archive().addSample(flowKey, vb::Date{45500.5}, 1.0, "m3/h");
    kpm::MemoryPropertyBag bag;
    // Writes a complete bag first; the next call then replaces only the archive entry, so any
    // other property remains readable.
    dtm->WriteProperties(bag);
    bag.WriteProperty(std::string(dtm::DTMState::archiveProperty),
                      vb::Variant(std::string("archive 1\ncurve x\n")), vb::Variant());
    // Copied from the old instance before create() replaces it.
    const vb::Variant tag = at("~/Tag").TransientValue;
    create();
    ASSERT_TRUE(dtm->Environment(systemTag, &container));
    dtm->ReadProperties(bag);
    EXPECT_TRUE(archive().empty());
    ASSERT_EQ(presenter.errors.size(), 1u);
    EXPECT_NE(presenter.errors[0].find("archive"), std::string::npos);
    // The tag still arrives from the same bag, so the bad archive entry did not stop the other
    // properties from loading.
    EXPECT_EQ(at("~/Tag").TransientValue, tag);
}

} // namespace
} // namespace screentest
