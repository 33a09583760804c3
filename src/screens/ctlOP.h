#pragma once

#include "interfaces/kpm/IPrivateProcess.h"
#include "screens/PollingAddressWrite.h"
#include "screens/WindowSkeleton.h"

#include <memory>
#include <string>

namespace dtm {

// The offline parameterization window (function id 10): the configurable parameters of the
// device instance's data set on three nested tab sets, edited without a device. Beyond the
// common frame it shows or hides five frames by the configuration and writes a new HART
// polling address (command 6), its only device action; it opens no connection of its own.
class ctlOP final : public WindowSkeleton, public kpm::IPrivateProcess {
public:
    ctlOP();
    ~ctlOP() override;

    // The write of the polling address edited in the "~/Address" control (user level 2).
    void cmdWritePolAddress_Click();
    // The process id of the running command 6; "" while none runs.
    const std::string& cmd6ProcessId() const { return m_addressWrite.processId(); }

    // IPrivateProcess
    void OnProcessProgress(const std::string& InvokeId, const vb::Variant& ExtraData) override;
    // The end of the command 6 that this window started (its id compared exactly).
    void OnProcessFinished(const std::string& InvokeId, const vb::Variant& ExtraData) override;

private:
    void setOwnCaptions(kpm::DTMContext& context) override;
    void afterParameterChanged(kpm::IPrivateDataElement& element) override;
    void afterParameterSetChanged() override;
    void onTerminate() override;
    // The frames that depend on the configuration: pulse output P2, the two trip points and
    // the two frames of the range value.
    void UpdateGroupVisibility();

    PollingAddressWrite m_addressWrite;
};

} // namespace dtm
