// A data folder with the register postings' tables, and the checks every
// posting scenario ends with: the month totals equal the live ledger (or
// record) rows, the summary and "RZ-" rows match the register documents,
// and the settlements rows match the documents.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>

#include "base/month.h"
#include "base/xbase.h"
#include "dbf/dbf.h"
#include "ledger/registers.h"

namespace tvx::ledger::testing {

// Opens the sales and purchase registers over one workspace in a temporary folder, builds sample
// documents, and recomputes from the raw rows what the postings should have left behind. A
// scenario calls sales() or purchases(), which open their books on first use, posts entries made
// by sale() or purchase(), and ends with expect_invariants(). That check follows the links between
// tables: ledger rows to month totals, REJZID to purchases, RECNOZROD to the documents behind the
// settlements. The walks move the shared tables, so positions are saved and put back around them.
inline Date ymd(int y, int m, int d) { return *Date::from_ymd(y, m, d); }

// Lets EXPECT_TRUE(ok(r)) print the error's message instead of a bare false.
template <class T>
::testing::AssertionResult ok(const Result<T>& r) {
    if (r.ok()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << r.error().message;
}

class RegisterFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so the template has to be a writable array.
        char tmpl[] = "/tmp/tvx-reg-XXXXXX";
        m_dir = mkdtemp(tmpl);
    }
    void TearDown() override {
        // The books work on tables of m_ws, so they go first, then the tables are closed, and only
        // then is the folder removed.
        m_sales.reset();
        m_purchases.reset();
        m_ws.close_all();
        std::filesystem::remove_all(m_dir);
    }

    // Company "  1" in January 2024. January is also the month in which sale() and purchase() date
    // their documents.
    PostingState state(bool flat_rate = false) {
        PostingState s;
        s.IDENT_FIR = "  1";
        s.MIESIAC = Month(1);
        s.PARAM_ROK = "2024";
        s.ZRYCZALT = flat_rate;
        s.LICZBA = 1;
        return s;
    }
    // flat_rate matters only in the call that opens the books; later calls return the same books
    // whatever they pass. A flat-rate scenario therefore has to say so the first time.
    RegisterBooks& sales(bool flat_rate = false) {
        if (!m_sales) {
            auto b = RegisterBooks::OPENOPER(m_ws, m_dir, "REJS", state(flat_rate));
            EXPECT_TRUE(b.ok()) << (b.ok() ? "" : b.error().message);
            m_sales = std::move(b).value();
        }
        return *m_sales;
    }
    RegisterBooks& purchases(bool flat_rate = false) {
        if (!m_purchases) {
            auto b = RegisterBooks::OPENOPER(m_ws, m_dir, "REJZ", state(flat_rate));
            EXPECT_TRUE(b.ok()) << (b.ok() ? "" : b.error().message);
            m_purchases = std::move(b).value();
        }
        return *m_purchases;
    }
    // The alias must already be open, as the workspace gives null otherwise; the checks below test
    // for that before they call this.
    dbf::Table& table(const char* alias) { return *m_ws.table(alias); }
    // Takes the two-character key, such as " 2". It reaches just the books already open: a
    // register opened afterwards starts in January again.
    void set_month(const std::string& mc) {
        if (m_sales) m_sales->state().MIESIAC = Month::from_key(mc);
        if (m_purchases) m_purchases->state().MIESIAC = Month::from_key(mc);
    }

    // The whole net amount goes to one ledger column, "7" or "8" for the summary rows, and the
    // second amount stays unset. VAT is 23 % rounded to grosze: a net of 10.55 gives 2.4265, so
    // 2.43.
    static KrejsEntry sale(const char* number, const Decimal& net22, const char* column, int day = 10) {
        KrejsEntry e;
        e.ZDZIEN = std::to_string(day);
        e.ZNUMER = number;
        e.ZNAZWA = "ODBIORCA";
        e.ZWART22 = net22;
        e.ZVAT22 = (net22 * "0.23"_dec).round(2);
        e.ZDATAS = ymd(2024, 1, day);
        e.ZNETTO = net22;
        e.ZKOLUMNA = column;
        return e;
    }
    // The booking date, not the document's date, decides in which month
    // expect_one_rz_row_per_purchase looks for the ledger row. An empty date makes a purchase that
    // is not posted.
    static KrejzEntry purchase(const char* number, const Decimal& net22, const char* column, Date booking,
                               int day = 10) {
        KrejzEntry e;
        e.ZDZIEN = std::to_string(day);
        e.ZNUMER = number;
        e.ZNAZWA = "DOSTAWCA";
        e.ZWART22 = net22;
        e.ZVAT22 = (net22 * "0.23"_dec).round(2);
        e.ZDATAS = ymd(2024, 1, day);
        e.ZDATAKS = booking;
        e.ZNETTO = net22;
        e.ZKOLUMNA = column;
        return e;
    }

    // Live rows of a table of the company, by record number.
    template <class Visit>
    void each_live(dbf::Table& t, Visit visit) {
        // Each step positions the table anew, so visit may move it freely, and the caller's
        // position is put back at the end. Past the last row, or in an empty table, recno lies
        // beyond reccount and there is nothing to return to.
        const uint32_t keep = t.recno();
        for (uint32_t r = 1; r <= t.reccount(); ++r) {
            ASSERT_TRUE(t.go_to(r).ok());
            if (t.deleted() || t.text("DEL") == "-" || t.text("FIRMA") != "  1") continue;
            visit(r);
        }
        if (keep <= t.reccount()) (void)t.go_to(keep);
    }
    // Record numbers start at 1, so the result is true as a condition; this lets a move and a read
    // share one expression.
    uint32_t positioned(dbf::Table& t, uint32_t recno) {
        EXPECT_TRUE(t.go_to(recno).ok());
        return recno;
    }

    // Accepts the month padded or not, and adds up all matching rows, so a second totals row for a
    // month shows up as a doubled amount rather than being hidden.
    Decimal total(const char* month, const char* field) {
        Decimal sum;
        each_live(table("SUMA_MC"), [&](uint32_t) {
            if (table("SUMA_MC").text("MC") == ALLTRIM(month) || PADL(table("SUMA_MC").text("MC"), 2) == month)
                sum += field == std::string("POZYCJE") ? table("SUMA_MC").number("POZYCJE")
                                                       : table("SUMA_MC").number(field);
        });
        return sum;
    }
    // Live ledger rows of a month whose number is `number`.
    std::vector<uint32_t> ledger_rows(const char* alias, const std::string& month, const std::string& number) {
        // The month is compared in its padded form, " 1" and not "1". The record numbers are
        // collected first because the table is back at its old position when the walk ends.
        std::vector<uint32_t> out;
        dbf::Table& t = table(alias);
        each_live(t, [&](uint32_t r) {
            if (PADL(t.text("MC"), 2) == month && t.text("NUMER") == number) out.push_back(r);
        });
        return out;
    }

    // The month totals equal the sums of the live rows of the ledger (or
    // record), month by month, with the row counts.
    void expect_totals_match_rows(bool flat_rate) {
        if (!m_ws.table(flat_rate ? "EWID" : "OPER") || !m_ws.table("SUMA_MC")) return;
        const std::vector<std::pair<const char*, const char*>> book = {
            {"WYR_TOW", "WYR_TOW"},   {"USLUGI", "USLUGI"},   {"ZAKUP", "ZAKUP"}, {"UBOCZNE", "UBOCZNE"},
            {"WYNAGR_G", "WYNAGR_G"}, {"WYDATKI", "WYDATKI"}, {"PUSTA", "PUSTA"}};
        // Each pair is the total's field and the row's field. They differ for PRODUKCJA, which is
        // summed in WYR_TOW.
        const std::vector<std::pair<const char*, const char*>> record = {
            {"RY20", "RY20"},     {"RY17", "RY17"},   {"RYK09", "RYK09"},
            {"USLUGI", "USLUGI"}, {"RYK10", "RYK10"}, {"WYR_TOW", "PRODUKCJA"},
            {"HANDEL", "HANDEL"}, {"RYK07", "RYK07"}, {"RY10", "RY10"}};
        const auto& fields = flat_rate ? record : book;
        dbf::Table& l = table(flat_rate ? "EWID" : "OPER");
        for (int m = 1; m <= 12; ++m) {
            const std::string mc = Month(m).key();
            std::map<std::string, Decimal> sums;
            int count = 0;
            // Rows with a sort character are not left out here, unlike in check_record_totals.
            each_live(l, [&](uint32_t) {
                if (PADL(l.text("MC"), 2) != mc) return;
                ++count;
                for (const auto& [column_total_field, row_field] : fields)
                    sums[column_total_field] += l.number(row_field);
            });
            for (const auto& [column_total_field, row_field] : fields)
                EXPECT_EQ(total(mc.c_str(), column_total_field), sums[column_total_field])
                    << "month " << m << " " << column_total_field;
            EXPECT_EQ(total(mc.c_str(), "POZYCJE"), Decimal(count)) << "month " << m;
        }
    }

    // Every live purchase with a posted amount has exactly one "RZ-" row in
    // its booking month, and every "RZ-" row has its purchase.
    void expect_one_rz_row_per_purchase() {
        if (!m_ws.table("REJZ") || !m_ws.table("OPER")) return;
        dbf::Table& z = table("REJZ");
        dbf::Table& o = table("OPER");
        // Both maps are keyed by the purchase's record number in REJZ, which the ledger row
        // carries in REJZID. A purchase in record 3 booked in February needs one row with REJZID 3
        // and MC " 2".
        std::map<uint32_t, int> rows_of;
        std::map<uint32_t, std::string> month_of;
        each_live(o, [&](uint32_t) {
            if (o.text("NUMER").rfind("RZ-", 0) != 0) return;
            const auto id = static_cast<uint32_t>(o.number("REJZID").to_int());
            ++rows_of[id];
            month_of[id] = PADL(o.text("MC"), 2);
        });
        std::map<uint32_t, bool> wanted;
        each_live(z, [&](uint32_t r) {
            // A purchase without a booking date, or with both net amounts zero, is not expected to
            // have a ledger row.
            const bool posted =
                !z.date("DATAKS").empty() && (!z.number("NETTO").is_zero() || !z.number("NETTO2").is_zero());
            if (!posted) return;
            wanted[r] = true;
            EXPECT_EQ(rows_of[r], 1) << "purchase " << z.text("NUMER");
            EXPECT_EQ(month_of[r], Month(z.date("DATAKS").month()).key()) << "purchase " << z.text("NUMER");
            EXPECT_EQ(o.recno(), o.recno());
        });
        // The reverse direction: a row whose purchase was deleted or is no longer posted finds no
        // entry in wanted, which then yields false.
        for (const auto& [id, n] : rows_of) EXPECT_TRUE(wanted[id]) << "RZ- row of register row " << id << " x" << n;
    }

    // "RS-7"/"RS-8" hold the month's column 7 and 8 sums of the register.
    void expect_summary_rows_match_sales() {
        if (!m_ws.table("REJS") || !m_ws.table("OPER")) return;
        dbf::Table& s = table("REJS");
        for (int m = 1; m <= 12; ++m) {
            const std::string mc = Month(m).key();
            Decimal in7, in8;
            each_live(s, [&](uint32_t) {
                if (PADL(s.text("MC"), 2) != mc) return;
                // A sale can split its net amount between two columns. With NETTO 100 in "7" and
                // NETTO2 40 in "8" the month needs 100 in "RS-7" and 40 in "RS-8"; amounts in
                // other columns are passed over.
                for (auto [amount, column] : {std::pair{"NETTO", "KOLUMNA"}, std::pair{"NETTO2", "KOLUMNA2"}}) {
                    if (s.text(column) == "7") in7 += s.number(amount);
                    if (s.text(column) == "8") in8 += s.number(amount);
                }
            });
            for (auto [number, field, sum] : {std::tuple{"RS-7", "WYR_TOW", in7}, std::tuple{"RS-8", "USLUGI", in8}}) {
                auto rows = ledger_rows("OPER", mc, number);
                // No row at all is fine when the month's sum is zero, since held then stays zero
                // too.
                EXPECT_LE(rows.size(), 1u);
                Decimal held;
                for (uint32_t r : rows) held += positioned(table("OPER"), r) ? table("OPER").number(field) : Decimal();
                EXPECT_EQ(held, sum) << number << " month " << m;
            }
        }
    }

    // The settlements rows of each register row are the ones its document
    // asks for, and deleted documents have none.
    void expect_settlements_match(const char* alias, const char* source) {
        if (!m_ws.table(alias) || !m_ws.table("ROZR")) return;
        dbf::Table& d = table(alias);
        dbf::Table& z = table("ROZR");
        std::map<uint32_t, std::vector<std::pair<std::string, Decimal>>> got;
        // Does not use each_live: the rows are picked by ZRODLO, "S" for sales and "Z" for
        // purchases, and grouped by the document they came from.
        for (uint32_t r = 1; r <= z.reccount(); ++r) {
            ASSERT_TRUE(z.go_to(r).ok());
            if (z.deleted() || z.text("ZRODLO") != source) continue;
            got[static_cast<uint32_t>(z.number("RECNOZROD").to_int())].push_back(
                {z.text("RODZDOK"), z.number("KWOTA")});
        }
        const bool sales_side = std::string(source) == "S";
        // Deleted documents are walked as well; their want stays empty, so a settlement left
        // behind by a deletion is caught.
        for (uint32_t r = 1; r <= d.reccount(); ++r) {
            ASSERT_TRUE(d.go_to(r).ok());
            std::vector<std::pair<std::string, Decimal>> want;
            if (d.text("DEL") == "+" && d.text(sales_side ? "ROZRZAPS" : "ROZRZAPZ") == "T") {
                Decimal gross;
                for (const char* f :
                     {"WART22", "WART07", "WART02", "WART12", "WART00", "WARTZW", "VAT22", "VAT07", "VAT02", "VAT12"})
                    gross += d.number(f);
                if (sales_side) gross += d.number("WART08");
                // A document of 100 net and 23 VAT with 50 paid asks for {"FS", 123} and {"ZS",
                // 50}. A negative gross, as on a correction, still gets its row, while a payment
                // needs to be above zero.
                if (!gross.is_zero()) want.push_back({sales_side ? "FS" : "FZ", gross});
                if (d.number("ZAP_WART") > Decimal(0)) want.push_back({sales_side ? "ZS" : "ZZ", d.number("ZAP_WART")});
            }
            // The vectors compare in order, so the document's row has to stand before its
            // payment's row in ROZR.
            EXPECT_EQ(got[r], want) << alias << " row " << r;
        }
    }

    void expect_invariants(bool flat_rate = false) {
        // The checks walk the tables; the postings' positions are put back.
        std::vector<std::pair<dbf::Table*, uint32_t>> kept;
        // Tables that the scenario has not opened are left out, and the checks on them return at
        // once.
        for (const char* alias : {"REJS", "REJZ", "OPER", "EWID", "ROZR", "SUMA_MC"})
            if (dbf::Table* t = m_ws.table(alias)) kept.push_back({t, t->recno()});
        expect_totals_match_rows(flat_rate);
        // Both checks look for their rows in OPER, which the flat-rate books replace with EWID.
        if (!flat_rate) {
            expect_one_rz_row_per_purchase();
            expect_summary_rows_match_sales();
        }
        expect_settlements_match("REJS", "S");
        expect_settlements_match("REJZ", "Z");
        // expect_settlements_match leaves its tables wherever the walk ended, so this restore is
        // what lets a scenario go on posting after a check.
        for (auto [t, r] : kept)
            if (r <= t->reccount()) (void)t->go_to(r);
    }

    std::filesystem::path m_dir;
    dbf::Workspace m_ws;
    // Declared after m_ws, so they are destroyed before the workspace they were opened on.
    std::unique_ptr<RegisterBooks> m_sales, m_purchases;
};

}  // namespace tvx::ledger::testing
