// The company's catalogues of business-event descriptions (TRESC) and of
// VAT registers (KAT_SPR, KAT_ZAK), and the internal vouchers (DOWEW),
// without a screen: saving and removing a row with its checks, the values
// the screens show, stamping a voucher set and the voucher's printout data.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/result.h"
#include "base/value.h"
#include "dbf/dbf.h"
#include "ledger/books.h"

namespace tvx::ledger {

inline constexpr std::string_view kMsgDescriptionExists = " Takie zdarzenie już istnieje ";
inline constexpr std::string_view kMsgRegisterExists = "Taki rejestr już istnieje";

// RODZAJ2STR: "Sprzedaż  ", "Zakup     ", "Oba (z/s) " or 10 blanks.
std::string RODZAJ2STR(std::string_view kind);
// WV14_4_KOL: the default columns a description of `kind` may carry
// ("S", "Z", "O"); none for a purchase in a flat-rate company.
std::vector<std::string> WV14_4_KOL(std::string_view kind, bool flat_rate);
// "Wpisz: 7, 8": the column field's hint.
std::string column_hint(std::string_view kind, bool flat_rate);
// The catalogue's options column: for a purchase description "Paliwo (" +
// digit + "0%)" ("5" for "P"), for a sales one the first 17 characters of
// its GTU marks.
std::string description_options_label(std::string_view kind, std::string_view options);
// The register catalogue's options column: "Paliwo 100%", "Paliwo 20%",
// "Paliwo 70%" for a purchase register, the GTU marks for a sales one.
std::string register_options_label(bool sales, std::string_view options);

// ---------------------------------------------------------------- descriptions

struct DescriptionRow {
    std::string TRESC;
    Decimal STAN;
    std::string RODZAJ = "O";
    std::string OPCJE, KOLUMNA, PROCEDUR, RODZDOW, SEK_CV7;
};
DescriptionRow description_row(const dbf::Table& tresc);
// The row with its kind set to `kind`: "O" clears the options; a stored
// row (`stored` the kind it had) whose kind changes loses its options,
// document type, procedures, column and VAT-return marks.
DescriptionRow with_kind(DescriptionRow row, std::string_view kind, std::string_view stored);
// True when saving `text` as the row `own_recno` (0 for a new row) would
// take another row's postings: the shared matching routine finds another
// row for the text, or (for a text longer than what documents copy) finds
// another row for its first 30 characters by their beginning only.
Result<bool> description_taken(Books& books, std::string_view text, uint32_t own_recno);
// Saves a description: a new one (`recno` 0) with the company key, else the
// row `recno`.  An empty text, a text taken, a kind or a column outside
// the allowed ones are refused (kErrInvalid with the screen's message).
Result<uint32_t> TRESC_ZAPISZ(Books& books, const DescriptionRow& row, uint32_t recno, bool flat_rate);
// Removes a description (DEL "-" and the delete mark).
Status TRESC_USUN(Books& books, uint32_t recno);

// ---------------------------------------------------------------- registers

struct RegisterRow {
    std::string SYMB_REJ, OPIS, OPCJE, KOLUMNA, PROCEDUR, RODZDOW, SEK_CV7;
};
RegisterRow register_row(const dbf::Table& catalogue);
// True when another live row of the company has the symbol.
Result<bool> register_symbol_taken(dbf::Table& catalogue, std::string_view company, std::string_view symbol,
                                   uint32_t own_recno);
// Saves a register of "KAT_SPR" or "KAT_ZAK": an empty or taken symbol, an
// option or column outside the allowed ones are refused.
Result<uint32_t> KAT_REJ_ZAPISZ(Books& books, std::string_view table, const RegisterRow& row, uint32_t recno,
                                bool flat_rate);
Status KAT_REJ_USUN(Books& books, std::string_view table, uint32_t recno);

// ---------------------------------------------------------------- internal vouchers

struct VoucherLine {
    std::string ZESTAW, NRKOL, OPIS;
    Decimal WARTOSC;
    Date DATA;
    std::string NRDOK;
    bool DRUKOWAC = true;
};
VoucherLine voucher_line(const dbf::Table& dowew);
// Saves a line: a new one (`recno` 0) has no date and number and prints;
// a stored one keeps its date, number and print flag.
Result<uint32_t> DOWEW_ZAPISZ(Books& books, const VoucherLine& line, uint32_t recno);
Status DOWEW_USUN(Books& books, uint32_t recno);
// D: the line's print flag turned over under its record lock.
Status DOWEW_DRUKOWAC(Books& books, uint32_t recno);

// The lines of a set of the company in the table's order; `printable` only
// those with the print flag.
Result<std::vector<VoucherLine>> voucher_set(Books& books, std::string_view set, bool printable);
// Stamps the number and date onto the set's printable lines (other sets
// and unprinted lines keep theirs); one transaction.  Returns the count.
Result<int> DOWEWW_STEMPLUJ(Books& books, std::string_view set, std::string_view number, const Date& date);

struct Voucher {
    std::string company, place;      // FIRMA.NAZWA and MIEJSC
    std::string user;                // the user label (CODE())
    std::string number;              // NRDOK as entered
    Date date;                       // the date entered in the box
    std::vector<VoucherLine> lines;  // the printable lines
    Decimal total() const;
};
// The graphic voucher's values: "uzytkownik", "firma", "miejsc", "nrdok",
// "data", "pozycje" (each line's "opis" trimmed and "wartosc").
Record voucher_graphic_data(const Voucher& v);
// The text voucher, 119 columns wide.
std::vector<std::string> voucher_text(const Voucher& v);

}  // namespace tvx::ledger
