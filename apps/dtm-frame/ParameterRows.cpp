#include "ParameterRows.h"

#include "TypedValue.h"

#include "base/Convert.h"
#include "interfaces/fdt/IDtmDocumentation.h"
#include "interfaces/fdt/IDtmParameter.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/DataSet.h"
#include "interfaces/kpm/Dictionary.h"
#include "interfaces/kpm/IPrivateDataElement.h"
#include "kpm/FdtDocuments.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

namespace dtmframe {

namespace {

// U+FFFD in UTF-8: what a document shows for a character that XML forbids.
constexpr const char* replacementCharacter = "\xEF\xBF\xBD";

// A parameter document's display text split into value and unit: floats show "1.5[m/s]".
void splitDisplay(const std::string& display, std::string& value, std::string& unit) {
    value = display;
    unit.clear();
    const std::size_t open = display.rfind('[');
    if (display.empty() || display.back() != ']' || open == std::string::npos) {
        return;
    }
    const std::string number = display.substr(0, open);
    if (number.find_first_not_of("0123456789.-+Ee") != std::string::npos) {
        return;
    }
    value = number.size() > 0 && (number[0] == '.' || number.rfind("-.", 0) == 0)
                ? (number[0] == '-' ? "-0" + number.substr(1) : "0" + number)
                : number;
    unit = display.substr(open + 1, display.size() - open - 2);
}

// A text element's own value, where the document shows shown with characters replaced.
std::string ownText(kpm::DTMContext& context, const std::string& key, const std::string& shown) {
    const kpm::DataSet& dataSet = context.get_DataSet();
    constexpr int32_t stringType = 14;
    if (!dataSet.Contains(key) || dataSet.Item(key)->get_ValueType() != stringType) {
        return shown;
    }
    return vb::CStr(dataSet.Item(key)->get_TransientValue(), context.get_Locale());
}

// The element's label in the current language; "" when the dictionary has none.
std::string labelOf(kpm::DTMContext& context, const std::string& key) {
    const vb::Variant label =
        context.get_Dictionary().Lookup(vb::Variant("parameters"), key, "label");
    return label.isEmpty() ? std::string() : vb::CStr(label, context.get_Locale());
}

} // namespace

std::vector<ParameterRow> parameterRows(fdt::IDtmParameter& parameterSource,
                                        fdt::IDtmDocumentation& documentationSource,
                                        kpm::DTMContext& context) {
    // Labels and display texts from the documentation of every section, by key.
    struct Documented {
        std::string label;
        std::string display;
    };
    std::map<std::string, Documented> documentation;
    pugi::xml_document documentationDocument;
    std::string documentationText;
    try {
        documentationText = documentationSource.GetDocumentation(
            kpm::buildFunctionCall(allSectionsFunctionId, std::nullopt));
    } catch (const std::exception&) {
        // Without its documentation (a missing template) the labels come from the dictionary.
    }
    if (!documentationText.empty() &&
        documentationDocument.load_string(documentationText.c_str())) {
        for (const pugi::xpath_node& variable :
             documentationDocument.select_nodes("//*[local-name()='DtmVariable']")) {
            const pugi::xml_node node = variable.node();
            documentation.emplace(node.attribute("key").as_string(),
                                  Documented{node.attribute("fdt:name").as_string(),
                                             node.attribute("fdt:display").as_string()});
        }
    }
    pugi::xml_document parameters;
    if (!parameters.load_string(parameterSource.GetParameters("").c_str())) {
        throw std::runtime_error("the device type manager's parameter document cannot be read.");
    }
    std::vector<ParameterRow> rows;
    for (const pugi::xpath_node& found : parameters.select_nodes("//*[fdt:Value]")) {
        const pugi::xml_node node = found.node();
        ParameterRow row;
        row.key = node.attribute("name").as_string();
        // A command group's fields are named by their field name below the group's node.
        const std::string group = node.parent().attribute("name").as_string();
        if (row.key.find('/') == std::string::npos && !group.empty() && group.back() == '/') {
            row.key = group + row.key;
        }
        if (row.key.empty() || row.key.back() == '/') {
            continue; // a command group: its fields are rows of their own
        }
        splitDisplay(node.child("fdt:Value").child("fdt:Display").attribute("string").as_string(),
                     row.value, row.unit);
        // A number as the language writes it, so that set takes back what list and get print.
        if (context.get_DataSet().Contains(row.key)) {
            row.value = shownNumber(context.get_DataSet().Item(row.key)->get_ValueType(), row.value,
                                    context.get_Locale());
        }
        row.writable = node.child("fdt:Value").attribute("writeAccess").as_bool(true);
        // The document replaces what XML forbids; the terminal shows the text itself, escaped.
        if (row.value.find(replacementCharacter) != std::string::npos) {
            row.value = ownText(context, row.key, row.value);
        }
        if (auto documented = documentation.find(row.key); documented != documentation.end()) {
            row.label = documented->second.label;
            // A coded value shows its text too, a bit list only its code.
            const std::string& text = documented->second.display;
            const bool wordy = std::any_of(text.begin(), text.end(),
                                           [](unsigned char c) { return std::isalpha(c) != 0; });
            if (row.unit.empty() && wordy && text.find('[') == std::string::npos &&
                !row.value.empty() &&
                row.value.find_first_not_of("0123456789-") == std::string::npos) {
                row.value = text + " (" + row.value + ")";
            }
        }
        if (row.label.empty()) {
            // Elements of no documentation section: their label from the dictionary, as the
            // windows show it.
            row.label = labelOf(context, row.key);
        }
        const bool applicable = std::string(node.attribute("statusFlag").as_string()) != "invalid";
        const kpm::DataSet& dataSet = context.get_DataSet();
        row.status = statusText(
            dataSet.Contains(row.key) ? dataSet.Item(row.key)->get_StatusFlags() : 0, applicable);
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace dtmframe
