#pragma once

#include "interfaces/kpm/IPrivateProcess.h"
#include "screens/CharacteristicPoints.h"
#include "screens/CyclicReading.h"
#include "screens/WindowSkeleton.h"

#include <string>

namespace ui {
class DrawingSurface;
}

namespace dtm {

// The characteristic window (function id 16): the output current of current output AO1 over
// the flow, drawn from the device instance's configuration over help lines for the 0 %, 100 %,
// maximum and error currents and zero flow, with the five parameters behind it shown display
// only. On request it reads the present flow and output current once from the device and marks
// that operating point with a red circle, which lasts until the next redraw.
//
// A configuration that cannot be drawn (a sensor limit of 0, a value that is no number, points
// that overflow) leaves the chart empty; the window stays usable and reports nothing, since
// nothing is wrong with the data set.
class ctlCharacteristic final : public WindowSkeleton, public kpm::IPrivateProcess {
public:
    ctlCharacteristic();
    ~ctlCharacteristic() override;

    // The redraw: also run by the focus and paint events, the check box and a successful read
    // of the measured point.
    void cmdRefresh_Click();
    // Starts the one-shot read of the measured point.
    void cmdGetMeasuredValue_Click();

    // IPrivateProcess
    void OnProcessProgress(const std::string& InvokeId, const vb::Variant& ExtraData) override;
    // The end of the measured-point read.
    void OnProcessFinished(const std::string& InvokeId, const vb::Variant& ExtraData) override;

    // The inspecting side: the variables and points of the last redraw.
    const screens::CharacteristicVars& vars() const { return m_vars; }
    const screens::CharacteristicPoints& points() const { return m_points; }
    ui::DrawingSurface& Picture1() const;

private:
    void setOwnCaptions(kpm::DTMContext& context) override;
    bool cleanUp() override;
    void onTerminate() override;

    void UserControl_GotFocus();
    void UserControl_Paint();
    void checkExtRangeChange_Click();

    // Reads the calculation variables from the data set; a value that cannot be taken (not a
    // number, out of its type's range) or a sensor limit of 0 makes the chart undrawable.
    void UpdateVarsForCalc();
    void CalculatePoints();
    void ProofCheckBoxVisibility();
    void DrawHelpLines();
    void CombinePoints();
    void AutoRangeIndication();
    void SetCharacteristicParamsReadOnly();
    // Whether the chart can be drawn from the variables and points of this redraw.
    bool chartDrawable() const;
    bool X() const;

    screens::CharacteristicVars m_vars;
    screens::CharacteristicPoints m_points;
    bool m_drawable = false;
    // The one-shot read of the measured point.
    CyclicReading m_measuredRead;
};

} // namespace dtm
