#include "kpm/RuntimeDataSet.h"

#include "base/Error.h"
#include "interfaces/kpm/ElementCodes.h"
#include "interfaces/kpm/IPrivateDataElement.h"
#include "interfaces/kpm/IPrivateDataModel.h"
#include "interfaces/kpm/IPrivateGUI.h"
#include "kpm/RuntimeGuiManager.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <iterator>

namespace kpm {

namespace {
constexpr int errObjectNotSet = 91;
constexpr int errKeyInUse = 457;

// A group's sequences stay in ascending order, each once.
void insertSequence(std::vector<uint64_t>& sequences, uint64_t sequence) {
    const auto at = std::lower_bound(sequences.begin(), sequences.end(), sequence);
    if (at == sequences.end() || *at != sequence) {
        sequences.insert(at, sequence);
    }
}

void eraseSequence(std::vector<uint64_t>& sequences, uint64_t sequence) {
    const auto at = std::lower_bound(sequences.begin(), sequences.end(), sequence);
    if (at != sequences.end() && *at == sequence) {
        sequences.erase(at);
    }
}
} // namespace

size_t RuntimeDataSet::IndexKey::hashOf(std::string_view key) noexcept {
    constexpr uint64_t multiplier = 0xff51afd7ed558ccdULL;
    const char* at = key.data();
    size_t left = key.size();
    uint64_t hash = 0x9e3779b97f4a7c15ULL * (left + 1);
    while (left >= 8) {
        uint64_t word = 0;
        std::memcpy(&word, at, 8);
        hash = (hash ^ word) * multiplier;
        hash ^= hash >> 32;
        at += 8;
        left -= 8;
    }
    if (left > 0) {
        // The last bytes: the last eight of a longer key, else the short key's own bytes.
        uint64_t word = 0;
        if (key.size() >= 8) {
            std::memcpy(&word, key.data() + key.size() - 8, 8);
        } else {
            for (size_t i = 0; i < left; ++i) {
                word = (word << 8) | static_cast<unsigned char>(at[i]);
            }
        }
        hash = (hash ^ word) * multiplier;
    }
    hash ^= hash >> 29;
    hash *= 0xc4ceb9fe1a85ec53ULL;
    hash ^= hash >> 32;
    return static_cast<size_t>(hash);
}

RuntimeDataSet::RuntimeDataSet(DTMContext& context, RuntimeGuiManager& windows)
    : m_context(context), m_windows(windows) {}

DataSet::ElementPtr RuntimeDataSet::Item(const std::string& key) const {
    return ItemOf(key);
}

DataSet::ElementPtr RuntimeDataSet::ItemOf(std::string_view key) const {
    auto it = m_index.find(key);
    if (it == m_index.end()) {
        vb::raise(vb::errInvalidProcedureCall,
                  "The data set holds no element \"" + std::string(key) + "\".");
    }
    return it->second->second.element;
}

bool RuntimeDataSet::Contains(const std::string& key) const {
    return m_index.contains(key);
}

std::string RuntimeDataSet::groupOf(const std::string& key) const {
    if (auto exception = m_groupExceptions.find(key); exception != m_groupExceptions.end()) {
        return exception->second;
    }
    if (key.size() < 2) {
        return {};
    }
    const size_t slash = key.rfind('/', key.size() - 2);
    return slash == std::string::npos ? std::string() : key.substr(0, slash + 1);
}

void RuntimeDataSet::Add(ElementPtr element) {
    if (!element) {
        vb::raise(errObjectNotSet, "No element to add to the data set.");
    }
    // The entry is filed first so that the index keys the entry's own text with one lookup; a key
    // in use takes it out again.
    const uint64_t sequence = m_nextSequence;
    std::string key = element->get_Name();
    std::string group = groupOf(key);
    const auto entry = m_entries.emplace_hint(
        m_entries.end(), sequence, Entry{std::move(key), std::move(group), std::move(element)});
    if (!m_index.try_emplace(entry->second.key, entry).second) {
        const std::string inUse = std::move(entry->second.key);
        m_entries.erase(entry);
        vb::raise(errKeyInUse, "The data set already holds an element \"" + inUse + "\".");
    }
    // Every sequence is larger than all before it: each one goes to the end of its lists.
    ++m_nextSequence;
    m_byElement.try_emplace(entry->second.element.get(), entry);
    // Consecutive elements mostly share their group.
    const std::string& filedGroup = entry->second.group;
    if (m_lastGroup == nullptr || m_lastGroup->first != filedGroup) {
        m_lastGroup = &*m_groupMembers.try_emplace(filedGroup).first;
    }
    m_lastGroup->second.push_back(sequence);
    ++m_membershipVersion;
}

void RuntimeDataSet::SetGroupMembership(const std::string& memberKey, const std::string& groupKey) {
    m_groupExceptions[memberKey] = groupKey;
    if (auto it = m_index.find(memberKey); it != m_index.end()) {
        const uint64_t sequence = it->second->first;
        Entry& entry = it->second->second;
        eraseSequence(m_groupMembers[entry.group], sequence);
        entry.group = groupKey;
        insertSequence(m_groupMembers[groupKey], sequence);
    }
}

void RuntimeDataSet::Remove(const std::string& key) {
    auto it = m_index.find(key);
    if (it == m_index.end()) {
        return;
    }
    const auto entry = it->second;
    if (auto members = m_groupMembers.find(entry->second.group); members != m_groupMembers.end()) {
        eraseSequence(members->second, entry->first);
    }
    if (auto byElement = m_byElement.find(entry->second.element.get());
        byElement != m_byElement.end() && byElement->second == entry) {
        m_byElement.erase(byElement);
    }
    m_index.erase(it);
    m_entries.erase(entry);
    ++m_membershipVersion;
}

void RuntimeDataSet::Clear() {
    m_index.clear();
    m_byElement.clear();
    m_entries.clear();
    m_lastGroup = nullptr;
    m_groupMembers.clear();
    m_groupExceptions.clear();
    ++m_membershipVersion;
}

int32_t RuntimeDataSet::Count() const {
    return static_cast<int32_t>(m_entries.size());
}

std::vector<DataSet::ElementPtr> RuntimeDataSet::Elements() const {
    std::vector<ElementPtr> elements;
    elements.reserve(m_entries.size());
    for (const auto& [sequence, entry] : m_entries) {
        elements.push_back(entry.element);
    }
    return elements;
}

std::vector<DataSet::ElementPtr> RuntimeDataSet::GroupItems(const std::string& groupKey) const {
    std::vector<ElementPtr> members;
    const auto filed = m_groupMembers.find(groupKey);
    const auto node = m_index.find(groupKey);
    const bool nodeFiled = node != m_index.end();
    if (filed == m_groupMembers.end()) {
        if (nodeFiled) {
            members.push_back(node->second->second.element);
        }
        return members;
    }
    members.reserve(filed->second.size() + 1);
    // The node keyed groupKey takes its place in the data set's order among its members.
    bool nodePlaced = !nodeFiled || std::binary_search(filed->second.begin(), filed->second.end(),
                                                       node->second->first);
    // A group's members mostly follow each other in the data set: the entry after the last
    // member is tried before the member is looked up.
    auto next = m_entries.end();
    for (const uint64_t sequence : filed->second) {
        if (!nodePlaced && node->second->first < sequence) {
            members.push_back(node->second->second.element);
            nodePlaced = true;
        }
        auto member =
            next != m_entries.end() && next->first == sequence ? next : m_entries.find(sequence);
        members.push_back(member->second.element);
        next = std::next(member);
    }
    if (!nodePlaced) {
        members.push_back(node->second->second.element);
    }
    return members;
}

template <typename ModelCall, typename WindowCall>
void RuntimeDataSet::processChange(ModelCall modelCall, WindowCall windowCall) {
    m_modified = true;
    std::exception_ptr failure;
    if (m_dataModel != nullptr) {
        try {
            modelCall(*m_dataModel);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // With no window open there is nobody to call.
    if (m_windows.HasOpenGUIs()) {
        m_windows.forEachWindow(windowCall);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void RuntimeDataSet::NotifyParameterChanged(IPrivateDataElement& element, const std::string&) {
    // The rules may take the element out of the data set while its change is processed.
    ElementPtr keepAlive;
    if (auto byElement = m_byElement.find(&element); byElement != m_byElement.end()) {
        keepAlive = byElement->second->second.element;
    } else if (auto it = m_index.find(element.get_Name()); it != m_index.end()) {
        const ElementPtr& filed = it->second->second.element;
        if (filed.get() == &element) {
            keepAlive = filed;
        }
    }
    processChange([&](IPrivateDataModel& model) { model.DataChanged(element, m_context); },
                  [&](IPrivateGUI& window) {
                      if (m_updates == 0) {
                          window.ParameterChanged(element);
                      }
                  });
}

void RuntimeDataSet::put_DataSetState(DataSetState state) {
    m_state = state;
    if (state == DataSetState::dssCreated) {
        for (const ElementPtr& element : Elements()) {
            element->InitNew("", m_context);
        }
    }
}

void RuntimeDataSet::LeaveUserEdit() {
    if (m_userEdits > 0) {
        --m_userEdits;
    }
}

void RuntimeDataSet::LeaveDeviceResponse() {
    if (m_deviceResponses > 0) {
        --m_deviceResponses;
    }
}

void RuntimeDataSet::EndUpdate() {
    if (m_updates == 0 || --m_updates > 0) {
        return;
    }
    processChange([&](IPrivateDataModel& model) { model.DataSetChanged(m_context); },
                  [](IPrivateGUI& window) { window.ParameterSetChanged(); });
}

void RuntimeDataSet::OnChildParameterChanged(const std::string&) {}

void RuntimeDataSet::OnLockDataSet(const std::string&, const std::string&) {
    m_windows.setLocked(true);
}

void RuntimeDataSet::OnParameterChanged(const std::string&, const std::string&) {}

bool RuntimeDataSet::OnUnlockDataSet(const std::string&, const std::string&) {
    m_windows.setLocked(false);
    return true;
}

void markInputCheck(DTMContext& context, IPrivateDataElement& element) {
    const int32_t inputError =
        element.CalcParamErrorFlags(context, element.get_TransientValue()) & sfInputErrorMask;
    element.put_StatusFlags((element.get_StatusFlags() & ~sfInputErrorMask) | inputError);
}

} // namespace kpm
