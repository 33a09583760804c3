/*
 * Holds the step tables from which MethodEngine draws a method's screens and decides when to claim
 * the running flag. Each function builds a new vector, which an engine takes at construction and
 * then indexes by step number. A row's position must therefore match the Step enum of its method:
 * a row inserted or moved here needs the enum renumbered too. In each table row 1 is the only one
 * that claims the flag, so a method that skipped step 1 would run without the flag and without the
 * animated icon.
 */
#include "methods/DeviceMethodSteps.h"

namespace dtm {

// The progress values follow the user's path, not the row order: row 2 shows 70 while row 3, the
// password entry, shows 40. A name in shown must equal the control's name, with its array index in
// parentheses where it has one, or the control stays hidden.
std::vector<MethodStep> protectionSteps() {
    // Designated initializers have to keep the order in which MethodStep declares its fields; a
    // field left out takes the default given there.
    return {
        {.textKey = "txt_protection_State0", .color = stepTextBlack},
        {.textKey = "txt_protection_State1",
         .cancelEnabled = true,
         .color = stepTextBlack,
         .progress = 20,
         .shown = {"ctlParameter(0)"},
         .claimsFlag = true},
        {.textKey = "txt_protection_State2", .color = stepTextBlack, .progress = 70},
        {.textKey = "txt_protection_State3",
         .cancelEnabled = true,
         .color = stepTextBlack,
         .progress = 40,
         .shown = {"ctlParameter(1)"}},
        {.textKey = "txt_protection_State4", .color = stepTextBlack, .progress = 70},
        // The command error text of "SC150/".
        {.textKey = nullptr, .color = stepTextRed, .progress = 70},
    };
}

// Two paths part at row 2 (30): command 43 goes on through rows 3, 4 and 5 with 50, 60 and 70, the
// calibration through rows 6 and 7 with 50 and 70. Rows 4 and 6 wait for something other than the
// user, so OK is disabled there while Cancel stays available.
std::vector<MethodStep> zeroTrimSteps() {
    return {
        {.textKey = "txt_zero_trim_State0", .color = stepTextBlack},
        {.textKey = "txt_zero_trim_State1",
         .cancelEnabled = true,
         .color = stepTextRed,
         .progress = 20,
         .claimsFlag = true},
        {.textKey = "txt_zero_trim_State2",
         .cancelEnabled = true,
         .color = stepTextBlack,
         .progress = 30,
         .shown = {"cbSelectMethod"}},
        {.textKey = "txt_zero_trim_State3",
         .cancelEnabled = true,
         .color = stepTextBlack,
         .progress = 50},
        {.textKey = "txt_zero_trim_State4",
         .cancelEnabled = true,
         .okEnabled = false,
         .color = stepTextBlack,
         .progress = 60},
        {.textKey = "txt_zero_trim_State5", .color = stepTextBlack, .progress = 70},
        // Followed by the calibration's progress, "0" on entry.
        {.textKey = "txt_zero_trim_State6",
         .cancelEnabled = true,
         .okEnabled = false,
         .color = stepTextBlack,
         .progress = 50},
        {.textKey = "txt_zero_trim_State7",
         .cancelEnabled = true,
         .color = stepTextBlack,
         .progress = 70},
        {.textKey = "txt_zero_trim_State8", .color = stepTextRed, .progress = 90},
        // Followed by two blanks and the command error text of the command that failed.
        {.textKey = "txt_zero_trim_State9", .color = stepTextRed, .progress = 80},
    };
}

// Row 4 has keepProgress, so the bar stays where the step before left it: entered from row 3 it
// still shows 70.
std::vector<MethodStep> appliedRerangeSteps() {
    return {
        {.textKey = "txt_applied_rerange_state0", .color = stepTextBlack},
        {.textKey = "txt_applied_rerange_state1",
         .color = stepTextRed,
         .progress = 20,
         .claimsFlag = true},
        // "<RESERVED>": the current at 100 %.
        {.textKey = "txt_applied_rerange_state2",
         .cancelEnabled = true,
         .color = stepTextBlack,
         .progress = 40},
        // Composed by the completion of command 1.
        {.textKey = nullptr,
         .cancelEnabled = true,
         .color = stepTextBlack,
         .progress = 70,
         .shown = {"cbapplied_rerange"}},
        // The command error text of "CC036".
        {.textKey = nullptr, .color = stepTextRed, .progress = keepProgress},
        {.textKey = "txt_applied_rerange_state5", .color = stepTextRed, .progress = 90},
    };
}

// Row 4 disables both buttons, so the user cannot leave that step and only the method's code can
// move on. The entry field is listed in row 2 alone, which hides it as soon as row 3 is entered.
std::vector<MethodStep> testRangeSteps() {
    return {
        {.textKey = "txt_test_range_State0", .color = stepTextBlack},
        {.textKey = "txt_test_range_State1",
         .cancelEnabled = true,
         .color = stepTextRed,
         .progress = 20,
         .claimsFlag = true},
        {.textKey = "txt_test_range_State2",
         .cancelEnabled = true,
         .color = stepTextBlack,
         .progress = 40,
         .shown = {"ctlParameter(0)"}},
        // The text of the previous step stays until the fix's completion shows the value.
        {.textKey = nullptr, .cancelEnabled = true, .color = stepTextBlack, .progress = 60},
        {.textKey = "txt_test_range_State4",
         .cancelEnabled = false,
         .okEnabled = false,
         .color = stepTextBlack,
         .progress = 80},
        {.textKey = "txt_test_range_State5", .color = stepTextRed, .progress = 90},
    };
}

} // namespace dtm
