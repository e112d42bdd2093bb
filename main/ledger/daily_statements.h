// The daily sales statements (DZIENNE) of the working month, without a
// screen: the rate a row is typed with, its VAT, the documents of one
// statement with their sums per rate, and the statement's graphic data and
// 132-column text (DZIENWYD).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/decimal.h"
#include "base/month.h"
#include "base/result.h"
#include "base/value.h"
#include "ledger/books.h"

namespace tvx::ledger {

// The stored code of a typed rate: a number equal to rate A, B, C or 0 is
// stored as the digits of that rate, left-aligned ("8 " for 8, "0 " for 0);
// "ZW" and "NP" as typed (a text that is no number counts as 0); nothing
// for a rate the month does not have.
std::optional<std::string> daily_rate_code(std::string_view typed, const std::array<int, 4>& rates);
// The VAT proposal of a row: round(net x rate / 100, 2).
Decimal daily_vat(const Decimal& net, std::string_view code);

// One document of a statement: its rows summed per rate.
struct StatementDocument {
    std::string number;
    std::array<Decimal, 4> net, vat;  // rates A-D
    Decimal net_0, net_zw;
    Decimal net_total, vat_total;  // every row, other codes too
};
// The documents of a statement, grouped by consecutive equal numbers.
Result<std::vector<StatementDocument>> statement_documents(Books& books, std::string_view day,
                                                           std::string_view statement, const std::array<int, 4>& rates);

struct StatementHeader {
    std::string statement, day, description;
    Month month = Month(1);
    std::string year;
    std::string company, place, street, house, flat;
    std::string user_label;
    std::array<int, 4> rates{};
};
// DZIENWYD's graphic data ("pozycje" and the values of the template).
Record DZIENWYD_DANE(const std::vector<StatementDocument>& docs, const StatementHeader& h);
// The text: pages of `lines_per_page` - 11 documents with the head, the
// user label at a page change, the totals and the document range.
std::vector<std::string> DZIENWYD_TEKST(const std::vector<StatementDocument>& docs, const StatementHeader& h,
                                        int lines_per_page);

}  // namespace tvx::ledger
