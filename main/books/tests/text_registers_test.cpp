// The wide text printouts: the pages of a member, the structure shares,
// the ledger's folio sums, SPIGIEL's quantities and the whole output of
// each member on one small fixture against golden files.
#include "books/text_registers.h"

#include <fstream>
#include <sstream>

#include "base/tests/testing.h"
#include "books/tests/fixture.h"

namespace tvx::books {
namespace {

namespace fs = std::filesystem;
using testing::day;
using testing::money;

// Resolves a golden file's name inside the source tree, so the expected texts are the ones kept
// beside the tests.
fs::path golden(const std::string& name) { return fs::path(TVX_SOURCE_DIR) / "main/books/tests/data" / name; }

// Ends each line with a newline, the last one too, so a golden file has to end with a newline as
// well.
std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

void expect_golden(const std::string& name, const std::vector<std::string>& lines) {
    tvx::testing::expect_golden(golden(name), joined(lines));
}

// Counts lines, not occurrences: a page number printed on both halves of one line counts once. The
// comparison yields 0 or 1, which is added directly.
size_t count_of(const std::vector<std::string>& lines, std::string_view text) {
    size_t n = 0;
    for (const std::string& l : lines) n += l.find(text) != std::string::npos;
    return n;
}

// Fixture for the register printouts: it builds the wide header and turns an item number into the
// matching data request. Tests pass the resulting record to register_lines under the same item
// number.
class TextRegistersTest : public testing::RegisterBooksTest {
protected:
    void SetUp() override {
        // The base set-up comes first, because the lines below copy its header into the wide one.
        RegisterBooksTest::SetUp();
        wide.symbol = "**";
        wide.description = "WSZYSTKIE REJESTRY RAZEM";
        wide.company = header.company;
        wide.user_label = header.user_label;
        wide.month = Month(3);
        wide.year = "2024";
        wide.structure = header.structure;
    }
    // Fetches the data of a purchase register. Item 1 asks for assets, 2 for other purchases, 3
    // and 7 for all purchases; 3 adds the settlements and 7 keeps the EU rows only. A failure is
    // reported and gives an empty record.
    Record purchases(int item, RegisterOptions o = {}) {
        PurchaseRequest rq;
        rq.printout = item;
        rq.kind = item == 1 ? PurchaseKind::Assets : item == 2 ? PurchaseKind::Other : PurchaseKind::All;
        rq.options = o;
        rq.settlements = item == 3;
        rq.only_eu = item == 7;
        auto d = REJVAT_ZAK_DANE(*books, rq, header);
        EXPECT_TRUE(d.ok()) << (d.ok() ? "" : d.error().message);
        return d.ok() ? *d : Record{};
    }
    // Item 5 is the ordinary sales register, request 1; any other item asks for the corrections,
    // request 2.
    Record sales(int item, RegisterOptions o = {}) {
        SalesRequest rq;
        rq.printout = item == 5 ? 1 : 2;
        rq.options = o;
        auto d = REJVAT_SP_DANE(*books, rq, header);
        EXPECT_TRUE(d.ok()) << (d.ok() ? "" : d.error().message);
        return d.ok() ? *d : Record{};
    }

    WideHeader wide;
};

// One hundred rows that take exactly one line each: the numbers fit in the seven characters of
// their column and ZAPLATA "1" keeps the "do zaplaty" line away. Only then does the count of rows
// equal the count of data lines.
TEST_F(TextRegistersTest, APageGroupHoldsTheLinesLeftByItsHeading) {
    for (int i = 1; i <= 100; ++i)
        purchase({{"NUMER", "F/" + std::to_string(i)},
                  {"WART22", money("10")},
                  {"VAT22", money("2.3")},
                  {"SP22", "P"},
                  {"ZOM22", "O"},
                  {"ZAPLATA", "1"}});
    const RegisterOptions o;
    const std::vector<std::string> lines = register_lines(2, purchases(2, o), o, wide, 60);
    // 60 - 13 = 47 data lines a page: pages 1 and 2 full, page 3 with 6.
    EXPECT_EQ(count_of(lines, "str. 1"), 1u);
    EXPECT_EQ(count_of(lines, "str. 3"), 1u);
    EXPECT_EQ(count_of(lines, "str. 4"), 0u);
    // One counter for each page: the register's title opens a new one, and each framed line with a
    // document number raises the last one.
    std::vector<size_t> per_page;
    for (const std::string& l : lines) {
        if (l.find("REJESTR ZAKUPU - POZOSTALE ZAKUPY") != std::string::npos) per_page.push_back(0);
        else if (!per_page.empty() && l.rfind("│", 0) == 0 && l.find("F/") != std::string::npos) ++per_page.back();
    }
    EXPECT_EQ(per_page, (std::vector<size_t>{47, 47, 6}));
    // A footer is printed when the next page begins, so three pages have two. The last page ends
    // with the totals and the user line, whose caption is spelled with Polish letters and is not
    // counted here.
    EXPECT_EQ(count_of(lines, "Uzytkownik programu komputerowego Biuro"), 2u) << "the two page footers";
    EXPECT_EQ(lines.back(), "Użytkownik programu komputerowego: Biuro");
    for (const std::string& l : lines) EXPECT_LE(utf8::length(l), 253u) << l;
}

// Covers a single group, rounding that already fits, rounding that does not, and no sales at all.
// In the third case three equal groups give 33.33 each, 99.99 together, and the missing 0.01 goes
// to the first group that is not zero.
TEST_F(TextRegistersTest, StructureSharesAddUpToAHundred) {
    struct Case {
        std::vector<std::string> groups, shares;
    } cases[] = {
        {{"500", "0", "0"}, {"100.00", "0.00", "0.00"}},
        {{"100", "200", "0"}, {"33.33", "66.67", "0.00"}},
        {{"0", "1", "1", "1"}, {"0.00", "33.34", "33.33", "33.33"}},
        {{"0", "0"}, {"0.00", "0.00"}},
    };
    for (const Case& c : cases) {
        std::vector<Decimal> g;
        for (const auto& t : c.groups) g.push_back(money(t));
        std::vector<std::string> got;
        for (const Decimal& d : structure_shares(g)) got.push_back(d.to_string(2));
        // The second group serves as the label of a failed case, so each case needs at least two
        // groups.
        EXPECT_EQ(got, c.shares) << c.groups[1];
    }
}

// Three rows with 100, 200 and 300 on pages of two rows. The rows are built by hand, so both the
// printed keys and their summed twins ending in "s" have to be set.
TEST_F(TextRegistersTest, TheLedgerCarriesItsFolioSumsAcrossPages) {
    List rows;
    for (int i = 1; i <= 3; ++i) {
        Record r;
        r.set("k1", Value(Decimal(i)));
        r.set("k2", Value(" 5"));
        r.set("k3", Value("FV/" + std::to_string(i)));
        r.set("k7", Value(Decimal(100 * i)));
        r.set("k7s", Value(Decimal(100 * i)));
        r.set("k9", Value(Decimal(100 * i)));
        r.set("k9s", Value(Decimal(100 * i)));
        rows.push_back(Value(std::move(r)));
    }
    // 20 - 18 leaves 2 rows a page.
    const std::vector<std::string> lines = RIZUZI13_lines(rows, wide, 20);
    // Collects the column 7 amount from each sum line. The right half starts at column 131, and
    // its frame, the five characters of the ordinal and the next bar take seven more, so the
    // amount begins at 138.
    std::vector<std::string> sums;
    for (const std::string& l : lines)
        for (std::string_view caption : {"Suma folio", "Przen. z folio", "Razem"})
            if (ALLTRIM(LEFT(l, 130)).ends_with(caption)) sums.push_back(ALLTRIM(SUBSTR(l, 131 + 7, 10)));
    // Page 1 sums 100 + 200 = 300 with nothing carried over. Page 2 has 300 of its own, carries
    // 300 and reaches 600.
    EXPECT_EQ(sums, (std::vector<std::string>{"300,00", "", "300,00", "300,00", "300,00", "600,00"}));
    EXPECT_EQ(count_of(lines, "str. 2"), 1u);
    // The right half, printed alone from column 131, keeps its frame; its
    // sum lines have their bars where the rows have theirs.
    auto bars = [](const std::string& line) {
        // Gathers the character positions of the vertical bars from column 130, counted from zero.
        // utf8::next moves on by a whole character, so the bytes of Polish letters and frame signs
        // do not shift the columns.
        std::vector<size_t> at;
        size_t pos = 0;
        for (size_t column = 0; pos < line.size(); ++column)
            if (utf8::next(line, pos) == U'│' && column >= 130) at.push_back(column);
        return at;
    };
    std::vector<size_t> row_bars;
    for (const std::string& l : lines)
        if (l.find("FV/1") != std::string::npos) row_bars = bars(l);
    // Without this check a missing row would make front() read an empty vector.
    ASSERT_FALSE(row_bars.empty());
    EXPECT_EQ(row_bars.front(), 130u) << "the right half starts with its frame";
    for (const std::string& l : lines) {
        // Both halves are 130 characters wide, so sum lines, rules and titles must have the full
        // 260 as well as the rows.
        EXPECT_EQ(utf8::length(l), 260u) << l;
        if (ALLTRIM(LEFT(l, 130)).ends_with("Razem")) {
            EXPECT_EQ(bars(l), row_bars) << l;
        }
    }
}

// Gross 1000 + 230 less the 200 paid leaves 1030, whether the total column shows net ("N") or
// gross ("B"). With Z "N" no such line may appear.
TEST_F(TextRegistersTest, WhatIsLeftToPayIsTheGrossLessWhatWasPaid) {
    purchase({{"NUMER", "FV/1"},
              {"WART22", money("1000")},
              {"VAT22", money("230")},
              {"SP22", "P"},
              {"ZOM22", "O"},
              {"KWOTA", money("200")},
              {"ZAPLATA", "3"}});
    // Expected count for each pair of options: 2 is the line under the row and the month's sum at
    // the end.
    struct Case {
        const char *Z, *S;
        size_t lines;  // the row's line and the month's
    } cases[] = {{"W", "N", 2}, {"W", "B", 2}, {"N", "N", 0}, {"N", "B", 0}};
    for (const Case& c : cases) {
        RegisterOptions o;
        o.Z = c.Z;
        o.S = c.S;
        const auto lines = register_lines(2, purchases(2, o), o, wide, 60);
        EXPECT_EQ(count_of(lines, "do zaplaty 1 030,00"), c.lines) << c.Z << c.S;
        // The same count without the amount shows that no line prints a different sum left to pay.
        EXPECT_EQ(count_of(lines, "do zaplaty"), c.lines) << c.Z << c.S;
    }
}

// A whole number loses its decimal point too, and zero prints as nothing.
TEST_F(TextRegistersTest, AQuantityDropsItsTrailingZeros) {
    const std::pair<const char*, const char*> cases[] = {
        {"12.500", "12.5"}, {"12.000", "12"}, {"0.125", "0.125"}, {"0", ""}};
    for (const auto& [q, text] : cases) EXPECT_EQ(quantity_text(money(q)), text) << q;
}

// Runs each register, and then the ledger, over one small set of rows and compares the full text.
// A change of any width, caption or order shows up as a difference from the golden file.
TEST_F(TextRegistersTest, EachMemberPrintsItsGoldenLines) {
    // Adds the document's own date, 4 March 2024, to a row. Day and month are padded to two
    // characters as in the tables.
    auto dated = [](Record r) {
        r.set("ROKS", Value("2024"));
        r.set("MCS", Value(" 3"));
        r.set("DZIENS", Value(" 4"));
        return r;
    };
    // The number has 17 characters and the column seven, so the golden texts also cover a number
    // continued on lines of its own.
    purchase(dated({{"NUMER", "FV/2024/03/000123"},
                    {"WART22", money("1000")},
                    {"VAT22", money("230")},
                    {"SP22", "P"},
                    {"ZOM22", "M"},
                    {"KWOTA", money("200")},
                    {"NR_IDENT", "6790001122"}}));
    purchase(dated({{"NUMER", "R/7"},
                    {"RACH", "R"},
                    {"WART07", money("100")},
                    {"VAT07", money("8")},
                    {"SP07", "P"},
                    {"ZOM07", "O"},
                    {"ZAPLATA", "1"}}));
    purchase(dated({{"NUMER", "ST/1"},
                    {"WART22", money("5000")},
                    {"VAT22", money("1150")},
                    {"SP22", "S"},
                    {"ZOM22", "O"},
                    {"ZAPLATA", "1"}}));
    purchase(dated({{"NUMER", "WNT/1"},
                    {"SEK_CV7", "WT"},
                    {"WART22", money("300")},
                    {"VAT22", money("69")},
                    {"SP22", "P"},
                    {"ZOM22", "O"},
                    {"ZAPLATA", "1"}}));
    sale(dated({{"NUMER", "FS/1"}, {"WART22", money("2000")}, {"VAT22", money("460")}, {"TRESC", "SPRZEDAZ TOWARU"}}));
    sale(dated({{"NUMER", "FS/2"}, {"WART07", money("1000")}, {"VAT07", money("80")}}));
    sale(dated({{"NUMER", "KOR/1"}, {"KOREKTA", "T"}, {"WART22", money("-100")}, {"VAT22", money("-23")}}));
    // A sale entered without its sale date prints that column blank.
    sale({{"NUMER", "FS/3"}, {"WARTZW", money("50")}});
    RegisterOptions o;
    // The golden file is named after the member's routine, so the register items do not share one.
    for (int item : {1, 2, 3, 7}) {
        const auto lines = register_lines(item, purchases(item, o), o, wide, 60);
        // Checked on its own, so that a member printing nothing is reported by its item number.
        EXPECT_FALSE(lines.empty()) << item;
        expect_golden("text_" + register_member(item).routine + ".txt", lines);
    }
    for (int item : {5, 6}) {
        const auto lines = register_lines(item, sales(item, o), o, wide, 60);
        EXPECT_FALSE(lines.empty()) << item;
        expect_golden("text_" + register_member(item).routine + ".txt", lines);
    }

    // The ledger is read from OPER and not from the register tables, so it gets its own two rows:
    // a sale and a closing stock-taking.
    append("OPER", {{"DEL", "+"},
                    {"FIRMA", "  1"},
                    {"MC", " 3"},
                    {"DZIEN", " 5"},
                    {"LP", 1},
                    {"NUMER", "FS/1"},
                    {"NAZWA", "KLIENT"},
                    {"TRESC", "SPRZEDAZ"},
                    {"WYR_TOW", money("2000")}});
    // The number begins with the marker sign that ledger_rows has to cut off.
    append("OPER", {{"DEL", "+"},
                    {"FIRMA", "  1"},
                    {"MC", " 3"},
                    {"DZIEN", "31"},
                    {"LP", 2},
                    {"NUMER", "■REM-K"},
                    {"TRESC", "REMANENT"},
                    {"ZAKUP", money("700")}});
    auto rows = ledger_rows(*books, Month(3));
    ASSERT_TRUE(rows.ok()) << rows.error().message;
    ASSERT_EQ(rows->size(), 2u);
    // The marker is gone and one blank is added behind the number.
    EXPECT_EQ((*rows)[1].record().get("k3").text(), "REM-K ");
    EXPECT_EQ((*rows)[1].record().get("k10s").number(), Decimal()) << "stock-taking is not summed";
    expect_golden("text_RIZUZI13.txt", RIZUZI13_lines(*rows, wide, 60));
}

// Two contractors and four invoices, one of them outside the dates. BETA is entered before ALFA,
// so the order of the printout cannot come from the order of entry.
TEST_F(TextRegistersTest, InvoiceLinesByContractor) {
    for (std::string_view alias : {"faktury", "pozycje"})
        ASSERT_TRUE(data::DBFUTWORZTABELE(alias, dir / (std::string(alias) + ".dbf")).ok());
    // Adds an invoice header. rec_no ties it to its lines: they repeat it in IDENT.
    auto invoice = [&](int rec_no, int number, const char* month, const char* d, const char* name) {
        append("FAKTURY", {{"DEL", "+"},
                           {"FIRMA", "  1"},
                           {"REC_NO", rec_no},
                           {"MC", month},
                           {"DZIEN", d},
                           {"NUMER", number},
                           {"RACH", "F"},
                           {"NAZWA", name},
                           {"ADRES", "KRAKÓW, UL. DŁUGA 5"}});
    };
    auto line = [&](int rec_no, const char* product, const char* quantity, const char* price, const char* value,
                    const char* rate) {
        // IDENT is the record number right-aligned to eight characters, the form in which
        // SPIGIEL_lines looks the lines up.
        append("POZYCJE", {{"DEL", "+"},
                           {"IDENT", STR(Decimal(rec_no), 8)},
                           {"TOWAR", product},
                           {"ILOSC", money(quantity)},
                           {"CENA", money(price)},
                           {"WARTOSC", money(value)},
                           {"VAT", rate}});
    };
    invoice(1, 7, " 3", " 4", "BETA SP. Z O.O.");
    line(1, "ŚRUBY M8", "12.500", "0.99", "12.38", "23");
    line(1, "NAKRĘTKI", "12.000", "0.10", "1.20", "8");
    // One line only, so this invoice gets no total of its own; its 100.00 x 1.23 = 123.00 brings
    // BETA to 16.53 + 123.00 = 139.53.
    invoice(2, 9, " 3", "20", "BETA SP. Z O.O.");
    line(2, "USŁUGA MONTAŻU", "1", "100.00", "100.00", "23");
    // 20.00 x 1.23 = 24.60, which makes the grand total 139.53 + 24.60 = 164.13.
    invoice(3, 8, " 3", "10", "ALFA");
    line(3, "KLUCZ", "2", "10.00", "20.00", "23");
    invoice(4, 10, " 5", " 2", "ALFA");  // after the range
    line(4, "KLUCZ", "1", "10.00", "10.00", "23");
    // An empty lower bound and forty letters Z as the upper one let both contractors through.
    auto lines =
        SPIGIEL_lines(*books, InvoiceRange{day(2024, 1, 1), day(2024, 3, 31), "", REPLICATE("Z", 40)}, "Biuro");
    ASSERT_TRUE(lines.ok()) << lines.error().message;
    const std::string text = joined(*lines);
    // 12.38 x 1.23 = 15.2274 and 1.20 x 1.08 = 1.296: each rounded before the sum 15.23 + 1.30.
    EXPECT_NE(text.find("R a z e m   f a k t u r a 16,53"), std::string::npos) << text;
    EXPECT_NE(text.find("R A Z E M   K O N T R A H E N T 139,53"), std::string::npos) << text;
    EXPECT_NE(text.find("O G Ó Ł E M 164,13"), std::string::npos) << text;
    EXPECT_LT(text.find("ALFA"), text.find("BETA")) << "contractors in order";
    EXPECT_EQ(text.find("2024.05.02"), std::string::npos) << "outside the range";
    expect_golden("text_SPIGIEL.txt", *lines);
    // Only the contractors from "B" on.
    auto from_b = SPIGIEL_lines(*books, InvoiceRange{day(2024, 1, 1), day(2024, 3, 31), "B", ""}, "Biuro");
    ASSERT_TRUE(from_b.ok());
    EXPECT_EQ(joined(*from_b).find("ALFA"), std::string::npos);
}

}  // namespace
}  // namespace tvx::books
