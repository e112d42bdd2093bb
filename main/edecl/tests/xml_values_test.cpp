/*
 * Checks the text forms that the XML value helpers write and read: rounded amounts, dates, tax
 * numbers, logicals, escaped texts and personal names. Amounts, texts and names run through tables
 * of input and expected output, while the other cases are single expectations. Many inputs sit at
 * an edge, such as a half that rounds, a blank text, a value of the wrong type or a malformed
 * entity, so a changed fallback shows up here as well as a changed main result.
 */
#include "edecl/xml_values.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>

namespace tvx::edecl {
namespace {

// The text must parse as a decimal, because the result is dereferenced without a check.
Decimal dec(std::string_view text) { return *Decimal::parse(text); }

TEST(XmlValues, AmountsQuantitiesAndRates) {
    struct Case {
        // The helper sits in the row itself, so one loop covers several helpers; name repeats it
        // as text for the failure message.
        std::function<std::string(const Decimal&)> f;
        const char* name;
        const char* in;
        const char* out;
    };
    // Halves round away from zero: 0.005 gives 0.01 and -0.005 gives -0.01. The NIEUJEMNA helpers
    // turn a negative into zero in their own format, so -12.34 gives 0.00 and -5 gives 0.
    const Case cases[] = {
        {TKWOTA2, "TKWOTA2", "0.005", "0.01"},
        {TKWOTA2, "TKWOTA2", "-0.005", "-0.01"},
        {TKWOTA2, "TKWOTA2", "1234567.891", "1234567.89"},
        {TKWOTA2, "TKWOTA2", "1234.5", "1234.50"},
        {TKWOTA2, "TKWOTA2", "-7", "-7.00"},
        {TKWOTA2, "TKWOTA2", "0", "0.00"},
        {TKWOTA2, "TKWOTA2", "-0.004", "0.00"},  // no "-0.00"
        // A billion and more keeps every digit (the old pictures gave asterisks).
        {TKWOTA2, "TKWOTA2", "1000000000", "1000000000.00"},
        {TKWOTA2, "TKWOTA2", "-98765432109.995", "-98765432110.00"},
        {TKWOTA2NIEUJEMNA, "TKWOTA2NIEUJEMNA", "-12.34", "0.00"},
        {TKWOTA2NIEUJEMNA, "TKWOTA2NIEUJEMNA", "12.345", "12.35"},
        {TKWOTAC, "TKWOTAC", "2.5", "3"},
        {TKWOTAC, "TKWOTAC", "-2.5", "-3"},
        {TKWOTAC, "TKWOTAC", "1234.5", "1235"},
        {TKWOTAC, "TKWOTAC", "-0.4", "0"},
        {TKWOTAC, "TKWOTAC", "12345678901", "12345678901"},
        {TKWOTACNIEUJEMNA, "TKWOTACNIEUJEMNA", "-0.4", "0"},
        {TKWOTACNIEUJEMNA, "TKWOTACNIEUJEMNA", "-5", "0"},
        {TNATURALNY, "TNATURALNY", "4", "4"},
        {TILOSCIJPK, "TILOSCIJPK", "2.5", "2.500"},
        {TILOSCIJPK, "TILOSCIJPK", "0.0005", "0.001"},
        {TPROCENTOWY, "TPROCENTOWY", "19", "19.00"},
        {TPROCENTOWY, "TPROCENTOWY", "8.125", "8.13"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.f(dec(c.in)), c.out) << c.name << "(" << c.in << ")";
}

TEST(XmlValues, DatesTaxNumbersAndLogicals) {
    const Date d = *Date::from_ymd(2024, 3, 5);
    EXPECT_EQ(DATE2STRXML(d), "2024-03-05");
    EXPECT_EQ(DATE2STRXML(Date()), "");
    // The day comes from the first argument and the clock from the second, whose own day in 2030
    // is dropped. The clock is in milliseconds: (847 * 60 + 9) * 1000 = 50829000, which is
    // 14:07:09.
    EXPECT_EQ(DATETIME2STRXML(d, DateTime(*Date::from_ymd(2030, 1, 1), ((14 * 60 + 7) * 60 + 9) * 1000)),
              "2024-03-05T14:07:09");
    // The date given, the clock of the moment.
    const Date yesterday = Date::today().add_days(-1);
    EXPECT_TRUE(std::regex_match(DATETIME2STRXML(yesterday),
                                 std::regex(DATE2STRXML(yesterday) + "T[0-2][0-9]:[0-5][0-9]:[0-5][0-9]")));

    // TRIMNIP drops blanks and hyphens alike, while EDEKNIPUE below drops the blanks and keeps the
    // hyphen.
    EXPECT_EQ(TRIMNIP("  123-456-32 18 "), "1234563218");
    EXPECT_EQ(EDEKNIPUE("DE 123-456 789 "), "DE123-456789");
    EXPECT_EQ(BOOL2SXML(Value(true)), "true");
    EXPECT_EQ(BOOL2SXML(Value(false)), "false");
    // The type counts, not the look: the text "true" and the number 1 are not logicals and give
    // "false".
    EXPECT_EQ(BOOL2SXML(Value("true")), "false");
    EXPECT_EQ(BOOL2SXML(Value(1)), "false");

    // The first argument decides whether the second comes back. Zero, empty text, a logical and an
    // empty Value suppress it; a single blank and -0.01 let it through.
    EXPECT_EQ(XMLNIEPUSTY(Value(0), "<P_1>0</P_1>"), "");
    EXPECT_EQ(XMLNIEPUSTY(Value(""), "x"), "");
    EXPECT_EQ(XMLNIEPUSTY(Value(" "), "x"), "x");
    EXPECT_EQ(XMLNIEPUSTY(Value(dec("-0.01")), "x"), "x");
    EXPECT_EQ(XMLNIEPUSTY(Value(true), "x"), "");
    EXPECT_EQ(XMLNIEPUSTY(Value(), "x"), "");
}

TEST(XmlValues, TextsBothWays) {
    struct Case {
        const char* program;
        const char* xml;
    };
    // STR2SXML of the left gives the right; SXML2STR of the right gives the left.
    const Case both_ways[] = {
        {"A&B<C", "A&#38;B&#60;C"},
        {"x > y", "x &#62; y"},
        {"Firma \"Żółw\" ]]> sp. z o.o.", "Firma &#34;Żółw&#34; ]]&#62; sp. z o.o."},
        {"&lt;", "&#38;lt;"},
        {"Zażółć gęślą jaźń", "Zażółć gęślą jaźń"},
    };
    for (const Case& c : both_ways) {
        EXPECT_EQ(STR2SXML(c.program), c.xml);
        EXPECT_EQ(SXML2STR(c.xml), c.program);
    }
    EXPECT_EQ(STR2SXML("   "), "");
    EXPECT_EQ(STR2SXML("  Nowak  "), "Nowak");
    EXPECT_EQ(STR2SXML(Value(12)), "");
    // The literal is split because b is a hex digit and would otherwise join the escape as \x01b.
    // The control character comes out as a blank.
    EXPECT_EQ(STR2SXML("a\x01"
                       "b"),
              "a b");

    // These rows are checked in the reading direction alone, since STR2SXML leaves a plain A as it
    // is and would not write &#x41; for it.
    const Case reads[] = {
        {"A", "&#x41;"},
        {"A", "&#65;"},
        {"&lt;", "&amp;lt;"},  // the ampersand is resolved once
        {"<\"'>&", "&lt;&quot;&apos;&gt;&amp;"},
        {"&#12 x", "&#12 x"},  // cut short by a blank: kept with the blank
        {"&#12", "&#12"},      // unfinished at the end
        {"& and &x", "& and &x"},
        {"&#0;", "&#0;"},  // no character
        {"ĄA", "&#260;&#x41;"},
    };
    for (const Case& c : reads) EXPECT_EQ(SXML2STR(c.xml), c.program) << c.xml;
    EXPECT_EQ(SXML2STR(Value(5)), "");
}

TEST(XmlValues, Readers) {
    // The second argument is handed back for empty text. Without it, blank text and a non-text
    // value give an empty text, while unreadable text gives 0.
    EXPECT_EQ(SXML2NUM(Value(""), Value(5)), Value(5));
    EXPECT_EQ(SXML2NUM(Value("   ")), Value(""));
    EXPECT_EQ(SXML2NUM(Value("12.5")), Value(dec("12.5")));
    EXPECT_EQ(SXML2NUM(Value("abc")), Value(0));
    EXPECT_EQ(SXML2NUM(Value(3)), Value(""));

    EXPECT_EQ(SXML2DATE("2024-03-05"), *Date::from_ymd(2024, 3, 5));
    EXPECT_EQ(SXML2DATE(" 2024-03-05 "), *Date::from_ymd(2024, 3, 5));
    // A day missing from the calendar and a day-first order both give an empty date.
    EXPECT_TRUE(SXML2DATE("2024-02-30").empty());
    EXPECT_TRUE(SXML2DATE("05.03.2024").empty());

    EXPECT_TRUE(SXML2BOOL(" TRUE "));
    EXPECT_FALSE(SXML2BOOL("1"));
    EXPECT_FALSE(SXML2BOOL("false"));

    EXPECT_EQ(SXMLTRIM("  a\r\n b    c  "), "a b c");
    EXPECT_EQ(XMLUSUNNAMESPACE("tns:Naglowek"), "Naglowek");
    EXPECT_EQ(XMLUSUNNAMESPACE("Naglowek"), "Naglowek");
    // A hash goes just from the front; the one inside "FV#1" stays.
    EXPECT_EQ(NRDOKUSUNHASZ("#FV/1/2024"), "FV/1/2024");
    EXPECT_EQ(NRDOKUSUNHASZ("FV#1"), "FV#1");
}

TEST(XmlValues, NamesSurnameFirst) {
    struct Case {
        const char* name;
        const char* surname;
        const char* first_name;
    };
    // The surname ends at the comma or the first blank, and the first name is the next word, so
    // further names are dropped. A single padded word serves as both.
    const Case cases[] = {
        {"Kowalski, Jan Maria", "Kowalski", "Jan"}, {"Nowak Anna", "Nowak", "Anna"},
        {"Nowak Anna Maria", "Nowak", "Anna"},      {"Kowalski            ", "Kowalski", "Kowalski"},
        {"Wiśniewska,Ewa", "Wiśniewska", "Ewa"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NAZ_IMIE_NAZ(c.name), c.surname) << c.name;
        EXPECT_EQ(NAZ_IMIE_IMIE(c.name), c.first_name) << c.name;
    }
}

}  // namespace
}  // namespace tvx::edecl
