// The remembered graphic-or-text choices: "graftekst.dbf" in the user's own
// data folder, one row per company and printout identifier.  Every running
// program of the user shares the table: reads go through a shared read-only
// handle, changes through the engine's record and append locks.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <system_error>
#include <thread>

#include "base/xbase.h"
#include "dbf/dbf.h"
#include "print/desktop.h"
#include "print/errors.h"
#include "print/graphic_report.h"

namespace tvx::print {
namespace {

namespace fs = std::filesystem;

constexpr int kFirmaWidth = 3;
constexpr int kIdentWidth = 64;

const dbf::Structure& structure() {
    static const dbf::Structure s = {{"FIRMA", dbf::FieldType::Char, kFirmaWidth, 0},
                                     {"IDENT", dbf::FieldType::Char, kIdentWidth, 0},
                                     {"WARTOSC", dbf::FieldType::Numeric, 6, 0}};
    return s;
}

dbf::IndexDef index_def() {
    return {"graftekst",
            [](const dbf::Table& t) { return std::string(t.raw(0)) + std::string(t.raw(1)); },
            {},
            "FIRMA+IDENT"};
}

std::string key_of(std::string_view company, std::string_view identifier) {
    return PADR(company, kFirmaWidth) + PADR(identifier, kIdentWidth);
}

bool is_row_of(const dbf::Table& t, std::string_view company, std::string_view identifier) {
    return t.text("FIRMA") == RTRIM(PADR(company, kFirmaWidth)) &&
           t.text("IDENT") == RTRIM(PADR(identifier, kIdentWidth));
}

// A lock another program holds is normally let go within moments (nobody
// keeps this table locked while waiting for a key); this waits that long.
bool with_retries(const std::function<bool()>& attempt) {
    for (int i = 0; i < 100; ++i) {
        if (attempt()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Serialises the making of the table and of its index file between the
// user's programs, so no program ever opens a table or index another one is
// still building.  Held only while opening, never while working.
class FolderLock {
public:
    FolderLock() = default;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock() {
        if (m_fd >= 0) close(m_fd);  // closing lets the lock go
    }

    Status take(const fs::path& dir) {
        m_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd < 0) return make_error(kChoices, "nie można otworzyć folderu " + dir.string());
        if (!with_retries([this] { return flock(m_fd, LOCK_EX | LOCK_NB) == 0; }))
            return make_error(kChoices, "folder " + dir.string() + " jest zajęty przez inny program");
        return {};
    }

private:
    int m_fd = -1;
};

class GraftekstMemory final : public ChoiceMemory {
public:
    explicit GraftekstMemory(fs::path file) : m_file(std::move(file)) {}

    // GRAFTEKST_WCZYTAJ: a missing folder or table, or one that cannot be
    // read, simply has no remembered choice.
    int read(std::string_view company, std::string_view identifier, int fallback) override {
        const fs::path file = path();
        std::error_code ec;
        if (!fs::exists(file, ec)) return fallback;
        auto opened = dbf::Table::open(file, {dbf::Share::Shared, dbf::Access::ReadOnly});
        if (!opened.ok()) return fallback;
        dbf::Table& t = **opened;
        // A read-only handle cannot rebuild a missing or stale index: the
        // table is small, so it is then read row by row.
        auto by_index = seek(t, company, identifier);
        const std::optional<int> found = by_index.ok() ? *by_index : scan(t, company, identifier);
        (void)t.close();
        return found.value_or(fallback);
    }

    // GRAFTEKST_ZAPISZ
    Status write(std::string_view company, std::string_view identifier, int value) override {
        const fs::path file = path();
        std::unique_ptr<dbf::Table> t = TRY(open_for_writing(file));
        Status st = store(*t, company, identifier, value);
        Status closed = t->close();
        if (!st.ok()) return st;
        if (!closed.ok()) return make_error(kChoices, closed.error().message);
        return {};
    }

private:
    fs::path path() const { return m_file.empty() ? graftekst_path() : m_file; }

    static int value_of(const dbf::Table& t) { return static_cast<int>(t.number("WARTOSC").to_int()); }

    // The remembered value, nothing when there is none; an error when the
    // index cannot answer.
    static Result<std::optional<int>> seek(dbf::Table& t, std::string_view company, std::string_view identifier) {
        TRYV(t.attach_index(index_def()));
        TRYV(t.seek(key_of(company, identifier)));
        if (!t.found()) return std::optional<int>();
        return std::optional<int>(value_of(t));
    }

    static std::optional<int> scan(dbf::Table& t, std::string_view company, std::string_view identifier) {
        t.clear_indexes();
        std::optional<int> value;
        // A choice that cannot be read is asked again, as a missing one is.
        (void)dbf::for_each_row(t, "", [&](dbf::Table&) {
            if (is_row_of(t, company, identifier)) value = value_of(t);
            return value ? dbf::Walk::Stop : dbf::Walk::Next;
        });
        return value;
    }

    static Result<std::unique_ptr<dbf::Table>> open_for_writing(const fs::path& file) {
        const fs::path dir = file.parent_path();
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (ec) return make_error(kChoices, "nie można utworzyć folderu " + dir.string() + ": " + ec.message());
        FolderLock lock;
        TRYV(lock.take(dir));
        if (!fs::exists(file, ec)) {
            if (Status made = dbf::Table::create(file, structure()); !made.ok())
                return make_error(kChoices, made.error().message);
        }
        auto opened = dbf::Table::open(file);
        if (!opened.ok()) return make_error(kChoices, opened.error().message);
        for (const char* field : {"FIRMA", "IDENT", "WARTOSC"})
            if ((*opened)->field_index(field) < 0) return make_error(kChoices, file.string() + " nie ma pola " + field);
        if (Status ix = (*opened)->attach_index(index_def()); !ix.ok()) return make_error(kChoices, ix.error().message);
        return std::move(*opened);
    }

    static Status update(dbf::Table& t, int value) {
        const uint32_t recno = t.recno();
        if (!with_retries([&] { return t.lock_record(recno); }))
            return make_error(kChoices, "rekord jest zajęty przez inny program");
        Status st = t.put("WARTOSC", Value(Decimal(value)));
        if (st.ok()) st = t.flush();
        t.unlock(recno);
        return st;
    }

    static Status store(dbf::Table& t, std::string_view company, std::string_view identifier, int value) {
        const std::string key = key_of(company, identifier);
        Status st = t.seek(key);
        if (st.ok() && t.found()) st = update(t, value);
        else if (st.ok()) st = append(t, key, company, identifier, value);
        if (!st.ok() && st.error().code != kChoices) return make_error(kChoices, st.error().message);
        return st;
    }

    static Status append(dbf::Table& t, const std::string& key, std::string_view company, std::string_view identifier,
                         int value) {
        if (!with_retries([&] { return t.lock_append(); }))
            return make_error(kChoices, "zbiór jest zajęty przez inny program");
        // Another program may have added the same row while this one waited.
        Status st = t.seek(key);
        if (st.ok() && t.found()) {
            st = update(t, value);
        } else if (st.ok()) {
            st = t.append_blank();
            if (st.ok()) st = t.put("FIRMA", Value(PADR(company, kFirmaWidth)));
            if (st.ok()) st = t.put("IDENT", Value(PADR(identifier, kIdentWidth)));
            if (st.ok()) st = t.put("WARTOSC", Value(Decimal(value)));
            if (st.ok()) st = t.flush();
        }
        t.unlock_all();
        return st;
    }

    fs::path m_file;
};

}  // namespace

fs::path graftekst_path() { return user_data_folder() / "Talvorex" / "graftekst.dbf"; }

std::unique_ptr<ChoiceMemory> graftekst_memory(fs::path file) {
    return std::make_unique<GraftekstMemory>(std::move(file));
}

}  // namespace tvx::print
