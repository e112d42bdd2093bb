// The framework of the transfer files: encodings, file names, the output
// channel and the envelopes.
#include <gtest/gtest.h>

#include "base/codec.h"
#include "zus/errors.h"
#include "zus/kedu.h"

namespace tvx::zus {
namespace {

Decimal d(const char* t) { return *Decimal::parse(t); }
Date ymd(int y, int m, int day) { return *Date::from_ymd(y, m, day); }

TEST(KeduEncodings, AmountsDatesPeriodsAndWorkingTime) {
    EXPECT_EQ(amount13(d("123.45"), 7), "0012345");
    EXPECT_EQ(amount13(d("-12.34"), 8), "000-1234");
    EXPECT_EQ(amount13(d("0.005"), 4), "0001");
    EXPECT_EQ(amount13(d("99999.99"), 7), "9999999");
    EXPECT_FALSE(amount13(d("100000.00"), 7));
    EXPECT_EQ(date13(ymd(2024, 3, 1)), "01032024");
    EXPECT_EQ(date13(Date()), "        ");
    EXPECT_EQ(period13(3, 2024), "01032024");
    EXPECT_EQ(ZUSWYMIAR(Version::Kedu13, d("1"), d("2")), "001002");
    EXPECT_EQ(ZUSWYMIAR(Version::Kedu13, Decimal(), Decimal()), "      ");
    EXPECT_EQ(ZUSWYMIAR(Version::Kedu54, d("1"), d("1")), "<p1>001</p1><p2>001</p2>");
    EXPECT_EQ(ZUSWYMIAR(Version::Kedu54, Decimal(), Decimal()), "");
    EXPECT_EQ(ZUS_KODTYTULU("041100"), "<p1>0411</p1><p2>0</p2><p3>0</p3>");
    EXPECT_EQ(ZUS_KODTYTULU(" 04110 "), "");
}

TEST(KeduEncodings, TaxNumbersTextAndFoundationDate) {
    EXPECT_EQ(nip13("123-456-78-90"), "1234567890");
    EXPECT_EQ(regon13("12-34567-89012"), "123456789     ");
    EXPECT_EQ(regon13("1234"), "1234          ");
    EXPECT_EQ(QQ("\"A,B/C'D\""), " A B C D ");
    EXPECT_EQ(*text13("Łódź <&>", 10), "Łódź      ");
    EXPECT_EQ(*text13("ABCDEFGH", 4), "ABCD");
    char32_t bad = 0;
    EXPECT_FALSE(text13("Ærø", 5, &bad));
    EXPECT_EQ(bad, U'Æ');
    EXPECT_EQ(date13(foundation_date(ymd(1995, 5, 1))), "31121998");
    EXPECT_EQ(date13(foundation_date(ymd(1999, 1, 1))), "01011999");
    EXPECT_TRUE(foundation_date(Date()).empty());
}

TEST(KeduFileName, Base35DigitsAndNames) {
    struct Case {
        int n;
        const char* digits;
    } cases[] = {{0, "00"}, {9, "09"}, {10, "0A"}, {34, "0Y"}, {35, "10"}, {36, "11"}, {1224, "YY"}};
    for (const auto& c : cases) EXPECT_EQ(*base35(c.n, "x"), c.digits) << c.n;
    auto big = base35(1225, "firma");
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error().code, kErrBase35);

    EXPECT_EQ(*kedu_file_name(2024, 0, 2, Form::ZUA, Subject::Employee, 36, Version::Kedu54), "40021P11.kdu");
    EXPECT_EQ(*kedu_file_name(2024, 3, 2, Form::RCA, Subject::Employee, 0, Version::Kedu13), "43028P00.kdu");
    EXPECT_EQ(*kedu_file_name(2024, 10, 35, Form::DRA, Subject::Company, 0, Version::Kedu13), "4A109F00.kdu");
    EXPECT_EQ(*kedu_file_name(2024, 10, 35, Form::DRA, Subject::Company, 0, Version::Kedu54), "4A109F00.xml");
    EXPECT_EQ(*kedu_file_name(2024, 12, 3, Form::RZA, Subject::Company, 0, Version::Kedu54), "4C03AF00.kdu");
    EXPECT_EQ(*kedu_file_name(2024, 0, 12, Form::ZPA, Subject::Company, 12, Version::Kedu13), "400C4F0C.kdu");
    EXPECT_FALSE(kedu_file_name(2024, 3, 1225, Form::DRA, Subject::Company, 0, Version::Kedu13));
}

TEST(KeduChannel, LinesJoinedByCrLfInIsoWithNothingAfterTheLast) {
    Kedu k(Version::Kedu13, Form::RZA, ymd(2024, 3, 5), "24.00");
    k.text("NAZWISKO", "ł", 2);
    k.amount("KWOTA", d("1.00"), 4);
    auto bytes = k.bytes();
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, std::string("\xB3 \r\n0100"));

    Kedu x(Version::Kedu54, Form::DRA, ymd(2024, 3, 5), "24.00");
    x.element(1, "p1", "ł");
    EXPECT_EQ(*x.bytes(), "  <p1>ł</p1>");
}

TEST(KeduChannel, AValueTheFileCannotHoldStopsTheDocument) {
    Kedu k(Version::Kedu13, Form::RCA, ymd(2024, 3, 5), "24.00");
    k.about("KOWALSKI JAN");
    k.amount("podstawa emerytalna", d("1000000.00"), 8);
    k.text("nazwisko", "Æ", 3);
    auto bytes = k.bytes();
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().code, kErrValue);
    EXPECT_EQ(bytes.error().message, "KOWALSKI JAN: pole podstawa emerytalna - kwota 1000000.00 nie mieści się w 8 znakach");

    Kedu x(Version::Kedu54, Form::RCA, ymd(2024, 3, 5), "24.00");
    x.element_amount(1, "składka", "p7", d("-1.00"));
    EXPECT_FALSE(x.bytes());
}

TEST(KeduEnvelope, BothVersions) {
    Kedu k(Version::Kedu13, Form::DRA, ymd(2024, 3, 5), "24.00");
    KEDU_POCZ(k);
    DP_POCZ(k);
    ZUS_POCZ(k);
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

}  // namespace
}  // namespace tvx::zus
