/*
 * Checks conversion between UTF-8 and UTF-16 both ways, with malformed input and string lengths.
 */
#include "base/utf16.h"

#include <gtest/gtest.h>

using namespace tvx;

TEST(Utf16, PolishLettersAndAstralCharactersRoundTrip) {
    const std::string text = "Zażółć gęślą jaźń 𝄞";
    const std::u16string wide = utf16::from_utf8(text);
    EXPECT_EQ(wide.size(), 20u);  // the clef takes a surrogate pair
    EXPECT_EQ(wide.substr(0, 6), u"Zażółć");
    EXPECT_EQ(utf16::to_utf8(wide), text);
}

TEST(Utf16, MalformedInputBecomesReplacementCharacter) {
    // 0xC5 opens a two-byte sequence, but the input ends there.
    EXPECT_EQ(utf16::from_utf8("a\xC5"), u"a\uFFFD");
    // A high surrogate with no low one after it is replaced alone; the x survives.
    EXPECT_EQ(utf16::to_utf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\uFFFDx");
    EXPECT_EQ(utf16::length(nullptr), 0u);
    EXPECT_EQ(utf16::length(u"abc"), 3u);
}
