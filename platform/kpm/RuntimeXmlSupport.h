/*
 * Declares an XML helper that keeps no document of its own: trees belong to the caller. A
 * pugi::xml_node is a light handle, so the methods take it by value and still change the caller's
 * tree, and a returned node is valid only as long as its document keeps that node.
 */
#pragma once

#include "interfaces/kpm/XmlSupport.h"

namespace kpm {

// The XML helper over pugixml DOM nodes.
class RuntimeXmlSupport final : public XmlSupport {
public:
    void put_XmlDataPath(const std::filesystem::path& path) override { m_xmlDataPath = path; }
    std::filesystem::path get_XmlDataPath() const override { return m_xmlDataPath; }
    vb::Variant GetAttribute(const std::string& name, pugi::xml_node node) const override;
    pugi::xml_node AddChild(const std::string& name, pugi::xml_node parent) override;
    void SetAttribute(const std::string& name, const vb::Variant& value,
                      pugi::xml_node node) override;
    void AddAttribute(const std::string& name, const vb::Variant& value,
                      pugi::xml_node node) override;
    bool LoadXml(const std::string& text, pugi::xml_document& document,
                 std::string& failure) const override;
    pugi::xml_node SelectSingleNode(const std::string& path, pugi::xml_node node) const override;

    // The text SetAttribute gives a value.
    static std::string attributeText(const vb::Variant& value);

private:
    // Only stored and handed back; LoadXml and the node methods do not consult it.
    std::filesystem::path m_xmlDataPath;
};

} // namespace kpm
