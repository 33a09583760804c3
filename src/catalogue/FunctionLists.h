#pragma once

#include "base/SharedText.h"
#include "base/Variant.h"
#include "interfaces/kpm/Forward.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The choice lists of the four status outputs ("function_A1", "function_A2", "function_D1",
// "function_D2") and the two control inputs ("function_C1", "function_C2"): a function that
// one terminal only may carry is offered only where it is free, and the trip points are
// handed out in order. Entries are " code:text" joined by "|", the texts from the dictionary's
// section "value_lists".
namespace dtm {

class clsDataElement;

// What the six lists are built from: the selections (A1 as "off" while it is no status
// output), the empty-pipe mode, the type of terminal A1 and the texts of the language.
struct FunctionListInputs {
    uint8_t a1 = 0;
    uint8_t a2 = 0;
    uint8_t d1 = 0;
    uint8_t d2 = 0;
    uint8_t c1 = 0;
    uint8_t c2 = 0;
    bool emptyPipeOff = false;
    bool terminalA1IsPulseOutput = false;
    int32_t language = 0;
    const void* dictionary = nullptr;

    friend bool operator==(const FunctionListInputs&, const FunctionListInputs&) = default;
};

// The eight elements the lists are read from: the six, then "CMD130/empty_pipe_mode" and
// "CMD132/type_of_terminal_A1".
using FunctionListElements = std::array<std::shared_ptr<clsDataElement>, 8>;

// The inputs and the six lists of an instance's last rebuild (A1, A2, D1, D2, C1, C2), and
// the elements it read as looked up in dataSet. They stand for that data set's elements while
// its membership stays at membership and it still files the same "function_A1". values and
// a1Valid are what the inputs were read from (the eight values, A1's validity): the same
// numbers give the same inputs in any locale.
struct FunctionListMemo {
    std::optional<FunctionListInputs> inputs;
    std::array<vb::SharedText, 6> lists;
    const kpm::DataSet* dataSet = nullptr;
    uint64_t membership = 0;
    // The run over the whole data set's change (its serial) in which they were last checked;
    // 0 outside one.
    uint64_t runSerial = 0;
    std::shared_ptr<const FunctionListElements> elements;
    std::array<vb::Variant, 8> values;
    // Each of values as the byte it holds; -1 for a value of another type.
    std::array<int16_t, 8> valueBytes{};
    bool a1Valid = false;
    // The status outputs' and the control inputs' entries (" code:text"), each with the text
    // found for the language and the dictionary named beside them (the dictionary's document
    // and what keeps it alive; none where not yet asked).
    std::array<std::optional<std::string>, 16> statusTexts;
    std::array<std::optional<std::string>, 6> controlTexts;
    int32_t textsLanguage = 0;
    const void* textsDictionary = nullptr;
    std::weak_ptr<const void> textsOwner;
};

// Sets the six lists; with notify True announces the six elements, A1, A2, D1, D2, C1, C2.
void RebuildFunctionLists(kpm::DTMContext& context, bool notify);
// The same for an instance that remembers its last rebuild in memo: when the inputs are those
// of the last rebuild and the six lists are still the ones it set, the lists are left as they
// are (they would come out the same); the notifications are given all the same. Lists built
// from a dictionary that has every text they use are kept for the process with their inputs
// and that dictionary's file and language, and a later instance with the same inputs takes
// copies of them instead of building.
void RebuildFunctionLists(kpm::DTMContext& context, bool notify, FunctionListMemo& memo);

// The list of one status output, given the selections of the three other status outputs (in
// the order A1, A2, D1, D2, the output itself left out) and of the two control inputs.
std::string BuildStatusOutputList(kpm::DTMContext& context, uint8_t other1, uint8_t other2,
                                  uint8_t other3, uint8_t input1, uint8_t input2);

// The list of one control input, given the selection of the other control input and of the
// four status outputs.
std::string BuildControlInputList(kpm::DTMContext& context, uint8_t otherInput, uint8_t statusA1,
                                  uint8_t statusA2, uint8_t statusD1, uint8_t statusD2);

// True when any of s1 to s5 equals code (callers pass 0 where they need no selection).
bool IsTaken(uint8_t code, uint8_t s1, uint8_t s2, uint8_t s3, uint8_t s4, uint8_t s5);

// Replaces the entry with code in the ValueList of elementName by replacement, or removes it
// when replacement is empty. The entry is found by its code as the list reader reads it. When
// replacement is not empty and another entry follows the one replaced, replacement gets "|"
// appended (it is the caller's text too). Nothing changes when no entry has the code.
void ReplaceListEntry(kpm::DTMContext& context, const std::string& elementName, int32_t code,
                      std::string& replacement);

} // namespace dtm
