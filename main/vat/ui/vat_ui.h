// The screens of the VAT return and the VAT information, entered from the
// monthly working menu, and the routine table's entries for them.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "base/result.h"
#include "base/value.h"

namespace tvx::vat::ui {

// VAT_720(_G, _M, _STR, _OU) with its mode: "I" the information screen,
// "J" the JPK_V7 declaration part (the record, nil after Esc or a stop),
// "8D"/"9D" VAT-8/VAT-9M printed, "8X"/"9X" as e-declarations.
Value VAT_720(std::string_view mode);
// The split of a retail sales total by the purchase structure.
void STRUKTUR();
// The year's real sales structure and the correction of mixed input tax.
void INFO_KOR();
// The signer dialog of printed declarations: with "T" first the question
// declaration or correction (ZDEKLKOR); then ZDEKLNAZWI, ZDEKLIMIE,
// ZDEKLTEL and ZDRUKDEKL.  False after Esc.
bool DEKLPODP(std::string_view ask_correction = "N");

// Plugs the screens in under the names the menus call: "VAT_720",
// "STRUKTUR", "INFO_KOR", "DEKLPODP".
void register_vat_routines();

// The contractor catalogue as the IFT-2 information reads and keeps a
// foreign taxpayer's details (section C).  The catalogue is the ledger's:
// its screens plug in the way to it (`set_ift2_catalogue`); without one the
// details stay blank and are not written back.
class Ift2Catalogue {
public:
    virtual ~Ift2Catalogue() = default;
    // False when the catalogue cannot be opened.
    virtual bool open() = 0;
    // The IFT-2R details of the company's contractor of `nip` (true when found).
    virtual Result<bool> find(std::string_view nip, Record& data) = 0;
    // Writes them back to the row "recno".
    virtual Status save(const Record& data) = 0;
};
void set_ift2_catalogue(std::function<std::unique_ptr<Ift2Catalogue>()> make);

}  // namespace tvx::vat::ui
