#pragma once

#include "screens/WindowLayout.h"

#include <span>
#include <string_view>

namespace dtm {

// The design-time layouts of the windows and of the headline, each in a file of its own.
std::span<const LayoutItem> ctlHeadlineLayout();
std::span<const LayoutItem> ctlOPLayout();
std::span<const LayoutItem> ctlObserveLayout();
std::span<const LayoutItem> ctlDiagnosisLayout();
std::span<const LayoutItem> ctlOnlineParamLayout();
std::span<const LayoutItem> ctlForceLayout();
std::span<const LayoutItem> ctlCharacteristicLayout();
std::span<const LayoutItem> ctlArchivLayout();

// A window's class name and its layout.
struct NamedLayout {
    std::string_view className;
    std::span<const LayoutItem> (*layout)();
};

// Every layout that the library builds, the headline's included.
std::span<const NamedLayout> builtLayouts();

} // namespace dtm
