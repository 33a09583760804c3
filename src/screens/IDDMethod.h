#pragma once

#include <cstdint>

namespace dtm {

// The method contract of the six method windows, in its slot order. A method walks the user
// through the steps of its table; step 0 is idle. At most one method of a device instance runs
// at a time: the one that holds the data set's flag "IsMethodRunning". A container that embeds
// method windows reaches them through this contract (IDDMethod_IsMethodRunning).
class IDDMethod {
public:
    virtual ~IDDMethod() = default;

    // The current step.
    virtual int16_t get_MethodState() const = 0;
    // Stores the step; a negative one is stored as 0, one above the last step unchanged.
    virtual void put_MethodState(int16_t state) = 0;
    // True from step 1 on.
    virtual bool IsMethodRunning() const = 0;
    // Enters a step: the flag, the screen of the step's row, its action; the step is stored
    // last.
    virtual void ChangeState(int16_t NewState) = 0;
    // Claims the flag for this window; False (with the message "unable_to_start_method") while
    // another window holds it.
    virtual bool SetRunningFlag() = 0;
    // Releases the flag when this window holds it.
    virtual void ResetRunningFlag() = 0;

    // IsMethodRunning as the method window's own public member, which a container asks before
    // it lets the user leave the page of a running method.
    bool IDDMethod_IsMethodRunning() const { return IsMethodRunning(); }
};

} // namespace dtm
