// What the payroll's unit tests share: decimals from text, the tables of
// the dictionary in memory, golden text files.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/tests/testing.h"
#include "base/decimal.h"
#include "data/dictionary.h"
#include "base/value.h"
#include "base/xbase.h"
#include "dbf/dbf.h"
#include "payroll/persons.h"

namespace tvx {
inline void PrintTo(const Decimal& v, std::ostream* os) { *os << v.to_string(); }
}  // namespace tvx

namespace tvx::payroll::testing {

inline Decimal d(const char* text) { return *Decimal::parse(text); }

// An empty table of the dictionary's layout in memory, with its index files.
inline std::unique_ptr<dbf::Table> memory_table(std::string_view alias) {
    data::DBFINICJUJDANE();
    const data::Entry* e = data::DBFZNAJDZTABLICE(alias);
    auto t = dbf::Table::in_memory(e->structure());
    EXPECT_TRUE(t.ok());
    for (const auto& ix : e->indexes) EXPECT_TRUE((*t)->attach_index(ix.def()).ok());
    if (!e->indexes.empty()) {
        EXPECT_TRUE((*t)->set_order(1).ok());
    }
    return std::move(*t);
}

// Appends a row holding `fields`.
inline void put(dbf::Table& t, const Record& fields) {
    ASSERT_TRUE(t.append_blank().ok());
    for (const auto& [n, v] : fields) ASSERT_TRUE(t.put(n, v).ok()) << n;
}

// The person `n` of company "  1" in "prac": its record number and surname,
// and `fields` over them.
inline void put_person(dbf::Table& prac, int n, const std::string& surname, const Record& fields = {}) {
    Record r{{"DEL", "+"}, {"FIRMA", "  1"}, {"REC_NO", n}, {"NAZWISKO", surname}};
    for (const auto& [k, v] : fields) r.set(k, v);
    put(prac, r);
}

// The pay card of person `n` for a month in "etaty", with `fields`.
inline void put_card(dbf::Table& etaty, int n, int month, const Record& fields = {}) {
    Record r{{"DEL", "+"}, {"FIRMA", "  1"}, {"IDENT", person_ident(n)}, {"MC", STR(Decimal(month), 2)}};
    for (const auto& [k, v] : fields) r.set(k, v);
    put(etaty, r);
}

// Compares lines with a golden file of tests/golden.
inline void expect_golden(const std::vector<std::string>& lines, const std::string& name) {
    tvx::testing::expect_golden(std::filesystem::path(TVX_SOURCE_DIR) / "main/payroll/tests/golden" / name,
                                tvx::testing::lines_text(lines));
}

}  // namespace tvx::payroll::testing
