/*
 * Pins down the results of the xBase-style functions for number and text formatting, padding,
 * dates, trimming, substrings, searching and letter case. The larger tests run a table of inputs
 * through one function and name the failing row in the message. No state is shared between tests.
 * Expected texts are exact, leading and trailing blanks included, and the Polish samples make sure
 * that widths and positions count characters and not UTF-8 bytes.
 */
#include "base/xbase.h"

#include <gtest/gtest.h>

using namespace tvx;

namespace {
Decimal D(const char* s) { return *Decimal::parse(s); }
}  // namespace

TEST(Str, WidthDecimalsAndAsterisks) {
    struct Case {
        const char* n;
        int w;
        int d;
        const char* out;
    };
    // Halves round away from zero: 2.345 gives 2.35 and -2.345 gives -2.35. A number too wide
    // after rounding fills the field with asterisks, as -100 does, needing four places and having
    // three. A value that rounds to zero loses its minus, so -0.001 shows as 0.00, while -0.5 with
    // two decimals keeps it.
    const Case cases[] = {
        {"5", 3, 0, "  5"},        {"-5", 3, 0, " -5"},           {"1234.567", 10, 2, "   1234.57"},
        {"2.345", 6, 2, "  2.35"}, {"-2.345", 6, 2, " -2.35"},    {"0.125", 5, 2, " 0.13"},
        {"12345", 3, 0, "***"},    {"-100", 3, 0, "***"},         {"1.5", 2, 1, "**"},
        {"-0.001", 5, 2, " 0.00"}, {"-0.5", 5, 2, "-0.50"},       {"7", 5, 2, " 7.00"},
        {"0.5", 1, 0, "1"},        {"-0.5", 2, 0, "-1"},          {"99.995", 6, 2, "100.00"},
        {"123", 3, 0, "123"},      {"1", 12, 10, "1.0000000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(STR(D(c.n), c.w, c.d), c.out) << c.n << " " << c.w << "," << c.d;
    // Without a width the whole part gets ten columns and the number's own decimals follow, so
    // 12.50 comes out 13 characters wide.
    EXPECT_EQ(STR(D("12")), "        12");
    EXPECT_EQ(STR(D("12.50")), "        12.50");
    // The sign goes in front of the padding zeros, and it counts towards the width.
    EXPECT_EQ(STRZERO(D("-5"), 3), "-05");
    EXPECT_EQ(STRZERO(D("42"), 5), "00042");
    EXPECT_EQ(STRZERO(D("123456"), 5), "*****");
}

TEST(Val, ReadsTheLeadingNumber) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Reading stops at the first character that cannot continue the number, such as a comma or a
    // second point, and a text with no leading number gives 0. The last row is rounded to eight
    // decimals.
    const Case cases[] = {
        {"12", "12"},  {"  -12.50xyz", "-12.50"},
        {"abc", "0"},  {"", "0"},
        {"1,5", "1"},  {"+3.", "3"},
        {".5", "0.5"}, {"1.2.3", "1.2"},
        {"\t7", "7"},  {"0.123456789", "0.12345679"},
    };
    for (const auto& c : cases) EXPECT_EQ(VAL(c.in).to_string(), c.out) << c.in;
}

TEST(Transform, AmountPicturesOfTheProgram) {
    // The first blank after the @ functions only ends them; a second one belongs to the mask. That
    // is why "@Z  99999999" gives nine columns for eight digits.
    struct Case {
        const char* n;
        const char* pic;
        const char* out;
    };
    // Z turns a zero into blanks of the full width, E swaps the roles of point and comma, and B
    // moves the number to the left. A minus may take the place of an unused separator, as in the
    // row for -234567.5. On overflow only the digit places become asterisks: 1000000000 has ten
    // digits for nine places, and the separators stay.
    const Case cases[] = {
        {"1234.5", "@ZE 999 999 999.99", "      1 234,50"},
        {"0", "@ZE 999 999 999.99", "              "},
        {"-1234567.5", "@ZE 999 999 999.99", " -1 234 567,50"},
        {"-234567.5", "@E 999 999 999.99", "   -234 567,50"},
        {"-5", "@E 999 999 999.99", "         -5,00"},
        {"999999999.99", "@E 999 999 999.99", "999 999 999,99"},
        {"1000000000", "@E 999 999 999.99", "*** *** ***,**"},
        {"1234567.891", "@E 9 999 999.99", "1 234 567,89"},
        {"12", "@E 9 999 999.99", "       12,00"},
        {"1234.5", "@ZE 999999999.99", "     1234,50"},
        {"0", "@ZE 999999999.99", "            "},
        {"1234", "@Z  99999999", "     1234"},
        {"0", "@Z  99999999", "         "},
        {"1234.56", "@Z  99999999", "     1235"},
        {"1234", " 99999999", "     1234"},
        {"0", " 99999999", "        0"},
        {"12.5", "@ZE  99.99", " 12,50"},
        {"12.5", "@Z 999999.99", "    12.50"},
        {"0", "@Z 999999.99", "         "},
        {"7", "9", "7"},
        {"12", "9", "*"},
        {"1234567", "9,999,999", "1,234,567"},
        {"1234", "9,999,999", "    1,234"},
        {"-1234", "9,999,999", "   -1,234"},
        {"-123", "9,999,999", "     -123"},
        {"1234567", "@E 9,999,999", "1.234.567"},
        {"0.005", "@Z 9.99", "0.01"},
        {"12", "@Z", "        12"},
        {"0", "@Z", "          "},
        {"12.5", "@E", "        12,5"},
        {"12", "@B 9999", "12  "},
    };
    for (const auto& c : cases) EXPECT_EQ(TRANSFORM(D(c.n), c.pic), c.out) << c.n << " \"" << c.pic << "\"";
}

TEST(Transform, TextPictures) {
    struct Case {
        const char* in;
        const char* pic;
        const char* out;
    };
    // Without R a literal in the mask takes the place of the input character at that position, so
    // 12345 through 99-999 loses its 3 and is filled up with a blank. With R the literal is
    // inserted and no character is lost. The mask also cuts: "abc" through a single ! leaves only
    // A.
    const Case cases[] = {
        {"zażółć", "@!", "ZAŻÓŁĆ"},
        {"abc", "!", "A"},
        {"abc", "!XX", "Abc"},
        {"ab", "!!!!", "AB  "},
        {"12345", "99-999", "12-45 "},
        {"12345", "@R 99-999", "12-345"},
        {"202401", "@R 9999.99", "2024.01"},
        {"łódź", "@R !!-!!", "ŁÓ-DŹ"},
        {"tekst", "", "tekst"},
        {"   ", "@Z", "   "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TRANSFORM(std::string_view(c.in), c.pic), c.out) << c.in << " \"" << c.pic << "\"";
    // A Value is formatted by the type it holds, so the same call covers dates, logicals and
    // numbers; the picture Y changes the letter shown for a logical.
    EXPECT_EQ(TRANSFORM(Value(*Date::from_ymd(2024, 3, 5)), "@D 9999.99.99"), "2024.03.05");
    EXPECT_EQ(TRANSFORM(Value(true), ""), "T");
    EXPECT_EQ(TRANSFORM(Value(false), "Y"), "N");
    EXPECT_EQ(TRANSFORM(Value(D("-5")), "@E 9 999 999.99"), "       -5,00");
}

TEST(Pad, CountsCharactersAndCuts) {
    EXPECT_EQ(PADR("żółw", 6), "żółw  ");
    EXPECT_EQ(PADL("żółw", 6), "  żółw");
    // An odd blank goes to the right: three blanks around "ab" are split into one and two.
    EXPECT_EQ(PADC("ab", 5), " ab  ");
    EXPECT_EQ(PADC("ab", 6, U'*'), "**ab**");
    EXPECT_EQ(PADR("źdźbło", 3), "źdź");
    // Cutting keeps the first characters here as well, although PADL puts its padding on the left.
    EXPECT_EQ(PADL("źdźbło", 3), "źdź");
    EXPECT_EQ(PADR("x", 3, U'─'), "x──");
    EXPECT_EQ(PADR("x", 0), "");
    EXPECT_EQ(PADL("x", -2), "");
}

TEST(Dates, DtocCtodDtosValidateTheCalendar) {
    const Date d = *Date::from_ymd(2024, 2, 29);
    EXPECT_EQ(DTOC(d), "2024.02.29");
    EXPECT_EQ(DTOS(d), "20240229");
    // An empty date gives as many blanks as a full date has characters, ten here and eight for
    // DTOS, so columns keep their width.
    EXPECT_EQ(DTOC(Date()), "          ");
    EXPECT_EQ(DTOS(Date()), "        ");
    EXPECT_EQ(CTOD("2024.02.29"), d);
    EXPECT_EQ(CTOD("2024-2-29"), d);
    // Dates that are not in the calendar and texts without exactly three parts give an empty date
    // instead of a nearby valid one. The DTOS form is refused too, as it has no separators.
    for (const char* bad :
         {"2023.02.29", "2024.13.01", "2024.04.31", "", "          ", "2024.01", "1.2.3.4", "abc", "20240229"})
        EXPECT_TRUE(CTOD(bad).empty()) << bad;
}

TEST(Trim, BlanksAtEachEnd) {
    EXPECT_EQ(ALLTRIM("  a b  "), "a b");
    EXPECT_EQ(LTRIM("\t a "), "a ");
    // RTRIM takes off blanks only, so the tab stays and keeps the blank before it; LTRIM above
    // removes a tab as well.
    EXPECT_EQ(RTRIM(" a \t"), " a \t");
    EXPECT_EQ(RTRIM(" a  "), " a");
    EXPECT_EQ(TRIM("ż  "), "ż");
    EXPECT_EQ(ALLTRIM("    "), "");
}

TEST(Substr, PositionsCountCharactersFromOne) {
    struct Case {
        const char* s;
        int64_t start;
        int64_t count;
        const char* out;
    };
    // A start of 0 reads like 1, and a negative start counts from the end but stops at the first
    // character: -9 in a text of five letters begins at the h. A count that runs past the end is
    // cut, and a count of zero or less gives an empty text.
    const Case cases[] = {
        {"hello", 2, 3, "ell"}, {"hello", 0, 2, "he"},   {"hello", -2, 9, "lo"},
        {"hello", -9, 2, "he"}, {"hello", 6, 1, ""},     {"hello", 2, 0, ""},
        {"hello", 2, -1, ""},   {"zażółć", 3, 3, "żół"}, {"zażółć", 6, 5, "ć"},
    };
    for (const auto& c : cases) EXPECT_EQ(SUBSTR(c.s, c.start, c.count), c.out) << c.s << " " << c.start;
    EXPECT_EQ(SUBSTR("zażółć", 4), "ółć");
    EXPECT_EQ(LEFT("zażółć", 3), "zaż");
    EXPECT_EQ(RIGHT("zażółć", 2), "łć");
    EXPECT_EQ(RIGHT("ab", 5), "ab");
    EXPECT_EQ(LEFT("ab", -1), "");
    EXPECT_EQ(LEN("zażółć"), 6);
}

TEST(At, FirstAndLastOccurrenceInCharacters) {
    // The position is 4 although the match begins at the fifth byte, because ż takes two. A result
    // of 0 means not found, which is also the answer for an empty search text.
    EXPECT_EQ(AT("ół", "zażółć"), 4);
    EXPECT_EQ(AT("x", "zażółć"), 0);
    EXPECT_EQ(AT("", "abc"), 0);
    EXPECT_EQ(RAT("a", "banana"), 6);
    EXPECT_EQ(RAT("ż", "żaż"), 3);
    EXPECT_EQ(RAT("", "abc"), 0);
    EXPECT_EQ(REPLICATE("ab", 3), "ababab");
    EXPECT_EQ(REPLICATE("ab", 0), "");
    EXPECT_EQ(REPLICATE("─", 2), "──");
    EXPECT_EQ(SPACE(3), "   ");
    EXPECT_EQ(SPACE(-1), "");
}

TEST(Case, PolishLetters) {
    EXPECT_EQ(UPPER("zażółć gęślą jaźń"), "ZAŻÓŁĆ GĘŚLĄ JAŹŃ");
    EXPECT_EQ(LOWER("ZAŻÓŁĆ GĘŚLĄ JAŹŃ"), "zażółć gęślą jaźń");
    EXPECT_EQ(UPPER("abc123"), "ABC123");
    // Letters outside the code page's Polish set stay as they are.
    EXPECT_EQ(UPPER("müller"), "MüLLER");
    // Trailing blanks do not count in this comparison, but leading ones do.
    EXPECT_TRUE(text_equal("abc  ", "abc"));
    EXPECT_FALSE(text_equal(" abc", "abc"));
}
