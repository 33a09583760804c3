/*
 * Pins down string functions that keep text as UTF-8 but answer as VB does: positions start at 1
 * and count characters, and character codes are those of Windows-1252. The conversions between the
 * two codings are checked first, since Asc and Chr speak in the same codes. The cases work on
 * literals and share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "base/Text.h"
#include "support/VbAssertions.h"

using namespace vb;

TEST(Text, everyWindows1252ByteSurvivesTheRoundTripThroughUtf8) {
    std::string all;
    for (int code = 0; code < 256; ++code) {
        all += char(code);
    }
    const std::string utf8 = fromAnsi(all);
    // Codes from 128 up take two or three bytes in UTF-8, so utf8 has more than 256 bytes while
    // Len still counts 256.
    EXPECT_EQ(Len(utf8), 256);
    EXPECT_EQ(toAnsi(utf8), all);
    EXPECT_EQ(fromAnsi("\x80\xE4\xDF\x9F"), "€äßŸ");
    EXPECT_EQ(fromAnsi("key=a\x80 b\xE4\r\n;"), "key=a€ b\u00E4\r\n;");
    EXPECT_EQ(toAnsi("€äßŸ"), "\x80\xE4\xDF\x9F");
}

TEST(Text, charactersWithoutAWindows1252CodeBecomeQuestionMarks) {
    // One question mark stands for a whole character, not for a byte: U+03A9 has two UTF-8 bytes
    // and U+1F600 four.
    EXPECT_EQ(toAnsi("a\u03A9b\U0001F600c"), "a?b?c");
    EXPECT_EQ(toAnsi("x\xFFy\xC3"), "x?y?"); // malformed UTF-8
    EXPECT_EQ(Asc("\u03A9"), '?');
}

TEST(Text, lengthsAndPositionsCountCharactersNotBytes) {
    const std::string text = "Größe €";
    EXPECT_EQ(Len(text), 7);
    EXPECT_EQ(Left(text, 3), "Grö");
    EXPECT_EQ(Right(text, 3), "e €");
    EXPECT_EQ(Mid(text, 3, 2), "öß");
    EXPECT_EQ(Mid(text, 5), "e €");
    EXPECT_EQ(Mid(text, 20), "");
    EXPECT_EQ(Left(text, 20), text);
    EXPECT_EQ(Right(text, 20), text);
    EXPECT_EQ(InStr(text, "e"), 5);
    // The result counts from the beginning of the text even when the search starts later.
    EXPECT_EQ(InStr(6, "ab€ab€", "€"), 6);
    EXPECT_EQ(InStr(text, "x"), 0);
    // An empty search text is found at the start position, but not in an empty text.
    EXPECT_EQ(InStr(2, "abc", ""), 2);
    EXPECT_EQ(InStr(4, "abc", "c"), 0);
    EXPECT_EQ(InStr("", ""), 0);
    EXPECT_EQ(InStrRev("ab€ab€", "€"), 6);
    // The match must end at or before position 5; the later "bc" covers 5 and 6, so the one at 2
    // is found.
    EXPECT_EQ(InStrRev("abcabc", "bc", 5), 2);
    EXPECT_EQ(InStrRev("abc", "x"), 0);
    EXPECT_EQ(Asc("€"), 128);
    EXPECT_EQ(Chr(128), "€");
    EXPECT_EQ(Chr(65), "A");
}

TEST(Text, invalidArgumentsRaiseInvalidProcedureCall) {
    EXPECT_VB_ERROR(Left("abc", -1), errInvalidProcedureCall);
    EXPECT_VB_ERROR(Right("abc", -1), errInvalidProcedureCall);
    EXPECT_VB_ERROR(Mid("abc", 0), errInvalidProcedureCall);
    EXPECT_VB_ERROR(InStr(0, "abc", "a"), errInvalidProcedureCall);
    EXPECT_VB_ERROR(InStrRev("abc", "a", 0), errInvalidProcedureCall);
    EXPECT_VB_ERROR(Asc(""), errInvalidProcedureCall);
    EXPECT_VB_ERROR(Chr(256), errInvalidProcedureCall);
    EXPECT_VB_ERROR(Chr(-1), errInvalidProcedureCall);
}

TEST(Text, caseTrimAndReplaceFollowVb) {
    EXPECT_EQ(UCase("abc äöü ß šœžÿ 1"), "ABC ÄÖÜ ß ŠŒŽŸ 1");
    // The sign × lies among the capital letters in Windows-1252 but has no small form.
    EXPECT_EQ(LCase("ABC ÄÖÜ ŠŒŽŸ ×"), "abc äöü šœžÿ ×");
    EXPECT_EQ(Trim("  a b \t "), "a b \t");
    EXPECT_EQ(LTrim("  a  "), "a  ");
    EXPECT_EQ(RTrim("  a  "), "  a");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Replace("a.b.c", ".", ","), "a,b,c");
    // The search goes on behind the replaced part: "aa" becomes "b" and the single "a" left over
    // stays.
    EXPECT_EQ(Replace("aaa", "aa", "b"), "ba");
    EXPECT_EQ(Replace("abc", "", "x"), "abc");
    EXPECT_EQ(StrCompText("Größe", "GRÖSSE"), 1); // ß is no SS
    EXPECT_EQ(StrCompText("größe", "GRÖßE"), 0);
    EXPECT_EQ(StrCompText("a", "B"), -1);
}
