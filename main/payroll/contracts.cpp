/*
 * Moves a contract between its UMOWY row and the entry record, and derives its contribution, tax,
 * net and payer amounts. A row is read field by field, widened into an entry with blanks
 * defaulted, recalculated in place and then written back, with the same field lists driving both
 * reading and writing. The calculation does no I/O and takes the tax reduction from the caller,
 * who looks it up for the contract's tax date. Saving does not recalculate, so derived values must
 * be brought up to date before an entry is stored.
 */
#include "payroll/contracts.h"

#include <algorithm>

#include "base/xbase.h"
#include "dbf/dbf.h"
#include "payroll/errors.h"
#include "payroll/persons.h"

namespace tvx::payroll {

namespace {

// The result is unrounded; callers round once, at the precision their amount needs.
Decimal pct(const Decimal& base, const Decimal& rate) { return base * rate / Decimal(100); }
Decimal round2(const Decimal& v) { return v.round(2); }

// Reading and writing both map the name here, so the member STAW_PODAT and the field STAW_PODA2
// stay paired.
constexpr std::string_view field_name(std::string_view member) {
    return member == "STAW_PODAT" ? std::string_view("STAW_PODA2") : member;
}

std::string letter_or_n(const std::string& v) { return v.empty() ? "N" : v; }

}  // namespace

// The list is static, so the references and pointers that the lookups return into it stay valid.
const std::vector<Title>& titles() {
    static const std::vector<Title> t = {
        {'A', "1", "A - aktywizacyjna umowa", "ktywizacja umowa"},
        {'C', "2", "C - czlonkowstwo w spoldziel", "zlonkow.spoldzi."},
        {'E', "3", "E - emerytury,renty zagrani.", "meryt.i ren.zagr"},
        {'F', "4", "F - swiadczenia z FP i FGSP ", "P i FGSP wyplaty"},
        {'Z', "5", "Z - umowy zlecenia", "lecenia"},
        {'P', "6", "P - prawa autorskie i inne", "rawo autorskie"},
        {'I', "7", "I - inne zrodla", "nne"},
        {'R', "8", "R - ryczalt do 200zl", "yczalt do 200zl"},
        {'S', "9", "S - spoleczne obowiazki", "polecz.obowiazki"},
        {'O', "10", "O - obcokrajowiec", "bcokrajowiec"},
        {'D', "11", "D - umowy o dzieło", "zieła"},
    };
    return t;
}

const Title& title_of_code(std::string_view code) {
    const std::string c = ALLTRIM(code);
    for (const Title& t : titles())
        if (t.code == c) return t;
    // The dereference relies on 'Z' staying in the table; removing that title would make it a null
    // pointer.
    return *title_of_letter('Z');
}

const Title* title_of_letter(char letter) {
    for (const Title& t : titles())
        if (t.letter == letter) return &t;
    return nullptr;
}

// Visits numbers, then texts, then dates. Each Value is a temporary that ends with its call, so a
// visitor must copy what it wants to keep.
void each_contract_value(const Contract& c, const std::function<void(std::string_view, const Value&)>& visit) {
#define TVX_VISIT(name) visit(field_name(#name), Value(c.name));
    TVX_CONTRACT_NUMBERS(TVX_VISIT)
    TVX_CONTRACT_TEXTS(TVX_VISIT)
    TVX_CONTRACT_DATES(TVX_VISIT)
#undef TVX_VISIT
}

Contract read_contract(const dbf::Table& t) {
    Contract c;
#define TVX_READ(name) c.name = t.number(field_name(#name));
    TVX_CONTRACT_NUMBERS(TVX_READ)
#undef TVX_READ
#define TVX_READ(name) c.name = ALLTRIM(t.get(#name).text());
    TVX_CONTRACT_TEXTS(TVX_READ)
#undef TVX_READ
#define TVX_READ(name) c.name = t.date(#name);
    TVX_CONTRACT_DATES(TVX_READ)
#undef TVX_READ
    return c;
}

namespace {

void ppk_from_person(ContractEntry& z, const Person& p, const Decimal& PARPK_SP) {
    if (p.PPK == "T") {
        z.PPK = "T";
        z.PPKZS1 = p.PPKZS1;
        z.PPKZS2 = p.PPKZS2;
        // The employer's basic rate comes from the parameter, not from the person. Only rates are
        // set here; OBLPLU works out the amounts.
        z.PPKPS1 = PARPK_SP;
        z.PPKPS2 = p.PPKPS2;
    } else {
        z.PPK = "N";
        z.PPKZS1 = z.PPKZS2 = z.PPKPS1 = z.PPKPS2 = 0;
        z.PPKZK1 = z.PPKZK2 = z.PPKPK1 = z.PPKPK2 = 0;
    }
}

}  // namespace

ContractEntry PODSTAWU(const Contract& stored, const Person& person, const Decimal& PARPK_SP) {
    ContractEntry z;
    // Assigns only the Contract part; the members that ContractEntry adds are filled below or by
    // OBLPLU.
    static_cast<Contract&>(z) = stored;
    z.LITERA = std::string(1, title_of_code(stored.TYTUL).letter);
    z.OSWIAD26R = letter_or_n(z.OSWIAD26R);
    z.WNIOSTERM = letter_or_n(z.WNIOSTERM);
    z.ODLICZENIE = letter_or_n(z.ODLICZENIE);
    // A stored "T" or "N" wins, so a later change in the person's participation does not alter an
    // existing contract.
    if (z.PPK != "T" && z.PPK != "N") ppk_from_person(z, person, PARPK_SP);
    return z;
}

ContractEntry new_contract(const Person& person, const PayTax& tax) {
    ContractEntry z;
    z.STAW_PODAT = tax.podatek;
    z.LITERA = "Z";
    z.TYTUL = "5";
    z.OSWIAD26R = "N";
    z.WNIOSTERM = "N";
    z.ODLICZENIE = person.ODLICZENIE == "T" ? "T" : "N";
    z.ODLICZ = z.ODLICZENIE == "T" ? tax.odlicz : Decimal(0);
    z.PPK = "N";
    // OBLPLU tests these switches only for "R", so "A" lets the computed amount replace the old
    // one.
    for (std::string* s : {&z.AKOSZT, &z.APUZ, &z.APUE, &z.APUR, &z.APUC, &z.APUW, &z.APFP, &z.APFG, &z.APF3, &z.AFUZ,
                           &z.AFUE, &z.AFUR, &z.AFUC, &z.AFUW, &z.AFFP, &z.AFFG, &z.AFF3, &z.APZK})
        *s = "A";
    return z;
}

Date contract_tax_date(const Contract& c, int year, const Date& today) {
    if (!c.DATA_RACH.empty()) return c.DATA_RACH;
    // Day 1 exists in every month, so today's day cannot make the date invalid: tax year 2023
    // opened on 31 March 2024 gives 1 March 2023.
    return *Date::from_ymd(year, today.month(), 1);
}

// The order of steps matters: contributions feed the costs, both feed the income, and the income
// feeds the tax and the net.
void OBLPLU(ContractEntry& z, const ContractContext& c) {
    if (const Title* t = z.LITERA.empty() ? nullptr : title_of_letter(z.LITERA[0])) z.TYTUL = std::string(t->code);
    const bool reduction = z.ODLICZENIE == "T";
    z.ODLICZ = reduction ? c.odlicz : Decimal(0);
    z.PENSJA = z.BRUT_ZASAD;
    // ZASI_BZUS raises the gross but not PENSJA, so no contribution is charged on it.
    z.BRUT_RAZEM = z.PENSJA + z.ZASI_BZUS;

    z.ZZWAR_PUE = round2(pct(z.PENSJA, z.STAW_PUE));
    z.ZZWAR_PUR = round2(pct(z.PENSJA, z.STAW_PUR));
    z.ZZWAR_PUC = round2(pct(z.PENSJA, z.STAW_PUC));
    // The ZZ values are computed even for an "R" switch, so the rate's result stays available
    // beside the typed amount. The sum below uses the accounted amounts.
    if (z.APUE != "R") z.WAR_PUE = z.ZZWAR_PUE;
    if (z.APUR != "R") z.WAR_PUR = z.ZZWAR_PUR;
    if (z.APUC != "R") z.WAR_PUC = z.ZZWAR_PUC;
    z.WAR_PSUM = z.WAR_PUE + z.WAR_PUR + z.WAR_PUC;
    z.STAW_PSUM = z.STAW_PUE + z.STAW_PUR + z.STAW_PUC;

    // Costs are taken after contributions: PENSJA 1000, WAR_PSUM 137.10 and KOSZTY 20 give 862.90
    // * 20% = 172.58.
    if (z.AKOSZT != "R") z.KOSZT = round2(pct(z.PENSJA - z.WAR_PSUM, z.KOSZTY));

    // PPK first, so the amount to pay below counts the amounts as stored.
    if (z.PPK == "T") {
        z.PPKZK1 = round2(pct(z.PENSJA, z.PPKZS1));
        z.PPKZK2 = round2(pct(z.PENSJA, z.PPKZS2));
        z.PPKPK1 = round2(pct(z.PENSJA, z.PPKPS1));
        z.PPKPK2 = round2(pct(z.PENSJA, z.PPKPS2));
    } else {
        z.PPKZS1 = z.PPKZS2 = z.PPKPS1 = z.PPKPS2 = 0;
        z.PPKZK1 = z.PPKZK2 = z.PPKPK1 = z.PPKPK2 = 0;
    }

    const Decimal health_base = z.PENSJA - z.WAR_PSUM;
    z.ZZWAR_PUZ = round2(pct(health_base, z.STAW_PUZ));
    // Cleared first because some branches below never set them, and a recalculation would
    // otherwise keep results of the previous one.
    z.NALPODAT = 0;
    z.WAR_PUZO = 0;
    z.STAW_PZK = 0;
    z.WAR_PZK = 0;
    z.ZWAR_PUZO21 = 0;
    z.ZPODATEK21 = 0;
    if (z.TYTUL == "8" || z.TYTUL == "10") {
        // Flat-rate payouts and foreigners: the gross is taxed whole.
        z.KOSZT = 0;
        z.DOCHOD = z.BRUT_RAZEM;
        z.DOCHODPOD = (z.DOCHOD + z.PPKPPM).round(0);
        z.B5 = pct(z.BRUT_RAZEM, z.STAW_PODAT).round(0);
        if (z.APUZ != "R") z.WAR_PUZ = std::min(z.B5, z.ZZWAR_PUZ);
        // Starts again from the unrounded tax instead of B5, so rounding happens once, after the
        // reduction; a reduction above the tax gives 0.
        z.PODATEK =
            std::max(Decimal(0), (pct(z.BRUT_RAZEM, z.STAW_PODAT) - (reduction ? z.ODLICZ : Decimal(0))).round(0));
    } else {
        z.DOCHOD = std::max(Decimal(0), z.BRUT_RAZEM - (z.KOSZT + z.WAR_PSUM));
        z.DOCHODPOD = (z.DOCHOD + z.PPKPPM).round(0);
        // These two kinds pay no tax, so the health contribution is not capped by B5 as it is in
        // the other branch.
        if (z.OSWIAD26R == "T" || z.OSWIAD26R == "E") {
            z.B5 = 0;
            if (z.APUZ != "R") z.WAR_PUZ = z.ZZWAR_PUZ;
            z.PODATEK = 0;
            z.STAW_PODAT = 0;
        } else {
            // Continuing the example with PPKPPM 0: income 690.32 is rounded to 690, and at 12% B5
            // is 82.80, which gives PODATEK 83 without a reduction.
            z.B5 = pct(z.DOCHODPOD, z.STAW_PODAT);
            if (z.APUZ != "R") z.WAR_PUZ = std::min(z.B5, z.ZZWAR_PUZ);
            const Decimal off = reduction ? z.ODLICZ : Decimal(0);
            z.PODATEK = std::max(Decimal(0), (z.B5 - off).round(0));
            z.ZWAR_PUZO21 = std::min(z.B5, round2((z.BRUT_RAZEM - z.WAR_PSUM) * Decimal::from_raw(775, 4)));
            z.ZPODATEK21 = std::max(Decimal(0), (z.B5 - z.ZWAR_PUZO21 - off).round(0));
            // A pay of exactly 12800 does not qualify. NALPODAT keeps the full tax while PODATEK
            // drops to the lower one: 83 against 16 stores 83 and charges 16.
            if (z.PENSJA < Decimal(12800) && z.WNIOSTERM == "T" && z.PODATEK > z.ZPODATEK21) {
                z.NALPODAT = z.PODATEK;
                z.PODATEK = z.ZPODATEK21;
            }
        }
    }

    z.NETTO = z.BRUT_RAZEM - (z.PODATEK + z.WAR_PSUM + z.WAR_PUZ);
    // Only the employee's PPK amounts are deducted; PPKPK1 and PPKPK2 are left out.
    z.DO_WYPLATY = z.NETTO - z.POTRACENIA - z.PPKZK1 - z.PPKZK2;

    z.ZZWAR_FUE = round2(pct(z.PENSJA, z.STAW_FUE));
    z.ZZWAR_FUR = round2(pct(z.PENSJA, z.STAW_FUR));
    z.ZZWAR_FUW = round2(pct(z.PENSJA, z.STAW_FUW));
    z.ZZWAR_FFP = round2(pct(z.PENSJA, z.STAW_FFP));
    z.ZZWAR_FFG = round2(pct(z.PENSJA, z.STAW_FFG));
    if (z.AFUE != "R") z.WAR_FUE = z.ZZWAR_FUE;
    if (z.AFUR != "R") z.WAR_FUR = z.ZZWAR_FUR;
    if (z.AFUW != "R") z.WAR_FUW = z.ZZWAR_FUW;
    if (z.AFFP != "R") z.WAR_FFP = z.ZZWAR_FFP;
    if (z.AFFG != "R") z.WAR_FFG = z.ZZWAR_FFG;
    z.WAR_FSUM = z.WAR_FUE + z.WAR_FUR + z.WAR_FUW + z.WAR_FFP + z.WAR_FFG;
    z.STAW_FSUM = z.STAW_FUE + z.STAW_FUR + z.STAW_FUW + z.STAW_FFP + z.STAW_FFG;
}

std::optional<Error> contract_refusal(const Contract& c) {
    // Equal dates pass, and so does a contract with either date empty.
    if (!c.DATA_UMOWY.empty() && !c.TERMIN.empty() && c.TERMIN < c.DATA_UMOWY)
        return Error(kErrRefused, std::string(kEndsBeforeItStarts));
    return std::nullopt;
}

Status ZAPISZPLAU(dbf::Table& umowy, ContractEntry z) {
    if (auto refusal = contract_refusal(z)) return std::move(*refusal);
    if (const Title* t = z.LITERA.empty() ? nullptr : title_of_letter(z.LITERA[0])) z.TYTUL = std::string(t->code);
    // A separate checking pass over all fields, so that one too wide stops the save before the
    // first put.
    std::optional<Error> refusal;
    each_contract_value(z, [&](std::string_view field, const Value& v) {
        if (!refusal) refusal = value_overflow(umowy, field, v);
    });
    if (refusal) return std::move(*refusal);
    Status st;
    each_contract_value(z, [&](std::string_view field, const Value& v) {
        // The visit cannot be cut short, so after a failed put the remaining calls do nothing.
        if (st.ok()) st = umowy.put(field, v);
    });
    TRYV(st);
    return umowy.flush();
}

}  // namespace tvx::payroll
