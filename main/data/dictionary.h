// The data dictionary: the 64 tables of a year's data folder, each with its
// file, its fields in file order and its index files with their key builders,
// and the order in which SETIND attaches a table's index files.
//
// The layouts are data (tables.txt), turned into code by gen_dictionary.py.
// Every subsystem opens its tables through these entries, by alias.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "dbf/dbf.h"

namespace tvx::data {

// Error codes of this room (Error::code); the messages are Polish.
enum ErrorCode : int {
    kErrUnknownTable = 101,  // the alias is not in the dictionary
    kErrStructure = 102,     // a table on disk lacks fields its keys read
    kErrUpgrade = 103,       // a structure upgrade could not copy or swap a table
    kErrFolder = 104,        // a file of the data folder could not be listed, moved or removed
};

// Whether the reindex packs a table first.  Tables whose rows other rows
// point to by record number are never packed.
enum class Pack { Packed, Never };

// A key builder: the key of the current record as CP852 bytes.
using KeyBuilder = std::string (*)(const dbf::Table&);

struct IndexSpec {
    std::string_view tag;         // file name without ".cdx"; the tag inside has the same name
    std::string_view expression;  // the key expression as the dictionary writes it
    KeyBuilder key;
    int key_length;        // bytes, the same for every record
    bool begins_with_del;  // the key starts with DEL (or with DESCEND of it)

    dbf::IndexDef def() const;
};

struct Entry {
    std::string_view alias;  // lower case: "oper"
    std::string_view file;   // alias + ".dbf"
    const dbf::Structure& (*structure_of)();
    bool has_builder;  // the table has the index builder DBFIDX<ALIAS>
    Pack pack;
    bool prepass;                        // rows whose DEL is neither "+" nor "-" get "-" before a reindex
    std::span<const IndexSpec> indexes;  // in the order the reindex creates them
    std::span<const int> key_fields;     // field positions the key builders read

    const dbf::Structure& structure() const { return structure_of(); }
    // The table name: the alias in capitals, also the work-area alias.
    std::string name() const;
    bool has_del() const;
    const IndexSpec* index(std::string_view tag) const;  // without regard to case
};

// TABLICEDBF: the 64 entries in alphabetical order of the alias.
std::span<const Entry> TABLICEDBF();
// DBFINICJUJDANE: builds every structure and the dictionary (idempotent).
std::span<const Entry> DBFINICJUJDANE();
// DBFZNAJDZTABLICE: the entry whose alias equals `name` without regard to case.
const Entry* DBFZNAJDZTABLICE(std::string_view name);

// True when a table's structure has the dictionary's fields: the same names,
// types, widths and decimals in the same order.
bool structure_matches(const Entry& entry, const dbf::Structure& structure);
// True when the fields the key builders read sit where the dictionary puts
// them, so the builders can index this table.
bool keys_readable(const Entry& entry, const dbf::Structure& structure);

// A day of the month as every table keeps it in DZIEN: two characters,
// right-aligned (" 5", "31"); "05" and "5 " become " 5".  A text that is
// no day of a month is returned as it is.
std::string day_of_month(std::string_view day);

// The two settings SETIND depends on.
struct SetindParams {
    std::string param_kslp = "1";  // ledger order of OPER and EWID: "1", "2", "3"
    bool wersja4 = true;           // register order of REJS and REJZ
};
// The index files SETIND attaches for a table, in order (the first is the
// controlling order); empty for a table SETIND does not know.
std::vector<std::string_view> setind_order(std::string_view table, const SetindParams& params);
// SETIND: clears the table's index list and attaches its index files in the
// order above; an unknown name attaches nothing.
Status SETIND(dbf::Table& table, std::string_view name, const SetindParams& params);

// What the table routines need from the program: the work areas, the data
// folder and the notice shown while another workstation holds a table.
struct Session {
    dbf::Workspace& workspace;
    std::filesystem::path folder;  // the data folder; empty: the current directory
    // Called when a table cannot be had exclusively; the screen shows
    // "Proszę czekać na wyłączny dostęp do zbioru " + the table name and
    // waits for a key.  True tries again; false (or no handler) gives up with
    // the engine's busy error.
    std::function<bool(std::string_view table)> wait_for_exclusive;
};

// Progress of a pass over the tables: (entry, running number from 1, count).
using Progress = std::function<void(const Entry&, int current, int count)>;

// An index builder DBFIDX<ALIAS>, and the one of a name ("DBFIDXOPER",
// any case), or nullptr.
using IndexBuilder = Status (*)(Session&);
IndexBuilder find_builder(std::string_view name);

// The body every DBFIDX<ALIAS> runs: opens the table exclusively in the
// current work area, runs the pre-pass, packs unless the table is never
// packed, creates each index file from scratch, and leaves the table open.
Status build_indexes(const Entry& entry, Session& session);

}  // namespace tvx::data

#include "data/dictionary_structures.h"
