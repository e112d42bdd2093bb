// The structure upgrade: tables of the current structure are built in a
// staging folder beside the data, filled from the old tables and swapped in.
//
// A swap is journalled in <staging>/swap.journal before any file moves:
//     alias <alias>
//     old <file in the data folder>     (each moved to <staging>/old/ first)
//     new <file in the staging folder>  (each moved into the data folder next)
// Removing the journal is the commit.  After a crash the journal tells which
// files moved, so the swap is completed when every new file arrived and
// rolled back otherwise.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <system_error>

#include "base/files.h"
#include "base/os_errors.h"
#include "base/xbase.h"
#include "data/dictionary_internal.h"
#include "data/folder.h"
#include "data/maintenance_internal.h"
#include "data/table_maintenance.h"

namespace tvx::data {

namespace fs = std::filesystem;

namespace detail {
namespace {
Interrupt& interrupt_hook() {
    static Interrupt hook;
    return hook;
}
}  // namespace

void set_upgrade_interrupt(Interrupt interrupt) { interrupt_hook() = std::move(interrupt); }

}  // namespace detail

namespace {

constexpr const char* kJournal = "swap.journal";
constexpr const char* kOldFolder = "old";

bool interrupted(std::string_view point) {
    const auto& hook = detail::interrupt_hook();
    return hook && hook(point);
}

Error interruption(std::string_view point) {
    return Error(kErrUpgrade, "Aktualizacja struktury przerwana (" + std::string(point) + ")");
}

Error folder_error(const std::string& what, const fs::path& path, const std::error_code& ec) {
    return Error(kErrFolder, what + " " + path.string() + ": " + os_error_text(ec));
}

std::string stem_lower(const fs::path& p) { return detail::lower(p.stem().string()); }

void sync_folder(const fs::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The journal is on the disk, its rename too, before the first file moves.
Status write_durably(const fs::path& path, const std::string& text) {
    if (Status s = write_file_atomic(path, text, {FileRights::Kept, FolderSync::Yes}); !s.ok())
        return Error(kErrFolder, s.error().message);
    return {};
}

struct Journal {
    std::string alias;
    std::vector<std::string> olds;  // file names in the data folder
    std::vector<std::string> news;  // file names in the staging folder
};

std::string journal_text(const Journal& j) {
    std::string out = "alias " + j.alias + "\n";
    for (const auto& o : j.olds) out += "old " + o + "\n";
    for (const auto& n : j.news) out += "new " + n + "\n";
    return out;
}

// Every start looks for it, and it is almost never there: one open that
// fails, without a stream.
std::optional<Journal> read_journal(const fs::path& path) {
    const auto text = read_file(path);
    if (!text) return std::nullopt;
    Journal j;
    for (size_t at = 0; at < text->size();) {
        size_t end = text->find('\n', at);
        if (end == std::string::npos) end = text->size();
        const std::string line = text->substr(at, end - at);
        at = end + 1;
        const auto space = line.find(' ');
        if (space == std::string::npos) continue;
        const std::string kind = line.substr(0, space), name = line.substr(space + 1);
        if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") continue;
        if (kind == "alias") j.alias = name;
        else if (kind == "old") j.olds.push_back(name);
        else if (kind == "new") j.news.push_back(name);
    }
    return j;
}

bool present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

// The files of a table in a folder: its memo first, the table itself last,
// so that the table's name never shows a table without its memo file.
std::vector<std::string> table_files(const fs::path& dir, const fs::path& table) {
    std::vector<std::string> out;
    if (auto memo = find_file(dir, table.stem().string() + ".fpt")) out.push_back(memo->filename().string());
    out.push_back(table.filename().string());
    return out;
}

// Removes the staging files of one alias (a filled or half-filled copy).
void discard_staged(const fs::path& staging, const std::string& alias) {
    std::error_code ec;
    for (const char* ext : {".dbf", ".fpt"})
        if (auto f = find_file(staging, alias + ext)) fs::remove(*f, ec);
}

// Old index files describe the old table; they go so that the next open
// or reindex builds them for the new one.
void remove_index_files(const fs::path& folder, const std::string& alias) {
    const Entry* entry = DBFZNAJDZTABLICE(alias);
    if (entry == nullptr) return;
    std::error_code ec;
    for (const IndexSpec& ix : entry->indexes)
        if (auto f = find_file(folder, std::string(ix.tag) + ".cdx")) fs::remove(*f, ec);
}

Status roll_back(const fs::path& folder, const fs::path& staging, const Journal& j) {
    std::error_code ec;
    for (const auto& n : j.news) {
        if (!present(staging / n) && present(folder / n)) {
            fs::rename(folder / n, staging / n, ec);
            if (ec) return folder_error("Nie można przywrócić zbioru", folder / n, ec);
        }
    }
    for (const auto& o : j.olds) {
        const fs::path kept = staging / kOldFolder / o;
        if (present(kept)) {
            fs::rename(kept, folder / o, ec);
            if (ec) return folder_error("Nie można przywrócić zbioru", folder / o, ec);
        }
    }
    sync_folder(folder);
    fs::remove(staging / kJournal, ec);
    sync_folder(staging);
    // The copy was filled; a new attempt starts from an empty staging table.
    discard_staged(staging, j.alias);
    return {};
}

void finish(const fs::path& folder, const fs::path& staging, const Journal& j) {
    std::error_code ec;
    fs::remove(staging / kJournal, ec);
    sync_folder(staging);
    for (const auto& o : j.olds) fs::remove(staging / kOldFolder / o, ec);
    fs::remove(staging / kOldFolder, ec);  // only when empty
    remove_index_files(folder, j.alias);
}

Status swap_in(const fs::path& folder, const fs::path& staging, const std::string& alias,
               const std::optional<fs::path>& old_table) {
    Journal j;
    j.alias = alias;
    const auto staged = find_file(staging, alias + ".dbf");
    if (!staged) return Error(kErrUpgrade, "Brak nowego zbioru " + detail::upper(alias));
    j.news = table_files(staging, *staged);
    if (old_table) j.olds = table_files(folder, *old_table);
    // The new files keep the names the system gives them, so no old file may
    // be left under such a name unless it is moved away first.
    for (const auto& n : j.news)
        if (present(folder / n) && std::find(j.olds.begin(), j.olds.end(), n) == j.olds.end()) j.olds.push_back(n);

    if (interrupted("journal")) return interruption("journal");
    std::error_code ec;
    fs::create_directories(staging / kOldFolder, ec);
    if (ec) return folder_error("Nie można utworzyć folderu", staging / kOldFolder, ec);
    TRYV(write_durably(staging / kJournal, journal_text(j)));

    auto fail = [&](const Error& e) -> Status {
        if (Status undone = roll_back(folder, staging, j); !undone) return undone;
        return e;
    };
    // The table's name goes first and comes back last.
    for (auto it = j.olds.rbegin(); it != j.olds.rend(); ++it) {
        if (interrupted("old " + *it)) return interruption("old " + *it);
        fs::rename(folder / *it, staging / kOldFolder / *it, ec);
        if (ec) return fail(folder_error("Nie można przenieść zbioru", folder / *it, ec));
    }
    for (const auto& n : j.news) {
        if (interrupted("new " + n)) return interruption("new " + n);
        fs::rename(staging / n, folder / n, ec);
        if (ec) return fail(folder_error("Nie można przenieść zbioru", staging / n, ec));
    }
    sync_folder(folder);
    sync_folder(staging / kOldFolder);
    if (interrupted("commit")) return interruption("commit");
    finish(folder, staging, j);
    return {};
}

// A table new in this structure has nothing to replace: its files move in,
// memo first, so its name only ever shows the whole table.
Status move_in(const fs::path& folder, const fs::path& staging, const std::string& alias) {
    const auto staged = find_file(staging, alias + ".dbf");
    if (!staged) return Error(kErrUpgrade, "Brak nowego zbioru " + detail::upper(alias));
    std::error_code ec;
    for (const auto& n : table_files(staging, *staged)) {
        if (interrupted("new " + n)) return interruption("new " + n);
        fs::rename(staging / n, folder / n, ec);
        if (ec) return folder_error("Nie można przenieść zbioru", staging / n, ec);
    }
    return {};
}

Result<uint32_t> staged_rows(const fs::path& file) {
    auto t = TRY(dbf::Table::open(file, {dbf::Share::Exclusive, dbf::Access::ReadOnly}));
    const uint32_t n = t->reccount();
    TRYV(t->close());
    return n;
}

// Text fields that hold a number right-aligned (an employee's ID in a
// stored document's row): a wider field keeps the number right-aligned, as
// every new row writes it, instead of the blanks a plain copy adds behind.
struct RightAligned {
    const char* alias;
    const char* field;
};
constexpr RightAligned kRightAligned[] = {{"edeklar", "OSOBA"}};

Status realign_widened_numbers(const dbf::Table& source, dbf::Table& target, const std::string& alias) {
    for (const RightAligned& r : kRightAligned) {
        if (alias != r.alias) continue;
        const int from = source.field_index(r.field), to = target.field_index(r.field);
        if (from < 0 || to < 0) continue;
        const int width = target.structure()[static_cast<size_t>(to)].width;
        if (width <= source.structure()[static_cast<size_t>(from)].width) continue;
        for (uint32_t n = 1; n <= target.reccount(); ++n) {
            TRYV(target.go_to(n));
            const std::string value = ALLTRIM(target.get(to).text());
            TRYV(target.put(to, Value(PADL(value, width))));
        }
        TRYV(target.flush());
    }
    return {};
}

Error upgrade_error(const std::string& alias, const Error& why) {
    return Error(kErrUpgrade,
                 "Aktualizacja struktury zbioru " + detail::upper(alias) + " nie powiodła się: " + why.message);
}

// A day kept as "05" or "5 " sorts apart from " 5" in every day order, so
// the rows of older folders are rewritten right-aligned.  The index files
// of a table so changed are removed, to be rebuilt.
Status normalise_days(const fs::path& base) {
    for (const Entry& e : DBFINICJUJDANE()) {
        int day = -1;
        const dbf::Structure& fields = e.structure();
        for (size_t i = 0; i < fields.size(); ++i)
            if (fields[i].name == "DZIEN" && fields[i].type == dbf::FieldType::Char && fields[i].width == 2)
                day = static_cast<int>(i);
        if (day < 0) continue;
        const auto path = find_file(base, std::string(e.alias) + ".dbf");
        if (!path) continue;
        auto t = TRY(dbf::Table::open(*path, {dbf::Share::Exclusive, dbf::Access::ReadWrite}));
        if (t->field_index("DZIEN") != day) continue;
        std::vector<std::pair<uint32_t, std::string>> changes;
        const bool filter = dbf::deleted_filter();
        dbf::set_deleted_filter(false);
        for (uint32_t r = 1; r <= t->reccount(); ++r) {
            if (Status st = t->go_to(r); !st) {
                dbf::set_deleted_filter(filter);
                return st;
            }
            const std::string stored(t->raw(day));
            const std::string normal = day_of_month(stored);
            if (normal != stored) changes.emplace_back(r, normal);
        }
        dbf::set_deleted_filter(filter);
        if (changes.empty()) {
            TRYV(t->close());
            continue;
        }
        dbf::set_deleted_filter(false);
        Status written;
        for (const auto& [r, normal] : changes) {
            written = t->go_to(r);
            if (written) written = t->put(day, Value(normal));
            if (!written) break;
        }
        dbf::set_deleted_filter(filter);
        TRYV(written);
        TRYV(t->sync());
        TRYV(t->close());
        remove_index_files(base, std::string(e.alias));
    }
    return {};
}

}  // namespace

Result<uint32_t> DBFIMPORTUJTABLICE(const fs::path& old_file, const fs::path& new_file) {
    auto source = TRY(dbf::Table::open(old_file, {dbf::Share::Exclusive, dbf::Access::ReadOnly}));
    auto target = TRY(dbf::Table::open(new_file, {dbf::Share::Exclusive, dbf::Access::ReadWrite}));
    const uint32_t rows = TRY(target->append_from(*source));
    if (rows != source->reccount())
        return Error(kErrUpgrade, "Przeniesiono " + std::to_string(rows) + " z " + std::to_string(source->reccount()) +
                                      " rekordów zbioru " + old_file.filename().string());
    TRYV(realign_widened_numbers(*source, *target, stem_lower(new_file)));
    TRYV(target->commit());
    TRYV(target->close());
    TRYV(source->close());
    return rows;
}

Status recover_interrupted_upgrade(const fs::path& folder, std::string_view extension) {
    const fs::path base = folder_or_current(folder);
    const fs::path staging = detail::staging_folder(base, extension);
    const auto journal = read_journal(staging / kJournal);
    if (!journal) return {};
    const bool all_arrived = std::all_of(journal->news.begin(), journal->news.end(), [&](const std::string& n) {
        return !present(staging / n) && present(base / n);
    });
    Status done;
    if (all_arrived && !journal->news.empty()) finish(base, staging, *journal);
    else done = roll_back(base, staging, *journal);
    // Either way tables came and went: a reading of the folders made before
    // is of no more use.
    forget_folder_reading(base);
    forget_folder_reading(staging);
    return done;
}

Status DBFIMPORTUJDANETYM(const fs::path& folder, std::string_view extension) {
    const fs::path base = folder_or_current(folder);
    TRYV(recover_interrupted_upgrade(base, extension));
    const fs::path staging = detail::staging_folder(base, extension);
    if (!present(staging)) return {};
    const auto staged = TRY(list_files(staging, ".dbf"));
    for (const fs::path& s : staged) {
        const std::string alias = stem_lower(s);
        const auto partner = find_file(base, alias + ".dbf");
        if (partner) {
            const uint32_t rows = TRY(staged_rows(s));
            if (rows != 0) return Error(kErrUpgrade, "Zbiór tymczasowy " + s.string() + " nie jest pusty");
            auto copied = DBFIMPORTUJTABLICE(*partner, s);
            if (!copied) {
                discard_staged(staging, alias);
                return upgrade_error(alias, copied.error());
            }
            if (interrupted("copy")) return interruption("copy");
        }
        if (Status st = partner ? swap_in(base, staging, alias, partner) : move_in(base, staging, alias); !st)
            return upgrade_error(alias, st.error());
    }
    sync_folder(base);
    std::error_code ec;
    fs::remove(staging / kOldFolder, ec);
    fs::remove(staging, ec);  // only when nothing else is left there
    return {};
}

Status upgrade_structure(const fs::path& folder, const Progress& progress) {
    const fs::path base = folder_or_current(folder);
    TRYV(recover_interrupted_upgrade(base));
    const fs::path staging = detail::staging_folder(base, "TYM");
    const auto entries = DBFINICJUJDANE();
    const int count = static_cast<int>(entries.size());
    int current = 1;
    bool staged_any = false;
    std::error_code ec;
    for (const Entry& e : entries) {
        if (progress) progress(e, current, count);
        ++current;
        const std::string file = std::string(e.alias) + ".dbf";
        const auto existing = find_file(base, file);
        if (!existing) {
            TRYV(detail::create_new_folder_table(e, base / file));
            continue;
        }
        auto t = TRY(dbf::Table::open(*existing, {dbf::Share::Shared, dbf::Access::ReadOnly}));
        const bool current_structure = structure_matches(e, t->structure());
        TRYV(t->close());
        if (current_structure) continue;
        fs::create_directories(staging, ec);
        if (ec) return folder_error("Nie można utworzyć folderu", staging, ec);
        discard_staged(staging, std::string(e.alias));
        TRYV(detail::create_table_file(e, staging / file));
        staged_any = true;
    }
    if (staged_any) TRYV(DBFIMPORTUJDANETYM(base, "TYM"));
    return normalise_days(base);
}

}  // namespace tvx::data
