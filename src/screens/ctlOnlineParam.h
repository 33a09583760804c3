#pragma once

#include "interfaces/kpm/IPrivateProcess.h"
#include "screens/PollingAddressWrite.h"
#include "screens/WindowSkeleton.h"

#include <cstdint>
#include <string>

namespace dtm {

class IDDMethod;

// The online parameterization window (function id 14): the work on a connected device. It
// embeds three device methods (write protection, applied rerange and zero trim, created by
// their ProgIDs), downloads the parameters edited online in one go, stops and resumes the
// totalizers (command 136), runs the master reset (command 42) and writes a new polling address
// (command 6). Edits mark the element, or the written command group holding it, for the next
// download; the download's end clears every mark. The page of a running method cannot be left.
class ctlOnlineParam final : public WindowSkeleton, public kpm::IPrivateProcess {
public:
    ctlOnlineParam();
    ~ctlOnlineParam() override;

    void cmdDownloadChanges_Click();
    void cmdResumeTotals_Click();
    void cmdStopTotals_Click();
    void ExecMasterReset_Click();
    void cmdWritePolAddress_Click();
    // A parameter control of the window reported an edit, after its link handled it.
    void MarkForDownload(int32_t Index);

    // The running operations' process ids; "" while none runs.
    const std::string& downloadProcessId() const { return m_DownloadProcessId; }
    const std::string& cmd136ProcessId() const { return m_Cmd136ProcessId; }
    const std::string& cmd6ProcessId() const { return m_addressWrite.processId(); }
    // The window opened the device connection itself.
    bool connected() const { return m_bConnected; }

    // IPrivateProcess: the download, the two commands and the master reset's job, told apart
    // by their ids; ignored while the window is not initialised.
    void OnProcessProgress(const std::string& InvokeId, const vb::Variant& ExtraData) override;
    void OnProcessFinished(const std::string& InvokeId, const vb::Variant& ExtraData) override;

private:
    void setOwnCaptions(kpm::DTMContext& context) override;
    bool cleanUp() override;
    void onTerminate() override;

    void SendCmd136(int32_t request);
    void SSTab1_Click(int16_t PreviousTab);
    // The embedded method window of that name; nullptr while it is not there.
    IDDMethod* method(const char* name);
    bool methodRuns(const char* name);
    // Selects the tab again with the message that its method runs.
    void keepTab(int16_t tab);

    std::string m_DownloadProcessId;
    std::string m_Cmd136ProcessId;
    bool m_bConnected = false;
    PollingAddressWrite m_addressWrite;
};

} // namespace dtm
