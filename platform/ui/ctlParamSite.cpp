#include "ui/ctlParamSite.h"

#include "interfaces/kpm/IPrivateDataElement.h"
#include "os/Process.h"
#include "ui/Pictures.h"
#include "ui/UserControl.h"
#include "ui/ctlParameter.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace ui {

namespace {

using NotedLink = std::pair<const kpm::IPrivateDataElement*, std::size_t>;

// Orders noted links by their element alone.
struct NotedElementOrder {
    bool operator()(const NotedLink& noted, const kpm::IPrivateDataElement* element) const {
        return std::less<const kpm::IPrivateDataElement*>()(noted.first, element);
    }
    bool operator()(const kpm::IPrivateDataElement* element, const NotedLink& noted) const {
        return std::less<const kpm::IPrivateDataElement*>()(element, noted.first);
    }
};

} // namespace

StatusPictures::StatusPictures(const std::filesystem::path& folder) : m_none(emptyPicture()) {
    for (const char* key : statusPictureKeys) {
        m_pictures.emplace(key, LoadPicture(folder / (std::string("Param") + key + ".bmp")));
    }
}

std::shared_ptr<const ui::Picture> StatusPictures::Item(const std::string& key) const {
    const auto found = m_pictures.find(key);
    return found == m_pictures.end() ? m_none : found->second;
}

ctlParamSite::ctlParamSite(std::string name, std::filesystem::path pictureFolder)
    : Control(ControlKind::ParamSite, std::move(name)), m_pictureFolder(std::move(pictureFolder)) {
    Visible(false);
}

ctlParamSite::~ctlParamSite() = default;

std::shared_ptr<const kpm::IPictureCollection> ctlParamSite::pictures() {
    if (!m_pictures) {
        const std::filesystem::path folder =
            m_pictureFolder.empty() ? os::Process::instance().programFolder().get() / "Resources"
                                    : m_pictureFolder;
        m_pictures = std::make_shared<StatusPictures>(folder);
    }
    return m_pictures;
}

void ctlParamSite::Init(kpm::DTMContext& context, std::string& invokeId,
                        const std::shared_ptr<kpm::IPrivateParamLink>& prototype) {
    Terminate();
    // The parameter controls of the site's own window: a window embedded in it (a user control)
    // has a site of its own for its controls.
    std::vector<ctlParameter*> controls;
    const std::function<void(Control&)> collect = [&controls, &collect](Control& control) {
        for (Control* child : control.children()) {
            if (auto* parameter = dynamic_cast<ctlParameter*>(child)) {
                controls.push_back(parameter);
            } else if (dynamic_cast<UserControl*>(child) == nullptr) {
                collect(*child);
            }
        }
    };
    collect(parent() != nullptr ? *parent() : *this);
    m_controls = controls;
    const std::shared_ptr<const kpm::IPictureCollection> images = pictures();
    for (ctlParameter* control : controls) {
        std::shared_ptr<kpm::IPrivateParamLink> link = prototype->GetNewParamLink();
        m_links.push_back(link);
        link->InitLink(context, *control, images, invokeId);
        const std::shared_ptr<kpm::IPrivateDataElement> element = link->DataElement();
        const NotedLink noted(element.get(), m_linkElements.size());
        m_linkElements.push_back(noted.first);
        m_linksByElement.insert(
            std::upper_bound(m_linksByElement.begin(), m_linksByElement.end(), noted), noted);
        control->boundValueType(element ? element->get_ValueType() : 0);
    }
}

std::vector<std::shared_ptr<kpm::IPrivateParamLink>> ctlParamSite::boundLinks() const {
    std::vector<std::shared_ptr<kpm::IPrivateParamLink>> bound;
    for (const auto& link : m_links) {
        if (link->ParameterCtl() != nullptr) {
            bound.push_back(link);
        }
    }
    return bound;
}

void ctlParamSite::SetLanguage(int32_t& languageId) {
    for (const auto& link : boundLinks()) {
        if (link->ParameterCtl() != nullptr) {
            link->InitLanguageDependent(languageId);
        }
    }
}

void ctlParamSite::ParameterChanged(kpm::IPrivateDataElement& element) {
    // Every change of the data set reaches every site: just the element's own links are held
    // for their refresh (which may notify further changes that reach this site again).
    // A link keeps the element InitLink gave it until TerminateLink, so the element noted at
    // Init finds the element's links without asking the others; a link being bound right now
    // (a change notified from its InitLink) has none noted yet and is asked.
    std::vector<std::shared_ptr<kpm::IPrivateParamLink>> bound;
    const auto hold = [&](std::size_t i) {
        const std::shared_ptr<kpm::IPrivateParamLink>& link = m_links[i];
        if (link->ParameterCtl() != nullptr && link->DataElement().get() == &element) {
            bound.push_back(link);
        }
    };
    // The element's own links in their order, then any link without a noted element (they
    // come after all noted ones).
    const auto own = std::equal_range(m_linksByElement.begin(), m_linksByElement.end(), &element,
                                      NotedElementOrder());
    for (auto noted = own.first; noted != own.second; ++noted) {
        if (noted->second < m_links.size()) {
            hold(noted->second);
        }
    }
    for (std::size_t i = m_linkElements.size(); i < m_links.size(); ++i) {
        hold(i);
    }
    for (const auto& link : bound) {
        if (link->ParameterCtl() != nullptr) {
            link->UpdateParameter();
        }
    }
}

void ctlParamSite::ParameterSetChanged() {
    for (const auto& link : boundLinks()) {
        if (link->ParameterCtl() != nullptr) {
            link->UpdateParameter();
        }
    }
}

void ctlParamSite::ValidateParameters() {
    for (const auto& link : boundLinks()) {
        if (link->ParameterCtl() != nullptr) {
            link->ValidateParameter();
        }
    }
}

void ctlParamSite::Enable(bool& enable) {
    for (ctlParameter* control : m_controls) {
        control->put_Enabled(enable);
    }
}

void ctlParamSite::Terminate() {
    const std::vector<std::shared_ptr<kpm::IPrivateParamLink>> links = m_links;
    for (const auto& link : links) {
        if (link->ParameterCtl() != nullptr) {
            link->TerminateLink();
        }
    }
    m_links.clear();
    m_linkElements.clear();
    m_linksByElement.clear();
    m_controls.clear();
}

} // namespace ui
