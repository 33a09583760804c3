/*
 * Turns the present state of a trend, a scale, a drawing surface or an archive control into SVG or
 * HTML text. Each svgOf fills an SvgDocument, maps user values to pixels through one Axis per
 * direction and saves the tree at the end; later elements paint over earlier ones, so grounds and
 * frames are added first. For a trend, each curve's points are cut to the time window, thinned per
 * pixel column and written as a polyline. htmlOf builds its own tree with a placeholder for the
 * chart and puts the trend's SVG into the saved text. Coordinates keep "." as their decimal point;
 * the caller's separator affects value labels alone.
 */
#include "host/renderers/Svg.h"

#include "interfaces/kpm/ArchiveSamples.h"
#include "interfaces/kpm/IPrivateDataElement.h"
#include "ui/Archive.h"
#include "ui/DrawingSurface.h"
#include "ui/Trend.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string_view>
#include <tuple>

namespace ui {

namespace {

// The number of intervals between marks, not of marks: the loops run from 0 to ticks inclusive and
// so draw six, with both ends of the range labelled.
constexpr int32_t ticks = 5;
constexpr const char* frameColor = "#808080";
constexpr const char* textColor = "#000000";
constexpr int32_t fontSize = 11;

// A coordinate or a value as SVG and a person read it: up to two decimals, no trailing zeros.
std::string number(double value) {
    // NaN and infinity would be written as words, which are no SVG numbers, so they become 0.
    if (!std::isfinite(value)) {
        return "0";
    }
    char text[32];
    // to_chars ignores the locale, so the decimal point is "." whatever the process has set. A
    // value too long for the buffer, such as 1e40, gives an error and ends up as "0" below.
    const auto written =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
    std::string out(text, written.ec == std::errc() ? written.ptr : text);
    if (out.empty()) {
        return "0";
    }
    // Two decimals are always written, so the search for trailing zeros stops at the point at the
    // latest and cannot eat zeros of the whole part: "100.00" becomes "100." and then "100",
    // "12.50" becomes "12.5".
    out.erase(out.find_last_not_of('0') + 1);
    if (out.back() == '.') {
        out.pop_back();
    }
    // A small negative value such as -0.001 is rounded to "-0.00" and trimmed to "-0"; the sign is
    // dropped here.
    return out == "-0" ? "0" : out;
}

// A scale label: up to six significant digits, with the language's decimal separator.
std::string label(double value, char decimalSeparator) {
    char text[32];
    // The comparison also holds for negative zero, which is thereby replaced by plain 0 and does
    // not show as "-0". Large values switch to an exponent: 1234567 gives "1.23457e+06".
    std::snprintf(text, sizeof text, "%.6g", value == 0.0 ? 0.0 : value);
    std::string shown = text;
    std::replace(shown.begin(), shown.end(), '.', decimalSeparator);
    return shown;
}

// Control characters are not allowed in XML text.
std::string printable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // The cast matters where char is signed: the bytes of UTF-8 characters beyond ASCII would
        // be negative there and be dropped as if they were control characters. Tabs and line
        // breaks are removed too.
        if (static_cast<unsigned char>(c) >= 0x20) {
            out += c;
        }
    }
    return out;
}

std::string clock(double time) {
    const vb::DateParts at = trendDateTime(time);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", at.hour, at.minute, at.second);
    return text;
}

// Maps [from, to] onto [start, end]; a range without width maps everything to start.
struct Axis {
    double from;
    double to;
    double start;
    double end;
    // Start may be greater than end, which is how values get to run upwards on a screen whose y
    // grows downwards: with 0 to 100 mapped onto 280 to 30, the value 25 gives 280 + 0.25 * -250 =
    // 217.5. Nothing is clamped, so a value outside the range lands outside the interval and
    // callers clip or clamp where that matters.
    double operator()(double value) const {
        return from == to ? start : start + (value - from) / (to - from) * (end - start);
    }
};

// Owns the pugixml tree of one picture. The nodes it hands out are mere handles into that tree, so
// they must not be used once the SvgDocument is gone.
class SvgDocument {
public:
    SvgDocument(int32_t width, int32_t height) {
        m_root = m_doc.append_child("svg");
        m_root.append_attribute("xmlns") = "http://www.w3.org/2000/svg";
        m_root.append_attribute("width") = width;
        m_root.append_attribute("height") = height;
        // The view box equals the pixel size, so one user unit is one pixel at the picture's
        // natural size and the callers can compute in pixels.
        m_root.append_attribute("viewBox") =
            ("0 0 " + std::to_string(width) + " " + std::to_string(height)).c_str();
        m_root.append_attribute("font-family") = "sans-serif";
        m_root.append_attribute("font-size") = fontSize;
    }

    pugi::xml_node root() { return m_root; }

    // Takes the parent explicitly so that elements can be nested, as the curves are inside the
    // trend's plot viewport. pugixml copies the names and values, so temporary strings are fine as
    // arguments, and it escapes them when saving.
    static pugi::xml_node
    element(pugi::xml_node parent, const char* name,
            std::initializer_list<std::pair<const char*, std::string>> attrs) {
        pugi::xml_node node = parent.append_child(name);
        for (const auto& [key, value] : attrs) {
            node.append_attribute(key) = value.c_str();
        }
        return node;
    }
    pugi::xml_node element(const char* name,
                           std::initializer_list<std::pair<const char*, std::string>> attrs) {
        return element(m_root, name, attrs);
    }
    void line(double x1, double y1, double x2, double y2, const std::string& stroke) {
        element("line", {{"x1", number(x1)},
                         {"y1", number(y1)},
                         {"x2", number(x2)},
                         {"y2", number(y2)},
                         {"stroke", stroke}});
    }
    void text(double x, double y, const std::string& anchor, const std::string& fill,
              const std::string& content) {
        pugi::xml_node node = element(
            "text", {{"x", number(x)}, {"y", number(y)}, {"text-anchor", anchor}, {"fill", fill}});
        node.text() = printable(content).c_str();
    }

    std::string str() const {
        std::ostringstream out;
        // Raw format adds no indentation or line breaks, and without an XML declaration the text
        // can stand in the middle of an HTML page, as htmlOf needs it.
        m_doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
        return out.str();
    }

private:
    pugi::xml_document m_doc;
    pugi::xml_node m_root;
};

// The dash pattern of a line style ("" for a solid line), in units of the line's width.
std::string dashes(DrawStyle style, int32_t width) {
    // Dashes grow with the line so that the pattern stays recognisable: a dashed line of width 2
    // gives "12 6". A width of 0 or less counts as 1, since a pattern of zeros would not dash at
    // all.
    const int32_t unit = std::max<int32_t>(1, width);
    // A value outside the enumerators matches no case and is drawn solid. That can occur, as the
    // trend's line style is cast from a number.
    switch (style) {
    case DrawStyle::Dash:
        return std::to_string(6 * unit) + " " + std::to_string(3 * unit);
    case DrawStyle::Dot:
        return std::to_string(2 * unit) + " " + std::to_string(2 * unit);
    case DrawStyle::Solid:
        break;
    }
    return "";
}

void setDashes(pugi::xml_node node, DrawStyle style, int32_t width) {
    const std::string dash = dashes(style, width);
    if (!dash.empty()) {
        node.append_attribute("stroke-dasharray") = dash.c_str();
    }
}

// The points as they are drawn, in chart coordinates: where more than four points fall into one
// pixel column, only the column's first and last point and its lowest and highest one (in their
// order) are kept, which draws the same line at the chart's resolution. An archive of 10,000
// samples a curve would otherwise send every one of them with each page.
std::vector<std::pair<double, double>> drawnPoints(const std::vector<TrendPoint>& points,
                                                   const Axis& x, const Axis& y) {
    std::vector<std::pair<double, double>> all;
    all.reserve(points.size());
    for (const TrendPoint& point : points) {
        // Mapping comes before thinning because the columns are pixel columns, known only in chart
        // coordinates.
        all.emplace_back(x(point.time), y(point.value));
    }
    std::vector<std::pair<double, double>> drawn;
    // Merely a guess at the size to save reallocations: four points per column plus some room for
    // the neighbours outside the window. A plot 528 pixels wide reserves at most 2120.
    drawn.reserve(
        std::min(all.size(), static_cast<std::size_t>(4 * std::abs(x.end - x.start)) + 8));
    // Each pass takes one run of consecutive points with the same whole-number x. The run is never
    // empty, as end starts one past first, so the loop always advances.
    for (std::size_t first = 0; first < all.size();) {
        const double column = std::floor(all[first].first);
        std::size_t end = first + 1;
        while (end < all.size() && std::floor(all[end].first) == column) {
            ++end;
        }
        if (end - first <= 4) {
            drawn.insert(drawn.end(), all.begin() + static_cast<std::ptrdiff_t>(first),
                         all.begin() + static_cast<std::ptrdiff_t>(end));
        } else {
            std::size_t low = first;
            std::size_t high = first;
            for (std::size_t i = first; i < end; ++i) {
                // Strict comparisons keep the earliest of several equal extremes. These are pixel
                // positions with y growing downwards, so low is the point nearest the top of the
                // picture; as both are kept, the distinction has no effect.
                low = all[i].second < all[low].second ? i : low;
                high = all[i].second > all[high].second ? i : high;
            }
            // The four indexes are in ascending order by construction, so the line keeps its
            // direction and duplicates are neighbours. For points 10 to 19 with the extremes at 10
            // and 13 this is {10, 10, 13, 19}, and the check below draws 10, 13 and 19.
            std::size_t kept[4] = {first, std::min(low, high), std::max(low, high), end - 1};
            for (std::size_t k = 0; k < 4; ++k) {
                if (k == 0 || kept[k] != kept[k - 1]) {
                    drawn.push_back(all[kept[k]]);
                }
            }
        }
        first = end;
    }
    return drawn;
}

// The points of a curve that lie in the time window, with the neighbour on either side so that
// the line runs to the window's edges.
std::vector<TrendPoint> pointsInWindow(const std::deque<TrendPoint>& points, double from,
                                       double to) {
    const auto inside = [&](std::size_t k) {
        // The bound check comes first, so asking for the point after the last one answers false
        // and does not read past the end. Both edges of the window count as inside.
        return k < points.size() && points[k].time >= from && points[k].time <= to;
    };
    std::vector<TrendPoint> shown;
    for (std::size_t i = 0; i < points.size(); ++i) {
        // A point stays if it or a direct neighbour is inside. With samples at 0, 10, 20 and 30
        // and a window from 12 to 22, the sample at 20 is inside, 10 and 30 are kept as its
        // neighbours, and 0 is dropped. The outer ones map beyond the plot and are clipped there.
        if (inside(i) || (i > 0 && inside(i - 1)) || inside(i + 1)) {
            shown.push_back(points[i]);
        }
    }
    return shown;
}

} // namespace

std::string svgColor(int32_t color) {
    // Shifting is done on an unsigned value, so a colour with its highest bit set shifts in zeros.
    const auto rgb = static_cast<uint32_t>(color);
    char text[8];
    // Red sits in the lowest byte and is written first: 0x00FF8000 gives "#0080FF". The masks hold
    // each part to two digits, so seven characters and the terminator fill the buffer exactly.
    std::snprintf(text, sizeof text, "#%02X%02X%02X", rgb & 0xFFu, (rgb >> 8) & 0xFFu,
                  (rgb >> 16) & 0xFFu);
    return text;
}

std::string svgOf(const Trend& trend, int32_t width, int32_t height, char decimalSeparator) {
    SvgDocument svg(width, height);
    const double left = 56;
    // Margins of 56 pixels on both sides hold the value labels. The lower limit keeps the plot at
    // least one pixel wide in a narrow picture, so its width cannot become zero or negative;
    // bottom does the same for the height.
    const double right = std::max(left + 1, width - 56.0);
    bool named = false;
    for (int16_t c = 0; c < trend.curveCount(); ++c) {
        named = named || !trend.YScText(c).empty();
    }
    // The taller top margin makes room for the legend, which is drawn at y 14, and is spent only
    // when some curve has a name.
    const double top = named ? 30 : 12;
    const double bottom = std::max(top + 1, height - 40.0);
    const double from = trend.XActualRangeMin(0);
    const double to = trend.XActualRangeMax(0);
    const Axis x{from, to, left, right};

    svg.element("rect", {{"x", number(left)},
                         {"y", number(top)},
                         {"width", number(right - left)},
                         {"height", number(bottom - top)},
                         {"fill", "#FFFFFF"},
                         {"stroke", frameColor}});
    // For a window without width all six marks fall on the left edge, as the axis then maps
    // everything to its start.
    for (int32_t i = 0; i <= ticks; ++i) {
        const double time = from + (to - from) * i / ticks;
        const double at = x(time);
        svg.line(at, bottom, at, bottom + 4, frameColor);
        svg.text(at, bottom + 16, "middle", textColor, clock(time));
    }
    svg.text((left + right) / 2, bottom + 32, "middle", textColor, trend.XScText(0));

    // The value ranges of the first two curves, left and right of the plot.
    for (int16_t c = 0; c < std::min<int16_t>(2, trend.curveCount()); ++c) {
        const std::string color = svgColor(trend.YScForeColor(c));
        const double edge = c == 0 ? left - 4 : right + 4;
        const std::string anchor = c == 0 ? "end" : "start";
        // The y of an SVG text is its baseline, so the maximum is moved down by one font size to
        // hang below the plot's upper edge, while the minimum stands on the lower edge.
        svg.text(edge, top + fontSize, anchor, color,
                 label(trend.CurveRangeMax(c), decimalSeparator));
        svg.text(edge, bottom, anchor, color, label(trend.CurveRangeMin(c), decimalSeparator));
    }

    // The legend: a stroke in each named curve's colour and its name, left to right.
    double legendX = left;
    for (int16_t c = 0; c < trend.curveCount() && named; ++c) {
        const std::string& name = trend.YScText(c);
        if (name.empty()) {
            continue;
        }
        const std::string color = svgColor(trend.CurveColor(c));
        svg.element("line",
                    {{"x1", number(legendX)},
                     {"y1", "14"},
                     {"x2", number(legendX + 22)},
                     {"y2", "14"},
                     {"stroke", color},
                     {"stroke-width", std::to_string(std::max<int>(2, trend.CurveLineWidth(c)))}});
        // A third of the font size below the stroke's y brings the middle of the letters roughly
        // level with the stroke.
        svg.text(legendX + 28, 14 + fontSize / 3.0, "start", textColor, name);
        // Text cannot be measured here, so its width is estimated at 7.5 pixels per byte: the name
        // "Flow" moves the next entry by 28 + 30 + 24 = 82 pixels. Characters of several UTF-8
        // bytes just leave a wider gap.
        legendX += 28 + 7.5 * static_cast<double>(name.size()) + 24;
    }

    // The curves are clipped to the plot by an inner viewport in the same coordinates, not by a
    // clip path: a page holds several charts, and an element id would clash between them.
    pugi::xml_node plot =
        svg.element("svg", {{"x", number(left)},
                            {"y", number(top)},
                            {"width", number(right - left)},
                            {"height", number(bottom - top)},
                            {"viewBox", number(left) + " " + number(top) + " " +
                                            number(right - left) + " " + number(bottom - top)},
                            {"overflow", "hidden"}});
    for (int16_t c = 0; c < trend.curveCount(); ++c) {
        // Bottom is the start and top the end, so larger values are drawn higher.
        const Axis y{trend.CurveRangeMin(c), trend.CurveRangeMax(c), bottom, top};
        const std::vector<TrendPoint> shown = pointsInWindow(trend.points(c), from, to);
        // Without a width in time or value the axis would collapse the curve to a straight stroke
        // that says nothing. Past this check there is at least one point, which the removal of the
        // trailing space below relies on.
        if (shown.empty() || from == to || y.from == y.to) {
            continue;
        }
        std::string coordinates;
        for (const auto& [px, py] : drawnPoints(shown, x, y)) {
            // The comma separates x from y, so these numbers must not take the language's decimal
            // separator.
            coordinates += number(px);
            coordinates += ',';
            coordinates += number(py);
            coordinates += ' ';
        }
        coordinates.pop_back();
        const std::string color = svgColor(trend.CurveColor(c));
        pugi::xml_node curve =
            SvgDocument::element(plot, "polyline",
                                 {{"points", coordinates},
                                  {"fill", "none"},
                                  {"stroke", color},
                                  {"stroke-width", std::to_string(trend.CurveLineWidth(c))}});
        setDashes(curve, static_cast<DrawStyle>(trend.CurveLineStyle(c)), trend.CurveLineWidth(c));
        if (trend.CurveSymbol(c) != trendNoSymbol) {
            // Symbols are set at the samples in shown, not at the thinned points, so none is left
            // out where samples lie close together.
            for (const TrendPoint& point : shown) {
                SvgDocument::element(plot, "circle",
                                     {{"cx", number(x(point.time))},
                                      {"cy", number(y(point.value))},
                                      {"r", "2.5"},
                                      {"fill", color}});
            }
        }
    }
    return svg.str();
}

std::string svgOf(const Scale& scale, int32_t width, int32_t height, char decimalSeparator) {
    SvgDocument svg(width, height);
    // The 24 pixels right of the axis take the data range bar, which covers 4 to 16 pixels beside
    // it; the ticks and labels go to the left.
    const double axisX = std::max(1.0, width - 24.0);
    const double top = 10;
    const double bottom = std::max(top + 1, height - 10.0);
    const Axis y{scale.ActualRangeMin(), scale.ActualRangeMax(), bottom, top};

    if (scale.DataRangeEnabled() && y.from != y.to) {
        // Clamping cuts the bar to the visible scale. At height 320 the axis runs from 310 up to
        // 10; with a scale of 0 to 100 and a data range of 20 to 150 the ends are 250 and, clamped
        // from -140, 10. The rectangle then starts at y 10 with a height of 240. Minimum and
        // absolute difference are needed because SVG wants the upper corner and a height that is
        // not negative, whichever end is higher.
        const double a = std::clamp(y(scale.DataRangeMin()), top, bottom);
        const double b = std::clamp(y(scale.DataRangeMax()), top, bottom);
        svg.element("rect", {{"x", number(axisX + 4)},
                             {"y", number(std::min(a, b))},
                             {"width", "12"},
                             {"height", number(std::fabs(b - a))},
                             {"fill", "#00A000"}});
    }
    svg.line(axisX, top, axisX, bottom, frameColor);
    for (int32_t i = 0; i <= ticks; ++i) {
        const double value =
            scale.ActualRangeMin() + (scale.ActualRangeMax() - scale.ActualRangeMin()) * i / ticks;
        const double at = y(value);
        svg.line(axisX - 5, at, axisX, at, frameColor);
        svg.text(axisX - 8, at + fontSize / 3.0, "end", textColor, label(value, decimalSeparator));
    }
    return svg.str();
}

std::string svgOf(const DrawingSurface& surface, int32_t width, int32_t height) {
    SvgDocument svg(width, height);
    svg.element("rect", {{"x", "0"},
                         {"y", "0"},
                         {"width", std::to_string(width)},
                         {"height", std::to_string(height)},
                         {"fill", "#FFFFFF"}});
    Axis x{};
    Axis y{};
    // Scale.top goes to pixel 0 and scale.bottom to the picture's height, whichever is larger in
    // value, so the direction of y follows from the scale alone.
    const auto useScale = [&](const ScaleItem& scale) {
        x = Axis{scale.left, scale.right, 0, static_cast<double>(width)};
        y = Axis{scale.top, scale.bottom, 0, static_cast<double>(height)};
    };
    // The starting scale must be set before the loop, because items drawn ahead of the first scale
    // change depend on it. The order of the items matters from then on: a ScaleItem draws nothing
    // but changes the mapping of those after it.
    useScale(surface.startScale());
    for (const DrawItem& item : surface.items()) {
        if (const auto* scale = std::get_if<ScaleItem>(&item)) {
            useScale(*scale);
        } else if (const auto* line = std::get_if<LineItem>(&item)) {
            pugi::xml_node node =
                svg.element("line", {{"x1", number(x(line->x1))},
                                     {"y1", number(y(line->y1))},
                                     {"x2", number(x(line->x2))},
                                     {"y2", number(y(line->y2))},
                                     {"stroke", svgColor(line->color)},
                                     {"stroke-width", std::to_string(line->width)}});
            setDashes(node, line->style, line->width);
        } else if (const auto* circle = std::get_if<CircleItem>(&item)) {
            // The absolute value keeps the radius positive on a scale that runs from right to
            // left. At 480 pixels for 0 to 240 units, a radius of 10 becomes 20 pixels.
            const double pixelsPerUnit = width / std::fabs(x.to - x.from);
            pugi::xml_node node =
                svg.element("circle", {{"cx", number(x(circle->x))},
                                       {"cy", number(y(circle->y))},
                                       {"r", number(circle->radius * pixelsPerUnit)},
                                       {"fill", "none"},
                                       {"stroke", svgColor(circle->color)},
                                       {"stroke-width", std::to_string(circle->width)}});
            setDashes(node, circle->style, circle->width);
        } else if (const auto* text = std::get_if<TextItem>(&item)) {
            // Built directly and not through SvgDocument::text, since the hanging baseline makes y
            // the upper edge of the text and not its foot.
            pugi::xml_node node = svg.element("text", {{"x", number(x(text->x))},
                                                       {"y", number(y(text->y))},
                                                       {"dominant-baseline", "hanging"},
                                                       {"fill", svgColor(text->color)}});
            node.text() = printable(text->text).c_str();
        }
    }
    return svg.str();
}

namespace {

std::string dateText(vb::Date date) {
    const vb::DateParts at = vb::dateToParts(date);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", at.year, at.month, at.day,
                  at.hour, at.minute, at.second);
    return text;
}

// Returns the new node so that calls can be nested or an attribute added to the result. The text
// passes through printable, and pugixml escapes markup in it on saving.
pugi::xml_node htmlElement(pugi::xml_node parent, const char* name, const std::string& text = {},
                           const char* cls = nullptr) {
    pugi::xml_node node = parent.append_child(name);
    if (cls != nullptr) {
        node.append_attribute("class") = cls;
    }
    if (!text.empty()) {
        node.text() = printable(text).c_str();
    }
    return node;
}

} // namespace

std::string htmlOf(const ctlDTMArchive& archive, int32_t width, int32_t height, int32_t rows,
                   char decimalSeparator) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("div");
    root.append_attribute("class") = archive.Enabled() ? "archive" : "archive disabled";
    // The control's sizes are divided by 15 to get pixels, in whole numbers: 100 gives 6.
    root.append_attribute("style") =
        ("min-width:" + std::to_string(archive.MinWidth() / 15) +
         "px;min-height:" + std::to_string(archive.MinHeight() / 15) + "px")
            .c_str();
    const Trend& trend = archive.ctlTrend();
    const ArchiveCurves& curves = archive.Curves();

    pugi::xml_node legend = htmlElement(root, "ul", {}, "archive-legend");
    // Colours are looked up by the curve's own CurveIndex, which need not equal its position in
    // the collection.
    for (const ArchiveCurves::CurvePtr& curve : curves) {
        pugi::xml_node item =
            htmlElement(legend, "li", curve->Label() + " [" + curve->Unit() + "]");
        item.append_attribute("style") =
            ("color:" + svgColor(trend.CurveColor(curve->CurveIndex()))).c_str();
    }

    // The chart's SVG goes in as it is, at the place of this marker (text of the document cannot
    // hold it: its "<" would be written as "&lt;").
    constexpr std::string_view chartMarker = "<!--chart-->";
    // Must be saved as exactly the marker's text, so the two have to be changed together. Labels
    // before it cannot be mistaken for it, as their "<" is escaped.
    root.append_child(pugi::node_comment).set_value("chart");

    // The newest samples of every curve, newest first; at equal times in the order of the
    // curves, and of one curve's samples in the archive's order.
    struct Row {
        double time;
        std::size_t curve;
        std::size_t index;
        // Points into the archive's own samples, which must therefore stay unchanged until the
        // rows are written.
        const kpm::ArchiveSample* sample;
    };
    std::vector<Row> table;
    // Without an archive the table stays empty but keeps its header; a curve for which the archive
    // has no samples is passed over in the same way.
    if (const std::shared_ptr<kpm::ArchiveSamples>& data = archive.archive()) {
        for (std::size_t c = 0; c < static_cast<std::size_t>(curves.Count()); ++c) {
            const ArchiveCurves::CurvePtr& curve = curves.Item(static_cast<int32_t>(c));
            if (const auto* samples = data->samplesOf(curve->DataElement()->get_Name())) {
                for (std::size_t i = 0; i < samples->size(); ++i) {
                    table.push_back({(*samples)[i].time.serial, c, i, &(*samples)[i]});
                }
            }
        }
    }
    // A negative row count is taken as 0 before the cast, which would otherwise turn it into a
    // huge number and show the whole archive.
    const std::size_t shownRows =
        std::min(table.size(), static_cast<std::size_t>(std::max(rows, 0)));
    // Sorts just the rows to be shown, which spares ordering a large archive. Time is compared
    // with b first, for newest on top, the rest with a first: rows of (time, curve) 5/1, 7/0 and
    // 5/0 come out as 7/0, 5/0, 5/1. What lies behind the shown rows is in no particular order and
    // is cut off by the resize.
    std::partial_sort(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(shownRows),
                      table.end(), [](const Row& a, const Row& b) {
                          return std::tie(b.time, a.curve, a.index) <
                                 std::tie(a.time, b.curve, b.index);
                      });
    table.resize(shownRows);

    pugi::xml_node grid = htmlElement(root, "table", {}, "archive-table");
    pugi::xml_node head = htmlElement(htmlElement(grid, "thead"), "tr");
    // The archive's own column names, in its language (German or English).
    const bool german = (archive.languageId() & 0x3FF) == 0x07;
    // The trend's own axis caption takes precedence over the built-in word.
    htmlElement(head, "th",
                trend.XScText(0).empty() ? (german ? "Zeit" : "Time") : trend.XScText(0));
    pugi::xml_node labelHead = htmlElement(head, "th", german ? "Messgröße" : "Measured value");
    labelHead.append_attribute("style") =
        ("width:" + std::to_string(archive.PropColWidth() / 15) + "px").c_str();
    htmlElement(head, "th", german ? "Wert" : "Value", "number");
    htmlElement(head, "th", german ? "Einheit" : "Unit");
    pugi::xml_node body = htmlElement(grid, "tbody");
    for (const Row& row : table) {
        // Row.curve is the position in the collection, as counted when the rows were gathered, so
        // it goes to Item and not to the trend.
        const ArchiveCurves::CurvePtr& curve = curves.Item(static_cast<int32_t>(row.curve));
        pugi::xml_node line = htmlElement(body, "tr");
        htmlElement(line, "td", dateText(vb::Date{row.time}));
        htmlElement(line, "td", curve->Label()).append_attribute("style") =
            ("color:" + svgColor(trend.CurveColor(curve->CurveIndex()))).c_str();
        htmlElement(line, "td", label(row.sample->value, decimalSeparator), "number");
        // The unit comes from the sample itself, while the legend shows the curve's.
        htmlElement(line, "td", row.sample->unit);
    }

    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    std::string html = out.str();
    if (const std::size_t at = html.find(chartMarker); at != std::string::npos) {
        // The insertion has to follow the save, because the SVG is finished markup and must not be
        // escaped again.
        html.replace(at, chartMarker.size(), svgOf(trend, width, height, decimalSeparator));
    }
    return html;
}

} // namespace ui
