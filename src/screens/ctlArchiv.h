#pragma once

#include "screens/WindowSkeleton.h"

namespace ui {
class ctlDTMArchive;
}

namespace dtm {

// The archive window (function id 17): hosts the archive control, set up with two curves (the
// measured flow and the current of current output 1) over the device instance's archive object,
// and keeps the curves' labels and units, the control's language and its enabled state in step
// with the data set. It reads nothing from the device itself.
class ctlArchiv final : public WindowSkeleton {
public:
    ctlArchiv();
    ~ctlArchiv() override;

    ui::ctlDTMArchive& ctlDTMArchive1() const;

private:
    void setUpControls() override;
    void setOwnCaptions(kpm::DTMContext& context) override;
    bool cleanUp() override;
    void afterParameterChanged(kpm::IPrivateDataElement& element) override;
    void afterParameterSetChanged() override;
    void setOwnControlsEnabled(bool bEnable) override;

    // Builds the curves and initialises the archive control.
    void InitArchive();
    // Every curve's label and unit from its element.
    void UpdateZEVDTMArchiveCtrl();
    // The colours, lines and symbols of the two curves.
    void SetCurveColors();
};

} // namespace dtm
