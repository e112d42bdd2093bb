// The one-stop-shop screens.
#pragma once

namespace tvx::vat::ui {

// "OSS - REJESTR SPRZEDAŻY" of the working month.
void REJESTROSS();
// The corrections of earlier quarters for the working quarter's return.
void OSSKOREKTYVIU_DO();
// The VIU-DO return of the working quarter.
void OSSDEKLARACJAVIU_DO();

}  // namespace tvx::vat::ui
