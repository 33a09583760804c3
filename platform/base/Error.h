#pragma once

#include <stdexcept>
#include <string>

namespace vb {

// VB's run-time error numbers that this system raises or catches.
constexpr int errInvalidProcedureCall = 5;
constexpr int errOverflow = 6;
constexpr int errSubscriptOutOfRange = 9;
constexpr int errDivisionByZero = 11;
constexpr int errTypeMismatch = 13;
constexpr int errInvalidUseOfNull = 94;
constexpr int errInvalidPropertyValue = 380;
constexpr int errInvalidPropertyArrayIndex = 381;

// A VB run-time error: the error number and its text. what() gives the text.
class Error : public std::runtime_error {
public:
    Error(int number, const std::string& text);

    int number() const noexcept { return m_number; }

private:
    int m_number;
};

// VB's standard message for an error number ("Overflow", "Type mismatch", ...); for an unknown
// number "Application-defined or object-defined error".
std::string standardErrorText(int number);

// Throws vb::Error with the number and the text; an empty text is replaced by the standard one.
[[noreturn]] void raise(int number, std::string text = {});

// VB's "/" operator: error 11 when b is 0 (checked before anything else), error 6 when the
// quotient is not a finite number.
double divide(double a, double b);

} // namespace vb
