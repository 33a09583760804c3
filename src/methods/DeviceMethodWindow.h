#pragma once

#include "methods/MethodWindow.h"

#include "interfaces/kpm/IPrivateProcess.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kpm {
class TransactionGroup;
} // namespace kpm

namespace ui {
class ctlParameter;
} // namespace ui

namespace dtm {

class clsDataElement;

// The base of the four method windows that talk to the device: a method window with one
// transaction group per command path, created and given the context in InitControls and
// terminated in ExitControls, and the completion callback that hands a finished job to the
// method with the index of the group that owns it.
class DeviceMethodWindow : public MethodWindow, public kpm::IPrivateProcess {
public:
    ~DeviceMethodWindow() override;

    // IPrivateProcess: the progress is ignored; a completion goes to completed() for the first
    // group (in the method's order) that owns the job, else it is traced as " not found".
    void OnProcessProgress(const std::string& InvokeId, const vb::Variant& ExtraData) override;
    void OnProcessFinished(const std::string& InvokeId, const vb::Variant& ExtraData) override;

protected:
    // groupCount: the method's transaction groups (the count of its enum Group), asked in index
    // order at a completion.
    DeviceMethodWindow(const MethodTraits& method, std::size_t groupCount);

    // The method's completion of a job of group `index`; ExtraData is its result code.
    virtual void completed(std::size_t index, const std::string& InvokeId,
                           const vb::Variant& ExtraData) = 0;

    // The group of that index; nullptr outside InitControls to ExitControls.
    kpm::TransactionGroup* group(std::size_t index) const;
    // Sends the element of the key through the group (the engine's command sending); False,
    // after "error_during_connection", when the transfer did not start.
    bool send(std::size_t index, const std::string& key, const SendOptions& options,
              const std::string& procedure);
    // An element of the instance's data set.
    clsDataElement& item(const std::string& key) const;
    // Notifies a change of the element that the method made.
    void notifyChanged(clsDataElement& element) const;
    // Whether the value that the user typed into the entry is the one to send with the
    // element of the key. An edit in progress is committed first, as leaving the field would
    // commit it. Refused when the entry's text does not convert, fails the element's input
    // check, or is not what the element holds (an edit left without taking it): then the
    // message "entry_not_accepted" says why, and nothing may be sent; the step stays, so that
    // the user can correct the entry.
    bool entryAccepted(const ui::ctlParameter& entry, const std::string& key);

    void setUpControls() override;
    void terminateGroups() override;

private:
    std::size_t m_groupCount;
    std::vector<std::unique_ptr<kpm::TransactionGroup>> m_groups;
};

// The text with every occurrence of placeholder replaced by value (case-sensitive).
std::string replaceAll(std::string text, std::string_view placeholder, std::string_view value);

} // namespace dtm
