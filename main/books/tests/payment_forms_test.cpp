// The payment forms' lines: accounts regrouped and boxed, the tax title
// spaced out in its boxes, the title line, the refused accounts, the
// preview notices and the postal order's frame.
#include <gtest/gtest.h>

#include "base/codec.h"
#include "base/xbase.h"
#include "books/payment_forms.h"

namespace tvx::books {
namespace {

// Gives the tests a valid form that prints as it stands; each test takes its own copy and changes
// the fields it is about. The two accounts are written differently on purpose: the creditor's 26
// digits are split by blanks and a hyphen, the payer's are bare, so both spellings pass through
// the same code.
PaymentForm sample() {
    PaymentForm f;
    f.NAZWA_WIE = "HURTOWNIA BETA SP. Z O.O.";
    f.ULICA_WIE = "UL. DŁUGA 5";
    f.MIEJSC_WIE = "WARSZAWA";
    f.KONTO_WIE = "12 1020-3017 0000 1234 5678 9012";
    f.NAZWA_PLA = "ALFA SERWIS";
    f.ULICA_PLA = "UL. KRÓTKA 1";
    f.MIEJSC_PLA = "31-001 KRAKÓW";
    f.KONTO_PLA = "98765432109876543210987654";
    // The amount has one decimal place here, while the printed lines are expected to show two,
    // "1234.50".
    f.KWOTA = *Decimal::parse("1234.5");
    f.TRESC = "FAKTURA 12/2024";
    return f;
}

TEST(PaymentForms, AnAccountIsRegroupedAndBoxed) {
    const std::string a = "12 1020-3017 0000 1234 5678 9012";
    EXPECT_TRUE(account_whole(a));
    EXPECT_EQ(account_grouped(a), "12 1020 3017 0000 1234 5678 9012");
    // The boxes come from fixed gaps: three blanks after the two leading digits, four between the
    // groups of four and one after the last, 50 characters in all. In the form line below, that
    // final blank is gone.
    EXPECT_EQ(account_boxes(a), "12   1020    3017    0000    1234    5678    9012 ");
    auto lines = form_lines(sample(), FormKind::Transfer, 0, 0);
    ASSERT_TRUE(lines.ok()) << lines.error().message;
    const auto& l = *lines;
    // 18 + 7 + 18 = 43, so the second part starts at index 25 and ends at 42, which the last two
    // checks of this test rely on.
    ASSERT_EQ(l.size(), 43u) << "two parts of 18 lines, 7 apart";
    // A line has a narrow stub and a wide part. After one blank the stub holds 19 characters, here
    // "12 1020 3017 0000 1", and the wide part starts after 25 characters. What the stub cannot
    // hold goes on in a lower line, so "234 5678 9012" is found in l[2].
    EXPECT_EQ(l[0], " 12 1020 3017 0000 1     HURTOWNIA BETA SP. Z O.O. UL. DŁUGA 5 WARSZAWA");
    EXPECT_EQ(l[1], "");
    EXPECT_EQ(l[2], " 234 5678 9012");
    // The creditor's name, street and town wrap as one text at 19 characters, not at words or
    // fields: "HURTOWNIA BETA SP. " fills the first row and "Z O.O. UL. DŁUGA 5" follows it.
    EXPECT_EQ(l[4], " HURTOWNIA BETA SP." + std::string(6, ' ') + "12   1020    3017    0000    1234    5678    9012");
    EXPECT_EQ(l[5], " Z O.O. UL. DŁUGA 5");
    // The amount of the wide part starts after 1 + 19 + 35 = 55 characters, further right than the
    // accounts.
    EXPECT_EQ(l[6], " " + PADR("WARSZAWA", 19) + std::string(35, ' ') + "**1234.50");
    EXPECT_EQ(l[8], " **1234.50" + std::string(15, ' ') + "98   7654    3210    9876    5432    1098    7654");
    EXPECT_EQ(l[25], l[0]) << "the second part repeats the first";
    EXPECT_EQ(l[42], l[17]);
}

TEST(PaymentForms, ATaxTitleIsSpacedOutInItsBoxes) {
    TaxTitle t;
    t.identifier = "1234567890";
    t.type = "N";
    t.year = "21";
    t.period_type = "M";
    t.number = "03";
    t.symbol = "PIT4R";
    PaymentForm f = sample();
    f.PODATKI = true;
    f.TRESC = t.text();
    // The title text has a fixed width, counted in characters. Fields are padded to their places,
    // which is why the symbol "PIT4R" is parsed back with two trailing blanks.
    ASSERT_EQ(utf8::length(f.TRESC), 54u);
    EXPECT_EQ(TaxTitle::parse(f.TRESC).symbol, "PIT4R  ");
    const std::string printed = printed_title(f);
    EXPECT_EQ(printed.rfind("1 2 3 4 5 6 7 8 9 0", 0), 0u) << printed;
    // The type and the period keep their boxes after the identifier's 14 places.
    EXPECT_EQ(SUBSTR(printed, 28, 23), "   N      2 1 M 0 3    ");
    EXPECT_NE(printed.find("P I T 4 R"), std::string::npos);
    auto lines = form_lines(f, FormKind::Transfer, 0, 0);
    ASSERT_TRUE(lines.ok());
    // Ten digits with nine blanks between them make exactly the 19 characters of the stub, so the
    // first stub line ends with the identifier.
    EXPECT_EQ((*lines)[9], " 1 2 3 4 5 6 7 8 9 0");
    // Position 26, counted from 1, is where the wide part begins. It takes the first 52 characters
    // of the spaced title; both sides are right-trimmed because trailing blanks do not matter
    // here.
    EXPECT_EQ(RTRIM(SUBSTR((*lines)[14], 26)), RTRIM(LEFT(printed, 52)));
}

TEST(PaymentForms, TheTitleLineAndTheMargins) {
    struct Case {
        std::string title;
        std::string line9, line10;
    };
    const std::string payer = "ALFA SERWIS UL. KRÓTKA 1 31-001 KRAKÓW";
    const Case cases[] = {
        {"ABCDEFGHIJKLMNOPQRS", "", " ABCDEFGHIJKLMNOPQRS" + std::string(5, ' ') + payer},
        {"ABCDEFGHIJKLMNOPQRST", " ABCDEFGHIJKLMNOPQRS", " T" + std::string(23, ' ') + payer},
        {"", "", std::string(25, ' ') + payer},
    };
    for (const Case& c : cases) {
        PaymentForm f = sample();
        f.TRESC = c.title;
        auto lines = form_lines(f, FormKind::Transfer, 0, 0);
        ASSERT_TRUE(lines.ok());
        EXPECT_EQ((*lines)[9], c.line9) << c.title;
        EXPECT_EQ((*lines)[10], c.line10) << c.title;
    }
    // The margins are 3 lines and 4 characters: 43 + 3 = 46 lines, with the first text at index 3
    // behind 4 + 1 blanks.
    auto lines = form_lines(sample(), FormKind::Transfer, 3, 4);
    ASSERT_TRUE(lines.ok());
    ASSERT_EQ(lines->size(), 46u);
    EXPECT_EQ((*lines)[2], "");
    EXPECT_EQ((*lines)[3].rfind("     12 1020 3017", 0), 0u) << "the left margin and one blank";
}

TEST(PaymentForms, ADepositSlipCarriesTheAmountInWords) {
    PaymentForm f = sample();
    f.KONTO_PLA = "";
    auto lines = form_lines(f, FormKind::Deposit, 0, 0);
    ASSERT_TRUE(lines.ok()) << "a cash deposit needs no payer's account";
    EXPECT_EQ((*lines)[8].rfind(" **1234.50" + std::string(15, ' ') + "JEDEN TYSIĄC", 0), 0u) << (*lines)[8];
    // The length is taken in characters, not bytes, as a Polish letter takes two bytes in UTF-8.
    // The words may use 52 places after the first 25.
    EXPECT_LE(utf8::length((*lines)[8]), 25u + 52u);
}

TEST(PaymentForms, AnAccountThatCannotPrintWholeRefusesTheForm) {
    struct Case {
        std::string creditor, payer;
        FormKind kind;
        std::string named;  // "" when the form prints
    };
    // The first three creditor accounts have 25 digits, 27 digits and a letter in the last place;
    // both kinds of form refuse a bad creditor account. A missing or short payer's account stops a
    // transfer but not a deposit, as the last two rows show with the same pair of accounts.
    const Case cases[] = {
        {"12 1020 3017 0000 1234 5678 901", "98765432109876543210987654", FormKind::Transfer, "odbiorcy"},
        {"12 1020 3017 0000 1234 5678 90123", "98765432109876543210987654", FormKind::Deposit, "odbiorcy"},
        {"12 1020 3017 0000 1234 5678 901X", "", FormKind::Deposit, "odbiorcy"},
        {"12102030170000123456789012", "", FormKind::Transfer, "zleceniodawcy"},
        {"12102030170000123456789012", "9876 5432", FormKind::Transfer, "zleceniodawcy"},
        {"12102030170000123456789012", "9876 5432", FormKind::Deposit, ""},
    };
    for (const Case& c : cases) {
        PaymentForm f = sample();
        f.KONTO_WIE = c.creditor;
        f.KONTO_PLA = c.payer;
        auto lines = form_lines(f, c.kind, 0, 0);
        if (c.named.empty()) {
            EXPECT_TRUE(lines.ok()) << c.creditor;
            continue;
        }
        ASSERT_FALSE(lines.ok()) << c.creditor << " / " << c.payer;
        EXPECT_EQ(lines.error().code, kErrAccount);
        EXPECT_NE(lines.error().message.find(c.named), std::string::npos) << lines.error().message;
        // The message has to name the party at fault and quote that party's account as it was
        // typed, apart from outer blanks, so the user can find it.
        const std::string& named_account = c.named == "odbiorcy" ? c.creditor : c.payer;
        EXPECT_NE(lines.error().message.find(ALLTRIM(named_account)), std::string::npos) << lines.error().message;
    }
}

TEST(PaymentForms, ThePreviewsSayThereIsNone) {
    const auto t = form_preview(FormKind::Transfer);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0], "");
    // The outer blanks are trimmed first, so the placing of the notice on its line is not fixed by
    // this test.
    EXPECT_EQ(ALLTRIM(t[1]), "PRZELEW ISTNIEJE TYLKO W FORMIE \"DO ZADRUKOWANIA\". PODGLAD NIE ISTNIEJE");
    EXPECT_EQ(t[2], std::string(80, '='));
    EXPECT_EQ(ALLTRIM(form_preview(FormKind::Deposit)[1]),
              "DOWOD ISTNIEJE TYLKO W FORMIE \"DO ZADRUKOWANIA\". BRAK PODGLADU");
}

TEST(PaymentForms, ThePostalOrderHasThreeEqualFramedParts) {
    PostalOrder o;
    o.creditor1 = "URZĄD SKARBOWY KRAKÓW-PODGÓRZE NR 1 W KRAKOWIE";
    o.payer1 = "ALFA SERWIS";
    o.creditor2 = "UL. WIELICKA 72";
    o.payer2 = "UL. KRÓTKA 1";
    o.creditor3 = "30-552 KRAKÓW";
    o.payer3 = "31-001 KRAKÓW";
    o.bank = "NBP O/O KRAKÓW";
    o.account = "12 1020 3017 0000 1234 5678 9012";
    o.amount = *Decimal::parse("150");
    o.title = "PIT-5L 03/2024";
    const auto lines = postal_order_lines(o);
    ASSERT_EQ(lines.size(), 20u);
    // Three parts of 42 characters and four bars make 3 * 42 + 4 = 130. The second bar therefore
    // stands at position 44, and SUBSTR(l, 2, 42) below cuts out the first part.
    for (const auto& l : lines) {
        EXPECT_EQ(utf8::length(l), 130u) << l;
        EXPECT_EQ(SUBSTR(l, 44, 1), "|");
    }
    EXPECT_EQ(SUBSTR(lines[0], 2, 42), "=========== Odcinek dla poczty ===========");
    EXPECT_EQ(RTRIM(SUBSTR(lines[1], 2, 42)), "ZŁOTYCH:" + std::string(14, ' ') + "150.00");
    EXPECT_EQ(SUBSTR(lines[2], 2, 1), "=");
    // The label takes 12 characters and the name the next 28, so the name is cut inside a word and
    // its rest, "ZE NR 1 W KRAKOWIE", goes to the next line.
    EXPECT_EQ(RTRIM(SUBSTR(lines[8], 2, 42)), "NA RACHUNEK:URZĄD SKARBOWY KRAKÓW-PODGÓR");
    EXPECT_EQ(ALLTRIM(SUBSTR(lines[9], 2, 42)), "ZE NR 1 W KRAKOWIE");
    EXPECT_EQ(ALLTRIM(SUBSTR(lines[10], 2, 42)), "UL. WIELICKA 72") << "the street centred";
    EXPECT_EQ(RTRIM(SUBSTR(lines[14], 2, 42)), "Konto:12 1020 3017 0000 1234 5678 9012");
    EXPECT_EQ(RTRIM(SUBSTR(lines[19], 2, 42)), "stempel,data i podpis    pobrana opłata");
    // The printer codes are passed as readable marks, which shows that the first two come before
    // the frame.
    EXPECT_EQ(postal_order_text(o, "<17>", "<6>", "<LF>").rfind("<17><6>|====", 0), 0u);
}

}  // namespace
}  // namespace tvx::books
