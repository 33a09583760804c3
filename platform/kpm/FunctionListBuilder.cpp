#include "kpm/FunctionListBuilder.h"

#include "kpm/FdtDocumentSupport.h"

#include <string_view>

namespace kpm {

namespace {

// Fills the name of every function below node from the dictionary.
void nameFunctions(DTMContext& context, pugi::xml_node node) {
    for (pugi::xml_node function : node.children("fdt:Function")) {
        const pugi::xml_attribute key = function.attribute("textKey");
        if (!key) {
            continue;
        }
        const std::string name =
            fdtdoc::dictionaryText(context, key.value(), function.attribute("name").value());
        function.remove_attribute(key);
        pugi::xml_attribute nameAttribute = function.attribute("name");
        if (!nameAttribute) {
            nameAttribute = function.append_attribute("name");
        }
        nameAttribute = name.c_str();
    }
}

} // namespace

void FunctionListBuilder::EnableFunction(const std::string& groupName) {
    m_groups[groupName] = true;
}

void FunctionListBuilder::DisableFunction(const std::string& groupName, int32_t, int32_t) {
    m_groups[groupName] = false;
}

std::string FunctionListBuilder::Build(DTMContext& context, const std::string& templateName) {
    pugi::xml_document document;
    const pugi::xml_node root = fdtdoc::loadTemplate(context, templateName, document);
    const pugi::xml_node functions = root.child("DtmFunctions");
    nameFunctions(context, functions.child("StandardFunctions"));
    for (pugi::xml_node group : functions.children("FunctionGroup")) {
        bool enabled = std::string_view(group.attribute("enabled").as_string("1")) != "0";
        if (auto said = m_groups.find(group.attribute("name").value()); said != m_groups.end()) {
            enabled = said->second;
        }
        pugi::xml_attribute attribute = group.attribute("enabled");
        if (!attribute) {
            attribute = group.append_attribute("enabled");
        }
        attribute = enabled ? "1" : "0";
        nameFunctions(context, group);
    }
    return fdtdoc::documentText(document);
}

} // namespace kpm
