#pragma once

#include "methods/DeviceMethodWindow.h"

#include <cstdint>

namespace ui {
class ComboBox;
class Timer;
} // namespace ui

namespace dtm {

// The zero trim method, embedded in the online parameterization window: calibrates the zero
// point of the flow measurement either with command 43, sent 3 s after the user confirmed, or
// with the device's own calibration of command 151, started, polled every 500 ms until the
// device reports it finished (255), then stored or abandoned.
class ctlMethodZeroTrim final : public DeviceMethodWindow, private MethodSteps {
public:
    ctlMethodZeroTrim();

    // The kind of calibration, chosen in step 2: command 43 (entry 0) or command 151.
    ui::ComboBox& cbSelectMethod;
    // The one-shot waits: 3000 ms before command 43, 500 ms between two polls.
    ui::Timer& Timer1;

private:
    enum Group : std::size_t { cmd43 = 0, cmd151 = 1, groupCount };

    void cmdOk_Click() override;
    void cmdCancel_Click() override;
    void afterInit() override;
    std::string stepText(int16_t step, std::string text) override;
    void stepEntered(int16_t step) override;
    void completed(std::size_t index, const std::string& InvokeId,
                   const vb::Variant& ExtraData) override;

    void SendCmd43();
    // Puts the action code into the nParamIndex of "CC151", notifies it and sends "CC151".
    void SendCmd151(uint8_t action);
    void Timer1_Timer();
    // Arms Timer1 to fire once after the interval.
    void arm(int32_t milliseconds);
    void stopTimer();

    // The command element whose exchange failed last, for the text of step 9.
    std::string m_failedKey;
};

} // namespace dtm
