// The document service's screens (SaldeoSMART): the company link, the
// catalogue senders, the import of sales and purchases and the registers'
// import menu.  The work without a screen is docservice's.
#pragma once

#include <cstdint>
#include <string_view>

#include "docservice/docservice.h"

namespace tvx::docservice::ui {

// The requests through the program's online library: row 24 while one
// runs, copies of requests and answers in the user's own log folder in
// service mode, failures as KOMUNIKAT.
Transport program_transport();
// SALSPRAWDZ: the company is linked and the library ready; otherwise, with
// the flag, "Firma nie jest połączona z SaldeoSMART".
bool SALSPRAWDZ(bool show_message = true);
// SALPOLACZFIRME: Alt+S of the company list for the FIRMA row `recno`.
void SALPOLACZFIRME(uint32_t recno);
// Alt+S of the contractor, description and register catalogues.
void SALKONTRAHENCIWYSLIJ();
void SALTRESCIWYSLIJ();
void SALREJVATWYSLIJ(std::string_view alias);
// The import screens, policy 1 (sent), 2 (last 10 days), 3 (read in the last 10 days).
void SALIMP_VATS(int policy);
void SALIMP_VATZ(int policy);
// Plugs SALSPRAWDZ, SALPOLACZFIRME, the senders and SALIMP_VATS/SALIMP_VATZ
// into the program's routine table.
void register_docservice_routines();

}  // namespace tvx::docservice::ui
