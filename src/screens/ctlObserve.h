#pragma once

#include "interfaces/kpm/Forward.h"
#include "interfaces/kpm/IPrivateProcess.h"
#include "screens/CyclicReading.h"
#include "screens/WindowSkeleton.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ui {
class CheckBox;
class Frame;
class Label;
class Scale;
class Trend;
} // namespace ui

namespace dtm {

class clsDataElement;

// The observation window (function id 11): the device's measured values, totalizers, outputs
// and control inputs on five pages, read cyclically while its check box is ticked, with the
// flow and the current of output AO1 drawn over time in a trend chart and the flow on a scale.
// Every completion, its own or not, failed or not, adds one point to both curves.
class ctlObserve final : public WindowSkeleton, public kpm::IPrivateProcess {
public:
    ctlObserve();
    ~ctlObserve() override;

    // IPrivateProcess
    void OnProcessProgress(const std::string& InvokeId, const vb::Variant& ExtraData) override;
    void OnProcessFinished(const std::string& InvokeId, const vb::Variant& ExtraData) override;

private:
    void setUpControls() override;
    void setOwnCaptions(kpm::DTMContext& context) override;
    bool cleanUp() override;
    void afterParameterChanged(kpm::IPrivateDataElement& element) override;
    void afterParameterSetChanged() override;

    void SSTab1_Click(int16_t PreviousTab);
    // Both curves record the points from the first reading on.
    void enableCurves();
    // One point on each curve with one time stamp, the scale following the flow range.
    void addTrendPoint();
    // Terminal A1 is either status output A1 or pulse output P2: the frame of its use shows.
    void UpdateTerminalA1Frames();
    // The chart time of the present local date and time.
    double now(kpm::DTMContext& context) const;
    // The flow axis label: the flow's prompt and unit.
    void setFlowAxisCaption(kpm::DTMContext& context);

    ui::CheckBox& m_chkCycle;
    ui::Trend& m_trend;
    ui::Scale& m_scale;
    // The frames that UpdateTerminalA1Frames shows and hides at every change.
    ui::Frame& m_digitalOutputA1;
    ui::Frame& m_analogOutputAO3;
    // The captions of the trend's flow and current axes.
    ui::Label& m_flowAxisLabel;
    ui::Label& m_currentAxisLabel;
    // The terminal type element as looked up in m_terminalA1Set; it stands for that data set's
    // element while the data set's membership stays at m_terminalA1Membership.
    std::shared_ptr<clsDataElement> m_terminalA1;
    const kpm::DataSet* m_terminalA1Set = nullptr;
    uint64_t m_terminalA1Membership = 0;
    CyclicReading m_reading;
};

} // namespace dtm
