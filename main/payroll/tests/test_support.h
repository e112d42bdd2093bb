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

#include "base/decimal.h"
#include "data/dictionary.h"
#include "dbf/dbf.h"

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

// Compares lines with a golden file of tests/golden (TVX_UPDATE_GOLDEN=1
// writes it anew).
inline void expect_golden(const std::vector<std::string>& lines, const std::string& name) {
    const std::filesystem::path file = std::filesystem::path(TVX_SOURCE_DIR) / "main/payroll/tests/golden" / name;
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    if (std::getenv("TVX_UPDATE_GOLDEN")) std::ofstream(file, std::ios::binary) << text;
    std::ifstream in(file, std::ios::binary);
    std::stringstream want;
    want << in.rdbuf();
    EXPECT_EQ(text, want.str()) << name;
}

}  // namespace tvx::payroll::testing
