// The flat-rate record's fixture: the ledger's data folder with the record
// and the sales register, a flat-rate company, and the check every record
// scenario ends with: the month totals equal the sums of the live record
// rows without a sort character, field by field, and POZYCJE equals the
// count of live rows.
#pragma once

#include "ledger/record.h"
#include "ledger/tests/fixture.h"

namespace tvx::ledger::testing {

// Prepares the data of one company and gives the scenarios short ways to post rows and read back
// what a posting moved. The books open on demand: the first call of rb() runs OPENOPER, and the
// helpers that need open tables go through it. Ordinary rows go in through RYCZ_KSIEGUJ, while
// add_foreign_row and add_sales_document write the fields directly. On the way out TearDown
// recomputes the totals from the rows, and drops the books before the base class's TearDown runs.
class RecordTest : public LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        for (std::string_view alias : {"ewid", "rejs", "firma", "urzedy"})
            ASSERT_TRUE(data::DBFUTWORZTABELE(alias, dir / (std::string(alias) + ".dbf")).ok());
        // rb() hands ctx to OPENOPER, so the settings go in before the first call; a scenario that
        // changes them later resets the books to have them opened again.
        ctx.ZRYCZALT = "T";
        ctx.PARAM_LP = "T";
        // The company "  1" (record 1 of FIRMA) and its tax office.
        add_row("firma.dbf", {{"DEL", "+"},
                              {"SYMBOL", "ALFA"},
                              {"NAZWA", "Alfa Usługi Sp. z o.o."},
                              {"NAZWA_SKR", "Alfa Usługi"},
                              {"MIEJSC", "Wrocław"},
                              {"ULICA", "Świdnicka"},
                              {"NR_DOMU", "12"},
                              {"NR_MIESZK", "3"},
                              {"KOD_P", "50-001"},
                              {"POCZTA", "Wrocław"},
                              {"GMINA", "Wrocław"},
                              {"PARAM_WOJ", "DOLNOŚLĄSKIE"},
                              {"PARAM_POW", "Wrocław"},
                              {"NIP", "123-456-32-18"},
                              {"LICZBA", Value(Decimal(1))},
                              {"SKARB", Value(Decimal(1))},
                              {"RYCZALT", "T"}});
        add_row("urzedy.dbf", {{"DEL", "+"}, {"URZAD", "US Wrocław-Stare Miasto"}, {"KODURZEDU", "0229"}});
    }
    // Works on a table handle of its own, so it can run before the books are open. The append lock
    // comes before the blank row, and the flush before the locks are released. A failed ASSERT
    // leaves just this helper; the caller goes on, but TearDown then sees the fatal failure.
    void add_row(const char* file, std::initializer_list<std::pair<const char*, Value>> fields) {
        auto t = dbf::Table::open(dir / file);
        ASSERT_TRUE(t.ok());
        ASSERT_TRUE((*t)->lock_append());
        ASSERT_TRUE((*t)->append_blank().ok());
        for (const auto& [f, v] : fields) ASSERT_TRUE((*t)->put(f, v).ok()) << f;
        ASSERT_TRUE((*t)->flush().ok());
        (*t)->unlock_all();
    }
    void TearDown() override {
        // After a fatal failure the data may be half written, so the totals would only add noise.
        // Failed EXPECTs do not stop the check, but a scenario that has reset its books by now is
        // not checked.
        if (!HasFatalFailure() && books) check_record_totals();
        books.reset();  // the ledger's own invariant is about OPER
        LedgerTest::TearDown();
    }

    // Opens the books once and returns the same ones until someone resets them. The tables are
    // therefore shared, and so are their positions: a helper that seeks moves the table for its
    // caller too.
    Books& rb() {
        if (!books) {
            ws.close_all();
            auto r = OPENOPER(ws, dir, "EWID", ctx);
            EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
            books.emplace(std::move(*r));
        }
        return *books;
    }
    dbf::Table& ewid() { return *rb().table("EWID").value(); }

    // Builds an entry from the printed column numbers: {8, "1000"} sets the field record_field(8)
    // names. Key 0 stands for RYK08, and a number without a field fails the test. The day is
    // passed unpadded, "5", though the row stores " 5".
    static RyczEntry row(int day, std::string number, std::map<int, std::string> columns = {}, std::string tresc = {}) {
        RyczEntry e;
        e.ZDZIEN = std::to_string(day);
        e.ZNUMER = std::move(number);
        e.ZTRESC = std::move(tresc);
        for (const auto& [col, amount] : columns) {
            const std::string_view f = col == 0 ? std::string_view("RYK08") : record_field(col);
            if (f.empty()) ADD_FAILURE() << "no column " << col;
            else e.amount(f) = money(amount);
        }
        return e;
    }
    // Returns the record number of the row, or 0 after a refusal, which is also reported as a test
    // failure. Scenarios that expect a refusal call RYCZ_KSIEGUJ themselves.
    uint32_t post(const RyczEntry& e) {
        auto r = RYCZ_KSIEGUJ(rb(), e);
        EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
        return r.ok() ? *r : 0;
    }
    // Seeks "+", the company and the two-character month; for company "  1" and March the key is
    // "+  1 3". A month without a totals row reads as zero, so a passing zero does not prove that
    // the row exists.
    Decimal total(std::string_view field, std::string_view month = " 3") {
        dbf::Table& sm = *rb().suma_mc().value();
        EXPECT_TRUE(sm.seek("+" + ctx.IDENT_FIR + std::string(month)).ok());
        return sm.found() ? sm.number(field) : Decimal();
    }
    Decimal tresc_stan(const std::string& text) {
        dbf::Table& t = *rb().tresc().value();
        EXPECT_TRUE(t.set_order("tresc").ok());
        // The key holds the description padded to 512 characters; an unpadded text would match
        // longer descriptions that begin with it.
        EXPECT_TRUE(t.seek("+" + ctx.IDENT_FIR + PADR(text, 512)).ok());
        return t.found() ? t.number("STAN") : Decimal();
    }
    void add_tresc(const std::string& text) {
        (void)rb();
        add_description(text);
    }

    // The totals of every month against its live rows.
    void check_record_totals() {
        dbf::Table& t = ewid();
        for (int m = 1; m <= 12; ++m) {
            const std::string mc = STR(Decimal(m), 2);
            std::map<std::string, Decimal> sums;
            Decimal count;
            // Goes by record number rather than through an index, so a row missing from an index
            // still counts.
            for (uint32_t n = 1; n <= t.reccount(); ++n) {
                EXPECT_TRUE(t.go_to(n).ok());
                if (t.deleted() || t.text("DEL") != "+" || t.get("FIRMA").text() != ctx.IDENT_FIR ||
                    t.get("MC").text() != mc)
                    continue;
                // Counted before the sort character is looked at: a stock-taking row adds to
                // POZYCJE but not to the sums.
                count += 1;
                if (has_sort_character(t.get("NUMER").text())) continue;
                for (const data::RecordColumn& c : data::kRecordColumns)
                    sums[std::string(c.total)] += t.number(c.field);
            }
            // Both sides default to zero, so a month with neither rows nor a totals row passes,
            // while a total left behind by a deleted row fails.
            for (const data::RecordColumn& c : data::kRecordColumns) {
                const std::string tf(c.total);
                EXPECT_EQ(total(tf, mc), sums[tf]) << tf << " month " << mc;
            }
            EXPECT_EQ(total("POZYCJE", mc), count) << "month " << mc;
        }
    }

    // A row another module wrote ("RS-" of the sales register), with its totals.
    uint32_t add_foreign_row(const std::string& number, const Decimal& uslugi, uint32_t rejzid) {
        // The row bypasses RYCZ_KSIEGUJ, which refuses "RS-" numbers, so the fields are given as
        // stored: month and day padded to two characters. REJZID carries the record number of the
        // sales document.
        dbf::Table& t = ewid();
        EXPECT_TRUE(t.lock_append());
        EXPECT_TRUE(t.append_blank().ok());
        for (auto [f, v] : {std::pair<const char*, Value>{"DEL", "+"},
                            {"FIRMA", ctx.IDENT_FIR},
                            {"MC", " 3"},
                            {"DZIEN", " 9"},
                            {"NUMER", number},
                            {"USLUGI", uslugi},
                            {"REJZID", Value(Decimal(static_cast<int64_t>(rejzid)))},
                            {"LP", Value(Decimal(0))}})
            EXPECT_TRUE(t.put(f, v).ok());
        EXPECT_TRUE(t.flush().ok());
        t.unlock_all();
        const uint32_t r = t.recno();
        // Nothing has posted the amount, so March's USLUGI and POZYCJE are raised by hand; without
        // this check_record_totals would find the row but not its share of the totals.
        dbf::Table& sm = *rb().suma_mc().value();
        EXPECT_TRUE(sm.seek("+" + ctx.IDENT_FIR + " 3").ok());
        EXPECT_TRUE(sm.lock_record(sm.recno()));
        EXPECT_TRUE(sm.put("USLUGI", Value(sm.number("USLUGI") + uslugi)).ok());
        EXPECT_TRUE(sm.put("POZYCJE", Value(sm.number("POZYCJE") + 1)).ok());
        EXPECT_TRUE(sm.flush().ok());
        sm.unlock_all();
        return r;
    }
    uint32_t add_sales_document(const std::string& number) {
        dbf::Table* t = *rb().table("REJS");
        EXPECT_TRUE(t->lock_append());
        EXPECT_TRUE(t->append_blank().ok());
        for (auto [f, v] :
             {std::pair<const char*, Value>{"DEL", "+"}, {"FIRMA", ctx.IDENT_FIR}, {"MC", " 3"}, {"NUMER", number}})
            EXPECT_TRUE(t->put(f, v).ok());
        EXPECT_TRUE(t->flush().ok());
        t->unlock_all();
        // The number that add_foreign_row takes as rejzid.
        return t->recno();
    }
};

}  // namespace tvx::ledger::testing
