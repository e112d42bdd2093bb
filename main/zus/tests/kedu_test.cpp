// The framework of the transfer files: encodings, file names, the output
// channel and the envelopes.
#include <gtest/gtest.h>

#include <map>

#include "base/codec.h"
#include "zus/blocks.h"
#include "zus/errors.h"
#include "zus/kedu.h"

namespace tvx::zus {
namespace {

Decimal d(const char* t) { return *Decimal::parse(t); }
Date ymd(int y, int m, int day) { return *Date::from_ymd(y, m, day); }

TEST(KeduEncodings, AmountsDatesPeriodsAndWorkingTime) {
    // The decimal point is dropped and the hundredths are padded with zeros: 123.45 becomes 12345,
    // then 0012345 in seven places.
    EXPECT_EQ(amount13(d("123.45"), 7), "0012345");
    // The minus sign stands directly before the digits, after the padding zeros, and takes one of
    // the eight places.
    EXPECT_EQ(amount13(d("-12.34"), 8), "000-1234");
    // Half a hundredth rounds up to 0.01, which is written 0001.
    EXPECT_EQ(amount13(d("0.005"), 4), "0001");
    EXPECT_EQ(amount13(d("99999.99"), 7), "9999999");
    // 99999.99 just fills seven digits; 100000.00 would need eight, and the result is then no
    // value rather than a cut one.
    EXPECT_FALSE(amount13(d("100000.00"), 7));
    EXPECT_EQ(date13(ymd(2024, 3, 1)), "01032024");
    // An empty date keeps its eight places as blanks, so the line stays as wide as the layout
    // wants.
    EXPECT_EQ(date13(Date()), "        ");
    // A period is written as the first day of its month.
    EXPECT_EQ(period13(3, 2024), "01032024");
    // Each part of the working time takes three digits. When both are zero, 1.3 keeps six blanks
    // and 5.4 writes nothing.
    EXPECT_EQ(ZUSWYMIAR(Version::Kedu13, d("1"), d("2")), "001002");
    EXPECT_EQ(ZUSWYMIAR(Version::Kedu13, Decimal(), Decimal()), "      ");
    EXPECT_EQ(ZUSWYMIAR(Version::Kedu54, d("1"), d("1")), "<p1>001</p1><p2>001</p2>");
    EXPECT_EQ(ZUSWYMIAR(Version::Kedu54, Decimal(), Decimal()), "");
    // The six characters are split four, one and one. The next case has only five digits between
    // its blanks and gives nothing.
    EXPECT_EQ(ZUS_KODTYTULU("041100"), "<p1>0411</p1><p2>0</p2><p3>0</p3>");
    EXPECT_EQ(ZUS_KODTYTULU(" 04110 "), "");
}

TEST(KeduEncodings, TaxNumbersTextAndFoundationDate) {
    EXPECT_EQ(nip13("123-456-78-90"), "1234567890");
    // Separators are dropped and only the first nine digits kept, then padded to 14. A shorter
    // number is padded as it is, without being refused.
    EXPECT_EQ(regon13("12-34567-89012"), "123456789     ");
    EXPECT_EQ(regon13("1234"), "1234          ");
    EXPECT_EQ(QQ("\"A,B/C'D\""), " A B C D ");
    // Width is counted in characters, not UTF-8 bytes. The three markup signs turn into blanks, so
    // eight characters and two of padding make ten.
    EXPECT_EQ(*text13("Łódź <&>", 10), "Łódź      ");
    EXPECT_EQ(*text13("ABCDEFGH", 4), "ABCD");
    char32_t bad = 0;
    // ISO 8859-2 has no such letter, so there is no text, and the character at fault is handed
    // back through the pointer.
    EXPECT_FALSE(text13("Ærø", 5, &bad));
    EXPECT_EQ(bad, U'Æ');
    // Dates before 1999 are replaced with the last day of 1998; from 1 January 1999 on the date
    // stands, and an empty one stays empty.
    EXPECT_EQ(date13(foundation_date(ymd(1995, 5, 1))), "31121998");
    EXPECT_EQ(date13(foundation_date(ymd(1999, 1, 1))), "01011999");
    EXPECT_TRUE(foundation_date(Date()).empty());
}

TEST(KeduFileName, Base35DigitsAndNames) {
    struct Case {
        int n;
        const char* digits;
    } cases[] = {{0, "00"}, {9, "09"}, {10, "0A"}, {34, "0Y"}, {35, "10"}, {36, "11"}, {1224, "YY"}};
    // The digits run from 0 to 9 and A to Y, without Z. Two of them reach 34 * 35 + 34 = 1224, so
    // 1225 is the first number refused.
    for (const auto& c : cases) EXPECT_EQ(*base35(c.n, "x"), c.digits) << c.n;
    auto big = base35(1225, "firma");
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error().code, kErrBase35);

    // Read from the left: 4 for 2024, one digit for the month (0 here), 02 for the company, 1 for
    // ZUA, P for an employee and 11, which is 36 in base 35.
    EXPECT_EQ(*kedu_file_name(2024, 0, 2, Form::ZUA, Subject::Employee, 36, Version::Kedu54), "40021P11.kdu");
    EXPECT_EQ(*kedu_file_name(2024, 3, 2, Form::RCA, Subject::Employee, 0, Version::Kedu13), "43028P00.kdu");
    // Month 10 becomes A and company 35 becomes 10, so both still fit their places.
    EXPECT_EQ(*kedu_file_name(2024, 10, 35, Form::DRA, Subject::Company, 0, Version::Kedu13), "4A109F00.kdu");
    EXPECT_EQ(*kedu_file_name(2024, 10, 35, Form::DRA, Subject::Company, 0, Version::Kedu54), "4A109F00.xml");
    // The extension depends on the form as well as the version: DRA in 5.4 above ends in xml,
    // while this RZA and the ZUA keep kdu.
    EXPECT_EQ(*kedu_file_name(2024, 12, 3, Form::RZA, Subject::Company, 0, Version::Kedu54), "4C03AF00.kdu");
    EXPECT_EQ(*kedu_file_name(2024, 0, 12, Form::ZPA, Subject::Company, 12, Version::Kedu13), "400C4F0C.kdu");
    // The company number obeys the same two-digit limit, so 1225 gives no file name.
    EXPECT_FALSE(kedu_file_name(2024, 3, 1225, Form::DRA, Subject::Company, 0, Version::Kedu13));
}

TEST(KeduChannel, LinesJoinedByCrLfInIsoWithNothingAfterTheLast) {
    Kedu k(Version::Kedu13, Form::RZA, ymd(2024, 3, 5), "24.00");
    // In 1.3 the letter is one ISO 8859-2 byte, B3, and one blank pads it to two characters. The
    // amount follows after CR LF, and nothing comes after it.
    k.text("NAZWISKO", "ł", 2);
    k.amount("KWOTA", d("1.00"), 4);
    auto bytes = k.bytes();
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, std::string("\xB3 \r\n0100"));

    Kedu x(Version::Kedu54, Form::DRA, ymd(2024, 3, 5), "24.00");
    // In 5.4 the text stays UTF-8, and level 1 indents by two blanks.
    x.element(1, "p1", "ł");
    EXPECT_EQ(*x.bytes(), "  <p1>ł</p1>");
}

TEST(KeduChannel, AValueTheFileCannotHoldStopsTheDocument) {
    Kedu k(Version::Kedu13, Form::RCA, ymd(2024, 3, 5), "24.00");
    // This text is put in front of the error message, so the user learns whose record holds the
    // bad value.
    k.about("KOWALSKI JAN");
    // 1000000.00 needs nine digits and has eight places.
    k.amount("podstawa emerytalna", d("1000000.00"), 8);
    // This second bad value leaves the first error standing: the message expected below still
    // names the amount. Writers can go on after a failure, and the error comes out of bytes().
    k.text("nazwisko", "Æ", 3);
    auto bytes = k.bytes();
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().code, kErrValue);
    EXPECT_EQ(bytes.error().message,
              "KOWALSKI JAN: pole podstawa emerytalna - kwota 1000000.00 nie mieści się w 8 znakach");

    Kedu x(Version::Kedu54, Form::RCA, ymd(2024, 3, 5), "24.00");
    // A negative amount in 5.4 makes bytes() fail, although 1.3 can write a minus sign.
    x.element_amount(1, "składka", "p7", d("-1.00"));
    EXPECT_FALSE(x.bytes());
}

TEST(KeduEnvelope, BothVersions) {
    Kedu k(Version::Kedu13, Form::DRA, ymd(2024, 3, 5), "24.00");
    // The opening calls nest as KEDU, DP, ZUS, and the closing ones must run in the reverse order
    // for the tags to pair.
    KEDU_POCZ(k);
    DP_POCZ(k);
    ZUS_POCZ(k);
    // Adds no line in 1.3, so the ZUSDRA tags below are adjacent. In 5.4 the same call writes a
    // section with the date.
    ZUS_DATAUTWORZENIA(k, "XIII", "p1");
    ZUS_KON(k);
    DP_KON(k);
    KEDU_KON(k);
    std::vector<std::string> want = {"<!DOCTYPE KEDU PUBLIC '-//ZUS//DTD KEDU 1.3//PL'[",
                                     "<!ENTITY wersja '001.300'>",
                                     "<!ENTITY strona.kodowa 'ISO 8859-2'>]>",
                                     "<KEDU>",
                                     "<naglowek.KEDU>",
                                     std::string(139, ' '),
                                     "</naglowek.KEDU>",
                                     "<ZUSDRA.DP>",
                                     "<naglowek.DP>",
                                     std::string(245, ' '),
                                     "</naglowek.DP>",
                                     "<ZUSDRA>",
                                     "</ZUSDRA>",
                                     "<stopka.DP>",
                                     "</stopka.DP>",
                                     "</ZUSDRA.DP>",
                                     "<stopka.KEDU>",
                                     "</stopka.KEDU>",
                                     "</KEDU>"};
    EXPECT_EQ(k.lines(), want);

    Kedu x(Version::Kedu54, Form::RCA, ymd(2024, 3, 5), "24.00");
    KEDU_POCZ(x);
    DP_POCZ(x);
    ZUS_POCZ(x);
    ZUS_DATAUTWORZENIA(x, "IV", "p1");
    ZUS_KON(x);
    DP_KON(x);
    KEDU_KON(x);
    // ASSERT, because the checks below index into the lines and would read past the end of a
    // shorter document.
    ASSERT_EQ(x.lines().size(), 17u);
    EXPECT_EQ(x.lines()[0], "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    EXPECT_EQ(x.lines()[1],
              "<KEDU wersja_schematu=\"1\" xmlns=\"http://www.zus.pl/2021/KEDU_5_4\" "
              "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
              "xsi:schemaLocation=\"http://www.zus.pl/2021/KEDU_5_4 kedu_5_4.xsd\">");
    EXPECT_EQ(x.lines()[8], "    <data_utworzenia_KEDU>2024-03-05</data_utworzenia_KEDU>");
    EXPECT_EQ(x.lines()[11], "<ZUSRCA id_dokumentu=\"1\">");
    EXPECT_EQ(x.lines()[13], "    <p1>2024-03-05</p1>");
    EXPECT_EQ(x.lines()[16], "</KEDU>");
}

// The 1.3 layout of every block, field by field, as the payer program
// reads it: a block written with every value empty keeps each field's width.
TEST(KeduBlocks, EveryFieldOfEveryBlockKeepsItsWidthWhenEmpty) {
    // The parentheses choose the constructor that repeats a value; braces would make a list of the
    // two numbers. rep(10, 4) is four fields of width 10.
    auto rep = [](int width, int times) { return std::vector<int>(static_cast<size_t>(times), width); };
    auto join = [](std::initializer_list<std::vector<int>> parts) {
        std::vector<int> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const std::vector<int> address = {5, 26, 26, 30, 7, 7, 12, 12, 30};
    const std::vector<int> payer = {10, 14, 31, 16, 16, 2};
    // Widths are in characters and follow the order of the fields, without the two tag lines. Rows
    // with the same layout share the address and payer lists above.
    const std::map<std::string, std::vector<int>> layout = {
        {"DADRA", {1, 8, 8, 6, 12}},
        {"DORCA", {8, 5, 9, 9}},
        {"DIPL", {10, 14, 11, 1, 9, 31, 31, 22, 8, 16, 16, 2}},
        {"INN7", {6, 8, 1, 4}},
        {"ZSDRAI", join({rep(10, 9), rep(10, 9), rep(10, 8), rep(10, 5), {11}})},
        {"ZSDRA", {10, 10, 10, 11}},
        {"ZDRAV", {10, 10, 11}},
        {"DDDU", {6, 10, 10, 10, 1}},
        {"DDORCA", join({{31, 22, 1, 11, 6, 1, 6, 8, 8, 8}, rep(7, 8), {8, 2, 7, 7, 2, 7, 8, 16, 16, 2}})},
        {"ASPL", address},
        {"ASZP", address},
        {"AZMO", {5, 26, 26, 30, 7, 7, 12, 12}},
        {"ADKB", {5, 26, 30, 7, 7, 5, 12, 12, 30}},
        {"ADKP", {5, 26, 30, 7, 7, 12, 5, 12, 12, 30}},
        {"ADZA", {5, 26, 26, 30, 7, 7, 12, 12}},
        {"DOCRA", {1, 8, 11, 10, 1, 9, 31, 22, 8, 2, 1, 1, 1, 5, 26, 26, 30, 7, 7, 12, 12, 16, 16, 2}},
        {"KNDK", {10, 10, 10, 11}},
        {"LSKD", {12}},
        {"OPLR", {8}},
        {"OPLS", join({rep(5, 6), {8, 8}})},
        {"RIVDRA", {11, 11}},
        {"ZWDRA", join({rep(10, 4), {11}})},
        {"DAIP", payer},
        {"DOBR", payer},
        {"DAPL", {62, 1, 1, 31, 1, 8, 15, 72, 8, 8}},
        {"PPDB", {2, 15, 72, 8, 8}},
        {"DAU", {11, 10, 1, 9, 31, 22, 8, 16, 16, 2}},
        {"DEOZ", {22, 31, 22, 1, 1, 1}},
        {"DEPL", {22, 26, 22}},
        {"DDORZA", {31, 22, 1, 11, 6, 8, 7, 16, 16, 2}},
        {"DORZA", {8, 4, 8, 8}},
        {"DORNA", {8, 5, 10, 10}},
        {"DOKC", {3, 23, 8}},
        {"DOWP", {6, 8, 1, 1, 1, 1}},
        {"TYUB", {6, 16}},
        {"DORB", {36, 1}},
        {"DOBU", {1, 8, 1, 8, 1, 8}},
        {"DOCRBA", {1, 8, 11, 10, 1, 9, 31, 22, 8, 2, 1, 1, 1, 16, 16, 2}},
        {"DODU", {8, 9}},
        {"DOOU", {8}},
        {"DOZCBA", {8, 6}},
        {"DOZPF", {1, 1, 8, 6}},
        {"DOZUA", {1, 1, 1, 8, 6}},
        {"IDO1", {1, 8, 8, 1}},
        {"IDOP", {1, 8, 8, 8, 1}},
        {"IODZ", {2, 1, 2, 16, 7, 6, 16, 2, 9, 16}},
        {"OPL1", {8}},
        {"OPL2", {3, 3, 8}},
    };
    const auto names = block_names();
    // Equal sizes together with the lookup of each name below catch both a block without a row and
    // a row without a block.
    EXPECT_EQ(names.size(), layout.size()) << "every block the writers know has its row here";
    for (std::string_view name : names) {
        const auto want = layout.find(std::string(name));
        ASSERT_NE(want, layout.end()) << name;
        Kedu k(Version::Kedu13, Form::DRA, ymd(2024, 3, 5), "24.00");
        // No arguments at all: a missing value has to behave like an empty one.
        block(k, name, {});
        ASSERT_FALSE(k.error()) << name << ": " << k.error()->message;
        const auto& lines = k.lines();
        // Two more lines than fields, for the opening and closing tags. ASSERT stops the test
        // before the loop below could index past the lines.
        ASSERT_EQ(lines.size(), want->second.size() + 2) << name;
        EXPECT_EQ(lines.front(), "<" + std::string(name) + ">");
        EXPECT_EQ(lines.back(), "</" + std::string(name) + ">");
        for (size_t i = 0; i < want->second.size(); ++i)
            EXPECT_EQ(utf8::length(lines[i + 1]), static_cast<size_t>(want->second[i])) << name << " field " << i + 1;
        // kdu_problems relies on block_line_widths, so it is tied here to the same table as the
        // writers.
        EXPECT_EQ(block_line_widths(name), want->second) << name;
    }
}

}  // namespace
}  // namespace tvx::zus
