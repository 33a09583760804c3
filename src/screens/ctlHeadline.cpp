/*
 * Lays out the headline strip and passes its texts straight to two labels, whose captions are the
 * only store of title and tag. The controls are built while the members are being initialised, and
 * only the title goes to the property bag.
 */
#include "screens/ctlHeadline.h"

#include "base/Convert.h"
#include "screens/WindowLayout.h"
#include "screens/layouts/WindowLayouts.h"
#include "ui/Controls.h"

namespace dtm {

namespace {

constexpr int32_t logoMargin = 10; // twips between the logo and the right edge

// Builds the headline's own controls before the members take their references.
ui::UserControl& built(ui::UserControl& headline) {
    // Called in the initialiser of m_lblTitle, the first control member declared. A control
    // reference declared ahead of it would be looked up before the controls exist.
    buildLayout(headline, ctlHeadlineLayout());
    return headline;
}

} // namespace

ctlHeadline::ctlHeadline(std::string name, int32_t index)
    : ui::UserControl(std::move(name), index),
      m_lblTitle(ui::controlOf<ui::Label>(built(*this), "lblTitle")),
      m_lblTag(ui::controlOf<ui::Label>(*this, "lblTag")),
      m_imgLogo(ui::controlOf<ui::Image>(*this, "imgLogo")) {
    Resize.connect([this] { UserControl_Resize(); });
}

std::string ctlHeadline::Title() const {
    return m_lblTitle.Caption();
}

void ctlHeadline::Title(const std::string& New_Title) {
    m_lblTitle.Caption(New_Title);
}

std::string ctlHeadline::DTMTag() const {
    return m_lblTag.Caption();
}

void ctlHeadline::DTMTag(const std::string& NewTag) {
    m_lblTag.Caption(NewTag);
}

void ctlHeadline::InitProperties() {
    Title("");
}

void ctlHeadline::ReadProperties(kpm::PropertyBag& propBag) {
    Title(vb::CStr(propBag.ReadProperty("Title", vb::Variant(std::string())), vb::Locale::english()));
}

void ctlHeadline::WriteProperties(kpm::PropertyBag& propBag) {
    propBag.WriteProperty("Title", vb::Variant(Title()), vb::Variant());
}

void ctlHeadline::UserControl_Resize() {
    // With a width of 5000 and a logo 900 wide, the left edge is 5000 - 900 - 10 = 4090.
    m_imgLogo.Left(Width() - m_imgLogo.Width() - logoMargin);
}

} // namespace dtm
