// FIRMA1, the company list: choosing, adding, changing and deleting
// companies on the screen.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "base/result.h"

namespace tvx::company::ui {

// What the company list hands to other subsystems.  Each may be empty.
struct CompanyListHooks {
    // NOTES(false): the highlighted company's notes, shown read-only on the
    // left of the list (columns 14 to 38 of rows 3 to 22 are left to it).
    std::function<void(std::string_view company_key)> show_notes;
    // "K": FIRMA_KONWERTUJ of the highlighted company.
    std::function<void(uint32_t recno)> convert;
    // Alt+S: SALPOLACZFIRME, the link of the company with the document service.
    std::function<void(uint32_t recno)> link_document_service;
};

// FIRMA1: the company list.  True with the chosen company current (its
// tables closed); false when the user left without choosing (Esc is then
// the last key) or the tables could not be opened.
Result<bool> FIRMA1(const CompanyListHooks& hooks = {});

// Plugs the company screens into the program's routine table under the
// names the menus call them by ("FIRMA1").
void register_company_routines();

}  // namespace tvx::company::ui
