#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kpm {

// True when the buttons of a message box ask a question (Yes/No or Yes/No/Cancel), which the
// presenter answers Yes or No; every other box is answered OK.
bool isQuestion(int32_t buttons);

// The frame's side of the context's messages: it shows the message boxes and the error
// reports of the device type manager.
class MessagePresenter {
public:
    virtual ~MessagePresenter() = default;

    // Shows a modal message box; answers 6 (Yes) or 7 (No) to a question, 1 (OK) otherwise.
    virtual int32_t showMessage(const std::string& prompt, int32_t buttons) = 0;
    // Reports a failure text to the user of the frame.
    virtual void reportError(const std::string& text) = 0;
};

// The presenter of a context that no frame has given one: it answers every question No and
// every other box OK, and keeps what it was given.
class DefaultMessagePresenter final : public MessagePresenter {
public:
    struct Message {
        std::string prompt;
        int32_t buttons = 0;
    };

    int32_t showMessage(const std::string& prompt, int32_t buttons) override;
    void reportError(const std::string& text) override { m_errors.push_back(text); }

    const std::vector<Message>& messages() const { return m_messages; }
    const std::vector<std::string>& errors() const { return m_errors; }

private:
    std::vector<Message> m_messages;
    std::vector<std::string> m_errors;
};

} // namespace kpm
