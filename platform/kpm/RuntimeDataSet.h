#pragma once

#include "base/TextHash.h"
#include "interfaces/kpm/DataSet.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kpm {

class RuntimeGuiManager;

// The data set of one device instance: the elements in the order they were added, an index by
// key and each element's command group, recorded when it was added, with an index from each
// group to its members.
//
// Change notification runs synchronously: the data model's DataChanged for the element, then
// every registered window's ParameterChanged (the notifying window included). An error that
// DataChanged raises reaches the caller after the windows were informed, since the element has
// changed all the same. Every notification and every EndUpdate marks the data set modified.
class RuntimeDataSet final : public DataSet {
public:
    // context is handed to the data model's DataChanged and DataSetChanged; windows are the
    // instance's registered windows. Both outlive the data set.
    RuntimeDataSet(DTMContext& context, RuntimeGuiManager& windows);

    // The owning data model (a back-reference; nullptr: none, so no change processing).
    void setDataModel(IPrivateDataModel* dataModel) { m_dataModel = dataModel; }

    ElementPtr Item(const std::string& key) const override;
    ElementPtr ItemOf(std::string_view key) const override;
    bool Contains(const std::string& key) const override;
    // Error 91 for a null element.
    void Add(ElementPtr element) override;
    // Makes room for count more elements: an empty data set takes its storage for them in one
    // piece.
    void Reserve(std::size_t count) override;
    void SetGroupMembership(const std::string& memberKey, const std::string& groupKey) override;
    void Remove(const std::string& key) override;
    void Clear() override;
    int32_t Count() const override;
    std::vector<ElementPtr> Elements() const override;
    uint64_t MembershipVersion() const override { return m_membershipVersion; }
    // The elements filed in group groupKey and the element keyed groupKey itself.
    std::vector<ElementPtr> GroupItems(const std::string& groupKey) const override;

    void NotifyParameterChanged(IPrivateDataElement& element, const std::string& source) override;
    bool ChangedByUser() const override { return m_userEdits > 0; }
    bool ChangedByDevice() const override { return m_deviceResponses > 0; }
    void EnterUserEdit() override { ++m_userEdits; }
    void LeaveUserEdit() override;
    void EnterDeviceResponse() override { ++m_deviceResponses; }
    void LeaveDeviceResponse() override;

    IPrivateDataModel* DataModel() const override { return m_dataModel; }
    // dssCreated marks a data set that the data model has just built: every element then
    // takes its start value (its InitNew); a stored instance's values are read over them after.
    void put_DataSetState(DataSetState state) override;
    DataSetState get_DataSetState() const override { return m_state; }
    void put_ModifiedState(bool modified) override { m_modified = modified; }
    bool get_ModifiedState() const override { return m_modified; }
    // Brackets nest; only the outermost EndUpdate reports the change. An EndUpdate without a
    // BeginUpdate does nothing.
    void BeginUpdate() override { ++m_updates; }
    void EndUpdate() override;
    // A lock and its release reach the windows' LockStateChanged (through the window manager's
    // lock); a release always answers True. A child's or another part's parameter change is
    // nothing this data set takes over.
    void OnChildParameterChanged(const std::string& systemTag) override;
    void OnLockDataSet(const std::string& systemTag, const std::string& userName) override;
    void OnParameterChanged(const std::string& systemTag, const std::string& parameter) override;
    bool OnUnlockDataSet(const std::string& systemTag, const std::string& userName) override;

    // The command group recorded for key: an exception set with SetGroupMembership, else the
    // key up to and including its last "/" that is not its final character ("" for "CMD148/"
    // and for "flow_vars_units"; a group node belongs to its own group through its key).
    std::string groupOf(const std::string& key) const;

private:
    // The keys of the index are hashed once, as they are made.
    using IndexKey = vb::HashedText;
    using IndexHash = vb::HashedText::Hash;

    struct Entry;
    // The entries with their sequences, in the order of Add: every sequence is larger than
    // those before it, so the list stands in ascending sequence.
    using Entries = std::pmr::list<std::pair<const uint64_t, Entry>>;
    // A command group's members (see m_groupMembers).
    using GroupMembers = std::pair<const std::string, std::vector<Entries::iterator>>;
    struct Entry {
        std::string_view key; // its text kept in the store's arena
        GroupMembers* group;  // the group the element is filed in; never null
        ElementPtr element;
    };

    // The entries with their indexes. Their nodes and the keys' texts come from one arena,
    // taken in a few large pieces and given back only as a whole: a removed entry's memory stays
    // until the store is built anew, which Remove does once as many entries were removed as
    // the store holds.
    struct Store {
        // Room for capacity entries without growing the arena or the indexes.
        explicit Store(std::size_t capacity);
        Store(const Store&) = delete;
        Store& operator=(const Store&) = delete;

        // The key's text kept in the arena.
        std::string_view keep(std::string_view key);

        std::pmr::monotonic_buffer_resource arena;
        Entries entries{&arena}; // by sequence of Add: the data set's order
        // By key: each key is the one its entry keeps.
        std::pmr::unordered_map<IndexKey, Entries::iterator, IndexHash> index{&arena};
        // By element, for a notification, which names its element by reference: an element filed
        // twice (renamed in between) maps to the entry it was filed in first.
        std::pmr::unordered_map<const IPrivateDataElement*, Entries::iterator> byElement{&arena};
        std::size_t removed = 0; // entries removed from this store
    };

    // The group that groupOf names, as a view of the exception's or the key's own text.
    std::string_view groupView(const std::string& key) const;
    // The entries and indexes built anew in a store of their own, in the same order.
    void rebuildStore(std::size_t capacity);

    // Runs the data model's part of a change, informs the windows, then re-raises what the
    // data model raised.
    template <typename ModelCall, typename WindowCall>
    void processChange(ModelCall modelCall, WindowCall windowCall);

    DTMContext& m_context;
    RuntimeGuiManager& m_windows;
    IPrivateDataModel* m_dataModel = nullptr;
    std::unique_ptr<Store> m_store;
    // The entries of the elements filed in each command group, in the data set's order
    // (ascending sequence, each once). Its nodes stay in place until Clear: the entries point
    // to them.
    std::unordered_map<std::string, std::vector<Entries::iterator>> m_groupMembers;
    struct KeyHash {
        size_t operator()(const std::string& key) const noexcept { return vb::hashText(key); }
    };
    std::unordered_map<std::string, std::string, KeyHash> m_groupExceptions;
    // The group the last Add filed its element in (nullptr: none since the last Clear).
    GroupMembers* m_lastGroup = nullptr;
    uint64_t m_nextSequence = 0;
    uint64_t m_membershipVersion = 0;
    int32_t m_userEdits = 0;
    int32_t m_deviceResponses = 0;
    int32_t m_updates = 0;
    DataSetState m_state = DataSetState::dssCreated;
    bool m_modified = false;
};

// Gives the element the input-error bits (status bits &HF000) that its input check finds in its
// value, as an edit would: after a value came from a document or a project.
void markInputCheck(DTMContext& context, IPrivateDataElement& element);

} // namespace kpm
