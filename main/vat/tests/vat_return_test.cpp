// The VAT return's boxes from register rows and stored inputs, its records,
// and its stored effects on a data folder.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "base/tests/testing.h"
#include "base/xbase.h"
#include "data/dictionary.h"
#include "data/table_maintenance.h"
#include "dbf/dbf.h"
#include "dbf/tests/fault_probe.h"
#include "vat/vat_return.h"

namespace tvx::vat {
namespace {

// Computes the VAT return from register rows and monthly inputs and compares its boxes with
// hand-worked values. The first tests hand rows in memory to compute_return and turn its figures
// into a JPK_V7, VAT-8 or VAT-9M record. The folder tests write the rows into temporary tables and
// use the overload that reads them, then store the carry-over and read it back through a newly
// opened table. Rows must be written under a lock and with keys padded to the index's widths, or
// the seeks miss them. The last test repeats the computation while reads fail.
Decimal d(const char* text) { return *Decimal::parse(text); }

// A sales row at rate A.
SalesRow sale(const char* net, const char* tax) {
    SalesRow r;
    r.net[slot_index(SlotId::A)] = d(net);
    r.tax[slot_index(SlotId::A)] = d(tax);
    return r;
}

// A purchase invoice with one slot filled.
PurchaseRow purchase(SlotId id, const char* net, const char* tax, const char* kind, const char* mark,
                     const char* code = "") {
    PurchaseRow r;
    // RACH "F" makes the row an invoice; the case of a non-invoice below uses "R".
    r.RACH = "F";
    const size_t slot = slot_index(id);
    r.net[slot] = d(net);
    // The local variable slot hides the function of that name, hence vat::slot. An untaxed slot
    // gets no tax, whatever the caller passed.
    if (vat::slot(id).taxed()) r.tax[slot] = d(tax);
    // In the cases below kind "P" leads to P_42 and P_43 and "S" to P_40 and P_41. Mark "O" is
    // deducted in full and "M" by the ratio.
    r.SP[slot] = kind;
    r.ZOM[slot] = mark;
    r.SEK_CV7 = code;
    return r;
}

// One call of compute_return with the boxes expected from it. An empty brace in the table leaves
// that input at its defaults.
struct Case {
    const char* name;
    std::vector<SalesRow> sales;
    std::vector<PurchaseRow> purchases;
    PeriodTotals totals;
    ReturnSettings settings;
    std::map<std::string, const char*> boxes;  // every box not named must be 0
};

// Takes the kind from the settings the figures were computed with, so the figures and the record
// are for the same kind of return. Identity and choices stay at their defaults.
Record jpk(const ReturnFigures& f, const ReturnSettings& s) {
    ReturnChoices c;
    return JPK_V7_DANEDEK(f, ReturnIdentity{}, c, s.kind, return_period(s.kind, 1), "2024");
}

TEST(VatReturnBoxes, TableOfCases) {
    // An ordinary rate A row but for the two marks below. They keep its -100.00 and -23.00 out of
    // P_19, P_20 and the totals.
    SalesRow fp_correction = sale("-100.00", "-23.00");
    fp_correction.RODZDOW = "FP";
    fp_correction.KOREKTA = "Z";
    // No slot is filled, so KOL48 alone must bring the 50 into P_45 and from there into P_48, P_53
    // and P_62.
    PurchaseRow correction_only;
    correction_only.RACH = "R";
    correction_only.KOREKTA = "T";
    correction_only.KOL48 = d("50.00");
    PurchaseRow car = purchase(SlotId::A, "1000.00", "230.00", "P", "O");
    // Together with vehicle_halves this halves the net only: 1000 becomes 500 in P_42, while the
    // tax in P_43 stays 230.
    car.OPCJE = "5";
    ReturnSettings halves;
    halves.vehicle_halves = true;
    ReturnSettings ratio80;
    // The ratio is in percent and cuts both net and tax of a mixed purchase: 1000 -> 800 and 230
    // -> 184.
    ratio80.ratio = Decimal(80);
    PeriodTotals cash;
    // More than the tax left to pay. Of 1000 due and 400 deductible 600 remains, so P_49 takes 600
    // and the other 200 of the 800 goes to P_52 and on into P_53 and P_62.
    cash.KASA_ODL = Decimal(800);
    SalesRow stock;
    stock.SEK_CV7 = "DP";
    // Each 0.60 rounds to 1 on its own, so P_38 is 2. Adding first would give 1.20 and a total of
    // 1.
    stock.KOL36 = d("0.60");
    stock.KOL37 = d("0.60");
    // Negative and marked MR_UZ but without KOREKTA, so no box at all may take it, not even P_68
    // and P_69.
    SalesRow margin = sale("-50.00", "-11.50");
    margin.PROCEDUR = "MR_UZ";
    // A service to an EU taxpayer (art. 100 ust. 1 pkt 4), as VAT-UE lists it.
    SalesRow eu_service;
    // The amount shows in both P_11 and P_12 but only once in P_37, as P_12 is no part of that
    // total.
    eu_service.UE = "T";
    eu_service.EXPORT = "N";
    eu_service.net[slot_index(SlotId::NotSubject)] = d("2000.00");
    // Services bought from outside the Union and from inside it (art. 28b):
    // the outside boxes are the whole of them less the inside ones, each
    // whole złoty (301 - 200, 70 - 46), so that the two add up to the whole.
    PurchaseRow service_outside = purchase(SlotId::A, "100.40", "23.40", "P", "O", "US");
    PurchaseRow service_inside = purchase(SlotId::A, "200.40", "46.40", "P", "O", "US");
    // The code is US on both rows; this mark alone moves the second one into P_29 and P_30.
    service_inside.UE = "T";

    // The codes differ in which side of the return they reach. WT puts 230 into both the tax due
    // and the deduction, so nothing is left to pay. WS, IS, US and PS reach only the tax due, and
    // WZ only the deduction, where the whole 230 becomes an excess in P_53 and P_62.
    const std::vector<Case> cases = {
        {"rate A",
         {sale("1000.00", "230.00")},
         {},
         {},
         {},
         {{"P_19", "1000"}, {"P_20", "230"}, {"P_37", "1000"}, {"P_38", "230"}, {"P_51", "230"}}},
        {"FP correction reaches only P_68 and P_69", {fp_correction}, {}, {}, {}, {{"P_68", "-100"}, {"P_69", "-23"}}},
        {"WT purchase",
         {},
         {purchase(SlotId::A, "1000.00", "230.00", "P", "O", "WT")},
         {},
         {},
         {{"P_42", "1000"},
          {"P_43", "230"},
          {"P_23", "1000"},
          {"P_24", "230"},
          {"P_37", "1000"},
          {"P_38", "230"},
          {"P_48", "230"}}},
        {"WS purchase",
         {},
         {purchase(SlotId::A, "1000.00", "230.00", "P", "O", "WS")},
         {},
         {},
         {{"P_23", "1000"}, {"P_24", "230"}, {"P_37", "1000"}, {"P_38", "230"}, {"P_51", "230"}}},
        {"IS purchase",
         {},
         {purchase(SlotId::A, "1000.00", "230.00", "P", "O", "IS")},
         {},
         {},
         {{"P_25", "1000"}, {"P_26", "230"}, {"P_37", "1000"}, {"P_38", "230"}, {"P_51", "230"}}},
        {"US purchases from outside and inside the Union",
         {},
         {service_outside, service_inside},
         {},
         {},
         {{"P_27", "101"},
          {"P_28", "24"},
          {"P_29", "200"},
          {"P_30", "46"},
          {"P_37", "301"},
          {"P_38", "70"},
          {"P_51", "70"}}},
        {"PS purchase",
         {},
         {purchase(SlotId::A, "1000.00", "230.00", "P", "O", "PS")},
         {},
         {},
         {{"P_31", "1000"}, {"P_32", "230"}, {"P_37", "1000"}, {"P_38", "230"}, {"P_51", "230"}}},
        {"WZ purchase",
         {},
         {purchase(SlotId::A, "1000.00", "230.00", "P", "O", "WZ")},
         {},
         {},
         {{"P_42", "1000"}, {"P_43", "230"}, {"P_48", "230"}, {"P_53", "230"}, {"P_62", "230"}}},
        {"correction of a non-invoice",
         {},
         {correction_only},
         {},
         {},
         {{"P_45", "50"}, {"P_48", "50"}, {"P_53", "50"}, {"P_62", "50"}}},
        {"vehicle half",
         {},
         {car},
         {},
         halves,
         {{"P_42", "500"}, {"P_43", "230"}, {"P_48", "230"}, {"P_53", "230"}, {"P_62", "230"}}},
        {"mixed purchase by the ratio",
         {},
         {purchase(SlotId::A, "1000.00", "230.00", "P", "M")},
         {},
         ratio80,
         {{"P_42", "800"}, {"P_43", "184"}, {"P_48", "184"}, {"P_53", "184"}, {"P_62", "184"}}},
        {"fixed asset",
         {},
         {purchase(SlotId::C, "100.00", "8.00", "S", "O")},
         {},
         {},
         {{"P_40", "100"}, {"P_41", "8"}, {"P_48", "8"}, {"P_53", "8"}, {"P_62", "8"}}},
        {"cash relief above the tax due",
         {sale("4347.83", "1000.00")},
         {purchase(SlotId::A, "1739.13", "400.00", "P", "O")},
         cash,
         {},
         {{"P_19", "4348"},
          {"P_20", "1000"},
          {"P_37", "4348"},
          {"P_38", "1000"},
          {"P_42", "1739"},
          {"P_43", "400"},
          {"P_48", "400"},
          {"P_49", "600"},
          {"P_52", "200"},
          {"P_53", "200"},
          {"P_62", "200"}}},
        {"stock-taking cents rounded before the totals",
         {stock},
         {},
         {},
         {},
         {{"P_33", "1"}, {"P_34", "1"}, {"P_38", "2"}, {"P_51", "2"}}},
        {"a negative used-goods margin sale is left out", {margin}, {}, {}, {}, {}},
        {"a service to an EU taxpayer without export",
         {eu_service},
         {},
         {},
         {},
         {{"P_11", "2000"}, {"P_12", "2000"}, {"P_37", "2000"}}},
    };
    for (const Case& c : cases) {
        const ReturnFigures f = compute_return(c.settings, c.sales, c.purchases, c.totals);
        const Record r = jpk(f, c.settings);
        for (const auto& [key, value] : r) {
            // The record also holds identity and period fields, and P_ fields that are not
            // numbers; only numeric boxes are compared.
            if (key.rfind("P_", 0) != 0 || !value.is_number()) continue;
            const auto want = c.boxes.find(key);
            EXPECT_EQ(value.number(), want == c.boxes.end() ? Decimal() : d(want->second)) << c.name << " " << key;
        }
        // None of these cases asks for a refund, so the check must pass even where there is no
        // excess.
        EXPECT_TRUE(check_refund(f).ok()) << c.name;
    }
}

TEST(VatReturnBoxes, ARefundAboveTheExcessIsRefused) {
    PeriodTotals t;
    // VAT759 is the refund asked for. The purchase gives an excess of 230, so 300 is too much.
    // compute_return still returns its figures; refusing is left to check_refund.
    t.VAT759 = Decimal(300);
    const ReturnFigures f = compute_return({}, {}, {purchase(SlotId::A, "1000.00", "230.00", "P", "O")}, t);
    EXPECT_EQ(f.P99, Decimal(230));
    const Status st = check_refund(f);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().code, kErrReturnRefund);
    // The message must name the box the user filled in and the largest amount it may hold.
    EXPECT_NE(st.error().message.find("Do zwrotu na rachunek bank."), std::string::npos);
    EXPECT_NE(st.error().message.find("230"), std::string::npos);
    // 200 fits within 230, and the remaining 30 is carried on in P_62.
    t.VAT759 = Decimal(200);
    const ReturnFigures ok = compute_return({}, {}, {purchase(SlotId::A, "1000.00", "230.00", "P", "O")}, t);
    EXPECT_TRUE(check_refund(ok).ok());
    EXPECT_EQ(jpk(ok, {}).get("P_62").number(), Decimal(30));
}

TEST(VatReturnBoxes, VatEightSetsTheCarryOverAgainstTheTax) {
    // Tax due is 230 both times. A carry of 100 leaves 130 to pay in P_23; a carry of 300 leaves
    // 70 over in P_24. One of the two boxes is zero each time.
    for (auto [carry, p23, p24] : {std::tuple{100, 130, 0}, {300, 0, 70}}) {
        PeriodTotals t;
        t.carry = Decimal(carry);
        ReturnSettings s;
        // Kinds are two characters wide, so a one-digit kind has a trailing space.
        s.kind = "8 ";
        const ReturnFigures f = compute_return(s, {}, {purchase(SlotId::A, "1000.00", "230.00", "P", "O", "WT")}, t);
        const Record r = VAT8_DANEDEK(f);
        EXPECT_EQ(r.get("P_10").number(), Decimal(1000));
        EXPECT_EQ(r.get("P_11").number(), Decimal(230));
        EXPECT_EQ(r.get("P_23").number(), Decimal(p23)) << carry;
        EXPECT_EQ(r.get("P_24").number(), Decimal(p24)) << carry;
    }
    PurchaseRow service = purchase(SlotId::A, "500.00", "115.00", "P", "O", "IU");
    // With this mark the service goes to P_12, and P_10 must stay zero.
    service.UE = "T";
    const Record r9 = VAT9M_DANEDEK(compute_return({}, {}, {service}, {}));
    EXPECT_EQ(r9.get("P_10").number(), Decimal(0));
    EXPECT_EQ(r9.get("P_12").number(), Decimal(500));
    EXPECT_EQ(r9.get("P_18").number(), Decimal(115));
}

TEST(VatReturnPeriod, MonthsAndQuarters) {
    // Any month may stand for its quarter: May gives months 4 to 6, quarter 2, and July as the
    // month that receives the carry-over.
    const ReturnPeriod may = return_period("7K", 5);
    EXPECT_TRUE(may.quarterly);
    EXPECT_EQ(may.first, 4);
    EXPECT_EQ(may.last, 6);
    EXPECT_EQ(may.number, 2);
    EXPECT_EQ(next_period_month(may), 7);
    // November belongs to the quarter ending in December. Zero means that the year has no further
    // period to carry into.
    EXPECT_EQ(next_period_month(return_period("7D", 11)), 0);
    EXPECT_EQ(next_period_month(return_period("7 ", 12)), 0);
    // A monthly kind simply moves on by one month.
    EXPECT_EQ(next_period_month(return_period("9M", 3)), 4);
}

// ---- a data folder --------------------------------------------------------------

class VatReturnFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // Opening does not create a table, so the files must exist before the handles are opened.
        for (const char* t : {"suma_mc", "rejs", "rejz", "firma"})
            ASSERT_OKS(data::DBFUTWORZTABELE(t, m_dir / (std::string(t) + ".dbf")));
        m_sums = open("suma_mc");
        m_rejs = open("rejs");
        m_rejz = open("rejz");
        // The append lock is taken once for the batch and held until all twelve months are in.
        ASSERT_TRUE(m_sums->lock_append());
        for (int m = 1; m <= 12; ++m) {
            ASSERT_OKS(m_sums->append_blank());
            // FIRMA is three characters and MC two, both padded on the left. The seeks below build
            // their keys with the same padding.
            put(*m_sums, {{"DEL", "+"}, {"FIRMA", "  1"}, {"MC", STR(Decimal(m), 2)}});
        }
        m_sums->unlock_all();
    }
    std::unique_ptr<dbf::Table> open(const char* alias) {
        auto t = dbf::Table::open(m_dir / (std::string(alias) + ".dbf"));
        EXPECT_TRUE(t.ok());
        const data::Entry* e = data::DBFZNAJDZTABLICE(alias);
        // The alias's first index in the dictionary sets the order for the seeks here and for the
        // walks of compute_return.
        EXPECT_TRUE((*t)->attach_index(e->indexes.front().def()).ok());
        return std::move(*t);
    }
    static void put(dbf::Table& t, const Record& fields) {
        // The caller must already hold the lock on the record. A failed ASSERT leaves only this
        // helper, not the test that called it.
        for (const auto& [name, value] : fields) ASSERT_OKS(t.put(name, value));
        ASSERT_OKS(t.flush());
    }
    void row(dbf::Table& t, int month, const Record& fields) {
        ASSERT_TRUE(t.lock_append());
        ASSERT_OKS(t.append_blank());
        // The common fields go in first, so a test's own fields can override them.
        put(t, {{"DEL", "+"}, {"FIRMA", "  1"}, {"MC", STR(Decimal(month), 2)}, {"DZIEN", " 5"}});
        put(t, fields);
        t.unlock_all();
    }
    Decimal stored(int month, const char* field) {
        // A new handle reads what reached the file, not what m_sums may still hold for its current
        // record.
        auto t = open("suma_mc");
        // The key is DEL, FIRMA and MC run together, for July "+  1 7".
        EXPECT_OKS(t->seek("+  1" + STR(Decimal(month), 2)));
        return t->number(field);
    }
    void set_month(int month, const Record& fields) {
        ASSERT_OKS(m_sums->seek("+  1" + STR(Decimal(month), 2)));
        // The row already exists, so the lock on that record is enough and no append lock is
        // needed.
        ASSERT_TRUE(m_sums->lock_record(m_sums->recno()));
        put(*m_sums, fields);
        m_sums->unlock_all();
    }
    // The return of the kind for the month, as the screen computes it.
    ReturnFigures compute(const char* kind, int month) {
        ReturnSettings s;
        s.kind = kind;
        auto f = compute_return(s, *m_sums, *m_rejs, *m_rejz, "  1", return_period(kind, month));
        EXPECT_TRUE(f.ok()) << (f.ok() ? "" : f.error().message);
        // After an error the test goes on with empty figures, as the EXPECT above does not stop
        // it.
        return f.ok() ? *f : ReturnFigures{};
    }

    // The order of these members matters. m_dir is a reference into m_folder, which must therefore
    // exist first. Members are destroyed in reverse, so the tables are closed before the folder
    // goes.
    tvx::testing::TempFolder m_folder{"tvx-vatret"};
    const std::filesystem::path& m_dir = m_folder.path();
    std::unique_ptr<dbf::Table> m_sums, m_rejs, m_rejz;
};

// The elements of the declaration part of the local JPK_V7M (2) schema,
// each with whether its type is non-negative.
std::map<std::string, bool> schema_boxes() {
    std::ifstream in(std::string(TVX_XSD_DIR) + "/JPK_V7M_2/Schemat_JPK_V7M(2)_v1-0E.xsd");
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    // Only the text between the two names is searched, so elements of the register part are not
    // taken for boxes. If the start is not found, the map comes back empty and the caller's ASSERT
    // reports it.
    const size_t part = all.find("name=\"Deklaracja\"");
    std::map<std::string, bool> boxes;
    if (part == std::string::npos) return boxes;
    const std::string declaration = all.substr(part, all.find("name=\"Ewidencja\"", part) - part);
    // The delimiter re is needed because the pattern itself contains a bracket followed by a
    // quote, which would end a plain raw string. The type is optional; an element without one
    // counts as not restricted to non-negative values.
    const std::regex element(R"re(<xsd:element name="(P_[0-9A-Z]+)"(?: type="([^"]*)")?)re");
    for (auto it = std::sregex_iterator(declaration.begin(), declaration.end(), element); it != std::sregex_iterator();
         ++it)
        boxes[(*it)[1]] = (*it)[2] == "etd:TKwotaCNieujemna";
    return boxes;
}

void expect_schema_invariants(const Record& r, const char* label) {
    // Static, so the schema is read and searched once for all calls.
    static const std::map<std::string, bool> boxes = schema_boxes();
    ASSERT_FALSE(boxes.empty());
    for (const auto& [key, value] : r) {
        if (key.rfind("P_", 0) != 0) continue;
        const auto b = boxes.find(key);
        // A box the schema does not know is a failure, not something to skip.
        ASSERT_NE(b, boxes.end()) << label << " " << key;
        if (b->second) {
            EXPECT_GE(value.number(), Decimal()) << label << " " << key;
        }
    }
    // Adds the boxes as they stand in the record, already rounded. The totals must equal the sum
    // of the rounded parts, not a rounded sum of the exact amounts.
    auto sum = [&](std::initializer_list<const char*> keys) {
        Decimal s;
        for (const char* k : keys) s += r.get(k).number();
        return s;
    };
    EXPECT_EQ(
        r.get("P_38").number(),
        sum({"P_16", "P_18", "P_20", "P_24", "P_26", "P_28", "P_30", "P_32", "P_33", "P_34"}) - sum({"P_35", "P_36"}))
        << label;
    EXPECT_EQ(r.get("P_48").number(), sum({"P_39", "P_41", "P_43", "P_44", "P_45", "P_46", "P_47"})) << label;
    EXPECT_EQ(r.get("P_37").number(), sum({"P_10", "P_11", "P_13", "P_15", "P_17", "P_19", "P_21", "P_22", "P_23",
                                           "P_25", "P_27", "P_29", "P_31"}))
        << label;
}

TEST_F(VatReturnFolder, AQuarterlyReturnInMayCarriesFromAprilIntoJuly) {
    // The carry-over is kept in the quarter's first month, so a return asked for in May must read
    // April's 100.
    set_month(4, {{"VAT760", Decimal(100)}});
    set_month(5, {{"VAT760", Decimal(999)}});  // not the period's first month: not read
    // April and June are the two ends of the quarter and must both count. July's 2070.00 would
    // show at once in P76 if the range ran one month too far.
    row(*m_rejs, 4, {{"WART22", d("100.00")}, {"VAT22", d("23.00")}});
    row(*m_rejs, 6, {{"WART07", d("200.00")}, {"VAT07", d("16.00")}});
    row(*m_rejs, 7, {{"WART22", d("9000.00")}, {"VAT22", d("2070.00")}});  // the next quarter
    row(*m_rejz, 5,
        {{"RACH", "F"},
         {"WART22", d("300.00")},
         {"VAT22", d("69.00")},
         {"SP22", "P"},
         {"ZOM22", "O"},
         {"KOL47", d("1.49")},
         {"KOREKTA", "T"}});
    const ReturnFigures f = compute("7K", 5);
    EXPECT_EQ(f.carry, Decimal(100));
    EXPECT_EQ(f.P76, Decimal(23 + 16));
    // Carry 100, tax 69 and KOL47's 1.49 rounded to 1 make 170; less the 39 due that leaves 131 to
    // carry.
    EXPECT_EQ(f.P79, Decimal(100 + 69 + 1));
    EXPECT_EQ(f.P99D, Decimal(170 - 39));
    ReturnChoices c;
    const Record r = JPK_V7_DANEDEK(f, {}, c, "7K", return_period("7K", 5), "2024");
    EXPECT_TRUE(r.get("Kwartalnie").logical());
    EXPECT_EQ(r.get("Kwartal").number(), Decimal(2));
    // In a quarterly record this field is expected to hold 2, like Kwartal, and not the month 5
    // the return was asked for.
    EXPECT_EQ(r.get("Miesiac").number(), Decimal(2));
    expect_schema_invariants(r, "May");
    ASSERT_OKS(store_carry_over(*m_sums, "  1", return_period("7K", 5), f));
    // The excess lands in July, the next quarter's first month, and May's unrelated 999 must
    // survive the store.
    EXPECT_EQ(stored(7, "VAT760"), Decimal(131));
    EXPECT_EQ(stored(5, "VAT760"), Decimal(999));
}

TEST_F(VatReturnFolder, TheLastPeriodOfTheYearCarriesNothingAndAnExcessIsNeverCarriedNegative) {
    row(*m_rejz, 12, {{"RACH", "F"}, {"WART22", d("100.00")}, {"VAT22", d("23.00")}, {"SP22", "P"}, {"ZOM22", "O"}});
    // Quarterly and monthly returns both end the year in December. Storing must then succeed and
    // write nothing.
    for (const char* kind : {"7K", "7 "}) {
        const ReturnFigures f = compute(kind, 12);
        EXPECT_EQ(f.P99D, Decimal(23));
        ASSERT_OKS(store_carry_over(*m_sums, "  1", return_period(kind, 12), f));
        // All twelve months are checked, so a carry wrapped round into January of the same table
        // would be caught.
        for (int m = 1; m <= 12; ++m) EXPECT_EQ(stored(m, "VAT760"), Decimal()) << kind << " " << m;
    }
    // A refund larger than the excess would carry a negative amount; the
    // carry-over stores P_62 instead.
    set_month(11, {{"VAT759", Decimal(50)}});
    // The excess is 23 and the refund asked for is 50, so a plain subtraction would store -27 in
    // December.
    row(*m_rejz, 11, {{"RACH", "F"}, {"WART22", d("100.00")}, {"VAT22", d("23.00")}, {"SP22", "P"}, {"ZOM22", "O"}});
    const ReturnFigures f = compute("7 ", 11);
    EXPECT_FALSE(check_refund(f).ok());
    ASSERT_OKS(store_carry_over(*m_sums, "  1", return_period("7 ", 11), f));
    EXPECT_EQ(stored(12, "VAT760"), Decimal());
    // Even figures that fail the refund check must give a record without negative values in the
    // boxes the schema restricts.
    expect_schema_invariants(JPK_V7_DANEDEK(f, {}, {}, "7 ", return_period("7 ", 11), "2024"), "November");
}

TEST_F(VatReturnFolder, InputsAreStoredIntoTheMonthAndTheCarryIntoTheQuartersFirstMonth) {
    MonthInputs in;
    in.VAT760 = Decimal(40);
    in.KASA_ODL = Decimal(10);
    in.VAT759 = Decimal(5);
    in.ZWRKONTO = "2";
    in.ZWRPODAT = "N";
    in.ZWRPODKW = Decimal(77);
    in.ZWRPODRD = "PIT";
    // The arguments 5 and 4 are the month of the inputs and the month of the carry-over. VAT760
    // goes to April only, everything else to May.
    ASSERT_OKS(store_month_inputs(*m_sums, "  1", 5, 4, in, true));
    EXPECT_EQ(stored(4, "VAT760"), Decimal(40));
    EXPECT_EQ(stored(5, "VAT760"), Decimal());
    EXPECT_EQ(stored(5, "KASA_ODL"), Decimal(10));
    EXPECT_EQ(stored(5, "VAT759"), Decimal(5));
    // With ZWRPODAT "N" the amount 77 and the text PIT are not stored; the fields stay zero and
    // blank. With "T" below they are.
    EXPECT_EQ(stored(5, "ZWRPODKW"), Decimal());
    auto t = open("suma_mc");
    ASSERT_OKS(t->seek("+  1 5"));
    EXPECT_EQ(t->text("ZWRKONTO"), "2");
    EXPECT_EQ(t->text("ZWRPODRD"), "");
    in.ZWRPODAT = "T";
    ASSERT_OKS(store_month_inputs(*m_sums, "  1", 5, 4, in, true));
    EXPECT_EQ(stored(5, "ZWRPODKW"), Decimal(77));
    in.F1 = "T";
    in.F4 = "N";
    ASSERT_OKS(store_flags(*m_sums, "  1", 5, in));
    // Seeks again so that the row is read after the last store, not as this handle first saw it.
    ASSERT_OKS(t->seek("+  1 5"));
    EXPECT_EQ(t->text("F1"), "T");
    EXPECT_EQ(t->text("F4"), "N");
    // PIT came from the store before; writing the flags must not wipe it.
    EXPECT_EQ(t->text("ZWRPODRD"), "PIT");
}

// A walk reads every field of every row afresh: a row's marks, long codes
// and amounts never stand in for the blank ones of the row after it.
TEST_F(VatReturnFolder, EachRowIsReadWholeNothingCarriedFromTheRowBefore) {
    // By the number, the order of the walk: each row unlike the one before.
    const std::string margin_marks = "WSTO_EE,IED,TP,TT_WNT,MR_UZ";  // longer than a short string's room
    row(*m_rejs, 3,
        {{"NUMER", "S/1"},
         {"WART22", d("100.00")},
         {"VAT22", d("23.00")},
         {"SEK_CV7", "DP"},
         {"KOL36", d("5.00")},
         {"PROCEDUR", margin_marks}});
    // No marks of its own. If those of S/1 lingered, its 10.00 would be missing from P71.
    row(*m_rejs, 3, {{"NUMER", "S/2"}, {"WART22", d("10.00")}, {"VAT22", d("2.30")}});
    row(*m_rejs, 3,
        {{"NUMER", "S/3"}, {"WART22", d("-50.00")}, {"VAT22", d("-11.50")}, {"KOREKTA", "Z"}, {"PROCEDUR", "MR_UZ"}});
    // Negative like S/3 but without marks, so it belongs in P71. A KOREKTA left over from S/3
    // would make K_68 -57 instead of -50.
    row(*m_rejs, 3, {{"NUMER", "S/4"}, {"WART22", d("-7.00")}, {"VAT22", d("-1.61")}});
    // Has the code DP and a zero amount. If the 5.00 of S/1 came back here, PP12 would be 10.
    row(*m_rejs, 3, {{"NUMER", "S/5"}, {"WART22", Decimal(0)}, {"KOL36", Decimal(0)}, {"SEK_CV7", "DP"}});
    row(*m_rejz, 3,
        {{"NUMER", "Z/1"}, {"RACH", "F"}, {"WART22", d("40.00")}, {"VAT22", d("9.20")}, {"SP22", "P"}, {"ZOM22", "O"}});
    // SP22 and ZOM22 are blank, so the row counts nowhere. With the marks of Z/1 still in place
    // P49DEK would be 100, not 40.
    row(*m_rejz, 3, {{"NUMER", "Z/2"}, {"RACH", "F"}, {"WART22", d("60.00")}, {"VAT22", d("13.80")}});
    row(*m_rejz, 3,
        {{"NUMER", "Z/3"}, {"RACH", "F"}, {"WART22", d("30.00")}, {"VAT22", d("6.90")}, {"SP22", "S"}, {"ZOM22", "O"}});
    const ReturnFigures f = compute("7 ", 3);
    EXPECT_EQ(f.PP12, Decimal(5));
    EXPECT_EQ(f.P71, Decimal(3));  // 10.00 - 7.00; the used margin of S/3 left out
    EXPECT_EQ(f.P72, Decimal(1));  // 2.30 - 1.61 = 0.69
    EXPECT_EQ(f.K_68, Decimal(-50));
    EXPECT_EQ(f.K_69, Decimal(-12));  // -11.50, half away from zero
    EXPECT_EQ(f.P49DEK, Decimal(40));
    EXPECT_EQ(f.P50DEK, Decimal(9));
    EXPECT_EQ(f.P45DEK, Decimal(30));
    EXPECT_EQ(f.P46DEK, Decimal(7));
}

// The return's data and the VAT information's year with every read of their
// tables failing in turn, once and for good: the whole sums or an error,
// never a document counted twice or an endless walk.
TEST_F(VatReturnFolder, AFailedReadIsAnErrorNeverADocumentTwice) {
    for (int i = 1; i <= 40; ++i) {
        // Spreads the rows over January to March, all within the quarter read below. The nets
        // differ from row to row, so no two documents look alike.
        row(*m_rejs, 1 + i % 3,
            {{"NUMER", "S/" + std::to_string(i)}, {"WART22", Decimal(100 + i)}, {"VAT22", Decimal(23)}});
        row(*m_rejz, 1 + i % 3,
            {{"NUMER", "Z/" + std::to_string(i)},
             {"RACH", "F"},
             {"WART22", Decimal(40 + i)},
             {"VAT22", Decimal(9)},
             {"SP22", "P"},
             {"ZOM22", i % 2 ? "O" : "M"}});
    }
    // The fixture's handles are closed first, as each run below opens its own.
    m_sums.reset();
    m_rejs.reset();
    m_rejz.reset();
    // Errors are returned and not asserted, because here a failed open or read is an expected
    // outcome that the probe has to see.
    auto open_fresh = [&](const char* alias) -> Result<std::unique_ptr<dbf::Table>> {
        auto t = TRY(dbf::Table::open(m_dir / (std::string(alias) + ".dbf")));
        TRYV(t->attach_index(data::DBFZNAJDZTABLICE(alias)->indexes.front().def()));
        return t;
    };
    // The body opens everything afresh each time, so no run can live on records an earlier one had
    // already read.
    const auto counts = dbf::testing::probe_reads("VAT-7K", [&]() -> Result<std::string> {
        auto sums_table = TRY(open_fresh("suma_mc"));
        auto rejs = TRY(open_fresh("rejs"));
        auto rejz = TRY(open_fresh("rejz"));
        const ReturnPeriod p = return_period("7K", 3);
        const auto months = TRY(read_period_inputs(*sums_table, "  1", p));
        ReturnSettings s;
        s.kind = "7K";
        const ReturnFigures f = TRY(compute_return(s, *sums_table, *rejs, *rejz, "  1", p));
        // The outcome is flattened to one string, which makes a complete run easy to tell from one
        // with a row lost or doubled.
        return dbf::testing::dump(Value(VAT8_DANEDEK(f))) + std::to_string(months.size());
    });
    // Guards against a probe that hardly read anything and so proved nothing.
    EXPECT_GT(counts.reads, 4);
}

}  // namespace
}  // namespace tvx::vat
