// The monthly pay card of an employee (one ETATY row per company, person and
// month): the entry record the card screen edits, PODSTAW (a card loaded
// with its defaults), OBLPL (every derived value computed; no I/O) and
// ZAPISZPLA (the entry written back).  Everything that later reads pay
// (pay lists, transfers, PIT-4R, PIT-11) reads the stored card.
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
#include "base/result.h"
#include "base/value.h"

namespace tvx::dbf {
class Table;
}

namespace tvx::incometax {
struct ReliefRow;
}

namespace tvx::payroll {

struct Person;

// The card's fields after FIRMA, IDENT and MC, by kind.  STAW_PODAT holds the
// tax rate with two decimals (field STAW_PODA2); the legacy whole-percent
// column is never written.
// clang-format off
#define TVX_CARD_NUMBERS(X)                                                                                   \
    X(BRUT_ZASAD) X(BRUT_PREMI) X(DOPL_OPOD) X(DOPL_BZUS) X(DNI_CHOROB) X(STA_CHOROB) X(ODL_CHOROB)           \
    X(IL_DNI_ROB) X(DNI_BEZPL) X(STA_BEZPL) X(ODL_BEZPL) X(BRUTTO6) X(IL_MIE6) X(DNI_ZASCHO) X(STA_ZASCHO)   \
    X(DOP_ZASCHO) X(DNI_ZAS100) X(STA_ZAS100) X(DOP_ZAS100) X(PENSJA) X(BRUT_RAZEM) X(KOSZT) X(DOCHOD)       \
    X(ODLICZ) X(PODATEK) X(NETTO) X(DOPL_NIEOP) X(ODL_NIEOP) X(DO_WYPLATY) X(WYMIARL) X(WYMIARM)             \
    X(ZUS_ZASCHO) X(ZUS_PODAT) X(ZUS_RKCH) X(ZASIL_RODZ) X(ZASIL_PIEL) X(ILOSO_RODZ) X(ILOSO_PIEL)          \
    X(STAW_PUZ) X(STAW_PUE) X(STAW_PUR) X(STAW_PUC) X(STAW_PUW) X(STAW_PSUM) X(STAW_PFP) X(STAW_PFG)         \
    X(STAW_PF3) X(STAW_PF2) X(STAW_FUZ) X(STAW_FUE) X(STAW_FUR) X(STAW_FUC) X(STAW_FUW) X(STAW_FSUM)         \
    X(STAW_FFP) X(STAW_FFG) X(STAW_FF3) X(STAW_FF2) X(WAR_PUZ) X(WAR_PUZO) X(WAR_PUE) X(WAR_PUR) X(WAR_PUC)  \
    X(WAR_PUW) X(WAR_PSUM) X(WAR_PFP) X(WAR_PFG) X(WAR_PF3) X(WAR_PF2) X(WAR_FUZ) X(WAR_FUE) X(WAR_FUR)      \
    X(WAR_FUC) X(WAR_FUW) X(WAR_FSUM) X(WAR_FFP) X(WAR_FFG) X(WAR_FF3) X(WAR_FF2) X(KW_PRZELEW)              \
    X(PRZEL_NAKO) X(PRO_ZASCHO) X(PRO_ZASC20) X(DNI_ZASC20) X(STA_ZASC20) X(DOP_ZASC20) X(STAW_PZK)          \
    X(NADPL_KWO) X(DOCHODPOD) X(ZAOPOD) X(PIT4RC4) X(PIT4RC5) X(PIT4RC6) X(PIT4RC7) X(PIT4RC8) X(STAW_PODAT) \
    X(PPKZS1) X(PPKZK1) X(PPKZS2) X(PPKZK2) X(PPKPS1) X(PPKPK1) X(PPKPS2) X(PPKPK2) X(PPKPPM) X(ZASI_BZUS)   \
    X(ULGAKLSRK) X(PODNIEP) X(WAR_PUZW)
#define TVX_CARD_TEXTS(X)                                                                                    \
    X(STANOWISKO) X(UWAGI) X(TERM_WYP) X(JAKI_PRZEL) X(KOD_KASY) X(KOD_TYTU) X(NADPL_SPO) X(DO_PIT4)          \
    X(OSWIAD26R) X(PPK) X(PPKIDEPPK) X(ULGAKLSRA) X(ODLICZENIE) X(WNIOSTERM)
#define TVX_CARD_DATES(X) X(DATA_WYP) X(DATA_ZAL)
// clang-format on

// The card's values (the program's Z values).  Texts are trimmed.
struct PayCard {
#define TVX_MEMBER(name) Decimal name;
    TVX_CARD_NUMBERS(TVX_MEMBER)
#undef TVX_MEMBER
#define TVX_MEMBER(name) std::string name;
    TVX_CARD_TEXTS(TVX_MEMBER)
#undef TVX_MEMBER
#define TVX_MEMBER(name) Date name;
    TVX_CARD_DATES(TVX_MEMBER)
#undef TVX_MEMBER
};

// The entry record: the card's values and the working values of the
// computation that are not stored.
struct CardEntry : PayCard {
    // What the rates give, beside the accounted WAR_ amounts the user may type.
    Decimal ZZWAR_PUE, ZZWAR_PUR, ZZWAR_PUC, ZZWAR_PSUM;
    Decimal ZZWAR_FUE, ZZWAR_FUR, ZZWAR_FUW, ZZWAR_FFP, ZZWAR_FFG, ZZWAR_FSUM;
    Decimal WAR_PUZB;  // the health amount charged, as the item shows it
    Decimal B5;        // the tax before reductions
    Decimal B61, B62;  // sums of the employee's and the employer's rates
    Decimal HEALTH;    // the full health contribution before the 2021 comparison
    // The comparison with the 2021 rules.
    Decimal B521, ZODLICZ21, ZWAR_PUZ21, ZWAR_PUZO21, ZPODATEK21, ZNETTO21;
};

// The names of the card's fields (the table's spelling) with their values.
// The tax rate is named "STAW_PODA2".
void each_card_value(const PayCard& c, const std::function<void(std::string_view field, const Value&)>& visit);

// The current ETATY row as a card.
PayCard read_card(const dbf::Table& etaty);

// ---- the absences of a month ---------------------------------------------

// The ten reason codes in the program's order, and the stored texts.
inline constexpr std::string_view kAbsenceCodes = "IUCZOWBNMP";
const std::array<std::string_view, 10>& absence_texts();
// The stored text of a code ("" for another letter).
std::string_view absence_text(char code);

struct AbsenceDays {
    std::array<int, 10> days{};  // by the position of the code in kAbsenceCodes
    int of(char code) const;
    void add(char code, int n);
};
// The NIEOBEC rows of a person: the days of a month per code, and the C, Z
// and P days of the earlier months of the year.
struct MonthAbsences {
    AbsenceDays month;
    int earlier_sick = 0;
};
Result<MonthAbsences> read_absences(dbf::Table& nieobec, std::string_view company, std::string_view ident, int month);
// The summary of a month's absences: "U=3 C=2 " for the codes present, in
// the order U C Z O B M W N I P.
std::string absence_summary(const AbsenceDays& d);

// ---- the settings and the pay-tax row --------------------------------------

// The pay-tax table's row in force on a date (PARAM_PPLA_PARAM).
struct PayTax {
    Decimal podatek, odlicz;
    bool obnizzus = false, aktuks = false, aktpterm = false;
};
// The row in force on `date` from the program's cache, or nothing.
Result<std::optional<PayTax>> pay_tax_on(const Date& date);
// The refusal of a computation without a row: the message names the date.
Error no_pay_tax(const Date& date);

// The payroll settings a card reads (PARAP_, PARPK_).
struct PayrollSettings {
    Decimal PARAP_KOS, PARAP_PUE, PARAP_PUR, PARAP_PUC, PARAP_PF3, PARAP_PUZ;
    Decimal PARAP_FUE, PARAP_FUR, PARAP_FUW, PARAP_FFP, PARAP_FFG;
    Decimal PARAP_CHO, PARAP_LDW, PARPK_SP, PARPK_SZ;
    std::string PARAP_RKC;
    // The values in the program-wide store now.
    static PayrollSettings current();
};

// ---- the computation ---------------------------------------------------------

struct CardContext {
    const PayCard* stored = nullptr;  // the card as stored (the override rule)
    MonthAbsences absences;
    PayTax tax;
    const std::vector<incometax::ReliefRow>* relief = nullptr;  // the middle-class relief table
    int year = 0, month = 0;
    Decimal PARAP_LDW = 33, PARPK_SP;
    Decimal person_PPKZS1;       // the person's basic PPK rate
    Decimal STAWKAPODAT21 = 17;  // the 2021 tax rate of the comparison
};

// OBLPL: every derived value of the entry from its typed values, the stored
// card, the absences, the pay-tax row and the settings.  A typed
// contribution amount stays until its base or rate differs from the stored
// card.  Amounts are rounded half away from zero, PPK amounts included.
void OBLPL(CardEntry& z, const CardContext& c);
// The ZZWAR_ amounts the rates give for the entry's base (for display).
void computed_contributions(CardEntry& z);

// PODSTAW: the stored card into the entry with the default rules.  `choose`
// asks "Wybierz co zrobić..." for a month after January whose base pay is 0
// ('P', 'D' or 'Z'; 0 for Esc); `ask_defaults` asks whether to apply the
// standard values in January and in the hiring month.  `previous` is the
// card of the month before (for 'P').
struct PodstawQuestions {
    std::function<char()> choose;
    std::function<bool()> ask_defaults;
};
CardEntry PODSTAW(const PayCard& stored, const PayCard* previous, const Person& person, int month, int year,
                  const PayTax& tax, const PayrollSettings& s, const PodstawQuestions& q);
// The standard values ("D"): rates, cost, codes, tax, PPK and transfer from
// the settings and the person.
void standard_values(CardEntry& z, const Person& person, const PayTax& tax, const PayrollSettings& s);

// A card the payroll does not store: a negative base pay (kErrRefused with
// this text, which the card screen shows as soon as one is typed).
inline constexpr std::string_view kNegativeBasePay = "Płaca zasadnicza nie może być ujemna";
std::optional<Error> card_refusal(const PayCard& z);
// ZAPISZPLA: every value into its field of the current row (the caller holds
// the record lock and commits).  An amount that does not fit its field is
// refused before anything is written (kErrTooWide naming the field), and so
// is a card `card_refusal` refuses.
Status ZAPISZPLA(dbf::Table& etaty, const PayCard& z);
// The card saved: ZAPISZPLA into the current row as one step on the disk,
// so that a power cut or a kill leaves the row wholly as it was or wholly
// the card (the caller holds the record lock); nothing is written on a
// refusal.
Status store_card(dbf::Table& etaty, const PayCard& z);
// The refusal of a number too wide for its numeric field of the table's
// layout (the message names the field and its largest value); nothing when
// it fits or the field is not numeric.
std::optional<Error> value_overflow(const dbf::Table& table, std::string_view field, const Value& v);
// The first amount of the card that does not fit its field of the table's
// layout, as the refusal; nothing when all fit.
std::optional<Error> card_overflow(const dbf::Table& etaty, const PayCard& z);

}  // namespace tvx::payroll
