// Table access of the program: the work areas of the data folder, opening
// with a wait while another workstation holds a table, the locks with their
// waiting notices, the record-creation rule and the small record helpers.
//
// Every open, lock and append that finds the table busy shows its notice
// (notices.h: KOMUN on the program's screen) and tries again after a key;
// only opening can be given up, with Esc.  Failures that waiting cannot
// cure (a missing or damaged file, a disk error) come back as errors for
// the caller's one reporting place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/value.h"
#include "base/vars.h"
#include "data/dictionary.h"
#include "dbf/dbf.h"

namespace tvx::tables {

// Error codes of the table routines (Error::code); the messages are Polish.
enum TableErrorCode : int {
    kErrNoTable = 1061,     // no table in the work area named
    kErrAliasInUse = 1062,  // the alias is already open in another work area
    kErrNoIndex = 1063,     // an index file the dictionary does not know
};

// Failure flag, cleared by COMMIT_ and CLOSE_ (saved in "install.mem").
inline const LogVar AWARIA{"AWARIA"};
// Index order of the ledger and registers (true unless the ledger setting
// PARAM_KSLP is "2"); start-up derives it, SETIND reads it.  A missing
// variable counts as its start-up value, true.
inline const LogVar WERSJA4{"WERSJA4"};

// The notices, as the program words them (the table name follows the open ones).
inline constexpr std::string_view kWaitOpen = "Proszę czekać na dostęp do zbioru ";
inline constexpr std::string_view kWaitExclusive = "Proszę czekać na wyłączny dostęp do zbioru ";
inline constexpr std::string_view kWaitTableLock = "Proszę czekać - zbiór chwilowo nie może być zablokowany";
inline constexpr std::string_view kWaitRecordLock = "Proszę czekać - rekord chwilowo nie może być zablokowany";
inline constexpr std::string_view kWaitAppend = "Proszę czekać - rekord chwilowo nie może być dopisany";

// ---- the program's work areas -------------------------------------------

// The one session of the program: its work areas (1 to 250), its data
// folder (empty: the current directory) and the wait for exclusive use that
// the reindex and the other dictionary routines call, which shows
// kWaitExclusive + the table name and tries again after any key, Esc too
// (a table's rebuild is never given up by a key); without notices it gives
// up at once.
data::Session& session();
dbf::Workspace& workspace();
// The data folder every open looks in.
void set_data_folder(const std::filesystem::path& folder);
const std::filesystem::path& data_folder();
// The file of a table in the data folder, whatever its letter case: the
// dictionary's file for a known alias, else the name with ".dbf" (a name
// that has an extension is taken as it stands).
std::filesystem::path table_file(std::string_view table);

// The table of the current area or of an alias (empty: the current area);
// kErrNoTable when the area is empty.
Result<dbf::Table*> table_of(std::string_view alias = {});

// ---- opening --------------------------------------------------------------
// Each takes the table name, which is also the alias, and answers true once
// the table is open, false when the user gave up with Esc.  A table that
// cannot be opened for another reason (missing, damaged) goes to the
// program's error handler, which may try again; otherwise the answer is
// false.  Errors that come back are the program's own (an alias in use).

// Shared, in the current area.
Result<bool> DOSTEP(std::string_view table);
// Exclusive, in the current area.
Result<bool> DOSTEPEX(std::string_view table);
// Read-only, in the current area, shared so that other workstations go on
// working with the table.
Result<bool> DOSTEPRO(std::string_view table);
// In a new work area (which becomes current) under `alias` (empty: the
// table name); then the index file `index_file` when given and the SETIND
// list of the table `index_set` when given.
Result<bool> DOSTEPPRO(std::string_view table, std::string_view index_file = {}, bool shared = true,
                       std::string_view alias = {}, std::string_view index_set = {}, bool read_only = false);

// A table opened for one job in a work area of its own; closing the handle
// (or its end) closes that area and selects the caller's area again.
class OpenTable {
public:
    OpenTable() = default;
    OpenTable(OpenTable&& o) noexcept;
    OpenTable& operator=(OpenTable&& o) noexcept;
    OpenTable(const OpenTable&) = delete;
    OpenTable& operator=(const OpenTable&) = delete;
    ~OpenTable() { close(); }

    explicit operator bool() const { return m_area != 0; }
    dbf::Table& operator*() const { return *get(); }
    dbf::Table* operator->() const { return get(); }
    dbf::Table* get() const;
    const std::string& alias() const { return m_alias; }
    void close();

private:
    friend Result<OpenTable> open_in_new_area(std::string_view, std::string_view, std::string_view, std::string_view,
                                              bool);
    OpenTable(int area, int previous, std::string alias)
        : m_area(area), m_previous(previous), m_alias(std::move(alias)) {}

    int m_area = 0;
    int m_previous = 0;
    std::string m_alias;
};

// DOSTEPPRO, shared, under `alias` (the table name when empty), as a handle
// of one job; an empty handle when the user gave up with Esc.
Result<OpenTable> open_in_new_area(std::string_view table, std::string_view alias = {},
                                   std::string_view index_file = {}, std::string_view index_set = {},
                                   bool read_only = false);

// SETIND: clears the current area's index list and attaches the table's
// index files in their fixed order (the first is the controlling order),
// by PARAM_KSLP and WERSJA4; an unknown name attaches nothing.
Status SETIND(std::string_view table);
// The settings SETIND follows, as they stand now.
data::SetindParams setind_params();

// ---- locking (released by the caller: commit, then unlock) --------------

// One wait of a table routine for what another workstation holds.  Most
// holds are a posting's few milliseconds, so the first turns ask again
// quietly, a moment apart, for about a second; only then is the notice
// shown, and any key tries again.  A notice that came and went at once
// would take a key the user typed ahead, meant for the form.
class BusyWait {
public:
    explicit BusyWait(std::string_view notice) : m_notice(notice) {}
    // Whether to try again: false without notices (nobody can be told) or
    // when the user gave up with Esc at the notice.
    bool again();

private:
    std::string m_notice;
    int m_quiet_ms = 0;  // slept so far
    int m_step_ms = 1;
};

// The whole current table; waits regardless of the key.
Status BLOKADA();
// The current record of the alias (empty: the current area); waits
// regardless of the key.
Status BLOKADAR(std::string_view alias = {});
// The append lock of the current table, then a blank record is appended
// and locked; waits regardless of the key.  Both locks stay until the
// caller unlocks, so other appends to the table wait meanwhile; record
// locks of other workstations do not stand in the way.
Status DOPAP();
// The whole table of the alias; false when the user gave up with Esc.
Result<bool> BLOKADAPRO(std::string_view alias = {});
// BLOKADAR and DOPAP on a table held outside the work areas (a browser's
// own table), with the same notices and waits.
Status BLOKADAR(dbf::Table& table);
Status DOPAP(dbf::Table& table);
// BLOKADAPRO on such a table: false when the user gave up with Esc.
bool BLOKADAPRO(dbf::Table& table);
// The append lock alone of such a table, with DOPAP's wait; the caller
// appends (or looks again first) and unlocks.
Status lock_append_waiting(dbf::Table& table);

// The record lock of a stored row, held for the whole time a screen edits
// it, so that two workstations never change one row from the same old
// values.  While another workstation holds the row, the record-lock notice
// is shown: any key tries again, Esc gives up (held() is then false).  The
// row is read again once locked, so the edit starts from what is stored.
// The lock is released at the end of the scope unless it was held before.
class EditLock {
public:
    explicit EditLock(dbf::Table& table);
    ~EditLock();
    EditLock(const EditLock&) = delete;
    EditLock& operator=(const EditLock&) = delete;
    bool held() const { return m_held; }

private:
    dbf::Table& m_table;
    uint32_t m_recno = 0;
    bool m_held = false;
    bool m_ours = false;
};

// What a change form holds while it is open: the claim of one stored row,
// so that two workstations never change one document from the same old
// values, and nothing more.  It is not the row's record lock: another
// workstation's posting (an insert that renumbers the ordinals under its
// table lock, a register's summary row) goes through while the form is
// open, and the form's own posting takes the record and table locks in its
// lock order when it is confirmed.  While another workstation claims the
// row, the record-lock notice is shown: any key tries again, Esc gives up
// (held() is then false).  The row is read again once claimed.  The claim
// lives in a byte range of the table's file the engine's open, table,
// record and append locks never touch (a lock of its own handle, so the
// form's table handle stays free for the posting).
class EditClaim {
public:
    explicit EditClaim(dbf::Table& table);
    ~EditClaim();
    EditClaim(const EditClaim&) = delete;
    EditClaim& operator=(const EditClaim&) = delete;
    bool held() const { return m_held; }

private:
    int m_fd = -1;
    bool m_held = false;
};

// ---- records --------------------------------------------------------------

// A new record in the current table: the last record of the controlling
// order is reused when it is not live (DEL other than "+"), else one is
// appended; its fields from the third on are blanked and DEL is "+".  The
// record stays locked for the caller.  A record another workstation is
// reusing at the same moment is never taken twice: after its lock the
// record is read again and reused only when it is still not live.
Status APP();
// DOPAP.
Status APPEND_();
// From field n (from 1) to the last: texts and memos "", numbers 0, dates
// empty, logicals false; autoincrement and timestamp fields unchanged.
Status ZERO_(int n);
// Assigns a field of the current record by name.
Status REPL_(std::string_view field, const Value& value);
// The delete mark on the current record.
Status DEL();
// Empties the current table (opened exclusively).
Status ZAP_();
// Writes the buffers of every open table, or of the tables whose aliases
// the text names (separated by commas), and waits until they are on the
// disk; the current area stays; AWARIA false.
Status COMMIT_(std::string_view aliases = {});
// Closes every table, AWARIA false, selects work area 1.
void CLOSE_();

// The current record of the alias as a keyed record, keys the lower-case
// field names; an empty record when the area has no table.
Record WCZYTAJREKORDDOHASH(std::string_view alias = {});
// The same, keys in lower case or as in the table; nothing when the area
// has no table.
std::optional<Record> POBIERZREKORD(std::string_view alias = {}, bool lower = true);
// The row of URZEDY with that record number (upper-case field names) and
// "OK" true, or only "OK" false when the table cannot be opened.
Record POBIERZURZAD(uint32_t recno);
// "firma": the FIRMA row (lower-case keys) with "OK"; for a company of one
// natural person also "spolka": the owner's SPOLKA row (found by "+", the
// company key and FIRMA.NAZWISKO) with "OK" true, or "OK" false after the
// notice " Proszę wpisać właścicieli firmy w odpowiedniej opcji ".
Record POBIERZFIRME(uint32_t recno);
// The number of visible records of the alias, counted by a pass; the
// record position is kept.
Result<uint32_t> DBILOSC(std::string_view alias = {});

}  // namespace tvx::tables
