#pragma once

#include "interfaces/kpm/UserInfo.h"

namespace kpm {

// The current user as the frame gave it; level 1 until the owner sets another.
class RuntimeUserInfo final : public UserInfo {
public:
    int32_t UserLevel() const override { return m_level; }
    void setUserLevel(int32_t level) { m_level = level; }

private:
    int32_t m_level = static_cast<int32_t>(UserLevel::Operator);
};

} // namespace kpm
