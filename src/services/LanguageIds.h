#pragma once

#include <cstdint>

namespace dtm {

// Windows language ids (LCID): the low 10 bits are the primary language, the next 6 the
// sublanguage, the bits from 16 upward the sort order (1033 English (United States), 1031
// German (Germany)).

// The primary language: the remainder of id divided by 1024, its sign following id.
int16_t PrimaryLangId(int32_t id);

// primary + sub * 1024 + sort * 65536; vb::Error 6 (overflow) when that lies outside 32 bits.
int32_t MakeLcid(int16_t primary, int16_t sub, int16_t sort);

} // namespace dtm
