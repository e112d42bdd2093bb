// The description and register catalogues' saving rules and the internal
// vouchers' stamping and printout.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/tests/testing.h"
#include "base/codec.h"
#include "ledger/catalogues.h"
#include "ledger/errors.h"
#include "ledger/tests/fixture.h"
#include "report/report.h"
#include "report/tests/test_support.h"

namespace tvx::ledger::testing {
namespace {

// Creates the two register catalogues and the voucher table beside the ledger's own. The voucher
// tests derive from this class and use the last of them.
class DescriptionCatalogueTest : public LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        for (std::string_view alias : {"kat_spr", "kat_zak", "dowew"})
            ASSERT_TRUE(data::DBFUTWORZTABELE(alias, dir / (std::string(alias) + ".dbf")).ok());
    }
    // Saves a description for a company that is not flat-rate and returns its record number. A
    // refusal comes back as 0, so callers must check for it before using the number.
    uint32_t save(const std::string& text, uint32_t recno = 0, std::string kind = "O") {
        DescriptionRow r;
        r.TRESC = text;
        r.RODZAJ = kind;
        auto s = TRESC_ZAPISZ(b(), r, recno, false);
        return s.ok() ? *s : 0;
    }
};

// Exactly 30 characters, the length that the cases below turn on: k40 begins with the whole of
// k30, so cutting it to 30 characters gives k30 itself.
const std::string k30 = "ZAKUP MATERIALOW BIUROWYCH XYZ";  // 30 characters
const std::string k40 = k30 + " DO BIURA";

TEST_F(DescriptionCatalogueTest, ADescriptionThatWouldTakeAnotherRowsPostingsIsRefused) {
    ASSERT_EQ(utf8::length(k30), 30u);
    // Each case saves one text and then types another as a new row. The relation is not symmetric:
    // a typed text equal to the first 30 characters of a stored longer one is refused, while the
    // longer text typed after the short one is accepted.
    struct Case {
        std::string stored, typed;
        bool refused;
    } cases[] = {
        {"PALIWO", "PALIWO", true},
        {"PALIWO", "  PALIWO  ", true},
        {k40, k30, true},   // documents of the 40 carry the 30: they would move to the new row
        {k30, k40, false},  // documents of the new row find the stored 30 and move its amount
        {"PALIWO", "PALIWO DO AUTA", false},
        {k40, k30 + " INNE TEKSTY", true},  // both copy the same 30 and none equals them
    };
    for (const Case& c : cases) {
        open();
        const uint32_t stored = save(c.stored);
        ASSERT_NE(stored, 0u) << c.stored;
        DescriptionRow r;
        r.TRESC = c.typed;
        // Record number 0 means a new row, so the stored row counts as another row even when the
        // text is the same.
        auto s = TRESC_ZAPISZ(b(), r, 0, false);
        EXPECT_EQ(!s.ok(), c.refused) << c.stored << " / " << c.typed;
        if (!s.ok()) {
            EXPECT_EQ(s.error().message, kMsgDescriptionExists);
        }
        // The stored row saved with its own text is accepted.
        r.TRESC = c.stored;
        // With its own record number the row must not be taken for its own duplicate, and this
        // holds also after a second, similar text was accepted.
        EXPECT_TRUE(TRESC_ZAPISZ(b(), r, stored, false).ok()) << c.stored;
        // Both rows go before the next case, since the same texts come back in several cases and a
        // row left over would cause a refusal of its own.
        ASSERT_TRUE(TRESC_USUN(b(), stored).ok());
        if (s.ok()) {
            ASSERT_TRUE(TRESC_USUN(b(), *s).ok());
        }
    }
    EXPECT_FALSE(TRESC_ZAPISZ(b(), DescriptionRow{}, 0, false).ok()) << "an empty text";
}

TEST_F(DescriptionCatalogueTest, AChangedKindClearsTheDefaultsAndColumnsFollowTheCompanyKind) {
    DescriptionRow s{"SPRZEDAZ TOWARU", Decimal(0), "S", "1,2", "8", "TP", "RO", "PN"};
    // The last argument is the kind the row had before. From "S" to "Z" the options, column and
    // codes are cleared, as they were chosen for a sale; from "S" to "S" they stay.
    const DescriptionRow z = with_kind(s, "Z", "S");
    EXPECT_EQ(z.RODZAJ, "Z");
    EXPECT_TRUE(z.OPCJE.empty() && z.KOLUMNA.empty() && z.PROCEDUR.empty() && z.RODZDOW.empty() && z.SEK_CV7.empty());
    const DescriptionRow same = with_kind(s, "S", "S");
    EXPECT_EQ(same.OPCJE, "1,2");
    // An empty former kind stands for a row not saved yet: choosing "O" drops the options "1,2"
    // but leaves column "8" as typed.
    EXPECT_TRUE(with_kind(s, "O", "").OPCJE.empty()) << "O clears the options";
    EXPECT_EQ(with_kind(s, "O", "").KOLUMNA, "8") << "a new row keeps the rest";

    // Which column goes with which kind depends on the company: "O" with 16 passes for an ordinary
    // company and fails for a flat-rate one, while "S" with 13 passes for the flat-rate one.
    struct Column {
        std::string kind, column;
        bool flat, accepted;
    } columns[] = {{"Z", "8", false, false}, {"Z", "12", false, true}, {"O", "16", false, true},
                   {"O", "16", true, false}, {"S", "7", false, true},  {"S", "13", true, true},
                   {"S", "10", false, false}};
    int n = 0;
    for (const Column& c : columns) {
        DescriptionRow r;
        // A running number keeps the texts apart, so that a refusal can come only from the column
        // and not from a description already stored.
        r.TRESC = "OPIS " + std::to_string(++n);
        r.RODZAJ = c.kind;
        r.KOLUMNA = c.column;
        EXPECT_EQ(TRESC_ZAPISZ(b(), r, 0, c.flat).ok(), c.accepted) << c.kind << " " << c.column << " " << c.flat;
    }
    // A flat-rate company's purchase keeps no column at all.
    DescriptionRow flat_purchase{"ZAKUP RYCZALT", Decimal(0), "Z", "", "12"};
    // Column 12 is not refused here but dropped: the save succeeds and the stored field is blank.
    // The check below reads the table where the save left its cursor, so no other move may come
    // between.
    auto saved = TRESC_ZAPISZ(b(), flat_purchase, 0, true);
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(ALLTRIM(b().tresc().value()->text("KOLUMNA")), "");
}

TEST_F(DescriptionCatalogueTest, KindNamesAndOptionLabels) {
    // The names are padded to ten characters counted as letters, not bytes: "Sprzedaż" has eight
    // and gets two spaces. An unknown, empty kind gives ten spaces, so a column of names keeps its
    // width.
    EXPECT_EQ(RODZAJ2STR("S"), "Sprzedaż  ");
    EXPECT_EQ(RODZAJ2STR("Z"), "Zakup     ");
    EXPECT_EQ(RODZAJ2STR("O"), "Oba (z/s) ");
    EXPECT_EQ(RODZAJ2STR(""), std::string(10, ' '));
    // The same letter reads differently in the two catalogues: "P" is 50% on a purchase
    // description but 100% on a register.
    EXPECT_EQ(description_options_label("Z", "P"), "Paliwo (50%)");
    EXPECT_EQ(description_options_label("Z", "2"), "Paliwo (20%)");
    EXPECT_EQ(description_options_label("Z", "7"), "Paliwo (70%)");
    // Ten options go in and nine come out: the label ends before the 10.
    EXPECT_EQ(description_options_label("S", "1,2,3,4,5,6,7,8,9,10"), "1,2,3,4,5,6,7,8,9");
    EXPECT_EQ(register_options_label(false, "P"), "Paliwo 100%");
    EXPECT_EQ(register_options_label(false, "2"), "Paliwo 20%");
    EXPECT_EQ(register_options_label(false, "7"), "Paliwo 70%");
    EXPECT_EQ(column_hint("S", false), "Wpisz: 7, 8");
    EXPECT_EQ(column_hint("Z", false), "Wpisz: 10, 11, 12, 13, 16");
}

TEST_F(DescriptionCatalogueTest, ASymbolAlreadyUsedIsRefusedForANewRegister) {
    RegisterRow r;
    // Typed in small letters to show that symbol and description are stored in capitals, "A1" and
    // "SKLEP".
    r.SYMB_REJ = "a1";
    r.OPIS = "sklep";
    r.OPCJE = "P";
    r.KOLUMNA = "10";
    auto first = KAT_REJ_ZAPISZ(b(), "KAT_ZAK", r, 0, false);
    ASSERT_TRUE(first.ok()) << first.error().message;
    dbf::Table& t = **b().table("KAT_ZAK");
    EXPECT_EQ(t.text("SYMB_REJ"), "A1");
    EXPECT_EQ(t.text("OPIS"), "SKLEP");
    // The same row again as a new one: "a1" must be recognised as the stored "A1".
    auto second = KAT_REJ_ZAPISZ(b(), "KAT_ZAK", r, 0, false);
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().message, kMsgRegisterExists);
    EXPECT_TRUE(KAT_REJ_ZAPISZ(b(), "KAT_ZAK", r, *first, false).ok()) << "its own symbol";
    // r still holds "a1", so the condition is false and the row saved is the "A1" of the sales
    // table. A symbol has to be unique within its own table only.
    EXPECT_TRUE(KAT_REJ_ZAPISZ(b(), "KAT_SPR", r.SYMB_REJ == "" ? r : RegisterRow{"A1", "SPRZEDAZ"}, 0, false).ok())
        << "the other table";
    RegisterRow bad{"B2", "X", "5"};
    EXPECT_FALSE(KAT_REJ_ZAPISZ(b(), "KAT_ZAK", bad, 0, false).ok()) << "option 5 is not the catalogue's";
    // A flat-rate company's purchase register keeps no column.
    RegisterRow flat{"C3", "X", "", "12"};
    // As with descriptions, the column 12 is dropped for a flat-rate company instead of being
    // refused. t is the table the save wrote to, and it is read at the row just saved.
    ASSERT_TRUE(KAT_REJ_ZAPISZ(b(), "KAT_ZAK", flat, 0, true).ok());
    EXPECT_EQ(ALLTRIM(t.text("KOLUMNA")), "");
}

// Works on the voucher lines. A voucher is a set of lines sharing ZESTAW; stamping gives the
// printable ones their number and date.
class VoucherTest : public DescriptionCatalogueTest {
protected:
    // Saves a new line and returns its record number. A new line starts as printable, so for print
    // = false DOWEW_DRUKOWAC is called once to switch the flag off.
    uint32_t line(const std::string& set, const std::string& text, const std::string& value, bool print = true) {
        VoucherLine l;
        l.ZESTAW = set;
        l.NRKOL = "13";
        l.OPIS = text;
        l.WARTOSC = money(value);
        auto r = DOWEW_ZAPISZ(b(), l, 0);
        EXPECT_TRUE(r.ok());
        if (!print) {
            EXPECT_TRUE(DOWEW_DRUKOWAC(b(), *r).ok());
        }
        return *r;
    }
    // Reads a line afresh from the table by its record number, which shows what was stored and not
    // what the caller still holds. It moves the table's cursor.
    VoucherLine row(uint32_t recno) {
        dbf::Table& t = **b().table("DOWEW");
        EXPECT_TRUE(t.go_to(recno).ok());
        return voucher_line(t);
    }
};

TEST_F(VoucherTest, StampingMarksThePrintableLinesOfTheSetOnly) {
    // Two lines qualify; c fails on the print flag and other on the set, so the count of 2 and the
    // untouched fields below tell the two conditions apart.
    const uint32_t a = line("01", "Zużycie materiałów", "120.50");
    const uint32_t b2 = line("01", "Przejazd prywatnym autem", "80.00");
    const uint32_t c = line("01", "Nie drukowana", "5.00", false);
    const uint32_t other = line("02", "Inny zestaw", "9.99");
    auto stamped = DOWEWW_STEMPLUJ(b(), "01", "dw/1/24", *Date::from_ymd(2024, 3, 15));
    ASSERT_TRUE(stamped.ok());
    EXPECT_EQ(*stamped, 2);
    for (uint32_t r : {a, b2}) {
        // The number was given as "dw/1/24" and is stored in capitals.
        EXPECT_EQ(row(r).NRDOK, "DW/1/24");
        EXPECT_EQ(row(r).DATA, *Date::from_ymd(2024, 3, 15));
    }
    for (uint32_t r : {c, other}) {
        EXPECT_EQ(row(r).NRDOK, "");
        EXPECT_TRUE(row(r).DATA.empty());
    }
    // The last argument asks for printable lines only, which leaves out c: 120.50 + 80.00 =
    // 200.50, where c would have made it 205.50.
    auto printable = voucher_set(b(), "01", true);
    ASSERT_TRUE(printable.ok());
    Voucher v;
    v.company = "ALFA SP. Z O.O.";
    v.place = "WARSZAWA";
    v.user = "BIURO RACHUNKOWE";
    v.number = "DW/1/24";
    v.date = *Date::from_ymd(2024, 3, 15);
    v.lines = *printable;
    EXPECT_EQ(v.total(), money("200.50"));
    const Record g = voucher_graphic_data(v);
    EXPECT_EQ(g.get("data").date(), v.date) << "the date entered, whatever the first line holds";
    EXPECT_EQ(g.get("pozycje").list().size(), 2u);
    EXPECT_EQ(g.get("pozycje").list()[0].record().get("opis").text(), "Zużycie materiałów");

    std::string text;
    for (const std::string& l : voucher_text(v)) {
        // Width is counted in characters, as the Polish letters take more than one byte each in
        // UTF-8. No line of the printout may pass 119.
        EXPECT_LE(utf8::length(l), 119u) << l;
        text += l + "\n";
    }
    const fs::path golden = fs::path(TVX_SOURCE_DIR) / "main/ledger/tests/golden/doweww.txt";
    tvx::testing::expect_golden(golden, text);
}

TEST_F(VoucherTest, ASetWithoutPrintableLinesStampsNothingAndTotalsZero) {
    const uint32_t a = line("03", "Wyłączona", "10.00", false);
    auto stamped = DOWEWW_STEMPLUJ(b(), "03", "DW/2", *Date::from_ymd(2024, 3, 1));
    ASSERT_TRUE(stamped.ok());
    // Nothing to stamp is a success with the count 0, not an error, so a caller has to look at the
    // count.
    EXPECT_EQ(*stamped, 0);
    EXPECT_EQ(row(a).NRDOK, "");
    auto printable = voucher_set(b(), "03", true);
    ASSERT_TRUE(printable.ok());
    EXPECT_TRUE(printable->empty());
    Voucher v;
    EXPECT_EQ(v.total(), Decimal(0));
    // A stored line keeps its stamp and flag when it is changed.
    const uint32_t s = line("04", "Stara", "1.00");
    ASSERT_TRUE(DOWEWW_STEMPLUJ(b(), "04", "DW/3", *Date::from_ymd(2024, 3, 2)).ok());
    // The change starts from the stored, already stamped row, so only OPIS differs. Saving it must
    // not blank the number or switch printing off.
    VoucherLine changed = row(s);
    changed.OPIS = "Nowa";
    ASSERT_TRUE(DOWEW_ZAPISZ(b(), changed, s).ok());
    EXPECT_EQ(row(s).NRDOK, "DW/3");
    EXPECT_TRUE(row(s).DRUKOWAC);
}

TEST_F(VoucherTest, TheVoucherTemplateRendersTheSet) {
    Voucher v;
    v.company = "ALFA SP. Z O.O.";
    v.place = "WARSZAWA";
    v.user = "BIURO";
    v.number = "DW/7/24";
    v.date = *Date::from_ymd(2024, 3, 15);
    // The lines are built in memory and no table is read. The template adds them up itself or
    // takes the total: 1234.50 + 80.00 is printed as "1 314,50".
    v.lines = {VoucherLine{"01", "13", "Zużycie materiałów", money("1234.50")},
               VoucherLine{"01", "13", "Przejazd", money("80.00")}};
    const std::string text =
        report::test::rendered_text(fs::path(TVX_SOURCE_DIR) / "frf" / "doweww.frf", voucher_graphic_data(v));
    // Runs of spaces are cut to one before the search, because the text taken from the page pads
    // its columns and an expected phrase could otherwise be split by wider gaps.
    std::string squeezed;
    for (char c : text)
        if (!(c == ' ' && !squeezed.empty() && squeezed.back() == ' ')) squeezed += c;
    for (const char* expected : {"DOWÓD WEWNĘTRZNY NR DW/7/24", "ALFA SP. Z O.O.", "WARSZAWA", "Zużycie materiałów",
                                 "1 234,50", "1 314,50", "Użytkownik programu komputerowego", "BIURO"})
        EXPECT_NE(squeezed.find(expected), std::string::npos) << expected << "\n" << squeezed;
}

}  // namespace
}  // namespace tvx::ledger::testing
