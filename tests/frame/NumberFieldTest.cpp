// The number field's rule of the command line and the window host, in English and German: what
// it refuses and why, and that what it takes the data element's conversion reads as the number
// the person meant.

#include "frame/NumberField.h"

#include "datamodel/clsDataElement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

using kpm::ElementValueType;

constexpr int32_t doubleType = static_cast<int32_t>(ElementValueType::evtDouble);
constexpr int32_t byteType = static_cast<int32_t>(ElementValueType::evtUInt8);

struct Case {
    bool german;
    int32_t valueType;
    const char* text;
    // The number meant, when the field takes the text.
    std::optional<double> meant;
    // A part of the reason, when it refuses it.
    const char* reason = "";
};

const std::vector<Case>& cases() {
    static const std::vector<Case> table{
        // English: "." for the decimals, "," groups thousands.
        {false, doubleType, "1.5", 1.5},
        {false, doubleType, "-2.5E+1", -25},
        {false, doubleType, "+3", 3},
        {false, doubleType, "1e3", 1000},
        {false, doubleType, "1.25e-2", 0.0125},
        {false, doubleType, ".5", 0.5},
        {false, doubleType, " 6.5\t", 6.5},
        {false, doubleType, "1000.5", 1000.5},
        {false, doubleType, "1,000.5", std::nullopt,
         "holds a \",\" (in English 1,000 is one thousand: write 1.5"},
        {false, doubleType, "7,5", std::nullopt, "holds a \",\""},
        {false, doubleType, "1,000", std::nullopt, "holds a \",\""},
        {false, doubleType, "1 000", std::nullopt, "holds a blank inside the number"},
        {false, doubleType, "5.5 s", std::nullopt, "has \"s\" after the number"},
        {false, doubleType, "5.5s", std::nullopt, "has \"s\" after the number"},
        {false, doubleType, "1.2.3", std::nullopt, "has \".3\" after the number"},
        {false, doubleType, "1e", std::nullopt, "has \"e\" after the number"},
        {false, doubleType, "5-", std::nullopt, "has \"-\" after the number"},
        {false, doubleType, "x.5", std::nullopt, "is not a number"},
        {false, doubleType, "--5", std::nullopt, "is not a number"},
        {false, byteType, "14", 14},
        {false, byteType, "14.0", 14},
        {false, byteType, "1e1", 10},
        {false, byteType, "14.5", std::nullopt, "is not a whole number"},
        // German: "," for the decimals, "." groups thousands.
        {true, doubleType, "1,5", 1.5},
        {true, doubleType, "-1,5e3", -1500},
        {true, doubleType, "+0,25", 0.25},
        {true, doubleType, " 2 ", 2},
        {true, doubleType, "2000", 2000},
        {true, doubleType, "2.000", std::nullopt,
         "holds a \".\" (in German 1.000 is one thousand: write 1,5"},
        {true, doubleType, "1.000,5", std::nullopt, "holds a \".\""},
        {true, doubleType, "1.5", std::nullopt, "holds a \".\""},
        {true, doubleType, "1 000,5", std::nullopt, "holds a blank inside the number"},
        {true, doubleType, "5,5 s", std::nullopt, "has \"s\" after the number"},
        {true, doubleType, "fünf", std::nullopt, "is not a number"},
        {true, byteType, "14", 14},
        {true, byteType, "14,0", 14},
        {true, byteType, "7,5", std::nullopt, "is not a whole number"},
    };
    return table;
}

TEST(NumberField, refusesWhatTheConversionWouldMisreadAndSaysWhy) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(std::string(c.german ? "de " : "en ") + "\"" + c.text + "\"");
        const vb::Locale& locale = c.german ? vb::Locale::german() : vb::Locale::english();
        const std::string refusal = frame::numberFieldRefusal(c.valueType, c.text, locale);
        if (c.meant) {
            EXPECT_EQ(refusal, "");
            EXPECT_TRUE(frame::plainNumber(c.text, locale).has_value());
        } else {
            EXPECT_NE(refusal.find(c.reason), std::string::npos) << refusal;
            // A fraction is a plain number, refused only where a whole one is needed.
            EXPECT_EQ(frame::plainNumber(c.text, locale).has_value(),
                      std::string(c.reason) == "is not a whole number");
        }
    }
}

TEST(NumberField, whatItTakesTheElementsConversionReadsAsTheNumberMeant) {
    for (const Case& c : cases()) {
        if (!c.meant) {
            continue;
        }
        SCOPED_TRACE(std::string(c.german ? "de " : "en ") + "\"" + c.text + "\"");
        const vb::Locale& locale = c.german ? vb::Locale::german() : vb::Locale::english();
        dtm::clsDataElement element;
        element.ValueType = static_cast<ElementValueType>(c.valueType);
        const vb::Variant read = element.GetTypedValue(vb::Variant(std::string(c.text)), locale);
        ASSERT_FALSE(read.isNull());
        if (c.valueType == byteType) {
            EXPECT_EQ(read, vb::Variant(static_cast<uint8_t>(*c.meant)));
        } else {
            EXPECT_EQ(read, vb::Variant(*c.meant));
        }
    }
}

TEST(NumberField, leavesBlanksAndOtherTypesToTheElementsOwnCheck) {
    const vb::Locale& english = vb::Locale::english();
    EXPECT_EQ(frame::numberFieldRefusal(doubleType, "", english), "");
    EXPECT_EQ(frame::numberFieldRefusal(doubleType, "   ", english), "");
    // A text field, a Boolean and a date take commas and points as they are.
    for (const ElementValueType type :
         {ElementValueType::evtString, ElementValueType::evtBoolean, ElementValueType::evtDate}) {
        EXPECT_EQ(frame::numberFieldRefusal(static_cast<int32_t>(type), "1,000.5", english), "");
    }
    // The conversion then finds no number in a blank text: an input error, never a number.
    dtm::clsDataElement element;
    element.ValueType = ElementValueType::evtDouble;
    EXPECT_TRUE(element.GetTypedValue(vb::Variant(std::string("  ")), english).isNull());
}

} // namespace
