// The year folder the ledger benchmarks post into: the tables, one
// company's twelve month-total rows and forty descriptions.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/xbase.h"
#include "data/table_maintenance.h"
#include "dbf/dbf.h"

namespace tvx::bench {

// `dir` must exist, and `tables` must name suma_mc and tresc, since both are opened below; a table
// that cannot be created or opened aborts the program.
inline void prepare_year_folder(const std::filesystem::path& dir, std::initializer_list<std::string_view> tables,
                                std::string_view description) {
    // The alias is also the file name: "oper" becomes oper.dbf.
    for (std::string_view alias : tables)
        if (!data::DBFUTWORZTABELE(alias, dir / (std::string(alias) + ".dbf")).ok()) std::abort();
    auto sm = dbf::Table::open(dir / "suma_mc.dbf");
    auto tr = dbf::Table::open(dir / "tresc.dbf");
    if (!sm.ok() || !tr.ok()) std::abort();
    // These tables are not opened Exclusive, so each append takes the append lock first. MC is two
    // wide: " 1" to "12".
    for (int m = 1; m <= 12; ++m) {
        (void)(*sm)->lock_append();
        (void)(*sm)->append_blank();
        (void)(*sm)->put("DEL", Value("+"));
        (void)(*sm)->put("FIRMA", Value("  1"));
        (void)(*sm)->put("MC", Value(STR(Decimal(m), 2)));
    }
    (void)(*sm)->flush();
    // The descriptions differ by their number, from 0 to 39.
    for (int i = 0; i < 40; ++i) {
        (void)(*tr)->lock_append();
        (void)(*tr)->append_blank();
        (void)(*tr)->put("DEL", Value("+"));
        (void)(*tr)->put("FIRMA", Value("  1"));
        (void)(*tr)->put("TRESC", Value(std::string(description) + " " + std::to_string(i)));
    }
    (void)(*tr)->flush();
}

}  // namespace tvx::bench
