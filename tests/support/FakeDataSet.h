/*
 * Keeps named elements in memory as a list searched by name, so that creation order is kept and
 * each lookup reads the elements' current names. Every change of the list's membership raises a
 * version number, which lets a caller notice additions and removals without comparing the lists.
 * Groups come from the key's path unless a group was recorded for that key. Change notifications
 * are logged first and then passed to a data model, but only after a test has set both a model and
 * a context.
 */
#pragma once

// A small in-memory data set and data element for tests that need a context but not the
// runtime's own data set. Header-only, so that every test executable that links the runtime
// interfaces can use it.

#include "base/Error.h"
#include "base/Variant.h"
#include "interfaces/kpm/DataSet.h"
#include "interfaces/kpm/IPrivateDataElement.h"
#include "interfaces/kpm/IPrivateDataModel.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// A data element that only holds what the runtime's interface reads and writes; the
// persistence and document operations answer True and do nothing.
class FakeElement : public kpm::IPrivateDataElement {
public:
    // The given value fills only the transient value; the persistent and device values start as
    // default variants until a test puts them.
    explicit FakeElement(std::string name, vb::Variant transientValue = {})
        : m_name(std::move(name)), m_transient(std::move(transientValue)) {}

    // The name is the key under which a data set finds the element. Renaming a filed element
    // therefore changes its key at once, with no check for duplicates, no new membership version,
    // and any recorded group left under the old name.
    void put_Name(const std::string& name) override { m_name = name; }
    std::string get_Name() const override { return m_name; }
    void put_ValueType(int32_t valueType) override { m_valueType = valueType; }
    int32_t get_ValueType() const override { return m_valueType; }
    void put_ValueTypeLength(int32_t length) override { m_valueTypeLength = length; }
    int32_t get_ValueTypeLength() const override { return m_valueTypeLength; }
    void put_StatusFlags(int32_t flags) override { m_statusFlags = flags; }
    int32_t get_StatusFlags() const override { return m_statusFlags; }
    void put_ElementMode(int32_t mode) override { m_elementMode = mode; }
    int32_t get_ElementMode() const override { return m_elementMode; }
    void put_TransientValue(const vb::Variant& value) override { m_transient = value; }
    vb::Variant get_TransientValue() const override { return m_transient; }
    void put_PersistentValue(const vb::Variant& value) override { m_persistent = value; }
    vb::Variant get_PersistentValue() const override { return m_persistent; }
    void put_DeviceValue(const vb::Variant& value) override { m_device = value; }
    vb::Variant get_DeviceValue() const override { return m_device; }
    bool InitNew(const std::string&, kpm::DTMContext&) override { return true; }
    bool ReadFromPropBag(kpm::PropertyBag&, kpm::DTMContext&) override { return true; }
    bool WriteToPropBag(kpm::PropertyBag&, kpm::DTMContext&) override { return true; }
    bool ReadFromDtmVariable(pugi::xml_node, kpm::DTMContext&) override { return true; }
    bool WriteToDtmVariable(pugi::xml_node, kpm::DTMContext&) override { return true; }
    bool WriteToDocVariable(pugi::xml_node, kpm::DTMContext&) override { return true; }
    // An element answers no to all three transfer questions, whatever its mode or status flags; a
    // test that needs another answer has to override these in a derived class.
    bool IsUploadParam(kpm::DTMContext&) override { return false; }
    bool IsDownloadParam(kpm::DTMContext&) override { return false; }
    bool IsDeviceCommand(kpm::DTMContext&) override { return false; }
    void put_NestProcessLevel(int32_t level) override { m_nestLevel = level; }
    int32_t get_NestProcessLevel() const override { return m_nestLevel; }
    int32_t get_RequiredUserLevel() const override { return 1; }
    std::string get_ValueList() const override { return {}; }
    bool get_bBitEncoding() const override { return false; }
    int32_t CalcParamErrorFlags(kpm::DTMContext&, const vb::Variant&) const override { return 0; }

private:
    std::string m_name;
    int32_t m_valueType = 0;
    int32_t m_valueTypeLength = 0;
    int32_t m_statusFlags = 0;
    int32_t m_elementMode = 0;
    vb::Variant m_transient;
    vb::Variant m_persistent;
    vb::Variant m_device;
    int32_t m_nestLevel = 0;
};

// A data set in creation order with the interface's error contract (Item of an unknown key:
// vb::Error 5; Add of a filed key: vb::Error 457). NotifyParameterChanged records the call and
// runs the data model's DataChanged when a model and a context were set; there are no windows.
class FakeDataSet : public kpm::DataSet {
public:
    struct Notification {
        std::string key;
        std::string source;
    };

    // Files a FakeElement with the value and answers it.
    std::shared_ptr<FakeElement> addElement(const std::string& key,
                                            vb::Variant transientValue = {}) {
        // Add raises error 457 when the key is taken, so a duplicate leaves the set as it was and
        // nothing is returned.
        auto element = std::make_shared<FakeElement>(key, std::move(transientValue));
        Add(element);
        return element;
    }
    // The model (and the context handed to it) that NotifyParameterChanged and EndUpdate call.
    void setDataModel(kpm::IPrivateDataModel* model, kpm::DTMContext* context) {
        // Both are plain pointers that the set does not own: they must outlive its use or be set
        // back to null. If either is null, the model is not called.
        m_model = model;
        m_context = context;
    }
    const std::vector<Notification>& notifications() const { return m_notifications; }

    ElementPtr Item(const std::string& key) const override {
        auto it = find(key);
        if (it == m_elements.end()) {
            vb::raise(vb::errInvalidProcedureCall, "no element '" + key + "' in the data set");
        }
        return *it;
    }
    bool Contains(const std::string& key) const override { return find(key) != m_elements.end(); }
    void Add(ElementPtr element) override {
        // The element must not be null, as its name is read here. Checking before the insertion
        // means that a refused element changes neither the list nor the version.
        if (Contains(element->get_Name())) {
            vb::raise(457, "the key '" + element->get_Name() + "' is already filed");
        }
        m_elements.push_back(std::move(element));
        ++m_membershipVersion;
    }
    void SetGroupMembership(const std::string& memberKey, const std::string& groupKey) override {
        // The member need not be filed yet, and a second call replaces the earlier group. The
        // membership version stays the same.
        m_groups[memberKey] = groupKey;
    }
    void Remove(const std::string& key) override {
        auto it = find(key);
        // An unknown key is ignored and leaves the version alone. A recorded group survives the
        // removal, so an element added later under the same key falls into that group again.
        if (it != m_elements.end()) {
            m_elements.erase(it);
            ++m_membershipVersion;
        }
    }
    void Clear() override {
        m_elements.clear();
        m_groups.clear();
        // The version rises even if the set was already empty. Notifications, model, edit counters
        // and lock are kept.
        ++m_membershipVersion;
    }
    int32_t Count() const override { return static_cast<int32_t>(m_elements.size()); }
    // The list is returned as a copy, so a caller can add or remove elements while walking through
    // it.
    std::vector<ElementPtr> Elements() const override { return m_elements; }
    uint64_t MembershipVersion() const override { return m_membershipVersion; }
    std::vector<ElementPtr> GroupItems(const std::string& groupKey) const override {
        std::vector<ElementPtr> items;
        for (const ElementPtr& element : m_elements) {
            std::string key = element->get_Name();
            // The group's own node counts as an item, but deeper levels do not: for "A/", the keys
            // "A/" and "A/x" match, while "A/B/x" belongs to "A/B/".
            if (key == groupKey || groupOf(key) == groupKey) {
                items.push_back(element);
            }
        }
        return items;
    }

    void NotifyParameterChanged(kpm::IPrivateDataElement& element,
                                const std::string& source) override {
        // Logged before the model runs, so that notifications raised from inside DataChanged
        // follow the one that caused them.
        m_notifications.push_back({element.get_Name(), source});
        if (m_model != nullptr && m_context != nullptr) {
            m_model->DataChanged(element, *m_context);
        }
    }
    // Counters rather than flags, so that nested edits stay marked until the outermost one is
    // left. Each Leave must follow its own Enter, since a count below zero would hide the next
    // edit.
    bool ChangedByUser() const override { return m_userEdits > 0; }
    bool ChangedByDevice() const override { return m_deviceResponses > 0; }
    void EnterUserEdit() override { ++m_userEdits; }
    void LeaveUserEdit() override { --m_userEdits; }
    void EnterDeviceResponse() override { ++m_deviceResponses; }
    void LeaveDeviceResponse() override { --m_deviceResponses; }

    kpm::IPrivateDataModel* DataModel() const override { return m_model; }
    void put_DataSetState(kpm::DataSetState state) override { m_state = state; }
    kpm::DataSetState get_DataSetState() const override { return m_state; }
    void put_ModifiedState(bool modified) override { m_modified = modified; }
    bool get_ModifiedState() const override { return m_modified; }
    void BeginUpdate() override { ++m_updates; }
    void EndUpdate() override {
        --m_updates;
        // The model is told at every EndUpdate, the inner ones of nested updates included.
        if (m_model != nullptr && m_context != nullptr) {
            m_model->DataSetChanged(*m_context);
        }
    }
    // The frame's lock is recorded; the other frame events do nothing.
    void OnChildParameterChanged(const std::string&) override {}
    void OnLockDataSet(const std::string&, const std::string&) override { m_locked = true; }
    void OnParameterChanged(const std::string&, const std::string&) override {}
    bool OnUnlockDataSet(const std::string&, const std::string&) override {
        m_locked = false;
        return true;
    }
    bool locked() const { return m_locked; }

private:
    uint64_t m_membershipVersion = 0;

    std::vector<ElementPtr>::const_iterator find(const std::string& key) const {
        return std::find_if(m_elements.begin(), m_elements.end(),
                            [&](const ElementPtr& e) { return e->get_Name() == key; });
    }
    // The recorded group, else the key up to its last "/" that is not its final character.
    std::string groupOf(const std::string& key) const {
        // A recorded group wins over the path, even if it is an empty string.
        if (auto recorded = m_groups.find(key); recorded != m_groups.end()) {
            return recorded->second;
        }
        // Subtracting 2 from a shorter size would wrap around and search the whole key, making "/"
        // its own group.
        if (key.size() < 2) {
            return "";
        }
        // The search starts before the final character, so a group node is not its own member.
        // "CMD033/" has 7 characters, the search starts at index 5 and finds nothing, giving "";
        // "CMD033/total_units" finds the slash at index 6 and gives "CMD033/".
        auto slash = key.rfind('/', key.size() - 2);
        return slash == std::string::npos ? "" : key.substr(0, slash + 1);
    }

    std::vector<ElementPtr> m_elements;
    std::map<std::string, std::string> m_groups;
    std::vector<Notification> m_notifications;
    kpm::IPrivateDataModel* m_model = nullptr;
    kpm::DTMContext* m_context = nullptr;
    kpm::DataSetState m_state = kpm::DataSetState::dssCreated;
    bool m_modified = false;
    bool m_locked = false;
    int m_userEdits = 0;
    int m_deviceResponses = 0;
    int m_updates = 0;
};

} // namespace testsupport
