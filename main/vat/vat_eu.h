// The EU sales lists without a screen: the month's rows of VAT-UE (supplies
// of goods C, acquisitions D, services E) aggregated from the registers,
// the working values the VAT-UE writer and printer read by name, and the
// VAT-UEK record of former and new values.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/decimal.h"
#include "base/result.h"
#include "base/value.h"
#include "vat/vat_return.h"

namespace tvx::vat {

struct EuRow {
    std::string country;  // KRAJ
    std::string number;   // the contractor's VAT number, padded to 30
    Decimal value;
    bool triangular = false;
};
struct EuLists {
    std::vector<EuRow> goods, acquisitions, services;  // sections C, D, E
    bool empty() const { return goods.empty() && acquisitions.empty() && services.empty(); }
};

// NR_IDENT as a list names it: without its first three characters when the
// third is "-" ("DE-123" gives "123"), otherwise without a leading code of
// the row's own country ("DE123" of DE gives "123"), padded to 30.
std::string eu_vat_number(std::string_view nr_ident, std::string_view country);
// A triangular transaction: PROCEDUR lists "TT_D" or "TT_WNT".
bool triangular_procedure(std::string_view procedur);

// The working month's live rows of the company: sales with UE "T" (goods
// and services apart), purchase invoices with UE "T" marked "WT" or "WS";
// each section in the order of country, number and the triangular mark,
// held in memory for the call only.
Result<EuLists> eu_lists(dbf::Table& rejs, dbf::Table& rejz, std::string_view company_key, int month);

// A section as the writer takes it: rows [country, number, value, triangular].
List eu_list_value(const std::vector<EuRow>& rows);
std::vector<EuRow> eu_rows_of(const List& rows);

// The working values of VAT-UE: identity (P4, P5B, P6, P6A, P8, P8N, P8NI,
// P11, P11D, SPOLKA_, P16..P26), MIESIAC, the lists AUES, AUEZ, AUEU and
// ASEKCJAF (keyed rows "kraj", "nip", "nipz", "powrot").
Record VATUE_values(const EuLists& lists, const List& call_off, const ReturnIdentity& id, std::string_view year,
                    int month);

// The VAT-UEK record: "poz_c", "poz_d", "poz_e" with the "j" copies equal
// to the values at start, an empty "poz_f", and the identity keys.
Record VATUE4OBLICZ(const EuLists& lists, const ReturnIdentity& id, std::string_view year, int month);

}  // namespace tvx::vat
