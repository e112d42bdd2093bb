#include "tables/table_access.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include "base/xbase.h"
#include "data/folder.h"
#include "data/settings_vars.h"
#include "data/table_maintenance.h"
#include "tables/notices.h"
#include "tables/runtime_error.h"

namespace tvx::tables {
namespace {

namespace fs = std::filesystem;

// A reused record that another workstation took first sends APP back to
// the bottom of the order; after this many such turns it appends.
constexpr int kReuseAttempts = 8;

TableNotices* g_notices = nullptr;

std::string upper_name(std::string_view table) { return UPPER(table); }

// The rebuild of a table cannot be left half done by a key: after the
// notice, Esc included, exclusive use is asked for again.
bool wait_exclusive(std::string_view table) {
    if (!notices_shown()) return false;
    (void)g_notices->wait(std::string(kWaitExclusive) + upper_name(table));
    return true;
}

dbf::Workspace g_workspace;
data::Session g_session{g_workspace, {}, wait_exclusive};

bool looks_like_file(std::string_view table) {
    return table.find('/') != std::string_view::npos || table.find('.') != std::string_view::npos;
}

// The alias a table name gives: the name itself, or a file's stem.
std::string alias_of(std::string_view table) {
    if (!looks_like_file(table)) return upper_name(table);
    return upper_name(fs::path(std::string(table)).stem().string());
}

Error no_table(std::string_view alias) {
    if (alias.empty()) return Error(kErrNoTable, "Brak otwartego zbioru w bieżącym obszarze roboczym");
    return Error(kErrNoTable, "Zbiór " + upper_name(alias) + " nie jest otwarty");
}

// Opens a table into `area` under `alias`, waiting with `notice` + the
// table name while another workstation holds it.
Result<bool> open_into(int area, std::string_view table, const std::string& alias, dbf::OpenOptions options,
                       std::string_view notice) {
    dbf::Workspace& ws = g_workspace;
    const int other = ws.area_of(alias);
    if (other != 0 && other != area)
        return Error(kErrAliasInUse, "Alias " + alias + " jest już używany w innym obszarze roboczym");
    // What the area held goes first, so that its own handle does not stand
    // in the way of opening the same table in another mode.
    ws.close(area);
    const fs::path file = table_file(table);
    BusyWait busy(std::string(notice) + upper_name(table));
    for (;;) {
        auto opened = dbf::Table::open(file, options);
        if (opened) {
            ws.use(area, std::move(opened).value(), alias);
            return true;
        }
        if (opened.error().code != dbf::kErrBusy) {
            // Not a matter of waiting (a missing or damaged file): the
            // program's error handler offers to try again; otherwise the
            // table stays closed, as after Esc, the user having been told.
            RunError e;
            e.gen_code = EG_OPEN;
            e.subsystem = "DBFCDX";
            e.subcode = 1001;
            e.description = opened.error().message;
            e.filename = file.string();
            e.operation = "USE";
            e.can_retry = true;
            e.can_default = true;
            e.where = opened.error().where;
            if (runtime_error(e).kind == Resolution::Retry) continue;
            return false;
        }
        if (!busy.again()) return false;
    }
}

const data::IndexSpec* find_index(std::string_view table, std::string_view tag) {
    if (const data::Entry* e = data::DBFZNAJDZTABLICE(table)) {
        if (const data::IndexSpec* ix = e->index(tag)) return ix;
    }
    for (const data::Entry& e : data::TABLICEDBF())
        if (const data::IndexSpec* ix = e.index(tag)) return ix;
    return nullptr;
}

// Attaches index files; a read-only handle cannot rebuild a missing or
// stale file, so a passing read-write handle of the same table builds it
// first and the read-only one then finds it current.
template <class Attach>
Status attach_building(dbf::Table& t, Attach attach) {
    auto s = attach(t);
    if (s.ok() || s.error().code != dbf::kErrReadOnly || !t.read_only()) return s;
    auto builder = TRY(dbf::Table::open(t.path(), {dbf::Share::Shared, dbf::Access::ReadWrite}));
    TRYV(attach(*builder));
    TRYV(builder->close());
    return attach(t);
}

bool live(const dbf::Table& t, int del_field) { return t.raw(del_field) == "+"; }

// Waits for a lock that may not be given up: one notice per attempt.
template <class TryLock>
Status wait_lock(TryLock try_lock, std::string_view notice, std::string_view table) {
    BusyWait busy(notice);
    while (!try_lock()) {
        if (!notices_shown())
            return Error(dbf::kErrBusy, "Zbiór " + std::string(table) + " jest zablokowany przez innego użytkownika");
        (void)busy.again();
    }
    return {};
}

Status lock_record_waiting(dbf::Table& t, std::string_view name) {
    return wait_lock([&t] { return t.lock_record(t.recno()); }, kWaitRecordLock, name);
}

Status append_waiting(dbf::Table& t, std::string_view name) {
    // The append lock (the header lock of the FoxPro scheme), not the whole
    // table: two workstations that each hold a record of the table and
    // append to it would otherwise wait for each other for ever.
    TRYV(wait_lock([&t] { return t.lock_append(); }, kWaitAppend, name));
    return t.append_blank();
}

// The name a table outside the work areas goes by in messages.
std::string name_of(const dbf::Table& t) { return upper_name(t.path().stem().string()); }

Record record_of(const dbf::Table& t, bool lower) {
    Record out;
    const auto& fields = t.structure();
    for (size_t i = 0; i < fields.size(); ++i)
        out.set(lower ? LOWER(fields[i].name) : fields[i].name, t.get(static_cast<int>(i)));
    return out;
}

}  // namespace

void set_table_notices(TableNotices* notices) { g_notices = notices; }

bool BusyWait::again() {
    if (!notices_shown()) return false;
    constexpr int kQuietMs = 1000, kLongestStepMs = 250;
    if (m_quiet_ms < kQuietMs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(m_step_ms));
        m_quiet_ms += m_step_ms;
        m_step_ms = std::min(m_step_ms * 2, kLongestStepMs);
        return true;
    }
    return !g_notices->wait(m_notice);
}
bool notices_shown() { return g_notices != nullptr && g_notices->shown(); }

// ---- the program's work areas -------------------------------------------

data::Session& session() { return g_session; }
dbf::Workspace& workspace() { return g_workspace; }
void set_data_folder(const fs::path& folder) { g_session.folder = folder; }
const fs::path& data_folder() { return g_session.folder; }

fs::path table_file(std::string_view table) {
    const fs::path folder = data::folder_or_current(g_session.folder);
    std::string name;
    if (looks_like_file(table)) {
        const fs::path given{std::string(table)};
        if (given.is_absolute()) return given;
        name = given.string();
    } else if (const data::Entry* e = data::DBFZNAJDZTABLICE(table)) {
        name = std::string(e->file);
    } else {
        name = LOWER(table) + ".dbf";
    }
    return data::find_file(folder, name).value_or(folder / name);
}

Result<dbf::Table*> table_of(std::string_view alias) {
    dbf::Table* t = alias.empty() ? g_workspace.table() : g_workspace.table(alias);
    if (t == nullptr) return no_table(alias);
    return t;
}

// ---- opening --------------------------------------------------------------

Result<bool> DOSTEP(std::string_view table) {
    return open_into(g_workspace.current(), table, alias_of(table), {dbf::Share::Shared, dbf::Access::ReadWrite},
                     kWaitOpen);
}

Result<bool> DOSTEPEX(std::string_view table) {
    return open_into(g_workspace.current(), table, alias_of(table), {dbf::Share::Exclusive, dbf::Access::ReadWrite},
                     kWaitExclusive);
}

Result<bool> DOSTEPRO(std::string_view table) {
    return open_into(g_workspace.current(), table, alias_of(table), {dbf::Share::Shared, dbf::Access::ReadOnly},
                     kWaitOpen);
}

Result<bool> DOSTEPPRO(std::string_view table, std::string_view index_file, bool shared, std::string_view alias,
                       std::string_view index_set, bool read_only) {
    const int area = g_workspace.free_area();
    if (area <= 0) return Error(kErrNoTable, "Brak wolnego obszaru roboczego dla zbioru " + upper_name(table));
    const dbf::OpenOptions options{shared ? dbf::Share::Shared : dbf::Share::Exclusive,
                                   read_only ? dbf::Access::ReadOnly : dbf::Access::ReadWrite};
    const std::string name = alias.empty() ? alias_of(table) : upper_name(alias);
    if (!TRY(open_into(area, table, name, options, kWaitOpen))) return false;
    const int previous = g_workspace.current();
    g_workspace.select(area);
    dbf::Table& t = *g_workspace.table();
    auto attach = [&]() -> Status {
        if (!index_file.empty()) {
            const data::IndexSpec* ix = find_index(table, index_file);
            if (ix == nullptr) return Error(kErrNoIndex, "Nieznany plik indeksowy " + std::string(index_file));
            TRYV(attach_building(t, [ix](dbf::Table& on) { return on.attach_index(ix->def()); }));
        }
        if (!index_set.empty()) TRYV(SETIND(index_set));
        return {};
    };
    if (auto s = attach(); !s.ok()) {
        g_workspace.close(area);
        g_workspace.select(previous);
        return std::move(s).error();
    }
    return true;
}

OpenTable::OpenTable(OpenTable&& o) noexcept
    : m_area(std::exchange(o.m_area, 0)), m_previous(o.m_previous), m_alias(std::move(o.m_alias)) {}

OpenTable& OpenTable::operator=(OpenTable&& o) noexcept {
    if (this != &o) {
        close();
        m_area = std::exchange(o.m_area, 0);
        m_previous = o.m_previous;
        m_alias = std::move(o.m_alias);
    }
    return *this;
}

dbf::Table* OpenTable::get() const { return m_area == 0 ? nullptr : g_workspace.table(m_area); }

void OpenTable::close() {
    if (m_area == 0) return;
    g_workspace.close(m_area);
    g_workspace.select(m_previous);
    m_area = 0;
}

Result<OpenTable> open_in_new_area(std::string_view table, std::string_view alias, std::string_view index_file,
                                   std::string_view index_set, bool read_only) {
    const int previous = g_workspace.current();
    const std::string name = alias.empty() ? alias_of(table) : upper_name(alias);
    if (!TRY(DOSTEPPRO(table, index_file, true, name, index_set, read_only))) {
        g_workspace.select(previous);
        return OpenTable();
    }
    return OpenTable(g_workspace.current(), previous, name);
}

data::SetindParams setind_params() {
    data::SetindParams p;
    p.param_kslp = data::PARAM_KSLP.get();
    p.wersja4 = WERSJA4.exists() ? WERSJA4.get() : true;
    return p;
}

Status SETIND(std::string_view table) {
    dbf::Table* t = TRY(table_of());
    const data::SetindParams params = setind_params();
    return attach_building(*t, [&](dbf::Table& on) { return data::SETIND(on, table, params); });
}

// ---- locking --------------------------------------------------------------

Status BLOKADA() {
    dbf::Table* t = TRY(table_of());
    return wait_lock([t] { return t->lock_table(); }, kWaitTableLock, g_workspace.alias(g_workspace.current()));
}

Status BLOKADAR(std::string_view alias) {
    dbf::Table* t = TRY(table_of(alias));
    return lock_record_waiting(*t, alias.empty() ? g_workspace.alias(g_workspace.current()) : upper_name(alias));
}

Status BLOKADAR(dbf::Table& table) { return lock_record_waiting(table, name_of(table)); }

Status DOPAP() {
    dbf::Table* t = TRY(table_of());
    return append_waiting(*t, g_workspace.alias(g_workspace.current()));
}

Status DOPAP(dbf::Table& table) { return append_waiting(table, name_of(table)); }

EditLock::EditLock(dbf::Table& table) : m_table(table), m_recno(table.recno()) {
    if (table.eof() || table.bof()) return;
    if (table.is_locked(m_recno)) {
        m_held = true;
        return;
    }
    BusyWait busy(kWaitRecordLock);
    for (;;) {
        if (table.lock_record(m_recno)) {
            m_held = m_ours = true;
            return;
        }
        if (!busy.again()) return;
    }
}

EditLock::~EditLock() {
    if (m_ours && m_table.is_locked(m_recno)) m_table.unlock(m_recno);
}

namespace {

// The claims of a table's rows: one byte a row from here on, above the
// engine's lock ranges (its open and guard bytes below 0x40000000, the
// record and table locks from 0x40000000 for 0x08000000 bytes).
constexpr off_t kClaimBase = 0x50000000;

// A lock of its own open file description: refused at once when another
// one holds the byte.
bool claim_byte(int fd, uint32_t recno) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kClaimBase + static_cast<off_t>(recno);
    fl.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

}  // namespace

EditClaim::EditClaim(dbf::Table& table) {
    if (table.eof() || table.bof()) return;
    const uint32_t recno = table.recno();
    m_fd = ::open(table.path().c_str(), O_RDWR | O_CLOEXEC);
    if (m_fd < 0) {
        // A table nobody may write: no change can be posted over the form's.
        m_held = errno == EACCES || errno == EROFS;
        return;
    }
    BusyWait busy(kWaitRecordLock);
    for (;;) {
        if (claim_byte(m_fd, recno)) break;
        if ((errno != EAGAIN && errno != EACCES) || !busy.again()) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
    }
    m_held = true;
    // The form starts from what is stored now.
    (void)table.go_to(recno);
}

EditClaim::~EditClaim() {
    // Closing the description lets its lock go.
    if (m_fd >= 0) ::close(m_fd);
}

Result<bool> BLOKADAPRO(std::string_view alias) { return BLOKADAPRO(*TRY(table_of(alias))); }

bool BLOKADAPRO(dbf::Table& table) {
    BusyWait busy(kWaitTableLock);
    while (!table.lock_table())
        if (!busy.again()) return false;
    return true;
}

Status lock_append_waiting(dbf::Table& table) {
    return wait_lock([&table] { return table.lock_append(); }, kWaitAppend, name_of(table));
}

// ---- records --------------------------------------------------------------

Status APP() {
    dbf::Table* t = TRY(table_of());
    const int del = t->field_index("DEL");
    bool reused = false;
    for (int attempt = 0; del >= 0 && attempt < kReuseAttempts; ++attempt) {
        TRYV(t->go_bottom());
        if (t->eof() || t->deleted() || live(*t, del)) break;
        const uint32_t rec = t->recno();
        const bool held = t->is_locked(rec);
        // Held by another workstation: it is reusing this record right now.
        if (!t->lock_record(rec)) break;
        // The lock read the record again: reuse it only if still nobody's.
        if (!t->deleted() && !live(*t, del)) {
            reused = true;
            break;
        }
        if (!held) t->unlock(rec);
    }
    if (!reused) {
        TRYV(DOPAP());
        TRYV(BLOKADAR());
    }
    TRYV(ZERO_(3));
    if (del >= 0) TRYV(t->put(del, Value("+")));
    return {};
}

Status APPEND_() { return DOPAP(); }

Status ZERO_(int n) {
    dbf::Table* t = TRY(table_of());
    return data::clear_fields_from(*t, n);
}

Status REPL_(std::string_view field, const Value& value) {
    dbf::Table* t = TRY(table_of());
    return t->put(field, value);
}

Status DEL() {
    dbf::Table* t = TRY(table_of());
    return t->delete_record();
}

Status ZAP_() {
    dbf::Table* t = TRY(table_of());
    return t->zap();
}

Status COMMIT_(std::string_view aliases) {
    if (aliases.empty()) {
        for (int area = 1; area <= dbf::Workspace::kMaxAreas; ++area)
            if (dbf::Table* t = g_workspace.table(area)) TRYV(t->sync());
    } else {
        size_t start = 0;
        while (start <= aliases.size()) {
            size_t comma = aliases.find(',', start);
            if (comma == std::string_view::npos) comma = aliases.size();
            const std::string alias = ALLTRIM(aliases.substr(start, comma - start));
            if (!alias.empty()) {
                dbf::Table* t = TRY(table_of(alias));
                TRYV(t->sync());
            }
            start = comma + 1;
        }
    }
    AWARIA.set(false);
    return {};
}

void CLOSE_() {
    g_workspace.close_all();
    AWARIA.set(false);
    g_workspace.select(1);
}

Record WCZYTAJREKORDDOHASH(std::string_view alias) { return POBIERZREKORD(alias, true).value_or(Record{}); }

std::optional<Record> POBIERZREKORD(std::string_view alias, bool lower) {
    auto t = table_of(alias);
    if (!t.ok()) return std::nullopt;
    return record_of(**t, lower);
}

namespace {

// A table for a one-off read; nothing when it cannot be had.
OpenTable open_to_read(std::string_view table, std::string_view alias, std::string_view index_file = {}) {
    auto opened = open_in_new_area(table, alias, index_file, {}, true);
    return opened.ok() ? std::move(opened).value() : OpenTable();
}

}  // namespace

Record POBIERZURZAD(uint32_t recno) {
    OpenTable t = open_to_read("URZEDY", "POBURZAD");
    if (!t || !t->go_to(recno).ok()) return Record{{"OK", Value(false)}};
    Record out = record_of(*t, false);
    out.set("OK", Value(true));
    return out;
}

Record POBIERZFIRME(uint32_t recno) {
    Record out;
    Record firma;
    bool natural_person = false;
    std::string owner_key;
    {
        OpenTable t = open_to_read("FIRMA", "POBFIRMA");
        if (!t || !t->go_to(recno).ok()) {
            out.set("firma", Record{{"OK", Value(false)}});
            return out;
        }
        firma = record_of(*t, true);
        firma.set("OK", Value(true));
        natural_person = !t->logical("SPOLKA");
        owner_key = "+" + STR(Decimal(static_cast<long long>(recno)), 3) + t->get("NAZWISKO").text();
    }
    out.set("firma", std::move(firma));
    if (!natural_person) return out;
    Record owner{{"OK", Value(false)}};
    {
        OpenTable t = open_to_read("SPOLKA", "POBSPOLKA", "spolka");
        if (t && t->seek(owner_key).ok() && t->found()) {
            owner = record_of(*t, true);
            owner.set("OK", Value(true));
        }
    }
    if (!owner.get("OK").logical() && notices_shown())
        g_notices->message(" Proszę wpisać właścicieli firmy w odpowiedniej opcji ");
    out.set("spolka", std::move(owner));
    return out;
}

Result<uint32_t> DBILOSC(std::string_view alias) {
    dbf::Table* t = TRY(table_of(alias));
    const uint32_t saved = t->recno();
    uint32_t count = 0;
    TRYV(dbf::for_each_row(*t, "", [&](dbf::Table&) { ++count; }));
    TRYV(t->go_to(saved));
    return count;
}

}  // namespace tvx::tables
