// The entry screens of the VAT registers: KREJS (sales) and KREJZ
// (purchases).  They fill the entry records of registers.h and call the
// posting operations; every sum they show comes from the same arithmetic.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "ledger/register_books.h"

namespace tvx::ledger {

// What the monthly working menu hands the screens.
struct RegisterScreenOptions {
    std::filesystem::path folder;  // the data folder
    PostingState state;
    bool DETALISTA = false;        // retail company: amounts entered gross
    std::string PZROZRZAPS = "N";  // the company's default payment control of sales
    std::string PZROZRZAPZ = "N";  // ... of purchases
    std::string STRUSPROB;         // the company's taxable-sales share (purchases)
    std::string PARADATAKS;        // "W": a purchase is booked on its register date
};

// KREJS(): the sales register of the working month.
Status KREJS(const RegisterScreenOptions& options);
// KREJZ(): the purchase register of the working month.
Status KREJZ(const RegisterScreenOptions& options);

// One item of a multi-choice list: the key that jumps to it, its line, the
// value it stands for in the result and, where the line is cut, its full
// wording, shown under the list on rows 20 to 24 while it is highlighted.
struct ChoiceItem {
    char key;
    std::string line;
    std::string value;
    std::string wording;
};
enum class ChoiceExit { Done, Previous, Next };
// A multi-choice list under `title`: Space toggles the highlighted item, an
// item's key jumps to it and toggles it, Enter/Esc end keeping the marks,
// " (brak)" (the first row) clears them, Left/Right end and move to the
// previous or next field.  `chosen` holds the values marked on entry and
// on return, comma-separated.
ChoiceExit multi_choice(std::string_view title, const std::vector<ChoiceItem>& items, std::string& chosen);

// The GTU marks and the procedure codes of the sales register.
const std::vector<ChoiceItem>& gtu_items();
std::vector<ChoiceItem> procedure_items(bool with_mpp);

}  // namespace tvx::ledger

namespace tvx::ledger {

// The screens' options from the program's state: the current company's
// variables, its FIRMA row (LICZBA, STRUSPROB, DATAKS), the working month
// and the ledger settings.
RegisterScreenOptions options_from_program(const std::filesystem::path& folder);

// FIRMA_KONWERTUJ(): the screen of the company list's key K: the box with
// the symbol and the column, the step lines and the closing notice.
Status FIRMA_KONWERTUJ(const std::filesystem::path& folder, uint32_t company, std::string_view year);

// Plugs the registers' screens into the booking menu ("KREJS", "KREJZ") and
// the program's routine table ("KREJS", "KREJZ", "TAB_VAT", "TAB_VATUE" and
// "FIRMA_KONWERTUJ" with the company's record number, the current company
// without one).  The data folder is the program's session folder.
void register_register_routines();

}  // namespace tvx::ledger
