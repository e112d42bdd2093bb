// What the books of a company hold after any stop of a workstation: every
// index walking as a rebuilt one does, the month totals equal to the live
// ledger rows, and the ordinals running 1..n in the ledger's order.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "base/xbase.h"
#include "dbf/dbf.h"
#include "ledger/ledger.h"

namespace tvx::testing {

inline std::vector<uint32_t> walk(dbf::Table& t, int order) {
    std::vector<uint32_t> rows;
    EXPECT_TRUE(t.set_order(order).ok());
    EXPECT_TRUE(t.go_top().ok());
    while (!t.eof()) {
        rows.push_back(t.recno());
        if (!t.skip().ok()) break;
    }
    return rows;
}

// Each index of each table open in the workspace walks as a rebuilt one.
inline void expect_indexes_as_rebuilt(dbf::Workspace& ws) {
    for (int area = 1; area <= dbf::Workspace::kMaxAreas; ++area) {
        dbf::Table* t = ws.table(area);
        if (!t || t->index_count() == 0) continue;
        std::vector<std::vector<uint32_t>> before;
        for (int n = 1; n <= t->index_count(); ++n) before.push_back(walk(*t, n));
        ASSERT_TRUE(t->reindex().ok()) << ws.alias(area);
        for (int n = 1; n <= t->index_count(); ++n)
            EXPECT_EQ(walk(*t, n), before[static_cast<size_t>(n - 1)]) << ws.alias(area) << " " << t->index_tag(n);
    }
}

// With OPER and SUMA_MC open in the workspace: the company's month totals
// equal its live ledger rows, column by column and in count, and its
// ordinals run 1..n in the order of the ledger (day and number).
inline void expect_ledger_agrees(dbf::Workspace& ws, const std::string& company) {
    dbf::Table* oper = ws.table("OPER");
    dbf::Table* sm = ws.table("SUMA_MC");
    if (!oper || !sm) return;
    static constexpr std::array<std::string_view, 7> kColumns{"WYR_TOW",  "USLUGI",  "ZAKUP", "UBOCZNE",
                                                              "WYNAGR_G", "WYDATKI", "PUSTA"};
    std::map<std::string, std::array<Decimal, 8>> rows, totals;
    for (uint32_t r = 1; r <= oper->reccount(); ++r) {
        ASSERT_TRUE(oper->go_to(r).ok());
        if (oper->deleted() || oper->text("DEL") != "+" || oper->text("FIRMA") != company) continue;
        auto& m = rows[PADL(oper->text("MC"), 2)];
        m[7] += 1;
        if (ledger::has_sort_character(oper->text("NUMER"))) continue;
        for (size_t i = 0; i < kColumns.size(); ++i) m[i] += oper->number(kColumns[i]);
    }
    for (uint32_t r = 1; r <= sm->reccount(); ++r) {
        ASSERT_TRUE(sm->go_to(r).ok());
        if (sm->deleted() || sm->text("DEL") != "+" || sm->text("FIRMA") != company) continue;
        auto& m = totals[PADL(sm->text("MC"), 2)];
        for (size_t i = 0; i < kColumns.size(); ++i) m[i] += sm->number(kColumns[i]);
        m[7] += sm->number("POZYCJE");
    }
    for (int month = 1; month <= 12; ++month) {
        const std::string mc = STR(Decimal(month), 2);
        for (size_t i = 0; i < 8; ++i)
            EXPECT_EQ(totals[mc][i], rows[mc][i]) << "month " << mc << " " << (i < 7 ? kColumns[i] : "POZYCJE");
    }
    ledger::Context c;
    c.IDENT_FIR = company;
    c.PARAM_LP = "T";
    ASSERT_TRUE(oper->set_order(ledger::LP_walk_tag(c, "OPER")).ok());
    long long next = 1;
    ASSERT_TRUE(dbf::for_each_row(*oper, "+" + company, [&](dbf::Table& row) {
                    EXPECT_EQ(row.number("LP"), Decimal(next)) << RTRIM(row.text("NUMER"));
                    ++next;
                }).ok());
}

}  // namespace tvx::testing
