/*
 * Looks up dictionary texts and opens the help file, taking the dictionary, locale, opener and
 * language from the context it is handed. ShowHelp tries two files in turn and, when both fail,
 * gets its message from GetText, so even a dictionary without that message gives the user
 * something to read: the message's address. Neither function keeps state between calls.
 */
#include "services/Texts.h"

#include "base/Convert.h"
#include "base/Text.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/Dictionary.h"
#include "interfaces/kpm/GuiManager.h"
#include "os/ShellOpener.h"
#include "services/ProgramFiles.h"

namespace dtm {

namespace {

// ShellExecute's answers above this value mean success.
constexpr int shellOpenFailed = 32;
constexpr int32_t fallbackHelpLanguage = 1033;

std::filesystem::path helpFile(const std::filesystem::path& folder, int32_t languageId) {
    return folder / ("DTMHelp" + std::to_string(languageId) + ".chm");
}

} // namespace

std::string GetText(kpm::DTMContext& context, const std::string& section, const std::string& key,
                    const std::string& attribute) {
    kpm::Dictionary& dictionary = context.get_Dictionary();
    vb::Variant value = dictionary.Lookup(vb::Variant(section), key, attribute);
    if (!value.isEmpty()) {
        return vb::CStr(value, context.get_Locale());
    }
    std::string address = section + "/" + key + "." + attribute;
    // This asks the dictionary directly, since GetText would call itself without end if the report
    // text were missing too.
    vb::Variant report =
        dictionary.Lookup(vb::Variant("DTMruntime"), "key_not_found_in_dict", "text");
    if (report.isEmpty()) {
        context.ReportError("Text key '" + address + "' not found in dictionary");
    } else {
        context.ReportError(vb::Replace(vb::CStr(report, context.get_Locale()), "%1", address));
    }
    return address;
}

void ShowHelp(kpm::DTMContext& context, int32_t /*windowHandle*/) {
    const std::filesystem::path folder = programFolder();
    os::ShellOpener& opener = context.get_ShellOpener();
    int32_t languageId = context.get_GuiManager().get_LanguageId();
    // An answer of exactly 32 still counts as a failure, so the fallback is tried.
    if (opener.open(helpFile(folder, languageId), folder) > shellOpenFailed) {
        return;
    }
    if (opener.open(helpFile(folder, fallbackHelpLanguage), folder) > shellOpenFailed) {
        return;
    }
    context.MsgBox(GetText(context, "common_use", "error_help_file_not_found", "text"),
                   kpm::mbOkOnly);
}

} // namespace dtm
