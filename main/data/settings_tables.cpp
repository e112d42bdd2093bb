// Restoring a tax year's built-in rows into the tax tables.
#include "base/files.h"
#include "data/dictionary.h"
#include "data/settings.h"
#include "data/settings_error.h"
#include "data/settings_internal.h"
#include "dbf/dbf.h"

namespace tvx::data {

namespace fs = std::filesystem;

namespace {

Error table_error(std::string_view alias, std::string_view what) {
    return Error(kErrSettingsTable, "Zbiór " + std::string(alias) + " " + std::string(what));
}

// Deletes every live row and appends the set's rows, matching fields by
// name (values a table has no field for stay in the set only).  On a
// failure the appended rows are deleted again and the old ones recalled, so
// the table never stays half restored.
Status replace_rows(dbf::Table& t, const List& rows, std::string_view alias, const SettingsUi& ui) {
    bool locked_here = false;
    if (!t.exclusive()) {
        bool locked = ui.lock_table ? ui.lock_table(t, alias) : t.lock_table();
        if (!locked) return table_error(alias, "jest zajęty - wartości domyślne nie zostały przywrócone");
        locked_here = true;
    }
    std::vector<uint32_t> deleted;
    std::vector<uint32_t> appended;
    Status st = [&]() -> Status {
        const uint32_t count = t.reccount();
        for (uint32_t r = 1; r <= count; ++r) {
            TRYV(t.go_to(r));
            if (t.deleted()) continue;
            TRYV(t.delete_record());
            deleted.push_back(r);
        }
        const int del_field = t.field_index("DEL");
        for (const Value& row : rows) {
            TRYV(t.append_blank());
            appended.push_back(t.recno());
            for (const auto& [field, value] : row.record()) {
                int i = t.field_index(field);
                if (i >= 0) TRYV(t.put(i, value));
            }
            if (del_field >= 0) TRYV(t.put(del_field, Value("+")));
            TRYV(t.flush());
        }
        return t.sync();
    }();
    if (!st.ok()) {
        for (uint32_t r : appended)
            if (t.go_to(r).ok()) (void)t.delete_record();
        for (uint32_t r : deleted)
            if (t.go_to(r).ok()) (void)t.recall();
        (void)t.commit();
    }
    if (locked_here) t.unlock_all();
    return st;
}

// With its index files attached they stay current for the next reader,
// which need not rebuild them.  A table whose layout the key builders cannot
// read is left without them.
Status attach_indexes(dbf::Table& t, std::string_view alias) {
    DBFINICJUJDANE();
    const Entry* entry = DBFZNAJDZTABLICE(alias);
    if (!entry || !keys_readable(*entry, t.structure())) return {};
    for (const IndexSpec& ix : entry->indexes) TRYV(t.attach_index(ix.def()));
    return {};
}

Result<RestoreOutcome> restore_table(const SettingsContext& ctx, bool open_itself, std::string_view year,
                                     std::string_view key, std::string_view alias) {
    const Record* set = year_set(year);
    if (!set) return RestoreOutcome::NoSet;
    const Value& rows = set->get(key);
    if (!rows.is_list()) return RestoreOutcome::NotInSet;

    if (!open_itself) {
        dbf::Table* t = ctx.workspace ? ctx.workspace->table(alias) : nullptr;
        if (!t) return table_error(alias, "nie jest otwarty");
        TRYV(replace_rows(*t, rows.list(), alias, ctx.ui));
        return RestoreOutcome::Restored;
    }
    fs::path file = find_nocase(ctx.folder / (lower_ascii(alias) + ".dbf"));
    std::unique_ptr<dbf::Table> t;
    if (ctx.ui.open_exclusive) {
        t = TRY(ctx.ui.open_exclusive(file, alias));
    } else {
        t = TRY(dbf::Table::open(file, {dbf::Share::Exclusive, dbf::Access::ReadWrite}));
    }
    Status st = attach_indexes(*t, alias);
    if (st.ok()) st = replace_rows(*t, rows.list(), alias, ctx.ui);
    Status closed = t->close();
    TRYV(st);
    TRYV(closed);
    return RestoreOutcome::Restored;
}

}  // namespace

Result<RestoreOutcome> DOMPARPRZYWROC_TABDOCH(const SettingsContext& ctx, bool open_itself, std::string_view year) {
    return restore_table(ctx, open_itself, year, "tab_doch", "TAB_DOCH");
}

Result<RestoreOutcome> DOMPARPRZYWROC_TABDOCHUKS(const SettingsContext& ctx, bool open_itself, std::string_view year) {
    return restore_table(ctx, open_itself, year, "tab_dochuks", "TAB_DOCHUKS");
}

Result<RestoreOutcome> DOMPARPRZYWROC_TABPLA(const SettingsContext& ctx, bool open_itself, std::string_view year) {
    auto outcome = TRY(restore_table(ctx, open_itself, year, "tab_pla", "TAB_PLA"));
    if (outcome == RestoreOutcome::Restored && ctx.store.has("PARAM_PPLA_TAB")) ctx.store.set("PARAM_PPLA_TAB", List{});
    return outcome;
}

Result<RestoreOutcome> DOMPARPRZYWROC_TABVATUE(const SettingsContext& ctx, bool open_itself, std::string_view year) {
    return restore_table(ctx, open_itself, year, "tab_vatue", "TAB_VATUE");
}

}  // namespace tvx::data
