#pragma once

#include <gtest/gtest.h>

#include "base/Error.h"

// Expects the statement to raise the VB run-time error with the given number.
#define EXPECT_VB_ERROR(statement, errorNumber)                                                    \
    do {                                                                                           \
        try {                                                                                      \
            statement;                                                                             \
            ADD_FAILURE() << "expected VB error " << (errorNumber) << ", nothing raised";          \
        } catch (const vb::Error& error) {                                                         \
            EXPECT_EQ(error.number(), (errorNumber)) << error.what();                              \
        }                                                                                          \
    } while (false)
