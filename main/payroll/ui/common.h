// Small pieces the payroll screens share.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "payroll/persons.h"

namespace tvx::payroll::ui {

// Row 23: the mode caption over a frame of "■" ("" the frame alone).
void caption(std::string_view text);
// The help lines of a screen, padded to one width, until a key.
void help(const std::vector<std::string>& lines);
// A failure of a table routine or a refused computation shown to the user.
void report(const Error& e);
// A hint centred on row 24 ("" clears the row).
void hint(std::string_view text);
// The record lock and the append of the program, waiting with its notices.
RecordLock record_lock();
AppendLock append_lock();
TableLock table_lock();

// The current company's key ("  0" when none is chosen) and the tax year.
std::string company();
int tax_year();

inline constexpr std::string_view kAdding = "W P I S Y W A N I E";
inline constexpr std::string_view kChanging = "M O D Y F I K A C J A";
inline constexpr std::string_view kDeleting = "K A S O W A N I E";
inline constexpr std::string_view kSearching = "S Z U K A N I E";
inline constexpr std::string_view kAskDelete = "   Czy skasować? (T/N)   ";

}  // namespace tvx::payroll::ui
