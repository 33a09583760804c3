#pragma once

#include <gtest/gtest.h>

#include "base/Error.h"

#include <string>

namespace testsupport {

// Success when call raises the VB run-time error errorNumber, and (unless text is null) the
// error's text is text.
template <typename Call>
::testing::AssertionResult raisesVbError(Call&& call, int errorNumber, const char* text) {
    try {
        call();
    } catch (const vb::Error& error) {
        if (error.number() != errorNumber) {
            return ::testing::AssertionFailure()
                   << "expected VB error " << errorNumber << ", raised " << error.number() << ": "
                   << error.what();
        }
        if (text != nullptr && std::string(error.what()) != text) {
            return ::testing::AssertionFailure()
                   << "expected the text \"" << text << "\", raised \"" << error.what() << "\"";
        }
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "expected VB error " << errorNumber << ", nothing raised";
}

} // namespace testsupport

// Expects the statement to raise the VB run-time error with the given number.
#define EXPECT_VB_ERROR(statement, errorNumber)                                                    \
    EXPECT_TRUE(::testsupport::raisesVbError([&] { statement; }, (errorNumber), nullptr))

// The same, and the error's text must be text.
#define EXPECT_VB_ERROR_TEXT(statement, errorNumber, text)                                         \
    EXPECT_TRUE(::testsupport::raisesVbError([&] { statement; }, (errorNumber), (text)))
