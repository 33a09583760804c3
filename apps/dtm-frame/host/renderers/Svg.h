#pragma once

#include <cstdint>
#include <string>

namespace ui {

class Trend;
class Scale;
class DrawingSurface;
class ctlDTMArchive;

// Renderings of the drawing controls as standalone SVG documents of the given size in pixels,
// for the window host. Each answers the control's present state; nothing is retained.

// "#RRGGBB" of a colour &H00BBGGRR; the high byte is ignored. The one spelling of a colour in
// the host's pages and pictures.
std::string svgColor(int32_t color);

// The numbers of a rendering are written with decimalSeparator ("," in German).

// The trend's visible time window (left to right) with its time labels and axis caption, curve
// 0's value range on the left and curve 1's on the right, each curve's points inside the
// window as a polyline in its colour, width and line style, and above the plot a legend of the
// curves that have a scale caption (YScText), each in its colour.
std::string svgOf(const Trend& trend, int32_t width = 640, int32_t height = 320,
                  char decimalSeparator = '.');
// The scale's shown range bottom to top with ticks and values, and its data range, while
// enabled, as a bar beside the axis.
std::string svgOf(const Scale& scale, int32_t width = 90, int32_t height = 320,
                  char decimalSeparator = '.');
// The surface's display list on a white ground, each primitive in the user scale in force when
// it was drawn (a scale whose bottom is below its top in value has y running up); dotted and
// dashed lines are drawn dashed, circle radii are measured along x.
std::string svgOf(const DrawingSurface& surface, int32_t width = 480, int32_t height = 320);
// The archive control as an HTML fragment: a legend of its curves (label and unit in the
// curve's colour), its inner trend as SVG of the given size, and a table of the newest samples
// of its archive (at most rows, newest first: time, curve, value, unit, under a header that
// names them in the archive's language). A disabled control is marked so (class "disabled");
// before Init the table is empty.
std::string htmlOf(const ctlDTMArchive& archive, int32_t width = 640, int32_t height = 320,
                   int32_t rows = 50, char decimalSeparator = '.');

} // namespace ui
