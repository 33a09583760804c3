/*
 * Takes language ids apart and builds them by plain arithmetic.
 */
#include "services/LanguageIds.h"

#include "base/Error.h"

#include <limits>

namespace dtm {

namespace {

constexpr int32_t primaryLanguageRange = 1024;
constexpr int64_t sortOrderFactor = 65536;

} // namespace

int16_t PrimaryLangId(int32_t id) {
    return static_cast<int16_t>(id % primaryLanguageRange);
}

int32_t MakeLcid(int16_t primary, int16_t sub, int16_t sort) {
    // Summed in 64 bits so the range check sees the true value: sub 64 with sort 32767 gives
    // 2147483648, one too many.
    int64_t lcid =
        int64_t{primary} + int64_t{sub} * primaryLanguageRange + int64_t{sort} * sortOrderFactor;
    if (lcid < std::numeric_limits<int32_t>::min() || lcid > std::numeric_limits<int32_t>::max()) {
        vb::raise(vb::errOverflow);
    }
    return static_cast<int32_t>(lcid);
}

} // namespace dtm
