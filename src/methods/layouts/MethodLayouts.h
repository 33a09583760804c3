#pragma once

#include "screens/layouts/WindowLayouts.h"

#include <span>

namespace dtm {

// The design-time layouts of the method windows, each in a file of its own.
std::span<const LayoutItem> ctlMethodDefaultDataLayout();
std::span<const LayoutItem> ctlMethodAnalysisLayout();

// Every method window's layout.
std::span<const NamedLayout> methodLayouts();

} // namespace dtm
