// Reindex of a whole data folder holding a busy company's year: 100,000
// ledger rows, 100,000 register rows (half sales, half purchases) and 10,000
// invoices with three lines each; beside it SQLite creating the same indexes
// on the same data.  Target: the reindex under 3 s and at most 1.5 times
// SQLite's time.  With TVX_BENCH_SMOKE=1 the data are 100 times smaller.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/table_maintenance.h"

namespace {

namespace fs = std::filesystem;
using tvx::Decimal;
using tvx::Value;

struct Sizes {
    // The lines per invoice have a default, so sizes() gives only the first three and a smoke run
    // still has three lines.
    int ledger, registers, invoices, lines_per_invoice = 3;
};

Sizes sizes() {
    const int div = std::getenv("TVX_BENCH_SMOKE") != nullptr ? 100 : 1;
    return {100000 / div, 100000 / div, 10000 / div};
}

// Pads on the left: 7 in width 3 becomes two spaces and "7". A number already as wide is returned
// whole; without that test the unsigned difference could wrap round to a huge count.
std::string right(long n, int width) {
    std::string s = std::to_string(n);
    return s.size() >= static_cast<size_t>(width) ? s : std::string(width - s.size(), ' ') + s;
}

// One row as (field, value) pairs, written to our table and to SQLite alike.
using Row = std::vector<std::pair<std::string, Value>>;

// 7919 shares no factor with 100,000, so up to 100,000 rows get different numbers in scattered
// order: row 1 has 7919, row 13 has 2947. Sorting by NUMER thus does not meet rows already in
// order.
Row ledger_row(int i) {
    return {{"DEL", "+"},
            {"FIRMA", right(i % 5 + 1, 3)},
            {"MC", right(i % 12 + 1, 2)},
            {"DZIEN", right(i % 28 + 1, 2)},
            {"NUMER", "FV/" + std::to_string(i * 7919 % 100000) + "/2024"},
            {"NAZWA", "Kontrahent " + std::to_string(i % 997)},
            {"WYR_TOW", Decimal::from_cents(i * 137 % 10000000)},
            {"LP", i % 99999 + 1},
            {"REC_NO", i + 1},
            {"REJZID", i % 3 == 0 ? i % 99999 : 0}};
}

Row register_row(int i) {
    // ZAPLATA is "1" in every fourth row, so the CASE in the second index of each register has
    // both outcomes. The space in " 7" makes it sort as text before "10"; a bare "7" would come
    // after.
    return {{"DEL", "+"},
            {"FIRMA", right(i % 5 + 1, 3)},
            {"MC", right(i % 12 + 1, 2)},
            {"DZIEN", right(i % 28 + 1, 2)},
            {"NUMER", "R/" + std::to_string(i * 104729 % 1000003)},
            {"NAZWA", "Kontrahent " + std::to_string(i % 997)},
            {"ZAPLATA", i % 4 == 0 ? "1" : "2"},
            {"KOLUMNA", i % 2 == 0 ? " 7" : "10"},
            {"NETTO", Decimal::from_cents(i * 311 % 10000000)}};
}

Row invoice_row(int i) {
    // Five invoices in a row share a NUMER, one for each company: rows 0 to 4 are number 1 of
    // companies 1 to 5, rows 5 to 9 number 2.
    return {{"DEL", "+"},
            {"FIRMA", right(i % 5 + 1, 3)},
            {"REC_NO", i + 1},
            {"MC", right(i % 12 + 1, 2)},
            {"DZIEN", right(i % 28 + 1, 2)},
            {"NUMER", i / 5 + 1},
            {"RACH", i % 10 == 0 ? "R" : "F"},
            {"NAZWA", "Nabywca " + std::to_string(i % 499)}};
}

Row line_row(int invoice, int line) {
    // IDENT is the invoice's REC_NO as text eight wide, which ties the line to its invoice. The
    // quantities of the three lines are 1.000, 1.250 and 1.500.
    return {{"DEL", "+"},
            {"IDENT", right(invoice + 1, 8)},
            {"TOWAR", "Towar " + std::to_string((invoice * 31 + line) % 2000)},
            {"ILOSC", Decimal::from_raw(1000 + line * 250, 3)},
            {"CENA", Decimal::from_cents(999 + line)}};
}

void fill(const fs::path& file, int count, const std::function<Row(int)>& make) {
    auto t = std::move(tvx::dbf::Table::open(file, {tvx::dbf::Share::Exclusive, tvx::dbf::Access::ReadWrite})).value();
    for (int i = 0; i < count; ++i) {
        bool ok = t->append_blank().ok();
        // put() stands before && ok, so the other fields are still tried after one has failed, and
        // the row is reported once, below.
        for (const auto& [name, value] : make(i)) ok = t->put(name, value).ok() && ok;
        if (!ok) {
            std::fprintf(stderr, "%s: row %d not written\n", file.c_str(), i);
            std::abort();
        }
    }
    (void)t->commit();
    (void)t->close();
}

// The SQLite side: the same rows, the same 21 indexes.
const char* const kSqliteIndexes[] = {
    "oper0 ON oper(del, firma, mc, dzien, numer)",
    "oper1 ON oper(rec_no)",
    "oper2 ON oper(del, firma, mc, numer)",
    "oper3 ON oper(del, firma, mc, dzien)",
    "oper4 ON oper(del, rejzid)",
    "oper5 ON oper(del, firma, mc, dzien, lp)",
    "rejs0 ON rejs(del, firma, mc, dzien, numer)",
    "rejs1 ON rejs(del, firma, CASE WHEN zaplata = '1' THEN '-' ELSE '+' END, mc, dzien)",
    "rejs2 ON rejs(del, firma, mc, numer)",
    "rejs3 ON rejs(del, firma, mc, dzien)",
    "rejs4 ON rejs(del, firma, mc, kolumna, dzien, numer)",
    "rejz0 ON rejz(del, firma, mc, dzien, numer)",
    "rejz1 ON rejz(del, firma, CASE WHEN zaplata = '1' THEN '-' ELSE '+' END, mc, dzien)",
    "rejz2 ON rejz(del, firma, mc, numer)",
    "rejz3 ON rejz(del, firma, mc, dzien)",
    "rejz4 ON rejz(del, firma, mc, kolumna, dzien, numer)",
    "faktury0 ON faktury(del, firma, rach, numer)",
    "faktury1 ON faktury(del, firma, mc, dzien, rach, numer)",
    "faktury2 ON faktury(del, firma, mc, rach, numer)",
    "faktury3 ON faktury(rec_no)",
    "pozycje0 ON pozycje(del, ident)",
};

void exec(sqlite3* db, const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s: %s\n", sql.c_str(), err ? err : "?");
        sqlite3_free(err);
        std::abort();
    }
}

void sqlite_fill(sqlite3* db, const std::string& table, int count, const std::function<Row(int)>& make) {
    // Row 0 gives the column names and their order. Values are then bound by position, so make()
    // must return the same fields in the same order for each row. The columns have no type, so
    // SQLite stores the text as bound.
    const Row sample = make(0);
    std::string cols, marks;
    for (const auto& [name, value] : sample) {
        cols += (cols.empty() ? "" : ", ") + name;
        marks += marks.empty() ? "?" : ", ?";
    }
    exec(db, "CREATE TABLE " + table + " (" + cols + ")");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, ("INSERT INTO " + table + " VALUES (" + marks + ")").c_str(), -1, &st, nullptr);
    for (int i = 0; i < count; ++i) {
        int n = 1;
        for (const auto& [name, value] : make(i)) {
            // The text may be gone after this statement; SQLITE_TRANSIENT makes SQLite take its
            // own copy first.
            if (value.is_number()) sqlite3_bind_text(st, n++, value.number().to_string().c_str(), -1, SQLITE_TRANSIENT);
            else sqlite3_bind_text(st, n++, value.text().c_str(), -1, SQLITE_TRANSIENT);
        }
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
}

// Holds our tables and the SQLite file in one folder, both filled by the same row makers with the
// same counts. folder() makes it once for both benchmarks, outside their loops.
struct Folder {
    fs::path dir;
    Sizes n = sizes();
    sqlite3* db = nullptr;

    Folder() {
        dir = fs::temp_directory_path() / ("tvx-bench-data-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        (void)tvx::data::DBFUTWORZWSZYSTKO(dir);
        // Both registers start at row 0, so they hold the same rows; the subtraction below keeps
        // the total right for an odd count.
        const int half = n.registers / 2;
        const auto line_of = [&](int i) { return line_row(i / n.lines_per_invoice, i % n.lines_per_invoice); };
        fill(dir / "oper.dbf", n.ledger, ledger_row);
        fill(dir / "rejs.dbf", half, register_row);
        fill(dir / "rejz.dbf", n.registers - half, register_row);
        fill(dir / "faktury.dbf", n.invoices, invoice_row);
        fill(dir / "pozycje.dbf", n.invoices * n.lines_per_invoice, line_of);

        sqlite3_open((dir / "same.sqlite").c_str(), &db);
        // SQLite neither waits for the disk nor keeps a journal file. Both settings last as long
        // as the connection, so they hold for the timed index creation too.
        exec(db, "PRAGMA synchronous = OFF");
        exec(db, "PRAGMA journal_mode = MEMORY");
        // One transaction for all five tables; otherwise each insert would be committed by itself.
        exec(db, "BEGIN");
        sqlite_fill(db, "oper", n.ledger, ledger_row);
        sqlite_fill(db, "rejs", half, register_row);
        sqlite_fill(db, "rejz", n.registers - half, register_row);
        sqlite_fill(db, "faktury", n.invoices, invoice_row);
        sqlite_fill(db, "pozycje", n.invoices * n.lines_per_invoice, line_of);
        exec(db, "COMMIT");
    }
    ~Folder() {
        sqlite3_close(db);
        fs::remove_all(dir);
    }
};

Folder& folder() {
    static Folder f;
    return f;
}

void rows_counter(benchmark::State& state) {
    const Sizes& n = folder().n;
    // An invoice counts with its three lines: 100,000 + 100,000 + 10,000 * 4 gives 240,000 in a
    // full run. It is a plain figure, not a rate.
    state.counters["rows"] = n.ledger + n.registers + n.invoices * (1 + n.lines_per_invoice);
}

void BM_ReindexDataFolder(benchmark::State& state) {
    Folder& f = folder();
    tvx::dbf::Workspace ws;
    tvx::data::Session session{ws, f.dir, {}};
    for (auto _ : state) {
        if (auto st = tvx::data::DBFUTWORZINDEKSY(session); !st) state.SkipWithError(st.error().message.c_str());
        // Leaves nothing open in the workspace for the next pass; the closing is part of the
        // measured time.
        ws.close_all();
    }
    rows_counter(state);
}
// Wall time is used on both sides, so waiting for the disk and work in other threads count as
// well.
BENCHMARK(BM_ReindexDataFolder)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SqliteCreatesTheSameIndexes(benchmark::State& state) {
    sqlite3* db = folder().db;
    for (auto _ : state) {
        for (const char* ix : kSqliteIndexes) {
            // The name is the text up to the first space, "oper0" from "oper0 ON oper(...)". The
            // first pass has nothing to drop, hence IF EXISTS; the dropping is timed as well.
            const std::string name = std::string(ix).substr(0, std::string(ix).find(' '));
            exec(db, "DROP INDEX IF EXISTS " + name);
        }
        for (const char* ix : kSqliteIndexes) exec(db, std::string("CREATE INDEX ") + ix);
    }
    rows_counter(state);
}
BENCHMARK(BM_SqliteCreatesTheSameIndexes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
