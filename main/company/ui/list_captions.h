// Private to the company screens: the mode captions of the list screens on
// row 23, over the frame of "■" that the row carries.
#pragma once

#include <string_view>

#include "shell/common.h"

namespace tvx::company::ui {

inline constexpr std::string_view kAdding = "W P I S Y W A N I E";
inline constexpr std::string_view kChanging = "M O D Y F I K A C J A";
inline constexpr std::string_view kDeleting = "K A S O W A N I E";
inline constexpr std::string_view kSearching = "S Z U K A N I E";

// The caption centred on row 23 ("" leaves the frame alone).
inline void caption(std::string_view text) { shell::mode_caption(text, shell::CaptionFrame::Row); }

}  // namespace tvx::company::ui
