// The official codes of the Polish tax offices used in electronic
// declarations, with the offices' names: two digits of the province (even
// numbers 02 to 32) and two of the office; codes ending in 71, 72 or 73 are
// the offices of whole provinces.  The table is generated from the official
// code list (gen_tax_office_codes.py), so printers of stored declarations
// name the office a document was filed with.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tvx::data {

struct TaxOfficeCode {
    std::string_view code;  // four digits
    std::string_view name;  // upper case, UTF-8
};

// Every code, in ascending order.
std::span<const TaxOfficeCode> tax_office_codes();

// KODUS2NAZWA: the office's name for a four-character code; "" for a code
// the list does not have.
std::string KODUS2NAZWA(std::string_view code);

}  // namespace tvx::data
