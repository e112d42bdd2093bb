// The SAF-T files of the program's own books: the ledger printout's rows and
// their JPK_PKPIR values, the JPK_PKPIR walk over a period, JPK_FA from
// invoice fixtures, the rate codes and the VAT summary's sums; each written
// document checked against its official schema, offline.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "base/tests/testing.h"
#include "base/xbase.h"
#include "books/ledger_printout.h"
#include "data/dictionary.h"
#include "data/table_maintenance.h"
#include "dbf/dbf.h"
#include "dbf/tests/fault_probe.h"
#include "invoices/invoices.h"
#include "jpk/books_saft.h"
#include "jpk/tests/schema_validation.h"
#include "jpk/writers.h"
#include "ledger/books.h"
#include "ledger/record_printouts.h"
#include "printer/tests/pdf_text.h"
#include "report/report.h"
#include "report/tests/test_support.h"

namespace tvx::jpk::testing {
namespace {

namespace fs = std::filesystem;

// For literals in the tests: the parse result is dereferenced unchecked, so the text must be a
// well-formed decimal with a point, as in "1200.50".
Decimal money(std::string_view text) { return *Decimal::parse(text); }
// Like money(), dereferences unchecked: the three numbers must form a real calendar date.
Date day(int y, int m, int d) { return *Date::from_ymd(y, m, d); }

constexpr const char* kPkpirSchema = "JPK_PKPIR_2/Schemat_JPK_PKPIR(2)_v1-0.xsd";
constexpr const char* kFaSchema = "JPK_FA_4/Schemat_JPK_FA(4)_v1-0.xsd";

// Gives each test a temporary directory of empty tables, one company with its tax office, and a
// Books opened for April 2024. Tests add rows through append() or ledger_row(), which write to the
// same files the builders then read, so nothing of the reading is mocked.
class BooksSaft : public ::testing::Test {
protected:
    // The order matters: the tables must exist and the context be filled before Books is built
    // from them, and append() needs Books. A failed ASSERT here leaves SetUp early, and the test
    // body is then not run, though TearDown still is.
    void SetUp() override {
        // mkdtemp overwrites the X's in place, so the template has to be a writable array, not a
        // pointer to a literal.
        char tmpl[] = "/tmp/tvx-jpkbooks-XXXXXX";
        dir = mkdtemp(tmpl);
        for (std::string_view alias : {"firma", "urzedy", "oper", "suma_mc", "faktury", "pozycje", "tab_vat"})
            ASSERT_TRUE(data::DBFUTWORZTABELE(alias, dir / (std::string(alias) + ".dbf")).ok());
        // Identifiers are right-aligned text, three wide; the FIRMA field of the ledger and
        // invoice rows below carries the same "  1", and a row with another value belongs to
        // another company.
        ctx.IDENT_FIR = "  1";
        ctx.MIESIAC = Month(4);
        ctx.PARAM_ROK = "2024";
        ctx.waits.lock = [](std::string_view) { return false; };
        books.emplace(ws, dir, ctx);
        // The only row of URZEDY; the company below has SKARB 1, and the JPK_PKPIR test expects
        // this KODURZEDU back as its KodUrzedu.
        append("URZEDY", {{"DEL", "+"}, {"URZAD", "US Wrocław"}, {"KODURZEDU", "0223"}});
        // Later expectations are built from these fields: "Alfa" in the file names, "Świdnicka
        // 12/3 50-001 Wrocław" as the seller's address. Changing a value here changes those
        // strings too.
        append("FIRMA", {{"DEL", "+"},
                         {"NAZWA", "Alfa Handel Sp. z o.o."},
                         {"NAZWA_SKR", "Alfa"},
                         {"NIP", "111-111-11-11"},
                         {"MIEJSC", "Wrocław"},
                         {"ULICA", "Świdnicka"},
                         {"NR_DOMU", "12"},
                         {"NR_MIESZK", "3"},
                         {"KOD_P", "50-001"},
                         {"POCZTA", "Wrocław"},
                         {"GMINA", "Wrocław"},
                         {"PARAM_WOJ", "dolnośląskie"},
                         {"PARAM_POW", "Wrocław"},
                         {"SKARB", 1},
                         {"VAT", "T"}});
    }
    // Tables are closed before their files are deleted. The error_code overload keeps a failed
    // removal from throwing out of TearDown.
    void TearDown() override {
        ws.close_all();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Appends one row and gives its record number. The append lock is taken before the blank
    // record is added, the fields are put one by one, and the flush comes before the unlock. A
    // field that is refused is reported by its name, and the others are still written.
    uint32_t append(std::string_view alias, const Record& fields) {
        auto opened = books->table(alias);
        EXPECT_TRUE(opened.ok()) << alias;
        dbf::Table& t = **opened;
        EXPECT_TRUE(t.lock_append());
        EXPECT_TRUE(t.append_blank().ok());
        for (const auto& [name, value] : fields) EXPECT_TRUE(t.put(name, value).ok()) << name;
        EXPECT_TRUE(t.flush().ok());
        // Read while the table still stands on the new row and its locks are held.
        const uint32_t recno = t.recno();
        t.unlock_all();
        return recno;
    }

    // A ledger row of company "  1". Month and day are text two wide, so April is " 4"; no year is
    // passed, and the dates expected in the tests take 2024 from the context or the period. `lp`
    // also makes the contractor's name distinct.
    void ledger_row(int month, int d, std::string number, Record amounts, int lp) {
        Record r{{"DEL", "+"},
                 {"FIRMA", "  1"},
                 {"MC", STR(Decimal(month), 2)},
                 {"DZIEN", STR(Decimal(d), 2)},
                 {"NUMER", std::move(number)},
                 {"NAZWA", "Kontrahent " + std::to_string(lp)},
                 {"ADRES", "Wrocław"},
                 {"TRESC", "Zdarzenie"},
                 {"LP", lp}};
        // Set last, so an entry in `amounts` can also replace one of the defaults above.
        for (const auto& [k, v] : amounts) r.set(k, v);
        append("OPER", r);
    }

    // Uses EXPECT and an empty company on failure because ASSERT cannot be used in a function that
    // returns a value; the test is marked failed and goes on.
    ledger::RecordCompany company() {
        auto c = ledger::record_company(*books);
        EXPECT_TRUE(c.ok());
        return c.ok() ? *c : ledger::RecordCompany{};
    }

    // Members are destroyed in reverse order, so `books`, built from the other three, goes first;
    // keep it declared after them.
    fs::path dir;
    ledger::Context ctx;
    dbf::Workspace ws;
    std::optional<ledger::Books> books;
};

// The i-th entry of "pozycje", the list name shared by the printout's data and the JPK_PKPIR hash.
// The reference points into `data`, which must outlive it.
const Record& row(const Record& data, size_t i) { return data.get("pozycje").list().at(i).record(); }

// Follows five ledger rows through three stages: RIZUZI16LICZ collects the month's printout rows,
// PKPIR_DANE turns that result into the JPK hash, and JPK_PKPIR writes the hash as XML. Each stage
// is checked before the next uses it.
TEST_F(BooksSaft, TheMonthsLedgerRowsWithTheOpeningStockAndTheirJpkPkpir) {
    // The hex escape ends at "R" because that is no hex digit; a number starting with A to F would
    // be swallowed into it.
    ledger_row(4, 1, "\x01REM-P", {{"ZAKUP", money("5000")}}, 1);
    ledger_row(4, 3, "FV/1/2024", {{"WYR_TOW", money("1200.50")}, {"USLUGI", money("99.50")}}, 2);
    // Two costs that must add up in k15, 3000 + 120.01 = 3120.01, and a description with blanks
    // around it that must come out trimmed.
    ledger_row(4, 9, "WB/4",
               {{"WYNAGR_G", money("3000")},
                {"WYDATKI", money("120.01")},
                {"K16WART", money("10")},
                {"K16OPIS", " badania "},
                {"UWAGI", "pilne"}},
               3);
    ledger_row(4, 12, "FZ/7", {{"ZAKUP", money("100")}, {"K16WART", money("5")}}, 4);  // no description
    ledger_row(5, 2, "FV/2/2024", {{"WYR_TOW", money("1")}}, 5);                       // another month

    auto data = books::RIZUZI16LICZ(*books);
    ASSERT_TRUE(data.ok()) << data.error().message;
    ASSERT_TRUE(data->has_value());
    const Record& d = **data;
    // ASSERT, since the rows are indexed below. Four of the five: the May row is outside the
    // context's month.
    ASSERT_EQ(d.get("pozycje").list().size(), 4u);
    EXPECT_EQ(d.get("miesiac").text(), "KWIECIEŃ");
    EXPECT_EQ(d.get("firma").text(), "Alfa Handel Sp. z o.o. Wrocław ul.Świdnicka 12/3");
    // The opening stock: its number without the sort character, its amount shown, no sum.
    EXPECT_EQ(row(d, 0).get("k3").text(), "REM-P ");
    EXPECT_EQ(row(d, 0).get("k10").number(), money("5000"));
    // The amount appears in k10 while its summing counterpart k10s stays zero, so opening stock
    // does not enter the column's total.
    EXPECT_EQ(row(d, 0).get("k10s").number(), Decimal());
    EXPECT_EQ(row(d, 1).get("k2").text(), " 3");
    // Goods and services together: 1200.50 + 99.50 = 1300. Being an ordinary row, it has the same
    // value in k9s.
    EXPECT_EQ(row(d, 1).get("k9").number(), money("1300"));
    EXPECT_EQ(row(d, 1).get("k9s").number(), money("1300"));
    EXPECT_EQ(row(d, 2).get("k15").number(), money("3120.01"));
    EXPECT_EQ(row(d, 2).get("k16o").text(), "badania");

    // No dates are set in this period; the hash must take 1 to 30 April from the month of the
    // books.
    PkpirPeriod a;
    a.correction = true;
    a.P_1 = money("10000");
    a.P_2 = money("12000.55");
    a.P_5 = true;
    a.P_5A = day(2024, 4, 15);
    a.P_5B = money("777");
    // Works on the printout's data `d`, not on a second walk of the ledger. The creation time is
    // passed in, so the result does not depend on the clock.
    const Record hash = books::PKPIR_DANE(d, *books, company(), a, "2024-05-02T10:11:12");
    // The hash marks a correction with "2", yet the document written from it below carries 1: the
    // writer does not copy this value.
    EXPECT_EQ(hash.get("CelZlozenia").text(), "2");
    EXPECT_EQ(hash.get("DataOd").date(), day(2024, 4, 1));
    EXPECT_EQ(hash.get("DataDo").date(), day(2024, 4, 30));
    EXPECT_EQ(hash.get("KodUrzedu").text(), "0223");
    EXPECT_EQ(hash.get("LiczbaWierszy").number(), Decimal(4));
    EXPECT_EQ(hash.get("SumaPrzychodow").number(), money("1300"));  // the stock row has no revenue
    // The file name uses the company's short name and a capitalized month, where the printout's
    // heading has "KWIECIEŃ".
    EXPECT_EQ(books::pkpir_file_name(company(), "2024", Month(4)), "JPK_PKPIR_Alfa_2024_Kwiecień");

    auto xml = JPK_PKPIR(hash);
    ASSERT_TRUE(xml.ok()) << xml.error().message;
    // An empty string means no schema errors; comparing text rather than a flag prints the errors
    // themselves when it fails.
    EXPECT_EQ(joined(validate(*xml, kPkpirSchema)), "") << *xml;
    // Whole elements, tags included, so a figure cannot match inside another. They also pin the
    // format: two decimals even for 777, ISO dates, and "REM-P" without the trailing blank it has
    // in k3.
    for (const char* expected :
         {"<CelZlozenia>1</CelZlozenia>", "<DataOd>2024-04-01</DataOd>", "<P_1>10000.00</P_1>", "<P_2>12000.55</P_2>",
          "<P_5A>2024-04-15</P_5A>", "<P_5B>777.00</P_5B>", "<K_2>2024-04-03</K_2>", "<K_3>REM-P</K_3>",
          "<K_10>5000.00</K_10>", "<K_16A>badania</K_16A>", "<K_16B>10.00</K_16B>",
          "<SumaPrzychodow>1300.00</SumaPrzychodow>", "<LiczbaWierszy>4</LiczbaWierszy>"})
        EXPECT_NE(xml->find(expected), std::string::npos) << expected << "\n" << *xml;
    // A research amount without a description writes neither element.
    EXPECT_EQ(xml->find("<K_16B>5.00</K_16B>"), std::string::npos) << *xml;
}

// A table that cannot be opened must give an error naming it, not an empty printout.
TEST_F(BooksSaft, ARefusedTableStopsTheLedgerPrintout) {
    ledger_row(4, 3, "FV/1/2024", {{"WYR_TOW", money("1")}}, 1);
    // Closing the tables and rebuilding Books drops the open OPER table; otherwise the printout
    // could go on reading it after its file is removed.
    ws.close_all();
    books.emplace(ws, dir, ctx);
    fs::remove(dir / "oper.dbf");
    auto data = books::RIZUZI16LICZ(*books);
    ASSERT_FALSE(data.ok());
    EXPECT_NE(data.error().message.find("OPER"), std::string::npos) << data.error().message;
}

// The period spans months other than the context's April, so the walk has to follow the period's
// own dates. Rows on 30 April and 31 May check the month ends; those of 27 February and 1 June
// must stay out.
TEST_F(BooksSaft, JpkPkpirOverAPeriodOfMonths) {
    ledger_row(2, 27, "FV/0", {{"WYR_TOW", money("9")}}, 1);  // before the period
    // March has no rows: the walk starts with April's first.
    ledger_row(4, 1, "FV/1", {{"WYR_TOW", money("100")}}, 2);
    // A closing stock row: the bytes before "REM-K" are dropped from its number, as the opening
    // stock's sort character is.
    ledger_row(4, 30, "\xe2\x96\xa0REM-K", {{"ZAKUP", money("50")}}, 3);
    ledger_row(5, 31, "FV/2", {{"USLUGI", money("20.20")}}, 4);
    ledger_row(6, 1, "FV/3", {{"WYR_TOW", money("1000")}}, 5);  // after it
    PkpirPeriod q;
    q.DataOd = day(2024, 3, 1);
    q.DataDo = day(2024, 5, 31);
    auto hash = JPKPKPIR_DANE(*books, company(), q, "2024-06-02T10:11:12");
    ASSERT_TRUE(hash.ok()) << hash.error().message;
    ASSERT_EQ(hash->get("pozycje").list().size(), 3u);
    // A date here, whereas the printout's k2 is the day as two-wide text.
    EXPECT_EQ(row(*hash, 0).get("k2").date(), day(2024, 4, 1));
    EXPECT_EQ(row(*hash, 1).get("k3").text(), "REM-K ");
    EXPECT_EQ(row(*hash, 2).get("k2").date(), day(2024, 5, 31));
    EXPECT_EQ(hash->get("LiczbaWierszy").number(), Decimal(3));
    // 100 + 20.20; the 50 of the stock row is a purchase amount and does not count as revenue.
    EXPECT_EQ(hash->get("SumaPrzychodow").number(), money("120.20"));
    // `correction` was left unset, which gives "1".
    EXPECT_EQ(hash->get("CelZlozenia").text(), "1");
    auto xml = JPK_PKPIR(*hash);
    ASSERT_TRUE(xml.ok());
    EXPECT_EQ(joined(validate(*xml, kPkpirSchema)), "") << *xml;
    for (const char* expected : {"<DataOd>2024-03-01</DataOd>", "<DataDo>2024-05-31</DataDo>", "<K_2>2024-04-01</K_2>",
                                 "<K_2>2024-05-31</K_2>"})
        EXPECT_NE(xml->find(expected), std::string::npos) << expected << "\n" << *xml;
    EXPECT_EQ(saft_file_name("JPK_PKPIR_", company(), "2024", 3), "JPK_PKPIR_Alfa_2024_Marzec");
}

// Adds invoices and their lines to the same directory and collects them through InvoiceBooks,
// opened on the base fixture's workspace. Headers and lines are joined by rec_no, so a test passes
// the same number to invoice() and line().
class InvoiceSaft : public BooksSaft {
protected:
    // An April invoice. `rec_no` links its lines and is what a correction names in DOKKORID;
    // `number` is the printed one, so 12 becomes "F-00012/2024". Entries of `extra` are set last
    // and replace the defaults, which is how one test moves an invoice to another company.
    int invoice(int rec_no, int d, int number, const char* buyer, Record extra = {}) {
        Record r{{"DEL", "+"},
                 {"FIRMA", "  1"},
                 {"REC_NO", rec_no},
                 {"MC", " 4"},
                 {"DZIEN", STR(Decimal(d), 2)},
                 {"NUMER", number},
                 {"RACH", "F"},
                 {"NAZWA", buyer},
                 {"ADRES", "Poznań, Długa 1"},
                 {"NR_IDENT", "222-222-22-22"},
                 {"KRAJ", "PL"}};
        for (const auto& [k, v] : extra) r.set(k, v);
        append("FAKTURY", r);
        return rec_no;
    }
    // A line as the invoice screen stores it, its VAT rounded to the grosz.
    void line(int rec_no, const char* what, const char* quantity, const char* price, const char* rate) {
        // The net is rounded first and the tax is taken from the rounded net: 1 x 10.01 at 7 %
        // gives 0.7007, stored as 0.70.
        const Decimal net = (money(quantity) * money(price)).round(2);
        // VAL reads the leading number: "8 " gives 8, and a letter code such as "ZW" gives 0, so
        // such lines are stored with no tax.
        const Decimal percent = VAL(rate);
        append("POZYCJE", {{"DEL", "+"},
                           {"IDENT", invoices::line_ident(rec_no)},
                           {"TOWAR", what},
                           {"ILOSC", money(quantity)},
                           {"JM", "szt"},
                           {"CENA", money(price)},
                           {"WARTOSC", net},
                           {"VAT", rate},
                           {"VATWART", (net * percent / Decimal(100)).round(2)}});
    }
    // Three outcomes: an error, no value for a month without invoices, or the JPK_FA hash. The
    // posting state repeats the company, month and year of SetUp and must stay in step with them.
    Result<std::optional<Record>> collect() {
        ledger::PostingState st;
        st.IDENT_FIR = "  1";
        st.MIESIAC = Month(4);
        st.PARAM_ROK = "2024";
        auto b = invoices::InvoiceBooks::OPENOPER(ws, dir, st);
        EXPECT_TRUE(b.ok()) << (b.ok() ? "" : b.error().message);
        if (!b.ok()) return b.error();
        // Kept in the fixture rather than in a local, so the books stay open after the call; a
        // second collect() replaces them.
        m_invoice_books = std::move(*b);
        return JPK_FA_DANE(*m_invoice_books, company(), "2024-05-02T10:11:12");
    }
    std::unique_ptr<invoices::InvoiceBooks> m_invoice_books;
};

// The i-th invoice of the hash, as a reference into `h`.
const Record& invoice_of(const Record& h, size_t i) { return h.get("Faktury").list().at(i).record(); }

// One invoice with a line for each kind of rate, one that opens with a description line, a
// correction of the first, and one of another company that must be left out. The collected hash is
// checked in detail, then written and validated.
TEST_F(InvoiceSaft, TheMonthsInvoicesWithTheirLinesRatesAndCorrections) {
    invoice(1, 5, 12, "Beta");
    line(1, "Towar A", "2", "100", "23");
    line(1, "dodatkowy opis", "0", "0", "23");  // extends "Towar A"
    line(1, "Towar B", "1", "50", "8 ");
    line(1, "Usługa", "1", "10", "5 ");
    line(1, "Eksport", "1", "30", "0 ");
    line(1, "Poza krajem", "1", "40", "NP");
    line(1, "Odwrotne", "1", "60", "PN");
    line(1, "Zwolnione", "1", "70", "ZW");
    invoice(2, 6, 13, "Gamma");
    // With no line before it to extend, the description stays a line of its own with a zero
    // amount.
    line(2, "opis jako pierwsza pozycja", "0", "0", "23");
    line(2, "Towar C", "1", "10.01", "7 ");
    // A correction of invoice 1, line by line against the same positions
    // (the description line counts as a position): one piece of "Towar A"
    // less, "Towar B" unchanged, one "Usługa" more.
    invoice(3, 20, 14, "Beta", {{"KOREKTA", "T"}, {"DOKKORID", 1}, {"PRZYCZKOR", " zwrot "}});
    // Correction lines store the new state, not the change; the collector takes the original away:
    // 100 - 200 = -100 here, 50 - 50 = 0 for "Towar B" and 20 - 10 = 10 for "Usługa".
    line(3, "Towar A", "1", "100", "23");
    line(3, "opis", "0", "0", "23");
    line(3, "Towar B", "1", "50", "8 ");
    line(3, "Usługa", "2", "10", "5 ");
    invoice(4, 7, 15, "Inna firma", {{"FIRMA", "  2"}});  // another company
    line(4, "x", "1", "1", "23");

    auto collected = collect();
    ASSERT_TRUE(collected.ok()) << collected.error().message;
    ASSERT_TRUE(collected->has_value());
    const Record& h = **collected;
    ASSERT_EQ(h.get("Faktury").list().size(), 3u);
    const Record& f1 = invoice_of(h, 0);
    EXPECT_EQ(f1.get("P_2A").text(), "F-00012/2024");
    EXPECT_EQ(f1.get("P_3D").text(), "Świdnicka 12/3 50-001 Wrocław");
    EXPECT_EQ(f1.get("P_6").date(), day(2024, 4, 5));
    // Taxed rates go in pairs, net in P_13_n and tax in P_14_n: 23 % in 1, 8 % in 2, 5 % in 3.
    EXPECT_EQ(f1.get("P_13_1").number(), money("200"));
    EXPECT_EQ(f1.get("P_14_1").number(), money("46"));
    EXPECT_EQ(f1.get("P_13_2").number(), money("50"));
    EXPECT_EQ(f1.get("P_14_2").number(), money("4"));
    EXPECT_EQ(f1.get("P_13_3").number(), money("10"));
    EXPECT_EQ(f1.get("P_14_3").number(), money("0.5"));
    // The lines without tax each have their own total: rate 0 in P_13_6, NP in P_13_5, PN in
    // P_13_4 and ZW in P_13_7.
    EXPECT_EQ(f1.get("P_13_6").number(), money("30"));
    EXPECT_EQ(f1.get("P_13_5").number(), money("40"));
    EXPECT_EQ(f1.get("P_13_4").number(), money("60"));
    EXPECT_EQ(f1.get("P_13_7").number(), money("70"));
    EXPECT_TRUE(f1.get("P_18").logical());
    EXPECT_TRUE(f1.get("P_19").logical());
    // Net 200 + 50 + 10 + 30 + 40 + 60 + 70 = 460, plus tax 46 + 4 + 0.50 = 50.50.
    EXPECT_EQ(f1.get("P_15").number(), money("510.5"));
    const List& lines1 = f1.get("Pozycje").list();
    // Eight stored lines make seven, as "dodatkowy opis" was joined to the name of the line before
    // it.
    ASSERT_EQ(lines1.size(), 7u);
    EXPECT_EQ(lines1[0].record().get("P_7").text(), "Towar A dodatkowy opis");
    EXPECT_EQ(lines1[0].record().get("P_11").number(), money("200"));
    const Record& f2 = invoice_of(h, 1);
    const List& lines2 = f2.get("Pozycje").list();
    ASSERT_EQ(lines2.size(), 2u);
    EXPECT_EQ(lines2[0].record().get("P_11").number(), Decimal());
    EXPECT_EQ(f2.get("P_14_2").number(), money("0.70"));  // the line's own VAT
    const Record& f3 = invoice_of(h, 2);
    EXPECT_EQ(f3.get("RodzajFaktury").text(), "KOREKTA");
    EXPECT_EQ(f3.get("NrFaKorygowanej").text(), "F-00012/2024");
    EXPECT_EQ(f3.get("PrzyczynaKorekty").text(), "zwrot");
    const List& lines3 = f3.get("Pozycje").list();
    ASSERT_EQ(lines3.size(), 3u);
    EXPECT_EQ(lines3[0].record().get("P_11").number(), money("-100"));  // against line 1
    // An unchanged line is kept with a zero amount, not dropped.
    EXPECT_EQ(lines3[1].record().get("P_11").number(), Decimal());
    EXPECT_EQ(lines3[2].record().get("P_11").number(), money("10"));
    EXPECT_EQ(h.get("FakturaCtrl").record().get("LiczbaFaktur").number(), Decimal(3));
    // 7 + 2 + 3 lines, counted after descriptions are joined.
    EXPECT_EQ(h.get("FakturaWierszCtrl").record().get("LiczbaWierszyFaktur").number(), Decimal(12));

    // The writer gets a copy, so `h` stays as the collector made it.
    Record stored = h;
    auto xml = JPK_FA4(stored);
    ASSERT_TRUE(xml.ok()) << xml.error().message;
    EXPECT_EQ(joined(validate(*xml, kFaSchema)), "") << *xml;
    for (const char* expected : {"<P_13_6>30.00</P_13_6>", "<P_13_7>70.00</P_13_7>", "<P_13_5>40.00</P_13_5>",
                                 "<P_12>zw</P_12>", "<P_14_2>0.70</P_14_2>"})
        EXPECT_NE(xml->find(expected), std::string::npos) << expected << "\n" << *xml;
    EXPECT_EQ(xml->find("<P_14_5>"), std::string::npos);
}

// The file carries each invoice's own figures to the grosz: the VAT of its
// lines, or, when the invoice computes VAT per rate, the rate's net total
// times the rate, rounded; not-subject and reverse-charge lines are marked
// as the schema names them.
TEST_F(InvoiceSaft, TheTaxAndMarksAreTheInvoicesOwn) {
    // One invoice's WARTRANSP with the tax and gross it must lead to; "T" and an empty value both
    // sum the lines' tax, "N" computes it per rate.
    struct Case {
        const char* wartransp;
        const char* tax;
        const char* gross;
    };
    // Three lines of 0.10 at 23 %: 0.02 each, or 0.07 for their 0.30.
    const Case cases[] = {{"T", "0.06", "100.36"}, {"", "0.06", "100.36"}, {"N", "0.07", "100.37"}};
    // Days and numbers rise with i, so the collected invoice at index i belongs to cases[i].
    for (int i = 0; i < 3; ++i) {
        invoice(i + 1, 5 + i, i + 1, "Beta", {{"WARTRANSP", cases[i].wartransp}});
        // line() stores 0.02 of tax per line for all three invoices, so the 0.07 of "N" has to be
        // computed by the collector.
        for (int n = 0; n < 3; ++n) line(i + 1, "Drobiazg", "1", "0.10", "23");
        line(i + 1, "Poza krajem", "1", "40", "NP");
        line(i + 1, "Odwrotne", "1", "60", "PU");
    }
    auto collected = collect();
    ASSERT_TRUE(collected.ok()) << collected.error().message;
    ASSERT_TRUE(collected->has_value());
    Record stored = **collected;
    auto xml = JPK_FA4(stored);
    ASSERT_TRUE(xml.ok()) << xml.error().message;
    EXPECT_EQ(joined(validate(*xml, kFaSchema)), "") << *xml;
    for (int i = 0; i < 3; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.wartransp);
        const Record& f = invoice_of(**collected, static_cast<size_t>(i));
        // Checked in the hash and, for the gross, again in the XML, so that the writer cannot
        // bring in a rounding of its own.
        EXPECT_EQ(f.get("P_14_1").number(), money(c.tax));
        EXPECT_EQ(f.get("P_15").number(), money(c.gross));
        EXPECT_NE(xml->find("<P_15>" + std::string(c.gross) + "</P_15>"), std::string::npos) << *xml;
    }
    for (const char* expected : {"<P_12>np</P_12>", "<P_12>oo</P_12>"})
        EXPECT_NE(xml->find(expected), std::string::npos) << expected << "\n" << *xml;
    // No line here has rate 0, but the codes NP and PU have the numeric value 0; such a mark would
    // mean they were taken for it.
    EXPECT_EQ(xml->find("<P_12>0</P_12>"), std::string::npos) << *xml;
}

TEST_F(InvoiceSaft, AnUnknownRateStopsAndAnEmptyMonthHasNothing) {
    {
        // A month without invoices is a success with no value, not an error.
        auto none = collect();
        ASSERT_TRUE(none.ok());
        EXPECT_FALSE(none->has_value());
    }
    invoice(1, 5, 3, "Beta");
    // No total exists for 3 %, so collecting stops, although JPK_FA_DEKODUJVAT does turn "3" into
    // a mark.
    line(1, "Towar", "1", "100", "3 ");
    auto refused = collect();
    ASSERT_FALSE(refused.ok());
    // The message must let the user find the line: the invoice's full number and the rate, without
    // its padding.
    EXPECT_NE(refused.error().message.find("F-00003/2024"), std::string::npos) << refused.error().message;
    EXPECT_NE(refused.error().message.find("\"3\""), std::string::npos) << refused.error().message;
}

// The first line is reduced by its original, 20 - 10 = 10; the second has no position to be set
// against in invoice 1 and counts whole, 5.
TEST_F(InvoiceSaft, ACorrectionLineWithoutItsCounterpartCountsInFull) {
    invoice(1, 5, 1, "Beta");
    line(1, "Towar", "1", "10", "23");
    invoice(2, 9, 2, "Beta", {{"KOREKTA", "T"}, {"DOKKORID", 1}});
    line(2, "Towar", "2", "10", "23");
    line(2, "Nowa pozycja", "1", "5", "23");
    auto collected = collect();
    ASSERT_TRUE(collected.ok() && collected->has_value());
    const List& lines = invoice_of(**collected, 1).get("Pozycje").list();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].record().get("P_11").number(), money("10"));
    EXPECT_EQ(lines[1].record().get("P_11").number(), money("5"));
    // Net 10 + 5, tax (4.60 - 2.30) + 1.15 = 3.45, together 18.45.
    EXPECT_EQ(invoice_of(**collected, 1).get("P_15").number(), money("18.45"));
}

// Numeric codes lose their padding, and unknown or empty ones give an empty mark. NP, PN and PU
// all give "zw" here, while the JPK_FA document marks such lines "np" and "oo"; do not take the
// document's marks from this function.
TEST(JpkFaRates, DecodedMarks) {
    const std::pair<const char*, const char*> cases[] = {
        {"23", "23"}, {"22", "22"}, {"8 ", "8"},  {"7", "7"},   {"5", "5"}, {"3", "3"}, {"0 ", "0"},
        {"ZW", "zw"}, {"NP", "zw"}, {"PN", "zw"}, {"PU", "zw"}, {"X", ""},  {"", ""}};
    for (const auto& [code, mark] : cases) EXPECT_EQ(JPK_FA_DEKODUJVAT(code), mark) << code;
}

TEST(VatSummary, EveryBoxOnEveryRowAndTheirSums) {
    // Each row holds just some boxes, keyed "K_nn" as in the register's data; the two sales rows
    // share K_19, so their amounts must be added.
    Record h{{"sprzedaz", Value(List{Value(Record{{"K_19", money("100")}, {"K_20", money("23")}}),
                                     Value(Record{{"K_19", money("0.01")}, {"K_13", money("5")}})})},
             {"zakup", Value(List{Value(Record{{"K_45", money("10")}, {"K_46", money("2.3")}})})}};
    auto data = vat_summary_data(h);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->get("SP_19").number(), money("100.01"));
    EXPECT_EQ(data->get("SP_20").number(), money("23"));
    EXPECT_EQ(data->get("SP_13").number(), money("5"));
    EXPECT_EQ(data->get("SP_46").number(), money("2.3"));
    // No row has K_39, and its sum is still present, as zero.
    EXPECT_EQ(data->get("SP_39").number(), Decimal());
    const Record& second = data->get("sprzedaz").list()[1].record();
    // Boxes missing from a row are filled in on the row itself, so a template can refer to them on
    // each row.
    EXPECT_TRUE(second.has("K_10") && second.has("K_39"));
    EXPECT_FALSE(vat_summary_data(Record{{"sprzedaz", Value(List{})}, {"zakup", Value(List{})}}).has_value());

    // Both templates print the sums, the long one the rows as well.
    TVX_NEEDS_PDFTOTEXT();
    // The templates also need heading values that the summary does not supply; they are set on a
    // copy.
    Record values = *data;
    values.set("miesiac", Value("Kwiecień"));
    values.set("rok", Value("2024"));
    values.set("firma", Value("Alfa - 1111111111"));
    values.set("uzytkownik", Value("Biuro"));
    // A copy of the list: the document number is added to its first row, and the list must be put
    // back to reach `values`.
    List sales = values.get("sprzedaz").list();
    sales[0].record().set("DowodSprzedazy", Value("FV/77"));
    values.set("sprzedaz", Value(std::move(sales)));
    for (const char* frf : {"infovats.frf", "infovat.frf"}) {
        SCOPED_TRACE(frf);
        const std::string text = report::test::rendered_text(fs::path(TVX_SOURCE_DIR) / "frf" / frf, values);
        // The printout uses a decimal comma and two places, so 2.3 appears as "2,30".
        for (const char* expected : {"za miesiąc Kwiecień 2024", "Alfa - 1111111111", "100,01", "2,30", "K_50"})
            EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
        // The document number belongs to a row, so it is looked for in the long template alone.
        if (std::string(frf) == "infovat.frf") {
            EXPECT_NE(text.find("FV/77"), std::string::npos) << text;
        }
    }
}

// The ledger printout, JPK_PKPIR and JPK_FA with every read failing in
// turn: the whole result or an error, never a row twice or one left out.
TEST_F(InvoiceSaft, AFailedReadIsAnErrorInEveryBuilderOfTheBooks) {
    // Days run from 1 to 28 and then start over, so some days hold two rows: i = 1 and i = 29 both
    // fall on the 2nd. A row repeated or skipped among equal dates would show in the dump.
    for (int i = 1; i <= 40; ++i) {
        ledger_row(4, 1 + i % 28, "FV/" + std::to_string(i), {{"WYR_TOW", money("10")}}, i);
        invoice(i, 1 + i % 28, i, "Beta");
        line(i, "Towar", "1", "10", "23");
        line(i, "Usługa", "2", "5", "8 ");
    }
    // Read before the probes start, so its own reads are not among those made to fail.
    const ledger::RecordCompany c = company();
    // Makes each run start from closed tables, so that it reads the files again. The invoice books
    // are released before the workspace they use is closed, and Books is rebuilt last.
    auto fresh = [&] {
        m_invoice_books.reset();
        ws.close_all();
        books.emplace(ws, dir, ctx);
    };
    using dbf::testing::dump;
    // The whole result is returned as text for comparison between runs. TRY passes a read error
    // out of the lambda, and a result without rows gives "", which differs from the full dump.
    dbf::testing::probe_reads("RIZUZI16LICZ", [&]() -> Result<std::string> {
        fresh();
        auto d = TRY(books::RIZUZI16LICZ(*books));
        return d ? dump(Value(*d)) : "";
    });
    PkpirPeriod q;
    q.DataOd = day(2024, 4, 1);
    q.DataDo = day(2024, 4, 30);
    dbf::testing::probe_reads("JPKPKPIR_DANE", [&]() -> Result<std::string> {
        fresh();
        return dump(Value(TRY(JPKPKPIR_DANE(*books, c, q, "2024-05-02T10:11:12"))));
    });
    // The invoice books are opened inside the probed function, so failures while opening are
    // covered along with those of the collecting.
    dbf::testing::probe_reads("JPK_FA_DANE", [&]() -> Result<std::string> {
        fresh();
        ledger::PostingState st;
        st.IDENT_FIR = "  1";
        st.MIESIAC = Month(4);
        st.PARAM_ROK = "2024";
        m_invoice_books = TRY(invoices::InvoiceBooks::OPENOPER(ws, dir, st));
        auto d = TRY(JPK_FA_DANE(*m_invoice_books, c, "2024-05-02T10:11:12"));
        return d ? dump(Value(*d)) : "";
    });
}

}  // namespace
}  // namespace tvx::jpk::testing
