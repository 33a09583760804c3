/*
 * Fills the archive control with two curves described by one constant table and keeps their labels
 * and units current. Set-up colours the trend, builds the curve objects from the data set's
 * elements and hands them to the control together with the archive kept in the instance's
 * DTMState. From then on the control's own curve collection is the shared state, which the caption
 * pass and the change hooks walk. A change updates the curves first and is then passed on to the
 * control.
 */
#include "screens/ctlArchiv.h"

#include "core/DTMState.h"
#include "datamodel/clsDataElement.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/DataSet.h"
#include "interfaces/kpm/IPrivateDataElement.h"
#include "kpm/ArchiveData.h"
#include "screens/layouts/WindowLayouts.h"
#include "services/Texts.h"
#include "ui/Archive.h"
#include "ui/Trend.h"
#include "ui/ctlParamSite.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace dtm {

namespace {

const WindowTraits ctlArchivTraits{
    .className = "ctlArchiv",
    .layout = &ctlArchivLayout,
    .headlineName = "ctlHeadline1",
    .refreshAtInit = false,
};

// One curve of the archive: its element, scale, ranges, command groups and look.
struct CurveSetup {
    // The data set key of the plotted value; the finished curve is filed under the name that this
    // element reports.
    std::string_view element;
    int16_t scaleIndex;
    std::array<double, 4> range;
    std::string_view rangeMaxElement; // "" for none
    // Looked up only when rangeMaxElement is set, so the two have to be given together.
    std::string_view rangeMinElement;
    std::array<std::string_view, 3> unitElements; // "" ends the list
    int32_t color;
    int16_t lineStyle;
    int16_t lineWidth;
    int16_t symbol;
};

// The position in this table is the curve index for both the curve object and the trend's pens, so
// a reorder moves data and colours together.
constexpr std::array<CurveSetup, 2> curveSetups{{
    {"observe_flow_value",
     0,
     {1000000, -1000000, 0, 0},
     "observe_flow_urv",
     "observe_flow_lrv",
     {"CMD148_observe/", "UC001_observe/", "UC015_observe/"},
     0xFF0000,
     0,
     2,
     -1},
    {"CMD002/AO1_analog_value", 1, {25, 0, 25, 0}, "", "", {"CMD002/", "", ""}, 0x808000, 0, 2, -1},
}};

} // namespace

ctlArchiv::ctlArchiv() : WindowSkeleton(ctlArchivTraits) {}

ctlArchiv::~ctlArchiv() = default;

ui::ctlDTMArchive& ctlArchiv::ctlDTMArchive1() const {
    return ui::controlOf<ui::ctlDTMArchive>(*this, "ctlDTMArchive1");
}

void ctlArchiv::setUpControls() {
    InitArchive();
}

void ctlArchiv::InitArchive() {
    trace("-InitArchive", "");
    // Works on the trend by index alone, so it can run before the curves exist.
    SetCurveColors();
    kpm::DTMContext& context = GetDTMContext();
    const kpm::DataSet& parameters = context.get_DataSet();
    ui::ArchiveCurves curves;
    for (std::size_t i = 0; i < curveSetups.size(); ++i) {
        const CurveSetup& setup = curveSetups[i];
        auto curve = std::make_shared<ui::ArchiveCurve>();
        curve->DataElement(parameters.Item(std::string(setup.element)));
        curve->ScaleIndex(setup.scaleIndex);
        curve->SetRange(setup.range[0], setup.range[1], setup.range[2], setup.range[3]);
        // The output current names no range elements and has just the fixed numbers given to
        // SetRange.
        if (!setup.rangeMaxElement.empty()) {
            curve->RangeMaxElement(parameters.Item(std::string(setup.rangeMaxElement)));
            curve->RangeMinElement(parameters.Item(std::string(setup.rangeMinElement)));
        }
        for (const std::string_view unitElement : setup.unitElements) {
            // Empty slots add nothing: the flow curve gets three command groups, the current curve
            // one.
            if (!unitElement.empty()) {
                curve->UnitElements().Add(parameters.Item(std::string(unitElement)), "");
            }
        }
        curve->CurveIndex(static_cast<int16_t>(i));
        curves.Add(curve, curve->DataElement()->get_Name());
    }
    ui::ctlDTMArchive& archive = ctlDTMArchive1();
    // The cast to a reference throws std::bad_cast when the state is of another type, so Init is
    // not reached without a proper archive.
    auto& state = dynamic_cast<DTMState&>(*context.get_State());
    archive.Initializing(true);
    archive.Init(context, curves, state.Archive);
    archive.Initializing(false);
}

// A curve and its Y scale get the same colour, so that they can be matched on screen.
void ctlArchiv::SetCurveColors() {
    ui::Trend& trend = ctlDTMArchive1().ctlTrend();
    for (std::size_t i = 0; i < curveSetups.size(); ++i) {
        const CurveSetup& setup = curveSetups[i];
        const auto index = static_cast<int16_t>(i);
        trend.CurveColor(index, setup.color);
        trend.YScForeColor(index, setup.color);
        trend.CurveLineStyle(index, setup.lineStyle);
        trend.CurveLineWidth(index, setup.lineWidth);
        trend.CurveSymbol(index, setup.symbol);
    }
    trace("-SetCurveColors", "");
}

// Labels and units are reread here too, so a caption pass brings them up to date without a data
// change.
void ctlArchiv::setOwnCaptions(kpm::DTMContext& context) {
    UpdateZEVDTMArchiveCtrl();
    int32_t language = languageId();
    ctlDTMArchive1().SetLanguage(language);
    ctlDTMArchive1().ctlTrend().XScText(
        0, GetText(context, "keys", "ctlDTMArchive_ctlTrend_ScaleX", "text"));
}

void ctlArchiv::UpdateZEVDTMArchiveCtrl() {
    trace("-UpdateZEVDTMArchiveCtrl", "");
    kpm::DTMContext& context = GetDTMContext();
    for (const ui::ArchiveCurves::CurvePtr& curve : ctlDTMArchive1().Curves()) {
        // Looked up by name in the present data set; the concrete clsDataElement is what carries
        // Prompt and UnitString.
        const std::shared_ptr<clsDataElement> source =
            element(context.get_DataSet(), curve->DataElement()->get_Name());
        curve->Label(source->Prompt);
        curve->Unit(source->UnitString(context));
    }
}

// An element that no curve plots, such as a command group, changes no label here but still reaches
// the control's ParameterChanged.
void ctlArchiv::afterParameterChanged(kpm::IPrivateDataElement& changed) {
    kpm::DTMContext& context = GetDTMContext();
    const std::string name = changed.get_Name();
    for (const ui::ArchiveCurves::CurvePtr& curve : ctlDTMArchive1().Curves()) {
        if (curve->DataElement()->get_Name() == name) {
            clsDataElement& source = element(changed);
            curve->Label(source.Prompt);
            curve->Unit(source.UnitString(context));
        }
    }
    ctlDTMArchive1().ParameterChanged(changed);
}

void ctlArchiv::afterParameterSetChanged() {
    // The curves carry their new texts before the control reacts to the new set.
    UpdateZEVDTMArchiveCtrl();
    ctlDTMArchive1().ParameterSetChanged();
}

void ctlArchiv::setOwnControlsEnabled(bool bEnable) {
    ctlDTMArchive1().Enable(bEnable);
}

bool ctlArchiv::cleanUp() {
    ctlDTMArchive1().Terminate();
    ctlParamSite1().Terminate();
    return true;
}

} // namespace dtm
