// Private to the table engine: the journal a posting's changes reach before
// they reach the tables, and the repair of what a dead workstation left.
//
// A posting changes rows of several tables; its changes of rows other
// handles can see stay in the memory of the tables' handles (see the
// transaction run in table.cpp) until its commit, which writes all of them
// (rows changed and appended, memo blocks, the headers as they will be)
// into this process's journal in the tables' folder as one record, waits
// for the disk there alone when the commit is durable, and only then writes
// them into the tables.  A kill or a power cut before that write leaves the
// tables as they were (rows appended beyond the header's count and memo
// blocks nothing points at are invisible); after it, the journal holds the
// whole posting and the next opening writes it into the tables again.
// Index files are not journalled: a torn run leaves them stale (their
// stamps no longer match the table's change counter) and a power cut
// leaves them marked by another run of the machine, and both are rebuilt.
//
// Journal file ".dziennik-<16 hex digits>", one per process and folder,
// write-locked at byte 0 while its process lives, little-endian:
//   header, 512 bytes
//     0-7   "TVXDZNK\x1A", 8-11 version (1), 16-23 salt: records carry it,
//           so records of an earlier salt left further on are not read,
//     24-27 process id, 28-43 the run of the machine (boot id),
//     44-107 host name, NUL-padded, 508-511 CRC-32 of bytes 0-507
//   transactions from byte 512 on, one after another, each written in
//   order (images of 64 kB and more in writes of their own) and whole only
//   with its closing checksum:
//     0-3 "TVXT", 4-11 salt, 12-19 sequence (each record the one before + 1),
//     20-23 length of the record, 24-25 number of tables, 26-27 zero
//     per table: 2 name length, the file name, 8 device and 8 inode of the
//       table file, 4 the table's mark of its making (header bytes 24-27),
//       2 header length and 2 record length (a part is written into no
//       other file than its own: a table made anew is another), 4 the
//       table's change counter as the
//       transaction leaves it, 1 flags (1: a barrier, see below), 4 number
//       of images; per image: 1 file (0 table, 1 memo), 8 offset, 4 length,
//       the bytes
//     4 CRC-32 of the record up to here, 4 "TEND"
//   A durable journal appends its transactions and forgets them together
//   (a checkpoint: every table it names synced, then a new salt synced);
//   without durable sync each transaction is written at byte 512, over
//   the one before, which the tables already hold.
//
// Table header bytes 24-27 (reserved in dBASE): a number drawn when this
// engine makes the table, so that a table made anew under an old name is
// told from the old one.
//
// Table header byte 12 (reserved in dBASE), kept by this engine:
//   bit 0  a transaction run is open: set when a run starts, cleared when
//          it ends, always under the guard's write lock, so whoever holds
//          the guard and sees it set knows its writer died in the middle
//          (a table open exclusively keeps it set from its first run until
//          it is closed or changed outside a run: nobody else looks at it
//          meanwhile, and each posting then writes the header once, at its
//          end);
//   bit 1  some journal may hold changes of the table that the table file
//          may not hold on the disk yet (set by a durable run, cleared by the
//          checkpoint of the journal that wrote the table last, or by a
//          writer that synced the table first).
//
// Which journalled changes the repair writes again, per table: the table's
// change counter grows with every change, and a run that starts after
// another workstation's changes (or after changes of its own no journal
// holds) first makes the table's file whole on the disk and marks its part
// a barrier.  So every part older than the newest barrier is on the disk
// already and is left alone; the newest barrier and the parts after it,
// all one workstation's, are written again in order.  A table whose header
// counts past every journalled part (a later writer made it whole and
// moved on) gets none of them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/result.h"
#include "dbf/io.h"

namespace tvx::dbf {

inline constexpr size_t kHeaderFlags = 12;
inline constexpr uint8_t kRunOpen = 0x01;
inline constexpr uint8_t kJournaled = 0x02;
inline constexpr std::string_view kJournalPrefix = ".dziennik-";

enum : uint8_t { kImageTable = 0, kImageMemo = 1 };

// Images shorter than this are gathered into their journal record; longer
// ones go out from their own bytes, or from their file.
inline constexpr size_t kJournalGathered = 64u << 10;

struct JournalImage {
    uint8_t file = kImageTable;
    uint64_t offset = 0;
    std::string bytes;
    // Or, for a long run's appended rows: `length` bytes of `source` from
    // `offset` on, read as the record is written, a part at a time, so that
    // the rows are never held in memory.  The run's lock keeps them as they
    // are until the journal has them.
    File* source = nullptr;
    uint64_t length = 0;
    uint64_t size() const { return source ? length : bytes.size(); }
};

// What one transaction changed in one table.
struct JournalPart {
    std::string table;  // the table's file name in the folder
    uint64_t device = 0, inode = 0;
    uint32_t made = 0;
    uint16_t header_length = 0, record_length = 0;
    uint32_t counter = 0;
    bool barrier = false;
    std::vector<JournalImage> images;
};

class Journal {
public:
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // This process's journal of the folder, made (and locked, and its
    // name synced into the folder) on first use.
    static Result<Journal*> of(const std::filesystem::path& folder);
    // Or nullptr where this process has written none there.
    static Journal* find(const std::filesystem::path& folder);

    // A committed transaction, written in order (long images in parts of
    // their own) and closed by its checksum; with `durable`, on the disk
    // when this returns.  A record whose writing or wait failed is cut off
    // again, so that no repair takes it for committed.
    Status write(const std::vector<JournalPart>& parts, bool durable);
    // The journal holds parts of this table its file may not hold on the disk.
    bool pending(const std::string& table) const;
    // The table's file was synced by another way: its parts are on the disk.
    void forget(const std::string& table);
    // Time for a checkpoint (the journal has grown enough).
    bool checkpoint_due() const;
    // Every table with pending parts synced, then the journal emptied (on
    // the disk); the tables this process wrote last lose their bit 1.
    Status checkpoint();
    const std::filesystem::path& path() const { return m_path; }
    // The tables may hold only part of a committed transaction (a write
    // into them failed): the journal is let go as a dead workstation's is
    // (closed, its lock gone, the file kept), so that the repair writes it
    // into the tables, in this process or another, before anything reads
    // them; this process writes its next postings into a new journal.
    static void let_go(Journal* journal);

private:
    Journal() = default;
    static Result<std::unique_ptr<Journal>> make(FileSystem& fs, const std::filesystem::path& folder);
    Status write_header();
    Status write_record(const std::vector<JournalPart>& parts, bool durable, uint64_t at, uint64_t total);
    // Cuts a record that failed off the file (or, where the file cannot be
    // cut, spoils its first bytes), and waits for that where records are
    // waited for.
    void withdraw(uint64_t at, bool durable);
    // The file's writable mapping reaching `end` at least, or nullptr where
    // it cannot be mapped so.
    char* writable(uint64_t end);
    // The file name of a table as this journal writes it, upper case for
    // comparison.
    static std::string key(const std::string& table);

    FileSystem* m_fs = nullptr;
    std::filesystem::path m_folder;
    std::filesystem::path m_path;
    std::unique_ptr<File> m_file;
    int m_pid = 0;
    uint64_t m_salt = 0;
    uint64_t m_seq = 0;
    uint64_t m_end = 0;  // where the next record goes
    // How far the file holds written blocks (records or zeros): a record
    // inside them changes no size or allocation, so its sync is the data's.
    uint64_t m_written = 0;
    char* m_map = nullptr;
    uint64_t m_map_size = 0;
    bool m_map_refused = false;
    uint32_t m_since_checkpoint = 0;
    // A checkpoint's new header did not reach the file: the next record
    // writes it first, or its records would carry a salt the file does not.
    bool m_header_due = false;
    // Tables with parts not yet on the disk: key -> (file name, the change
    // counter of the last part).
    std::map<std::string, std::pair<std::string, uint32_t>> m_pending;
    friend void drop_journals();
    friend struct Journals;
};

// The repair of a folder (the public recover_folder()): every journal whose
// process is gone is written into the tables as the rule above says, and
// removed.  Tables with bit 0 set that no journal names are left to their
// handles (see DiskTable::repair_torn()).
Status recover_journals(FileSystem& fs, const std::filesystem::path& folder);

// Moves on whenever the repair or the journal's checkpoint writes a table's
// header through a handle of its own: a handle that keeps its table's
// header in memory reads it again once this has moved.
uint64_t headers_epoch();

// A line for the error log about what a repair did.
void report_recovery(const std::string& line, bool tell_user = false);

// For tests: this process's journals are closed as a killed process leaves
// them (locks gone, files kept), so that a repair may take them.
void drop_journals();
// The journals made through `fs` closed as at a normal end (their tables
// synced, the files removed): `fs` is about to be put aside.
void close_journals_made_with(const FileSystem& fs);

// How many transactions or bytes a durable journal collects before its
// checkpoint (tests lower them).
void set_checkpoint_limits(uint32_t transactions, uint64_t bytes);

}  // namespace tvx::dbf
