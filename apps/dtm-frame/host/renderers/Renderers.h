#pragma once

#include "host/ControlRenderer.h"

#include <cstdint>
#include <optional>
#include <string>

// The renderers of the window controls' kinds, one each.
namespace host::renderers {

const ControlRenderer& label();
const ControlRenderer& frame();
const ControlRenderer& commandButton();
const ControlRenderer& checkBox();
const ControlRenderer& tabControl();
const ControlRenderer& comboBox();
const ControlRenderer& fileListBox();
const ControlRenderer& textBox();
const ControlRenderer& progressBar();
const ControlRenderer& picture();
const ControlRenderer& timer();
const ControlRenderer& line();
const ControlRenderer& container();
const ControlRenderer& parameter();
const ControlRenderer& paramHelp();
// The drawing controls: the trend chart, its scale and the drawing surface as SVG, the archive
// as its legend, chart and table of samples.
const ControlRenderer& trend();
const ControlRenderer& scale();
const ControlRenderer& drawingSurface();
const ControlRenderer& archive();
// Shows nothing and takes nothing (invisible helpers).
const ControlRenderer& nothing();

// Helpers of the renderers: an action's member of the named kind, absent when it has none or
// one of another kind.
std::optional<std::string> textMember(const Json& action, std::string_view name);
std::optional<int32_t> wholeMember(const Json& action, std::string_view name);
// The text of a variant as a page shows it ("" for Empty and Null, and for a value that has
// no text).
std::string shownText(const vb::Variant& value, const vb::Locale& locale);

} // namespace host::renderers
