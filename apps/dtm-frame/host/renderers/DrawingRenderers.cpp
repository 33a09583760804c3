#include "host/renderers/Renderers.h"

#include "host/renderers/Svg.h"
#include "ui/Archive.h"
#include "ui/DrawingSurface.h"
#include "ui/Trend.h"

namespace host::renderers {

namespace {

// The drawing controls show what they hold as pictures the page only looks at; a user acts on
// them through the buttons beside them, never on the drawing itself. The charts are drawn wide
// enough for a window's full width; the page narrows them where it has less room.
constexpr int32_t chartWidth = 880;
constexpr int32_t chartHeight = 340;

class TrendRenderer final : public RendererOf<ui::Trend> {
    void describeAs(const ui::Trend& trend, Json& fields) const override {
        Json curves = Json::array();
        for (int16_t curve = 0; curve < trend.curveCount(); ++curve) {
            curves.push(Json::object()
                            .set("enabled", trend.CurveEnabled(curve))
                            .set("points", static_cast<unsigned long>(trend.points(curve).size())));
        }
        fields.set("curves", std::move(curves));
    }
    void renderAs(const ui::Trend& trend, RenderContext& context, std::string& out) const override {
        out += "<div class=\"ui-drawing\">";
        out += ui::svgOf(trend, chartWidth, chartHeight, context.locale().decimalSeparator());
        out += "</div>";
    }
};

class ScaleRenderer final : public RendererOf<ui::Scale> {
    void renderAs(const ui::Scale& scale, RenderContext& context, std::string& out) const override {
        out += "<div class=\"ui-drawing\">";
        out += ui::svgOf(scale, 90, 320, context.locale().decimalSeparator());
        out += "</div>";
    }
};

class DrawingSurfaceRenderer final : public RendererOf<ui::DrawingSurface> {
    void describeAs(const ui::DrawingSurface& surface, Json& fields) const override {
        fields.set("items", static_cast<unsigned long>(surface.items().size()));
    }
    void renderAs(const ui::DrawingSurface& surface, RenderContext&,
                  std::string& out) const override {
        // Drawn in the size of its place where the design gives one.
        const bool placed = surface.Width() > 0 && surface.Height() > 0;
        out += "<div class=\"ui-drawing\">";
        out += ui::svgOf(surface, placed ? surface.Width() / twipsPerPixel : 720,
                         placed ? surface.Height() / twipsPerPixel : 400);
        out += "</div>";
    }
};

class ArchiveRenderer final : public RendererOf<ui::ctlDTMArchive> {
    void describeAs(const ui::ctlDTMArchive& archive, Json& fields) const override {
        fields.set("curves", archive.Curves().Count());
    }
    // The legend, the chart of the inner trend and the table of the newest samples; the inner
    // trend is drawn here, not as a child of its own.
    void renderAs(const ui::ctlDTMArchive& archive, RenderContext& context,
                  std::string& out) const override {
        out += "<div class=\"ui-archive\">";
        out +=
            ui::htmlOf(archive, chartWidth, chartHeight, 50, context.locale().decimalSeparator());
        out += "</div>";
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
