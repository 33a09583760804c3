// Data-set files of any content: the one reading of the file answers every question as the INI
// reader answers it, and loading the file into an instance neither raises nor touches the
// method flag; a file beyond the size limit is refused whole.
//
// Input: a section name and a key name to ask (one line each, Windows-1252), then the file's
// bytes.

#include "support/Checks.h"
#include "support/FuzzInput.h"
#include "support/Instance.h"
#include "support/ScratchFolder.h"

#include "base/Text.h"
#include "datamodel/clsDataElement.h"
#include "interfaces/kpm/DataSet.h"
#include "methods/DataSetFiles.h"
#include "os/Ini.h"

#include <optional>
#include <string>
#include <vector>

namespace {

using fuzzsupport::fail;
using fuzzsupport::mustNotThrow;
using Name = std::optional<std::string>;

void expectSameAnswer(const os::ProfileFile& once, const Name& section, const Name& key,
                      const std::filesystem::path& file) {
    const std::string expected = os::readProfileString(section, key, "", file);
    const std::string answered = once.read(section, key, "");
    if (answered != expected) {
        fail("[" + section.value_or("<none>") + "] " + key.value_or("<none>") +
             ": the one reading answers \"" + answered + "\", the INI reader \"" + expected + "\"");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::useResourcesFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzzsupport::FuzzInput input(data, size);
    const std::string section = vb::fromAnsi(input.line());
    const std::string key = vb::fromAnsi(input.line());
    const std::vector<uint8_t> content = input.rest();
    const std::string_view bytes(reinterpret_cast<const char*>(content.data()), content.size());
    const std::filesystem::path file = fuzzsupport::scratchFolder() / "data set";
    fuzzsupport::writeBytes(file, bytes);

    const std::optional<os::ProfileFile> once = os::readProfileFile(file, bytes.size());
    if (!once) {
        fail("a file within the limit was refused");
    }
    if (!bytes.empty() && os::readProfileFile(file, bytes.size() - 1)) {
        fail("a file beyond the limit was read");
    }
    mustNotThrow("the one reading", [&] {
        expectSameAnswer(*once, std::nullopt, std::nullopt, file);
        expectSameAnswer(*once, section, key, file);
        expectSameAnswer(*once, section, std::nullopt, file);
        std::vector<std::string> names;
        std::string list = once->read(std::nullopt, std::nullopt, "");
        for (std::size_t start = 0, nul; (nul = list.find('\0', start)) != std::string::npos;
             start = nul + 1) {
            names.push_back(list.substr(start, nul - start));
        }
        for (std::size_t i = 0; i < names.size() && i < 64; ++i) {
            expectSameAnswer(*once, names[i], "value", file);
            expectSameAnswer(*once, names[i], std::nullopt, file);
        }
    });

    // One instance for every input, its elements started anew each time as a new one starts
    // them: building the catalogue takes longer than a load.
    static fuzzsupport::Instance instance;
    kpm::DataSet& dataSet = instance.context.get_DataSet();
    for (const auto& item : dataSet.Elements()) {
        item->InitNew("", instance.context);
    }
    dtm::clsDataElement& flag = *dtm::element(dataSet, dtm::methodRunningKey);
    flag.TransientValue = vb::Variant(true);
    mustNotThrow("the load", [&] {
        const dtm::DataSetLoad result =
            dtm::loadDataSetFile(dataSet, instance.context.get_Locale(), file);
        const bool noSection = once->read(std::nullopt, std::nullopt, "").empty();
        if ((result == dtm::DataSetLoad::noSection) != noSection ||
            result == dtm::DataSetLoad::tooLarge) {
            fail("the load answered other than the file holds");
        }
        if (!(flag.TransientValue == vb::Variant(true))) {
            fail("the file changed the method flag");
        }
        // What was loaded can be saved again.
        dtm::dataSetFileText(dataSet, instance.context.get_Locale());
    });
    return 0;
}
