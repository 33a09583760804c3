#pragma once

#include "base/Locale.h"
#include "interfaces/kpm/Forward.h"

#include <cstdint>
#include <string>

namespace kpm {

// Buttons of a message box (combinable as in the classic message box).
constexpr int32_t mbOkOnly = 0;
constexpr int32_t mbYesNo = 4;
constexpr int32_t mbCritical = 16;
constexpr int32_t mbExclamation = 48;
constexpr int32_t mbInformation = 64;
// Answers of a message box.
constexpr int32_t mbAnswerOk = 1;
constexpr int32_t mbAnswerYes = 6;
constexpr int32_t mbAnswerNo = 7;

// The runtime's context of one device instance: through it every part of the system reaches
// the data set, the dictionary, the communication, the windows and the frame.
class DTMContext {
public:
    virtual ~DTMContext() = default;

    virtual DataSet& get_DataSet() = 0;
    virtual Dictionary& get_Dictionary() = 0;
    virtual CommunicationManager& get_CommunicationManager() = 0;
    virtual GuiManager& get_GuiManager() = 0;
    virtual UserInfo& get_UserInfo() = 0;
    virtual XmlSupport& get_XmlSupport() = 0;
    virtual OnlineParameterHandler& get_OnlineParameterHandler() = 0;
    // The frame's name of this device instance (text; "" before the frame gave one).
    virtual std::string get_SystemTag() const = 0;
    // The number and date conventions of the frame's language, for every text conversion.
    virtual const vb::Locale& get_Locale() const = 0;
    // Hands a failure text to the frame as an error report.
    virtual void ReportError(const std::string& text) = 0;
    // A modal message box answered by the frame: 6 (Yes) or 7 (No) to a question, 1 (OK)
    // otherwise.
    virtual int32_t MsgBox(const std::string& prompt, int32_t buttons) = 0;
};

} // namespace kpm
