/*
 * Turns a function list template into the finished document by setting the state of its function
 * groups and filling in function names. The enable and disable calls only record a state per group
 * name, so they must come before Build to show in its result. Build does not clear these states,
 * and a later Build on the same object applies them again.
 */
#include "kpm/FunctionListBuilder.h"

#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/XmlSupport.h"
#include "kpm/FdtDocumentSupport.h"

#include <string_view>

namespace kpm {

namespace {

// Fills the name of every function below node from the dictionary.
void nameFunctions(DTMContext& context, pugi::xml_node node) {
    for (pugi::xml_node function : node.children("fdt:Function")) {
        fdtdoc::nameFromTextKey(context, function);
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
    XmlSupport& xml = context.get_XmlSupport();
    nameFunctions(context, functions.child("StandardFunctions"));
    for (pugi::xml_node group : functions.children("FunctionGroup")) {
        // Only the exact text "0" disables a group here, so "false" would leave it enabled; a
        // recorded state then overrides the template.
        bool enabled = std::string_view(group.attribute("enabled").as_string("1")) != "0";
        if (auto said = m_groups.find(group.attribute("name").value()); said != m_groups.end()) {
            enabled = said->second;
        }
        xml.SetAttribute("enabled", vb::Variant(enabled), group);
        nameFunctions(context, group);
    }
    return fdtdoc::documentText(document);
}

} // namespace kpm
