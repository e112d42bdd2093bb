// The salary transfers of a month (PRZELPRA): the transfer parts of the
// pay cards with each employee's bank and account (the rows of ROBPRZEL,
// kept in memory for the run), their two orders, the collective order of
// one bank, and the printouts PRZELLIS "L" (the list of transfers) and "Z"
// (the bank's collective debit note).  No screen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/decimal.h"
#include "base/month.h"
#include "base/result.h"
#include "base/value.h"

namespace tvx::dbf {
class Table;
}

namespace tvx::payroll {

struct TransferRow {
    std::string NAZWISKO, IMIE1, IMIE2, ADRES, POCZTA, BANK, NRKONTA;  // trimmed
    Decimal DO_WYPLATY, PRZEL_NAKO;
    // The names joined by single blanks.
    std::string names() const;
    // The bank code: characters 4 to 11 of the account.
    std::string bank_code() const;
};

struct TransferGathering {
    bool any_card = false;          // the month has cards at all
    std::vector<TransferRow> rows;  // the cards with a transfer part above 0
};
Result<TransferGathering> gather_transfers(dbf::Table& etaty, dbf::Table& prac, std::string_view company, Month month);

// Name order, or bank code then name order.
void sort_transfers(std::vector<TransferRow>& rows, bool by_bank);
// The rows of one bank code.
std::vector<TransferRow> rows_of_bank(const std::vector<TransferRow>& rows, std::string_view code);
// An account as the printouts show it: without its check digits (two leading
// blanks) from its fourth character followed by three blanks.
std::string account_shown(std::string_view account);
// The collective order of one bank: "Wynagrodzenia wg załączonej listy
// zbiorczej", the bank of the row, account "   " + the code, the sum.
TransferRow collective_order(const std::vector<TransferRow>& rows, const TransferRow& of);

// The payer of the orders from the company's FIRMA row.
struct TransferPayer {
    std::string NAZWA, ADRES, MIEJSCE, BANK, KONTO;
};
TransferPayer transfer_payer(const Record& firma);

// PRZELLIS("L") and PRZELLIS("Z"); empty when there are no rows.
std::vector<std::string> PRZELLIS_L(const std::vector<TransferRow>& rows, std::string_view symbol, Month month,
                                    std::string_view year, std::string_view user);
std::vector<std::string> PRZELLIS_Z(const std::vector<TransferRow>& rows, const TransferPayer& payer);

}  // namespace tvx::payroll
