/*
 * Writes a device's data set as a DtmParameter XML document and reads such a document back. Both
 * directions first build a Layout, which decides which elements stand at the top and which are
 * nested as fields under their command group. Sharing that rule is what lets the field names
 * written by GetParameters be resolved again in SetParameters. An empty parameter path means the
 * whole data set; otherwise the path is the key of one element, and a group brings its fields
 * along.
 */
#include "kpm/RuntimeParameterDocument.h"

#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/DataSet.h"
#include "interfaces/kpm/ElementCodes.h"
#include "interfaces/kpm/IPrivateDataElement.h"
#include "interfaces/kpm/XmlSupport.h"
#include "kpm/FdtDocumentSupport.h"
#include "kpm/FdtDocuments.h"
#include "kpm/RuntimeDataSet.h"

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace kpm {

namespace {

constexpr const char* variableElement = "DtmVariable";

// A command group is known by the slash at the end of its key: "G/" is a group, "G/Speed" is not.
// The empty test must come first, as back() on an empty string is undefined.
bool isGroupKey(const std::string& key) {
    return !key.empty() && key.back() == '/';
}

// The members of one command group under their field names, in data-set order.
struct GroupFields {
    std::vector<std::pair<std::string, DataSet::ElementPtr>> fields;

    DataSet::ElementPtr find(const std::string& fieldName) const {
        for (const auto& [name, element] : fields) {
            if (name == fieldName) {
                return element;
            }
        }
        return nullptr;
    }
};

// Which element sits where in the document.
struct Layout {
    std::vector<DataSet::ElementPtr> topLevel;
    std::map<std::string, GroupFields> groups; // by group key

    explicit Layout(const DataSet& dataSet) {
        std::set<std::string> placed;
        std::vector<DataSet::ElementPtr> elements = dataSet.Elements();
        for (const DataSet::ElementPtr& element : elements) {
            const std::string key = element->get_Name();
            if (!isGroupKey(key)) {
                continue;
            }
            GroupFields& group = groups[key];
            std::set<std::string> names;
            for (const DataSet::ElementPtr& member : dataSet.GroupItems(key)) {
                const std::string memberKey = member->get_Name();
                // An element listed by several groups goes to the first of them in data-set order,
                // so it is placed only once. Groups are not nested in other groups and stay at the
                // top level.
                if (isGroupKey(memberKey) || placed.contains(memberKey)) {
                    continue;
                }
                placed.insert(memberKey);
                // In group "G/" the member "G/Speed" gets the field name "Speed"; a member whose
                // key lacks the prefix keeps its whole key.
                std::string field =
                    memberKey.starts_with(key) ? memberKey.substr(key.size()) : memberKey;
                // A shortened name that is already taken gives way to the whole key: if a member
                // "Speed" came first, "G/Speed" is filed as "G/Speed" and not as a second "Speed".
                if (field.empty() || names.contains(field)) {
                    field = memberKey;
                }
                names.insert(field);
                group.fields.emplace_back(std::move(field), member);
            }
        }
        // Needs a second pass, because a member may stand before its group in the data set and is
        // known as placed only when all groups are done.
        for (const DataSet::ElementPtr& element : elements) {
            if (!placed.contains(element->get_Name())) {
                topLevel.push_back(element);
            }
        }
    }

    const GroupFields* fieldsOf(const std::string& key) const {
        auto it = groups.find(key);
        return it != groups.end() ? &it->second : nullptr;
    }
};

// The name is passed in rather than taken from the element, since a nested member is written under
// its field name and not under its key.
void writeVariable(DTMContext& context, pugi::xml_node parent, const std::string& name,
                   IPrivateDataElement& element) {
    XmlSupport& xml = context.get_XmlSupport();
    pugi::xml_node node = xml.AddChild(variableElement, parent);
    xml.SetAttribute("name", vb::Variant(name), node);
    element.WriteToDtmVariable(node, context);
}

// Hands the node to the element and keeps the input check of the value it took.
void readVariable(DTMContext& context, pugi::xml_node node, IPrivateDataElement& element) {
    if (element.ReadFromDtmVariable(node, context)) {
        markInputCheck(context, element);
    }
}

} // namespace

std::string RuntimeParameterDocument::GetParameters(DTMContext& context,
                                                    const std::string& parameterPath, int32_t) {
    DataSet& dataSet = context.get_DataSet();
    pugi::xml_document document;
    pugi::xml_node parameters = context.get_XmlSupport().AddChild(
        "DtmParameter", fdtdoc::newDocument(document, parameterNamespace));
    const Layout layout(dataSet);

    auto writeWithFields = [&](const DataSet::ElementPtr& element, pugi::xml_node parent,
                               const std::string& name) {
        writeVariable(context, parent, name, *element);
        if (const GroupFields* group = layout.fieldsOf(element->get_Name())) {
            // writeVariable returns nothing, so the node it has just added is fetched as the
            // parent's last child; the fields go below it.
            pugi::xml_node node = parent.last_child();
            for (const auto& [field, member] : group->fields) {
                writeVariable(context, node, field, *member);
            }
        }
    };

    if (parameterPath.empty()) {
        for (const DataSet::ElementPtr& element : layout.topLevel) {
            writeWithFields(element, parameters, element->get_Name());
        }
    } else {
        const DataSet::ElementPtr element = dataSet.Item(parameterPath);
        // A path to a group member, such as "G/Speed", is written at the top under its full key.
        // SetParameters can still read it, as it looks up top-level names by key.
        writeWithFields(element, parameters, parameterPath);
    }
    return fdtdoc::documentText(document);
}

bool RuntimeParameterDocument::SetParameters(const std::string& fdtXmlDocument, DTMContext& context,
                                             const std::string& parameterPath, int32_t) {
    pugi::xml_document document;
    const pugi::xml_node parameters =
        fdtdoc::readDocument(context, fdtXmlDocument, document, "DtmParameter", m_failure);
    if (!parameters) {
        return false;
    }
    // Reached only with a usable document; the text of an earlier failure is dropped, and no
    // element has been changed before this point.
    m_failure.clear();
    DataSet& dataSet = context.get_DataSet();
    const Layout layout(dataSet);
    // Null when the path is empty or names no group; selected then accepts everything or just the
    // one key.
    const GroupFields* pathGroup = layout.fieldsOf(parameterPath);

    // Whether the element keyed key lies below parameterPath.
    auto selected = [&](const std::string& key) {
        if (parameterPath.empty() || key == parameterPath) {
            return true;
        }
        if (pathGroup == nullptr) {
            return false;
        }
        for (const auto& [field, member] : pathGroup->fields) {
            // Members are compared by their whole key, not by field name, and belong through the
            // layout rather than by a common prefix. Path "G/" thus also takes in a member whose
            // key does not begin with "G/".
            if (member->get_Name() == key) {
                return true;
            }
        }
        return false;
    };

    for (pugi::xml_node node : parameters.children(variableElement)) {
        const std::string name = node.attribute("name").value();
        // A variable that the data set does not know is passed over together with its fields, and
        // the rest of the document is still read.
        if (!dataSet.Contains(name)) {
            continue;
        }
        const DataSet::ElementPtr element = dataSet.Item(name);
        // An unselected group is not read itself, yet its fields are still searched below: with
        // path "G/Speed", the value of "G/" is left alone and its field "Speed" is taken.
        if (selected(name)) {
            readVariable(context, node, *element);
        }
        const GroupFields* group = layout.fieldsOf(name);
        if (group == nullptr) {
            continue;
        }
        for (pugi::xml_node fieldNode : node.children(variableElement)) {
            const DataSet::ElementPtr member = group->find(fieldNode.attribute("name").value());
            if (member && selected(member->get_Name())) {
                readVariable(context, fieldNode, *member);
            }
        }
    }
    // True means that the document was accepted, even when none of its variables matched an
    // element or the path.
    return true;
}

} // namespace kpm
