// The wide text printouts of the registers and the ledger, without a
// screen: REJZST, REJZPZ, REJZS, REJSZUE (purchases), REJS, REJSKNEW
// (sales), RIZUZI13 (the ledger) and SPIGIEL (invoice lines by contractor).
// Each makes its full-width lines for one pass; on the printer the screen
// prints the same lines in two halves, columns 1-130 and the rest.  The
// lines are grouped into pages of their own with the page heading, the
// closing box line and the user label.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/month.h"
#include "base/result.h"
#include "base/value.h"
#include "books/registers.h"
#include "ledger/books.h"

namespace tvx::books {

// A wide member: its routine name (the print settings' file), its width,
// and the heading lines it takes from a page (n of "lines per page - n").
struct WideMember {
    std::string routine;
    int width = 0;
    int heading = 0;
};
inline const WideMember kREJZST{"REJZST", 252, 11}, kREJZPZ{"REJZPZ", 253, 13}, kREJZS{"REJZS", 260, 12},
    kREJSZUE{"REJSZUE", 259, 8}, kREJS{"REJS", 260, 11}, kREJSKNEW{"REJSKNEW", 245, 12}, kRIZUZI13{"RIZUZI13", 260, 18},
    kSPIGIEL{"SPIGIEL", 177, 0};
// The member of a register printout of the monthly menu (1, 2, 3, 7, 5, 6).
const WideMember& register_member(int menu_item);

// What the headings name.
struct WideHeader {
    std::string symbol, description;  // the register (I option) and its catalogue description
    std::string company;              // the company line
    std::string user_label;
    Month month = Month(1);
    std::string year;
    Decimal structure;                      // the purchases' sales structure
    std::array<int, 4> rates{23, 8, 5, 0};  // the rates A-D of the month's first day
};

// The structure of the month's sales or purchases by rate group: each
// group's share of the sum of all groups in percent, rounded to 2
// decimals; a difference from 100 goes to the first share that is not 0
// (the groups in the order given); a month that sums to 0 shows all 0.
std::vector<Decimal> structure_shares(const std::vector<Decimal>& groups);

// A register member's lines over the rows of its data hash (Part of the
// register printouts: the same rows the templates print).  `data` is the
// hash of REJVAT_ZAK_DANE (items 1, 2, 3, 7) or REJVAT_SP_DANE (5, 6).
std::vector<std::string> register_lines(int menu_item, const Record& data, const RegisterOptions& options,
                                        const WideHeader& header, int lines_per_page);

// The ledger rows of the month (k1 ... k17 and the summing k7s ...).
Result<List> ledger_rows(ledger::Books& books, Month month);
std::vector<std::string> RIZUZI13_lines(const List& rows, const WideHeader& header, int lines_per_page);

// SPIGIEL: the invoice lines of FAKTURY/POZYCJE in a date range and a
// contractor range (name + address from / to).
struct InvoiceRange {
    Date from, to;
    std::string first, last;  // contractors, 40 capitals; "" and all "Z" for all
};
inline constexpr std::string_view kBadRange = " Nieprawidłowy zakres ";
// The quantity as SPIGIEL prints it: up to three decimals, trailing zeros
// and a bare point dropped, blank for 0.
std::string quantity_text(const Decimal& quantity);
Result<std::vector<std::string>> SPIGIEL_lines(ledger::Books& books, const InvoiceRange& range,
                                               std::string_view user_label);

}  // namespace tvx::books
