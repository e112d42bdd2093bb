// A data folder with the tables the register collector reads: one company
// with its tax office and owner, and register rows the tests add by field.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "base/tests/testing.h"
#include "base/xbase.h"
#include "data/dictionary.h"
#include "data/table_maintenance.h"
#include "dbf/dbf.h"
#include "jpk/collector.h"

namespace tvx::jpk::testing {

// Dereferences the result without a check, so pass only dates that exist in the calendar.
inline Date ymd(int y, int m, int d) { return *Date::from_ymd(y, m, d); }

// The constructor creates the tables and fills the office and company rows, a test adds register
// rows with sale and purchase, and collect or collect_packed then runs the collector on the same
// open tables.
class RegisterFolder {
public:
    RegisterFolder() {
        open_tables(true);
        add(urzedy(), {{"DEL", "+"}, {"URZAD", "US Warszawa"}, {"KODURZEDU", "1471"}});
        add(firma(), {{"DEL", "+"},
                      {"SYMBOL", "ALFA"},
                      {"NAZWA", "ALFA Sp. z o.o."},
                      {"NAZWA_SKR", "Alfa"},
                      {"SPOLKA", true},
                      {"NIP", "526-000-12-46"},
                      {"SKARB", 1},
                      {"PARAM_WOJ", "MAZOWIECKIE"},
                      {"PARAM_POW", "Warszawa"},
                      {"GMINA", "Warszawa"},
                      {"ULICA", "Prosta"},
                      {"NR_DOMU", "1"},
                      {"MIEJSC", "Warszawa"},
                      {"KOD_P", "00-001"},
                      {"POCZTA", "Warszawa"},
                      {"STRUSPROB", Decimal(60)}});
    }

    // The index is the position in the alias list of open_tables, so the accessors below and that
    // list must change together. Between close and reopen the vector is empty and no index is
    // valid.
    dbf::Table& table(size_t i) { return *m_tables[i]; }
    dbf::Table& firma() { return table(0); }
    dbf::Table& urzedy() { return table(1); }
    dbf::Table& spolka() { return table(2); }
    dbf::Table& rejs() { return table(3); }
    dbf::Table& rejz() { return table(4); }
    CollectorTables tables() { return {&firma(), &urzedy(), &spolka(), &rejs(), &rejz()}; }
    // The tables closed, so that a test opens them itself, and opened again
    // as the test left them.
    void close() { m_tables.clear(); }
    // Call it only after close: open_tables appends to m_tables, and the accessors read the first
    // five entries. References taken before close are dangling, so fetch the tables again.
    void reopen() { open_tables(false); }
    const std::filesystem::path& folder() const { return m_dir.path(); }

    // Appends a row with the fields; the last record stays current.
    static void add(dbf::Table& t, const Record& fields) {
        // ASSERT_TRUE needs a function that returns void, and on failure it leaves only this
        // function. The caller carries on, with the test marked as failed.
        ASSERT_TRUE(t.append_blank().ok());
        for (const auto& [name, value] : fields) ASSERT_TRUE(t.put(name, value).ok()) << name;
        ASSERT_TRUE(t.flush().ok());
    }
    // A register row of company 1 in month 5 of 2024 unless the fields say otherwise.
    void sale(const Record& fields) { add(rejs(), with_defaults(fields, false)); }
    void purchase(const Record& fields) { add(rejz(), with_defaults(fields, true)); }
    void set_company(const Record& fields) {
        // Record 1 is the single company row added by the constructor; fields not passed keep
        // their values.
        ASSERT_TRUE(firma().go_to(1).ok());
        for (const auto& [name, value] : fields) ASSERT_TRUE(firma().put(name, value).ok()) << name;
        ASSERT_TRUE(firma().flush().ok());
    }

    Result<Record> collect(bool v7, const std::string& ks5d = "1", int month = 5) {
        return jpk::collect(tables(), 1, month, 0, v7, settings(ks5d));
    }
    Result<PackedCollection> collect_packed(bool v7, const std::string& ks5d = "1", int month = 5) {
        return jpk::collect_packed(tables(), 1, month, 0, v7, settings(ks5d));
    }

private:
    // The creation time and the current day are fixed, so results don't depend on the clock. The
    // year matches the default ROKS of the register rows.
    static CollectorSettings settings(const std::string& ks5d) {
        CollectorSettings s;
        s.PARAM_KS5D = ks5d;
        s.created = "2024-06-03T10:11:12";
        s.today = ymd(2024, 6, 3);
        s.year = 2024;
        return s;
    }
    // With create set, each table file is made before it is opened; without it the existing files
    // are opened with their rows kept.
    void open_tables(bool create) {
        for (const char* alias : {"FIRMA", "URZEDY", "SPOLKA", "REJS", "REJZ"}) {
            const data::Entry* e = data::DBFZNAJDZTABLICE(alias);
            const std::filesystem::path file = m_dir.path() / std::string(e->file);
            if (create) {
                EXPECT_TRUE(data::DBFUTWORZTABELE(alias, file).ok());
            }
            auto t = dbf::Table::open(file, {dbf::Share::Exclusive, dbf::Access::ReadWrite});
            EXPECT_TRUE(t.ok());
            EXPECT_TRUE(data::SETIND(**t, alias, {}).ok());
            m_tables.push_back(std::move(*t));
        }
    }
    static Record with_defaults(const Record& fields, bool purchase) {
        // Company, month and day are text padded with leading spaces to a fixed width, as in "  1"
        // and " 5"; keep the padding when overriding them.
        Record r{{"DEL", "+"},      {"FIRMA", "  1"},        {"MC", " 5"},         {"DZIEN", "10"},
                 {"NUMER", "FV/1"}, {"NAZWA", "KONTRAHENT"}, {"ADRES", "Polna 1"}, {"NR_IDENT", "5260001246"},
                 {"ROKS", "2024"},  {"MCS", " 5"},           {"DZIENS", " 9"},     {"DATATRAN", ymd(2024, 5, 10)},
                 {"RACH", "F"}};
        // Only purchase rows get these flags. SPZW has no ZOM partner, so the second loop has one
        // name fewer.
        if (purchase)
            for (const char* f : {"SP22", "SP07", "SP02", "SP12", "SP00", "SPZW"}) r.set(f, Value("P"));
        if (purchase)
            for (const char* f : {"ZOM22", "ZOM07", "ZOM02", "ZOM12", "ZOM00"}) r.set(f, Value("O"));
        // The caller's fields go in last so that they win: passing MC as " 6" replaces the default
        // " 5".
        for (const auto& [name, value] : fields) r.set(name, value);
        return r;
    }

    // Declared before m_tables, so it exists when the constructor opens the files and is destroyed
    // after the tables.
    tvx::testing::TempFolder m_dir{"tvx-jpk"};
    std::vector<std::unique_ptr<dbf::Table>> m_tables;
};

}  // namespace tvx::jpk::testing
