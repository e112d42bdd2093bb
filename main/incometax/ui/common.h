// Small pieces the income-tax screens share.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/value.h"
#include "incometax/advance.h"
#include "shell/common.h"

namespace tvx::incometax::ui {

// Row 23: the mode caption over a frame of "■" ("" the frame alone).
inline void caption(std::string_view text) { shell::mode_caption(text, shell::CaptionFrame::Row); }
// The help lines of a screen, padded to one width, until a key.
inline void help(const std::vector<std::string>& lines) { shell::show_help(lines); }
// A failure of a table routine or a refused computation shown to the user.
inline void report(const Error& e) { shell::refuse(e); }
// The owner's record lock and an append, waiting with the program's notices.
using shell::record_lock;

inline constexpr std::string_view kAdding = "W P I S Y W A N I E";
inline constexpr std::string_view kChanging = "M O D Y F I K A C J A";
inline constexpr std::string_view kDeleting = "K A S O W A N I E";
inline constexpr std::string_view kAskDelete = "   Czy skasować? (T/N)   ";

}  // namespace tvx::incometax::ui

namespace tvx::incometax::ui {

// The current company's FIRMA row (field name -> value), empty when none.
Record company_row();

}  // namespace tvx::incometax::ui
