// The IFT-1 and IFT-2 data from the contracts and the ledger.
#include <gtest/gtest.h>

#include "base/tests/testing.h"
#include "base/xbase.h"
#include "data/table_maintenance.h"
#include "dbf/dbf.h"
#include "vat/vat_ift.h"

namespace tvx::vat {
namespace {

// Fills small prac, umowy and oper tables in a temporary folder and compares the IFT-1 and IFT-2
// values worked out from them with amounts added up by hand. The fixture creates and opens the
// tables before each of its tests, row() stores records of company "  1", and the open tables then
// go straight to IFT1_DANE or IFT2_DANE. The checks of a finished IFT-2 record need no tables:
// they start from one record that passes and spoil it one field at a time.
Decimal d(const char* text) { return *Decimal::parse(text); }
// The result is dereferenced unchecked, so only dates that exist may be given.
Date ymd(int y, int m, int day) { return *Date::from_ymd(y, m, day); }

class IftFolder : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* t : {"prac", "umowy", "oper"}) {
            ASSERT_OKS(data::DBFUTWORZTABELE(t, m_dir / (std::string(t) + ".dbf")));
            m_t[t] = std::move(dbf::Table::open(m_dir / (std::string(t) + ".dbf")).value());
        }
    }
    // The table must be one that SetUp opened: another name would make operator[] insert a null
    // pointer, which is then dereferenced. A failed ASSERT here leaves only row(), and the calling
    // test runs on.
    void row(const char* table, const Record& fields) {
        dbf::Table& t = *m_t[table];
        ASSERT_TRUE(t.lock_append());
        ASSERT_OKS(t.append_blank());
        ASSERT_OKS(t.put("DEL", Value("+")));
        ASSERT_OKS(t.put("FIRMA", Value("  1")));
        // The caller's fields are written after DEL and FIRMA, so a test can replace either
        // default.
        for (const auto& [name, value] : fields) ASSERT_OKS(t.put(name, value));
        ASSERT_OKS(t.flush());
        t.unlock_all();
    }
    tvx::testing::TempFolder m_folder{"tvx-vatift"};
    const std::filesystem::path& m_dir = m_folder.path();
    // Declared after m_folder, so the tables are destroyed before the folder object.
    std::map<std::string, std::unique_ptr<dbf::Table>> m_t;
};

TEST_F(IftFolder, TheContractsPaidInThePeriodMakeTheIftOneAmounts) {
    // REC_NO 7 is the key the contracts carry as text, right-aligned to five characters in IDENT.
    row("prac", {{"REC_NO", Decimal(7)}, {"NAZWISKO", "MULLER"}, {"IMIE1", "HANS"}, {"DOKIDKRAJ", "DE"}});
    // Two contracts fall in 2024: gross 1000 + 500 = 1500, tax 200 + 95 = 295. The one paid in
    // January 2025 must stay out of both sums.
    for (auto [paid, gross, tax, rate] : {std::tuple{ymd(2024, 3, 10), "1000.00", "200.00", 20},
                                          {ymd(2024, 5, 10), "500.00", "95.00", 19},
                                          {ymd(2025, 1, 10), "700.00", "140.00", 20}})
        row("umowy", {{"IDENT", "    7"},
                      {"DATA_WYP", paid},
                      {"BRUT_RAZEM", d(gross)},
                      {"PODATEK", d(tax)},
                      {"STAW_PODA2", Decimal(rate)}});
    // Paid within the period but for another person; if it were counted, P_71 would be 1509.
    row("umowy", {{"IDENT", "    8"}, {"DATA_WYP", ymd(2024, 4, 1)}, {"BRUT_RAZEM", d("9.00")}});
    dbf::Table& prac = *m_t["prac"];
    // IFT1_DANE is given no key of the person, so prac is put on that person's row first.
    ASSERT_OKS(prac.go_to(1));
    const Record firma{{"SPOLKA", true}, {"NIP", "1234563218"}, {"NAZWA", "ALFA"}, {"NR_REGON", "  123456785"}};
    auto dane = IFT1_DANE(firma, {}, prac, *m_t["umowy"], ymd(2024, 1, 1), ymd(2024, 12, 31), "1206");
    ASSERT_TRUE(dane.ok()) << dane.error().message;
    EXPECT_EQ(dane->get("P_71").number(), d("1500.00"));
    // The period holds the rates 20 and 19, and one is reported: 19, that of the May contract, not
    // an average of the two.
    EXPECT_EQ(dane->get("P_72").number(), Decimal(19));
    EXPECT_EQ(dane->get("P_73").number(), d("295.00"));
    EXPECT_EQ(dane->get("OsobaNazwisko").text(), "MULLER");
    EXPECT_EQ(dane->get("FirmaREGON").text(), "123456785");
    // The empty second record was accepted while SPOLKA was true; with false the owner's data are
    // required and their absence is an error.
    const Record person{{"SPOLKA", false}, {"NIP", "1234563218"}};
    auto none = IFT1_DANE(person, {}, prac, *m_t["umowy"], ymd(2024, 1, 1), ymd(2024, 12, 31), "");
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().message, kMsgNoOwnerData);
    // Spaces, dots and the letter Ü each become one underscore; the last dot's underscore and the
    // separator before the year give the double one.
    EXPECT_EQ(ift1_file_base(true, "ALFA S.A.", 2024, "MÜLLER"), "IFT_1R_16_ALFA_S_A__2024_M_LLER");
}

TEST_F(IftFolder, TheLedgerEntriesMakeOneTaxpayerPerNameAndNip) {
    // The day is fixed at the 5th and the rows carry no year, which is why IFT2_DANE also takes
    // 2024.
    auto entry = [&](const char* mc, const char* name, const char* nip, const char* section, int amount) {
        row("oper", {{"MC", mc},
                     {"DZIEN", " 5"},
                     {"NUMER", "F/1"},
                     {"NAZWA", name},
                     {"NR_IDENT", nip},
                     {"IFT2", "T"},
                     {"IFT2SEK", section},
                     {"IFT2KWOT", Decimal(amount)}});
    };
    entry(" 3", "GOOGLE", "IE123", "5", 1000);
    entry(" 4", "GOOGLE", "IE123", "X", 50);  // listed, counted nowhere
    entry(" 4", "GOOGLE", "US999", "5", 300);
    entry(" 9", "GOOGLE", "IE123", "5", 700);  // outside the period
    // Same taxpayer and period but without the IFT2 mark "T", so the list of positions stays at
    // two.
    row("oper", {{"MC", " 4"}, {"DZIEN", " 5"}, {"NAZWA", "GOOGLE"}, {"NR_IDENT", "IE123"}, {"IFT2KWOT", Decimal(5)}});
    auto list = IFT2_DANE(*m_t["oper"], "  1", ymd(2024, 1, 1), ymd(2024, 6, 30), 2024);
    ASSERT_TRUE(list.ok());
    ASSERT_EQ(list->size(), 2u);
    const Record& first = (*list)[0].record();
    EXPECT_EQ(first.get("nip").text(), "IE123");
    EXPECT_EQ(first.get("poz").list().size(), 2u);
    // Only the March entry of section "5" counts: 1000, without the 50 under "X" and the 700 of
    // September.
    EXPECT_EQ(first.get("D5D").number(), Decimal(1000));
    EXPECT_EQ((*list)[1].record().get("D5D").number(), Decimal(300));
    EXPECT_EQ(ift2_tax(Decimal(12345), Decimal(20)), Decimal(2469));
}

TEST(Ift2Check, FirstFailureWins) {
    // The amounts agree with each other, D1E with KR (100) and D1G with PR (20), so each case
    // below fails only through the field it changes.
    Record ok{
        {"D1E", Decimal(100)}, {"D1F", Decimal(20)},      {"D1G", Decimal(20)},           {"KR", Decimal(100)},
        {"PR", Decimal(20)},   {"miesiace", Decimal(12)}, {"data_prz", ymd(2025, 1, 10)}, {"data_zl", ymd(2024, 12, 1)},
        {"nazwa", "GOOGLE"},   {"rodzajid", "1"},         {"nridpod", "IE123"},           {"krajwyd", "IE"},
        {"kraj", "IE"},        {"miasto", "DUBLIN"}};
    EXPECT_FALSE(IFT2_SPRAWDZ(ok, true).has_value());
    EXPECT_FALSE(IFT2_SPRAWDZ(ok, false).has_value());
    struct Case {
        const char* key;
        Value value;
        bool annual;
        const char* notice;
    };
    // The agreement of the sections and the number of months are tried with the annual flag set,
    // the other cases without it.
    const std::vector<Case> cases = {
        {"D1E", Decimal(), false, "Sekcja D. deklaracji nie zawiera żadych kwot."},
        {"KR", Decimal(99), true, "Kwoty z skcji D nie są zgodne z kwotami z sekcji E"},
        {"miesiace", Decimal(24), true, "Proszę wprowadzić poprawną liczbę miesięcy roku pod."},
        {"data_prz", Date(), false, "Proszę wprowadzić datę przekazania inf. podatnikowi."},
        {"data_zl", Date(), false, "Proszę wprowadzić datę złożenia wniosku."},
        {"nazwa", "", false, "Proszę wprowadzić nazwę podatnika."},
        {"rodzajid", "3", false, "Proszę wprowadzić rodzaj ident. podatkowj."},
        {"nridpod", " ", false, "Proszę wprowadzić numer ident. podatkowj."},
        {"krajwyd", "", false, "Proszę wprowadzić kraj wydania."},
        {"kraj", "", false, "Proszę wprowadzić kraj siedziby."},
        {"miasto", "", false, "Proszę wprowadzić miejscowość siedziby."},
    };
    for (const Case& c : cases) {
        Record r = ok;
        r.set(c.key, c.value);
        // With D1E alone at zero, D1G would still hold 20 and the section would not be empty. D1F
        // keeps its 20 and does not count as an amount.
        if (std::string(c.key) == "D1E") r.set("D1G", Value(Decimal()));
        // A record that wrongly passes gives "" here, which differs from every notice, so the case
        // fails with its key shown.
        EXPECT_EQ(IFT2_SPRAWDZ(r, c.annual).value_or(""), c.notice) << c.key;
    }
    // With the name and the country both missing, the name is told.
    Record two = ok;
    two.set("nazwa", Value(""));
    two.set("kraj", Value(""));
    EXPECT_EQ(IFT2_SPRAWDZ(two, false).value_or(""), "Proszę wprowadzić nazwę podatnika.");
    EXPECT_EQ(ift2_file_base(true, 2024, ymd(2024, 1, 1), ymd(2024, 12, 31)), "IFT2R_2024_20240101_20241231");
}

}  // namespace
}  // namespace tvx::vat
