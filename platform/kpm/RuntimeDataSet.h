#pragma once

#include "base/TextHash.h"
#include "interfaces/kpm/DataSet.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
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
    // Raises vb::Error 5 when visit adds or removes an element or clears the data set.
    void VisitElements(void (*visit)(void* context, IPrivateDataElement& element),
                       void* context) const override;
    uint64_t MembershipVersion() const override { return m_membershipVersion; }
    // Calls visit for each element filed now, in order, as a walk over the list that Elements()
    // gives would: an element taken out meanwhile is still visited (and kept alive until the walk
    // ends), one added meanwhile is not. The list is copied only when the membership changes
    // during the walk.
    template <typename Visit> void walkElements(Visit visit);
    // The elements filed in group groupKey and the element keyed groupKey itself.
    std::vector<ElementPtr> GroupItems(const std::string& groupKey) const override;
    // Raises vb::Error 5 when visit adds or removes an element or clears the data set.
    void VisitGroupItems(const std::string& groupKey,
                         void (*visit)(void* context, IPrivateDataElement& element),
                         void* context) const override;

    // For a walk whose keys are kept beyond it: what keeps the texts of the keys that pickKeys
    // hands out valid whatever the data set does afterwards (the blueprint it follows). nullptr
    // when the data set keeps its keys' texts itself: they are then valid only until its
    // membership changes.
    std::shared_ptr<const void> lastingKeys() const;
    // Calls take(key) with the key under which it is filed for each element, in the data set's
    // order, for which pick(element) answers True. The elements are asked where they are filed,
    // without a snapshot: raises vb::Error 5 when asking one adds or removes an element or clears
    // the data set.
    template <typename Pick, typename Take> void pickKeys(Pick pick, Take take) const;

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

    // True while the data set follows the blueprint of an earlier build of the same keys (see
    // Blueprint below): it then holds its elements without indexes of its own.
    bool followsBlueprint() const noexcept { return m_following != nullptr; }

    // The command group recorded for key: an exception set with SetGroupMembership, else the
    // key up to and including its last "/" that is not its final character ("" for "CMD148/"
    // and for "flow_vars_units"; a group node belongs to its own group through its key).
    std::string groupOf(const std::string& key) const;

private:
    // The keys of the index are hashed once, as they are made.
    using IndexKey = vb::HashedText;
    using IndexHash = vb::HashedText::Hash;

    // Memory for nodes and texts, handed out from the front of its current piece and given back
    // only as a whole (but for a text just kept): the containers over it take their nodes
    // without a call through a memory resource.
    class Arena {
    public:
        explicit Arena(std::size_t firstPiece) : m_nextPiece(firstPiece) {}
        Arena(const Arena&) = delete;
        Arena& operator=(const Arena&) = delete;
        ~Arena();

        void* allocate(std::size_t bytes, std::size_t alignment) {
            const auto at = (reinterpret_cast<std::uintptr_t>(m_at) + alignment - 1) &
                            ~static_cast<std::uintptr_t>(alignment - 1);
            const auto end = reinterpret_cast<std::uintptr_t>(m_end);
            if (m_at != nullptr && at <= end && bytes <= end - at) {
                m_at = reinterpret_cast<char*>(at + bytes);
                return reinterpret_cast<void*>(at);
            }
            return allocateInNewPiece(bytes, alignment);
        }

        // Takes back text when it is the last thing handed out.
        void giveBack(std::string_view text) noexcept {
            if (!text.empty() && text.data() + text.size() == m_at) {
                m_at -= text.size();
            }
        }

    private:
        // Each piece begins with the address of the piece before it.
        struct Piece {
            Piece* previous;
        };
        void* allocateInNewPiece(std::size_t bytes, std::size_t alignment);

        Piece* m_last = nullptr;
        char* m_at = nullptr;
        char* m_end = nullptr;
        std::size_t m_nextPiece;
    };

    // A container's allocator over an arena: what it gives back stays with the arena.
    template <typename T> struct ArenaAllocator {
        using value_type = T;
        explicit ArenaAllocator(Arena& owner) noexcept : arena(&owner) {}
        template <typename U>
        ArenaAllocator(const ArenaAllocator<U>& other) noexcept : arena(other.arena) {}
        T* allocate(std::size_t count) {
            return static_cast<T*>(arena->allocate(count * sizeof(T), alignof(T)));
        }
        void deallocate(T*, std::size_t) noexcept {}
        template <typename U> bool operator==(const ArenaAllocator<U>& other) const noexcept {
            return arena == other.arena;
        }
        Arena* arena;
    };

    struct Entry;
    // The entries with their sequences, in the order of Add: every sequence is larger than
    // those before it, so the list stands in ascending sequence.
    using EntryNode = std::pair<const uint64_t, Entry>;
    using Entries = std::list<EntryNode, ArenaAllocator<EntryNode>>;
    // A command group's members (see Groups).
    using Members = std::vector<Entries::iterator, ArenaAllocator<Entries::iterator>>;
    using GroupMembers = std::pair<const std::string, Members>;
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

        using IndexNode = std::pair<const IndexKey, Entries::iterator>;

        Arena arena;
        // By sequence of Add: the data set's order.
        Entries entries{ArenaAllocator<EntryNode>(arena)};
        // By key: each key is the one its entry keeps.
        std::unordered_map<IndexKey, Entries::iterator, IndexHash, std::equal_to<IndexKey>,
                           ArenaAllocator<IndexNode>>
            index{0, IndexHash(), std::equal_to<IndexKey>(), ArenaAllocator<IndexNode>(arena)};
        std::size_t removed = 0; // entries removed from this store
    };

    // Calls reserve(count) once with about as many elements as the group holds, then
    // emit(element) for the node groupKey and its members in the order GroupItems gives them.
    template <typename ReserveRoom, typename Emit>
    void walkGroupItems(const std::string& groupKey, ReserveRoom reserve, Emit emit) const;

    // The group that groupOf names, as a view of the exception's or the key's own text.
    std::string_view groupView(const IndexKey& key) const;
    // The group named group, filed anew when there is none.
    GroupMembers& groupNamed(std::string_view group);
    // The entries and indexes built anew in a store of their own, in the same order.
    void rebuildStore(std::size_t capacity);

    // A walk of walkElements in progress (they nest): where it stands in the store, or the
    // elements it has still to visit once the membership changed.
    struct Walk {
        Walk(Entries& entries, uint64_t endSequence, Walk* outerWalk)
            : next(entries.begin()), current(entries.end()), end(endSequence), outer(outerWalk) {}
        Entries::iterator next;
        Entries::iterator current;
        uint64_t end; // entries from this sequence on were added during the walk
        Walk* outer;
        // A walk over the elements of a data set that follows a blueprint goes by their
        // positions (end is then a position too).
        bool byPosition = false;
        std::size_t position = 0;
        bool copied = false;
        std::vector<ElementPtr> rest;
        std::size_t restAt = 0;
        ElementPtr visiting; // the element visited when the list was copied
    };
    // Gives every walk in progress its own list of what it has still to visit: called before
    // the store's entries change.
    void copyRestOfWalks();
    // Raises vb::Error 5 for a walk without snapshot during which the membership changed.
    [[noreturn]] static void membershipChangedDuringWalk();

    // What a data set built from scratch (Reserve on an empty data set, then its elements added)
    // filed until its state became dssCreated: its keys in order, each key's group and the
    // group exceptions set between the additions. Kept for the process and never changed once
    // kept. A later data set that adds the same keys in the same order, with the same
    // exceptions, follows it: it holds only its own elements by their positions, and the
    // blueprint's index finds them, instead of filing each key in indexes of its own. The first
    // step that differs from the blueprint (another key, a removal, another exception) files
    // the elements added so far as an Add would have, and the data set goes on by itself.
    struct Blueprint;
    struct GroupStep {
        std::size_t position; // how many elements were added before it
        std::string member;
        std::string group;
    };
    struct Following {
        std::shared_ptr<const Blueprint> blueprint;
        std::vector<ElementPtr> elements;       // by their positions in the blueprint
        const std::string_view* keys = nullptr; // the blueprint's keys, by their positions
        std::size_t nextGroupStep = 0;
        uint64_t firstSequence = 0; // the sequence of the element at position 0
    };
    // The blueprint whose first step is adding key (or, with group not null, setting key's
    // group to group); nullptr when the process keeps none.
    static std::shared_ptr<const Blueprint> blueprintStartingWith(std::string_view key,
                                                                  const std::string* group);
    // Keeps what this data set filed as a blueprint for the process.
    void keepBlueprint();
    // Starts a fresh build: follows a blueprint that begins with the step, else files by itself
    // and records its steps.
    void beginFreshBuild(std::string_view key, const std::string* group);
    // Leaves the blueprint: the elements added so far are filed in a store of this data set's.
    void leaveBlueprint();
    // While following: the element filed under key; nullptr when none is.
    const ElementPtr* followedAt(std::string_view key) const;

    // Keeps an element that leaves the data set while a notification runs until the outermost
    // notification has ended: the rules may take out the very element whose change they process.
    void keepUntilNotified(ElementPtr element);

    // Runs the data model's part of a change, informs the windows, then re-raises what the
    // data model raised.
    template <typename ModelCall, typename WindowCall>
    void processChange(ModelCall modelCall, WindowCall windowCall);
    // The windows' part of an element's change: each window's ParameterChanged, unless an
    // update is in progress.
    void informWindows(IPrivateDataElement& element);

    DTMContext& m_context;
    RuntimeGuiManager& m_windows;
    IPrivateDataModel* m_dataModel = nullptr;
    std::unique_ptr<Store> m_store;
    // How deep notifications are nested now, and the elements that left the data set while one
    // ran (released when the outermost ends).
    int32_t m_notifying = 0;
    Walk* m_walks = nullptr; // the innermost walk in progress
    std::vector<ElementPtr> m_leftWhileNotifying;
    // The groups' names are hashed as the keys of the index are; a name is found by a view of
    // it, without a string made of it, and a key whose hash is known is not hashed again.
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(std::string_view key) const noexcept { return vb::hashText(key); }
        size_t operator()(const std::string& key) const noexcept { return vb::hashText(key); }
        size_t operator()(const IndexKey& key) const noexcept { return key.hash; }
    };
    struct KeyEqual {
        using is_transparent = void;
        bool operator()(const std::string& a, const std::string& b) const noexcept {
            return a == b;
        }
        bool operator()(std::string_view a, const std::string& b) const noexcept { return a == b; }
        bool operator()(const std::string& a, std::string_view b) const noexcept { return a == b; }
        bool operator()(const IndexKey& a, const std::string& b) const noexcept {
            return a.text == b;
        }
        bool operator()(const std::string& a, const IndexKey& b) const noexcept {
            return a == b.text;
        }
    };
    // The entries of the elements filed in each command group, in the data set's order
    // (ascending sequence, each once). Its nodes and their members' storage come from its own
    // arena and stay in place until Clear: the entries point to them.
    struct Groups {
        Groups();
        Groups(const Groups&) = delete;
        Groups& operator=(const Groups&) = delete;

        Arena arena;
        std::unordered_map<std::string, Members, KeyHash, KeyEqual, ArenaAllocator<GroupMembers>>
            members;
    };
    std::optional<Groups> m_groups;
    std::unordered_map<std::string, std::string, KeyHash, KeyEqual> m_groupExceptions;
    // Set while the data set follows a blueprint (its store then stays empty).
    std::unique_ptr<Following> m_following;
    // Reserve was called on an empty data set and nothing has been added since: the next
    // Add or SetGroupMembership begins a build from scratch, with room for m_freshCapacity.
    bool m_fresh = false;
    std::size_t m_freshCapacity = 0;
    // A build from scratch that may become a blueprint: the exceptions set during it.
    bool m_recording = false;
    std::vector<GroupStep> m_recordedGroupSteps;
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

template <typename Visit> void RuntimeDataSet::walkElements(Visit visit) {
    Walk walk(m_store->entries, m_nextSequence, m_walks);
    if (m_following) {
        walk.byPosition = true;
        walk.end = m_following->elements.size();
    }
    struct Open {
        RuntimeDataSet& dataSet;
        Walk& walk;
        Open(RuntimeDataSet& set, Walk& opened) : dataSet(set), walk(opened) {
            dataSet.m_walks = &walk;
        }
        Open(const Open&) = delete;
        Open& operator=(const Open&) = delete;
        ~Open() { dataSet.m_walks = walk.outer; }
    };
    const Open open(*this, walk);
    for (;;) {
        IPrivateDataElement* element = nullptr;
        if (walk.copied) {
            if (walk.restAt == walk.rest.size()) {
                return;
            }
            element = walk.rest[walk.restAt++].get();
        } else if (walk.byPosition) {
            if (walk.position >= walk.end) {
                return;
            }
            element = m_following->elements[walk.position++].get();
        } else {
            if (walk.next == m_store->entries.end() || walk.next->first >= walk.end) {
                return;
            }
            walk.current = walk.next++;
            element = walk.current->second.element.get();
        }
        visit(*element);
    }
}

template <typename Pick, typename Take> void RuntimeDataSet::pickKeys(Pick pick, Take take) const {
    const uint64_t version = m_membershipVersion;
    if (m_following) {
        const ElementPtr* elements = m_following->elements.data();
        const std::string_view* keys = m_following->keys;
        const std::size_t count = m_following->elements.size();
        for (std::size_t position = 0; position < count; ++position) {
            const bool picked = pick(*elements[position]);
            if (m_membershipVersion != version) {
                membershipChangedDuringWalk();
            }
            if (picked) {
                take(keys[position]);
            }
        }
        return;
    }
    for (const auto& [sequence, entry] : m_store->entries) {
        const bool picked = pick(*entry.element);
        if (m_membershipVersion != version) {
            membershipChangedDuringWalk();
        }
        if (picked) {
            take(entry.key);
        }
    }
}

// Gives the element the input-error bits (status bits &HF000) that its input check finds in its
// value, as an edit would: after a value came from a document or a project.
void markInputCheck(DTMContext& context, IPrivateDataElement& element);

} // namespace kpm
