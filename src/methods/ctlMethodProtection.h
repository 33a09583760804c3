#pragma once

#include "methods/DeviceMethodWindow.h"

namespace ui {
class ctlParameter;
} // namespace ui

namespace dtm {

// The write protection method, embedded in the online parameterization window: reads the
// device's protection state (command 15), lets the user choose the wanted state and, to switch
// the protection off, type the device password into a masked control, and writes both with
// command 150. The read runs before the method claims the one-method-at-a-time flag: step 1,
// and with it the claim, begins only when the read has succeeded.
class ctlMethodProtection final : public DeviceMethodWindow, private MethodSteps {
public:
    ctlMethodProtection();

    // The wanted state ("OY811/euryhrma_control"), shown in step 1.
    ui::ctlParameter& stateControl;
    // The password ("OY811/euryhrma"), masked, shown in step 3.
    ui::ctlParameter& passwordControl;

private:
    enum Group : std::size_t { cmd15 = 0, cmd150 = 1, groupCount };

    void cmdOk_Click() override;
    void cmdCancel_Click() override;
    void stepEntered(int16_t step) override;
    void completed(std::size_t index, const std::string& InvokeId,
                   const vb::Variant& ExtraData) override;

    void SendCmd15();
    void SendCmd150();
};

} // namespace dtm
