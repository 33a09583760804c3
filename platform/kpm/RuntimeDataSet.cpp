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
#include <mutex>
#include <new>
#include <span>
#include <tuple>

namespace kpm {

namespace {
constexpr int errObjectNotSet = 91;
constexpr int errKeyInUse = 457;

// A group's members stay in ascending order of their sequences, each once.
template <typename Members> auto memberAt(Members& members, uint64_t sequence) {
    return std::lower_bound(members.begin(), members.end(), sequence,
                            [](const auto& member, uint64_t s) { return member->first < s; });
}

template <typename Members>
void insertMember(Members& members, const typename Members::value_type& member) {
    const auto at = memberAt(members, member->first);
    if (at == members.end() || (*at)->first != member->first) {
        members.insert(at, member);
    }
}

template <typename Members>
void eraseMember(Members& members, const typename Members::value_type& member) {
    const auto at = memberAt(members, member->first);
    if (at != members.end() && (*at)->first == member->first) {
        members.erase(at);
    }
}
} // namespace

namespace {
// What one entry takes of its store's arena, about: its node in the order, its nodes and buckets
// in the two indexes and its key's text.
constexpr std::size_t bytesPerEntry = 192;
// A store without a capacity starts with a small piece.
constexpr std::size_t smallestArena = 1024;
// Remove builds the store anew when its removed entries outnumber those it holds and this many.
constexpr std::size_t removedBeforeRebuild = 64;
// The sequences a command group has room for when its first element is filed.
constexpr std::size_t groupCapacity = 8;
// The groups' first piece of memory and the groups their index has room for at once: a device's
// catalogue has a few dozen.
constexpr std::size_t groupsArena = 4096;
constexpr std::size_t groupsRoom = 64;
} // namespace

RuntimeDataSet::Store::Store(std::size_t capacity)
    : arena(std::max(smallestArena, capacity * bytesPerEntry)) {
    if (capacity > 0) {
        index.reserve(capacity);
    }
}

RuntimeDataSet::Arena::~Arena() {
    while (m_last != nullptr) {
        Piece* previous = m_last->previous;
        ::operator delete(m_last);
        m_last = previous;
    }
}

void* RuntimeDataSet::Arena::allocateInNewPiece(std::size_t bytes, std::size_t alignment) {
    // Each piece is half as large again as the one before, and large enough for what is asked;
    // what is left of the current piece stays unused.
    const std::size_t piece =
        std::max(m_nextPiece, sizeof(Piece) + bytes + std::max(alignment, alignof(Piece)));
    auto* fresh = static_cast<Piece*>(::operator new(piece));
    fresh->previous = m_last;
    m_last = fresh;
    m_at = reinterpret_cast<char*>(fresh + 1);
    m_end = reinterpret_cast<char*>(fresh) + piece;
    m_nextPiece = piece + piece / 2;
    return allocate(bytes, alignment);
}

std::string_view RuntimeDataSet::Store::keep(std::string_view key) {
    if (key.empty()) {
        return {};
    }
    char* text = static_cast<char*>(arena.allocate(key.size(), 1));
    std::memcpy(text, key.data(), key.size());
    return {text, key.size()};
}

RuntimeDataSet::Groups::Groups()
    : arena(groupsArena),
      members(groupsRoom, KeyHash(), KeyEqual(), ArenaAllocator<GroupMembers>(arena)) {}

struct RuntimeDataSet::Blueprint {
    struct Key {
        uint32_t at; // in texts
        uint32_t size;
        uint32_t group; // an index into groups
    };
    struct Group {
        std::string name;
        uint32_t first = 0; // where its members stand in memberPositions
        uint32_t count = 0;
    };
    // A place of an index: the hash of its text and one more than the position it names (0: an
    // empty place).
    struct Place {
        std::size_t hash = 0;
        uint32_t named = 0;
    };
    std::string texts;     // the keys' texts, one after another
    std::vector<Key> keys; // in the order they were added
    std::vector<Group> groups;
    // Each group's members' positions, ascending, one group after another.
    std::vector<uint32_t> memberPositions;
    std::vector<GroupStep> groupSteps;      // in the order they were set
    std::vector<std::string_view> keyViews; // each key's text in texts, in the order of keys
    // Open indexes of the keys and of the groups' names, a quarter of their places used at most.
    std::vector<Place> keyPlaces;
    std::vector<Place> groupPlaces;

    std::string_view key(std::size_t position) const {
        return {texts.data() + keys[position].at, keys[position].size};
    }
    // Files each of count texts (text(i)) in places.
    template <typename Text>
    static void fill(std::vector<Place>& places, std::size_t count, Text text) {
        std::size_t size = 16;
        while (size < count * 4) {
            size *= 2;
        }
        places.assign(size, Place{});
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t hash = vb::hashText(text(i));
            std::size_t at = hash & (size - 1);
            while (places[at].named != 0) {
                at = (at + 1) & (size - 1);
            }
            places[at] = {hash, static_cast<uint32_t>(i + 1)};
        }
    }
    // The index of text among count texts filed in places; count when it is none of them.
    template <typename Text>
    static std::size_t find(const std::vector<Place>& places, std::size_t count, Text text,
                            std::string_view wanted) {
        const std::size_t hash = vb::hashText(wanted);
        const std::size_t mask = places.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const Place& place = places[at];
            if (place.named == 0) {
                return count;
            }
            if (place.hash == hash && vb::sameText(text(place.named - 1), wanted)) {
                return place.named - 1;
            }
        }
    }
    std::size_t positionOf(std::string_view wanted) const {
        return find(
            keyPlaces, keys.size(), [this](std::size_t i) { return key(i); }, wanted);
    }
    std::size_t groupNamed(std::string_view wanted) const {
        return find(
            groupPlaces, groups.size(),
            [this](std::size_t i) { return std::string_view(groups[i].name); }, wanted);
    }
};

namespace {
// The blueprints a process keeps: a device type's catalogue gives one for each version of it
// that the process builds.
constexpr std::size_t blueprintsKept = 8;

struct Blueprints {
    std::mutex mutex;
    std::vector<std::shared_ptr<const void>> kept;
};
Blueprints& processBlueprints() {
    static Blueprints blueprints;
    return blueprints;
}
} // namespace

std::shared_ptr<const RuntimeDataSet::Blueprint>
RuntimeDataSet::blueprintStartingWith(std::string_view key, const std::string* group) {
    Blueprints& blueprints = processBlueprints();
    const std::lock_guard lock(blueprints.mutex);
    for (const std::shared_ptr<const void>& kept : blueprints.kept) {
        auto blueprint = std::static_pointer_cast<const Blueprint>(kept);
        const bool stepFirst =
            !blueprint->groupSteps.empty() && blueprint->groupSteps.front().position == 0;
        if (group != nullptr ? stepFirst && blueprint->groupSteps.front().member == key &&
                                   blueprint->groupSteps.front().group == *group
                             : !stepFirst && !blueprint->keys.empty() && blueprint->key(0) == key) {
            return blueprint;
        }
    }
    return nullptr;
}

void RuntimeDataSet::keepBlueprint() {
    auto blueprint = std::make_shared<Blueprint>();
    const Store& store = *m_store;
    const std::size_t count = store.entries.size();
    // Built from scratch without a removal: the entries' sequences follow one another from the
    // first one's, and each one's position is its distance from it.
    const uint64_t firstSequence = store.entries.front().first;
    const auto positionOf = [firstSequence](Entries::const_iterator entry) {
        return static_cast<uint32_t>(entry->first - firstSequence);
    };
    std::size_t textSize = 0;
    for (const auto& [sequence, entry] : store.entries) {
        textSize += entry.key.size();
    }
    blueprint->texts.reserve(textSize);
    blueprint->keys.reserve(count);
    for (const auto& [sequence, entry] : store.entries) {
        blueprint->keys.push_back({static_cast<uint32_t>(blueprint->texts.size()),
                                   static_cast<uint32_t>(entry.key.size()), 0});
        blueprint->texts.append(entry.key);
    }
    // The groups with their members as they are filed, in ascending order.
    blueprint->memberPositions.reserve(count);
    for (const auto& [name, members] : m_groups->members) {
        if (members.empty()) {
            continue;
        }
        const auto group = static_cast<uint32_t>(blueprint->groups.size());
        blueprint->groups.push_back({name, static_cast<uint32_t>(blueprint->memberPositions.size()),
                                     static_cast<uint32_t>(members.size())});
        for (const Entries::iterator& member : members) {
            const uint32_t position = positionOf(member);
            blueprint->memberPositions.push_back(position);
            blueprint->keys[position].group = group;
        }
    }
    blueprint->groupSteps = std::move(m_recordedGroupSteps);
    // The keys' places from the hashes their index already holds.
    std::size_t size = 16;
    while (size < count * 4) {
        size *= 2;
    }
    blueprint->keyPlaces.assign(size, Blueprint::Place{});
    for (const auto& [key, entry] : store.index) {
        std::size_t at = key.hash & (size - 1);
        while (blueprint->keyPlaces[at].named != 0) {
            at = (at + 1) & (size - 1);
        }
        blueprint->keyPlaces[at] = {key.hash, positionOf(entry) + 1};
    }
    Blueprint::fill(blueprint->groupPlaces, blueprint->groups.size(),
                    [&](std::size_t i) { return std::string_view(blueprint->groups[i].name); });
    blueprint->keyViews.reserve(count);
    for (std::size_t position = 0; position < count; ++position) {
        blueprint->keyViews.push_back(blueprint->key(position));
    }
    Blueprints& blueprints = processBlueprints();
    const std::lock_guard lock(blueprints.mutex);
    if (blueprints.kept.size() < blueprintsKept) {
        blueprints.kept.push_back(std::move(blueprint));
    }
}

void RuntimeDataSet::beginFreshBuild(std::string_view key, const std::string* group) {
    m_fresh = false;
    // Exceptions set before the build decide groups that a blueprint does not know of.
    if (!m_groupExceptions.empty()) {
        m_store = std::make_unique<Store>(m_freshCapacity);
        return;
    }
    if (auto blueprint = blueprintStartingWith(key, group)) {
        m_following = std::make_unique<Following>();
        m_following->blueprint = std::move(blueprint);
        m_following->keys = m_following->blueprint->keyViews.data();
        m_following->elements.reserve(
            std::max(m_freshCapacity, m_following->blueprint->keys.size()));
        m_following->firstSequence = m_nextSequence;
        return;
    }
    m_store = std::make_unique<Store>(m_freshCapacity);
    m_recording = true;
    m_recordedGroupSteps.clear();
}

void RuntimeDataSet::leaveBlueprint() {
    copyRestOfWalks();
    const std::unique_ptr<Following> following = std::move(m_following);
    const Blueprint& blueprint = *following->blueprint;
    auto store = std::make_unique<Store>(std::max(m_freshCapacity, following->elements.size()));
    for (std::size_t position = 0; position < following->elements.size(); ++position) {
        const std::string_view name = blueprint.key(position);
        GroupMembers& group = groupNamed(blueprint.groups[blueprint.keys[position].group].name);
        const std::string_view key = store->keep(name);
        const auto filed =
            store->entries.emplace(store->entries.end(), following->firstSequence + position,
                                   Entry{key, &group, following->elements[position]});
        store->index.emplace(IndexKey(key), filed);
        group.second.push_back(filed);
        m_lastGroup = &group;
    }
    m_store = std::move(store);
}

const DataSet::ElementPtr* RuntimeDataSet::followedAt(std::string_view key) const {
    const std::size_t position = m_following->blueprint->positionOf(key);
    if (position >= m_following->elements.size()) {
        return nullptr;
    }
    return &m_following->elements[position];
}

RuntimeDataSet::RuntimeDataSet(DTMContext& context, RuntimeGuiManager& windows)
    : m_context(context), m_windows(windows), m_store(std::make_unique<Store>(0)) {
    m_groups.emplace();
}

DataSet::ElementPtr RuntimeDataSet::Item(const std::string& key) const {
    return ItemOf(key);
}

DataSet::ElementPtr RuntimeDataSet::ItemOf(std::string_view key) const {
    if (m_following) {
        if (const ElementPtr* followed = followedAt(key)) {
            return *followed;
        }
        vb::raise(vb::errInvalidProcedureCall,
                  "The data set holds no element \"" + std::string(key) + "\".");
    }
    auto it = m_store->index.find(key);
    if (it == m_store->index.end()) {
        vb::raise(vb::errInvalidProcedureCall,
                  "The data set holds no element \"" + std::string(key) + "\".");
    }
    return it->second->second.element;
}

bool RuntimeDataSet::Contains(const std::string& key) const {
    if (m_following) {
        return followedAt(key) != nullptr;
    }
    return m_store->index.contains(key);
}

std::string_view RuntimeDataSet::groupView(const IndexKey& hashed) const {
    if (!m_groupExceptions.empty()) {
        if (auto exception = m_groupExceptions.find(hashed); exception != m_groupExceptions.end()) {
            return exception->second;
        }
    }
    const std::string_view key = hashed.text;
    if (key.size() < 2) {
        return {};
    }
    // The last "/" before the final character, searched for a word at a time.
    const void* slash = ::memrchr(key.data(), '/', key.size() - 1);
    return slash == nullptr
               ? std::string_view()
               : std::string_view(
                     key.data(),
                     static_cast<std::size_t>(static_cast<const char*>(slash) - key.data()) + 1);
}

std::string RuntimeDataSet::groupOf(const std::string& key) const {
    return std::string(groupView(IndexKey(key)));
}

RuntimeDataSet::GroupMembers& RuntimeDataSet::groupNamed(std::string_view group) {
    auto& members = m_groups->members;
    auto filed = members.find(group);
    if (filed == members.end()) {
        filed =
            members
                .emplace(std::piecewise_construct, std::forward_as_tuple(group),
                         std::forward_as_tuple(ArenaAllocator<Entries::iterator>(m_groups->arena)))
                .first;
        // A command group mostly holds a handful of fields: room for them at once.
        filed->second.reserve(groupCapacity);
    }
    return *filed;
}

void RuntimeDataSet::Add(ElementPtr element) {
    if (!element) {
        vb::raise(errObjectNotSet, "No element to add to the data set.");
    }
    std::string made;
    const std::string* held = element->HeldName();
    if (held == nullptr) {
        made = element->get_Name();
        held = &made;
    }
    const std::string& name = *held;
    if (m_fresh) {
        beginFreshBuild(name, nullptr);
    }
    if (m_following) {
        Following& following = *m_following;
        const Blueprint& blueprint = *following.blueprint;
        const std::size_t position = following.elements.size();
        const bool stepDue = following.nextGroupStep < blueprint.groupSteps.size() &&
                             blueprint.groupSteps[following.nextGroupStep].position == position;
        if (!stepDue && position < blueprint.keys.size() &&
            vb::sameText(blueprint.key(position), name)) {
            following.elements.push_back(std::move(element));
            ++m_nextSequence;
            ++m_membershipVersion;
            return;
        }
        leaveBlueprint();
    }
    Store& store = *m_store;
    const IndexKey probe(name);
    // Consecutive elements mostly share their group.
    const std::string_view group = groupView(probe);
    GroupMembers* filedGroup = m_lastGroup;
    if (filedGroup == nullptr || filedGroup->first != group) {
        filedGroup = &groupNamed(group);
    }
    // The key is looked up and filed in one step; a key already filed gives its text back.
    const std::string_view key = store.keep(name);
    const auto [slot, filed] =
        store.index.try_emplace(IndexKey(key, probe.hash), store.entries.end());
    if (!filed) {
        store.arena.giveBack(key);
        vb::raise(errKeyInUse, "The data set already holds an element \"" + name + "\".");
    }
    const uint64_t sequence = m_nextSequence;
    Entries::iterator entry;
    try {
        entry = store.entries.emplace(store.entries.end(), sequence,
                                      Entry{key, filedGroup, std::move(element)});
    } catch (...) {
        store.index.erase(slot);
        throw;
    }
    slot->second = entry;
    // Every sequence is larger than all before it: each one goes to the end of its lists.
    ++m_nextSequence;
    m_lastGroup = filedGroup;
    filedGroup->second.push_back(entry);
    ++m_membershipVersion;
}

void RuntimeDataSet::Reserve(std::size_t count) {
    if (m_following) {
        m_following->elements.reserve(m_following->elements.size() + count);
    } else if (m_store->entries.empty()) {
        // A build from scratch: its store is made at its first step, unless it follows a
        // blueprint.
        m_store = std::make_unique<Store>(0);
        m_fresh = true;
        m_freshCapacity = count;
        m_recording = false;
    } else {
        m_store->index.reserve(m_store->index.size() + count);
    }
}

void RuntimeDataSet::SetGroupMembership(const std::string& memberKey, const std::string& groupKey) {
    if (m_fresh) {
        beginFreshBuild(memberKey, &groupKey);
    }
    if (m_following) {
        Following& following = *m_following;
        const Blueprint& blueprint = *following.blueprint;
        if (following.nextGroupStep < blueprint.groupSteps.size()) {
            const GroupStep& step = blueprint.groupSteps[following.nextGroupStep];
            if (step.position == following.elements.size() && step.member == memberKey &&
                step.group == groupKey) {
                ++following.nextGroupStep;
                m_groupExceptions[memberKey] = groupKey;
                return;
            }
        }
        leaveBlueprint();
    }
    if (m_recording) {
        if (m_store->index.contains(memberKey)) {
            // A filed element that changes its group: nothing to keep for others.
            m_recording = false;
            m_recordedGroupSteps.clear();
        } else {
            m_recordedGroupSteps.push_back({m_store->entries.size(), memberKey, groupKey});
        }
    }
    m_groupExceptions[memberKey] = groupKey;
    if (auto it = m_store->index.find(memberKey); it != m_store->index.end()) {
        const Entries::iterator filed = it->second;
        Entry& entry = filed->second;
        eraseMember(entry.group->second, filed);
        entry.group = &groupNamed(groupKey);
        insertMember(entry.group->second, filed);
    }
}

void RuntimeDataSet::Remove(const std::string& key) {
    if (m_following) {
        if (followedAt(key) == nullptr) {
            return;
        }
        leaveBlueprint();
    }
    m_recording = false;
    Store& store = *m_store;
    auto it = store.index.find(key);
    if (it == store.index.end()) {
        return;
    }
    copyRestOfWalks();
    const auto entry = it->second;
    eraseMember(entry->second.group->second, entry);
    if (m_notifying > 0) {
        keepUntilNotified(std::move(entry->second.element));
    }
    store.index.erase(it);
    store.entries.erase(entry);
    ++m_membershipVersion;
    if (++store.removed > store.entries.size() + removedBeforeRebuild) {
        rebuildStore(store.entries.size());
    }
}

void RuntimeDataSet::rebuildStore(std::size_t capacity) {
    auto fresh = std::make_unique<Store>(capacity);
    for (auto& [sequence, entry] : m_store->entries) {
        const std::string_view key = fresh->keep(entry.key);
        const auto filed = fresh->entries.emplace(
            fresh->entries.end(), sequence, Entry{key, entry.group, std::move(entry.element)});
        fresh->index.emplace(key, filed);
    }
    // The groups name the new entries: every entry is a member of its own group alone, and
    // the entries come in ascending sequence.
    for (auto& group : m_groups->members) {
        group.second.clear();
    }
    for (auto filed = fresh->entries.begin(); filed != fresh->entries.end(); ++filed) {
        filed->second.group->second.push_back(filed);
    }
    m_store = std::move(fresh);
}

void RuntimeDataSet::copyRestOfWalks() {
    for (Walk* walk = m_walks; walk != nullptr; walk = walk->outer) {
        if (walk->copied) {
            continue;
        }
        if (walk->byPosition) {
            const std::vector<ElementPtr>& elements = m_following->elements;
            if (walk->position > 0) {
                walk->visiting = elements[walk->position - 1];
            }
            walk->rest.assign(elements.begin() + static_cast<std::ptrdiff_t>(walk->position),
                              elements.begin() + static_cast<std::ptrdiff_t>(walk->end));
            walk->copied = true;
            continue;
        }
        if (walk->current != m_store->entries.end()) {
            walk->visiting = walk->current->second.element;
        }
        for (auto at = walk->next; at != m_store->entries.end() && at->first < walk->end; ++at) {
            walk->rest.push_back(at->second.element);
        }
        walk->copied = true;
    }
}

void RuntimeDataSet::Clear() {
    copyRestOfWalks();
    if (m_notifying > 0) {
        for (auto& [sequence, entry] : m_store->entries) {
            keepUntilNotified(std::move(entry.element));
        }
        if (m_following) {
            for (ElementPtr& element : m_following->elements) {
                keepUntilNotified(std::move(element));
            }
        }
    }
    m_following.reset();
    m_fresh = false;
    m_recording = false;
    m_recordedGroupSteps.clear();
    m_store = std::make_unique<Store>(0);
    m_lastGroup = nullptr;
    m_groups.emplace();
    m_groupExceptions.clear();
    ++m_membershipVersion;
}

int32_t RuntimeDataSet::Count() const {
    if (m_following) {
        return static_cast<int32_t>(m_following->elements.size());
    }
    return static_cast<int32_t>(m_store->entries.size());
}

std::vector<DataSet::ElementPtr> RuntimeDataSet::Elements() const {
    if (m_following) {
        return m_following->elements;
    }
    std::vector<ElementPtr> elements;
    elements.reserve(m_store->entries.size());
    for (const auto& [sequence, entry] : m_store->entries) {
        elements.push_back(entry.element);
    }
    return elements;
}

void RuntimeDataSet::VisitElements(void (*visit)(void* context, IPrivateDataElement& element),
                                   void* context) const {
    // The walk runs over the store itself: a change of membership could take the entry it
    // stands on away or build the store anew.
    const uint64_t version = m_membershipVersion;
    if (m_following) {
        const std::size_t count = m_following->elements.size();
        for (std::size_t position = 0; position < count; ++position) {
            visit(context, *m_following->elements[position]);
            if (m_membershipVersion != version) {
                vb::raise(vb::errInvalidProcedureCall,
                          "The data set's elements changed while they were walked.");
            }
        }
        return;
    }
    for (const auto& [sequence, entry] : m_store->entries) {
        visit(context, *entry.element);
        if (m_membershipVersion != version) {
            vb::raise(vb::errInvalidProcedureCall,
                      "The data set's elements changed while they were walked.");
        }
    }
}

template <typename ReserveRoom, typename Emit>
void RuntimeDataSet::walkGroupItems(const std::string& groupKey, ReserveRoom reserve,
                                    Emit emit) const {
    if (m_following) {
        const Blueprint& blueprint = *m_following->blueprint;
        const std::vector<ElementPtr>& elements = m_following->elements;
        const std::size_t nodeAt = std::min(blueprint.positionOf(groupKey), elements.size());
        // The members added so far, with the node in its place among them (once).
        if (const std::size_t group = blueprint.groupNamed(groupKey);
            group < blueprint.groups.size()) {
            const Blueprint::Group& filed = blueprint.groups[group];
            const auto positions =
                std::span(blueprint.memberPositions).subspan(filed.first, filed.count);
            reserve(positions.size() + 1);
            bool nodePlaced = nodeAt == elements.size();
            for (const uint32_t position : positions) {
                if (position >= elements.size()) {
                    break;
                }
                if (!nodePlaced && nodeAt <= position) {
                    if (nodeAt < position) {
                        emit(elements[nodeAt]);
                    }
                    nodePlaced = true;
                }
                emit(elements[position]);
            }
            if (!nodePlaced) {
                emit(elements[nodeAt]);
            }
        } else if (nodeAt < elements.size()) {
            emit(elements[nodeAt]);
        }
        return;
    }
    const auto filed = m_groups->members.find(groupKey);
    const auto node = m_store->index.find(groupKey);
    const bool nodeFiled = node != m_store->index.end();
    if (filed == m_groups->members.end()) {
        if (nodeFiled) {
            emit(node->second->second.element);
        }
        return;
    }
    reserve(filed->second.size() + 1);
    // The node keyed groupKey takes its place in the data set's order among its members.
    bool nodePlaced = false;
    if (nodeFiled) {
        const auto at = memberAt(filed->second, node->second->first);
        nodePlaced = at != filed->second.end() && *at == node->second;
    } else {
        nodePlaced = true;
    }
    for (const Entries::iterator& member : filed->second) {
        if (!nodePlaced && node->second->first < member->first) {
            emit(node->second->second.element);
            nodePlaced = true;
        }
        emit(member->second.element);
    }
    if (!nodePlaced) {
        emit(node->second->second.element);
    }
}

std::vector<DataSet::ElementPtr> RuntimeDataSet::GroupItems(const std::string& groupKey) const {
    std::vector<ElementPtr> members;
    walkGroupItems(
        groupKey, [&](std::size_t count) { members.reserve(count); },
        [&](const ElementPtr& element) { members.push_back(element); });
    return members;
}

void RuntimeDataSet::VisitGroupItems(const std::string& groupKey,
                                     void (*visit)(void* context, IPrivateDataElement& element),
                                     void* context) const {
    // The walk runs over the group's own lists: a change of membership could change them or
    // take the element it stands on away.
    const uint64_t version = m_membershipVersion;
    walkGroupItems(
        groupKey, [](std::size_t) {},
        [&](const ElementPtr& element) {
            visit(context, *element);
            if (m_membershipVersion != version) {
                vb::raise(vb::errInvalidProcedureCall,
                          "The data set's elements changed while a group's were walked.");
            }
        });
}

std::shared_ptr<const void> RuntimeDataSet::lastingKeys() const {
    if (m_following) {
        return m_following->blueprint;
    }
    return nullptr;
}

void RuntimeDataSet::membershipChangedDuringWalk() {
    vb::raise(vb::errInvalidProcedureCall,
              "The data set's elements changed while they were walked.");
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

void RuntimeDataSet::keepUntilNotified(ElementPtr element) {
    if (element) {
        m_leftWhileNotifying.push_back(std::move(element));
    }
}

void RuntimeDataSet::NotifyParameterChanged(IPrivateDataElement& element, const std::string&) {
    // The rules may take the element (or any other) out of the data set while its change is
    // processed: what leaves the data set meanwhile stays alive until the outermost notification
    // has ended, without a look-up of the element at every notification.
    struct Notifying {
        explicit Notifying(RuntimeDataSet& set) : dataSet(set) { ++dataSet.m_notifying; }
        Notifying(const Notifying&) = delete;
        Notifying& operator=(const Notifying&) = delete;
        ~Notifying() {
            if (--dataSet.m_notifying == 0 && !dataSet.m_leftWhileNotifying.empty()) {
                // Released outside the list: a release may run code that notifies again.
                std::vector<ElementPtr> released = std::move(dataSet.m_leftWhileNotifying);
                dataSet.m_leftWhileNotifying.clear();
            }
        }
        RuntimeDataSet& dataSet;
    };
    const Notifying notifying(*this);
    // processChange's steps, written out for the call made at every change: the data model,
    // then the windows, then the data model's error.
    m_modified = true;
    if (m_dataModel != nullptr) {
        try {
            m_dataModel->DataChanged(element, m_context);
        } catch (...) {
            if (m_windows.HasOpenGUIs()) {
                informWindows(element);
            }
            throw;
        }
    }
    // With no window open there is nobody to call.
    if (m_windows.HasOpenGUIs()) {
        informWindows(element);
    }
}

void RuntimeDataSet::informWindows(IPrivateDataElement& element) {
    m_windows.forEachWindow([&](IPrivateGUI& window) {
        if (m_updates == 0) {
            window.ParameterChanged(element);
        }
    });
}

void RuntimeDataSet::put_DataSetState(DataSetState state) {
    m_state = state;
    if (state == DataSetState::dssCreated && m_recording) {
        m_recording = false;
        if (!m_store->entries.empty() && m_store->removed == 0) {
            keepBlueprint();
        }
        m_recordedGroupSteps.clear();
    }
    if (state == DataSetState::dssCreated) {
        static const std::string noInit;
        walkElements([&](IPrivateDataElement& element) { element.InitNew(noInit, m_context); });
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
    // Checked where the element keeps its value, without a copy of it, where it can be.
    const vb::Variant* held = element.HeldTransientValue();
    const int32_t inputError =
        (held != nullptr ? element.CalcParamErrorFlags(context, *held)
                         : element.CalcParamErrorFlags(context, element.get_TransientValue())) &
        sfInputErrorMask;
    element.put_StatusFlags((element.get_StatusFlags() & ~sfInputErrorMask) | inputError);
}

} // namespace kpm
