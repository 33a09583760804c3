/*
 * Connects a method window to its transaction groups: it creates them, sends commands through them
 * and routes each finished job back to the method. A job started by send() comes back through
 * OnProcessFinished, which finds the owning group and calls completed() with its index. The groups
 * exist only between setUpControls() and terminateGroups(), and send() may be called only in that
 * span. entryAccepted() is the check on a typed value before the method sends it.
 */
#include "methods/DeviceMethodWindow.h"

#include "datamodel/clsDataElement.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/DataSet.h"
#include "kpm/TransactionGroup.h"
#include "screens/clsParamLink.h"
#include "ui/ctlParamSite.h"
#include "ui/ctlParameter.h"

#include <utility>

namespace dtm {

DeviceMethodWindow::DeviceMethodWindow(const MethodTraits& method, std::size_t groupCount)
    : MethodWindow(method), m_groupCount(groupCount) {}

// Defined here because the header only forward-declares TransactionGroup, and destroying the
// unique_ptr members needs the complete type.
DeviceMethodWindow::~DeviceMethodWindow() = default;

void DeviceMethodWindow::OnProcessProgress(const std::string& /*InvokeId*/,
                                           const vb::Variant& /*ExtraData*/) {}

void DeviceMethodWindow::OnProcessFinished(const std::string& InvokeId,
                                           const vb::Variant& ExtraData) {
    // owningGroup() takes plain pointers, so the list only borrows the groups. After
    // terminateGroups() it is empty, and a late completion is then traced and dropped.
    std::vector<kpm::TransactionGroup*> groups;
    for (const auto& owned : m_groups) {
        groups.push_back(owned.get());
    }
    if (const std::optional<std::size_t> index = engine().owningGroup(groups, InvokeId)) {
        completed(*index, InvokeId, ExtraData);
    }
}

kpm::TransactionGroup* DeviceMethodWindow::group(std::size_t index) const {
    return index < m_groups.size() ? m_groups[index].get() : nullptr;
}

// The index must be below the group count and the key must name an element, since both results are
// dereferenced unchecked.
bool DeviceMethodWindow::send(std::size_t index, const std::string& key, const SendOptions& options,
                              const std::string& procedure) {
    return engine().sendCommand(*group(index), item(key), options, this, procedure);
}

clsDataElement& DeviceMethodWindow::item(const std::string& key) const {
    return *element(GetDTMContext().get_DataSet(), key);
}

void DeviceMethodWindow::notifyChanged(clsDataElement& element) const {
    GetDTMContext().get_DataSet().NotifyParameterChanged(element, "");
}

bool DeviceMethodWindow::entryAccepted(const ui::ctlParameter& entry, const std::string& key) {
    kpm::DTMContext& context = GetDTMContext();
    // Must come before the element is read below: committing the edit can change its
    // TransientValue.
    ctlParamSite1().ValidateParameters();
    const clsDataElement& element = item(key);
    const vb::Locale& locale = context.get_Locale();
    const vb::Variant typed = element.GetTypedValue(entry.get_Value(), locale);
    // A null value means that the text did not convert, so the input check runs only on a
    // converted value.
    const int32_t inputError =
        typed.isNull() ? kpm::sfInvalidValue
                       : element.CalcParamErrorFlags(context, typed) & kpm::sfInputErrorMask;
    // Valid input alone is not enough: the command sends the element, so the element must already
    // hold what the field shows.
    if (inputError == 0 && clsParamLink::ValuesEqual(typed, element.TransientValue, locale)) {
        return true;
    }
    const std::string why = inputError != 0 ? InputErrorTip(context, element, inputError)
                                            : engine().text("methods", "entry_not_taken");
    context.MsgBox(replaceAll(engine().text("methods", "entry_not_accepted"), "<RESERVED>", why),
                   48);
    engine().trace("cmdOk_Click", "Entry of " + key + " not accepted, nothing sent");
    return false;
}

void DeviceMethodWindow::setUpControls() {
    // A repeated set-up starts from an empty list, so the indexes keep matching the method's
    // groups.
    m_groups.clear();
    for (std::size_t i = 0; i < m_groupCount; ++i) {
        auto created = std::make_unique<kpm::TransactionGroup>();
        created->Init(GetDTMContext());
        m_groups.push_back(std::move(created));
    }
}

// Every group is terminated before the first one is destroyed.
void DeviceMethodWindow::terminateGroups() {
    for (const auto& owned : m_groups) {
        owned->Terminate();
    }
    m_groups.clear();
}

std::string replaceAll(std::string text, std::string_view placeholder, std::string_view value) {
    // find() matches an empty placeholder at every position, so the loop below would not end.
    if (placeholder.empty()) {
        return text;
    }
    // The search resumes behind the inserted text, so a value that contains the placeholder is not
    // replaced again: "X" by "XX" in "aXb" gives "aXXb" and stops.
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size())) {
        text.replace(at, placeholder.size(), value);
    }
    return text;
}

} // namespace dtm
