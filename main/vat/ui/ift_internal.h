// The IFT screens.
#pragma once

namespace tvx::vat::ui {

// IFT-1 / IFT-1R of the person on which the person list (alias "PRAC")
// stands: printed, or written as an e-declaration.
void IFT1_ROB(bool edeclaration);
// IFT-2 / IFT-2R of the company's foreign taxpayers.
void IFT2_ROB();

}  // namespace tvx::vat::ui
