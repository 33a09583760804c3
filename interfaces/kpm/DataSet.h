#pragma once

#include "interfaces/kpm/Forward.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kpm {

// The states of a data set as a whole.
enum class DataSetState : int32_t {
    dssCreated = 0,
    dssValid = 1,
    dssInvalid = 2,
    dssReleased = 4,
};

// The data elements of one device instance, each filed under its key, in the order they were
// added. Shared by all windows and methods of the instance.
class DataSet {
public:
    using ElementPtr = std::shared_ptr<IPrivateDataElement>;

    virtual ~DataSet() = default;

    // The element filed under key; raises vb::Error 5 when no element has that key.
    virtual ElementPtr Item(const std::string& key) const = 0;
    // Item for a key that is no std::string (a literal): a data set that can look it up as it
    // stands makes no string of it.
    virtual ElementPtr ItemOf(std::string_view key) const { return Item(std::string(key)); }
    // True when an element is filed under key.
    virtual bool Contains(const std::string& key) const = 0;
    // Files the element under its name at the end of the order. Its group is the one recorded
    // for its key with SetGroupMembership, else the group of its key (the key up to and
    // including its last "/" that is not the final character; none for a key without one).
    // Raises vb::Error 457 when the key is already filed.
    virtual void Add(ElementPtr element) = 0;
    // Announces that about count elements are about to be added: a data set may make room for
    // them at once. Changes nothing that the data set holds.
    virtual void Reserve(std::size_t count) { static_cast<void>(count); }
    // Records that the element keyed memberKey belongs to the command group groupKey, whatever
    // its key says; holds until Clear, also across Remove and Add.
    virtual void SetGroupMembership(const std::string& memberKey, const std::string& groupKey) = 0;
    // Takes the element out of the data set (no error when absent).
    virtual void Remove(const std::string& key) = 0;
    virtual void Clear() = 0;
    virtual int32_t Count() const = 0;
    // The elements in the data set's order, as they are now: a walk over the answer stays valid
    // while rules add, remove or change elements.
    virtual std::vector<ElementPtr> Elements() const = 0;
    // Calls visit(context, element) for every element in the data set's order, without taking a
    // snapshot: visit must neither add nor remove an element nor clear the data set (a data set
    // may raise an error when it does). By default a walk over Elements().
    virtual void VisitElements(void (*visit)(void* context, IPrivateDataElement& element),
                               void* context) const {
        for (const ElementPtr& element : Elements()) {
            visit(context, *element);
        }
    }
    // VisitElements with a callable taking an IPrivateDataElement&.
    template <typename Visit> void ForEachElement(Visit&& visit) const {
        VisitElements(
            [](void* context, IPrivateDataElement& element) {
                (*static_cast<std::remove_reference_t<Visit>*>(context))(element);
            },
            const_cast<void*>(static_cast<const void*>(std::addressof(visit))));
    }
    // A number that changes whenever an element is added or removed or the data set is
    // cleared: what a user worked out from the elements held holds while it stays the same.
    virtual uint64_t MembershipVersion() const = 0;
    // The group node groupKey and its members, in the data set's order (snapshot as above).
    virtual std::vector<ElementPtr> GroupItems(const std::string& groupKey) const = 0;
    // Calls visit(context, element) for the group node groupKey and each of its members, in the
    // order GroupItems gives them, without taking a snapshot: visit must neither add nor remove
    // an element nor clear the data set (a data set may raise an error when it does). By default
    // a walk over GroupItems.
    virtual void VisitGroupItems(const std::string& groupKey,
                                 void (*visit)(void* context, IPrivateDataElement& element),
                                 void* context) const {
        for (const ElementPtr& element : GroupItems(groupKey)) {
            visit(context, *element);
        }
    }
    // VisitGroupItems with a callable taking an IPrivateDataElement&.
    template <typename Visit>
    void ForEachGroupItem(const std::string& groupKey, Visit&& visit) const {
        VisitGroupItems(
            groupKey,
            [](void* context, IPrivateDataElement& element) {
                (*static_cast<std::remove_reference_t<Visit>*>(context))(element);
            },
            const_cast<void*>(static_cast<const void*>(std::addressof(visit))));
    }

    // Runs the data model's DataChanged for the element (one nesting level deeper) and then
    // informs every registered window, before it returns.
    virtual void NotifyParameterChanged(IPrivateDataElement& element,
                                        const std::string& source) = 0;
    // True while the change being processed, with everything nested in it, is a user edit or a
    // device response (see ScopedUserEdit, ScopedDeviceResponse).
    virtual bool ChangedByUser() const = 0;
    virtual bool ChangedByDevice() const = 0;
    virtual void EnterUserEdit() = 0;
    virtual void LeaveUserEdit() = 0;
    virtual void EnterDeviceResponse() = 0;
    virtual void LeaveDeviceResponse() = 0;

    // The data model that owns this data set (a back-reference; absent before it is set).
    virtual IPrivateDataModel* DataModel() const = 0;
    virtual void put_DataSetState(DataSetState state) = 0;
    virtual DataSetState get_DataSetState() const = 0;
    virtual void put_ModifiedState(bool modified) = 0;
    virtual bool get_ModifiedState() const = 0;
    // Between BeginUpdate and EndUpdate the windows get no ParameterChanged; EndUpdate calls the
    // data model's DataSetChanged and sends the windows ParameterSetChanged.
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;

    // The frame's data-set events, forwarded by the device type manager. A lock reaches every
    // window's LockStateChanged; OnUnlockDataSet answers True when the lock was released.
    virtual void OnChildParameterChanged(const std::string& systemTag) = 0;
    virtual void OnLockDataSet(const std::string& systemTag, const std::string& userName) = 0;
    virtual void OnParameterChanged(const std::string& systemTag, const std::string& parameter) = 0;
    virtual bool OnUnlockDataSet(const std::string& systemTag, const std::string& userName) = 0;
};

// Marks the changes notified inside its lifetime as a user edit.
class ScopedUserEdit {
public:
    explicit ScopedUserEdit(DataSet& dataSet) : m_dataSet(dataSet) { m_dataSet.EnterUserEdit(); }
    ~ScopedUserEdit() { m_dataSet.LeaveUserEdit(); }
    ScopedUserEdit(const ScopedUserEdit&) = delete;
    ScopedUserEdit& operator=(const ScopedUserEdit&) = delete;

private:
    DataSet& m_dataSet;
};

// Marks the changes notified inside its lifetime as coming from a device response.
class ScopedDeviceResponse {
public:
    explicit ScopedDeviceResponse(DataSet& dataSet) : m_dataSet(dataSet) {
        m_dataSet.EnterDeviceResponse();
    }
    ~ScopedDeviceResponse() { m_dataSet.LeaveDeviceResponse(); }
    ScopedDeviceResponse(const ScopedDeviceResponse&) = delete;
    ScopedDeviceResponse& operator=(const ScopedDeviceResponse&) = delete;

private:
    DataSet& m_dataSet;
};

} // namespace kpm
