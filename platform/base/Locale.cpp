/*
 * Supplies the two fixed sets of regional settings and picks one from a locale id. Both are built
 * on first use as function-local statics and handed out by const reference, so callers share one
 * object that lasts for the rest of the run.
 */
#include "base/Locale.h"

#include <utility>

namespace vb {

namespace {

constexpr int32_t primaryLanguageMask = 0x3FF;
constexpr int32_t langGerman = 7;

} // namespace

Locale::Locale(Settings settings) : m_settings(std::move(settings)) {}

const Locale& Locale::english() {
    static const Locale locale{Settings{}};
    return locale;
}

const Locale& Locale::german() {
    static const Locale locale{Settings{.decimalSeparator = ',',
                                        .thousandsSeparator = '.',
                                        .dateOrder = DateOrder::DMY,
                                        .dateSeparator = '.',
                                        .timeSeparator = ':',
                                        .hour12 = false,
                                        .amDesignator = "",
                                        .pmDesignator = "",
                                        .leadingZeroDate = true,
                                        .leadingZeroHour = true}};
    return locale;
}

const Locale& Locale::fromLcid(int32_t lcid) {
    // 0x407 and 0xC07 both leave 7 under the mask and give german(); 0x409 leaves 9.
    return (lcid & primaryLanguageMask) == langGerman ? german() : english();
}

} // namespace vb
