// Conversion of a company between the ledger and the flat-rate record: a
// copy of the company under a new symbol, whose register documents are
// posted again through the register postings of its new kind.  The
// converted company itself stays as it was.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "ledger/register_books.h"

namespace tvx::ledger {

struct ConversionPlan {
    std::string symbol;  // the new company's symbol
    std::string column;  // the default sales column: "7"/"8" towards the ledger, "5"-"13" towards the record
};

// What the user is asked, with the proposals: the symbol trimmed + "K" (its
// first 9 characters + "K" when it has 10), column "7" or "5".
struct ConversionProposal {
    bool to_ledger = false;  // the company keeps the flat-rate record now
    std::string title;       // "Konwersja RYCZAŁT -> ZASADY OGÓLNE" ...
    ConversionPlan plan;
};
Result<ConversionProposal> FIRMA_KONWERTUJ_PROPOZYCJA(const std::filesystem::path& folder, uint32_t company);

// Checks the plan: a symbol that is empty or taken ("Taki symbol już
// istnieje"), a column outside the kind's range.  "" when it is fine.
std::string FIRMA_KONWERTUJ_SPRAWDZ(const std::filesystem::path& folder, const ConversionProposal& proposal);

// The six steps; `progress` gets each step line and the count lines
// ("Zapisano 3 z 10").  `year` is PARAM_ROK.  Returns the new company's key.
Result<std::string> FIRMA_KONWERTUJ_WYKONAJ(const std::filesystem::path& folder, uint32_t company,
                                            const ConversionProposal& proposal, std::string_view year,
                                            const std::function<void(std::string_view)>& progress = {});

}  // namespace tvx::ledger
