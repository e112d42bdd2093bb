// The table engine: dBASE tables (.dbf) with FoxPro memo files (.fpt) and
// one index file per tag (<tag>.cdx, the engine's own B+tree), shared by
// several processes on one folder.
//
// Text crosses this interface as UTF-8; on disk it is CP852.  Index keys are
// CP852 bytes (so "■" 254 sorts after every letter and "+" before "-").
// Nothing here blocks: a busy lock or open is a result, and the caller's
// retry-after-notice loop decides what to do.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/result.h"
#include "base/value.h"

namespace tvx::dbf {

// Error codes of the engine (Error::code).
enum ErrorCode : int {
    kErrIo = 1,          // read/write failed (message names the file)
    kErrCorrupt = 2,     // not a table / memo file we can read, or damaged
    kErrBusy = 3,        // the file is held by someone else (open or lock refused)
    kErrNoField = 4,     // unknown field name or position
    kErrType = 5,        // value of the wrong type for the field
    kErrNotOpen = 6,     // no table in the work area
    kErrReadOnly = 7,    // write on a table opened read-only
    kErrExists = 8,      // create over an existing file
    kErrLimits = 9,      // too many fields, record too long, value does not fit
    kErrNotLocked = 10,  // change of a shared table's record without its lock
    // A posting the journal holds whole whose write into a table failed: it
    // is written into the tables when they can take it (message says so).
    kErrFinishedLater = 11,
};

enum class FieldType : char {
    Char = 'C',
    Numeric = 'N',
    Date = 'D',
    Logical = 'L',
    Memo = 'M',
    AutoInc = '+',    // 4 bytes; the next value lives in the field descriptor
    Timestamp = '@',  // 8 bytes: day number and milliseconds
    Integer = 'I',    // 4 bytes
};

struct FieldDef {
    std::string name;  // upper case, up to 10 characters
    FieldType type = FieldType::Char;
    int width = 0;  // C may be wider than 255
    int decimals = 0;
};
using Structure = std::vector<FieldDef>;

class Table;

// A key builder returns the key of the current record as CP852 bytes.
using KeyFn = std::function<std::string(const Table&)>;
// An optional condition: records for which it is false are not in the index.
using ForFn = std::function<bool(const Table&)>;

// Keys are fixed-length per tag: the key of a blank record gives the length;
// longer results are cut, shorter ones padded with blanks.  Keys compare as
// bytes; equal keys are ordered by record number.
struct IndexDef {
    std::string tag;  // file name without ".cdx"; the tag inside has the same name
    KeyFn key;
    ForFn condition;  // empty: every record
    // Text of the key expression, kept in the file: a file built from another
    // expression is rebuilt on attach.  Optional.
    std::string expression;
};

enum class Share { Shared, Exclusive };
enum class Access { ReadWrite, ReadOnly };

struct OpenOptions {
    Share share = Share::Shared;
    Access access = Access::ReadWrite;
};

// Where the engine tells of a value it could not read from a row (a memo
// that is not there whole, a numeric field that holds no number): the
// program's error handler.  The value reads as nil, each record and field of
// a handle is told once, and writing over that field is refused with the
// damaged-file error, so a save cannot make the loss permanent.
using DamageReporter = std::function<void(const Error&)>;
void set_damage_reporter(DamageReporter reporter);

// Program-wide: the memory every open index shares for its pages, the least used giving way: the open index
// files and an eighth more, 64 MB at least, a quarter of the machine's memory at most; or as set, or the whole
// megabytes of the environment's TVX_INDEX_CACHE_MB when the program starts.
void set_index_cache_budget(size_t bytes);
size_t index_cache_budget();

// Program-wide: with it off, sync() does what commit() does and waits for
// no disk (the benchmarks measure both ways).  On by default.
void set_durable_sync(bool on);
bool durable_sync();

// Program-wide filter: with it on (the default), records with the delete mark
// are skipped by every navigation.
void set_deleted_filter(bool hide_deleted);
bool deleted_filter();

class Table {
public:
    virtual ~Table() = default;

    // Creates an empty table (and its .fpt when a memo field exists).
    static Status create(const std::filesystem::path& file, const Structure& structure);
    // Opens a table file; a missing, truncated or corrupt file is an error naming it.
    static Result<std::unique_ptr<Table>> open(const std::filesystem::path& file, OpenOptions options = {});
    // A table that lives in memory only (report buffer, working tables); its
    // indexes live in memory too.  It behaves as an exclusive table.
    static Result<std::unique_ptr<Table>> in_memory(const Structure& structure);
    // COPY STRUCTURE: an empty table with this one's fields.
    Status copy_structure(const std::filesystem::path& file) const { return create(file, structure()); }

    virtual const std::filesystem::path& path() const = 0;
    virtual const Structure& structure() const = 0;
    // Position of a field by name without regard to case, or -1.
    virtual int field_index(std::string_view name) const = 0;
    virtual bool exclusive() const = 0;
    virtual bool read_only() const = 0;

    // --- records and navigation (record numbers count from 1) ---
    virtual uint32_t reccount() const = 0;  // physical rows, refreshed from the header
    virtual uint32_t recno() const = 0;     // reccount()+1 at EOF
    virtual bool bof() const = 0;
    virtual bool eof() const = 0;
    virtual bool found() const = 0;  // result of the last seek
    virtual Status go_to(uint32_t recno) = 0;
    virtual Status go_top() = 0;
    virtual Status go_bottom() = 0;
    virtual Status skip(long n = 1) = 0;
    // Seek in the controlling order; `key` is UTF-8 text, matched as a prefix
    // of the stored keys.  Without soft seek a miss goes to EOF; with it, to
    // the first greater key.
    virtual Status seek(std::string_view key, bool soft = false) = 0;
    virtual Status seek_raw(std::string_view cp852_key, bool soft = false) = 0;

    // --- fields of the current record ---
    virtual Value get(
        int field) const = 0;  // C/M text (trailing blanks kept), N/I/+ number, D date, L logical, @ timestamp
    virtual std::string_view raw(int field) const = 0;  // bytes in the record buffer (for key builders)
    // Changes a field of the current record (in the record buffer until
    // flush(), a move or close()).  On a shared table the record must be
    // locked (kErrNotLocked).  A value that leaves the field's bytes as they
    // are changes nothing (the record is not written for it).
    virtual Status put(int field, const Value& value) = 0;
    // Sets a field's bytes as raw() gives them (CP852; not memo fields), so
    // an undo puts back exactly what was there.  Same lock rule as put().
    virtual Status put_raw(int field, std::string_view bytes) = 0;
    // A numeric field's value as get() gives it, without a Value on the way
    // (a scan reads amounts by the million).
    virtual Decimal number(int field) const = 0;
    // A field's text as get() gives it, trimmed on the right (a list reads
    // a few fields of every row it shows).
    virtual std::string text(int field) const = 0;
    Value get(std::string_view name) const;
    Status put(std::string_view name, const Value& value);
    std::string text(std::string_view name) const;  // trimmed on the right
    Decimal number(std::string_view name) const;
    Date date(std::string_view name) const;
    bool logical(std::string_view name) const;

    virtual bool deleted() const = 0;
    virtual Status delete_record() = 0;  // the delete mark
    virtual Status recall() = 0;
    // Appends a blank record and makes it current (the caller holds the
    // append lock, the table lock or the table exclusively); the
    // autoincrement field is filled and the new record is locked.  The row
    // reaches the file with the fields put into it at the next flush (or
    // move, commit, unlock_all, close), so other handles never see it blank;
    // a write error shows there.
    virtual Status append_blank() = 0;
    // Writes the current record's changes (data, memo, indexes) to disk.
    virtual Status flush() = 0;
    // flush(), and the header and index stamps brought up to date: every
    // other handle sees the changes whole.  Nothing is waited for.
    virtual Status commit() = 0;
    // commit(), then waits until the files this handle changed since its
    // last sync are on the disk, so a power cut keeps them.  A posting
    // calls it once at its end; the bulk operations below call it themselves.
    virtual Status sync() = 0;
    // Makes the table's changes from now until commit_together() or
    // abandon_together() part of this process's transaction: one step on the
    // disk with the other tables that join it (a posting asks for it).  From
    // its first change a shared table keeps its guard, so other handles wait
    // and then see all of it, and rows other handles could see stay in this
    // handle's memory until the commit; commit(), sync() and unlocks wait for
    // it too.  Before anything in the process may wait (a refused lock,
    // another table's guard, a damaged value reported) the run lets go of the
    // guard with nothing of it visible, and takes it back at its next step.
    virtual void hold_changes() = 0;

    // --- bulk operations (exclusive); each ends with sync() ---
    virtual Status pack() = 0;  // removes rows with the delete mark, then rebuilds attached indexes
    virtual Status zap() = 0;
    // APPEND FROM for structure upgrades: appends every row of `source`
    // (delete marks included, so record numbers carry over), matching fields
    // by name; fields the source lacks stay blank.  `ID` values are kept and
    // the autoincrement counter moves past the largest.  Needs this table
    // exclusive or locked.  Returns the number of rows appended.
    virtual Result<uint32_t> append_from(Table& source) = 0;

    // --- indexes ---
    // Attaches an index; a missing, foreign or stale index file is rebuilt.
    virtual Status attach_index(const IndexDef& def) = 0;
    // Drops and rebuilds an index file from scratch and attaches it.
    virtual Status create_index(const IndexDef& def) = 0;
    // Rebuilds every attached index from scratch (reindex), then sync().
    // Safe on a shared table as well: a rebuilt file replaces the old one
    // whole, and other handles move over to it.
    virtual Status reindex() = 0;
    virtual void clear_indexes() = 0;
    virtual int index_count() const = 0;
    virtual std::string index_tag(int n) const = 0;  // n from 1
    virtual Status set_order(int n) = 0;             // 0: natural order
    virtual Status set_order(std::string_view tag) = 0;
    virtual int order() const = 0;
    virtual std::string current_key() const = 0;  // key of the current record in the controlling order (CP852)

    // --- locks (non-blocking; Linux OFD byte-range locks, FoxPro scheme) ---
    // Each open handle owns its locks, so a second handle of the same table in
    // one process is another user.  The table lock excludes every record lock
    // and the append lock of other handles.  Locking the current record
    // re-reads it, so the caller edits what is on disk.  A read-only handle
    // writes nothing and so takes no lock: its lock calls succeed at once and
    // keep no writer out (open read-write to hold other workstations off).
    virtual bool lock_record(uint32_t recno) = 0;
    virtual bool lock_table() = 0;
    virtual bool lock_append() = 0;
    virtual void unlock(uint32_t recno) = 0;
    virtual void unlock_all() = 0;
    virtual bool is_locked(uint32_t recno) const = 0;

    virtual Status close() = 0;
};

// sync() of several tables with one wait for the disk, where each alone
// would wait in turn.
Status sync_all(const std::vector<Table*>& tables);

// ---- a posting as one step on the disk -----------------------------------------

// Commits the changes the tables made since hold_changes() as one step:
// they go first, whole, into this process's journal in the tables' folder
// (a file of its own, ".dziennik-" and 16 hex digits), which a durable
// commit alone waits for, and then into the tables, whose locks and guards
// are then let go.  A kill or a power cut at any moment leaves all of it or
// none: the next opening of the folder writes a dead workstation's journal
// into the tables again, or finds nothing of an unfinished one.  On an
// error before the journal holds it, nothing is changed (as after
// abandon_together()).  A write into a table that fails after that leaves
// the posting to the folder's repair, at once: it is whole when this
// returns ok, and kErrFinishedLater where the repair could not write it
// yet (a full disk), which it does at the next look at the tables.
Status commit_together(const std::vector<Table*>& tables);
// Drops the changes the tables made since hold_changes(): the files and
// the indexes are as before them.
void abandon_together(const std::vector<Table*>& tables);

// The repair of a folder at its opening: every journal that a workstation
// which is no longer running left in it is written into the tables (the
// postings it committed) or dropped (one it had not), and removed; the
// tables it names get their index files rebuilt at their next opening.
// A running workstation's journal is never touched.  A table whose last
// writer died in the middle of a change is put right when it is opened.
Status recover_folder(const std::filesystem::path& folder);
// A folder whose tables were all put back from a copy: the journals that
// workstations no longer running left in it belong to the tables that
// went, and go too, unread.
Status discard_dead_journals(const std::filesystem::path& folder);
// Where the engine tells what a repair did: a line for the error log, and
// whether the user is to be told too (a table whose count was put right).
using RecoveryReporter = std::function<void(const std::string& line, bool tell_user)>;
void set_recovery_reporter(RecoveryReporter reporter);

// Program-wide: with it off, commit_together() writes no journal (the
// benchmarks measure what the journal costs).  On by default.
void set_journaling(bool on);
bool journaling();

// ---- walking rows ------------------------------------------------------------

// What a step of a row walk asks for.
enum class Walk { Next, Stop };

// A row that could not be read, named for the user: "Nie można odczytać
// zbioru OPER (rekord 17): " and the engine's own message, its code kept.
Error unreadable(const Table& table, uint32_t recno, const Error& why);

using RowStep = std::function<Result<Walk>(Table&)>;
namespace detail {
// `start` null: from the current row.
Status walk_rows(Table& table, std::string_view prefix, const std::string_view* start, const RowStep& step);

template <class Step>
RowStep row_step(Step& step) {
    using R = std::invoke_result_t<Step&, Table&>;
    return [&step](Table& row) -> Result<Walk> {
        if constexpr (std::is_void_v<R>) {
            step(row);
            return Walk::Next;
        } else if constexpr (std::is_same_v<R, Status>) {
            Status s = step(row);
            if (!s.ok()) return std::move(s).error();
            return Walk::Next;
        } else {
            return step(row);
        }
    };
}
}  // namespace detail

// The one walk over a table's rows: the rows whose key in the controlling
// order begins with `prefix` (UTF-8 text, as seek() takes it; "" is every
// row, in natural order too), from the first one at or after `start` (a key
// beginning with the prefix; "" the prefix itself), each made current and
// handed to `step`.  Every move is checked, so a failed read ends the walk
// with unreadable() instead of passing for the end of the rows, and a walk
// never hands out a row twice.  `step` returns nothing, a Walk (Stop ends
// the walk), a Status or a Result<Walk> (its error ends the walk and is
// returned).  It may move the table, and change the row but not its key:
// the walk goes on from the row it handed out.
template <class Step>
Status for_each_row(Table& table, std::string_view prefix, Step&& step, std::string_view start = {}) {
    return detail::walk_rows(table, prefix, &start, detail::row_step(step));
}
// The same walk from the current row on (a search that goes on from where
// it stopped): nothing when the current row is not one of the prefix.
template <class Step>
Status for_each_row_from_here(Table& table, std::string_view prefix, Step&& step) {
    return detail::walk_rows(table, prefix, nullptr, detail::row_step(step));
}

// Helpers for key builders (CP852 bytes in and out).
namespace keys {
// STR(n, width, decimals): right-aligned, asterisks when it does not fit.
std::string str(const Decimal& n, int width, int decimals = 0);
// DESCEND(): inverted bytes, so the key sorts in reverse.
std::string descend(std::string_view bytes);
std::string upper(std::string_view cp852);
}  // namespace keys

// Work areas 1..250 with aliases and a current area, as the program's
// routines address tables.
class Workspace {
public:
    static constexpr int kMaxAreas = 250;

    int current() const { return m_current; }
    void select(int area);
    // Selects the area of an alias (case-insensitive); false when none has it.
    bool select(std::string_view alias);
    // The lowest free area.
    int free_area() const;
    Table* table(int area) const;
    Table* table() const { return table(m_current); }
    Table* table(std::string_view alias) const;
    int area_of(std::string_view alias) const;  // 0 when none
    std::string alias(int area) const;
    // Puts a table into an area under an alias (closing what was there).
    void use(int area, std::unique_ptr<Table> t, std::string alias);
    void close(int area);
    void close_all();

private:
    struct Area {
        std::unique_ptr<Table> table;
        std::string alias;
    };
    bool has_table(int area) const {
        return area >= 1 && static_cast<size_t>(area) < m_areas.size() && m_areas[area].table;
    }
    // Up to the highest area used so far: most runs use a few of the 250.
    std::vector<Area> m_areas;
    int m_current = 1;
};

}  // namespace tvx::dbf
