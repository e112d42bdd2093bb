/*
 * Finds an office's name by binary search over the code table, so the table must stay in ascending
 * byte order of its codes.
 */
#include "data/tax_office_codes.h"

#include <algorithm>

namespace tvx::data {

std::string KODUS2NAZWA(std::string_view code) {
    const auto codes = tax_office_codes();
    const auto it = std::lower_bound(codes.begin(), codes.end(), code,
                                     [](const TaxOfficeCode& c, std::string_view wanted) { return c.code < wanted; });
    if (it == codes.end() || it->code != code) return {};
    return std::string(it->name);
}

}  // namespace tvx::data
