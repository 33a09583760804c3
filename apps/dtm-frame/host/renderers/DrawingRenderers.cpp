#include "host/renderers/Renderers.h"

#include "ui/Archive.h"
#include "ui/DrawingSurface.h"
#include "host/renderers/Svg.h"
#include "ui/Trend.h"

namespace host::renderers {

namespace {

// The drawing controls show what they hold as pictures the page only looks at; a user acts on
// them through the buttons beside them, never on the drawing itself. The charts are drawn wide
// enough for a window's full width; the page narrows them where it has less room.
constexpr int32_t chartWidth = 880;
constexpr int32_t chartHeight = 340;

class TrendRenderer final : public ControlRenderer {
public:
    void describe(const ui::Control& control, Json& fields) const override {
        const auto& trend = static_cast<const ui::Trend&>(control);
        Json curves = Json::array();
        for (int16_t curve = 0; curve < trend.curveCount(); ++curve) {
            curves.push(Json::object()
                            .set("enabled", trend.CurveEnabled(curve))
                            .set("points", static_cast<unsigned long>(trend.points(curve).size())));
        }
        fields.set("curves", std::move(curves));
    }
    std::string render(const ui::Control& control, RenderContext&) const override {
        return "<div class=\"ui-drawing\">" +
               ui::svgOf(static_cast<const ui::Trend&>(control), chartWidth, chartHeight) +
               "</div>";
    }
};

class ScaleRenderer final : public ControlRenderer {
public:
    void describe(const ui::Control&, Json&) const override {}
    std::string render(const ui::Control& control, RenderContext&) const override {
        return "<div class=\"ui-drawing\">" + ui::svgOf(static_cast<const ui::Scale&>(control)) +
               "</div>";
    }
};

class DrawingSurfaceRenderer final : public ControlRenderer {
public:
    void describe(const ui::Control& control, Json& fields) const override {
        const auto& surface = static_cast<const ui::DrawingSurface&>(control);
        fields.set("items", static_cast<unsigned long>(surface.items().size()));
    }
    std::string render(const ui::Control& control, RenderContext&) const override {
        return "<div class=\"ui-drawing\">" +
               ui::svgOf(static_cast<const ui::DrawingSurface&>(control), 720, 400) + "</div>";
    }
};

class ArchiveRenderer final : public ControlRenderer {
public:
    void describe(const ui::Control& control, Json& fields) const override {
        const auto& archive = static_cast<const ui::ctlDTMArchive&>(control);
        fields.set("curves", archive.Curves().Count());
    }
    // The legend, the chart of the inner trend and the table of the newest samples; the inner
    // trend is drawn here, not as a child of its own.
    std::string render(const ui::Control& control, RenderContext&) const override {
        return "<div class=\"ui-archive\">" +
               ui::htmlOf(static_cast<const ui::ctlDTMArchive&>(control), chartWidth, chartHeight) +
               "</div>";
    }
};

} // namespace

const ControlRenderer& trend() {
    static const TrendRenderer renderer;
    return renderer;
}
const ControlRenderer& scale() {
    static const ScaleRenderer renderer;
    return renderer;
}
const ControlRenderer& drawingSurface() {
    static const DrawingSurfaceRenderer renderer;
    return renderer;
}
const ControlRenderer& archive() {
    static const ArchiveRenderer renderer;
    return renderer;
}

} // namespace host::renderers
