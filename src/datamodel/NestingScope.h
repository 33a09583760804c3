#pragma once

#include <cstdint>

namespace dtm {

// Counts one call in progress for as long as it runs, also when it raises: the depth of the
// change processing that the data model and the parameter links keep.
class NestingScope {
public:
    explicit NestingScope(int32_t& depth) : m_depth(depth) { ++m_depth; }
    ~NestingScope() { --m_depth; }
    NestingScope(const NestingScope&) = delete;
    NestingScope& operator=(const NestingScope&) = delete;

private:
    int32_t& m_depth;
};

} // namespace dtm
