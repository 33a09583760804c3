/*
 * Turns a template into finished documentation in one pass: the mask decides which sections stay,
 * each kept section is filled by the data set's elements, and the rest is cut just before the text
 * is made. The tree is local to the call, so the returned string is all that outlives it.
 */
#include "kpm/DocumentationBuilder.h"

#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/DataSet.h"
#include "interfaces/kpm/ElementCodes.h"
#include "interfaces/kpm/IPrivateDataElement.h"
#include "interfaces/kpm/XmlSupport.h"
#include "kpm/FdtDocumentSupport.h"

#include <optional>
#include <vector>

namespace kpm {

std::string DocumentationBuilder::Build(DTMContext& context, const std::string& templateName,
                                        int32_t mask, const std::string& selection) {
    m_selection = selection;
    pugi::xml_document document;
    const pugi::xml_node root = fdtdoc::loadTemplate(context, templateName, document);
    pugi::xml_node documentation = root.child("DtmDocumentation");
    XmlSupport& xml = context.get_XmlSupport();
    xml.SetAttribute("systemTag", vb::Variant(context.get_SystemTag()), documentation);

    const std::vector<DataSet::ElementPtr> elements = context.get_DataSet().Elements();
    // Removing a section inside the loop would free the node the iteration needs to reach its next
    // sibling, so removal waits until the walk is over.
    std::vector<pugi::xml_node> leftOut;
    for (pugi::xml_node section : documentation.children("DocumentationSection")) {
        const std::optional<int64_t> index =
            fdtdoc::integerAttribute(section, "index", 0, emDocLastSection);
        // A missing, malformed or out-of-range index gives bit 0, which no mask matches, so that
        // section is dropped. Index 3 gives &H10000 shifted by 3, &H80000.
        const int32_t bit = index ? emDocSection0 << *index : 0;
        if ((mask & bit) == 0) {
            leftOut.push_back(section);
            continue;
        }
        fdtdoc::nameFromTextKey(context, section);
        for (const DataSet::ElementPtr& element : elements) {
            if ((element->get_ElementMode() & bit) == 0) {
                continue;
            }
            pugi::xml_node variable = xml.AddChild("DtmVariable", section);
            xml.SetAttribute("key", vb::Variant(element->get_Name()), variable);
            element->WriteToDocVariable(variable, context);
        }
    }
    for (pugi::xml_node section : leftOut) {
        documentation.remove_child(section);
    }
    return fdtdoc::documentText(document);
}

} // namespace kpm
