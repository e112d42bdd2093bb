// Private to the monthly menu and the month routines: how they open, lock
// and append to the tables of the data folder, with the program's
// retry-after-notice behaviour, and the current-company variables they read.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/vars.h"
#include "dbf/dbf.h"

namespace tvx::shell::detail {

// Current-company variables (set when a company is accepted).
inline const TextVar IDENT_FIR{"IDENT_FIR"};
inline const TextVar SYMBOL_FIR{"SYMBOL_FIR"};
inline const TextVar ZVAT{"ZVAT"};
inline const TextVar ZVATFORDR{"ZVATFORDR"};
inline const TextVar ZRYCZALT{"ZRYCZALT"};
inline const TextVar FSYGNALVAT{"FSYGNALVAT"};
inline const LogVar WERSJA4{"WERSJA4"};

// The program's work areas.
dbf::Workspace& workspace();

enum class Mode { Shared, SharedReadOnly };
// Whether Esc at the busy notice gives up the open.
enum class Wait { EscGivesUp, UntilOpen };

// A table of the data folder opened in a work area of its own; the area is
// closed with the handle.
class OpenTable {
public:
    OpenTable() = default;
    OpenTable(int area) : m_area(area) {}
    OpenTable(OpenTable&& o) noexcept : m_area(o.m_area) { o.m_area = 0; }
    OpenTable& operator=(OpenTable&& o) noexcept;
    OpenTable(const OpenTable&) = delete;
    OpenTable& operator=(const OpenTable&) = delete;
    ~OpenTable();

    explicit operator bool() const { return m_area != 0; }
    dbf::Table& operator*() const { return *workspace().table(m_area); }
    dbf::Table* operator->() const { return workspace().table(m_area); }
    int area() const { return m_area; }

private:
    int m_area = 0;
};

// Opens a table of the dictionary by name in a new work area under `alias`
// (the table's name when empty).  Index files: the named one, or without a
// name the table's fixed order.  While another workstation holds the table
// the notice "Proszę czekać na dostęp do zbioru " + name waits for a key and
// the open is tried again; Esc gives up (an empty handle).  Other failures
// are reported and give an empty handle.
OpenTable open_table(std::string_view table, std::string_view index = {}, std::string_view alias = {},
                     Mode mode = Mode::Shared, Wait wait = Wait::EscGivesUp);

// BLOKADAR, BLOKADA and DOPAP: wait (one notice per attempt) until the
// current record / the table is locked, or a blank record is appended and
// locked under the table lock.
void lock_record(dbf::Table& table);
void lock_table(dbf::Table& table);
Status append_record(dbf::Table& table);

// Reports a failure of the table routines on screen.
void report(const Error& error);

}  // namespace tvx::shell::detail
