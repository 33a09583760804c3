#pragma once

#include "interfaces/kpm/Forward.h"

#include <cstdint>
#include <string>

namespace dtm {

// The dictionary's text of section/key/attribute in the selected language. A missing text
// answers its address "section/key.attribute", so that the gap shows where the text belongs,
// and reports the address to the frame once (with the dictionary's "DTMruntime" /
// "key_not_found_in_dict" text, "%1" standing for the address). Errors of the dictionary or
// of the report reach the caller.
std::string GetText(kpm::DTMContext& context, const std::string& section, const std::string& key,
                    const std::string& attribute);

// Opens the help file of the GuiManager's language, "DTMHelp<LanguageId>.chm" in the program
// folder, else "DTMHelp1033.chm"; when neither opens, tells the user with the dictionary's
// "common_use" / "error_help_file_not_found" message. windowHandle names the owner window of
// the help viewer; the context's opener places its window itself.
void ShowHelp(kpm::DTMContext& context, int32_t windowHandle);

} // namespace dtm
