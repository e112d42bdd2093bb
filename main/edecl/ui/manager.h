// The document manager: the full-screen list of the current company's
// stored documents, from which the user chooses a certificate, signs,
// sends, fetches receipts, prints, exports and deletes (company menu
// "D - eDeklaracje", and the store's offer after a document was stored).
// The online work is done by the online-services library through the
// program's wrappers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "base/date.h"
#include "base/decimal.h"
#include "base/vars.h"

namespace tvx::edecl::ui {

// The certificate chosen for signing, for as long as the program runs and
// for every company: "wybrany" (logical), and after a choice "indeks"
// (0-based position in the library's list), "nazwa", "od", "do"
// ("yyyymmdd") and "serialno".
inline const AnyVar AWYBRANYCERTYFIKAT{"AWYBRANYCERTYFIKAT"};

// The list of the library's certificates to choose from; true when one was chosen.
bool EDEKWYBIERZCERTYFIKAT();
// Signs `input` into `output` with the chosen certificate (chosen now when
// none is); a SAF-T file is signed into its upload envelope beside it.
bool EDEKPODPISZDEKLARACJE(std::string_view input, std::string_view output, std::string_view code);
// The same with authorisation data.
bool EDEKPODPISZDEKLARACJEAUT(std::string_view input, std::string_view output, std::string_view nip,
                              std::string_view first_name, std::string_view surname, const Date& birth_date,
                              const Decimal& amount, std::string_view code);

class Manager;

class TEDeklaracje {
public:
    // `open_person_table`: the manager opens and closes PRAC itself; false
    // when the caller has it open and positioned (the store of one person's
    // document).
    explicit TEDeklaracje(bool open_person_table = true);
    ~TEDeklaracje();
    TEDeklaracje(const TEDeklaracje&) = delete;
    TEDeklaracje& operator=(const TEDeklaracje&) = delete;

    // Runs the list until Esc, first moving down to the document `id` (or
    // the last one); false when there is nothing to show.
    bool Uruchom(std::optional<uint32_t> id = std::nullopt);

private:
    std::unique_ptr<Manager> m;
};

// The company menu's entry: the list with the screen saved and restored.
void POKAZEDEKLARACJE();

}  // namespace tvx::edecl::ui
