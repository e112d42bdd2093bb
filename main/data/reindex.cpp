// The index builders and the reindex of a whole data folder.
#include <memory>

#include "base/codec.h"
#include "data/dictionary_internal.h"
#include "data/folder.h"
#include "data/table_maintenance.h"

namespace tvx::data {

namespace {

constexpr int kDelField = 1;

// Tries again only while the table is busy and the session's wait hook returns true. Without a
// hook, or on another error, the first failure is returned.
Result<std::unique_ptr<dbf::Table>> open_exclusive(const Entry& entry, Session& session) {
    const auto folder = folder_or_current(session.folder);
    const auto path = find_file(folder, entry.file).value_or(folder / std::string(entry.file));
    for (;;) {
        auto opened = dbf::Table::open(path, {dbf::Share::Exclusive, dbf::Access::ReadWrite});
        if (opened) return std::move(opened).value();
        if (opened.error().code != dbf::kErrBusy || !session.wait_for_exclusive ||
            !session.wait_for_exclusive(entry.name()))
            return std::move(opened).error();
    }
}

// Rows whose DEL is neither "+" nor "-" would sort inside no key range the
// program searches; marking them "-" puts them with the deleted rows.
Status mark_undecided_rows(dbf::Table& t) {
    const uint32_t count = t.reccount();
    for (uint32_t rec = 1; rec <= count; ++rec) {
        TRYV(t.go_to(rec));
        const std::string_view del = t.raw(kDelField);
        if (del == "+" || del == "-") continue;
        TRYV(t.put(kDelField, Value("-")));
        TRYV(t.flush());
    }
    return {};
}

}  // namespace

// The line is exactly 80 characters, counted as UTF-8 characters rather than bytes. With 3 of 40
// and a seven-letter alias the text has 38, so 42 blanks follow.
std::string indeks_postep_text(const Entry& entry, int current, int count) {
    std::string line = " Indeksowanie zbioru: " + std::to_string(current) + " z " + std::to_string(count) + " - " +
                       std::string(entry.alias);
    const size_t width = utf8::length(line);
    if (width < 80) line.append(80 - width, ' ');
    else line = utf8::substr(line, 0, 80);
    return line;
}

// On success the table stays open in the current area, still exclusive, under the entry's name.
// After an error that area is left closed.
Status build_indexes(const Entry& entry, Session& session) {
    dbf::Workspace& ws = session.workspace;
    // The current area's table (perhaps this one, shared) must go first.
    ws.close(ws.current());
    auto table = TRY(open_exclusive(entry, session));
    // Checked before the old indexes are dropped, so a table that differs from the dictionary is
    // refused unchanged.
    if (!keys_readable(entry, table->structure()))
        return Error(kErrStructure, "Struktura zbioru " + entry.name() +
                                        " różni się od słownika danych - potrzebna aktualizacja struktury");
    // Old indexes go first and new ones come last: marking changes DEL and packing renumbers
    // records, so keys must be built from the final rows.
    table->clear_indexes();
    if (entry.prepass) TRYV(mark_undecided_rows(*table));
    if (entry.pack == Pack::Packed) TRYV(table->pack());
    for (const IndexSpec& ix : entry.indexes) TRYV(table->create_index(ix.def()));
    // The table's new files on the disk once, at the end of its rebuild.
    TRYV(table->sync());
    ws.use(ws.current(), std::move(table), entry.name());
    return {};
}

Status DBFUTWORZINDEKSY(Session& session, const Progress& progress, const std::filesystem::path& folder) {
    // The folder override lives in this local session, so the caller's own folder setting stays as
    // it was.
    Session here{session.workspace, folder.empty() ? session.folder : folder, session.wait_for_exclusive};
    // Must precede the builders, which open the tables found in the folder.
    TRYV(recover_interrupted_upgrade(here.folder));
    const auto entries = DBFINICJUJDANE();
    int count = 0;
    if (progress)
        for (const Entry& e : entries) count += e.has_builder ? 1 : 0;
    int current = 1;
    for (const Entry& e : entries) {
        if (!e.has_builder) continue;
        if (progress) progress(e, current, count);
        const IndexBuilder builder = find_builder("DBFIDX" + e.name());
        if (builder == nullptr) return Error(kErrUnknownTable, "Brak procedury indeksowania zbioru " + e.name());
        // The first failure ends the run; tables already rebuilt keep their new indexes.
        TRYV(builder(here));
        ++current;
    }
    return {};
}

}  // namespace tvx::data
