#pragma once

#include "screens/layouts/WindowLayouts.h"

#include <span>

namespace dtm {

// The design-time layouts of the method windows, each in a file of its own.
std::span<const LayoutItem> ctlMethodDefaultDataLayout();
std::span<const LayoutItem> ctlMethodAnalysisLayout();
std::span<const LayoutItem> ctlMethodProtectionLayout();
std::span<const LayoutItem> ctlMethodZeroTrimLayout();
std::span<const LayoutItem> ctlMethodAppliedRerangeLayout();
std::span<const LayoutItem> ctlMethodTestRangeLayout();

// Every method window's layout.
std::span<const NamedLayout> methodLayouts();

} // namespace dtm
