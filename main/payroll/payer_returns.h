// The payer's annual returns of the tax withheld from pay and contracts,
// PIT-4R and PIT-8AR: what they read of the stored cards, contracts and
// persons, their monthly computation with the user's corrections (kept in
// SUMA_MC), the working values the writers and printers read ("Z1A01" ...,
// "Z1301"), and the payer's identity on both.  The monthly tables are the
// run's own (plain values), so two workstations never share them.  No
// screen.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/result.h"
#include "base/value.h"
#include "payroll/persons.h"

namespace tvx::dbf {
class Table;
}

namespace tvx::payroll {

enum ReturnErrorCode : int {
    kErrNoOwners = 1120,      // " Proszę wpisać właścicieli firmy w odpowiedniej funkcji "
    kErrNoSigner = 1121,      // no owner named as the company's NAZWISKO
    kErrNoOfficeCode = 1122,  // "Proszę uzupełnić kod urzędu skarbowego."
};

// ---- what the returns read ---------------------------------------------------------

struct ReturnCard {
    std::string ident;
    int month = 0;
    Decimal DO_WYPLATY, BRUT_RAZEM, WAR_PSUM, PODATEK, ZUS_PODAT;
    std::string DO_PIT4;
    std::array<Decimal, 5> PIT4RC{};  // sections C4 .. C8
};
struct ReturnContract {
    std::string ident;
    Date DATA_WYP;
    std::string TYTUL;
    Decimal PODATEK;
};
// The user's corrections of a month (SUMA_MC): PIT-4R's P4... and PIT-8AR's P8...
struct Corrections {
    Decimal P4IL_POD, P4SUM_ZAL, P4NALZAL33, P4OGRZAL, P4OGRZAL33, P4DODZAL, P4NADZWR, P4PFRON, P4AKTYW, P4ZAL13,
        P4POTRAC, P4WYNAGR;
    Decimal P8ZLECRY, P8ZLECIN, P8POTRAC, P8WYNAGR;
    uint32_t recno = 0;  // the SUMA_MC row; 0 when the month has none
};
struct ReturnData {
    std::vector<ReturnCard> cards;
    std::vector<ReturnContract> contracts;
    std::map<std::string, Person> persons;      // by the five-character person number, with their periods
    std::array<Corrections, 13> corrections{};  // [1] .. [12]
};

// The company's live persons (with their PRAC_HZ periods), cards and
// contracts, and its SUMA_MC corrections.
struct ReturnTables {
    dbf::Table* prac = nullptr;
    dbf::Table* prac_hz = nullptr;
    dbf::Table* etaty = nullptr;
    dbf::Table* umowy = nullptr;
    dbf::Table* suma_mc = nullptr;
};
Result<ReturnData> gather_return_data(const ReturnTables& t, std::string_view company);
// The corrections of the company's SUMA_MC rows.
Result<std::array<Corrections, 13>> read_corrections(dbf::Table& suma_mc, std::string_view company);

// Writes a correction (a P4... or P8... field) into the company's SUMA_MC
// row of the month, adding the row when the month has none.
Status store_correction(dbf::Table& suma_mc, std::string_view company, int month, std::string_view field,
                        const Decimal& value, const RecordLock& lock = {}, const AppendLock& append = {});

// ---- PIT-4R -----------------------------------------------------------------------------

// A month of TABPIT4R: the computed columns and the corrections (U).
struct Pit4Month {
    Decimal ILPOD, NALZAL, NALZAL33, OGRZAL, OGRZAL32, DODZAL, NADZWR, PFRON, AKTYW, ZAL13;
    Decimal ILPODU, NALZALU, NALZAL33U, OGRZALU, OGRZAL32U, DODZALU, NADZWRU, PFRONU, AKTYWU, ZAL13U;
    Decimal WYNAGR;  // the remuneration percentage
};
using Pit4Year = std::array<Pit4Month, 13>;

// The monthly computation: a card takes part in month m when it has
// something to pay, income or tax, or when its employee (not a contract
// worker) was employed in m; a taking card of m counts its employee once;
// a taking card whose DO_PIT4 is m adds its income and tax (and the tax on
// the office's benefits) to m; every card of m adds its C4 .. C8 amounts;
// contracts paid in m add their tax by title ("1" activation, "2"-"4"
// articles 33-35, "8" and "10" nowhere, others article 13).  Then the
// corrections of each month with a SUMA_MC row.
Pit4Year PIT4R_months(const ReturnData& data, int year);
// The working values of the months: Z1A, Z1B, Z2 .. Z13 followed by the
// two-digit month.  Z11 counts the refunds (Z7) with the limited tax and
// the fund's part: max(0, Z3 + Z5 + Z6 - (Z4 + Z7 + Z8)).
Record PIT4R_values(const Pit4Year& y);
// The remuneration the editor stores with a percentage: round(percent / 100 x
// (C.1 + C.2 + C.7 + C.8 + activation + art. 13 - (limited + refunds + fund)), 0).
Decimal PIT4R_remuneration(const Pit4Month& m, const Decimal& percent);

// ---- PIT-8AR ---------------------------------------------------------------------------

struct Pit8Month {
    Decimal ZLECRYCZ, NALZAL, ZLECIN, ZLECINU, POTRAC;
};
using Pit8Year = std::array<Pit8Month, 13>;
// Contracts paid in m: title "8" to ZLECRYCZ, "10" to NALZAL; the
// corrections ZLECIN, ZLECINU and POTRAC.
Pit8Year PIT8AR_months(const ReturnData& data, int year);
// Z1 .. Z6 followed by the two-digit month.
Record PIT8AR_values(const Pit8Year& y);
Decimal PIT8AR_remuneration(const Pit8Month& m, const Decimal& percent);

// ---- the payer ---------------------------------------------------------------------------

// The payer as both returns name it: for a partnership the company with its
// REGON and its tax office, otherwise the owner named in the company's
// NAZWISKO with the owner's birth date and office.  The values P1, P3, P4,
// P4R, P6, P6K, P8, P8N, P8R, P8D, P16 .. P25, ZDEKLNAZWI, ZDEKLIMIE,
// ZDEKLTEL and SPOLKA_.  Errors carry the program's messages.
Result<Record> payer_identity(const Record& firma, dbf::Table& spolka, dbf::Table& urzedy, std::string_view company,
                              int year, int month);

// The title of the tax payment: the NIP without hyphens padded to 14, " N  ",
// a blank, the year's last two digits, "M", the month and the form symbol
// ("PIT4R  " or "PI8AR  ").
std::string payer_payment_title(std::string_view nip, int year, int month, std::string_view symbol);

}  // namespace tvx::payroll
