// Company records: adding, the current-company copies, deletion across every
// per-company table, the company password and the field helpers.
#include <fstream>
#include <set>

#include "base/xbase.h"
#include "company_tables_fixture.h"
#include "data/dictionary.h"
#include "data/password_hash.h"
#include "data/settings_vars.h"

namespace tvx::company {
namespace {

using namespace data;

using CompanyTest = testing::CompanyTables;
namespace fs = std::filesystem;

// The town is given in lower case, so the adding test can see it come back as WROCŁAW. The other
// defaults checked there are not set here.
CompanyEntry entry_of(std::string symbol, std::string name = "FIRMA") {
    CompanyEntry e;
    e.SYMBOL = std::move(symbol);
    e.NAZWA = std::move(name);
    e.MIEJSC = "wrocław";
    e.KOD_P = "50-001";
    e.SPOLKA = true;
    e.DATA_ZAL = *Date::from_ymd(2020, 3, 2);
    return e;
}

// A key is the record number right-aligned in three characters, so 5 becomes two blanks and a 5.
// Reading it back gives 0 for an empty key as well as for a zero one. normalize_symbol drops the
// leading blanks, upper-cases and pads to ten characters.
TEST(CompanyKey, IsTheRecordNumberInThreeCharacters) {
    EXPECT_EQ(company_key(5), "  5");
    EXPECT_EQ(company_key(12), " 12");
    EXPECT_EQ(company_recno(" 12"), 12u);
    EXPECT_EQ(company_recno("  0"), 0u);
    EXPECT_EQ(company_recno(""), 0u);
    EXPECT_EQ(normalize_symbol("  abc"), "ABC       ");
}

TEST_F(CompanyTest, AddingMakesTheRowWithItsDefaultsAndTwelveMonths) {
    // value_or(false) makes an error and a plain refusal fail the test alike, before company_add
    // needs the tables.
    ASSERT_TRUE(open_company_tables().value_or(false));
    auto added = company_add(entry_of("abc", "Spółka z o.o."));
    ASSERT_TRUE(added.ok()) << added.error().message;
    // The folder's tables were just created empty, so the first company gets record 1, and its key
    // in suma_mc below is "  1".
    EXPECT_EQ(*added, 1u);
    auto firma = other("firma");
    ASSERT_OKS(firma->go_to(1));
    EXPECT_EQ(firma->text("DEL"), "+");
    EXPECT_EQ(firma->text("SYMBOL"), "ABC");
    EXPECT_EQ(firma->text("NAZWA"), "SPÓŁKA Z O.O.");
    EXPECT_EQ(firma->text("MIEJSC"), "WROCŁAW");
    EXPECT_EQ(firma->text("KOD_P"), "50-001");
    // entry_of names none of these fields, so the ones here and the letters below are the defaults
    // of a new company.
    for (auto counter : {"NR_FAKT", "NR_FAKTW", "NR_RACH", "LICZBA", "LICZBA_WYP"})
        EXPECT_EQ(firma->number(counter), Decimal(1)) << counter;
    EXPECT_EQ(firma->text("RODZNRKS"), "R");
    EXPECT_EQ(firma->text("RODZAJDRFV"), "G");
    EXPECT_TRUE(firma->logical("SPOLKA"));
    EXPECT_EQ(firma->date("DATA_ZAL"), *Date::from_ymd(2020, 3, 2));
    auto suma = other("suma_mc");
    std::vector<std::string> months;
    for (auto s = suma->go_top(); s.ok() && !suma->eof(); s = suma->skip(1)) {
        // get keeps the field's blanks while text trims them on the right, so the key and the
        // month are compared at their full width, as other rows must match them.
        EXPECT_EQ(suma->get("FIRMA").text(), "  1");
        EXPECT_EQ(suma->text("DEL"), "+");
        months.push_back(suma->get("MC").text());
    }
    // The months are compared in the order the table is walked. A failed skip ends the loop early
    // and shows up here as a short list.
    EXPECT_EQ(months,
              (std::vector<std::string>{" 1", " 2", " 3", " 4", " 5", " 6", " 7", " 8", " 9", "10", "11", "12"}));

    // The symbol is unique among live companies, whatever the case typed.
    auto twice = company_add(entry_of("ABC"));
    // The first company was typed as "abc" and this one as "ABC"; both normalise to the same
    // symbol, so the second is refused with a code and a message for the user.
    ASSERT_FALSE(twice.ok());
    EXPECT_EQ(twice.error().code, kErrSymbolTaken);
    EXPECT_EQ(twice.error().message, "Taki symbol już istnieje");
    // Two blanks normalise to an empty symbol, which has an error of its own, apart from the one
    // for a taken symbol.
    EXPECT_EQ(company_add(entry_of("  ")).error().code, kErrSymbolEmpty);
    // A company keeps its own symbol when changed; another one cannot take it.
    ASSERT_OKS(company_modify(1, entry_of("abc", "nowa")));
    // DEF must land in record 2 for the next lines to hold, so the two refused additions above may
    // not leave a row behind.
    ASSERT_TRUE(company_add(entry_of("DEF")).ok());
    EXPECT_EQ(company_modify(2, entry_of("ABC")).error().code, kErrSymbolTaken);
    // Each fallback is the opposite of the expected answer, so an error cannot pass for one. The
    // second argument names a record left out of the search: DEF is taken in general, but not for
    // record 2, which owns it.
    EXPECT_TRUE(symbol_taken("def").value_or(false));
    EXPECT_FALSE(symbol_taken("def", 2).value_or(true));
}

// Each case becomes a firma row, is made current, and is then read back from the program-wide
// variables. The cases show how blank or unknown letters are replaced on the way.
TEST_F(CompanyTest, AcceptingSetsTheCurrentCompanyCopies) {
    struct Case {
        Record row;
        std::map<std::string, std::string> want;
    };
    // With no form stored, the period picks it: K gives "7K" and a blank period, read as M, gives
    // "7 ". A stored form such as "9M" is kept. A blank or unknown RODZAJDRFV or SYGNALVAT, like
    // the X in the last case, becomes T.
    const Case cases[] = {
        {{{"VAT", Value("T")}, {"VATOKRES", Value("K")}},
         {{"ZVAT", "T"},
          {"ZVATOKRES", "K"},
          {"ZVATFORDR", "7K"},
          {"ZUEOKRES", "M"},
          {"FIRMA_RODZAJDRFV", "T"},
          {"FSYGNALVAT", "T"}}},
        {{{"VAT", Value(" ")},
          {"VATOKRES", Value(" ")},
          {"UEOKRES", Value("K")},
          {"RODZAJDRFV", Value("G")},
          {"SYGNALVAT", Value("N")}},
         {{"ZVAT", "N"},
          {"ZVATOKRES", "M"},
          {"ZVATFORDR", "7 "},
          {"ZUEOKRES", "K"},
          {"FIRMA_RODZAJDRFV", "G"},
          {"FSYGNALVAT", "N"}}},
        {{{"VAT", Value("T")}, {"VATFORDR", Value("9M")}, {"RODZAJDRFV", Value("X")}, {"SYGNALVAT", Value("X")}},
         {{"ZVATFORDR", "9M"}, {"FIRMA_RODZAJDRFV", "T"}, {"FSYGNALVAT", "T"}}},
    };
    // add_row writes straight to the table, past the check for a unique symbol, so the rows can
    // share the symbol X. Case i ends up in record i + 1.
    for (const Case& c : cases) {
        Record row = c.row;
        row.set("DEL", Value("+"));
        row.set("SYMBOL", Value("X"));
        // The blanks on both sides must be gone from SALCOMPANYPROGRAMID, which is expected as
        // "prog-7".
        row.set("SALPRGID", Value("  prog-7  "));
        row.set("DETAL", Value("T"));
        row.set("ROZRZAPS", Value("T"));
        row.set("PARAP_FUW", Value(Decimal::from_cents(167)));
        add_row("firma", row);
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The buffer gets an "oper" row before each change of company, because the previous
        // make_current emptied it. Without a row in it, the check for an empty list below would
        // prove nothing about leftovers of the former company.
        BUFOR_DOK.set(Value(Record{{"oper", Value(List{Value(Record{{"ID", Value(1)}})})}}));
        ASSERT_OKS(make_current(static_cast<uint32_t>(i + 1)));
        std::map<std::string, std::string> got;
        for (const auto& [name, value] : cases[i].want) got[name] = VarStore::global().get(name).text();
        for (const auto& [name, value] : cases[i].want) EXPECT_EQ(got.at(name), value) << "case " << i << " " << name;
        EXPECT_EQ(IDENT_FIR.get(), company_key(static_cast<uint32_t>(i + 1)));
        EXPECT_EQ(SALCOMPANYPROGRAMID.get(), "prog-7");
        EXPECT_EQ(DETALISTA.get(), "T");
        EXPECT_EQ(PZROZRZAPS.get(), "T");
        EXPECT_EQ(PARAP_FUW.get(), Decimal::from_cents(167));
        const Record& buffer = BUFOR_DOK.get().record();
        // The buffer is rebuilt, not just emptied: it started with one list and ends with six
        // entries, among them "faktury3", which was not there before.
        EXPECT_EQ(buffer.size(), 6u);
        EXPECT_TRUE(buffer.get("oper").list().empty());
        EXPECT_TRUE(buffer.get("faktury3").is_list());
    }
    // The table has three rows, so record 9 must give an error and not a blank current company.
    EXPECT_FALSE(make_current(9).ok());
}

TEST_F(CompanyTest, TheTaxSummaryNamesTheFormAndTheOwnersTaxation) {
    struct Case {
        Record row;
        const char* sposob;
        const char* want;
    };
    // A summary is 13 characters wide, blanks included: "VAT7K Lin" is 9 characters and gets 4
    // blanks. In the first case the form comes from the quarterly period, as no VATFORDR is
    // stored. The RYCZALT row leaves out the owner's taxation although its owner has L.
    const Case cases[] = {
        {{{"VAT", Value("T")}, {"VATOKRES", Value("K")}}, "L", "VAT7K Lin    "},
        {{{"VAT", Value("T")}, {"VATFORDR", Value("7 ")}}, "P", "VAT7 Prog    "},
        {{{"RYCZALT", Value("T")}, {"DETAL", Value("T")}}, "L", "RyczDet      "},
        {{{"VAT", Value("N")}}, "", "             "},
    };
    uint32_t recno = 0;
    for (const Case& c : cases) {
        Record row = c.row;
        row.set("DEL", Value("+"));
        add_row("firma", row);
        ++recno;
        // An empty letter means the company gets no owner row at all, so the last case covers a
        // company without owners.
        if (*c.sposob)
            add_row("spolka", {{"DEL", Value("+")}, {"FIRMA", Value(company_key(recno))}, {"SPOSOB", Value(c.sposob)}});
        EXPECT_EQ(company_summary(recno).value_or("?"), c.want) << recno;
    }
}

// ---- deletion ------------------------------------------------------------------

class DeletionTest : public CompanyTest {
protected:
    // One row of company `n` (1 or 2) in every table the deletion clears.
    void fill(int n) {
        // The tables start empty and fill(1) must run before fill(2), so that the firma and spolka
        // rows of company n are record n. Rows that point to an owner or a company by record
        // number rely on this.
        const std::string key = company_key(static_cast<uint32_t>(n));
        auto num = [](int v) { return Value(Decimal(v)); };
        auto str = [](int v, int w) { return Value(STR(Decimal(v), w)); };
        add_row("firma", {{"DEL", Value("+")}, {"SYMBOL", Value("F" + std::to_string(n))}});
        add_row("spolka", {{"DEL", Value("+")}, {"FIRMA", Value(key)}});  // owner record n
        add_row("dane_mc", {{"DEL", Value("+")}, {"IDENT", str(n, 5)}});
        add_row("pit_27", {{"DEL", Value("+")}, {"IDENT", str(n, 5)}});
        // Each kind of parent has its own range of REC_NO: 11 and 12 for prac, 21 and 22 for
        // faktury, 31 and 32 for fakturyw, 41 and 42 for kartst. A deletion that followed the
        // wrong parent's number would miss the child rows and fail the counts.
        add_row("prac", {{"DEL", Value("+")}, {"FIRMA", Value(key)}, {"REC_NO", num(10 + n)}});
        add_row("umowy", {{"DEL", Value("+")}, {"IDENT", str(10 + n, 5)}});
        add_row("faktury", {{"DEL", Value("+")}, {"FIRMA", Value(key)}, {"REC_NO", num(20 + n)}});
        add_row("pozycje", {{"DEL", Value("+")}, {"IDENT", str(20 + n, 8)}});
        add_row("fakturyw", {{"DEL", Value("+")}, {"FIRMA", Value(key)}, {"REC_NO", num(30 + n)}});
        add_row("pozycjew", {{"DEL", Value("+")}, {"IDENT", str(30 + n, 8)}});
        add_row("kartst", {{"DEL", Value("+")}, {"FIRMA", Value(key)}, {"REC_NO", num(40 + n)}});
        add_row("kartstmo", {{"DEL", Value("+")}, {"IDENT", str(40 + n, 5)}});
        add_row("amort", {{"DEL", Value("+")}, {"IDENT", str(40 + n, 5)}});
        add_row("tresckor", {{"SYMBOL", Value("PIT-4R")}, {"ID1", num(n)}, {"TRESC", Value("uzasadnienie")}});
        add_row("edeklar", {{"FIRMA", Value(key)}, {"RODZAJ", Value("PIT4R-13")}});
        fs::create_directories(m_dir / "XML");
        // For n = 1 the files are 000001.xml and 000001.upo.xml.
        for (auto ext : {".xml", ".upo.xml"}) std::ofstream(m_dir / "XML" / (STRZERO(Decimal(n), 6) + ext)) << "<x/>";
        for (const std::string& table : company_tables()) {
            const Entry* e = DBFZNAJDZTABLICE(table);
            ASSERT_NE(e, nullptr) << table;
            bool keyed = false;
            for (const auto& f : e->structure()) keyed = keyed || f.name == "FIRMA";
            // These tables already have their row from above. A second one would make company 2
            // count two rows where the test expects one.
            const std::set<std::string> done = {"FIRMA", "SPOLKA", "PRAC", "FAKTURY", "FAKTURYW", "KARTST", "EDEKLAR"};
            if (!keyed || done.count(table)) continue;
            Record row{{"FIRMA", Value(key)}};
            if (e->has_del()) row.set("DEL", Value("+"));
            add_row(LOWER(table), row);
        }
    }
};

TEST_F(DeletionTest, EveryTableKeyedByTheCompanyIsCleared) {
    // Every dictionary table with rows of a company is on the deletion's list.
    const auto tables = company_tables();
    // A table added to the dictionary with a FIRMA or IDENT field fails here until company_tables
    // names it. A table tied to its company through some other field is not noticed by this loop
    // and needs its own row in fill and its own count below.
    for (const Entry& e : TABLICEDBF()) {
        bool keyed = false;
        for (const auto& f : e.structure()) keyed = keyed || f.name == "FIRMA" || f.name == "IDENT";
        if (keyed) {
            EXPECT_NE(std::find(tables.begin(), tables.end(), e.name()), tables.end()) << e.name();
        }
    }
    fill(1);
    fill(2);
    // Only company 1 is deleted; company 2 is the control whose rows and files must all survive.
    ASSERT_OKS(company_delete(1));
    for (int n : {1, 2}) {
        SCOPED_TRACE("company " + std::to_string(n));
        const std::string key = company_key(static_cast<uint32_t>(n));
        const int want = n == 1 ? 0 : 1;
        for (const std::string& table : tables) {
            const Entry* e = DBFZNAJDZTABLICE(table);
            bool keyed = false;
            for (const auto& f : e->structure()) keyed = keyed || f.name == "FIRMA";
            if (keyed) {
                EXPECT_EQ(rows_with(LOWER(table), "FIRMA", key), want) << table;
            }
        }
        // rows_with compares the raw bytes of the field, so each number is written at the width of
        // its column: 21 in pozycje is looked for as six blanks and "21".
        EXPECT_EQ(rows_with("dane_mc", "IDENT", STR(Decimal(n), 5)), want);
        EXPECT_EQ(rows_with("pit_27", "IDENT", STR(Decimal(n), 5)), want);
        EXPECT_EQ(rows_with("umowy", "IDENT", STR(Decimal(10 + n), 5)), want);
        EXPECT_EQ(rows_with("pozycje", "IDENT", STR(Decimal(20 + n), 8)), want);
        EXPECT_EQ(rows_with("pozycjew", "IDENT", STR(Decimal(30 + n), 8)), want);
        EXPECT_EQ(rows_with("kartstmo", "IDENT", STR(Decimal(40 + n), 5)), want);
        EXPECT_EQ(rows_with("amort", "IDENT", STR(Decimal(40 + n), 5)), want);
        EXPECT_EQ(rows_with("tresckor", "ID1", STR(Decimal(n), 6)), want);
        EXPECT_EQ(fs::exists(m_dir / "XML" / (STRZERO(Decimal(n), 6) + ".xml")), n == 2);
        EXPECT_EQ(fs::exists(m_dir / "XML" / (STRZERO(Decimal(n), 6) + ".upo.xml")), n == 2);
    }
    // Rows other rows point to by record number stay where they were, marked "-".
    auto rejs = other("rejs");
    ASSERT_OKS(rejs->go_to(1));
    EXPECT_EQ(rejs->text("DEL"), "-");
    // The "-" in DEL is the program's own mark, separate from the dbf deletion flag. With the flag
    // unset, packing the table would not drop the row and shift the record numbers behind it.
    EXPECT_FALSE(rejs->deleted());
    EXPECT_EQ(rejs->get("FIRMA").text(), "  1");
    auto firma = other("firma");
    ASSERT_OKS(firma->go_to(1));
    EXPECT_EQ(firma->text("DEL"), "-");
    // A second run finds nothing more to do.
    ASSERT_OKS(company_delete(1));
}

// ---- password and field helpers --------------------------------------------------

TEST_F(CompanyTest, TheCompanyPasswordIsKeptOnlyAsASaltedHash) {
    // The password arrives padded as from an input field, yet "Tajne1" matches it below, so the
    // trailing blanks do not count. Case does.
    auto stored = company_password_stored("Tajne1    ");
    ASSERT_TRUE(stored.ok());
    EXPECT_TRUE(password_is_hash(*stored));
    EXPECT_EQ(stored->find("Tajne1"), std::string::npos);
    EXPECT_NE(*stored, *company_password_stored("Tajne1"));  // a fresh salt each time
    EXPECT_TRUE(company_password_matches(*stored, "Tajne1"));
    EXPECT_FALSE(company_password_matches(*stored, "tajne1"));
    EXPECT_FALSE(company_password_matches(*stored, ""));
    // Blanks alone are stored as an empty string, not as a hash, and an empty stored value accepts
    // whatever is typed.
    EXPECT_EQ(company_password_stored("   ").value_or("?"), "");
    EXPECT_TRUE(company_password_matches("", "anything"));
    // An older folder's clear text still lets its user in.
    EXPECT_TRUE(company_password_matches("STARE     ", "STARE"));
    // Only the padding is ignored in a clear-text password; one that merely begins with the stored
    // text is refused.
    EXPECT_FALSE(company_password_matches("STARE     ", "STARE1"));
    // The hash fits the row.
    add_row("firma", {{"DEL", Value("+")}, {"HASLO", Value(*stored)}});
    // The value is read back from the row with get, padding included. A HASLO field too short for
    // the hash would cut it and the match would fail.
    auto firma = other("firma");
    ASSERT_OKS(firma->go_to(1));
    EXPECT_TRUE(company_password_matches(firma->get("HASLO").text(), "Tajne1"));
}

TEST_F(CompanyTest, FieldHelpersReadAndWriteTheCurrentCompany) {
    EXPECT_FALSE(FIRMA_WCZYTAJ({"NIP"}).ok());  // no company chosen yet
    add_row("firma", {{"DEL", Value("+")}, {"SYMBOL", Value("A")}});
    add_row("firma", {{"DEL", Value("+")}, {"SYMBOL", Value("B")}, {"NIP", Value("123-456-78-90")}});
    // The second company is chosen, so a helper that simply used the first row would be caught.
    ASSERT_OKS(make_current(2));
    auto r = FIRMA_WCZYTAJ({"NIP", "symbol"});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->get("NIP").text(), "123-456-78-90");
    // Field names may be asked for in lower case, and the value keeps its padding to ten
    // characters.
    EXPECT_EQ(r->get("symbol").text(), "B         ");
    EXPECT_FALSE(FIRMA_WCZYTAJ({"NO_FIELD"}).ok());
    ASSERT_OKS(FIRMA_ZAPISZEMAIL("biuro@example.pl"));
    EXPECT_EQ(FIRMA_WCZYTAJEMAIL().value_or("?"), "biuro@example.pl");
    ASSERT_OKS(FIRMA_ZAPISZ(Record{{"TEL", Value("555")}, {"VAT", Value("T")}}));
    auto firma = other("firma");
    ASSERT_OKS(firma->go_to(2));
    EXPECT_EQ(firma->text("TEL"), "555");
    ASSERT_OKS(firma->go_to(1));
    EXPECT_EQ(firma->text("EMAIL"), "");              // the other company is untouched
    EXPECT_EQ(tables::workspace().table(), nullptr);  // no area left open
}

TEST_F(CompanyTest, InMemoryCopiesTakeRowsByFieldName) {
    add_row("firma", {{"DEL", Value("+")}, {"SYMBOL", Value("A")}});
    add_row("firma", {{"DEL", Value("+")}, {"SYMBOL", Value("B")}, {"NAZWA", Value("Beta")}, {"VAT", Value("T")}});
    // An unknown table is answered with a plain false; an error would turn into true here and
    // fail.
    EXPECT_FALSE(FIRMA_UTWORZTABLICEEXP("NOSUCH", "X").value_or(true));
    ASSERT_TRUE(FIRMA_UTWORZTABLICEEXP("FIRMA", "FIRMAEXP", 9).value_or(false));
    EXPECT_EQ(tables::workspace().current(), 9);
    dbf::Table& copy = *tables::workspace().table("FIRMAEXP");
    EXPECT_EQ(copy.structure().front().type, dbf::FieldType::Numeric);
    EXPECT_EQ(copy.structure().back().name, "RECNO_");
    // FIRMA is opened in area 1, beside the copy in area 9, which was left selected when it was
    // made.
    tables::workspace().select(1);
    ASSERT_TRUE(tables::DOSTEP("FIRMA").value_or(false));
    ASSERT_OKS(tables::workspace().table()->go_to(2));
    std::vector<std::string> from, to;
    // The two lists go in empty and are filled by the call, the target one with one name more. VAT
    // is named to be skipped, and the last record overrides the row's own value, so SYMBOL becomes
    // KOPIA instead of B.
    ASSERT_OKS(FIRMA_IMPORTREC("FIRMA", "FIRMAEXP", from, to, {"VAT"}, Record{{"symbol", Value("KOPIA")}}));
    EXPECT_FALSE(from.empty());
    EXPECT_EQ(to.size(), from.size() + 1);
    EXPECT_EQ(copy.reccount(), 1u);
    EXPECT_EQ(copy.text("NAZWA"), "Beta");
    EXPECT_EQ(copy.text("SYMBOL"), "KOPIA");
    EXPECT_EQ(copy.text("VAT"), "");  // skipped
    // RECNO_ keeps the record number of the source row, 2, although the copy's single row is its
    // record 1.
    EXPECT_EQ(copy.number("RECNO_"), Decimal(2));
    EXPECT_EQ(copy.number("ID"), Decimal(2));
    // The import finds both tables by name and leaves the caller's area selected.
    EXPECT_EQ(tables::workspace().current(), 1);
}

}  // namespace
}  // namespace tvx::company
