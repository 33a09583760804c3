/*
 * Supplies VB's run-time errors as C++ exceptions, with standard texts for known numbers, and a
 * division that reports its failures through them.
 */
#include "base/Error.h"

#include <cmath>

namespace vb {

Error::Error(int number, const std::string& text) : std::runtime_error(text), m_number(number) {}

std::string standardErrorText(int number) {
    switch (number) {
    case errInvalidProcedureCall:
        return "Invalid procedure call or argument";
    case errOverflow:
        return "Overflow";
    case errSubscriptOutOfRange:
        return "Subscript out of range";
    case errDivisionByZero:
        return "Division by zero";
    case errTypeMismatch:
        return "Type mismatch";
    case errInvalidUseOfNull:
        return "Invalid use of Null";
    case errInvalidPropertyValue:
        return "Invalid property value";
    case errInvalidPropertyArrayIndex:
        return "Invalid property array index";
    default:
        return "Application-defined or object-defined error";
    }
}

void raise(int number, std::string text) {
    if (text.empty()) {
        text = standardErrorText(number);
    }
    throw Error(number, text);
}

double divide(double a, double b) {
    // Negative zero compares equal to 0.0 too, and 0 / 0 ends here as error 11 instead of reaching
    // the finite test as NaN.
    if (b == 0.0) {
        raise(errDivisionByZero);
    }
    const double quotient = a / b;
    // Catches a quotient that is too large, such as 1e308 / 0.1, as well as infinite or NaN
    // results from such operands.
    if (!std::isfinite(quotient)) {
        raise(errOverflow);
    }
    return quotient;
}

} // namespace vb
