// The turnover templates laid out with the data of the turnover and read
// back from the PDF.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "books/registers.h"
#include "books/ledger_printout.h"
#include "books/statements.h"
#include "books/month_totals.h"
#include "books/yearly.h"
#include "books/tests/fixture.h"
#include "print/graphic_report.h"
#include "print/tests/print_testing.h"
#include "printer/tests/pdf_text.h"

namespace tvx::books {
namespace {

namespace fs = std::filesystem;
using testing::day;
using testing::money;

// Feeds data gathered by the books' functions to the graphic templates and searches the text of
// the resulting PDF. A test appends rows or fills month structures by hand, turns them into a
// Record and gives it to rendered with a template's file name. The ledger printout tests share one
// sixty-row month, which goes both to the page layouts and to a spreadsheet read back by a Python
// script. The expected amounts are sums over those rows, so changing a row means recomputing them.
class GraphicTest : public testing::BooksTest {
protected:
    std::string rendered(const std::string& frf, const Record& data) {
        return print::testing::rendered_text("frf/" + frf, data);
    }
};

TEST_F(GraphicTest, TheFourTurnoverTemplatesPrintTheirData) {
    TVX_NEEDS_PDFTOTEXT();
    // This row has no NR_IDENT and is keyed by its name, while the purchase below is keyed by its
    // NIP; both have to reach the printout.
    append("OPER", Record{{"DEL", "+"},
                          {"FIRMA", "  1"},
                          {"MC", " 3"},
                          {"DZIEN", " 5"},
                          {"NUMER", "F/1"},
                          {"NAZWA", "ALFA SERWIS"},
                          {"WYR_TOW", money("1234.5")},
                          {"TRESC", "Sprzedaż towarów"}});
    append("REJZ", Record{{"DEL", "+"},
                          {"FIRMA", "  1"},
                          {"MC", " 4"},
                          {"DZIEN", " 2"},
                          {"NUMER", "Z/9"},
                          {"NAZWA", "HURTOWNIA BETA"},
                          {"NR_IDENT", "1234567890"},
                          {"WART22", money("100")},
                          {"VAT22", money("23")},
                          {"UWAGI", "pilne"}});
    // The order of the rows is fixed when the data is gathered, so each template is paired with
    // its grouping: obrotygk and obrotygkr by contractor, obrotygr and obrotygrr by kind.
    for (const auto& [frf, grouping] :
         {std::pair{"obrotygk.frf", Grouping::Contractor}, std::pair{"obrotygr.frf", Grouping::Kind},
          std::pair{"obrotygkr.frf", Grouping::Contractor}, std::pair{"obrotygrr.frf", Grouping::Kind}}) {
        // The filter stays empty, which lists both contractors, and the range covers March and
        // April.
        TurnoverRequest rq;
        rq.kind = TurnoverKind::ByName;
        rq.from = day(2024, 1, 1);
        rq.to = day(2024, 12, 31);
        rq.grouping = grouping;
        const std::string text = rendered(frf, *OBROTY_DANE(*books, rq, "ALFA SP. J.", "111-111-11-11"));
        EXPECT_NE(text.find("ZESTAWIENIE OBROTÓW Z KONTRAHENTEM"), std::string::npos) << frf << "\n" << text;
        EXPECT_NE(text.find("HURTOWNIA BETA"), std::string::npos) << frf;
        // Amounts print with a space between thousands and a decimal comma: 1234.5 becomes "1
        // 234,50".
        EXPECT_NE(text.find("1 234,50"), std::string::npos) << frf;
        // The gross is net plus VAT, 100 + 23.
        EXPECT_NE(text.find("123,00"), std::string::npos) << frf << ": the gross purchase";
        EXPECT_NE(text.find("Ogółem"), std::string::npos) << frf;
        // The extended templates are told by their longer names: "obrotygkr.frf" has 13 characters
        // against 12 in "obrotygk.frf". Remarks are expected only from those.
        if (std::string(frf).size() > std::string("obrotygk.frf").size()) {
            EXPECT_NE(text.find("pilne"), std::string::npos) << frf << ": the extended form's remarks";
        }
    }
}

TEST_F(GraphicTest, TheYearlyFlatRateSummaryPrintsItsMonths) {
    TVX_NEEDS_PDFTOTEXT();
    // The month is made in memory, since the summary's data function takes months and not the
    // books.
    FlatRateMonth m;
    m.month = Month(3);
    m.amount("RY20") = money("1234.56");
    m.amount("HANDEL") = money("100");
    const std::string text =
        rendered("sumamcr.frf", SUMA_MCR_DANE({m}, CompanyLines{"ALFA SP. J.", "KRAKÓW", "ALFA", ""}, "2024"));
    EXPECT_NE(text.find("ZA ROK 2024"), std::string::npos) << text;
    EXPECT_NE(text.find("MARZEC"), std::string::npos);
    // 1234.56 from RY20 plus 100 from HANDEL.
    EXPECT_NE(text.find("1 334,56"), std::string::npos) << "the month's sum";
    EXPECT_NE(text.find("RAZEM"), std::string::npos) << text;
}

TEST_F(GraphicTest, TheMonthTotalsPrintTheirMonths) {
    TVX_NEEDS_PDFTOTEXT();
    MonthTotal m;
    m.month = Month(12);
    m.P7 = money("1000");
    m.P10 = money("400");
    // Set directly instead of being worked out from stock-taking rows. Neither the sum nor the
    // difference of the other two amounts is 1500, so the figure found below can't be mistaken for
    // one of them.
    m.RP10 = money("1500");
    const std::string text = rendered(
        "sumamc.frf", SUMA_MC_DANE({m}, CompanyLines{"ALFA SP. J.", "KRAKÓW", "ALFA", ""}, "2024", "Biuro", true));
    EXPECT_NE(text.find("SUM MIESIĘCZNYCH ZA ROK 2024"), std::string::npos) << text;
    EXPECT_NE(text.find("Grudzień"), std::string::npos) << text;
    EXPECT_NE(text.find("1 500,00"), std::string::npos) << "the stock difference";
    EXPECT_NE(text.find("RAZEM"), std::string::npos) << text;
}

TEST_F(GraphicTest, TheRegisterTemplatesPrintTheirRows) {
    TVX_NEEDS_PDFTOTEXT();
    // The base fixture doesn't create the two register catalogues, so they are added before the
    // register functions run.
    for (std::string_view alias : {"kat_zak", "kat_spr"})
        ASSERT_TRUE(data::DBFUTWORZTABELE(alias, dir / (std::string(alias) + ".dbf")).ok());
    // One purchase has to show up in four different templates, so it carries an ordinary net and
    // VAT amount, the code fields and VATMARZA together.
    append("REJZ", Record{{"DEL", "+"},
                          {"FIRMA", "  1"},
                          {"MC", " 3"},
                          {"DZIEN", " 5"},
                          {"RACH", "F"},
                          {"NUMER", "FZ/77"},
                          {"NAZWA", "HURTOWNIA BETA"},
                          {"WART22", money("1000")},
                          {"VAT22", money("230")},
                          {"SP22", "P"},
                          {"ZOM22", "O"},
                          {"SEK_CV7", "WT"},
                          {"VATMARZA", money("15")},
                          {"NETTO", money("1000")}});
    // KOREKTA is "T" here, and the same sale is expected in both sales templates.
    append("REJS", Record{{"DEL", "+"},
                          {"FIRMA", "  1"},
                          {"MC", " 3"},
                          {"DZIEN", " 7"},
                          {"RACH", "F"},
                          {"NUMER", "FS/88"},
                          {"NAZWA", "KLIENT GAMMA"},
                          {"WART22", money("2000")},
                          {"VAT22", money("460")},
                          {"KOREKTA", "T"}});
    RegisterHeader h{"Biuro", Month(3), "2024", "ALFA SP. J., KRAKÓW", Decimal(80)};
    PurchaseRequest rq;
    rq.kind = PurchaseKind::Other;
    const Record other = *REJVAT_ZAK_DANE(*books, rq, h);
    // The request is reused: the kind set here also holds for the printout 7 call, and only the
    // printout number changes between the two. Each call's data is kept in its own record.
    rq.kind = PurchaseKind::All;
    rq.printout = 3;
    const Record rates = *REJVAT_ZAK_DANE(*books, rq, h);
    rq.printout = 7;
    const Record eu = *REJVAT_ZAK_DANE(*books, rq, h);
    const Record margin = *REJVAT_ZAK_MARZA_DANE(*books, h);
    const Record sales = *REJVAT_SP_DANE(*books, SalesRequest{}, h);
    // The pointers refer to the records above, which live until the test ends. Both sales
    // templates are laid out from the same data.
    const std::pair<const char*, const Record*> cases[] = {{"rejz.frf", &other}, {"rejzv.frf", &rates},
                                                           {"rejzu.frf", &eu},   {"rejzm.frf", &margin},
                                                           {"rejs.frf", &sales}, {"rejsk.frf", &sales}};
    for (const auto& [frf, data] : cases) {
        const std::string text = rendered(frf, *data);
        // rfind with position 0 matches only at the start of the name, so this is a prefix test:
        // rejs and rejsk expect the sale, the rejz family the purchase.
        const bool sale = std::string(frf).rfind("rejs", 0) == 0;
        EXPECT_NE(text.find(sale ? "FS/88" : "FZ/77"), std::string::npos) << frf << "\n" << text;
        EXPECT_NE(text.find(sale ? "KLIENT GAMMA" : "HURTOWNIA BETA"), std::string::npos) << frf;
        EXPECT_NE(text.find("MARZEC"), std::string::npos) << frf;
        EXPECT_NE(text.find("Razem"), std::string::npos) << frf;
    }
}

// The ledger printout of a month: a page and a half of rows in each layout,
// both sheets of the two-sheet layout paginating alike, and its spreadsheet.
class LedgerPrintoutTest : public GraphicTest {
protected:
    void month() {
        append(
            "FIRMA",
            Record{
                {"DEL", "+"}, {"NAZWA", "Alfa Handel"}, {"MIEJSC", "Wrocław"}, {"ULICA", "Długa"}, {"NR_DOMU", "1"}});
        // The base SetUp has already built the books without this month. RIZUZI16LICZ is given
        // nothing but the books, so they are built again from the changed context before the
        // ledger rows are written.
        ctx.MIESIAC = Month(4);
        books.emplace(ws, dir, ctx);
        // The opening stock is entry 1, with a marker byte before REM-P. The hex escape ends at
        // the R, which is not a hex digit.
        append("OPER", Record{{"DEL", "+"},
                              {"FIRMA", "  1"},
                              {"MC", " 4"},
                              {"DZIEN", " 1"},
                              {"NUMER", "\x01REM-P"},
                              {"LP", 1},
                              {"ZAKUP", money("5000")},
                              {"TRESC", "Spis z natury"}});
        // Entries 2 to 60 make 59 sales, so the sums are 59 x 1000.10 = 59005.90 and 59 x 10 =
        // 590. The day is i / 3 + 1, from 1 for entry 2 up to 21 for entry 60, padded to two
        // characters. Only the last entry carries column 16 values and a remark, which proves that
        // printing reaches the end of the month.
        for (int i = 2; i <= 60; ++i)
            append("OPER", Record{{"DEL", "+"},
                                  {"FIRMA", "  1"},
                                  {"MC", " 4"},
                                  {"DZIEN", STR(Decimal(i / 3 + 1), 2)},
                                  {"NUMER", "FV/" + std::to_string(i)},
                                  {"LP", i},
                                  {"NAZWA", "KONTRAHENT " + std::to_string(i)},
                                  {"WYR_TOW", money("1000.10")},
                                  {"WYDATKI", money("10")},
                                  {"TRESC", "Sprzedaż"},
                                  {"K16WART", money(i == 60 ? "7.77" : "0")},
                                  {"K16OPIS", i == 60 ? "badanie" : ""},
                                  {"UWAGI", i == 60 ? "ostatni" : ""}});
    }
    // The result wraps an optional, so both layers are checked. If either is empty the expectation
    // fails and an empty record goes on, instead of dereferencing a missing value.
    Record values() {
        auto d = RIZUZI16LICZ(*books);
        EXPECT_TRUE(d.ok() && d->has_value());
        return rizuzi16_graphic_data(d.ok() && *d ? **d : Record{}, "Biuro");
    }
    // pdftotext ends each page with a form feed, so counting them counts the pages.
    static size_t pages(const std::string& text) {
        return static_cast<size_t>(std::count(text.begin(), text.end(), '\f'));
    }
};

TEST_F(LedgerPrintoutTest, EachLayoutPrintsTheMonthWithItsSums) {
    TVX_NEEDS_PDFTOTEXT();
    month();
    const Record data = values();
    for (const char* frf : {"rizuzi16b.frf", "rizuzi16.frf", "rizuzi16l.frf"}) {
        SCOPED_TRACE(frf);
        std::string text = rendered(frf, data);
        // The extracted text pads columns with runs of spaces. They are squeezed to one, so that
        // multi-word phrases can be found however wide the gaps are.
        std::string squeezed;
        for (char c : text)
            if (!(c == ' ' && !squeezed.empty() && squeezed.back() == ' ')) squeezed += c;
        for (const char* expected : {"PODATKOWA KSIĘGA PRZYCHODÓW I ROZCHODÓW", "za miesiąc KWIECIEŃ 2024",
                                     "KONTRAHENT 60", "REM-P", "59 005,90", "Strona 1 z"})
            EXPECT_NE(squeezed.find(expected), std::string::npos) << expected << "\n" << squeezed;
        // The stock value prints on its row only: the purchases' sums stay at 0.
        if (std::string(frf) != "rizuzi16l.frf") {
            EXPECT_NE(squeezed.find("5 000,00"), std::string::npos) << squeezed;
            // The stock row is the first entry and prints above the first page summary. Searching
            // from that summary on, the same amount could only come from a sum that wrongly
            // included the stock.
            EXPECT_EQ(squeezed.find("5 000,00", squeezed.find("Podsumowanie strony")), std::string::npos);
        }
    }
    // The right sheet: the expenses, the research column, and no stock value in the sums.
    const std::string right = rendered("rizuzi16p.frf", data);
    // 590,00 is the sum of 59 expenses of 10; the next three values stand on entry 60 alone.
    for (const char* expected : {"590,00", "7,77", "badanie", "ostatni", "5 000,00"})
        EXPECT_NE(right.find(expected), std::string::npos) << expected << "\n" << right;
    // The two sheets are read side by side, so they must break into the same number of pages.
    EXPECT_EQ(pages(right), pages(rendered("rizuzi16l.frf", data)));
    // With a single page the equality above would say little about page breaks.
    EXPECT_GT(pages(right), 1u);
}

TEST_F(LedgerPrintoutTest, TheSpreadsheetReadBack) {
    month();
    // The spreadsheet takes the gathered record itself, without the conversion that the graphic
    // templates need.
    auto d = RIZUZI16LICZ(*books);
    ASSERT_TRUE(d.ok() && d->has_value());
    const fs::path file = dir / "ksiega.xlsx";
    ASSERT_TRUE(RIZUZI16_ARKUSZ(**d, "2024", Month(4), file).ok());
    // Standard error is joined to the output, so a failure of the script shows up in the message
    // of the cell checks.
    FILE* p = popen(("/usr/bin/python3 '" + std::string(TVX_SOURCE_DIR) +
                     "/platform/xlsx/tests/read_xlsx.py' --typed '" + file.string() + "' 2>&1")
                        .c_str(),
                    "r");
    ASSERT_NE(p, nullptr);
    std::string cells;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p)) cells.append(buf, n);
    pclose(p);
    // Entries start on sheet row 5, so entry n stands on row n + 4: the stock on row 5, the first
    // sale on row 6 and entry 60 on row 64.
    for (const char* expected :
         {"PKPiR!A1\ttext\tAlfa Handel Wrocław ul.Długa 1", "PKPiR!A2\ttext\tMiesiąc: KWIECIEŃ 2024",
          "PKPiR!P4\ttext\tDziełalność badawcza - opis kosztu", "PKPiR!A5\tnumber\t1", "PKPiR!C5\ttext\tREM-P",
          "PKPiR!J5\tcurrency\t5000", "PKPiR!G6\tcurrency\t1000.1", "PKPiR!I6\tcurrency\t1000.1",
          "PKPiR!N6\tcurrency\t10", "PKPiR!P64\ttext\tbadanie", "PKPiR!Q64\tcurrency\t7.77",
          "PKPiR!R64\ttext\tostatni"})
        EXPECT_NE(cells.find(expected), std::string::npos) << expected << "\n" << cells.substr(0, 3000);
    // Zeros are no cells.
    EXPECT_EQ(cells.find("PKPiR!G5\t"), std::string::npos);
    // Only the cell's type is checked, not the date itself.
    EXPECT_NE(cells.find("PKPiR!B5\tdate"), std::string::npos) << cells.substr(0, 2000);
}

}  // namespace
}  // namespace tvx::books
