#pragma once

#include "interfaces/kpm/CommunicationManager.h"

#include <utility>
#include <vector>

namespace kpm {

// The device communication of one device instance. For now it records what the data model
// asks of it: the repetitions of busy transactions and the three settings.
class RuntimeCommunicationManager final : public CommunicationManager {
public:
    // Which setting a recorded write went to.
    enum class Setting { A, B, C };

    void RepeatTransaction() override { ++m_repeatRequests; }
    void put_CommSettingA(int32_t value) override { record(Setting::A, value); }
    void put_CommSettingB(int32_t value) override { record(Setting::B, value); }
    void put_CommSettingC(int32_t value) override { record(Setting::C, value); }

    // How often RepeatTransaction was called.
    int32_t repeatRequests() const { return m_repeatRequests; }
    // The last value written to each setting (0 before any).
    int32_t commSetting(Setting setting) const { return m_settings[static_cast<size_t>(setting)]; }
    // Every setting written, in order.
    const std::vector<std::pair<Setting, int32_t>>& settingWrites() const { return m_writes; }

private:
    void record(Setting setting, int32_t value) {
        m_settings[static_cast<size_t>(setting)] = value;
        m_writes.emplace_back(setting, value);
    }

    int32_t m_repeatRequests = 0;
    int32_t m_settings[3] = {0, 0, 0};
    std::vector<std::pair<Setting, int32_t>> m_writes;
};

} // namespace kpm
