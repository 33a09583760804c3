#pragma once

#include "interfaces/kpm/Forward.h"
#include "interfaces/kpm/IPrivateParamLink.h"
#include "interfaces/kpm/ParameterControls.h"
#include "interfaces/ui/Picture.h"
#include "ui/Control.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ui {

class ctlParameter;

// The keys of the parameter controls' status pictures.
inline constexpr std::array<const char*, 13> statusPictureKeys = {
    "CommErr",  "AnyErr", "RangeErr", "InputErr",   "Needed",      "Changed", "Dynamic1",
    "Dynamic2", "Locked", "Initial",  "SavedValue", "OnlineValue", "Blank",
};

// The status pictures, one object per key for the collection's life: the file
// "Param<key>.bmp" of a folder for each key of statusPictureKeys.
class StatusPictures final : public kpm::IPictureCollection {
public:
    explicit StatusPictures(const std::filesystem::path& folder);

    std::shared_ptr<const ui::Picture> Item(const std::string& key) const override;

private:
    std::map<std::string, std::shared_ptr<const ui::Picture>> m_pictures;
    std::shared_ptr<const ui::Picture> m_none;
};

// The invisible parameter site of a window: it finds the window's parameter controls (the
// ctlParameter controls of its parent's tree, in design order), gives each a link cloned from
// the window's prototype and passes the window's calls on to the links.
class ctlParamSite final : public Control {
public:
    // The pictures come from pictureFolder; an empty folder stands for the program folder's
    // "Resources".
    explicit ctlParamSite(std::string name = "ctlParamSite1",
                          std::filesystem::path pictureFolder = {});
    ~ctlParamSite() override;

    // A clone of prototype per parameter control of the site's window (not of a window embedded
    // in it, which has its own site), bound with InitLink(context, control,
    // pictures, invokeId). Links of an earlier Init are terminated first. The context must
    // stay alive until Terminate.
    void Init(kpm::DTMContext& context, std::string& invokeId,
              const std::shared_ptr<kpm::IPrivateParamLink>& prototype);
    // InitLanguageDependent on every link.
    void SetLanguage(int32_t& languageId);
    // UpdateParameter on every link bound to the element (a link's element is the one it has
    // after InitLink, until TerminateLink).
    void ParameterChanged(kpm::IPrivateDataElement& element);
    // UpdateParameter on every link.
    void ParameterSetChanged();
    // ValidateParameter on every link.
    void ValidateParameters();
    // Enables or disables every parameter control of the site.
    void Enable(bool& enable);
    // TerminateLink on every link, then drops them. A link's commit during it may notify a
    // change, whose refresh reaches only the links not yet terminated.
    void Terminate();

    // The collection handed to the links, loaded on first use.
    std::shared_ptr<const kpm::IPictureCollection> pictures();
    // The links in the order of their controls.
    const std::vector<std::shared_ptr<kpm::IPrivateParamLink>>& links() const { return m_links; }
    // The parameter controls that Init found.
    const std::vector<ctlParameter*>& parameterControls() const { return m_controls; }

private:
    // The links that are still bound, as they are now.
    std::vector<std::shared_ptr<kpm::IPrivateParamLink>> boundLinks() const;

    std::filesystem::path m_pictureFolder;
    std::shared_ptr<const kpm::IPictureCollection> m_pictures;
    std::vector<std::shared_ptr<kpm::IPrivateParamLink>> m_links;
    // The element of each link of m_links as InitLink left it, in the same order.
    std::vector<const kpm::IPrivateDataElement*> m_linkElements;
    // The same as (element, index of the link) pairs in ascending order, to find an element's
    // links without looking at the others.
    std::vector<std::pair<const kpm::IPrivateDataElement*, std::size_t>> m_linksByElement;
    std::vector<ctlParameter*> m_controls;
};

} // namespace ui
