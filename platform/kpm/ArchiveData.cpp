#include "kpm/ArchiveData.h"

#include <algorithm>

namespace kpm {

ArchiveData::ArchiveData(std::size_t capacity) : m_capacity(std::max<std::size_t>(capacity, 1)) {}

void ArchiveData::addSample(const std::string& key, vb::Date time, double value) {
    std::deque<Sample>& curve = m_curves[key];
    if (curve.size() == m_capacity) {
        curve.pop_front();
    }
    curve.push_back({time, value});
}

std::vector<ArchiveData::Sample> ArchiveData::samples(const std::string& key) const {
    auto it = m_curves.find(key);
    if (it == m_curves.end()) {
        return {};
    }
    return {it->second.begin(), it->second.end()};
}

std::vector<std::string> ArchiveData::keys() const {
    std::vector<std::string> keys;
    keys.reserve(m_curves.size());
    for (const auto& [key, curve] : m_curves) {
        keys.push_back(key);
    }
    return keys;
}

void ArchiveData::clear() {
    m_curves.clear();
}

} // namespace kpm
