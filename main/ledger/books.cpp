// Opening the books (OPENOPER) and the posting transaction.
#include "ledger/books.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/codec.h"
#include "base/xbase.h"
#include "data/dictionary.h"
#include "data/folder.h"
#include "data/new_year.h"
#include "ledger/errors.h"

namespace tvx::ledger {
namespace fs = std::filesystem;

Error error(int code, std::string message, std::source_location where) {
    return Error(code, std::move(message), where);
}

std::string closed_month_text(Month month, std::string_view what) {
    if (month.empty()) return std::string(kMsgClosedMonth);
    return " Miesiąc " + std::string(what) + ALLTRIM(month.name()) + " jest zamknięty ";
}

Error closed_month(Month month, std::string_view what, std::source_location where) {
    return error(kErrClosedMonth, closed_month_text(month, what), where);
}

namespace {

// Without a screen a busy table is tried for about two seconds.
constexpr int kQuietTries = 200;
constexpr auto kQuietPause = std::chrono::milliseconds(10);

// One more turn of a wait for what another workstation holds: a quiet
// pause, or the screen's notice (`notice`, after its `quiet` tries), whose
// true tries again.
bool wait_turn(const Waits& waits, const std::function<bool(std::string_view)>& notice, std::string_view text,
               int attempt) {
    if (notice ? attempt >= waits.quiet_tries : attempt >= kQuietTries) return notice && notice(text);
    std::this_thread::sleep_for(kQuietPause);
    return true;
}

std::string upper_alias(std::string_view alias) { return UPPER(alias); }

Result<std::unique_ptr<dbf::Table>> open_shared(const fs::path& folder, const data::Entry& entry, const Waits& waits) {
    const std::string name = entry.name();
    auto found = data::find_file(data::folder_or_current(folder), entry.file);
    if (!found) return error(kErrOpen, "Brak zbioru " + std::string(entry.file));
    for (int attempt = 0;; ++attempt) {
        auto t = dbf::Table::open(*found);
        if (t.ok()) return t;
        if (t.error().code != dbf::kErrBusy) return std::move(t).error();
        if (!wait_turn(waits, waits.open, name, attempt))
            return error(kErrBusy, waits.open ? "Proszę czekać na dostęp do zbioru " + name
                                              : "Zbiór " + name + " jest zajęty przez inne stanowisko");
    }
}

}  // namespace

// ---------------------------------------------------------------- Books

Result<dbf::Table*> Books::table(std::string_view alias) {
    // The workspace matches aliases without regard to case: an open table
    // is found without making the name anew (a posting asks dozens of times).
    if (dbf::Table* t = m_ws->table(alias)) return t;
    const std::string name = upper_alias(alias);
    const data::Entry* entry = data::DBFZNAJDZTABLICE(name);
    if (!entry) return error(kErrOpen, "Nieznany zbiór " + name);
    auto t = TRY(open_shared(m_folder, *entry, m_ctx.waits));
    data::SetindParams params;
    params.param_kslp = m_ctx.PARAM_KSLP;
    if (!data::setind_order(name, params).empty()) {
        TRYV(data::SETIND(*t, name, params));
    } else {
        // Tables SETIND does not know get their index files by name.
        for (const auto& ix : entry->indexes) TRYV(t->attach_index(ix.def()));
        if (t->index_count() > 0) TRYV(t->set_order(1));
    }
    dbf::Table* raw = t.get();
    m_ws->use(m_ws->free_area(), std::move(t), name);
    return raw;
}

Result<Books> OPENOPER(dbf::Workspace& workspace, const fs::path& folder, std::string_view table, Context context) {
    // What a workstation that stopped in the middle of a posting left is
    // put right before anyone builds on it.
    TRYV(dbf::recover_folder(data::folder_or_current(folder)));
    Books books(workspace, folder, std::move(context));
    const Context& ctx = books.context();
    for (std::string_view alias : {"ROZR", "TRESC", "KONTR", "SUMA_MC"}) TRY(books.table(alias));
    dbf::Table& sm = *TRY(books.suma_mc());
    TRYV(sm.set_order(1));
    TRYV(sm.seek("+" + ctx.IDENT_FIR + ctx.MIESIAC.key()));
    dbf::Table* doc = TRY(books.table(table));
    TRYV(doc->set_order(1));
    TRYV(doc->seek("+" + ctx.IDENT_FIR + ctx.MIESIAC.key(), true));
    workspace.select(std::string_view(upper_alias(table)));
    return books;
}

// ---------------------------------------------------------------- Posting

Posting::~Posting() {
    if (!m_done) rollback();
}

Status Posting::retry(dbf::Table& t, std::string_view notice, const std::function<bool()>& attempt) {
    const Waits& waits = m_books.context().waits;
    if (waits.before_lock) waits.before_lock(upper_alias(t.path().stem().string()));
    for (int n = 0;; ++n) {
        if (attempt()) return {};
        if (holds_locks()) {
            // The holder may be waiting for what this posting holds: a
            // moment's patience, then everything goes and the posting
            // starts again (again_after_conflict), so no two wait for ever.
            if (n + 1 < waits.conflict_tries) {
                std::this_thread::sleep_for(kQuietPause);
                continue;
            }
            return error(kErrLockConflict, std::string(notice));
        }
        if (!wait_turn(waits, waits.lock, notice, n)) break;
    }
    return error(kErrBusy, std::string(notice) + " (" + t.path().filename().string() + ")");
}

void Posting::touch(dbf::Table& t) {
    if (std::find(m_touched.begin(), m_touched.end(), &t) != m_touched.end()) return;
    m_touched.push_back(&t);
    // The document's changes of each table go out together, once.
    t.hold_changes();
}

Status Posting::lock_record(dbf::Table& t) {
    const uint32_t n = t.recno();
    if (t.eof()) return error(kErrNoRow, "Brak rekordu do zablokowania");
    if (t.is_locked(n)) {
        // Held already (by us or through the table lock): re-read it, as a
        // lock does, unless we changed it ourselves.
        return {};
    }
    TRYV(retry(t, kNoticeRecordLock, [&] { return t.lock_record(n); }));
    m_record_locks.emplace_back(&t, n);
    return {};
}

Status Posting::lock_table(dbf::Table& t) {
    if (std::find(m_table_locks.begin(), m_table_locks.end(), &t) != m_table_locks.end()) return {};
    TRYV(retry(t, kNoticeTableLock, [&] { return t.lock_table(); }));
    m_table_locks.push_back(&t);
    return {};
}

Status Posting::put(dbf::Table& t, int field, const Value& v) {
    const auto& structure = t.structure();
    if (field < 0 || static_cast<size_t>(field) >= structure.size())
        return error(kErrInvalid, "Nieznane pole zbioru " + t.path().filename().string());
    const dbf::FieldDef& def = structure[static_cast<size_t>(field)];
    if (def.type == dbf::FieldType::Char && v.is_text()) {
        // The run time would cut the text silently; a posting refuses it.
        std::string_view text = v.text();
        while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
        const size_t len = utf8::length(text);
        if (len > static_cast<size_t>(def.width))
            return error(kErrTooLong, "Tekst pola " + def.name + " ma " + std::to_string(len) +
                                          " znaków, a pole mieści " + std::to_string(def.width));
    }
    if (!t.is_locked(t.recno())) TRYV(lock_record(t));
    touch(t);
    return t.put(field, v);
}

Status Posting::put(dbf::Table& t, std::string_view field, const Value& v) {
    const int i = t.field_index(field);
    if (i < 0) return error(kErrInvalid, "Brak pola " + std::string(field));
    return put(t, i, v);
}

Result<uint32_t> Posting::append(dbf::Table& t) {
    TRYV(lock_table(t));
    touch(t);
    TRYV(t.append_blank());
    return t.recno();
}

Result<uint32_t> Posting::app(dbf::Table& t) {
    const int del = t.field_index("DEL");
    TRYV(t.go_bottom());
    const bool reuse = del >= 0 && !t.eof() && t.text("DEL") != "+";
    if (!reuse) {
        TRY(append(t));
    } else {
        TRYV(lock_record(t));
        const auto& fields = t.structure();
        for (size_t i = 2; i < fields.size(); ++i) {
            Value blank;
            switch (fields[i].type) {
                case dbf::FieldType::Char: blank = Value(std::string()); break;
                case dbf::FieldType::Numeric: blank = Value(Decimal()); break;
                case dbf::FieldType::Date: blank = Value(Date()); break;
                case dbf::FieldType::Logical: blank = Value(false); break;
                default: continue;
            }
            TRYV(put(t, static_cast<int>(i), blank));
        }
    }
    if (del >= 0) TRYV(put(t, del, Value("+")));
    return t.recno();
}

Status Posting::remove(dbf::Table& t) {
    if (t.eof()) return error(kErrNoRow, "Brak rekordu do skasowania");
    if (!t.is_locked(t.recno())) TRYV(lock_record(t));
    touch(t);
    return t.delete_record();
}

Status Posting::commit() {
    // A workstation that stayed in a year whose folder went on to the next
    // one (NOWY ROK elsewhere) posts nothing into the new year unawares.
    if (!m_touched.empty()) {
        const std::string own = ALLTRIM(m_books.context().PARAM_ROK);
        const auto year = data::folder_year(data::folder_or_current(m_books.folder()));
        if (!own.empty() && year && ALLTRIM(*year) != own && !ALLTRIM(*year).empty()) {
            rollback();
            return error(kErrYearClosed, "Folder danych przeszedł na rok " + ALLTRIM(*year) +
                                             " (NOWY ROK) - dokument nie został zapisany");
        }
    }
    // Shown to the other workstations, and on the disk when the commit is
    // durable, all its tables together, before the screen goes on; the
    // locks are held until then, so no other posting builds on rows a
    // power cut could still take away.
    if (Status s = dbf::commit_together(m_touched); !s.ok()) {
        release();
        m_touched.clear();
        m_done = true;
        return s;
    }
    m_touched.clear();
    release();
    m_done = true;
    return {};
}

void Posting::rollback() {
    // The tables give back what they held before the posting touched them:
    // nothing of it reached their files yet.
    dbf::abandon_together(m_touched);
    m_touched.clear();
    release();
    m_done = true;
}

void Posting::release() {
    for (auto& [t, n] : m_record_locks) t->unlock(n);
    for (dbf::Table* t : m_table_locks) t->unlock_all();
    m_record_locks.clear();
    m_table_locks.clear();
}

bool wait_after_conflict(const Context& ctx, const Error& conflict, int attempt) {
    // The round itself waited quietly (conflict_tries) before it let its
    // locks go: the screen's notice comes at once now.
    if (ctx.waits.lock) return ctx.waits.lock(conflict.message);
    if (attempt >= kQuietTries) return false;
    std::this_thread::sleep_for(kQuietPause);
    return true;
}

Result<bool> month_closed(Books& books, Month month) {
    dbf::Table& sm = *TRY(books.suma_mc());
    const uint32_t here = sm.recno();
    const bool at_eof = sm.eof();
    std::string key;
    key.reserve(3 + books.context().IDENT_FIR.size());
    key.append("+").append(books.context().IDENT_FIR).append(month.key());
    TRYV(sm.seek(key));
    const bool closed = sm.found() && sm.logical("ZAMEK");
    if (at_eof) {
        TRYV(sm.go_bottom());
        if (!sm.eof()) TRYV(sm.skip(1));
    } else {
        TRYV(sm.go_to(here));
    }
    return closed;
}

Result<bool> Posting::month_closed(Month month) {
    if (auto it = m_closed.find(month.number()); it != m_closed.end()) return it->second;
    const bool closed = TRY(ledger::month_closed(m_books, month));
    m_closed[month.number()] = closed;
    return closed;
}

}  // namespace tvx::ledger
