// The company's fiscal cash registers (KASAFISK) and the record of goods
// returned and complaints accepted on their receipts (EWIDZWR), without a
// screen: the catalogue's rows, the month's returns of a register, the VAT
// proposal of a return, and the summary the returns screen shows.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/month.h"
#include "base/result.h"
#include "base/value.h"
#include "ledger/books.h"
#include "ledger/rates_shown.h"

namespace tvx::ledger {

inline constexpr std::string_view kNoRegisters = "Brak zdefiniowanych kas fiskalnych";
inline constexpr std::string_view kRegisterHasReturns = "Nie można usunąć tej kasy. Kasa posiada wpisy.";

struct CashRegister {
    int32_t id = 0;
    std::string NAZWA, NUMER, AKTYWNY = "T", OPIS;
};
// KASYFISKALNEPOBIERZLISTE: the company's active registers as records
// "id", "nazwa", "opis", "numer".
Result<List> KASYFISKALNEPOBIERZLISTE(Books& books);
// A register written (recno 0: appended for the company); its record number.
Result<uint32_t> save_register(Books& books, const CashRegister& r, uint32_t recno);
// True when the register has a return row of any month.
Result<bool> register_has_returns(Books& books, int32_t id);
// The register removed; refused (kRegisterHasReturns) while it has returns.
Status remove_register(Books& books, uint32_t recno);

// The VAT held in a gross amount at a rate: gross x rate / (100 + rate),
// rounded once to the grosz, half away from zero.
Decimal return_vat(const Decimal& gross, const Decimal& rate);

// An amount as the program's FPIC picture shows it (blank for 0).
std::string fpic(const Decimal& amount);

// One return: gross and VAT per rate A-D, gross at 0 % (E).
struct ReturnRow {
    std::string DZIEN;  // " 1" ... "31"
    Date DATASP;
    std::string NRDOK, TOWAR, CALOSC, UWAGI;
    std::array<Decimal, 4> BRUT, VAT;
    Decimal BRUTE;
    Decimal gross() const { return BRUT[0] + BRUT[1] + BRUT[2] + BRUT[3] + BRUTE; }
    Decimal vat() const { return VAT[0] + VAT[1] + VAT[2] + VAT[3]; }
};
ReturnRow return_row(const dbf::Table& ewidzwr);
// A return written for the register and the working month (recno 0: new).
Result<uint32_t> save_return(Books& books, int32_t register_id, const ReturnRow& r, uint32_t recno);
Status remove_return(Books& books, uint32_t recno);
// The key prefix of a register's month in EWIDZWR's order.
std::string returns_prefix(std::string_view company, int32_t register_id, Month month);

// EWIDENCJAZWROTOWPARAGONOWDANE: the month's returns of the register as
// records "dzien" (number), "nrdok", "datasp", "towar", "calosc", "bruta" ...
// "brute", "uwagi", "datazwr" (the working year, the row's month and day).
Result<List> EWIDENCJAZWROTOWPARAGONOWDANE(Books& books, int32_t register_id);

// Which of the rates A to D the returns printout shows (ledger/rates_shown.h):
// those in force in the month and any whose slot holds an amount in `rows`
// (the records of EWIDENCJAZWROTOWPARAGONOWDANE).
RatesShown returns_rates_shown(const List& rows, const std::array<int, 4>& rates);
// The same for the one return the screen shows.
RatesShown returns_rates_shown(const ReturnRow& row, const std::array<int, 4>& rates);
// EWIDENCJAZWROTOWPARAGONOWINFO: the summary of the month's returns and,
// for each month of their sale dates in date order, of those sold then.
// `rates` are the rates A-D of the working month's first day.
std::string EWIDENCJAZWROTOWPARAGONOWINFO(const std::vector<ReturnRow>& rows, const CashRegister& cash, Month month,
                                          std::string_view year, const std::array<int, 4>& rates);

}  // namespace tvx::ledger
