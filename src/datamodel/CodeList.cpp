// Code lists ("0:Off|1:On"), bit lists and the unit text of an element.
#include "datamodel/ElementUnits.h"
#include "datamodel/clsDataElement.h"

#include "base/CodeList.h"
#include "base/Convert.h"
#include "interfaces/kpm/DTMContext.h"

#include <string_view>

namespace dtm {

namespace {

// The mask of bit `code` (0 to 31); 0 for any other code.
uint32_t bitMask(int32_t code) {
    if (code < 0 || code > 31) {
        return 0;
    }
    return uint32_t{1} << code;
}

// The text of value in list; for a bit list the state of every listed bit ("[x] A, [ ] B").
std::string LookupCodeList(std::string_view list, int32_t value, bool bitFlag) {
    if (!bitFlag) {
        return std::string(vb::codeListText(list, value).value_or(""));
    }
    std::string answer;
    for (const vb::CodeListEntry& entry : vb::codeListEntries(list)) {
        const uint32_t mask = entry.code ? bitMask(*entry.code) : 0;
        if (mask == 0) {
            continue;
        }
        if (!answer.empty()) {
            answer += ", ";
        }
        answer += (static_cast<uint32_t>(value) & mask) != 0 ? "[x] " : "[ ] ";
        answer += entry.text;
    }
    return answer;
}

} // namespace

std::string clsDataElement::GetStrValueFromIdxList(int32_t aIndex) const {
    return LookupCodeList(ValueList.str(), aIndex, bBitEncoding);
}

std::string clsDataElement::GetStrCommandErrorFromIndex(int32_t aIndex) const {
    return LookupCodeList(CmdErrList.str(), aIndex, false);
}

uint8_t unitCodeFromText(kpm::DTMContext& context, const std::string& text) {
    if (!text.empty() && text.front() == '#') {
        return vb::CByte(vb::Variant(text.substr(1)), context.get_Locale());
    }
    return vb::CByte(vb::Variant(unitCode(context, text)), context.get_Locale());
}

void clsDataElement::UnitString(kpm::DTMContext& context, const std::string& text) {
    nUnit = unitCodeFromText(context, text);
}

std::string clsDataElement::UnitString(kpm::DTMContext& context) const {
    if (nUnit == 0) {
        return "";
    }
    std::string text = unitText(context, nUnit);
    if (text.empty()) {
        return "#" + std::to_string(nUnit);
    }
    return text;
}

} // namespace dtm
