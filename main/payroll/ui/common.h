// Small pieces the payroll screens share.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "payroll/persons.h"
#include "shell/common.h"

namespace tvx::screen {
class Get;
}

namespace tvx::payroll::ui {

// Row 23: the mode caption over a frame of "■" ("" the frame alone).
inline void caption(std::string_view text) { shell::mode_caption(text, shell::CaptionFrame::Row); }
// The help lines of a screen, padded to one width, until a key.
inline void help(const std::vector<std::string>& lines) { shell::show_help(lines); }
// A failure of a table routine or a refused computation shown to the user.
inline void report(const Error& e) { shell::refuse(e); }
// A hint centred on row 24 ("" clears the row).
void hint(std::string_view text);
// The record lock and the append of the program, waiting with its notices.
using shell::record_lock;
AppendLock append_lock();
TableLock table_lock();

// The month of the company's last live ledger row (the flat-rate record in a
// flat-rate company); 1 when it has none.  Month lists start on it.
int last_ledger_month();
// The current company's key ("  0" when none is chosen) and the tax year.
std::string company();
int tax_year();

// A payout dated outside the tax year moves its tax out of the year's
// PIT-4R: true for a day of the year, otherwise the answer to the question
// naming the PIT-4 month ("YYYYMM") the tax goes to.
bool payout_year_accepted(const Date& day, std::string_view pit4);

// The valid of a leaving-date field: a date before the hiring date is
// refused with the message, whichever key left the field.
bool employment_dates_taken(const Date& hired, screen::Get& left);

inline constexpr std::string_view kAdding = "W P I S Y W A N I E";
inline constexpr std::string_view kChanging = "M O D Y F I K A C J A";
inline constexpr std::string_view kDeleting = "K A S O W A N I E";
inline constexpr std::string_view kSearching = "S Z U K A N I E";
inline constexpr std::string_view kAskDelete = "   Czy skasować? (T/N)   ";

}  // namespace tvx::payroll::ui

#include <functional>
#include <memory>

#include "shell/list_browser.h"

namespace tvx::payroll::ui {

// A list of `count` lines kept in memory (record numbers, candidates) in a
// window, browsed with WYBOR; `line(i)` builds line i.
class IndexList {
public:
    IndexList(size_t count, int top, int left, int bottom, int right, std::string exit_keys,
              std::function<std::string(size_t)> line);
    // WYBOR from the screen row; -1 at once for an empty list.
    int browse(int row);
    // The key of an entry list: WYBOR's exit key, or for an empty list the
    // next key typed, which is Ins unless it is Esc or F1.
    int entry_key(int& row);
    bool empty() const { return m_source->size() == 0; }
    size_t index() const { return m_source->index(); }
    void go_to(size_t i) { m_source->go_to(i + 1); }
    shell::ListScreen& list() { return m_ls; }

private:
    std::unique_ptr<shell::MemorySource> m_source;
    shell::ListScreen m_ls;
    std::function<std::string(size_t)> m_line;
};

}  // namespace tvx::payroll::ui
