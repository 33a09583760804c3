#pragma once

#include "methods/DeviceMethodWindow.h"

namespace ui {
class ctlParameter;
} // namespace ui

namespace dtm {

// The loop test, embedded in the force window: fixes the device's output at the value that the
// user enters in percent (command 66), keeps it there until the user enters another value or
// ends the test, and then releases it (command 66 with a level that is not a number).
//
// A release that cannot be started (the transfer does not start) leaves the method in the step
// that Cancel came from, fixed or entering a value, so that Cancel can try again: the release
// step offers no button and no completion would ever leave it.
class ctlMethodTestRange final : public DeviceMethodWindow, private MethodSteps {
public:
    ctlMethodTestRange();

    // The value entry ("CC066/value"), shown in step 2.
    ui::ctlParameter& valueControl;

private:
    // In the order the completions ask them.
    enum Group : std::size_t { unfix = 0, fix = 1, groupCount };

    void cmdOk_Click() override;
    void cmdCancel_Click() override;
    void completed(std::size_t index, const std::string& InvokeId,
                   const vb::Variant& ExtraData) override;

    // The value back to 0, in the element and in the entry, without a change notification.
    void resetValue();
    // Enters the release step and sends the release; back to the step it came from, with its
    // text, when the release does not start.
    void release();
    void FixOutputs();
    bool UnfixOutputs();
};

} // namespace dtm
