/*
 * Takes a user's level and name from an XML document; a failed parse leaves the previous level and
 * name in place.
 */
#include "kpm/RuntimeUserInfo.h"

#include "kpm/FdtDocumentSupport.h"
#include "kpm/FdtDocuments.h"

#include <optional>

namespace kpm {

bool RuntimeUserInfo::ParseUserInfo(const std::string& userInfo, DTMContext& context) {
    pugi::xml_document document;
    const pugi::xml_node user =
        fdtdoc::readDocument(context, userInfo, document, "UserInformation", m_failure);
    if (!user) {
        return false;
    }
    const std::string role = user.attribute("userLevel").value();
    // The role is checked before level or name is assigned, so an unknown role cannot pair a new
    // name with an old level.
    const std::optional<int32_t> level = userLevelOfRole(role);
    if (!level) {
        m_failure = "\"" + role + "\" is no user level";
        return false;
    }
    m_level = *level;
    m_userName = user.attribute("userName").value();
    m_failure.clear();
    return true;
}

} // namespace kpm
