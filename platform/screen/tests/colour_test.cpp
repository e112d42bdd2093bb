/*
 * Pins down how colour text becomes attributes and how keys become numbers. Pair strings are
 * parsed one at a time and compared by foreground and background, while specs are applied in turn
 * to one ColourSpec, so each step builds on what the last one left. Palette entries and key codes
 * are held to fixed values.
 */
#include <gtest/gtest.h>

#include "screen/colour.h"
#include "screen/keys.h"

namespace tvx::screen {
namespace {

TEST(Colour, PairsParseAsTheRunTimeReadsThem) {
    struct Case {
        const char* text;
        int fg, bg;
    } cases[] = {
        {"GR+/N", kYellow, kBlack},
        {"N/W", kBlack, kLightGrey},
        {"W+/B", kWhite, kBlue},
        {"G*/RB+", kBrightGreen, kMagenta + 8},  // "+" brightens the foreground wherever it stands, "*" the background
        {"G*/N", kGreen, kDarkGrey},
        {"RG/N", kBrown, kBlack},
        {"W", kLightGrey, kBlack},
        {"7/1", kLightGrey, kBlue},
        {" BG / R ", kCyan, kRed},
        {"N/GR*", kBlack, kBrown + 8},
        {"U/N", kBlue, kBlack},  // monochrome underline
        {"I", kLightGrey, kBlack},
        {"X/W", kBlack, kLightGrey},
        {"BR/N", kMagenta, kBlack},
        {"GB/R", kCyan, kRed},
        {"15/0", kWhite, kBlack},
        {"0007/01", kLightGrey, kBlue},
        {"gr+/b", kYellow, kBlue},
    };
    for (const auto& c : cases) {
        auto a = parse_pair(c.text);
        ASSERT_TRUE(a) << c.text;
        EXPECT_EQ(a->fg(), c.fg) << c.text;
        EXPECT_EQ(a->bg(), c.bg) << c.text;
    }
    // 16 is one past the highest colour, 15; "G7" mixes a letter with a digit; the eleven-digit
    // number does not fit a 32-bit int and has to fail instead of wrapping to some valid colour.
    for (const char* bad : {"Q/N", "W/N;", "16/N", "RGB/N", "G7/N", "W/99999999999", "GRBW/N"})
        EXPECT_FALSE(parse_pair(bad)) << bad;
    EXPECT_TRUE(parse_pair("G*/N")->blink());
}

TEST(Colour, EmptyEntriesOfASpecKeepTheirPart) {
    ColourSpec c = default_colours();
    c.apply("GR/N,N/G,GR/N,GR/N,N/W");
    // Four commas put W+/B in the fifth entry; the three empty ones between keep N/G, GR/N and
    // GR/N from the call before.
    c.apply("W/B,,,,W+/B");
    EXPECT_EQ(c.text(), "W/B,N/G,GR/N,GR/N,W+/B");
    c.apply("GRJ/R");  // a bad entry is ignored, as the run time ignores it
    EXPECT_EQ(pair_text(c.standard()), "W/B");
    c.apply(" N/W , G/N,,,R/N,W/N");  // blanks around entries; past the fifth, nothing
    EXPECT_EQ(c.text(), "N/W,G/N,GR/N,GR/N,R/N");
}

TEST(Colour, PaletteIsTheStandardCgaSet) {
    const Palette& p = standard_palette();
    EXPECT_EQ(p[kBlue], 0x000080u);
    EXPECT_EQ(p[kRed], 0x800000u);
    EXPECT_EQ(p[kBrown], 0x808000u);
    EXPECT_EQ(p[kDarkGrey], 0x808080u);
    EXPECT_EQ(p[kYellow], 0xFFFF00u);
    EXPECT_EQ(p[kWhite], 0xFFFFFFu);
}

TEST(Keys, CodesAreTheInkeyCodes) {
    EXPECT_EQ(f_key(1), 28);
    EXPECT_EQ(f_key(10), -9);
    EXPECT_EQ(f_key(12), -41);
    EXPECT_EQ(shift_f_key(9), -18);
    EXPECT_EQ(shift_f_key(12), -43);
    EXPECT_EQ(ctrl_f_key(1), -20);
    EXPECT_EQ(alt_f_key(8), -37);
    EXPECT_EQ(alt_f_key(12), -47);
    // Either case of the letter is taken. The codes do not follow the alphabet: k and n are three
    // letters apart, their codes twelve.
    EXPECT_EQ(alt_letter('k'), 293);
    EXPECT_EQ(alt_letter('N'), 305);
    EXPECT_EQ(char_key(U'ą'), 0xA5);  // the CP852 byte
    EXPECT_EQ(key_char(0xA5), "ą");
    EXPECT_EQ(key_char(K_ENTER), "");
    // CP852 has no euro sign, so there is no byte to give and the result is 0.
    EXPECT_EQ(char_key(U'€'), 0);
}

}  // namespace
}  // namespace tvx::screen
