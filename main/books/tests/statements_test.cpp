// The statements with contractors: the turnover groups, filters and
// orders; the unpaid documents with their sums and the statement's lines.
#include "books/statements.h"

#include "books/tests/fixture.h"

namespace tvx::books {
namespace {

using testing::day;
using testing::money;

// Fixture that writes raw rows into the ledger table OPER and the sales table REJS and runs
// turnover requests over them. The rows bypass the entry code, so the helpers must supply the key
// fields in their stored, padded form themselves.
class StatementsTest : public testing::BooksTest {
protected:
    // Adds one ledger row. Month and day are right-aligned to two characters, so March is stored
    // as " 3", and the company is three characters wide; a differently padded value would not
    // match the table's keys.
    void ledger_row(int month, int day_, std::string number, std::string name, std::string nip, std::string revenue,
                    std::string expense = "0") {
        append("OPER", Record{{"DEL", "+"},
                              {"FIRMA", "  1"},
                              {"MC", STR(Decimal(month), 2)},
                              {"DZIEN", STR(Decimal(day_), 2)},
                              {"NUMER", number},
                              {"NAZWA", name},
                              {"NR_IDENT", nip},
                              {"WYR_TOW", money(revenue)},
                              {"WYDATKI", money(expense)},
                              {"TRESC", "Sprzedaż towarów"}});
    }
    // Adds one sales row with its net and VAT in the WART22 and VAT22 pair. KOLUMNA is set to 7,
    // the column that the turnover rows are expected to show in kol.
    void sales_row(int month, int day_, std::string number, std::string name, std::string nip, std::string net,
                   std::string vat) {
        append("REJS", Record{{"DEL", "+"},
                              {"FIRMA", "  1"},
                              {"MC", STR(Decimal(month), 2)},
                              {"DZIEN", STR(Decimal(day_), 2)},
                              {"NUMER", number},
                              {"NAZWA", name},
                              {"NR_IDENT", nip},
                              {"WART22", money(net)},
                              {"VAT22", money(vat)},
                              {"KOLUMNA", "7"}});
    }
    // Runs a request over the whole of 2024. A failure is reported with its message and gives an
    // empty vector, so the caller's size assertion stops the test before any row is indexed.
    std::vector<TurnoverRow> turnover(TurnoverKind kind, std::string filter, Grouping g = Grouping::Contractor) {
        TurnoverRequest rq;
        rq.kind = kind;
        rq.filter = std::move(filter);
        rq.from = day(2024, 1, 1);
        rq.to = day(2024, 12, 31);
        rq.grouping = g;
        auto rows = turnover_rows(*books, rq);
        EXPECT_TRUE(rows.ok()) << (rows.ok() ? "" : rows.error().message);
        return rows.ok() ? *rows : std::vector<TurnoverRow>{};
    }
};

// Three rows share one name, but only the sales row has a NIP, so it must form a group of its own.
// The rows are entered out of date order to show that the sorting is done by the turnover code.
TEST_F(StatementsTest, TurnoverGroupsByNipOrName) {
    ledger_row(3, 5, "F/1", "ALFA SERWIS", "", "100");
    ledger_row(2, 1, "F/0", "ALFA SERWIS", "", "50");
    sales_row(4, 2, "S/1", "ALFA SERWIS", "123-456-78-90", "1000", "230");
    // No name and no NIP: the row is expected under the key "1" taken from its number. The revenue
    // of -10 must come out as zero while the 700 of expense stays.
    ledger_row(5, 1, "1REM-P", "", "", "-10", "700");
    ledger_row(6, 1, "B/1", "BETA", "", "1");

    const auto all = turnover(TurnoverKind::ByName, "");
    // Fatal on purpose, since the checks below index up to all[4].
    ASSERT_EQ(all.size(), 5u);
    // Contractors by name, each by kind and date; the stock-taking row under its marker.
    EXPECT_EQ(all[0].klucz, "1");
    EXPECT_EQ(all[0].nr_dok, "REM-P");
    EXPECT_EQ(all[0].np, Decimal()) << "a stock-taking revenue counts only when positive";
    EXPECT_EQ(all[0].nr, money("700"));
    EXPECT_EQ(all[1].klucz, "ALFA SERWIS");
    EXPECT_EQ(all[1].nr_dok, "F/0");
    EXPECT_EQ(all[2].nr_dok, "F/1");
    EXPECT_EQ(all[2].kol, "7");
    // The NIP was entered with dashes; the key holds its ten digits alone.
    EXPECT_EQ(all[3].klucz, "1234567890") << "the sales row is its own group, keyed by its NIP";
    EXPECT_EQ(all[3].np, money("1000"));
    // 1230 is the net 1000 plus the VAT 230.
    EXPECT_EQ(all[3].bp, money("1230"));
    EXPECT_EQ(all[3].rodzaj, 2);
    EXPECT_EQ(all[4].nazwa, "BETA");

    // The lower-case filter must find two ledger rows and one sales row of ALFA SERWIS.
    const auto serw = turnover(TurnoverKind::ByName, "serw");
    EXPECT_EQ(serw.size(), 3u) << "the name filter in any letter case";
    // A filter without dashes has to match a NIP stored with them.
    const auto by_nip = turnover(TurnoverKind::ByNip, "1234567890");
    ASSERT_EQ(by_nip.size(), 1u);
    EXPECT_EQ(by_nip[0].nr_dok, "S/1");

    // Grouped by kind, the ledger rows (1) come before the sales row (2).
    const auto by_kind = turnover(TurnoverKind::ByName, "serw", Grouping::Kind);
    ASSERT_EQ(by_kind.size(), 3u);
    EXPECT_EQ(by_kind[0].rodzaj, 1);
    EXPECT_EQ(by_kind[1].rodzaj, 1);
    EXPECT_EQ(by_kind[2].rodzaj, 2);

    // March alone leaves one document, F/1 of 5 March for 100, so the list has one position and
    // the total line must show 100,00.
    TurnoverRequest rq;
    rq.from = day(2024, 3, 1);
    rq.to = day(2024, 3, 31);
    rq.kind = TurnoverKind::ByName;
    const Record data = *OBROTY_DANE(*books, rq, "ALFA SP. J.", "111-111-11-11");
    EXPECT_EQ(data.get("pozycje").list().size(), 1u);
    EXPECT_EQ(data.get("rodzaj").number(), Decimal(2));
    const auto text = OBROTY_TEKST(data);
    EXPECT_NE(text[0].find("(Filtr: )  za okres od  2024.03.01  do  2024.03.31"), std::string::npos) << text[0];
    // Stays false when no line starts with the spaced-out caption, so a missing total line fails
    // the test just as a wrong sum does.
    bool total = false;
    for (const auto& l : text) {
        // The limit is in characters, not bytes: Polish letters take two bytes each in UTF-8 and
        // would make correct lines look too long.
        EXPECT_LE(utf8::length(l), 121u) << l;
        if (l.rfind("O g ó ł e m", 0) == 0) total = l.find("100,00") != std::string::npos;
    }
    EXPECT_TRUE(total);
}

// Two purchases: FZ/1 for 1000 with 400 paid, and FZ/2 for 50 paid in full. The first must count
// as unpaid with 600 left, the second as paid.
TEST_F(StatementsTest, UnpaidDocumentsAndTheirStatement) {
    // The settlement rows carry only the NIP; the contractor's name in the result comes from here.
    append("KONTR", Record{{"DEL", "+"}, {"FIRMA", "  1"}, {"NAZWA", "HURTOWNIA BETA"}, {"NR_IDENT", "1234567890"}});
    // The payment was entered before its invoice; the key takes the invoice's number and dates.
    rozr("ZZ", "1234567890", "FZ/1", "400", day(2024, 3, 20));
    const uint32_t fz = rozr("FZ", "1234567890", "FZ/1", "1000", day(2024, 3, 1), day(2024, 3, 31), 30);
    // Gives the stored invoice a document number that differs from its settlement number FZ/1. The
    // record is positioned and locked before the write, and flushed before the lock is released.
    ASSERT_TRUE(table("ROZR").go_to(fz).ok());
    ASSERT_TRUE(table("ROZR").lock_record(fz));
    ASSERT_TRUE(table("ROZR").put("NRDOK", Value("FZ/1/2024")).ok());
    ASSERT_TRUE(table("ROZR").flush().ok());
    table("ROZR").unlock_all();
    rozr("FZ", "1234567890", "FZ/2", "50", day(2024, 4, 1));
    rozr("ZZ", "1234567890", "FZ/2", "50", day(2024, 4, 2));

    UnpaidCriteria c;
    c.side = SideFilter::Purchases;
    const auto unpaid = *unpaid_documents(*books, c);
    ASSERT_EQ(unpaid.size(), 1u);
    EXPECT_EQ(unpaid[0].NAZWA, "HURTOWNIA BETA");
    EXPECT_EQ(unpaid[0].NRDOK, "FZ/1/2024");
    EXPECT_EQ(unpaid[0].WTERMINIE, day(2024, 3, 31));
    // The payment was entered as 400 and is shown as a correction of -400, so what is left is 1000
    // - 400 = 600.
    EXPECT_EQ(unpaid[0].DOZAPLATY, money("1000"));
    EXPECT_EQ(unpaid[0].KWOTAKOR, money("-400"));
    EXPECT_EQ(unpaid[0].left(), money("600"));
    // The same criteria object is changed step by step from here on, so each query depends on the
    // settings made above it.
    c.paid = PaidFilter::Paid;
    ASSERT_EQ(unpaid_documents(*books, c)->size(), 1u);
    EXPECT_EQ((*unpaid_documents(*books, c))[0].WYR, "2024-FZ/2");
    // Both documents are purchases, so the sales side has nothing, paid or not.
    c.side = SideFilter::Sales;
    EXPECT_TRUE(unpaid_documents(*books, c)->empty());
    c.side = SideFilter::Both;
    c.paid = PaidFilter::Both;
    const auto both = *unpaid_documents(*books, c);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(c.text(), ":Wszyscy kontrahenci:Zaplacone i niezaplacone:Sprzedaz i zakupy");

    ReportHeader h{"ALFA", "Biuro", day(2024, 5, 1)};
    // True when some line begins with the given text; rfind with position 0 tests the start of the
    // line only.
    auto has = [](const std::vector<std::string>& lines, std::string_view start) {
        for (const auto& l : lines)
            if (l.rfind(start, 0) == 0) return true;
        return false;
    };
    const auto one = unpaid_statement(unpaid, c, h, 60);
    EXPECT_EQ(one[0], "NIEZAPŁACONE WG KONTRAHENTA na dzień 2024.05.01   FIRMA: ALFA");
    EXPECT_FALSE(has(one, "RAZEM kontrahent")) << "one document has no contractor total";
    EXPECT_TRUE(has(one, "RAZEM zestawienie"));
    // The first document's line stands after five heading lines; a change in the heading's height
    // moves this index.
    const std::string doc = one[5];
    EXPECT_NE(doc.find("     1 000,00       -400,00        600,00"), std::string::npos) << doc;
    // Two documents of one contractor are enough to bring out the contractor's total, which the
    // statement with one document lacks.
    const auto two = unpaid_statement(both, c, h, 60);
    EXPECT_TRUE(has(two, "RAZEM kontrahent ==========>"));
    for (const auto& l : two) EXPECT_LE(utf8::length(l), 129u) << l;
    EXPECT_EQ(two.back(), "Użytkownik programu komputerowego: Biuro");
}

}  // namespace
}  // namespace tvx::books
