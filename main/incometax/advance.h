// The owner's income-tax advance on the tax scale or at the linear rate
// (P_DOCHOD_LICZ), in three steps: gather (the ledger's month values from
// OPER, the owner's rows of DANE_MC and SPOLKA), compute (a pure function of
// those inputs and the settings, giving the working lists of twelve months
// in three rows) and store (the advance due into each month's ZALICZKAP).
//
// Rows of every list: 1 the month's own value, 2 January to the month, 3
// January to the last month of the month's quarter.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/result.h"
#include "base/value.h"
#include "incometax/tax_tables.h"

namespace tvx::dbf {
class Table;
}

namespace tvx::incometax {

// A working list: [row 1..3][month 1..12] (index 0 unused).
struct Grid {
    std::array<std::array<Decimal, 13>, 4> v{};
    Decimal& operator()(int row, int month) { return v[static_cast<size_t>(row)][static_cast<size_t>(month)]; }
    const Decimal& operator()(int row, int month) const {
        return v[static_cast<size_t>(row)][static_cast<size_t>(month)];
    }
};

// ---- gathered inputs ------------------------------------------------------

// One month of the company's ledger (live rows, stock-taking rows apart).
struct LedgerMonth {
    Decimal WYR_TOW, USLUGI, ZAKUP, UBOCZNE, WYNAGR_G, WYDATKI;
    // Services with WARTZUS in place of USLUGI on the rows where it is not 0.
    Decimal USLUGI_ZUS;
    // The month's opening (CHR(1) "REM-P") and closing ("■REM-K") stock-taking rows.
    bool opening = false, closing = false;
    Decimal opening_value, closing_value;
};
using LedgerYear = std::array<LedgerMonth, 13>;

// Gathers the company's live OPER rows of the year into months: the table
// is read in an order beginning with DEL+FIRMA ("oper") when it has one,
// else whole.  The table's position is left where the pass ended.
Result<LedgerYear> gather_ledger(dbf::Table& oper, std::string_view company);

// The DANE_MC amounts the computation reads.
// clang-format off
enum class In : int {
    G_PRZYCH1, G_PRZYCH2, G_PRZYCH3, G_PRZYCH4, G_PRZYCH5,
    G_KOSZTY1, G_KOSZTY2, G_KOSZTY3, G_KOSZTY4, G_KOSZTY5,
    N_PRZYCH1, N_PRZYCH2, N_KOSZTY1, N_KOSZTY2,
    RENTALIM, STRATY, STRATY_N, POWODZ, SKLADKI, SKLADKIW, ZDROWIE, ZDROWIEW,
    ORGANY, ZWROT_REN, ZWROT_SWI, REHAB, KOPALINY, DAROWIZ, WYNAGRO, INNE, BUDOWA, UBIEGINW,
    DOCHZWOL, G21, H385, AAA, BBB, INNEODPOD, ZALICZKA,
    PIT5AGOSP, PIT5AGOSK, PIT5ANAJP, PIT5ANAJK, DOCHODZDR, PIT5105, ODSEODMAJ,
    WAR5_WUZ,  // the health contribution for tax, when its month MC_WUZ is not 0
    INWEST11, UBIEGBUD,
    Count
};
// clang-format on
inline constexpr int kInCount = static_cast<int>(In::Count);
// The field name of an input ("G_PRZYCH1" ...).
std::string_view input_field(In in);

// The owner's DANE_MC row of one month.
struct OwnerMonth {
    bool present = false;
    uint32_t recno = 0;
    std::array<Decimal, kInCount> v{};
    std::array<std::string, 5> G_UDZIAL;
    std::array<std::string, 2> N_UDZIAL;
    Decimal ZALICZKAP;  // as stored
    Decimal& operator[](In in) { return v[static_cast<size_t>(in)]; }
    const Decimal& operator[](In in) const { return v[static_cast<size_t>(in)]; }
};
using OwnerMonths = std::array<OwnerMonth, 13>;

// The owner's live DANE_MC rows (IDENT = the owner's record number in five
// characters), by month.  The table's position is not kept.
Result<OwnerMonths> gather_owner_months(dbf::Table& dane_mc, uint32_t owner_recno);
// IDENT of the owner's DANE_MC rows.
std::string owner_ident(uint32_t owner_recno);

// What the computation reads of the owner's SPOLKA row.
struct Owner {
    uint32_t recno = 0;
    std::string NAZ_IMIE, SPOSOB;
    std::array<std::string, 12> UDZIAL;
    Decimal PARAM_KW, PARAM_KW2;
    Date PARAM_KWD;
    std::array<std::string, 5> G_RODZAJ, G_NIP, G_REGON, G_MIEJSC;
    std::array<std::string, 2> N_PRZEDM, N_MIEJSC;
    bool linear() const { return SPOSOB == "L"; }
};
Owner read_owner(const dbf::Table& spolka);

// The company itself as the first line of the other-business table.
struct CompanyLine {
    std::string NIP, NR_REGON, NAZWA, MIEJSC;
};

struct AdvanceSettings {
    int year = 2024;
    int working_month = 1;
    bool quarterly = false;        // FIRMA.PITOKRES "K"
    Decimal PARAM_LIN = 19;        // linear rate, %
    std::string PARAM_KSKW = "N";  // "N": the tax-free amount only in the first bracket's rate
    bool december_closing = true;  // the year-end stock-taking question answered other than "N"
    bool zus_services = false;     // LDOZUS: WARTZUS in place of USLUGI
};

struct AdvanceInput {
    LedgerYear ledger;
    OwnerMonths months;
    Owner owner;
    CompanyLine company;
    std::vector<ScaleRow> scale;  // every row of TAB_DOCH in its order
    AdvanceSettings settings;
};

// ---- the computed lists ------------------------------------------------------

// One line of the other-business table (company, other businesses) or a rental.
struct BusinessLine {
    std::string nip, regon, name, place;
    Decimal share;  // percent
    Decimal revenue, costs, income, loss;
};

struct AdvanceLists {
    Grid A_GOSPRZY, A_GOSKOSZ, A_GOSDOCH, A_GOSSTRA, A_NAJPRZY, A_NAJKOSZ, A_NAJDOCH, A_NAJSTRA;
    Grid A_PK5, A_P50, A_P51, A_P51A, A_P51B, A_PKK7;
    Grid A_WYDATKIM;  // income deductions as deducted (with the zone-exempt income in rows 2, 3)
    Grid A_WYDATKID;  // income deductions other than contributions, housing and investment
    Grid A_SUMEMER;   // social contributions SKLADKI + SKLADKIW
    Grid A_SUMZDRO;   // health contributions ZDROWIE + ZDROWIEW
    Grid A_PK6, A_PK75, A_PK7, A_PPODST, A_PPODSTN, A_PK8, A_PK9, A_SUMZDRO1, A_PK12, A_PK13, A_P888, A_P889;
    Grid A_PREMAN, A_ODSEODMA, A_WARTPRZE, A_ZALIPOD, A_ZALIPODP, A_DOCHZWOL, A_SSE, A_STRATY, A_STRATY_N, A_RENTALIM,
        A_BUDOWA, A_UBIEGINW, A_AAA, A_BBB, A_INNEODPO, A_DOCHODZDR, A_SUMZDRO5;
    // ZALICZKAP of each month (index 1..12) as the store writes it.
    std::array<Decimal, 13> ZALICZKAP{};
    // The row of the filing period: 2 monthly, 3 quarterly.
    int OKRPOD = 2;
    // DZIAL_G: the company and the owner's other businesses that have a
    // kind (up to six lines), for the working month; the rentals P120..P133.
    std::vector<BusinessLine> DZIAL_G;
    std::array<BusinessLine, 2> rentals;
};

// P_DOCHOD_LICZ's computation: the lists of every row and month.
AdvanceLists P_DOCHOD_LICZ(const AdvanceInput& input);

// The quarter (1-4) of a month and the last month of it.
int quarter_of(int month);
int quarter_end(int month);

// ---- storing ----------------------------------------------------------------

// Locks a record of a shared table, waiting as the caller's screen waits;
// without one a single attempt is made (kErrBusy when it is refused).
using RecordLock = std::function<Status(dbf::Table&)>;

// Goes to the record and locks it (the lock, or one attempt); kErrBusy
// when it is refused.
Status lock_for_write(dbf::Table& table, uint32_t recno, const RecordLock& lock);
// The fields (name -> value) written into the record under its lock.
Status write_fields(dbf::Table& table, uint32_t recno, const Record& fields, const RecordLock& lock = {});

// Writes ZALICZKAP into each of the owner's monthly rows whose value
// changed, each under its record lock.
Status store_advances(dbf::Table& dane_mc, const OwnerMonths& months, const AdvanceLists& lists,
                      const RecordLock& lock = {});

// ---- the owner's identity on the statements and forms ----------------------

struct OwnerIdentity {
    std::string P3;        // NIP spaced out in groups 3-3-2-2
    std::string P5;        // tax office: name, street and number, postcode and town (60)
    std::string P6;        // PESEL
    std::string P7;        // surname
    std::string P8, P9;    // first and second name
    std::string P10, P11;  // father's and mother's names
    std::string P12;       // birth date spaced out
    std::string P13;       // birth place
    std::string P15, P15A, P16, P17, P18, P19, P20, P21,
        P22;               // province, county, commune, street, house, flat, town, postcode, post office
    std::string P23, P24;  // country, telephone
};
// The owner's tax office (a URZEDY row); all blank when the owner has none.
struct TaxOffice {
    std::string URZAD, ULICA, NR_DOMU, KOD_POCZT, MIEJSC_US, BANK, KONTODOCH;
};
// The URZEDY row of that record number; a blank office for 0 or a record
// that is not there.
Result<TaxOffice> read_office(dbf::Table& urzedy, uint32_t recno);
// The identity of the SPOLKA row's owner.
OwnerIdentity owner_identity(const dbf::Table& spolka, const TaxOffice& office);

// The tax-office text P5: name, ",", street and number, ",", postcode and
// town, cut to 60 characters.
std::string office_text(std::string_view name, std::string_view street, std::string_view house,
                        std::string_view postcode, std::string_view town);

}  // namespace tvx::incometax

namespace tvx::incometax {

// The payment title of an owner's tax transfer: the NIP without hyphens
// padded to 14, " N  ", a blank, the year's last two digits and the period
// ("M" + month, "K" + quarter, "R" for the year: two digits and two blanks,
// or four blanks after "R"), then the form symbol padded to 8.
enum class TitlePeriod { Month, Quarter, Year };
std::string payment_title(std::string_view nip, int year, TitlePeriod period, int number, std::string_view symbol);

}  // namespace tvx::incometax
