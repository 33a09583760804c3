#pragma once

#include "ui/Control.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace ui {

// Line styles of the drawing surface.
enum class DrawStyle : int16_t {
    Solid = 0,
    Dash = 1,
    Dot = 2,
};

// The user scale: the coordinates of the left, top, right and bottom edges of the surface.
// Its y runs up when bottom is below top in value, as in (-L, 25)-(L, 0).
struct ScaleItem {
    double left = 0;
    double top = 0;
    double right = 1;
    double bottom = 1;
    bool operator==(const ScaleItem&) const = default;
};

// A straight line in user coordinates; width in pixels, colour &H00BBGGRR.
struct LineItem {
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    int32_t color = colorBlack;
    int32_t width = 1;
    DrawStyle style = DrawStyle::Solid;
    bool operator==(const LineItem&) const = default;
};

// A circle around (x, y); the radius is in x units.
struct CircleItem {
    double x = 0;
    double y = 0;
    double radius = 0;
    int32_t color = colorBlack;
    int32_t width = 1;
    DrawStyle style = DrawStyle::Solid;
    bool operator==(const CircleItem&) const = default;
};

// A text with its top left corner at (x, y).
struct TextItem {
    double x = 0;
    double y = 0;
    std::string text;
    int32_t color = colorBlack;
    bool operator==(const TextItem&) const = default;
};

using DrawItem = std::variant<ScaleItem, LineItem, CircleItem, TextItem>;

// A picture area that code draws on: what is drawn since the last clear is recorded as a
// display list in drawing order, which tests read and the host renders with svgOf. The drawing
// is not retained by the window: a refresh erases it, as a clear does. Coordinates are in the
// user scale set last; a new surface has the scale (0, 0)-(1, 1), y running down. Coordinates
// that are not finite numbers, a scale without width or height, a width below 1 and a colour
// outside &H000000 to &HFFFFFF raise vb::Error 380 and draw nothing.
class DrawingSurface final : public Control {
public:
    explicit DrawingSurface(std::string name, int32_t index = -1)
        : Control(ControlKind::DrawingSurface, std::move(name), index) {}

    // Erases the drawing; the scale, the pen and the current point stay.
    void Cls();
    void Refresh() { Cls(); }
    // Sets the user scale (recorded, so that what follows is drawn in it).
    void Scale(double left, double top, double right, double bottom);

    // The pen of lines and circles.
    int32_t DrawWidth() const { return m_drawWidth; }
    void DrawWidth(int32_t width);
    ui::DrawStyle DrawStyle() const { return m_drawStyle; }
    void DrawStyle(ui::DrawStyle style);

    // The current point: the end of the last line, and where text is written.
    double CurrentX() const { return m_currentX; }
    void CurrentX(double x);
    double CurrentY() const { return m_currentY; }
    void CurrentY(double y);

    // A line from (x1, y1) to (x2, y2); the current point moves to its end.
    void Line(double x1, double y1, double x2, double y2, int32_t color);
    // A line from the current point to (x, y), which becomes the current point.
    void LineTo(double x, double y, int32_t color);
    void Circle(double x, double y, double radius, int32_t color);
    // Writes the text at the current point in the fore colour.
    void Print(const std::string& text);

    // The inspecting side.
    const std::vector<DrawItem>& items() const { return m_items; }
    // The scale in force when the list begins (the one set before the last clear).
    const ScaleItem& startScale() const { return m_startScale; }
    // The primitives of one kind, in drawing order.
    template <class T> std::vector<T> itemsOf() const {
        std::vector<T> found;
        for (const DrawItem& item : m_items) {
            if (const T* one = std::get_if<T>(&item)) {
                found.push_back(*one);
            }
        }
        return found;
    }

private:
    void record(DrawItem item);

    std::vector<DrawItem> m_items;
    ScaleItem m_scale;
    ScaleItem m_startScale;
    int32_t m_drawWidth = 1;
    ui::DrawStyle m_drawStyle = ui::DrawStyle::Solid;
    double m_currentX = 0;
    double m_currentY = 0;
};

} // namespace ui
