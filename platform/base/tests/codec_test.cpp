/*
 * Checks the conversion of Polish text between UTF-8 and two code pages, and the UTF-8 helpers
 * that count in characters.
 */
#include "base/codec.h"

#include <gtest/gtest.h>

using namespace tvx;

TEST(Codec, PolishLettersRoundTripThroughBothCodePages) {
    const std::string pl = "ĄĆĘŁŃÓŚŹŻąćęłńóśźż ■ zwykły tekst";
    for (CodePage cp : {CodePage::Cp852, CodePage::Iso88592}) {
        if (cp == CodePage::Iso88592) {
            // ISO 8859-2 has no byte for the box, so it could not come back.
            const std::string no_box = "ĄĆĘŁŃÓŚŹŻąćęłńóśźż";
            EXPECT_EQ(to_utf8(from_utf8(no_box, cp), cp), no_box);
        } else {
            EXPECT_EQ(to_utf8(from_utf8(pl, cp), cp), pl);
        }
    }
    // Known CP852 bytes: "Ą" 0xA4, "ł" 0x88, "■" 0xFE.
    EXPECT_EQ(from_utf8("Ą", CodePage::Cp852), "\xA4");
    EXPECT_EQ(from_utf8("ł", CodePage::Cp852), "\x88");
    EXPECT_EQ(from_utf8("■", CodePage::Cp852), "\xFE");
    EXPECT_EQ(from_utf8("Ą", CodePage::Iso88592), "\xA1");
    // CP852 has no euro sign; a question mark stands in.
    EXPECT_EQ(from_utf8("€", CodePage::Cp852), "?");
}

TEST(Codec, Utf8CountsCharactersNotBytes) {
    const std::string s = "Zażółć gęślą";
    EXPECT_EQ(utf8::length(s), 12u);
    // Positions count from 0: the third character is the first taken.
    EXPECT_EQ(utf8::substr(s, 2, 4), "żółć");
    EXPECT_EQ(utf8::substr(s, 7), "gęślą");
    EXPECT_EQ(utf8::substr(s, 50), "");
    EXPECT_TRUE(utf8::valid(s));
    // C5 opens a two-byte character whose second byte is absent.
    EXPECT_FALSE(utf8::valid("\xC5"));
}
