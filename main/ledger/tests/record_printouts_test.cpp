// The flat-rate record's printouts: the month's data, the ordinals and
// sums of the text printout (golden text of both halves), the JPK_EWP
// columns and hand-over record (golden), the spreadsheet read back and
// each graphic form rendered once.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "base/tests/testing.h"
#include "ledger/record_printouts.h"
#include "ledger/tests/record_fixture.h"
#include "base/codec.h"
#include "dbf/tests/fault_probe.h"
#include "jpk/writers.h"
#include "report/report.h"
#include "report/tests/test_support.h"

namespace tvx::ledger::testing {
namespace {

// The flat-rate settings as the tax year's defaults have them.
RecordRates standard_rates() {
    const char* rates[10] = {"0.17", "0.15", "0.14", "0.085", "0.12", "0.055", "0.03", "0.125", "0.1", "0.02"};
    const char* labels[10] = {
        "Wolne zawody", "Inne usługi", "Opieka zdr, archit.,proj", "Usługi",          "Usl.wyd.oprogr.,dor.komp",
        "Produkcja",    "Handel",      "Wynajem pow.100000zł",     "Prawa majątkowe", "Art. 6 ust. 1d"};
    RecordRates r;
    for (size_t i = 0; i < 10; ++i) r[i] = {money(rates[i]), labels[i]};
    return r;
}

fs::path golden(const std::string& name) { return fs::path(TVX_SOURCE_DIR) / "main/ledger/tests/golden" / name; }

void expect_golden(const std::string& name, const std::string& text) {
    tvx::testing::expect_golden(golden(name), text);
}

// A keyed record as lines "key: value", lists and records indented.
void dump(std::ostream& os, const Value& v, const std::string& indent);
void dump(std::ostream& os, const Record& r, const std::string& indent) {
    for (const auto& [k, v] : r) {
        os << indent << k << ":";
        if (v.is_list() || v.is_record()) {
            os << "\n";
            dump(os, v, indent + "  ");
        } else {
            os << " ";
            dump(os, v, "");
        }
    }
}
void dump(std::ostream& os, const Value& v, const std::string& indent) {
    switch (v.type()) {
        case ValueType::Text: os << '"' << v.text() << "\"\n"; break;
        case ValueType::Number: os << v.number().to_string() << "\n"; break;
        case ValueType::Date: os << DTOS(v.date()) << "\n"; break;
        case ValueType::Logical: os << (v.logical() ? "true" : "false") << "\n"; break;
        case ValueType::List:
            for (const Value& e : v.list()) {
                os << indent << "-\n";
                dump(os, e, indent + "  ");
            }
            break;
        case ValueType::Record: dump(os, v.record(), indent); break;
        default: os << "nil\n";
    }
}

class RecordPrintTest : public RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        dbf::set_durable_sync(false);  // many rows, none of them about the disk
    }
    void TearDown() override {
        RecordTest::TearDown();
        dbf::set_durable_sync(true);
    }
    void month(std::string_view mc) {
        books.reset();
        ctx.MIESIAC = Month::from_key(mc);
    }
    // Earlier months of 10, 12 and 7 rows, then April's rows.
    void april() {
        const int earlier[] = {10, 12, 7};
        for (int m = 0; m < 3; ++m) {
            month(STR(Decimal(m + 1), 2));
            for (int i = 0; i < earlier[m]; ++i) post(row(1 + i, "P/" + std::to_string(i), {{8, "1"}}));
        }
        month(" 4");
        post(row(3, "FV/1/04/2024", {{5, "100"}, {8, "50.50"}}));
        RyczEntry rem = row(30, "REM-K", {{11, "900"}});
        rem.ZUWAGI = "spis z natury";
        post(rem);
        post(row(12, "FV/2/04/2024", {{13, "1234567.89"}}));
    }
    Record data(const RecordRates& rates = standard_rates()) {
        auto d = EWID_DR16LICZ(rb(), rates);
        EXPECT_TRUE(d.ok() && d->has_value()) << (d.ok() ? "no rows" : d.error().message);
        return d.ok() && *d ? **d : Record();
    }
    RecordCompany company() {
        auto c = record_company(rb());
        EXPECT_TRUE(c.ok());
        return c.ok() ? *c : RecordCompany();
    }
};

TEST_F(RecordPrintTest, MonthDataAndTheTextPrintoutsOrdinalsAndSums) {
    april();
    const Record d = data();
    EXPECT_EQ(d.get("miesiac").text(), "KWIECIEŃ");
    EXPECT_EQ(d.get("firma").text(), "Alfa Usługi Sp. z o.o. Wrocław ul.Świdnicka 12/3");
    EXPECT_EQ(d.get("staw_uslu").number(), money("8.5"));
    EXPECT_EQ(d.get("staw_ork09").text(), "Opieka zdr, archit.,proj");
    const List& rows = d.get("pozycje").list();
    ASSERT_EQ(rows.size(), 3u);
    const Record& rem = rows[2].record();  // day 30 sorts last
    EXPECT_EQ(rem.get("k4").text(), " REM-K");
    EXPECT_EQ(rem.get("k11").number(), money("900"));
    EXPECT_EQ(rem.get("k11_f").number(), Decimal(0));
    EXPECT_EQ(rem.get("k14").number(), Decimal(0));
    EXPECT_EQ(rows[0].record().get("k14").number(), money("150.50"));
    EXPECT_EQ(rows[0].record().get("k2").text(), "2024-04-03");
    EXPECT_EQ(rows[0].record().get("k1").number(), Decimal(30));  // the stored yearly ordinal

    const RecordText text = EWID_DR_LINES(d, company(), standard_rates(), 2, "Biuro Rachunkowe");
    // Two pages of two rows and one; every line is both halves side by side.
    ASSERT_EQ(text.page_starts.size(), 2u);
    for (const std::string& l : text.lines) EXPECT_EQ(utf8::length(l), 260u) << l;
    std::string left, right;
    for (const std::string& l : text.lines) {
        left += RTRIM(utf8::substr(l, 0, 130)) + "\n";
        right += RTRIM(utf8::substr(l, 130, 130)) + "\n";
    }
    EXPECT_NE(left.find("   30│2024.04.03"), std::string::npos) << left;
    expect_golden("ewid_dr.txt", left + "=== prawa część\n" + right);
}

// A record kept without ordinals (PARAM_LP "N") stores none: its graphic
// forms, spreadsheet and JPK_EWP number the rows in the book's order, as the
// text printout does, from FIRMA.LICZBA over the earlier months' rows (or
// from 1 each month when the company numbers by month).
TEST_F(RecordPrintTest, RowsWithoutOrdinalsAreNumberedInTheBooksOrder) {
    for (const char* numbering : {"R", "M"}) {
        SCOPED_TRACE(numbering);
        ctx.PARAM_LP = "N";
        books.reset();
        {
            dbf::Table& firma = **rb().table("FIRMA");
            ASSERT_TRUE(firma.go_to(1).ok() && firma.lock_record(1));
            ASSERT_TRUE(firma.put("RODZNRKS", Value(numbering)).ok() && firma.commit().ok());
            firma.unlock_all();
        }
        if (std::string(numbering) == "R") april();
        const Record d = data();
        std::vector<int64_t> ordinals;
        for (const Value& r : d.get("pozycje").list()) ordinals.push_back(r.record().get("k1").number().to_int());
        EXPECT_EQ(ordinals,
                  (std::string(numbering) == "R" ? std::vector<int64_t>{30, 31, 32} : std::vector<int64_t>{1, 2, 3}));
    }
}

// The text printout numbers its rows as the graphic forms and JPK_EWP do,
// by the rows' ordinals "k1": the stored ones, else the book's order, by
// year or from 1 each month as the company numbers.
TEST_F(RecordPrintTest, TheTextPrintoutCarriesTheRowsOrdinals) {
    april();
    struct Case {
        const char* numbering;
        std::vector<int> stored;  // April's rows in the book's order; 0 none
        std::vector<int64_t> printed;
    };
    const Case cases[] = {
        {"R", {30, 31, 32}, {30, 31, 32}},
        {"M", {1, 2, 3}, {1, 2, 3}},
        {"R", {0, 0, 0}, {30, 31, 32}},
        {"M", {0, 0, 0}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.numbering) + (c.stored[0] ? " stored" : " none"));
        dbf::Table& firma = **rb().table("FIRMA");
        ASSERT_TRUE(firma.go_to(1).ok() && firma.lock_record(1));
        ASSERT_TRUE(firma.put("RODZNRKS", Value(c.numbering)).ok() && firma.commit().ok());
        firma.unlock_all();
        dbf::Table& t = ewid();
        const std::map<std::string, int> place{{"FV/1/04/2024", 0}, {"FV/2/04/2024", 1}};
        for (uint32_t n = 1; n <= t.reccount(); ++n) {
            ASSERT_TRUE(t.go_to(n).ok());
            if (t.get("MC").text() != " 4") continue;
            const auto at = place.find(RTRIM(t.text("NUMER")));
            const int lp = c.stored[at == place.end() ? 2 : static_cast<size_t>(at->second)];
            ASSERT_TRUE(t.lock_record(n) && t.put("LP", Value(Decimal(lp))).ok() && t.commit().ok());
            t.unlock_all();
        }
        const Record d = data();
        std::vector<int64_t> graphic, printed;
        for (const Value& r : d.get("pozycje").list()) graphic.push_back(r.record().get("k1").number().to_int());
        for (const std::string& l : EWID_DR_LINES(d, company(), standard_rates(), 2, "Biuro").lines) {
            const std::string lp = ALLTRIM(utf8::substr(l, 0, 5));
            if (!lp.empty() && lp.find_first_not_of("0123456789") == std::string::npos)
                printed.push_back(std::stoll(lp));
        }
        EXPECT_EQ(graphic, c.printed);
        EXPECT_EQ(printed, c.printed);
    }
}

TEST_F(RecordPrintTest, JpkColumnsFollowTheRatesOfTheRecordColumns) {
    april();
    const Record d = data();
    auto keys = [](const Result<List>& r) {
        std::vector<std::string> out;
        if (r.ok())
            for (const Value& v : *r) out.push_back(v.text());
        return out;
    };
    using V = std::vector<std::string>;
    // The tax year's defaults: 8.5 % sits in column 8, 12.5 % in column 12.
    EXPECT_EQ(keys(EWP_KOLUMNY(d, standard_rates(), {})),
              (V{"k5", "k6", "k7", "k12", "k9", "k13", "k8", "k10", "k11"}));
    RecordRates moved = standard_rates();
    const char* in_jpk_order[9] = {"0.15", "0.14", "0.17", "0.125", "0.12", "0.1", "0.085", "0.055", "0.03"};
    for (size_t i = 0; i < 9; ++i) moved[i].rate = money(in_jpk_order[i]);
    EXPECT_EQ(keys(EWP_KOLUMNY(d, moved, {})), (V{"k7", "k5", "k6", "k8", "k9", "k10", "k11", "k12", "k13"}));

    // Refused: an odd rate in a column with amounts, a rate two columns
    // share, any RYK08 amount; an odd rate where nothing was entered is no matter.
    RecordRates odd = standard_rates();
    odd[0].rate = money("0.2");
    const auto refused = EWP_KOLUMNY(d, odd, {});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "Kolumna (5) ze stawką 20 % nie ma odpowiednika w pliku JPK_EWP (3)");
    RecordRates shared = standard_rates();
    shared[3].rate = money("0.17");
    EXPECT_EQ(EWP_KOLUMNY(d, shared, {}).error().message,
              "Kolumna (5) ze stawką 17 % ma stawkę innej kolumny ewidencji");
    EXPECT_FALSE(EWP_KOLUMNY(d, standard_rates(), money("0.01")).ok());
    RecordRates unused = standard_rates();
    unused[1].rate = money("0.2");  // column 6 has no amounts this month
    EXPECT_EQ(keys(EWP_KOLUMNY(d, unused, {})), (V{"k5", "", "k7", "k12", "k9", "k13", "k8", "k10", "k11"}));
}

TEST_F(RecordPrintTest, HandOverRecordOfTheJpkEwpWriter) {
    april();
    auto handed = EWP_DANE(rb(), data(), company(), standard_rates(), true, "2024-05-10T12:00:00");
    ASSERT_TRUE(handed.ok()) << handed.error().message;
    std::ostringstream os;
    dump(os, *handed, "");
    expect_golden("ewp_dane.txt", os.str());
    EXPECT_EQ(ewp_file_name(company(), "2024", Month(4)), "JPK_EWP_Alfa_Uslugi_2024_Kwiecień");

    // Through the writer each amount lands under its rate: with the columns'
    // rates moved, column 5 (15 %) goes to K_6 and column 11 (8.5 %) to K_11.
    RecordRates moved = standard_rates();
    const char* in_jpk_order[9] = {"0.15", "0.14", "0.17", "0.125", "0.12", "0.1", "0.085", "0.055", "0.03"};
    for (size_t i = 0; i < 9; ++i) moved[i].rate = money(in_jpk_order[i]);
    auto second = EWP_DANE(rb(), data(moved), company(), moved, false, "2024-05-10T12:00:00");
    ASSERT_TRUE(second.ok());
    const auto xml = jpk::JPK_EWP_3(*second);
    ASSERT_TRUE(xml.ok()) << xml.error().message;
    for (const char* expected :
         {"<K_5>0.00</K_5>", "<K_6>100.00</K_6>", "<K_8>50.50</K_8>", "<K_11>900.00</K_11>", "<K_13>1234567.89</K_13>",
          "<K_14>150.50</K_14>", "<SumaPrzychodow>1234718.39</SumaPrzychodow>"})
        EXPECT_NE(xml->find(expected), std::string::npos) << expected << "\n" << *xml;
}

TEST_F(RecordPrintTest, SpreadsheetReadBack) {
    april();
    const fs::path file = dir / "ewidencja.xlsx";
    ASSERT_TRUE(EWID_ARKUSZ(data(), standard_rates(), file).ok());
    const std::string cells = run_command("/usr/bin/python3 '" + std::string(TVX_SOURCE_DIR) +
                                          "/platform/xlsx/tests/read_xlsx.py' --typed '" + file.string() + "' 2>&1");
    for (const char* expected :
         {"Ewidencja przychodów!A1\ttext\tAlfa Usługi Sp. z o.o. Wrocław ul.Świdnicka 12/3",
          "Ewidencja przychodów!A2\ttext\tMiesiąc: KWIECIEŃ 2024",
          "Ewidencja przychodów!H4\ttext\tPrzychody op. st. 8.5% (Usługi)", "Ewidencja przychodów!A5\tnumber\t30",
          "Ewidencja przychodów!B5\ttext\t2024-04-03", "Ewidencja przychodów!E5\tcurrency\t100",
          "Ewidencja przychodów!H5\tcurrency\t50.5", "Ewidencja przychodów!N5\tcurrency\t150.5",
          "Ewidencja przychodów!M6\tcurrency\t1234567.89", "Ewidencja przychodów!O7\ttext\tspis z natury"})
        EXPECT_NE(cells.find(expected), std::string::npos) << expected << "\n" << cells;
    // A zero amount is no cell: the stock-taking row has no total.
    EXPECT_EQ(cells.find("Ewidencja przychodów!N7"), std::string::npos) << cells;
}

TEST_F(RecordPrintTest, EachGraphicFormRendersTheMonth) {
    april();
    const Record values = ewid_graphic_data(data(), standard_rates(), "Biuro");
    for (const char* form : {"ewid.frf", "ewidp.frf"}) {
        SCOPED_TRACE(form);
        const std::string text = report::test::rendered_text(fs::path(TVX_SOURCE_DIR) / "frf" / form, values);
        std::string squeezed;
        for (char c : text)
            if (!(c == ' ' && !squeezed.empty() && squeezed.back() == ' ')) squeezed += c;
        for (const char* expected :
             {"PODATKOWA EWIDENCJA PRZYCHODÓW", "za miesiąc KWIECIEŃ 2024", "FV/1/04/2024", "REM-K", "1 234 567,89",
              "1 234 718,39", "Suma przychodów za miesiąc", "Strona 1 z 1"})
            EXPECT_NE(squeezed.find(expected), std::string::npos) << expected << "\n" << squeezed;
    }
}

// The record's month data and its JPK_EWP values with every read failing in
// turn, once and for good: the whole month or an error, never a row twice.
TEST_F(RecordPrintTest, AFailedReadIsAnErrorNeverARowTwice) {
    month(" 4");
    for (int i = 1; i <= 40; ++i) post(row(1 + i % 28, "FV/" + std::to_string(i), {{5, "10"}, {8, "2.50"}}));
    const RecordCompany c = company();
    auto fresh = [&]() -> Result<Books*> {
        books.reset();
        ws.close_all();
        books.emplace(TRY(OPENOPER(ws, dir, "EWID", ctx)));
        return &*books;
    };
    dbf::testing::probe_reads("EWID_DR16LICZ", [&]() -> Result<std::string> {
        auto d = TRY(EWID_DR16LICZ(*TRY(fresh()), standard_rates()));
        return d ? dbf::testing::dump(Value(*d)) : "";
    });
    const Record month_data = data();
    dbf::testing::probe_reads("EWP_DANE", [&]() -> Result<std::string> {
        return dbf::testing::dump(
            Value(TRY(EWP_DANE(*TRY(fresh()), month_data, c, standard_rates(), false, "2024-05-10T12:00:00"))));
    });
    books.reset();
}

}  // namespace
}  // namespace tvx::ledger::testing
