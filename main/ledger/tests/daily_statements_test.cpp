// The daily sales statements: the rate a row is stored with, its VAT, the
// documents of a statement with their rate columns, and the text's pages.
#include "ledger/daily_statements.h"

#include <fstream>
#include <sstream>

#include "base/codec.h"
#include "base/tests/testing.h"
#include "ledger/tests/fixture.h"
#include "printer/tests/pdf_text.h"
#include "report/report.h"
#include "report/tests/test_support.h"

namespace tvx::ledger {
namespace {

using testing::money;

// The position matters as much as the value: slot i here is the rate behind net[i] and vat[i] of a
// document. The 0 in the last slot marks a rate not in force, not the 0 % rate, which has its own
// field net_0.
constexpr std::array<int, 4> kRates{23, 8, 5, 0};

// Each test starts with a new sales table, fills it through row() as if the documents had been
// typed, and prints it under the one header() that all the tests share.
class DailyStatementsTest : public testing::LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        ASSERT_TRUE(data::DBFUTWORZTABELE("dzienne", dir / "dzienne.dbf").ok());
    }
    // The rate is given as typed and goes through daily_rate_code, so the row holds the stored
    // code and the VAT computed from that code. It must be a rate kRates or the letter codes know,
    // since the result is dereferenced unchecked: "7" would not do.
    void row(const char* day, const char* statement, std::string document, const char* net, const char* rate) {
        const std::string code = *daily_rate_code(rate, kRates);
        dbf::Table& t = **b().table("DZIENNE");
        ASSERT_TRUE(t.lock_append());
        ASSERT_TRUE(t.append_blank().ok());
        // Company and month are padded on the left to the field's width, and the month agrees with
        // Month(3) in header().
        for (const auto& [k, v] : Record{{"DEL", "+"},
                                         {"FIRMA", "  1"},
                                         {"MC", " 3"},
                                         {"DZIEN", day},
                                         {"NUMER", statement},
                                         {"NUMER_RACH", document},
                                         {"NETTO", money(net)},
                                         {"STAWKA", code},
                                         {"WARTVAT", daily_vat(money(net), code)}})
            ASSERT_TRUE(t.put(k, v).ok()) << k;
        // The row is written out before the locks go, so nobody who takes the lock next finds it
        // half there.
        ASSERT_TRUE(t.flush().ok());
        t.unlock_all();
    }
    StatementHeader header() const {
        StatementHeader h;
        h.statement = "Z/1";
        h.day = " 5";
        h.description = "SKLEP NR 1";
        h.month = Month(3);
        h.year = "2024";
        h.company = "ALFA SP. J.";
        h.place = "KRAKÓW";
        h.street = "KRÓTKA";
        h.house = "1";
        h.user_label = "Biuro";
        h.rates = kRates;
        return h;
    }
};

// Codes are two characters, padded on the right: "08" and "8" both give "8 ", and "zw" is raised
// to "ZW". A number equal to no rate of the table, such as 7, gives no code at all.
TEST_F(DailyStatementsTest, ATypedRateIsStoredAsTheCodeOfTheRateItEquals) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"23", "23"}, {"08", "8 "}, {"8", "8 "},         {"0", "0 "}, {"00", "0 "},
        {"zw", "ZW"}, {"NP", "NP"}, {"7", std::nullopt}, {"5", "5 "},
    };
    for (const auto& [typed, code] : cases) EXPECT_EQ(daily_rate_code(typed, kRates), code) << typed;
    EXPECT_EQ(daily_vat(money("100.00"), "23"), money("23.00"));
    // 8 % of 10.05 is 0.804, which is rounded to 0.80.
    EXPECT_EQ(daily_vat(money("10.05"), "8 "), money("0.80"));
    EXPECT_EQ(daily_vat(money("10.00"), "ZW"), Decimal());
}

TEST_F(DailyStatementsTest, OneDocumentAtTwoRatesIsOneLine) {
    row(" 5", "Z/1", "P/1", "100.00", "23");
    row(" 5", "Z/1", "P/1", "50.00", "08");
    row(" 5", "Z/1", "P/2", "10.00", "NP");
    row(" 5", "Z/1", "P/3", "20.00", "zw");
    // Same day, other statement: if the number were not part of the selection, this would come out
    // as a fourth document.
    row(" 5", "Z/2", "P/9", "999.00", "23");
    auto docs = statement_documents(b(), " 5", "Z/1", kRates);
    ASSERT_TRUE(docs.ok()) << docs.error().message;
    ASSERT_EQ(docs->size(), 3u);
    // The two rows of P/1 are merged: 100.00 goes to slot 0 and 50.00 to slot 1, with 4.00 VAT,
    // and the net total is their sum.
    const StatementDocument& one = (*docs)[0];
    EXPECT_EQ(one.net[0], money("100.00"));
    EXPECT_EQ(one.vat[0], money("23.00"));
    EXPECT_EQ(one.net[1], money("50.00")) << "8 % lands in its column";
    EXPECT_EQ(one.vat[1], money("4.00"));
    EXPECT_EQ(one.net_total, money("150.00"));
    const StatementDocument& np = (*docs)[1];
    EXPECT_EQ(np.net_total, money("10.00")) << "NP only in the totals";
    EXPECT_EQ(np.net_0, Decimal());
    EXPECT_EQ(np.net_zw, Decimal());
    EXPECT_EQ((*docs)[2].net_zw, money("20.00"));
    const Record d = DZIENWYD_DANE(*docs, header());
    EXPECT_EQ(d.get("pozycje").list().size(), 3u);
    EXPECT_EQ(d.get("pozycje").list()[0].record().get("netto_np").number(), Decimal());
    const auto lines = DZIENWYD_TEKST(*docs, header(), 60);
    std::string text;
    for (const std::string& l : lines) {
        // Length is counted in characters, because Polish letters and frame signs take several
        // bytes each in UTF-8.
        EXPECT_LE(utf8::length(l), 132u) << l;
        text += l + "\n";
    }
    EXPECT_NE(text.find("Dzienne zestawienie sprzedaży nr Z/1 z dnia 5.MARZEC.2024"), std::string::npos) << text;
    EXPECT_NE(text.find("    DOWODY SPRZEDAŻY od nr P/1 do nr P/3"), std::string::npos) << text;
    const std::filesystem::path golden =
        std::filesystem::path(TVX_SOURCE_DIR) / "main/ledger/tests/golden/dzienwyd.txt";
    tvx::testing::expect_golden(golden, text);
}

// With a page length of 60, 60 - 11 = 49 documents fit, so 100 of them fall into pages of 49, 49
// and 2.
TEST_F(DailyStatementsTest, APageHoldsItsLengthLessElevenDocuments) {
    std::vector<StatementDocument> docs(100);
    for (size_t i = 0; i < docs.size(); ++i) {
        docs[i].number = "P/" + std::to_string(i + 1);
        docs[i].net_total = docs[i].net[0] = money("1.00");
    }
    const auto lines = DZIENWYD_TEKST(docs, header(), 60);
    std::vector<int> per_page;
    for (const std::string& l : lines) {
        // A title line opens a new page's counter, and document lines add to the latest one, so
        // the title has to come before the page's first document.
        if (l.find("Dzienne zestawienie sprzedaży") != std::string::npos) per_page.push_back(0);
        else if (l.find("│P/") != std::string::npos) ++per_page.back();
    }
    EXPECT_EQ(per_page, (std::vector<int>{49, 49, 2}));
    size_t labels = 0;
    // Three pages have two changes between them, so the last page carries no label.
    for (const std::string& l : lines) labels += l.find("Użytkownik programu komputerowego") != std::string::npos;
    EXPECT_EQ(labels, 2u) << "at each page change";
    // The line before the last holds the sum over all pages, 100 times 1.00, not the 2.00 of the
    // last page.
    EXPECT_NE(lines[lines.size() - 2].find("   100.00"), std::string::npos) << lines[lines.size() - 2];
}

TEST_F(DailyStatementsTest, TheStatementTemplateRendersItsDocuments) {
    TVX_NEEDS_PDFTOTEXT();
    row(" 5", "Z/1", "P/1", "100.00", "23");
    row(" 5", "Z/1", "P/1", "50.00", "8");
    auto docs = statement_documents(b(), " 5", "Z/1", kRates);
    ASSERT_TRUE(docs.ok());
    const Record values = DZIENWYD_DANE(*docs, header());
    const std::string text =
        report::test::rendered_text(std::filesystem::path(TVX_SOURCE_DIR) / "frf/dzienwyd.frf", values);
    // The template prints a decimal comma. 150,00 is the net of both rates and 27,00 their VAT,
    // 23,00 + 4,00.
    for (const char* expected : {"Dzienne zestawienie sprzedaży nr Z/1 z dnia 5.MARZEC.2024", "P/1", "150,00", "27,00",
                                 "23,00", "4,00", "Strona 1 z 1"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

// A rate the month's table has not in force (0) prints no columns in
// either printout; one in force prints its head; one not in force whose
// slot holds an amount still prints, so nothing summed is hidden.
TEST_F(DailyStatementsTest, OnlyTheRatesInForceInTheMonthHaveColumns) {
    StatementDocument sold;
    sold.number = "P/1";
    sold.net_total = sold.net[0] = money("100.00");
    sold.vat_total = sold.vat[0] = money("23.00");
    // Only the slot is filled and the totals stay as they were, because the amount in the slot is
    // what must bring the column back.
    StatementDocument kept = sold;
    kept.net[3] = money("10.00");
    struct Case {
        const char* name;
        std::array<int, 4> rates;
        StatementDocument doc;
        bool d_shown;
    };
    const Case cases[] = {
        {"a year without rate D", {23, 8, 5, 0}, sold, false},
        {"a year with rate D", {23, 8, 5, 7}, sold, true},
        {"an amount in rate D's slot", {23, 8, 5, 0}, kept, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StatementHeader h = header();
        h.rates = c.rates;
        const Record d = DZIENWYD_DANE({c.doc}, h);
        EXPECT_TRUE(d.get("pokaz_a").logical());
        EXPECT_EQ(d.get("pokaz_d").logical(), c.d_shown);
        const auto lines = DZIENWYD_TEKST({c.doc}, h, 60);
        // Stops the test before lines[5] is read from a printout that is too short.
        ASSERT_GE(lines.size(), 8u);
        // The head's rate line: A, B and C, then D only when shown, then 0 % and exempt.
        const std::string rates_line = lines[5];
        EXPECT_NE(rates_line.find("23%"), std::string::npos) << rates_line;
        const std::string d_head = std::to_string(c.rates[3]) + "%";
        size_t zero_heads = 0;
        // Of the heads 23%, 8%, 5% and 0%, only the last contains "0%". The 0 % column gives one
        // match; a shown column D whose rate is 0 is also headed "0%" and makes it two.
        for (size_t at = rates_line.find("0%"); at != std::string::npos; at = rates_line.find("0%", at + 1))
            ++zero_heads;
        if (c.rates[3] == 0) EXPECT_EQ(zero_heads, c.d_shown ? 2u : 1u) << rates_line;
        else EXPECT_NE(rates_line.find(d_head), std::string::npos) << rates_line;
        // Without pdftotext only the PDF half is left out; the flags and the text printout have
        // been checked by now.
        if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) continue;
        const std::string text =
            report::test::rendered_text(std::filesystem::path(TVX_SOURCE_DIR) / "frf/dzienwyd.frf", d);
        EXPECT_NE(text.find("VAT 23%"), std::string::npos) << text;
        // In the template a rate column's head starts with "VAT ", so "VAT 0%" can only come from
        // column D, and the 0 % column does not disturb the check.
        EXPECT_EQ(text.find("VAT " + d_head) != std::string::npos, c.d_shown) << text;
    }
}

}  // namespace
}  // namespace tvx::ledger
