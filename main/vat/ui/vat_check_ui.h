// The screens of the VAT status checks: the white-list dialog, the VIES
// dialog, the checks from the register screens and the batch check of a
// register month with its report.
#pragma once

#include "base/value.h"

#include <string_view>

namespace tvx::vat::ui {

// The white-list dialog for a tax identifier ("" for an empty field).
void VAT_SPRZWDZ_NIP_DLG(std::string_view nip);
void VAT_SPRZWDZ_NIP_DLGK();
// The VIES dialog for a country and a number.
void VAT_SPRAWDZ_VIES_DLG(std::string_view country, std::string_view nip);
void VAT_SPRAWDZ_VIES_DLGF();
// A register's tax identifier: an EU country prefix opens the VIES dialog,
// anything else the white-list dialog.
void VAT_SPRZWDZ_NIP_REJ(std::string_view identifier);
// The batch check of `rows` (the register's rows from the current one to
// the month's end, see vat::VAT_SPRZWDZ_GRPNIP_WLAPI) of the register "rejs"
// or "rejz", with its dialog, progress boxes and report.
void VAT_SPRZWDZ_GRPNIP_WLAPI(std::string_view register_alias, const List& rows);

// Plugs the routines above into the routine registry under their names,
// among them "VAT_SPRZWDZ_NIP_DLGK" and "VAT_SPRAWDZ_VIES_DLGF" of Alt+F8 and
// Alt+F9.
void register_vat_check_routines();

}  // namespace tvx::vat::ui
