#include "methods/DataSetFiles.h"

#include "methods/ValueText.h"

#include "base/Convert.h"
#include "base/Error.h"
#include "base/Text.h"
#include "datamodel/clsDataElement.h"
#include "interfaces/kpm/DataSet.h"
#include "services/IniFile.h"
#include "services/ProgramFiles.h"

#include <array>
#include <vector>

namespace dtm {

namespace {

namespace fs = std::filesystem;

// The elements that never go into a data-set file.
constexpr std::array<std::string_view, 3> excludedNames{"DeviceBusyRetries", methodRunningKey,
                                                        passwordKey};

// The value that a section's text gives an element of the type; nullopt when the text does not
// convert. Whole numbers of every width are read as 32-bit integers, so that a value beyond the
// type's range reaches the data model's checks instead of being cut here.
std::optional<vb::Variant> loadedValue(ElementValueType type, const std::string& text,
                                       const vb::Locale& locale) {
    const vb::Variant source(text);
    try {
        switch (type) {
        case ElementValueType::evtUInt8:
        case ElementValueType::evtUInt16:
        case ElementValueType::evtUInt24:
        case ElementValueType::evtInt16:
        case ElementValueType::evtInt24:
        case ElementValueType::evtInt32:
            return vb::Variant(vb::CLng(source, locale));
        case ElementValueType::evtFloat:
            return vb::Variant(vb::CSng(source, locale));
        case ElementValueType::evtDouble:
            return vb::Variant(vb::CDbl(source, locale));
        case ElementValueType::evtBoolean:
            return vb::Variant(vb::CBool(source, locale));
        case ElementValueType::evtDate:
            return vb::Variant(vb::CDate(source, locale));
        case ElementValueType::evtByteArray:
            // Written as hexadecimal digits; read back the same way.
            return HexToBytes(text);
        default:
            return source;
        }
    } catch (const vb::Error&) {
        return std::nullopt;
    }
}

} // namespace

fs::path dataSetFolder() {
    return programFolder() / "DataSets";
}

bool developerMode() {
    return ReadIniString(configurationFilePath(), std::string("Advanced"),
                         std::string("DTMFeatures")) == "True";
}

std::optional<fs::path> dataSetFilePath(std::string_view name) {
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos) {
        return std::nullopt;
    }
    const fs::path folder = dataSetFolder();
    const fs::path file = folder / fs::path(std::string(name));
    std::error_code ec;
    const fs::path resolvedFolder = fs::weakly_canonical(folder, ec);
    if (ec) {
        return std::nullopt;
    }
    const fs::path resolvedFile = fs::weakly_canonical(file, ec);
    if (ec || resolvedFile.parent_path() != resolvedFolder) {
        return std::nullopt;
    }
    return file;
}

bool qualifiesForDataSetFile(const clsDataElement& element) {
    if (element.ValueType == ElementValueType::evtNone) {
        return false;
    }
    for (std::string_view excluded : excludedNames) {
        if (element.Name == excluded) {
            return false;
        }
    }
    return true;
}

std::string dataSetFileText(const kpm::DataSet& dataSet, const vb::Locale& locale) {
    std::string text;
    for (const auto& item : dataSet.Elements()) {
        const clsDataElement& e = dtm::element(*item);
        if (!qualifiesForDataSetFile(e)) {
            continue;
        }
        text += "[" + e.Name + "]\r\n";
        text += "value=" + fileValueText(e.TransientValue, locale) + "\r\n";
    }
    return text;
}

bool storeDataSetFile(const kpm::DataSet& dataSet, const vb::Locale& locale, const fs::path& file) {
    return replaceProgramFile(file, vb::toAnsi(dataSetFileText(dataSet, locale)));
}

DataSetLoad loadDataSetFile(kpm::DataSet& dataSet, const vb::Locale& locale, const fs::path& file) {
    const std::optional<IniFileContents> contents = ReadIniFile(file, maxDataSetFileSize);
    if (!contents) {
        return DataSetLoad::tooLarge;
    }
    std::vector<std::string> names;
    SplitNullList(contents->ReadString(std::nullopt, std::nullopt), names);
    if (names.empty() || names.front().empty()) {
        return DataSetLoad::noSection;
    }
    for (const std::string& name : names) {
        if (!dataSet.Contains(name)) {
            continue;
        }
        const auto item = dataSet.Item(name);
        clsDataElement& e = dtm::element(*item);
        if (e.Name == methodRunningKey) {
            continue;
        }
        const std::string text = contents->ReadString(name, std::string("value"));
        const vb::Variant previous = e.TransientValue;
        // A whole number that the element's own type cannot hold (a byte of 382) is no value of
        // it: the data model's rules convert the value to that type.
        if (auto value = loadedValue(e.ValueType, text, locale);
            value && !e.GetTypedValue(*value, locale).isNull()) {
            e.TransientValue = std::move(*value);
        }
        try {
            dataSet.NotifyParameterChanged(e, "");
        } catch (const vb::Error&) {
            // A value that the rules cannot take: the element keeps the one it had.
            e.TransientValue = previous;
            dataSet.NotifyParameterChanged(e, "");
        }
    }
    return DataSetLoad::loaded;
}

} // namespace dtm
