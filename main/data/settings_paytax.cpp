// The pay-tax table as the payroll reads it: a cache of its rows in the
// program-wide store, read once and looked up by date.
#include <algorithm>

#include "data/folder.h"
#include "data/settings.h"
#include "data/settings_error.h"
#include "data/settings_internal.h"
#include "dbf/dbf.h"

namespace tvx::data {

namespace {

constexpr std::string_view kCache = "PARAM_PPLA_TAB";

bool cache_empty(const VarStore& store) {
    const Value* v = store.find(kCache);
    return v == nullptr || !v->is_list() || v->list().empty();
}

}  // namespace

Status PARAM_PPLA_WCZYTAJTAB(VarStore& store, const std::filesystem::path& folder) {
    List rows;
    if (const auto file = find_file(folder_or_current(folder), "tab_pla.dbf")) {
        auto opened = dbf::Table::open(*file, {dbf::Share::Shared, dbf::Access::ReadOnly});
        if (!opened.ok())
            return Error(kErrSettingsTable, "Nie można otworzyć zbioru TAB_PLA: " + opened.error().message);
        dbf::Table& t = **opened;
        std::vector<std::pair<Date, Record>> read;
        for (uint32_t r = 1; r <= t.reccount(); ++r) {
            TRYV(t.go_to(r));
            if (t.deleted()) continue;
            Record row;
            for (const auto& f : t.structure()) row.set(lower_ascii(f.name), t.get(f.name));
            read.emplace_back(t.date("DATAOD"), std::move(row));
        }
        // The table's own order is by date; rows of one date keep their
        // record order, as the index leaves them.
        std::stable_sort(read.begin(), read.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [date, row] : read) rows.emplace_back(std::move(row));
    }
    store.set(kCache, Value(std::move(rows)));
    return {};
}

Result<Value> PARAM_PPLA_PARAM(VarStore& store, const std::filesystem::path& folder, std::string_view name,
                               const Date& date) {
    if (cache_empty(store)) TRYV(PARAM_PPLA_WCZYTAJTAB(store, folder));
    Value result;
    for (const Value& row : store.get(kCache).list()) {
        if (row.record().get("dataod").date() > date) break;
        result = row.record().get(name);
    }
    return result;
}

void pay_tax_cache_clear(VarStore& store) {
    if (store.has(kCache)) store.set(kCache, List{});
}

}  // namespace tvx::data
