#pragma once

#include "interfaces/kpm/UserInfo.h"

#include <string>

namespace kpm {

// The current user as the frame gave it; level 1 until the frame's user information or the
// owner sets another.
class RuntimeUserInfo final : public UserInfo {
public:
    int32_t UserLevel() const override { return m_level; }
    // The user of the frame's user-information document (see "kpm/FdtDocuments.h").
    bool ParseUserInfo(const std::string& userInfo, DTMContext& context) override;

    void setUserLevel(int32_t level) { m_level = level; }
    // The user's name as the frame gave it ("" before).
    const std::string& userName() const { return m_userName; }
    // Why the last ParseUserInfo answered False; "" otherwise.
    const std::string& failure() const { return m_failure; }

private:
    int32_t m_level = static_cast<int32_t>(UserLevel::Operator);
    std::string m_userName;
    std::string m_failure;
};

} // namespace kpm
