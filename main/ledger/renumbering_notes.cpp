// The word a renumbering leaves in the data folder, and the repair of the
// scopes a killed posting left half-renumbered.  An ordinal is derived from
// the row's place among the live rows of its scope, so a scope is repaired
// by numbering it again as a posting numbers it; doing so twice, or for a
// scope that was not torn after all, changes nothing a posting would not.
#include "ledger/renumbering_notes.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <random>

#include "base/xbase.h"
#include "data/folder.h"
#include "dbf/io.h"
#include "ledger/books.h"
#include "ledger/errors.h"

namespace tvx::ledger {
namespace fs = std::filesystem;

namespace {

// The files of the word: hidden in the data folder, one per process.
constexpr std::string_view kPrefix = ".numeracja-";

struct NoteFile {
    pid_t pid = 0;
    fs::path folder;
    fs::path path;
    std::unique_ptr<dbf::File> file;
    std::vector<std::string> left;  // postings whose undo did not put every row back
    std::vector<std::string> open;  // the posting in progress
};

// The files of this process; those left empty go when it ends.
struct NoteFiles {
    std::vector<NoteFile> files;
    ~NoteFiles() {
        for (NoteFile& f : files)
            if (f.file && f.pid == ::getpid() && f.left.empty() && f.open.empty()) {
                std::error_code ec;
                fs::remove(f.path, ec);
            }
    }
};

std::mutex g_mutex;
std::vector<NoteFile>& note_files() {
    static NoteFiles files;
    return files.files;
}

fs::path folder_key(const fs::path& folder) {
    std::error_code ec;
    const fs::path f = fs::absolute(data::folder_or_current(folder), ec);
    return (ec ? folder : f).lexically_normal();
}

// This process's file in the folder (made and locked on first use), or
// nothing when none is made yet and `make` is false.
Result<NoteFile*> file_for(const fs::path& folder, bool make) {
    const pid_t pid = ::getpid();
    auto& files = note_files();
    for (NoteFile& f : files) {
        if (f.folder != folder) continue;
        if (f.pid == pid) return &f;
        // A forked process shares its parent's lock: the inherited handle is
        // left as it is (closing or unlocking it would touch the parent's),
        // and the child makes a file of its own.
        (void)f.file.release();
        f.pid = 0;
        f.left.clear();
        f.open.clear();
    }
    if (!make) return static_cast<NoteFile*>(nullptr);
    std::erase_if(files, [&](const NoteFile& f) { return f.folder == folder; });
    dbf::FileSystem& io = dbf::posix_file_system();
    std::random_device random;
    for (int attempt = 0;; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "%.*s%08x%08x", static_cast<int>(kPrefix.size()), kPrefix.data(), random(),
                      random());
        auto file = io.open(folder / name, dbf::OpenMode::CreateNew);
        if (!file) {
            if (file.error().code == dbf::kErrExists && attempt < 16) continue;
            return error(kErrOpen,
                         "Nie można utworzyć pliku " + (folder / name).string() + ": " + file.error().message);
        }
        const auto locked = (*file)->lock(0, 1, dbf::LockKind::Write, dbf::LockWait::No);
        if (!locked || !*locked) {
            (void)io.remove(folder / name);
            return error(kErrOpen, "Nie można zablokować pliku " + (folder / name).string());
        }
        files.push_back(NoteFile{pid, folder, folder / name, std::move(*file), {}, {}});
        return &files.back();
    }
}

std::string joined(const NoteFile& f) {
    std::string text;
    for (const auto* lines : {&f.left, &f.open})
        for (const std::string& line : *lines) text += line;
    return text;
}

// The file holds the lines as they are now: the bytes first, then the size,
// so a shorter text never leaves the file empty on the way.
Status write_lines(NoteFile& f, bool durable) {
    const std::string text = joined(f);
    if (!text.empty()) TRYV(f.file->write(text.data(), text.size(), 0));
    TRYV(f.file->truncate(text.size()));
    if (durable && dbf::durable_sync()) TRYV(f.file->sync());
    return {};
}

struct Note {
    std::string book, company, month, kslp;
    Decimal first;
};

// A line "book, company, month ("" for the year), first ordinal, row order"
// separated by tabs; anything else (the end of a longer text the file held
// before) is nothing.
std::optional<Note> parse_note(std::string_view line) {
    std::vector<std::string> parts;
    size_t at = 0;
    for (;;) {
        const size_t tab = line.find('\t', at);
        parts.emplace_back(line.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at));
        if (tab == std::string_view::npos) break;
        at = tab + 1;
    }
    if (parts.size() != 5 || (parts[0] != "OPER" && parts[0] != "EWID") || parts[1].size() != 3 ||
        (!parts[2].empty() && parts[2].size() != 2))
        return std::nullopt;
    const auto first = Decimal::parse(parts[3]);
    if (!first) return std::nullopt;
    return Note{parts[0], parts[1], parts[2], parts[4], *first};
}

std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t eol = text.find('\n', at);
        if (eol == std::string_view::npos) break;  // cut short: nothing
        out.emplace_back(text.substr(at, eol - at + 1));
        at = eol + 1;
    }
    return out;
}

// The scope numbered again as a posting numbers it: its live rows in the
// walk order from the first ordinal on, a closed month's rows kept as they
// are and the numbering going on after them.
Status renumber_scope(dbf::Workspace& ws, const fs::path& folder, const Waits& waits, const Note& note) {
    Context c;
    c.IDENT_FIR = note.company;
    c.MIESIAC = note.month.empty() ? std::string(" 1") : note.month;
    c.PARAM_LP = "T";
    c.PARAM_KSLP = note.kslp;
    c.FIRMA_RODZNRKS = note.month.empty() ? "" : "M";
    c.LICZBA = note.first;
    c.waits = waits;
    Books books(ws, folder, c);
    dbf::Table* sums = TRY(books.table("SUMA_MC"));
    dbf::Table* book = TRY(books.table(note.book));
    KeepPlace keep_sums(*sums), keep_book(*book);
    TRYV(sums->set_order(1));
    Posting p(books);
    TRYV(p.lock_table(*book));
    TRYV(book->set_order(LP_walk_tag(c, note.book)));
    const int lp = book->field_index("LP");
    Decimal n = note.first;
    TRYV(dbf::for_each_row(*book, "+" + note.company + note.month, [&](dbf::Table& row) -> Status {
        const Decimal held = row.number("LP");
        if (TRY(p.month_closed(row.get("MC").text()))) {
            n = held + 1;
            return {};
        }
        if (held != n) TRYV(p.put(row, lp, Value(n)));
        n += 1;
        return {};
    }));
    return p.commit();
}

Status repair_lines(dbf::Workspace& ws, const fs::path& folder, const Waits& waits,
                    const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        std::string_view text(line);
        text.remove_suffix(1);
        if (const auto note = parse_note(text)) TRYV(renumber_scope(ws, folder, waits, *note));
    }
    return {};
}

}  // namespace

Status add_renumbering_note(const fs::path& folder, const std::string& line) {
    std::lock_guard lock(g_mutex);
    NoteFile* f = TRY(file_for(folder_key(folder), true));
    f->open.push_back(line);
    if (Status s = write_lines(*f, true); !s) {
        f->open.pop_back();
        return error(kErrOpen, "Nie można zapisać pliku " + f->path.string() + ": " + s.error().message);
    }
    return {};
}

void settle_renumbering_notes(const fs::path& folder, const std::vector<std::string>& lines, bool whole) {
    std::lock_guard lock(g_mutex);
    auto found = file_for(folder_key(folder), false);
    if (!found || *found == nullptr) return;
    NoteFile& f = **found;
    for (const std::string& line : lines) {
        if (auto it = std::find(f.open.begin(), f.open.end(), line); it != f.open.end()) f.open.erase(it);
        if (!whole) f.left.push_back(line);
    }
    // A write that fails here leaves lines whose repair changes nothing.
    (void)write_lines(f, false);
}

Status Posting::note_renumbering(dbf::Table& book) {
    const Context& ctx = m_books.context();
    const std::string line = UPPER(book.path().stem().string()) + '\t' + book.get("FIRMA").text() + '\t' +
                             (ctx.monthly_ordinals() ? book.get("MC").text() : std::string()) + '\t' +
                             ctx.LICZBA.to_string() + '\t' + ctx.PARAM_KSLP + '\n';
    if (std::find(m_renumbering.begin(), m_renumbering.end(), line) != m_renumbering.end()) return {};
    TRYV(add_renumbering_note(m_books.folder(), line));
    m_renumbering.push_back(line);
    return {};
}

Status repair_torn_ordinals(dbf::Workspace& ws, const fs::path& folder, const Waits& waits) {
    const fs::path key = folder_key(folder);
    // This process's own word of postings not undone whole.
    std::vector<std::string> own;
    fs::path own_path;
    {
        std::lock_guard lock(g_mutex);
        auto found = file_for(key, false);
        if (found && *found != nullptr) {
            own = (*found)->left;
            own_path = (*found)->path;
        }
    }
    // The word of processes that ended: their files no longer locked.
    dbf::FileSystem& io = dbf::posix_file_system();
    std::error_code ec;
    for (fs::directory_iterator it(key, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path path = it->path();
        if (!path.filename().string().starts_with(kPrefix) || path == own_path) continue;
        auto file = io.open(path, dbf::OpenMode::ReadWrite);
        if (!file) continue;  // gone meanwhile
        const auto locked = (*file)->lock(0, 1, dbf::LockKind::Write, dbf::LockWait::No);
        if (!locked || !*locked) continue;  // its process is at work
        const auto stamp = (*file)->stat();
        std::string text(stamp ? static_cast<size_t>(stamp->size) : 0, '\0');
        if (!text.empty()) {
            const auto n = (*file)->read(text.data(), text.size(), 0);
            if (!n) continue;
            text.resize(*n);
        }
        TRYV(repair_lines(ws, key, waits, lines_of(text)));
        // Emptied first: a process that opened it meanwhile finds nothing to do.
        (void)(*file)->truncate(0);
        (void)io.remove(path);
    }
    if (!own.empty()) {
        TRYV(repair_lines(ws, key, waits, own));
        std::lock_guard lock(g_mutex);
        auto found = file_for(key, false);
        if (found && *found != nullptr) {
            NoteFile& f = **found;
            for (const std::string& line : own)
                if (auto at = std::find(f.left.begin(), f.left.end(), line); at != f.left.end()) f.left.erase(at);
            (void)write_lines(f, false);
        }
    }
    return {};
}

}  // namespace tvx::ledger
