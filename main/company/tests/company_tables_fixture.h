// A data folder with every table of the dictionary, for the company
// routines without a screen (company_fixture.h adds the screen).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "base/tests/testing.h"
#include "base/vars.h"
#include "company/company.h"
#include "data/table_maintenance.h"
#include "dbf/dbf.h"
#include "tables/table_access.h"

namespace tvx::company::testing {

using namespace data;

namespace fs = std::filesystem;

class CompanyTables : public ::testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> n{0};
        m_dir = fs::temp_directory_path() / ("tvx-company-" + std::to_string(getpid()) + "-" + std::to_string(n++));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_previous = fs::current_path();
        fs::current_path(m_dir);
        start_settings();
        tables::CLOSE_();
        tables::set_data_folder(m_dir);
        reset_current_company();
        ASSERT_TRUE(DBFUTWORZWSZYSTKO(m_dir).ok());
    }
    // The program-wide variables emptied; the screen tests set up their
    // screen's as well.
    virtual void start_settings() { VarStore::global().clear(); }
    void TearDown() override {
        tables::CLOSE_();
        tables::set_data_folder({});
        reset_current_company();
        VarStore::global().clear();
        fs::current_path(m_previous);
        std::error_code ec;
        if (!getenv("KEEP")) fs::remove_all(m_dir, ec);
    }

    // Another workstation's handle of a table of the folder.
    std::unique_ptr<dbf::Table> other(std::string_view alias) {
        auto t = dbf::Table::open(tables::table_file(alias), {dbf::Share::Shared, dbf::Access::ReadWrite});
        EXPECT_TRUE(t.ok()) << alias;
        return t.ok() ? std::move(t).value() : nullptr;
    }
    // Appends a row through another handle.
    void add_row(std::string_view alias, const Record& fields) {
        auto t = other(alias);
        ASSERT_NE(t, nullptr);
        ASSERT_TRUE(t->lock_append());
        ASSERT_OKS(t->append_blank());
        for (const auto& [name, value] : fields) ASSERT_OKS(t->put(name, value));
        ASSERT_OKS(t->commit());
        t->unlock_all();
    }
    // The visible rows of a table whose field has the value (any DEL).
    int rows_with(std::string_view alias, std::string_view field, std::string_view value, bool live_only = true) {
        auto t = other(alias);
        if (!t) return -1;
        int n = 0;
        for (auto s = t->go_top(); s.ok() && !t->eof(); s = t->skip(1)) {
            const int i = t->field_index(field);
            if (i < 0 || t->raw(i) != value) continue;
            const int del = t->field_index("DEL");
            if (live_only && del >= 0 && t->raw(del) == "-") continue;
            ++n;
        }
        return n;
    }

    fs::path m_dir, m_previous;
};

}  // namespace tvx::company::testing
