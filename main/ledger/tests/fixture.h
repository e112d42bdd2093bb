// A small data folder for ledger scenarios: the tables a posting touches,
// one company with its twelve month-total rows, and the invariant every
// scenario ends with: the month totals equal the sums of the live ledger
// rows, column by column, to the grosz.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/xbase.h"
#include "data/dictionary.h"
#include "data/table_maintenance.h"
#include "dbf/dbf.h"
#include "ledger/ledger.h"

namespace tvx::ledger::testing {

namespace fs = std::filesystem;

// The text must be a well-formed decimal, because the parse result is dereferenced without a
// check; pass literals such as "100.00".
inline Decimal money(std::string_view text) { return *Decimal::parse(text); }

// What a command prints (standard output; add "2>&1" for its errors).
inline std::string run_command(const std::string& command) {
    std::string out;
    // The command goes through the shell, so redirections work. If no pipe opens, the loop and
    // pclose are skipped and the result is empty.
    FILE* p = ::popen(command.c_str(), "r");
    char buf[4096];
    size_t n;
    while (p && (n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // The exit status is dropped: a caller sees only the text that was printed.
    if (p) ::pclose(p);
    return out;
}

// One month's figures. stored() and expected() both return this type, so check_invariant()
// compares a month with a single ==.
struct Totals {
    std::array<Decimal, 7> amounts{};  // WYR_TOW USLUGI ZAKUP UBOCZNE WYNAGR_G WYDATKI PUSTA
    Decimal pozycje;
    friend bool operator==(const Totals&, const Totals&) = default;
};

// In the same order as Totals::amounts. The month table and the ledger table share these field
// names, so one index reads the matching column of either: index 5 is WYDATKI in both.
inline constexpr std::array<std::string_view, 7> kColumns{"WYR_TOW",  "USLUGI",  "ZAKUP", "UBOCZNE",
                                                          "WYNAGR_G", "WYDATKI", "PUSTA"};

// Lets GoogleTest print a mismatch by column name instead of as raw bytes.
inline std::ostream& operator<<(std::ostream& os, const Totals& t) {
    for (size_t i = 0; i < t.amounts.size(); ++i) os << kColumns[i] << "=" << t.amounts[i].to_string(2) << " ";
    return os << "POZYCJE=" << t.pozycje.to_string();
}

// Gives each test its own folder, tables and settings. A test changes ctx first and then calls
// open(), and the invariant is checked on the way out, so a test need not ask for it.
class LedgerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/tvx-ledger-XXXXXX";
        dir = mkdtemp(tmpl);
        for (std::string_view alias : {"oper", "suma_mc", "tresc", "kontr", "rozr", "rejz"})
            ASSERT_TRUE(data::DBFUTWORZTABELE(alias, dir / (std::string(alias) + ".dbf")).ok());
        // Company keys are right-aligned to three characters and month keys to two; together they
        // form index keys such as "+  1 3".
        ctx.IDENT_FIR = "  1";
        ctx.MIESIAC = Month(3);
        ctx.PARAM_ROK = "2024";
        // Busy tables fail at once in tests instead of being waited for.
        ctx.waits.lock = [](std::string_view) { return false; };
        auto sm = dbf::Table::open(dir / "suma_mc.dbf");
        ASSERT_TRUE(sm.ok());
        // Both companies get twelve rows, 24 in all, so a posting that strays into the other
        // company's totals breaks the invariant.
        for (std::string_view company : {"  1", "  2"})
            for (int m = 1; m <= 12; ++m) {
                ASSERT_TRUE((*sm)->lock_append());
                ASSERT_TRUE((*sm)->append_blank().ok());
                ASSERT_TRUE((*sm)->put("DEL", Value("+")).ok());
                ASSERT_TRUE((*sm)->put("FIRMA", Value(company)).ok());
                // Width 2 turns 3 into " 3" and leaves 12 as "12", the form stored() later seeks.
                ASSERT_TRUE((*sm)->put("MC", Value(STR(Decimal(m), 2))).ok());
                ASSERT_TRUE((*sm)->flush().ok());
            }
        (*sm)->unlock_all();
    }

    void TearDown() override {
        // Runs before close_all() because it reads through the open books. A failed ASSERT skips
        // it, while a failed EXPECT does not.
        if (!HasFatalFailure()) check_invariant();
        ws.close_all();
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // OPENOPER for the working month `month`, keeping the other settings.
    Books& open(std::string_view month = " 3") {
        // OPENOPER gets the month through ctx, so it is set first; b() later reads it back from
        // there.
        ctx.MIESIAC = Month::from_key(month);
        // The tables of the previous books are closed here, so take table references again after
        // each open().
        ws.close_all();
        auto b = OPENOPER(ws, dir, "OPER", ctx);
        EXPECT_TRUE(b.ok()) << (b.ok() ? "" : b.error().message);
        books.emplace(std::move(*b));
        return *books;
    }
    // Opens the books on first use only. A later change of ctx does not reopen them; call open()
    // for that.
    Books& b() { return books ? *books : open(ctx.MIESIAC.key()); }

    // A document of the working month; columns by number (7, 8, 10 ...).
    static OperEntry doc(int day, std::string number, std::map<int, std::string> columns = {}, std::string tresc = {}) {
        OperEntry e;
        e.ZDZIEN = std::to_string(day);
        e.ZNUMER = std::move(number);
        e.ZTRESC = std::move(tresc);
        for (const auto& [col, amount] : columns) {
            const Decimal a = money(amount);
            // Columns 9 and 14 have no case and fail the test. Column 16 fills ZK16WART, which is
            // not among the seven totalled columns.
            switch (col) {
                case 7: e.ZWYR_TOW = a; break;
                case 8: e.ZUSLUGI = a; break;
                case 10: e.ZZAKUP = a; break;
                case 11: e.ZUBOCZNE = a; break;
                case 12: e.ZWYNAGR_G = a; break;
                case 13: e.ZWYDATKI = a; break;
                case 15: e.ZPUSTA = a; break;
                case 16: e.ZK16WART = a; break;
                default: ADD_FAILURE() << "no column " << col;
            }
        }
        return e;
    }

    // Returns the record number of the posted row, or 0 after recording a failure. Tests that
    // expect a refusal call OPER_KSIEGUJ directly instead.
    uint32_t post(const OperEntry& e) {
        auto r = OPER_KSIEGUJ(b(), e);
        EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
        return r.ok() ? *r : 0;
    }
    // Changes the row `recno` to the entry.
    uint32_t change(uint32_t recno, OperEntry e) {
        // With INS off, the posting changes the row the ledger table stands on, hence the go_to
        // before it.
        e.INS = false;
        EXPECT_TRUE(b().oper().value()->go_to(recno).ok());
        return post(e);
    }
    // A failed ASSERT leaves only this helper; the calling test carries on.
    void go(uint32_t recno) { ASSERT_TRUE(b().oper().value()->go_to(recno).ok()); }

    // A description of the company with its running amount.
    void add_description(const std::string& text, const Decimal& stan = {}) {
        dbf::Table& t = *b().tresc().value();
        ASSERT_TRUE(t.lock_append());
        ASSERT_TRUE(t.append_blank().ok());
        ASSERT_TRUE(t.put("DEL", Value("+")).ok());
        ASSERT_TRUE(t.put("FIRMA", Value(ctx.IDENT_FIR)).ok());
        ASSERT_TRUE(t.put("TRESC", Value(text)).ok());
        ASSERT_TRUE(t.put("STAN", Value(stan)).ok());
        ASSERT_TRUE(t.flush().ok());
        t.unlock_all();
    }
    Decimal stan(const std::string& text) {
        dbf::Table& t = *b().tresc().value();
        EXPECT_TRUE(t.set_order("tresc").ok());
        // The text is padded to 512 characters, so the key of "Sprzedaż" cannot match the row of
        // "Sprzedaż towarów".
        EXPECT_TRUE(t.seek("+" + ctx.IDENT_FIR + PADR(text, 512)).ok());
        EXPECT_TRUE(t.found()) << text;
        return t.number("STAN");
    }

    // The stored totals of a month of the company.
    Totals stored(std::string_view month, std::string_view company = "  1") {
        dbf::Table& sm = *b().suma_mc().value();
        EXPECT_TRUE(sm.seek("+" + std::string(company) + std::string(month)).ok());
        Totals t;
        // A month without a row reads as all zeros, which equals the expected totals of a month
        // without documents.
        if (!sm.found()) return t;
        for (size_t i = 0; i < kColumns.size(); ++i) t.amounts[i] = sm.number(kColumns[i]);
        t.pozycje = sm.number("POZYCJE");
        return t;
    }
    void set_closed(std::string_view month, bool closed) {
        dbf::Table& sm = *b().suma_mc().value();
        ASSERT_TRUE(sm.seek("+" + ctx.IDENT_FIR + std::string(month)).ok());
        ASSERT_TRUE(sm.found());
        ASSERT_TRUE(sm.lock_record(sm.recno()));
        ASSERT_TRUE(sm.put("ZAMEK", Value(closed)).ok());
        ASSERT_TRUE(sm.flush().ok());
        sm.unlock(sm.recno());
    }

    // The live rows of the company in the table's natural order.
    struct Row {
        uint32_t recno;
        std::string mc, dzien, numer, tresc;
        // rec_no is the REC_NO field that settlements refer to; recno above is the row's physical
        // position in the table.
        Decimal lp, rec_no;
        std::array<Decimal, 7> amounts;
    };
    std::vector<Row> rows(std::string_view company = "  1") {
        dbf::Table& o = *b().oper().value();
        // Tests depend on the current row, so the position is remembered here and put back after
        // the scan.
        const uint32_t here = o.recno();
        std::vector<Row> out;
        for (uint32_t n = 1; n <= o.reccount(); ++n) {
            EXPECT_TRUE(o.go_to(n).ok());
            // A row counts as live only if it is not marked deleted and its DEL field holds "+".
            if (o.deleted() || o.text("DEL") != "+" || o.get("FIRMA").text() != company) continue;
            Row r{n,
                  o.get("MC").text(),
                  o.get("DZIEN").text(),
                  o.get("NUMER").text(),
                  o.text("TRESC"),
                  o.number("LP"),
                  o.number("REC_NO"),
                  {}};
            for (size_t i = 0; i < kColumns.size(); ++i) r.amounts[i] = o.number(kColumns[i]);
            out.push_back(r);
        }
        // A position past the last record is not restored.
        if (here <= o.reccount()) (void)o.go_to(here);
        return out;
    }
    const Row* row_of(std::string_view number) {
        // The returned pointer leads into this static list, which the next call refills. Use it at
        // once or copy the field you need. An unknown number gives a null pointer.
        static std::vector<Row> last;
        last = rows();
        for (const Row& r : last)
            if (shown_number(RTRIM(r.numer)) == number) return &r;
        return nullptr;
    }

    // The totals a month should have: the sums of its live rows, with
    // stock-taking rows counted but not summed.
    Totals expected(std::string_view month, std::string_view company = "  1") {
        Totals t;
        for (const Row& r : rows(company)) {
            if (r.mc != month) continue;
            t.pozycje += 1;
            if (has_sort_character(r.numer)) continue;
            for (size_t i = 0; i < 7; ++i) t.amounts[i] += r.amounts[i];
        }
        return t;
    }

    void check_invariant() {
        // A test that never opened the books has posted nothing to check.
        if (!books) return;
        for (std::string_view company : {"  1", "  2"})
            for (int m = 1; m <= 12; ++m) {
                const std::string mc = STR(Decimal(m), 2);
                EXPECT_EQ(stored(mc, company), expected(mc, company)) << "company " << company << " month " << mc;
            }
    }

    struct Settlement {
        std::string kind;
        Decimal amount, sprzedaz, zakup, mnoznik;
        std::string wyr, nip;
        friend bool operator==(const Settlement&, const Settlement&) = default;
    };
    // Matches on the REC_NO value, not the record number, and returns rows in record order, so the
    // lists that tests compare with are order-sensitive.
    std::vector<Settlement> settlements(const Decimal& rec_no) {
        dbf::Table& rz = *b().rozr().value();
        std::vector<Settlement> out;
        for (uint32_t n = 1; n <= rz.reccount(); ++n) {
            EXPECT_TRUE(rz.go_to(n).ok());
            if (rz.deleted() || rz.number("RECNOZROD") != rec_no || rz.text("ZRODLO") != "K") continue;
            out.push_back({rz.text("RODZDOK"), rz.number("KWOTA"), rz.number("SPRZEDAZ"), rz.number("ZAKUP"),
                           rz.number("MNOZNIK"), rz.text("WYR"), rz.text("NIP")});
        }
        return out;
    }

    fs::path dir;
    dbf::Workspace ws;
    Context ctx;
    // Declared after ws so that it is destroyed first, while the workspace still exists.
    std::optional<Books> books;
};

}  // namespace tvx::ledger::testing
