/*
 * Turns the current state of one device instance into a plain-text report: device-type data first,
 * then a block for each data element. buildAnalysisDump gathers everything in memory and also
 * keeps the header and the error list as separate texts. writeAnalysisFile stores only the full
 * text, so the dump has to be built before it is called.
 */
#include "methods/AnalysisFile.h"

#include "methods/ValueText.h"

#include "base/Text.h"
#include "datamodel/VersionInfo.h"
#include "datamodel/clsDataElement.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/DataSet.h"
#include "kpm/DeviceTypeInfo.h"
#include "services/ProgramFiles.h"

#include <array>
#include <utility>

namespace dtm {

namespace {

constexpr const char* crlf = "\r\n";
// The pending-download bit alone is no error; a status word above it is.
constexpr int32_t errorThreshold = sfPendingDownload;

// The header's labels and values, in the order of the file.
std::array<std::pair<const char*, std::string>, 11> headerLines(kpm::DTMContext& context) {
    const std::shared_ptr<kpm::DeviceTypeInfo> type = context.get_DeviceType();
    const vb::Locale& locale = context.get_Locale();
    // Variant fields are converted with the context's locale, so their text follows the frame's
    // language.
    auto text = [&](const vb::Variant& value) { return fileValueText(value, locale); };
    return {{
        {"Device Name= ", oneLine(type->DeviceName())},
        {"Classification ID = ", oneLine(type->ClassificationId())},
        {"Device Date = ", oneLine(type->DeviceDate())},
        {"Device Descriptor = ", oneLine(type->DeviceDescriptor())},
        {"Device Type Id = ", text(type->DeviceTypeId)},
        {"Device Type Information= ", oneLine(type->DeviceTypeInformation.text())},
        {"Device Vendor = ", oneLine(type->DeviceVendor())},
        {"Device Version= ", versionText(productVersionInformation())},
        {"Manufacturer Id= ", text(type->ManufacturerId)},
        {"SubDeviceType= ", oneLine(type->SubDeviceType())},
        {"DataSetState= ",
         std::to_string(static_cast<int32_t>(context.get_DataSet().get_DataSetState()))},
    }};
}

void appendElementBlock(std::string& out, clsDataElement& e, kpm::DTMContext& context) {
    const vb::Locale& locale = context.get_Locale();
    const bool secret = e.Name == passwordKey;
    // For the element named by passwordKey the four value lines keep their labels but stay empty;
    // its unit, validity, error and status lines are written as for other elements.
    auto value = [&](const vb::Variant& v) {
        return secret ? std::string() : fileValueText(v, locale);
    };
    out += "[" + e.Name + "]" + crlf;
    out += "InitialValue = " + value(e.InitialValue) + crlf;
    out += "DeviceValue = " + value(e.DeviceValue) + crlf;
    out += "PersistentValue = " + value(e.PersistentValue) + crlf;
    out += "TransientValue = " + value(e.TransientValue) + crlf;
    out += "StrUnit = " + oneLine(e.UnitString(context)) + crlf;
    out += std::string("Validity = ") + (e.Validity() ? "True" : "False") + crlf;
    out += "CmdErr = " + oneLine(e.CmdErr) + crlf;
    out += "DeviceStatus = " + std::to_string(e.DeviceStatus) + crlf;
    out += "StatusFlags = " + std::to_string(e.StatusFlags()) + crlf;
    // Two further line ends leave two blank lines before the next element's block.
    out += crlf;
    out += crlf;
}

} // namespace

std::filesystem::path analysisFilePath() {
    return programFolder() / "Analysis.txt";
}

AnalysisDump buildAnalysisDump(kpm::DTMContext& context) {
    AnalysisDump dump;
    for (const auto& [label, value] : headerLines(context)) {
        // The separator goes before each line except the first, so headerText ends without a line
        // break; the two added to fileText below end that line and leave one blank line.
        if (!dump.headerText.empty()) {
            dump.headerText += crlf;
        }
        dump.headerText += label + value;
    }
    dump.fileText = dump.headerText + crlf + crlf;
    for (const auto& item : context.get_DataSet().Elements()) {
        // An element of another class raises here, and the dump gathered so far is lost with the
        // local variable.
        clsDataElement& e = dtm::element(*item);
        appendElementBlock(dump.fileText, e, context);
        const int32_t flags = e.StatusFlags();
        // A numeric comparison, not a mask: a word equal to the threshold or below it is left out,
        // whatever bits it holds.
        if (flags > errorThreshold) {
            dump.hasErrors = true;
            dump.errorText += "Surface Label = " + e.Prompt + crlf;
            dump.errorText += "Internal Name = " + e.Name + crlf;
            dump.errorText += "Error Code = " + std::to_string(flags) + crlf + crlf;
        }
    }
    return dump;
}

bool writeAnalysisFile(const std::filesystem::path& file, const AnalysisDump& dump) {
    return replaceProgramFile(file, vb::toAnsi(dump.fileText));
}

} // namespace dtm
