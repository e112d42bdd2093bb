// The VAT return without a screen: the period of a return kind, the inputs
// kept per company-month in SUMA_MC, the rows of the sales and purchase
// registers as the return reads them, the sums and boxes of the period,
// the declaration records the writers and printers take, the identity of
// the taxpayer, and the stored effects (inputs, section F flags, the
// deduction ratio, the carry-over), each written under its record lock.
//
// The boxes are a function of the rows and the stored inputs: the screen
// (and a test) gathers both and calls `compute_return`.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/result.h"
#include "base/value.h"
#include "vat/vat_slots.h"

namespace tvx::dbf {
class Table;
}

namespace tvx::vat {

enum ReturnErrorCode : int {
    kErrReturnTable = 811,   // a table of the return could not be read or written
    kErrReturnBusy = 812,    // a record of the return is locked by another workstation
    kErrReturnOwner = 813,   // the company has no owner
    kErrReturnOffice = 814,  // no tax office, or one without its code
    kErrReturnSigner = 815,  // the owner named in the company record is missing
    kErrReturnRefund = 816,  // the refund to the bank account exceeds the excess
};

inline constexpr std::string_view kMsgNoOwners = "Proszę wpisać właścicieli firmy w odpowiedniej opcji";
inline constexpr std::string_view kMsgNoOffice =
    "Brak kodu urzędu.;Proszę uzupełnić lub wybrać odpowiedni urząd skarbowy";
inline constexpr std::string_view kMsgNoSigner =
    "Proszę wybrać nazwisko pełnomocnika lub właściciela w informacji o firmie.";

// Locks a record of a shared table, waiting as the caller's screen waits;
// without one a single attempt is made (kErrReturnBusy when refused).
using RecordLock = std::function<Status(dbf::Table&)>;

// ---- the period ---------------------------------------------------------------

// "7K" and "7D" are returns of a quarter; "7 ", "8 ", "9M" of a month.
bool quarterly_kind(std::string_view kind);
bool monthly_kind(std::string_view kind);  // "7 ", "8 ", "9M"

struct ReturnPeriod {
    int first = 1;   // KWAPOCZ
    int last = 1;    // KWAKON
    int number = 1;  // the month, or KWARTA for a quarter
    bool quarterly = false;
};
ReturnPeriod return_period(std::string_view kind, int month);
// The period's first month after this one: 0 when the year ends with it.
int next_period_month(const ReturnPeriod& p);

// ---- the inputs of a company-month (SUMA_MC) -------------------------------------

struct MonthInputs {
    Decimal VAT760, VATART129, VAT740, KASA_ODL, VAT762, VATNADKWA, VATZALMIE, KASA_ZWR, VAT759;
    Decimal ZWRRAVAT, ZWR25DNI, ZWR60DNI, ZWR180DNI, ZWRPODKW;
    std::string ZWRKONTO, ZWRPODAT, ZWRPODRD;
    std::string F1, F2, F3, F4, F5;
    Decimal LICZ_MIES, MIES6OPOD, MIES6OGOL;
};
// The current record of SUMA_MC.
MonthInputs read_month_inputs(const dbf::Table& suma_mc);

// ---- register rows -------------------------------------------------------------

// The slots' nets and tax by slot_index (vat_slots.h); a slot without a tax
// field keeps 0.
struct SalesRow {
    std::array<Decimal, kSlotCount> net{}, tax{};
    Decimal KOL36, KOL37, KOL38, KOL39;
    std::string EXPORT, UE, KOREKTA, SEK_CV7, RODZDOW, PROCEDUR;
};
// The same with each slot's kind and deduction; the sales not subject to
// the tax here have no slot in a purchase.
struct PurchaseRow {
    std::array<Decimal, kSlotCount> net{}, tax{};
    std::array<std::string, kSlotCount> SP, ZOM;
    std::string RACH, SEK_CV7, OPCJE, KOREKTA, UE;
    Decimal PALIWA, POJAZDY, KOL47, KOL48, KOL49, KOL50;
};
SalesRow read_sales_row(const dbf::Table& rejs);
PurchaseRow read_purchase_row(const dbf::Table& rejz);

// ---- the computation -----------------------------------------------------------

struct ReturnSettings {
    std::string kind = "7 ";      // ZVATFORDR
    Decimal ratio;                // FIRMA.STRUSPROB, whole percent
    bool vehicle_halves = false;  // the ledger setting PARAM_KS5D is "2"
};

// The sums of the period's SUMA_MC records (in month order).
struct PeriodTotals {
    Decimal carry;  // VAT760 of the first month
    Decimal VAT759, VAT740, VATART129, VAT762, KASA_ODL, KASA_ZWR, ZWR25DNI, ZWR60DNI, ZWR180DNI, VATZALMIE, VATNADKWA;
    Decimal MIES6OPOD, MIES6OGOL, LICZ_MIES;  // of the last record
};
PeriodTotals period_totals(const std::vector<MonthInputs>& months);

// Every box and working value of the return, whole złoty where the return
// has a box for it; the sales boxes of the slots are the figures the slot
// table names (vat_slots.h).
struct ReturnFigures : SaleFigures, ReverseChargeFigures {
    Decimal P67ART129;
    Decimal SEK_CV7NET, SEK_CV7VAT, PP12, ART111U6, ZNOWYTRAN, ZKOL39, K_68, K_69;
    Decimal P45DEK, P46DEK, P49DEK, P50DEK;
    Decimal ZKOREKST, ZKOREKPOZ, ART89B1, ART89B4;
    Decimal PALIWA, POJAZDY;
    Decimal P75, P76, P79;
    Decimal carry, stock_tax;
    Decimal P98A, waived, P98B, P98DOZAP, P98ROZN, WARTPRZEK;
    Decimal P99A, P99, P99C, P99ABC, P99AB, P99B, P99D;
    Decimal advances, overpayment;  // VATZALMIE and VATNADKWA of the period ("7D")
    bool LSPLITPAYMENT = false;
};

// The sums of the rows, added one by one, and the boxes made of them.
class ReturnSums {
public:
    explicit ReturnSums(ReturnSettings settings) : m_settings(std::move(settings)) {}
    void add(const SalesRow& row);
    void add(const PurchaseRow& row);
    ReturnFigures figures(const PeriodTotals& totals) const;

private:
    ReturnSettings m_settings;
    ReturnFigures m_raw;  // the sums of the rows before rounding, the reverse charge's among them
    Decimal m_P45, m_P46, m_P47, m_P48, m_P49, m_P50, m_P51, m_P52, m_P49_50P, m_P51_50P;
};

ReturnFigures compute_return(const ReturnSettings& settings, const std::vector<SalesRow>& sales,
                             const std::vector<PurchaseRow>& purchases, const PeriodTotals& totals);
// The same over the company's tables: the period's SUMA_MC records and the
// live rows of REJS and REJZ.  The screen calls it once its dialogs have
// stored the inputs.
Result<ReturnFigures> compute_return(const ReturnSettings& settings, dbf::Table& suma_mc, dbf::Table& rejs,
                                     dbf::Table& rejz, std::string_view company_key, const ReturnPeriod& period);

// The refund to the bank account may not exceed the excess: the refusal
// naming the dialog's field and the excess, checked before anything is
// carried or handed on.
Status check_refund(const ReturnFigures& f);

// ---- identity -----------------------------------------------------------------

struct ReturnIdentity {
    bool legal = false;  // FIRMA.SPOLKA
    std::string P4;      // NIP
    std::string P6;      // the office: name, street, town (60)
    std::string P6A;     // KODURZEDU
    std::string P8, P8N, P8I, P8NI, P8P, P11;
    Date P11D;
    std::string surname, first_name;
    // Address P16 .. P26: country, voivodeship, county, commune, street,
    // house, flat, town, postcode, post office, telephone.
    std::string P16, P17, P18, P19, P20, P21, P22, P23, P24, P25, P26;
};
// What a form cannot do without: the return needs both; the EU lists take
// an empty office code and leave a missing owner's names empty.
struct IdentityNeeds {
    bool office = true;
    bool owner = true;
};
// Step 9 of the return: the FIRMA row (upper-case field names), the owner
// table and the tax offices.  The errors carry the program's messages.
Result<ReturnIdentity> return_identity(const Record& firma, dbf::Table& spolka, dbf::Table& urzedy,
                                       std::string_view company_key, IdentityNeeds needs = {});
// Whether the company has a live owner (step 4).
Result<bool> has_owner(dbf::Table& spolka, std::string_view company_key);

// The identity under the working values' names every VAT form reads:
// SPOLKA_, P4, P5B (the year), P6, P6A, P8, P8N, P8I, P8NI, P8P, P11, P11D,
// P16 .. P26.
void identity_values(Record& values, const ReturnIdentity& id, std::string_view year);

// ---- the records ---------------------------------------------------------------

// What the records take besides the figures: the dialog's choices.
struct ReturnChoices {
    std::string KORDEK = "D";
    MonthInputs inputs;  // the current month's inputs (refund term, credit, flags)
};

// The JPK_V7 declaration part.
Record JPK_V7_DANEDEK(const ReturnFigures& f, const ReturnIdentity& id, const ReturnChoices& c, std::string_view kind,
                      const ReturnPeriod& period, std::string_view year);
Record VAT8_DANEDEK(const ReturnFigures& f);
Record VAT9M_DANEDEK(const ReturnFigures& f);

// The working values the writers and printers read by name: identity,
// P5A, P5B, P29, KORDEK, TRESC_KOREKTY_VAT7, LSPLITPAYMENT, P98TAKNIE,
// P98DOPRZE, WARTPRZEK, the signer and e-mail, and every figure under its
// name (P61, P75, P98B ...); for the VAT-7 forms also the groups as
// P65DEK<g>/P65VDEK<g> (UE, IT, US, USU, WE), the carry-over PP8, the
// waived tax PP13, the advances ZVATZALMIE and ZVATNADKWA, the refund
// ZZWRRAVAT and the month's flags ZF2 to ZF5.
struct Signer {
    std::string ZDEKLNAZWI, ZDEKLIMIE, ZDEKLTEL, ZADREMAIL;
};
Record working_values(const ReturnFigures& f, const ReturnIdentity& id, const ReturnChoices& c,
                      const ReturnPeriod& period, std::string_view year, const Signer& signer,
                      std::string_view justification, std::string_view P98TAKNIE, const Decimal& P98DOPRZE);

// ---- stored effects -----------------------------------------------------------------

// The inputs of the dialog into the month's record, and VAT760 into the
// period's first month when that is another record; with the credit flag
// not "T" the credited amount is 0 and its kind blank.  Each record under
// its lock.
Status store_month_inputs(dbf::Table& suma_mc, std::string_view company_key, int month, int first_month,
                          const MonthInputs& inputs, bool with_refund_terms, const RecordLock& lock = {});
// The section F flags of the month.
Status store_flags(dbf::Table& suma_mc, std::string_view company_key, int month, const MonthInputs& inputs,
                   const RecordLock& lock = {});
// FIRMA.STRUSPROB of the company record `recno` (STRUSPRWY, ROKOPOD and
// ROKOGOL written back unchanged).
Status store_ratio(dbf::Table& firma, uint32_t recno, const Decimal& ratio, const RecordLock& lock = {});
// The carry-over into the next period's first month: P_62, never
// negative; nothing after December or the fourth quarter.
Status store_carry_over(dbf::Table& suma_mc, std::string_view company_key, const ReturnPeriod& period,
                        const ReturnFigures& f, const RecordLock& lock = {});

// ---- gathering ------------------------------------------------------------------------

// The period's SUMA_MC records of the company, in month order (months
// without a record are left out).
Result<std::vector<MonthInputs>> read_period_inputs(dbf::Table& suma_mc, std::string_view company_key,
                                                    const ReturnPeriod& period);
// The inputs a return of `month` starts from: the month's record (empty
// without one), with the carry-over VAT760 of the period's first month and
// the count of months LICZ_MIES never below the month before's.
Result<MonthInputs> read_return_inputs(dbf::Table& suma_mc, std::string_view company_key, int month,
                                       const ReturnPeriod& period);
// The period's live register rows of the company, added to `sums`
// (REJS and REJZ with their first index, "del+firma+mc...").
Status add_period_rows(ReturnSums& sums, dbf::Table& rejs, dbf::Table& rejz, std::string_view company_key,
                       const ReturnPeriod& period);

// The VAT-ZD attachment of a company-month from the live rows of VAT7ZD
// with a NIP, a name and a positive base: "rob", "PB", "P_10", "P_11".
Result<Record> VAT_ZD_WCZYTAJ(dbf::Table& vat7zd, std::string_view company_key, int month);

}  // namespace tvx::vat
