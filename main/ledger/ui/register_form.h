// Shared pieces of the register entry screens (private to the room).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/value.h"
#include "ledger/register_books.h"
#include "screen/get.h"
#include "vat/vat_rates.h"

namespace tvx::dbf {
class Table;
}

namespace tvx::ledger::form {

// A text shown in fewer columns than the field holds keeps its hidden part
// when the shown part is not changed.
struct ShownText {
    std::string full;
    Value shown;
    int width = 0;
    void load(std::string_view text, int w);
    std::string result() const;
};

// The company's rows of the working month in register order.
std::vector<uint32_t> month_rows(dbf::Table& table, const PostingState& state);

// The rates of a date (0 when the table has none).
vat::Rates rates_on(const std::filesystem::path& folder, const Date& date);

// Row 23: the mode caption over the frame of "■".
void caption(std::string_view text);
// A one-line hint on row 24.
void hint(std::string_view text);

// A choice among fixed codes in a box: `lines` shown, `codes` accepted
// ("" for blanks).  Returns false after Esc.
bool code_box(std::string_view title, const std::vector<std::string>& lines, const std::vector<std::string>& codes,
              std::string& value, int width);

// The register catalogue's defaults of a symbol (KAT_SPR or KAT_ZAK): the
// fields "RODZDOW", "OPCJE", "PROCEDUR", "SEK_CV7"; empty when none.
Record register_defaults(const std::filesystem::path& folder, std::string_view catalogue, const PostingState& s,
                         std::string_view symbol);
// The local contractor catalogue's row of a NIP: "NAZWA", "ADRES", "EXPORT",
// "UE", "KRAJ"; empty when missing.  (The company-register lookup comes
// with the contractor catalogue.)
Record contractor_by_nip(dbf::Table& kontr, const PostingState& s, std::string_view nip);

// " Funkcja będzie dostępna w następnej wersji programu ": the notice of
// features whose screens come later (imports, white-list checks).
void not_available_yet();

}  // namespace tvx::ledger::form
