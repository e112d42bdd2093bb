// The folder the room's tests work in: the rate table (23, 8, 5, 7 since
// 2011), one VAT company with its counters, the invoicing books on it, and
// readers of the live rows.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "base/xbase.h"
#include "data/table_maintenance.h"
#include "dbf/dbf.h"
#include "invoices/invoices.h"

namespace tvx {
// Amounts in failure messages as the books show them.
inline void PrintTo(const Decimal& d, std::ostream* os) { *os << d.to_string(); }
}  // namespace tvx

namespace tvx::invoices::testing {

namespace fs = std::filesystem;

// Gives each test a temporary folder with freshly created tables, one row of rates and one company
// whose counters start at 1. The books are opened on that folder at the first call of books() and
// kept until the test ends, so the flat-rate choice has to be made in that first call. Entries are
// built by the static helpers, posted through the books and checked by scans that see only the
// company's live rows. Dates passed to ymd must exist, as its result is taken unchecked.
inline Date ymd(int y, int m, int d) { return *Date::from_ymd(y, m, d); }
// The same four rates are written to tab_vat in SetUp; keep the two alike.
inline const vat::Rates kRates{Decimal(23), Decimal(8), Decimal(5), Decimal(7)};

// A line of the box: quantity x price at a rate code, its value, VAT and gross.
inline Line line(const char* text, const char* qty, const char* price, const char* code) {
    Line l;
    l.TOWAR = text;
    l.ILOSC = Decimal::parse(qty).value();
    l.JM = "szt";
    l.CENA = Decimal::parse(price).value();
    l.VAT = code;
    // Comes last because it works from the quantity, price and rate code set above. For 10 x 12.34
    // at "23" the value is 123.40, the VAT 28.38 and the gross 151.78.
    VWARTOSCFN2(l, 1, Decimal(0), kRates);
    return l;
}

class InvoiceFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the folder's name over the X's, so this has to be a writable array.
        char tmpl[] = "/tmp/tvx-inv-XXXXXX";
        m_dir = mkdtemp(tmpl);
        for (const char* t : {"tab_vat", "firma", "faktury", "pozycje", "suma_mc"})
            ASSERT_TRUE(data::DBFUTWORZTABELE(t, m_dir / (std::string(t) + ".dbf")).ok());
        auto rates = dbf::Table::open(m_dir / "tab_vat.dbf");
        ASSERT_TRUE(rates.ok());
        ASSERT_TRUE((*rates)->lock_append());
        ASSERT_TRUE((*rates)->append_blank().ok());
        // The rates start in 2011, well before the 2024 dates the tests use.
        for (auto [f, v] : std::initializer_list<std::pair<const char*, Value>>{{"DEL", "+"},
                                                                                {"ODDNIA", ymd(2011, 1, 1)},
                                                                                {"STAWKA_A", 23},
                                                                                {"STAWKA_B", 8},
                                                                                {"STAWKA_C", 5},
                                                                                {"STAWKA_D", 7}})
            ASSERT_TRUE((*rates)->put(f, v).ok());
        // Written out before the lock is released, because the books open these files again
        // through their own workspace.
        ASSERT_TRUE((*rates)->flush().ok());
        (*rates)->unlock_all();
        auto firma = dbf::Table::open(m_dir / "firma.dbf");
        ASSERT_TRUE(firma.ok());
        ASSERT_TRUE((*firma)->lock_append());
        ASSERT_TRUE((*firma)->append_blank().ok());
        // "+" in DEL marks a live row. This is row 1 of FIRMA, the one counter() goes to.
        for (auto [f, v] : std::initializer_list<std::pair<const char*, Value>>{
                 {"DEL", "+"}, {"NAZWA", "FIRMA"}, {"NR_FAKT", 1}, {"NR_RACH", 1}, {"NR_FAKTW", 1}, {"VAT", "T"}})
            ASSERT_TRUE((*firma)->put(f, v).ok());
        ASSERT_TRUE((*firma)->flush().ok());
        (*firma)->unlock_all();
    }
    // The order matters: the books work on tables of the workspace, and the workspace holds files
    // of the folder, so each goes before what it stands on.
    void TearDown() override {
        m_books.reset();
        m_ws.close_all();
        fs::remove_all(m_dir);
    }

    ledger::PostingState state(bool flat_rate) const {
        ledger::PostingState s;
        // Three characters wide, the same text each_live compares with a row's FIRMA field.
        s.IDENT_FIR = "  1";
        s.MIESIAC = Month(3);
        s.PARAM_ROK = "2024";
        s.ZRYCZALT = flat_rate;
        return s;
    }
    // `flat_rate` counts only in the call that opens the books; later calls return the same books
    // whatever they pass.
    InvoiceBooks& books(bool flat_rate = false) {
        if (!m_books) {
            auto b = InvoiceBooks::OPENOPER(m_ws, m_dir, state(flat_rate));
            EXPECT_TRUE(b.ok()) << (b.ok() ? "" : b.error().message);
            m_books = std::move(b).value();
        }
        return *m_books;
    }
    void month(const char* mc) { books().state().MIESIAC = Month::from_key(mc); }
    // Opens nothing itself: the alias must already be in the workspace, so call books() first.
    dbf::Table& table(const char* alias) { return *m_ws.table(alias); }

    static InvoiceEntry invoice(std::vector<Line> lines, int day = 10, Date sale = Date()) {
        InvoiceEntry e;
        e.ZDZIEN = std::to_string(day);
        // Without a sale date the invoice is sold on its issue day in March 2024.
        e.ZDATAS = sale.empty() ? ymd(2024, 3, day) : sale;
        e.ZNAZWA = "NABYWCA";
        e.ZADRES = "ULICA 1";
        e.ZNR_IDENT = "1234563218";
        e.lines = std::move(lines);
        return e;
    }
    Posted post(const InvoiceEntry& e) {
        auto r = FAKTURYN_KSIEGUJ(books(), e);
        EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
        return r.ok() ? *r : Posted{};
    }
    InvoiceEntry stored(int rec_no) {
        // Finding the invoice makes its row current, and entry_from_row then reads from there.
        EXPECT_TRUE(*find_invoice(books(), rec_no));
        return entry_from_row(books());
    }

    template <class Visit>
    void each_live(const char* alias, Visit visit) {
        // Moves the table's current row and leaves it on the last one, deleted or not. The visitor
        // must not move the table before it has read its fields.
        dbf::Table& t = table(alias);
        for (uint32_t r = 1; r <= t.reccount(); ++r) {
            ASSERT_TRUE(t.go_to(r).ok());
            // DEL is tested only in tables that have this field; the FIRMA field is needed in all
            // of them.
            if (t.deleted() || (t.field_index("DEL") >= 0 && t.text("DEL") != "+") || t.text("FIRMA") != "  1")
                continue;
            visit(t);
        }
    }
    // `month` is the padded key, such as " 3"; "3" would match no row. Without `number` all
    // documents of the month are added.
    Decimal sum_of(const char* alias, const char* month, const char* field, const char* number = nullptr) {
        Decimal s;
        each_live(alias, [&](dbf::Table& t) {
            if (PADL(t.text("MC"), 2) == month && (!number || t.text("NUMER") == number)) s += t.number(field);
        });
        return s;
    }
    int count_of(const char* alias, const char* month, const char* number) {
        int n = 0;
        each_live(alias, [&](dbf::Table& t) { n += PADL(t.text("MC"), 2) == month && t.text("NUMER") == number; });
        return n;
    }
    Decimal counter() {
        dbf::Table& f = table("FIRMA");
        EXPECT_TRUE(f.go_to(1).ok());
        return f.number("NR_FAKT");
    }

    fs::path m_dir;
    dbf::Workspace m_ws;
    // Declared after the workspace, so that it is destroyed before it.
    std::unique_ptr<InvoiceBooks> m_books;
};

}  // namespace tvx::invoices::testing
