// Civil-law contracts and other payouts (UMOWY): the entry record of a
// contract, its title codes, PODSTAWU (a row loaded into the entry),
// OBLPLU (every derived value; no I/O) and ZAPISZPLAU (the entry written
// back).  No screen.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/result.h"
#include "base/value.h"
#include "payroll/pay_card.h"

namespace tvx::dbf {
class Table;
}

namespace tvx::payroll {

struct Person;

// The contract's fields after FIRMA and IDENT, by kind.  STAW_PODAT holds the
// tax rate with two decimals (field STAW_PODA2), as on the pay card.
// clang-format off
#define TVX_CONTRACT_NUMBERS(X)                                                                              \
    X(BRUT_ZASAD) X(PENSJA) X(BRUT_RAZEM) X(KOSZTY) X(KOSZT) X(DOCHOD) X(PODATEK) X(NETTO) X(DO_WYPLATY)      \
    X(STAW_PUZ) X(STAW_PUE) X(STAW_PUR) X(STAW_PUC) X(STAW_PUW) X(STAW_PSUM) X(STAW_PFP) X(STAW_PFG)         \
    X(STAW_PF3) X(STAW_FUZ) X(STAW_FUE) X(STAW_FUR) X(STAW_FUC) X(STAW_FUW) X(STAW_FSUM) X(STAW_FFP)         \
    X(STAW_FFG) X(STAW_FF3) X(WAR_PUZ) X(WAR_PUZO) X(WAR_PUE) X(WAR_PUR) X(WAR_PUC) X(WAR_PUW) X(WAR_PSUM)  \
    X(WAR_PFP) X(WAR_PFG) X(WAR_PF3) X(WAR_FUZ) X(WAR_FUE) X(WAR_FUR) X(WAR_FUC) X(WAR_FUW) X(WAR_FSUM)      \
    X(WAR_FFP) X(WAR_FFG) X(WAR_FF3) X(STAW_PZK) X(WAR_PZK) X(DOCHODPOD) X(ZAOPOD) X(STAW_PODAT)             \
    X(POTRACENIA) X(PPKZS1) X(PPKZK1) X(PPKZS2) X(PPKZK2) X(PPKPS1) X(PPKPK1) X(PPKPS2) X(PPKPK2) X(PPKPPM)  \
    X(ZASI_BZUS) X(NALPODAT) X(ODLICZ)
#define TVX_CONTRACT_TEXTS(X)                                                                                \
    X(NUMER) X(TEMAT1) X(TEMAT2) X(AKOSZT) X(APUZ) X(APUE) X(APUR) X(APUC) X(APUW) X(APFP) X(APFG) X(APF3)   \
    X(AFUZ) X(AFUE) X(AFUR) X(AFUC) X(AFUW) X(AFFP) X(AFFG) X(AFF3) X(TYTUL) X(APZK) X(OSWIAD26R) X(PPK)     \
    X(PPKIDEPPK) X(WNIOSTERM) X(ODLICZENIE) X(KOD_TYTU)
#define TVX_CONTRACT_DATES(X) X(DATA_UMOWY) X(TERMIN) X(DATA_RACH) X(DATA_WYP)
// clang-format on

// The contract's values; texts trimmed.  TYTUL holds the stored code ("1"
// to "11").
struct Contract {
#define TVX_MEMBER(name) Decimal name;
    TVX_CONTRACT_NUMBERS(TVX_MEMBER)
#undef TVX_MEMBER
#define TVX_MEMBER(name) std::string name;
    TVX_CONTRACT_TEXTS(TVX_MEMBER)
#undef TVX_MEMBER
#define TVX_MEMBER(name) Date name;
    TVX_CONTRACT_DATES(TVX_MEMBER)
#undef TVX_MEMBER
};

// The entry record: the contract, its title letter, and what the rates give
// beside the accounted amounts ("wart.obli.").
struct ContractEntry : Contract {
    std::string LITERA;  // the title letter of the screen (A C E F Z P I R S O D)
    Decimal ZZWAR_PUE, ZZWAR_PUR, ZZWAR_PUC, ZZWAR_PUZ;
    Decimal ZZWAR_FUE, ZZWAR_FUR, ZZWAR_FUW, ZZWAR_FFP, ZZWAR_FFG;
    Decimal B5;                       // the tax before reductions
    Decimal ZWAR_PUZO21, ZPODATEK21;  // the comparison with the 2021 rules
};

// ---- titles ----------------------------------------------------------------

struct Title {
    char letter;
    std::string_view code;     // TYTUL
    std::string_view hint;     // "Z - umowy zlecenia"
    std::string_view summary;  // the text after the letter ("lecenia")
};
// The eleven titles in the program's order (A C E F Z P I R S O D).
const std::vector<Title>& titles();
// The title of a stored code; "Z" for an unknown one.
const Title& title_of_code(std::string_view code);
// The title of a letter; nothing for another letter.
const Title* title_of_letter(char letter);

// ---- rows ---------------------------------------------------------------------

void each_contract_value(const Contract& c, const std::function<void(std::string_view field, const Value&)>& visit);
// The current UMOWY row.
Contract read_contract(const dbf::Table& umowy);

// PODSTAWU: the row into the entry: the title letter from TYTUL; relief kind,
// deadline request and reduction switch with blank read as "N"; PPK as
// stored when "T" or "N", otherwise from the person (participation "T" with
// its basic and additional rates, PARPK_SP as the employer's basic rate) or
// all zero when the person does not participate.
ContractEntry PODSTAWU(const Contract& stored, const Person& person, const Decimal& PARPK_SP);
// A new contract: the tax rate `podatek`, title "Z", relief "N", the
// person's reduction switch (and `odlicz` when it is "T"), every switch "A".
ContractEntry new_contract(const Person& person, const PayTax& tax);

// What OBLPLU reads besides the entry: the pay-tax reduction in force on the
// bill date (the first day of the current month of the tax year without one).
struct ContractContext {
    Decimal odlicz;
};
// The date whose pay-tax row a contract reads.
Date contract_tax_date(const Contract& c, int year, const Date& today);

// OBLPLU: the derived values of the entry.  A contribution whose switch is
// "R" keeps its typed amount.  PPK amounts are rounded to the grosz and
// counted before the amount to pay, so it equals its stored parts.
void OBLPLU(ContractEntry& z, const ContractContext& c);

// A contract the payroll does not store: one whose completion date is
// before its date (kErrRefused with this text).
inline constexpr std::string_view kEndsBeforeItStarts = "Termin wykonania nie może być wcześniejszy niż data umowy";
std::optional<Error> contract_refusal(const Contract& c);

// ZAPISZPLAU: every value into its field of the current row (the caller
// holds the record lock); the title letter becomes its code.  An amount too
// wide for its field, and a contract `contract_refusal` refuses, are refused
// before anything is written.
Status ZAPISZPLAU(dbf::Table& umowy, ContractEntry z);

}  // namespace tvx::payroll
