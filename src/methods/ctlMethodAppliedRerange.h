#pragma once

#include "methods/DeviceMethodWindow.h"

namespace ui {
class ComboBox;
class Timer;
} // namespace ui

namespace dtm {

// The applied rerange method, embedded in the online parameterization window: measures the
// applied flow (command 1), shows it with the output current at 100 %, and, when the user
// accepts it, has the device take it as its upper range value (command 36) and reads the range
// back (command 15) one second later. The user may also measure again or end without writing.
class ctlMethodAppliedRerange final : public DeviceMethodWindow, private MethodSteps {
public:
    ctlMethodAppliedRerange();

    // The three choices of step 3: accept, measure again, end.
    ui::ComboBox& cbapplied_rerange;
    // The one-shot delay of 1000 ms before the read-back.
    ui::Timer& Timer1;

private:
    enum Group : std::size_t { cmd1 = 0, cmd15 = 1, cmd36 = 2, groupCount };

    void cmdOk_Click() override;
    void cmdCancel_Click() override;
    void afterInit() override;
    std::string stepText(int16_t step, std::string text) override;
    void stepEntered(int16_t step) override;
    void completed(std::size_t index, const std::string& InvokeId,
                   const vb::Variant& ExtraData) override;

    void SendCmd1();
    void SendCmd15();
    void SendCmd36();
    void Timer1_Timer();
    // A value as the step texts show it: the general number format of the user's locale.
    std::string valueText(const vb::Variant& value) const;
};

} // namespace dtm
