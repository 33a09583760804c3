#pragma once

#include "interfaces/kpm/Forward.h"

#include <cstdint>
#include <string>

namespace kpm {

// The levels a user can have; writing buttons and device methods need level 2.
enum class UserLevel : int32_t {
    Operator = 1,
    Maintenance = 2,
};

// The current user of the frame.
class UserInfo {
public:
    virtual ~UserInfo() = default;

    // The current user's level, 1 or 2.
    virtual int32_t UserLevel() const = 0;
    // Takes the user from the frame's user-information document; False, keeping the user as
    // it was, when the document cannot be read or names no known role.
    virtual bool ParseUserInfo(const std::string& userInfo, DTMContext& context) = 0;
};

} // namespace kpm
