// Fixed assets: the cards of KARTST, their depreciation plans in AMORT (one
// row per asset and year) and their value changes in KARTSTMO, with every
// change of them as a screenless operation.  Each operation is one
// transaction of the ledger's Posting: a refusal or a failed write leaves
// card, plan and changes as they were.  The screens in ui/ fill a Card or a
// ValueChange and call these.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/month.h"
#include "base/result.h"
#include "base/value.h"
#include "ledger/books.h"

namespace tvx::dbf {
class Table;
}

namespace tvx::assets {

// ---- cards -------------------------------------------------------------------

// A KARTST row as the card entry knows it.
struct Card {
    int REC_NO = 0;  // the asset's key; 0 until the card is written
    std::string NREWID, NAZWA, OPIS, KRST, DOWOD_ZAK, ZRODLO, NR_OT, NR_LT;
    Date DATA_ZAK, DATA_LIK, DATA_SPRZ;
    Decimal WARTOSC, WART_ULG, STAWKA, WSPDEG = 1, VATZAKUP, VATODLI;
    int VATKOROKR = 1;
    std::string WLASNOSC = "W", PRZEZNACZ = "P", SPOSOB = "L", VATSPRZ = " ";

    // The defaults of a new card bought on `today`.
    static Card fresh(const Date& today);
    // The current row of a KARTST table.
    static Card of(const dbf::Table& kartst);
    // ' ' active, 'L' liquidated (DATA_LIK only), 'Z' sold (both dates).
    char disposal() const;
    bool disposed() const { return !DATA_LIK.empty() || !DATA_SPRZ.empty(); }
    // The key of the asset's plan and change rows: STR(REC_NO, 5).
    std::string IDENT() const;
};

// The fields of the card entry, in its order, for the checks below.
// clang-format off
enum class CardField {
    DATA_ZAK, NREWID, NAZWA, KRST, STAWKA, OPIS, NR_OT, DOWOD_ZAK, WARTOSC, WART_ULG, ZRODLO, WLASNOSC,
    PRZEZNACZ, SPOSOB, WSPDEG, VATZAKUP, VATODLI, VATKOROKR, DISPOSAL, DATA_SPRZ, VATSPRZ, DATA_LIK, NR_LT
};
// clang-format on
// The check of one field of the entry: empty name, negative rate, value not
// above 0, relief outside 0 to the value, deducted VAT above the purchase
// VAT, factor outside 0.01 to 9.99, unknown letters, correction period other
// than 1, 5, 10, an empty disposal date.  `disposal` is the entry's disposal
// kind (" ", "L", "Z").  kErrInvalid with the reason when refused.
Status check_card_field(CardField field, const Card& card, std::string_view disposal = " ");
// Every check of a new card (is_new) or of a changed one.
Status check_card(const Card& card, bool is_new);

// The hints of the coded fields, as row 24 shows them.
inline constexpr std::string_view kHintWlasnosc = "Wpisz: W - środek własny   lub   O - środek obcy";
inline constexpr std::string_view kHintPrzeznacz = "Wpisz: P - środek produkcyjny   lub   N - środek nieprodukcyjny";
inline constexpr std::string_view kHintSposob = "Wpisz: L - liniowo lub D - degresywnie lub J - jednorazowo";
inline constexpr std::string_view kHintZbycie = "Pozostaw puste lub wpisz: Z - zbycie   lub   L - likwidacja";
inline constexpr std::string_view kHintOkres =
    "Wpisz: 1 - srodki o wart<15000PLN, 10 - dla nieruchomosci, 5 - dla innych ST";
inline constexpr std::string_view kHintVatSprz = "Wpisz: O - opodatkowany lub Z - zwolniony";
// The rest of the word a coded letter stands for ("łasny" after "W"), or "".
std::string coded_word(CardField field, std::string_view letter);

// ---- the depreciation plan ---------------------------------------------------

// An AMORT row.
struct PlanRow {
    int ROK = 0;
    Decimal WART_POCZ, PRZEL = 1, WART_MOD, WART_AKT, UMORZ_AKT, STAWKA, WSPDEG, LINIOWO, DEGRES;
    std::array<Decimal, 12> MC{};
    Decimal ODPIS_ROK, ODPIS_SUM;

    static PlanRow of(const dbf::Table& amort);
};

// Where a plan (or the rest of one) starts and with what.  Every path that
// plans fills one of these by its own rules and calls plan().
struct PlanStart {
    int year = 0;         // the first row's year
    int month = 1;        // its first planned month (13: only the kept months)
    Decimal opening;      // WART_POCZ of the first row
    Decimal factor = 1;   // PRZEL
    Decimal changes;      // WART_MOD
    Decimal accumulated;  // UMORZ_AKT stored in the first row
    // The first row's months before `month`, which stay as they are.
    std::array<Decimal, 12> kept{};
    char method = 'L';       // SPOSOB: "L", "D" or "J"
    Decimal rate;            // STAWKA
    Decimal degressive = 1;  // WSPDEG
    // A new card's purchase month: the relief amount instead of a write-off.
    std::optional<Decimal> relief;
    // The first row's monthly amount instead of the method's.
    std::optional<Decimal> monthly;
};

// The monthly amount of the method from the yearly straight-line (L) and
// degressive (D) amounts: "L" round(L/12); "D" round(L/12) when L >= D, else
// round(D/12); "J" the opening value.
Decimal monthly_amount(char method, const Decimal& L, const Decimal& D, const Decimal& opening);

// The plan from the start to the month after the value is written off: the
// rows with WART_POCZ ... ODPIS_SUM, the first for start.year.  A plan whose
// monthly amount can never write the value off is kErrEndless, one past
// the year 9999 kErrPastYear9999.
Result<std::vector<PlanRow>> plan(const PlanStart& start);
// The plan of a new card (rate above 0).
PlanStart new_card_plan(const Card& card);

// ---- tables and operations ---------------------------------------------------

// Progress lines of the plan writers ("Dopisuję rok 2025"), for row 24.
using Progress = std::function<void(std::string_view line)>;

// Opens KARTSTMO, AMORT and KARTST in the books' workspace (shared, their
// index files in the dictionary's order).
Status open_asset_tables(ledger::Books& books);

// The company's live cards in purchase-date order, the record numbers of
// those the filter passes (all without one).
Result<std::vector<uint32_t>> card_list(ledger::Books& books, const Record* filter = nullptr);
// The card of a KARTST record; kErrNoCard when it is not a live card.
Result<Card> read_card(ledger::Books& books, uint32_t recno);
// The KARTST record of an asset key, 0 when there is none.
Result<uint32_t> card_recno(ledger::Books& books, int rec_no);

// A new card: under the whole-table lock the next REC_NO, then its plan
// (rate above 0), then its fields.  Sets card.REC_NO; returns the record.
Result<uint32_t> card_add(ledger::Books& books, Card& card, const Progress& progress = {});
// A changed card (the fields the change entry offers).  A sale sets
// DATA_LIK to DATA_SPRZ; a disposal trims the plan row of its year after its
// month and deletes the later rows.  A card disposed already is kErrDisposed.
Status card_change(ledger::Books& books, uint32_t recno, const Card& card);
// Deletes the card with every plan row and value change of the asset.
Status card_delete(ledger::Books& books, uint32_t recno);

// The asset's plan rows in year order.
Result<std::vector<PlanRow>> plan_rows(ledger::Books& books, std::string_view ident);

// A KARTSTMO row.
struct ValueChange {
    uint32_t recno = 0;
    Date DATA_MOD;
    Decimal WART_MOD;
    std::string OPIS_MOD;
};
// The asset's value changes in date order.
Result<std::vector<ValueChange>> value_changes(ledger::Books& books, std::string_view ident);

// The first plan month of a year: the purchase month in the purchase year,
// else January.
int first_plan_month(const Card& card, int year);
// Revaluation: the year's factor (not 0), the year and every later year
// recomputed.  kErrChronology when the asset has a value change dated in the
// year or later, kErrNoPlanYear without a row of the year.
Status TABAM_factor(ledger::Books& books, uint32_t card, int year, const Decimal& factor,
                    const Progress& progress = {});
// A month's amount: the months before it kept, it and the later months of
// the year get the amount until the value is written off, later years go
// back to the method amount.
Status TABAM_month(ledger::Books& books, uint32_t card, int year, int month, const Decimal& amount,
                   const Progress& progress = {});

// Value changes, each with its plan recomputed by MODYST.  A new change
// must be later than every change of the asset and not before its purchase
// date; a changed one must not fall on or before another; only the latest
// may be changed or deleted.
Status value_change_add(ledger::Books& books, uint32_t card, const ValueChange& change, const Progress& progress = {});
Status value_change_modify(ledger::Books& books, uint32_t card, uint32_t change, const ValueChange& changed,
                           const Progress& progress = {});
Status value_change_delete(ledger::Books& books, uint32_t card, uint32_t change, const Progress& progress = {});
// MODYST: applies a value change of `amount` dated `date` to the plan of the
// card's asset inside the posting.
Status MODYST(ledger::Posting& posting, const Card& card, const Date& date, const Decimal& amount,
              const Progress& progress = {});

// ---- the filter --------------------------------------------------------------

// KARTST_FILTR_CZYSTY: the clean filter record ("DataPrzyOd", "DataPrzyDo",
// "NrEwid", "Nazwa", "KST", "Rodzaj" "W", "DataLikOd", "DataLikDo").
Record KARTST_FILTR_CZYSTY();
// True when the card passes every condition the filter gives.
bool filter_passes(const Record& filter, const Card& card);

// ---- the month's write-offs --------------------------------------------------

struct MonthWriteOff {
    uint32_t recno = 0;  // the card's record
    Card card;
    PlanRow row;                     // the plan row of the year
    Decimal amount;                  // the month's write-off
    bool disposed_in_month = false;  // DATA_LIK falls in the month
};
struct MonthWriteOffs {
    std::vector<MonthWriteOff> items;
    Decimal sum;
};
// Each live card of the company (passing the filter when given) with a plan
// row of `year` whose month `month` is not 0, in purchase-date order.
Result<MonthWriteOffs> month_write_offs(ledger::Books& books, int year, Month month, const Record* filter = nullptr);

}  // namespace tvx::assets
