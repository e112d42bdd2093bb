// The PPK files: who is loaded for each kind with the month's sums, the
// document of each kind against its golden file (also checked well-formed
// by xmllint), the default names and a folder that cannot be written.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "base/tests/testing.h"
#include "base/xbase.h"
#include "payroll/ppk.h"
#include "payroll/persons.h"
#include "payroll/tests/test_support.h"

namespace tvx::payroll {
namespace {

namespace fs = std::filesystem;
using testing::d;
using testing::memory_table;
using testing::put;
using testing::put_card;
using testing::put_person;

Date day(int y, int m, int dd) { return *Date::from_ymd(y, m, dd); }
// A fixed moment handed to the generator, so the documents can match their golden files byte for
// byte on any day.
const DateTime kClock = *DateTime::from_parts(2024, 4, 5, 14, 7, 9);

// Holds the three tables a load reads and the steps to fill them. Call person() first, since it
// also creates the cards; card() only changes cards that exist, and load() reads what the tables
// hold at that moment.
struct Company {
    std::unique_ptr<dbf::Table> prac = memory_table("prac"), etaty = memory_table("etaty"),
                                umowy = memory_table("umowy");
    // The fields in extra are set last and win over the defaults, so a test lists only what
    // differs, such as PLEC "K" in place of "M".
    void person(int n, const char* surname, const char* ppk, Record extra = {}) {
        Record r{{"ID", n},
                 {"IMIE1", "JAN"},
                 {"PLEC", "M"},
                 {"PESEL", "80010112345"},
                 {"DATA_UR", day(1980, 1, 1)},
                 {"STATUS", "E"},
                 {"PPK", ppk},
                 {"KOD_POCZT", "50-001"},
                 {"POCZTA", "WROCŁAW"},
                 {"MIEJSC_ZAM", "WROCŁAW"},
                 {"NR_DOMU", "12"},
                 {"PPKPS2", d("1.5")},
                 {"PPKZS1", d("2")}};
        for (const auto& [k, v] : extra) r.set(k, v);
        put_person(*prac, n, surname, r);
        // A card for each month of the year, without any PPK amounts, gives card() a row to fill
        // in.
        for (int m = 1; m <= 12; ++m) put_card(*etaty, n, m);
    }
    // Walks the whole table and changes the rows of that person and month. The month is compared
    // in its stored form, padded to two characters, so March is " 3". When nothing matches,
    // nothing is changed and no check fails.
    void card(int n, int month, const Record& r) {
        for (uint32_t i = 1; i <= etaty->reccount(); ++i) {
            ASSERT_TRUE(etaty->go_to(i).ok());
            if (etaty->text("IDENT") == person_ident(n) && etaty->text("MC") == STR(Decimal(month), 2)) {
                for (const auto& [k, v] : r) ASSERT_TRUE(etaty->put(k, v).ok()) << k;
            }
        }
    }
    // Loads company "1" for March 2024 with 5 April 2024 as today. The switches for the optional
    // identifiers come in through firma. It returns a value, so it uses EXPECT_TRUE: the ASSERT
    // macros work only in functions returning void.
    TPPK load(PpkKind kind, Record firma = {}) {
        TPPK t;
        firma.set("NIP", Value("123-456-32-18"));
        t.aFirma = ppk_company(firma);
        EXPECT_TRUE(t.WczytajDane(*prac, *etaty, *umowy, "1", kind, 3, 2024, day(2024, 4, 5)).ok());
        return t;
    }
};

std::string golden_path(const std::string& name) {
    return std::string(TVX_SOURCE_DIR) + "/main/payroll/tests/golden/" + name;
}

// The document byte for byte against its golden file (TVX_UPDATE_GOLDEN=1
// writes it), and xmllint's word that it is well-formed.
void expect_document(const std::string& text, const std::string& name) {
    tvx::testing::expect_golden(golden_path(name), text);
    // The process id in the name keeps test programs running at the same time from overwriting
    // each other's file.
    const fs::path tmp = fs::temp_directory_path() / ("tvx_ppk_" + std::to_string(::getpid()) + ".xml");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before xmllint opens it.
    std::ofstream(tmp, std::ios::binary) << text;
    // Zero needs both a shell that could start xmllint and a document it accepts, so a machine
    // without xmllint fails here too.
    EXPECT_EQ(std::system(("xmllint --noout " + tmp.string() + " 2>/dev/null").c_str()), 0) << name;
    fs::remove(tmp);
}

// The golden documents against the plan's schema once one is put into
// onlinelib/xsd (a file named like "*ppk*.xsd").
TEST(Ppk, TheGoldenDocumentsAgainstTheSchema) {
    const fs::path xsd = fs::path(TVX_XSD_DIR);
    fs::path schema;
    std::error_code ec;
    // With the error_code overload a missing directory gives false instead of an exception, and
    // the test goes on to the skip below.
    if (fs::exists(xsd, ec))
        for (const auto& e : fs::recursive_directory_iterator(xsd, ec)) {
            std::string name = e.path().filename().string();
            // The name is compared in lower case, so "PPK" and "ppk" both match. The cast to
            // unsigned char is needed because tolower is undefined for negative char values, which
            // bytes of non-ASCII names can be.
            for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            if (name.find("ppk") != std::string::npos && e.path().extension() == ".xsd") schema = e.path();
        }
    // Without a schema the test is reported as skipped, not as passed or failed.
    if (schema.empty())
        GTEST_SKIP() << "missing: a schema of \"GRUPA_PPK 2.00\" (" << (xsd / "*ppk*.xsd").string() << ")";
    // These are the five files the other tests compare with, so the schema is applied to the
    // stored documents and nothing is generated here. The option --nonet keeps xmllint from
    // fetching anything over the network.
    for (const char* name : {"ppk_registration.xml", "ppk_contribution.xml", "ppk_correction.xml",
                             "ppk_declarations.xml", "ppk_leaving.xml"})
        EXPECT_EQ(std::system(("xmllint --noout --nonet --schema '" + schema.string() + "' '" + golden_path(name) +
                               "' 2>/dev/null")
                                  .c_str()),
                  0)
            << name;
}

// NOWAK carries all the optional fields and ADAMSKI almost none, so one golden document covers
// both forms.
TEST(Ppk, RegistrationWithAndWithoutTheOptionalParts) {
    Company c;
    c.person(1, "NOWAK", "T",
             {{"IMIE2", "PIOTR"},
              {"ULICA", "DŁUGA"},
              {"NR_MIESZK", "4"},
              {"PPKIDKADR", "K-7"},
              {"PLEC", "K"},
              {"PPKIDEPPK", "E123"},
              {"PPKIDPZIF", "P9"},
              {"DOKIDKRAJ", "DE"}});
    // The ampersand in the postal code must be escaped, or xmllint would reject the document. PLEC
    // "X" is neither "M" nor "K" and is expected to load as "N".
    c.person(2, "ADAMSKI", "T", {{"KOD_POCZT", "50&01"}, {"PLEC", "X"}});
    c.person(3, "BIERNAT", "N");
    TPPK on = c.load(PpkKind::Registration, {{"PPKEIDKADR", "T"}, {"PPKEIDEPPK", "T"}, {"PPKEIDPZIF", "T"}});
    ASSERT_EQ(on.aPracownicy.size(), 2u) << "only the participants";
    EXPECT_EQ(on.aPracownicy[0].nazwisko, "ADAMSKI") << "name order";
    EXPECT_EQ(on.aPracownicy[0].id, "2") << "the person number without a local identifier";
    EXPECT_EQ(on.aPracownicy[0].plec, "N");
    // Loading selects nobody for the document; each person has to be chosen by index before
    // XMLGeneruj.
    for (size_t i = 0; i < 2; ++i) on.wybierz(i, true, PpkKind::Registration);
    expect_document(on.XMLGeneruj(PpkKind::Registration, day(2024, 4, 5), kClock), "ppk_registration.xml");
    // The switches off: no local, PPK or fund identifiers.
    TPPK off = c.load(PpkKind::Registration);
    // Index 1 is NOWAK, who has all three identifiers in the table, so their absence below can
    // come only from the switches.
    off.wybierz(1, true, PpkKind::Registration);
    const std::string x = off.XMLGeneruj(PpkKind::Registration, day(2024, 4, 5), kClock);
    EXPECT_EQ(x.find("ID_KADRY"), std::string::npos);
    EXPECT_EQ(x.find("ID_PPK"), std::string::npos);
    EXPECT_EQ(x.find("PZIF_RACH_PPK"), std::string::npos);
    EXPECT_EQ(x.find("ADAMSKI"), std::string::npos) << "only the chosen";
}

// Basic contributions add the March card and the March contract: 120 + 20 = 140 for the employee
// and 90 + 15 = 105 for the employer. The additional ones, 10.01 and 5, come from the card alone.
TEST(Ppk, TheMonthsContributionsOfCardAndContracts) {
    Company c;
    c.person(1, "NOWAK", "T");
    c.person(2, "ADAMSKI", "T");
    c.card(1, 3, {{"PPK", "T"}, {"PPKZK1", d("120")}, {"PPKPK1", d("90")}, {"PPKZK2", d("10.01")}, {"PPKPK2", d("5")}});
    // A card without PPK adds nothing, nor does April's card.
    c.card(2, 3, {{"PPK", "N"}, {"PPKZK1", d("50")}});
    c.card(1, 4, {{"PPK", "T"}, {"PPKZK1", d("999")}});
    // The payment date decides the month of a contract. 29 February and 1 April lie one day
    // outside March on either side, so their 7s must not show in the sums.
    for (auto [paid, employee, employer] :
         {std::tuple{day(2024, 3, 20), "20", "15"}, {day(2024, 4, 1), "7", "7"}, {day(2024, 2, 29), "7", "7"}})
        put(*c.umowy, {{"DEL", "+"},
                       {"FIRMA", "  1"},
                       {"IDENT", person_ident(1)},
                       {"DATA_WYP", paid},
                       {"PPKZK1", d(employee)},
                       {"PPKPK1", d(employer)}});
    // The same person under company 2: a load that ignored FIRMA would raise the employee's 140 by
    // 500.
    put(*c.umowy, {{"DEL", "+"},
                   {"FIRMA", "  2"},
                   {"IDENT", person_ident(1)},
                   {"DATA_WYP", day(2024, 3, 21)},
                   {"PPKZK1", d("500")}});
    TPPK t = c.load(PpkKind::Contribution);
    // Both are listed because both are participants in "prac". ADAMSKI's March card says "N", so
    // his ppk flag is false while he stays in the list.
    ASSERT_EQ(t.aPracownicy.size(), 2u);
    const PpkPerson& nowak = t.aPracownicy[1];
    EXPECT_TRUE(nowak.ppk);
    EXPECT_EQ(nowak.okres, "2024-03");
    EXPECT_EQ(nowak.wart_podst_pracownika, d("140.00"));
    EXPECT_EQ(nowak.wart_podst_pracodawcy, d("105.00"));
    EXPECT_EQ(nowak.wart_dodat_pracownika, d("10.01"));
    EXPECT_EQ(nowak.wart_dodat_pracodawcy, d("5.00"));
    EXPECT_FALSE(t.aPracownicy[0].ppk);
    EXPECT_EQ(t.cMiesiac, " 3");
    for (size_t i = 0; i < 2; ++i) t.wybierz(i, true, PpkKind::Contribution);
    expect_document(t.XMLGeneruj(PpkKind::Contribution, day(2024, 4, 5), kClock), "ppk_contribution.xml");
    // The correction is generated from the data and choices already loaded for the contribution;
    // only the kind passed here differs.
    expect_document(t.XMLGeneruj(PpkKind::Correction, day(2024, 4, 5), kClock), "ppk_correction.xml");
}

TEST(Ppk, DeclarationsInTheirOrderAndTheLeaving) {
    Company c;
    c.person(1, "NOWAK", "T");
    TPPK t = c.load(PpkKind::Declarations);
    ASSERT_EQ(t.aPracownicy.size(), 1u);
    // A reference into the list, so the settings below are what XMLGeneruj reads from t.
    PpkPerson& p = t.aPracownicy[0];
    EXPECT_EQ(p.data_dek, day(2024, 4, 5)) << "today";
    p.zmiana_pod = true;
    p.zmiana_pod_stawka = d("3");
    p.rezygnacja = true;
    p.data_dek = day(2024, 4, 2);
    p.wybrany = true;
    // The change was set first, yet the resignation comes first in the text: the order is fixed by
    // the function, not by the order of setting. Each entry ends with a blank, the last one too.
    EXPECT_EQ(ppk_declarations_text(p), "Rezygnacja Zmiana skł. podst. ");
    expect_document(t.XMLGeneruj(PpkKind::Declarations, day(2024, 4, 5), kClock), "ppk_declarations.xml");

    // The leaving: persons outside the plan with a leaving date; choosing one is its leaving.
    c.person(2, "ADAMSKI", " ", {{"DATA_ZWOL", day(2024, 3, 31)}});
    c.person(3, "BIERNAT", "N");
    c.person(4, "CEGLARZ", "N", {{"DATA_ZWOL", day(2024, 2, 29)}});
    // ADAMSKI and CEGLARZ are loaded. NOWAK is a participant and BIERNAT has no leaving date.
    // CEGLARZ left in February, so the date need not lie in the loaded month.
    TPPK z = c.load(PpkKind::Leaving);
    ASSERT_EQ(z.aPracownicy.size(), 2u);
    z.wybierz(0, true, PpkKind::Leaving);
    EXPECT_TRUE(z.aPracownicy[0].zwolnienie);
    expect_document(z.XMLGeneruj(PpkKind::Leaving, day(2024, 4, 5), kClock), "ppk_leaving.xml");
    // Withdrawing the choice must also clear zwolnienie, which choosing had set.
    z.wybierz(0, false, PpkKind::Leaving);
    EXPECT_FALSE(z.aPracownicy[0].zwolnienie);
    EXPECT_FALSE(z.any_chosen());
}

// In the first name "Ł" becomes "L", and the blank and both dots become underscores; the last of
// these meets the separator, hence the double underscore. Contributions and corrections carry year
// and month, the other kinds ignore the period passed in.
TEST(Ppk, FileNamesAndAFolderThatCannotBeWritten) {
    EXPECT_EQ(ppk_file_name("ŁAD S.C.", PpkKind::Contribution, 3, 2024), "PPK_LAD_S_C__SKLADKA_2024_03.xml");
    EXPECT_EQ(ppk_file_name("ALFA", PpkKind::Correction, 11, 2024), "PPK_ALFA_KOREKTA_2024_11.xml");
    EXPECT_EQ(ppk_file_name("ALFA", PpkKind::Registration, 3, 2024), "PPK_ALFA_REJESTRACJA.xml");
    EXPECT_EQ(ppk_file_name("ALFA", PpkKind::Declarations, 3, 2024), "PPK_ALFA_DEKLARACJE.xml");
    EXPECT_EQ(ppk_file_name("ALFA", PpkKind::Leaving, 3, 2024), "PPK_ALFA_ZWOLNIENIE.xml");

    const fs::path dir = fs::temp_directory_path() / ("tvx_ppk_ro_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Read and search rights without write: the folder can be listed, but no file can be created
    // in it.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    const Status st = ppk_write(dir / "PPK_ALFA_REJESTRACJA.xml", "<PPK/>");
    // Root is not held back by permission bits, so the write may succeed and the failure is
    // checked only for other users.
    if (::geteuid() != 0) {
        ASSERT_FALSE(st.ok());
        EXPECT_NE(st.error().message.find("PPK_ALFA_REJESTRACJA.xml"), std::string::npos) << st.error().message;
        EXPECT_TRUE(fs::is_empty(dir)) << "no file, no temporary left";
    }
    // Write permission has to be back before remove_all can delete anything that did land in the
    // folder.
    fs::permissions(dir, fs::perms::owner_all);
    fs::remove_all(dir);
    const fs::path ok = fs::temp_directory_path() / ("tvx_ppk_ok_" + std::to_string(::getpid()) + ".xml");
    ASSERT_TRUE(ppk_write(ok, "<PPK/>\r\n").ok());
    // Read in binary mode, so the comparison shows that the "\r\n" was written unchanged.
    std::ifstream in(ok, std::ios::binary);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), "<PPK/>\r\n");
    fs::remove(ok);
}

}  // namespace
}  // namespace tvx::payroll
