#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace host {

// One answer of a message box: its number (kpm::mbAnswerOk ...), its button's label in
// English and in German, and the name that a script may give instead of the number.
struct MessageAnswer {
    int32_t answer;
    const char* english;
    const char* german;
    const char* name;
};

// The seven answers, in the order of their numbers.
std::span<const MessageAnswer> messageAnswers();
// The answer of the number, or of the name; nullptr for none.
const MessageAnswer* messageAnswer(int32_t answer);
const MessageAnswer* messageAnswerNamed(std::string_view name);

} // namespace host
