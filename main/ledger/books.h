// The open books of one company and month, and the transaction every
// posting writes through.  Shared by the ledger, the registers, the
// flat-rate record and the invoices: each opens its areas with OPENOPER,
// writes a document inside one Posting and commits it.
//
// Locks: a posting takes them as it goes, in the order KONTR, TRESC,
// SUMA_MC, the document table (OPER, REJS, REJZ, EWID), ROZR where it can,
// but it never waits for a lock while it holds another: a lock another
// workstation holds, met with locks in hand, makes the posting let all of
// them go, drop its changes and start again after the waiting notice
// (kErrLockConflict, again_after_conflict).  So two postings never wait for
// each other in a circle, whatever order their roads take the locks in,
// and a posting that holds nothing waits with the notice as every lock of
// the program does.  A change form holds no lock, only its row's claim
// (tables::EditClaim), which no posting waits for.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/decimal.h"
#include "base/month.h"
#include "base/result.h"
#include "base/value.h"
#include "dbf/dbf.h"
#include "ledger/errors.h"

namespace tvx::ledger {

// What a posting does while another workstation holds a table or a record.
// The screens show the program's notice and wait for a key; callers without
// a screen leave these empty and get kErrBusy after a short wait.
struct Waits {
    // "Proszę czekać na dostęp do zbioru " + table; true tries again,
    // false gives up (Esc).
    std::function<bool(std::string_view table)> open;
    // "Proszę czekać - rekord chwilowo nie może być zablokowany" and its
    // siblings; true tries again.
    std::function<bool(std::string_view notice)> lock;
    // Called before each lock a posting asks for, with the table's name:
    // the tests stop a posting there to meet another at every step.
    std::function<void(std::string_view table)> before_lock;
    // How many times, 10 ms apart, a busy table or lock is tried quietly
    // before `open` or `lock` shows its notice.  The program's screens wait
    // about a second: most holds are another posting's few milliseconds,
    // and a notice that came and went at once would take a key the user
    // typed ahead, meant for the form.
    int quiet_tries = 0;
    // How many times, 10 ms apart, a lock met with other locks in hand is
    // tried before they go: another workstation's commit is over by then.
    int conflict_tries = 50;
};
// The screens' quiet tries: about a second.
inline constexpr int kScreenQuietTries = 100;

inline constexpr std::string_view kNoticeRecordLock = "Proszę czekać - rekord chwilowo nie może być zablokowany";
inline constexpr std::string_view kNoticeTableLock = "Proszę czekać - zbiór chwilowo nie może być zablokowany";

// The program-wide values a posting reads, named as the program names them.
struct Context {
    std::string IDENT_FIR = "  0";  // company key, three characters right-aligned
    Month MIESIAC = Month(1);       // working month; its rows keyed MIESIAC.key()
    std::string PARAM_ROK;          // tax year, four characters
    std::string PARAM_LP = "N";     // "T": ledger ordinals kept
    std::string PARAM_KSLP = "1";   // row order: "1" day+number, "2" day+entry, "3" day+ordinal
    std::string PARAM_AUT = "T";    // "T": new contractors go to the catalogue
    std::string FIRMA_RODZNRKS;     // "M": ordinals restart every month
    Decimal LICZBA = 1;             // the company's first ordinal (FIRMA.LICZBA)
    std::string PZROZRZAPK = "N";   // the company's default payment control of the ledger
    std::string ZRYCZALT = "N";     // "T": flat-rate company
    std::string ZVAT = "N";         // "T": VAT payer
    Waits waits;

    bool ordinals_on() const { return PARAM_LP == "T"; }
    bool monthly_ordinals() const { return FIRMA_RODZNRKS == "M"; }
};

// The areas a posting works in.  The tables live in the workspace under
// their aliases, so screens and other rooms find them there too.
class Books {
public:
    Books(dbf::Workspace& workspace, std::filesystem::path folder, Context context)
        : m_ws(&workspace), m_folder(std::move(folder)), m_ctx(std::move(context)) {}

    Context& context() { return m_ctx; }
    const Context& context() const { return m_ctx; }
    dbf::Workspace& workspace() { return *m_ws; }
    const std::filesystem::path& folder() const { return m_folder; }

    // A table by alias; opened shared (with its index files in the SETIND
    // order) when the workspace does not have it yet, so a routine never
    // depends on who opened what before it.  A table that cannot be opened
    // is an error.
    Result<dbf::Table*> table(std::string_view alias);

    Result<dbf::Table*> oper() { return table("OPER"); }
    Result<dbf::Table*> suma_mc() { return table("SUMA_MC"); }
    Result<dbf::Table*> tresc() { return table("TRESC"); }
    Result<dbf::Table*> kontr() { return table("KONTR"); }
    Result<dbf::Table*> rozr() { return table("ROZR"); }

private:
    dbf::Workspace* m_ws;
    std::filesystem::path m_folder;
    Context m_ctx;
};

// Puts a table's order and record back as the caller had them when it
// goes out of scope: the lookups and walks that move a shared area.
class KeepPlace {
public:
    explicit KeepPlace(dbf::Table& t) : m_t(t), m_order(t.order()), m_recno(t.recno()) {}
    ~KeepPlace() {
        (void)m_t.set_order(m_order);
        if (m_recno <= m_t.reccount()) (void)m_t.go_to(m_recno);
    }
    KeepPlace(const KeepPlace&) = delete;
    KeepPlace& operator=(const KeepPlace&) = delete;

private:
    dbf::Table& m_t;
    int m_order;
    uint32_t m_recno;
};

// OPENOPER: opens ROZR, TRESC, KONTR with their index files, SUMA_MC on its
// single index positioned on "+" + company + month, and the document table
// ("OPER", "REJS", "REJZ", "EWID") positioned on the first row of
// "+" + company + month, which is left current.  Tables already open in the
// workspace are reused.
Result<Books> OPENOPER(dbf::Workspace& workspace, const std::filesystem::path& folder, std::string_view table,
                       Context context);

// A transaction over several tables: every change goes through it, and the
// destructor drops whatever commit() did not confirm, so an error part-way
// leaves no half-posted document.  The tables it touches commit as one
// step on the disk (the engine's journal), so neither a kill nor a power
// cut leaves half of one either.  Locks taken through it are held until
// commit or rollback; the caller refreshes screens only after commit().
class Posting {
public:
    explicit Posting(Books& books) : m_books(books) {}
    ~Posting();
    Posting(const Posting&) = delete;
    Posting& operator=(const Posting&) = delete;

    Books& books() { return m_books; }

    // BLOKADAR: the current record of the table, retried through the waits.
    Status lock_record(dbf::Table& t);
    // BLOKADA: the whole table.
    Status lock_table(dbf::Table& t);

    // REPL_: assigns a field of the current record (locking it when needed).
    // A text wider than a character field is refused with kErrTooLong.
    Status put(dbf::Table& t, int field, const Value& v);
    Status put(dbf::Table& t, std::string_view field, const Value& v);
    // APP: a new record by the reuse rule (the last record of the current
    // order is reused when it is not live), fields from the third on blank,
    // DEL "+"; the record is current and locked.  Returns its number.
    Result<uint32_t> app(dbf::Table& t);
    // DOPAP: a blank record appended under the table lock.
    Result<uint32_t> append(dbf::Table& t);
    // The table engine's delete mark on the current record.
    Status remove(dbf::Table& t);

    // Writes every touched table as one step and releases the locks; after
    // it the changes stay.  A failure before the step drops everything and
    // returns its error.
    Status commit();
    // Drops every change and releases the locks (also done by the destructor).
    void rollback();
    bool committed() const { return m_done; }

    // Whether the posting holds a record or table lock now.
    bool holds_locks() const { return !m_record_locks.empty() || !m_table_locks.empty(); }

    // Month state kept for the span of the posting: true when the
    // company's month is closed (SUMA_MC.ZAMEK).  The current SUMA_MC row
    // stays where it was.
    Result<bool> month_closed(Month month);
    void note_month_closed(Month month, bool closed) { m_closed[month.number()] = closed; }

private:
    Status retry(dbf::Table& t, std::string_view notice, const std::function<bool()>& attempt);
    void touch(dbf::Table& t);
    void release();

    Books& m_books;
    std::vector<dbf::Table*> m_touched;
    std::vector<std::pair<dbf::Table*, uint32_t>> m_record_locks;
    std::vector<dbf::Table*> m_table_locks;
    std::map<int, bool> m_closed;  // month number -> closed
    bool m_done = false;
};

// One whole posting, `attempt`, made again as long as it gave up its locks
// for one another workstation held (kErrLockConflict): after the waiting
// notice of that lock (Waits::lock: true tries again; without a screen a
// short pause, a few hundred times), it starts from the beginning, reading
// again what it builds on.  Any other result is returned as it is.
bool wait_after_conflict(const Context& ctx, const Error& conflict, int attempt);
template <class Attempt>
auto again_after_conflict(const Context& ctx, Attempt&& attempt) -> decltype(attempt()) {
    for (int n = 1;; ++n) {
        auto r = attempt();
        if (r.ok() || r.error().code != kErrLockConflict) return r;
        if (!wait_after_conflict(ctx, r.error(), n)) return r;
    }
}

// ---- month totals --------------------------------------------------------

// ZAMSUM1 outside a posting: true when the company's month is closed
// (SUMA_MC.ZAMEK).  The current SUMA_MC row stays where it was.
Result<bool> month_closed(Books& books, Month month);

// The SUMA_MC field of a ledger or record column (AKTKOL's table), or ""
// for a column that has none.
std::string_view total_field(std::string_view column, bool flat_rate);

// Positions SUMA_MC on the company's row of `month` and locks it, creating the
// row when the month has none yet (so no amount is lost).  A closed month
// is refused with kErrClosedMonth: a posting never changes a closed month.
Status open_month_totals(Posting& p, Month month);
// AKTKOL: adds sign x amount to the total field of the column on the
// current SUMA_MC row; an unknown column changes nothing.
Status AKTKOL(Posting& p, int sign, std::string_view column, const Decimal& amount);
// Adds `delta` to a named field of the current SUMA_MC row.
Status add_total(Posting& p, std::string_view field, const Decimal& delta);

// ---- catalogue, descriptions, new rows ------------------------------------

// The contractor of a document, as KONTRAPP adds it to the catalogue.
struct Contractor {
    std::string NAZWA, ADRES, NR_IDENT;
    std::string EXPORT = "N", UE = "N", KRAJ = "PL";
};
// KONTRAPP: with PARAM_AUT "T" and a name, adds the contractor to the
// company's catalogue unless a row with the same first 15 characters of
// name and of address is there.
Status KONTRAPP(Posting& p, const Contractor& c);
// The characters of a description a document keeps (OPER.TRESC and the
// registers' TRESC), of the catalogue's longer TRESC.
inline constexpr int kDescriptionShown = 30;
// The company's catalogue row (TRESC) a document's description names, one
// rule for every posting: the description equal to it (both trimmed);
// failing that, the first in the catalogue's order whose first 30
// characters, trimmed, equal it; an empty description names none.  True
// with TRESC on that row.
Result<bool> find_description(Books& books, std::string_view description);
// Moves the running amount STAN of the description `description` names
// (find_description).  WROCSTAN is this with the old document's amount
// taken off.
Status move_running_amount(Posting& p, std::string_view description, const Decimal& delta);
// IFINS for a new row: a record by the reuse rule with FIRMA, MC (the
// given month) and, when rec_no > 0, REC_NO.  Returns its record number.
Result<uint32_t> IFINS(Posting& p, dbf::Table& t, Month month, const Decimal& rec_no);
// The next REC_NO of OPER (the highest of the whole table plus 1), under
// the table lock.
Result<Decimal> next_rec_no(Posting& p, dbf::Table& oper);

// ---- ledger ordinals (LP of OPER and EWID) --------------------------------

// After a row was added: from it forward every live row of the scope gets
// the next number (the previous row's LP + 1, or LICZBA at the scope's
// start).  Nothing when ordinals are off.
Status LP_after_add(Posting& p, dbf::Table& book, uint32_t recno);
// Before a row is added: the ordinal a new row of the company, month, day
// and stored number will get, and whether rows after it in its scope will
// need renumbering (then LP_after_add does it once the row is written).
// Lets a posting write the new row once instead of twice.  Nothing when
// ordinals are off.
struct PlannedLp {
    Decimal lp;
    bool followers = false;
};
Result<std::optional<PlannedLp>> LP_plan_new(Posting& p, dbf::Table& book, std::string_view company, Month month,
                                             std::string_view day, std::string_view stored_number);
// After a row was changed (it may have moved): renumbers between its old
// and its new place only.
Status LP_after_change(Posting& p, dbf::Table& book, uint32_t recno, const Decimal& old_lp);
// After a row was removed: every row of the scope after it loses 1.
// `next` is the record that followed the removed one in the walk order
// (0 when none), `company` and `month` those of the removed row.
Status LP_after_remove(Posting& p, dbf::Table& book, uint32_t next, std::string_view company, Month month);
// The index tag the ordinals are walked in (day-and-number with setting "3").
std::string LP_walk_tag(const Context& ctx, std::string_view book_alias);
// The record that follows the current one of `book` ("OPER" or "EWID") in
// the ordinal walk, 0 when none; the order and position are given back.
Result<uint32_t> LP_next_in_walk(Books& books, dbf::Table& book, std::string_view book_alias);
// Ctrl+PgUp / Ctrl+PgDn with row order "3": the current row of `book`
// exchanges its ordinal with the previous (-1) or next (+1) live row of the
// company, month and day (kErrCannotMove when there is none; a closed
// month is refused).
Status LP_swap(Posting& p, dbf::Table& book, int direction);

}  // namespace tvx::ledger
