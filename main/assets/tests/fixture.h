// A data folder with the asset tables and one company, the card builder the
// scenarios start from, and the plan-row invariants every scenario ends with.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "assets/errors.h"
#include "base/xbase.h"
#include "data/table_maintenance.h"
#include "dbf/dbf.h"

namespace tvx::assets::testing {

namespace fs = std::filesystem;

inline Decimal money(std::string_view text) { return *Decimal::parse(text); }
inline Date day(int y, int m, int d) { return *Date::from_ymd(y, m, d); }

// A card bought on `bought` for `value` by `method` at `rate` percent.
inline Card card(const Date& bought, std::string_view value, char method, std::string_view rate,
                 std::string_view relief = "0", std::string_view factor = "1") {
    Card c = Card::fresh(bought);
    c.NAZWA = "KOPARKA";
    c.NREWID = "ST/1";
    c.WARTOSC = money(value);
    c.SPOSOB = std::string(1, method);
    c.STAWKA = money(rate);
    c.WART_ULG = money(relief);
    c.WSPDEG = money(factor);
    return c;
}

inline const PlanRow* year_of(const std::vector<PlanRow>& rows, int year) {
    for (const PlanRow& r : rows)
        if (r.ROK == year) return &r;
    return nullptr;
}

// WART_AKT = WART_POCZ x PRZEL + WART_MOD, ODPIS_ROK = the twelve months,
// ODPIS_SUM = UMORZ_AKT + ODPIS_ROK; for a new card's plan also
// ODPIS_SUM <= WART_AKT and each year following the last and starting where
// it ended.
inline void expect_invariants(const std::vector<PlanRow>& rows, bool new_card_plan = false) {
    for (size_t i = 0; i < rows.size(); ++i) {
        const PlanRow& r = rows[i];
        SCOPED_TRACE("year " + std::to_string(r.ROK));
        EXPECT_EQ(r.WART_AKT, (r.WART_POCZ * r.PRZEL).round(2) + r.WART_MOD);
        Decimal sum;
        for (const Decimal& m : r.MC) sum += m;
        EXPECT_EQ(r.ODPIS_ROK, sum);
        EXPECT_EQ(r.ODPIS_SUM, r.UMORZ_AKT + r.ODPIS_ROK);
        if (new_card_plan) {
            EXPECT_LE(r.ODPIS_SUM, r.WART_AKT);
            if (i > 0) {
                EXPECT_EQ(r.ROK, rows[i - 1].ROK + 1);
                EXPECT_EQ(r.UMORZ_AKT, rows[i - 1].ODPIS_SUM);
            }
        }
    }
}

class AssetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tvx-assets-XXXXXX";
        dir = mkdtemp(tmpl);
        for (std::string_view alias :
             {"kartst", "amort", "kartstmo", "wyposaz", "samochod", "relacje", "tab_poj", "ewidpoj", "rachpoj"})
            ASSERT_TRUE(data::DBFUTWORZTABELE(alias, dir / (std::string(alias) + ".dbf")).ok());
        ctx.IDENT_FIR = "  1";
        ctx.PARAM_ROK = "2026";
        // Busy tables fail at once in tests instead of being waited for.
        ctx.waits.lock = [](std::string_view) { return false; };
        books.emplace(ws, dir, ctx);
        ASSERT_TRUE(open_asset_tables(*books).ok());
    }
    void TearDown() override {
        books.reset();
        ws.close_all();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    ledger::Books& b() { return *books; }

    uint32_t add(Card c) {
        auto r = card_add(b(), c);
        EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
        return r.ok() ? *r : 0;
    }
    Card read(uint32_t recno) {
        auto c = read_card(b(), recno);
        EXPECT_TRUE(c.ok());
        return c.ok() ? *c : Card();
    }
    std::vector<PlanRow> rows(uint32_t recno) {
        auto r = plan_rows(b(), read(recno).IDENT());
        EXPECT_TRUE(r.ok());
        return r.ok() ? *r : std::vector<PlanRow>{};
    }
    std::vector<ValueChange> changes(uint32_t recno) {
        auto r = value_changes(b(), read(recno).IDENT());
        EXPECT_TRUE(r.ok());
        return r.ok() ? *r : std::vector<ValueChange>{};
    }
    void expect_ok(const Status& s) { EXPECT_TRUE(s.ok()) << (s.ok() ? "" : s.error().message); }
    // Live rows of a table file, counted afresh.
    int live(std::string_view table) {
        dbf::Table* t = ws.table(UPPER(table));
        int n = 0;
        for ((void)t->go_top(); !t->eof(); (void)t->skip(1)) ++n;
        return n;
    }

    fs::path dir;
    ledger::Context ctx;
    dbf::Workspace ws;
    std::optional<ledger::Books> books;
};

}  // namespace tvx::assets::testing
