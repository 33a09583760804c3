#pragma once

#include "os/ClassRegistry.h"
#include "ui/UserControl.h"

#include <cstdint>
#include <string>

namespace ui {
class Image;
class Label;
} // namespace ui

namespace dtm {

// The strip across the top of the windows that the frame opens: a small picture of the
// device, the title line, the device's tag and the maker's logo, kept at the right edge. It
// shows what its window gives it and nothing else.
class ctlHeadline final : public ui::UserControl, public os::Object {
public:
    // The pictures are the program folder's "Resources/Device_small.bmp" and
    // "Resources/manufacturer_logo.bmp"; a missing file shows an empty place.
    explicit ctlHeadline(std::string name = "ctlHeadline", int32_t index = -1);

    // The title line.
    std::string Title() const;
    void Title(const std::string& New_Title);
    // The tag line; not stored with the window.
    std::string DTMTag() const;
    void DTMTag(const std::string& NewTag);

    // A new instance in a designer: no title.
    void InitProperties() override;
    // The stored "Title"; "" when the bag has none.
    void ReadProperties(kpm::PropertyBag& propBag) override;
    // Always writes "Title", also when it is "".
    void WriteProperties(kpm::PropertyBag& propBag) override;

private:
    // Keeps the logo 10 twips from the right edge; a headline narrower than the logo puts the
    // logo's left edge below 0 (the logo is cut at the left).
    void UserControl_Resize();

    ui::Label& m_lblTitle;
    ui::Label& m_lblTag;
    ui::Image& m_imgLogo;
};

} // namespace dtm
