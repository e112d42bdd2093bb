// The books' column tables against the dictionary and the settings: a
// field or setting named wrongly would read as zero wherever it is used.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "base/xbase.h"
#include "data/book_columns.h"
#include "data/dictionary.h"
#include "data/settings_defaults.h"

namespace tvx::data {
namespace {

bool has_numeric_field(std::string_view table, std::string_view field) {
    const Entry* e = DBFZNAJDZTABLICE(table);
    if (e == nullptr) return false;
    const dbf::Structure& s = e->structure();
    return std::any_of(s.begin(), s.end(),
                       [&](const dbf::FieldDef& f) { return f.name == field && f.type == dbf::FieldType::Numeric; });
}

TEST(BookColumns, NameFieldsOfTheBooksAndOfTheMonthTotals) {
    for (const RecordColumn& c : kRecordColumns) {
        EXPECT_TRUE(has_numeric_field("ewid", c.field)) << c.field;
        EXPECT_TRUE(has_numeric_field("suma_mc", c.total)) << c.total;
    }
    for (const LedgerColumn& c : kLedgerColumns) {
        EXPECT_TRUE(has_numeric_field("oper", c.field)) << c.field;
        EXPECT_TRUE(has_numeric_field("suma_mc", c.total)) << c.total;
        if (!c.zus_field.empty()) {
            EXPECT_TRUE(has_numeric_field("oper", c.zus_field)) << c.zus_field;
        }
    }
}

// The income tax takes the ledger's revenue and costs from the columns'
// sides: the page's revenue columns come before its costs, and the
// stock-taking rows' value is a cost (the purchases).
TEST(BookColumns, TheLedgersRevenueComesBeforeItsCostsAndStockIsACost) {
    int last_revenue = 0, first_cost = 100, stock = 0;
    for (const LedgerColumn& c : kLedgerColumns) {
        if (c.side == LedgerSide::Revenue) last_revenue = std::max(last_revenue, c.column);
        if (c.side == LedgerSide::Cost) first_cost = std::min(first_cost, c.column);
        if (c.stock) {
            ++stock;
            EXPECT_EQ(c.side, LedgerSide::Cost) << c.field;
        }
        if (!c.zus_field.empty()) {
            EXPECT_EQ(c.side, LedgerSide::Revenue) << c.field;
        }
    }
    EXPECT_GT(last_revenue, 0);
    EXPECT_LT(last_revenue, first_cost);
    EXPECT_EQ(stock, 1);
}

TEST(BookColumns, TheRecordsRatesAndLabelsAreSettingsAndEachColumnIsItsOwn) {
    const Record& startup = builtin_startup_values();
    std::set<std::string_view> fields, totals, keys;
    std::set<int> numbers;
    for (const RecordColumn& c : kRecordColumns) {
        EXPECT_TRUE(startup.get(c.rate).is_number()) << c.rate;
        EXPECT_TRUE(startup.get(c.label).is_text()) << c.label;
        // The month data names a column's rate and label by the setting's short name.
        EXPECT_EQ("STAW_" + UPPER(c.setting), c.rate);
        EXPECT_EQ("STAW_O" + UPPER(c.setting), c.label);
        EXPECT_TRUE(fields.insert(c.field).second) << c.field;
        EXPECT_TRUE(totals.insert(c.total).second) << c.total;
        if (c.column != 0) {
            EXPECT_TRUE(numbers.insert(c.column).second) << c.column;
            EXPECT_EQ(record_column(c.column), &c);
            EXPECT_EQ("k" + std::to_string(c.column), c.key);
            EXPECT_TRUE(keys.insert(c.stock_key).second) << c.stock_key;
        }
    }
    EXPECT_EQ(numbers, (std::set<int>{5, 6, 7, 8, 9, 10, 11, 12, 13}));
    EXPECT_EQ(kRecordPageColumns.size(), numbers.size());
    EXPECT_EQ(record_column(4), nullptr);
    EXPECT_EQ(record_column(14), nullptr);
    EXPECT_EQ(record_column(0), nullptr);
}

}  // namespace
}  // namespace tvx::data
