/*
 * Turns drawing calls into a display list. Coordinates and colours are checked before an item is
 * appended through record, so a rejected call leaves the list and the current point as they were.
 * Lines and circles copy the pen at that moment, so a later pen change leaves recorded items
 * alone.
 */
#include "ui/DrawingSurface.h"

#include "base/Error.h"

#include <initializer_list>

namespace ui {

namespace {

void checkFinite(std::initializer_list<double> values) {
    for (const double value : values) {
        // The ui:: is needed: an unqualified call would find only this overload, which takes no
        // plain double.
        ui::checkFinite(value);
    }
}

} // namespace

void DrawingSurface::record(DrawItem item) {
    m_items.push_back(std::move(item));
    changed(Property::Value);
}

void DrawingSurface::Cls() {
    m_items.clear();
    // Clearing drops any recorded ScaleItem, so the scale in force becomes the list's start: after
    // Scale(0, 0, 10, 5) and Cls, startScale() gives 0, 0, 10, 5.
    m_startScale = m_scale;
    changed(Property::Value);
}

void DrawingSurface::Scale(double left, double top, double right, double bottom) {
    checkFinite({left, top, right, bottom});
    if (left == right || top == bottom) {
        vb::raise(vb::errInvalidPropertyValue);
    }
    m_scale = ScaleItem{left, top, right, bottom};
    record(m_scale);
}

void DrawingSurface::DrawWidth(int32_t width) {
    if (width < 1) {
        vb::raise(vb::errInvalidPropertyValue);
    }
    m_drawWidth = width;
}

void DrawingSurface::DrawStyle(ui::DrawStyle style) {
    if (style != ui::DrawStyle::Solid && style != ui::DrawStyle::Dash &&
        style != ui::DrawStyle::Dot) {
        vb::raise(vb::errInvalidPropertyValue);
    }
    m_drawStyle = style;
}

void DrawingSurface::CurrentX(double x) {
    checkFinite({x});
    m_currentX = x;
}

void DrawingSurface::CurrentY(double y) {
    checkFinite({y});
    m_currentY = y;
}

void DrawingSurface::Line(double x1, double y1, double x2, double y2, int32_t color) {
    checkFinite({x1, y1, x2, y2});
    checkRgbColor(color);
    record(LineItem{x1, y1, x2, y2, color, m_drawWidth, m_drawStyle});
    m_currentX = x2;
    m_currentY = y2;
}

void DrawingSurface::LineTo(double x, double y, int32_t color) {
    Line(m_currentX, m_currentY, x, y, color);
}

void DrawingSurface::Circle(double x, double y, double radius, int32_t color) {
    checkFinite({x, y, radius});
    checkRgbColor(color);
    if (radius < 0) {
        vb::raise(vb::errInvalidPropertyValue);
    }
    record(CircleItem{x, y, radius, color, m_drawWidth, m_drawStyle});
}

void DrawingSurface::Print(const std::string& text) {
    // The current point stays, so two calls in a row write at the same place.
    record(TextItem{m_currentX, m_currentY, text, ForeColor()});
}

} // namespace ui
