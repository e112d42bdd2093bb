// The editors of the VAT-rate tables, entered from the parameters menu.
#pragma once

#include <filesystem>

#include "base/result.h"

namespace tvx::vat {

// TAB_VAT(): the framed list of the domestic rates of the data folder
// (newest date first) with Ins/0 add, M modify, Del/"." delete, F1, Esc.
// Fails only when the table cannot be opened.
Status TAB_VAT(const std::filesystem::path& folder = {});

// TAB_VATUE(): the same for the EU countries' rates, with D restoring the
// year's built-in rows.
Status TAB_VATUE(const std::filesystem::path& folder = {});

}  // namespace tvx::vat
