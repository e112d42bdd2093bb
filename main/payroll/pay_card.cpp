/*
 * Turns a monthly ETATY row into an editable entry, computes pay in it and writes it back after
 * refusal checks. PODSTAW copies the stored card and fills gaps from the previous month, the
 * person or the settings; OBLPL then derives the amounts in place, comparing with the stored card
 * to decide whether typed contribution amounts survive. ZAPISZPLA writes the values and store_card
 * wraps that as one step. Reading, writing and width checking expand the same field lists, so a
 * field added there takes part in all three. read_absences, pay_tax_on and
 * PayrollSettings::current supply inputs of the kinds the computation takes.
 */
#include "payroll/pay_card.h"

#include <algorithm>

#include "base/vars.h"
#include "base/xbase.h"
#include "data/settings.h"
#include "data/settings_vars.h"
#include "dbf/dbf.h"
#include "incometax/tax_tables.h"
#include "payroll/errors.h"
#include "payroll/persons.h"
#include "payroll/table_rows.h"

namespace tvx::payroll {

namespace {

// Does no rounding of its own: stored amounts are wrapped in round2, while B5 and B521 keep their
// fraction until the tax is rounded. A base of 4000 at 9.76 gives 390.4.
Decimal pct(const Decimal& base, const Decimal& rate) { return base * rate / Decimal(100); }
Decimal round2(const Decimal& v) { return v.round(2); }
// Compares at two decimals, so 9.761 and 9.76 count as unchanged in the override rule of OBLPL.
bool same(const Decimal& a, const Decimal& b) { return a.round(2) == b.round(2); }

// Maps a member to its table column. The write path also passes texts and dates through it, which
// come out unchanged.
constexpr std::string_view field_name(std::string_view member) {
    return member == "STAW_PODAT" ? std::string_view("STAW_PODA2") : member;
}

}  // namespace

// Visits numbers, then texts, then dates, in list order. Each Value is a temporary that ends with
// the call, so a visitor must copy what it wants to keep.
void each_card_value(const PayCard& c, const std::function<void(std::string_view, const Value&)>& visit) {
#define TVX_VISIT(name) visit(field_name(#name), Value(c.name));
    TVX_CARD_NUMBERS(TVX_VISIT)
    TVX_CARD_TEXTS(TVX_VISIT)
    TVX_CARD_DATES(TVX_VISIT)
#undef TVX_VISIT
}

// Reads the row the table stands on. Texts are trimmed because later code tests them with empty()
// and against single letters, and padding blanks would defeat both tests.
PayCard read_card(const dbf::Table& t) {
    PayCard c;
#define TVX_READ(name) c.name = t.number(field_name(#name));
    TVX_CARD_NUMBERS(TVX_READ)
#undef TVX_READ
#define TVX_READ(name) c.name = ALLTRIM(t.get(#name).text());
    TVX_CARD_TEXTS(TVX_READ)
#undef TVX_READ
#define TVX_READ(name) c.name = t.date(#name);
    TVX_CARD_DATES(TVX_READ)
#undef TVX_READ
    return c;
}

// Compares the length of the printed number with the field width, so a minus sign and the decimal
// point use up room too. In a field of width 8 with 2 decimals, -10000.00 takes 9 characters and
// is refused, although 10000.00 fits.
std::optional<Error> value_overflow(const dbf::Table& t, std::string_view field, const Value& v) {
    if (!v.is_number()) return std::nullopt;
    const int i = t.field_index(field);
    // A field missing from the table is no overflow; ZAPISZPLA leaves that case to the result of
    // put.
    if (i < 0) return std::nullopt;
    const dbf::FieldDef& f = t.structure()[static_cast<size_t>(i)];
    if (f.type != dbf::FieldType::Numeric) return std::nullopt;
    if (static_cast<int>(v.number().to_string(f.decimals).size()) <= f.width) return std::nullopt;
    // Width 8 with 2 decimals leaves 8 - 3 = 5 digits, so the message names 99999.99. Without
    // decimals no place goes to a point, and max keeps at least one digit in a very narrow field.
    const int digits = std::max(1, f.width - (f.decimals > 0 ? f.decimals + 1 : 0));
    std::string largest(static_cast<size_t>(digits), '9');
    if (f.decimals > 0) largest += "." + std::string(static_cast<size_t>(f.decimals), '9');
    return Error(kErrTooWide, "Kwota " + v.number().to_string(f.decimals) + " nie mieści się w polu " +
                                  std::string(field) + " (najwyżej " + largest + ")");
}

std::optional<Error> card_overflow(const dbf::Table& etaty, const PayCard& z) {
    std::optional<Error> refusal;
    each_card_value(z, [&](std::string_view field, const Value& v) {
        // The walk cannot be stopped from inside, so once a refusal is set the remaining fields
        // are passed over and the first in list order is reported.
        if (!refusal) refusal = value_overflow(etaty, field, v);
    });
    return refusal;
}

// A base pay of exactly 0 is accepted; PODSTAW treats it as a card not yet filled in.
std::optional<Error> card_refusal(const PayCard& z) {
    if (z.BRUT_ZASAD < Decimal(0)) return Error(kErrRefused, std::string(kNegativeBasePay));
    return std::nullopt;
}

// The whole card is checked before the first put, because a width problem found halfway would
// leave earlier fields of the row already changed.
Status ZAPISZPLA(dbf::Table& etaty, const PayCard& z) {
    if (auto refusal = card_refusal(z)) return std::move(*refusal);
    if (auto refusal = card_overflow(etaty, z)) return std::move(*refusal);
    Status st;
    each_card_value(z, [&](std::string_view field, const Value& v) {
        // After a failed put the remaining fields are skipped, and that first error is returned
        // without a flush.
        if (st.ok()) st = etaty.put(field, v);
    });
    TRYV(st);
    return etaty.flush();
}

Status store_card(dbf::Table& etaty, const PayCard& z) {
    return detail::as_one_step({&etaty}, [&] { return ZAPISZPLA(etaty, z); });
}

// ---- absences -------------------------------------------------------------------

const std::array<std::string_view, 10>& absence_texts() {
    // Positions must match kAbsenceCodes: 'U' is at 1 there and gives "Urlop wypoczynk" here. Each
    // text also begins with its own code letter, which read_absences depends on when it takes the
    // first letter of a stored reason.
    static const std::array<std::string_view, 10> texts = {
        "Inne url.(okol)", "Urlop wypoczynk", "Choroba (L-4)",   "Zawod.chor,itp.",
        "Opieka",          "Wychowawczy url", "Bezplatny urlop", "NN",
        "Macierzynski ur", "Plat.zas.chor."};
    return texts;
}

std::string_view absence_text(char code) {
    const auto at = kAbsenceCodes.find(code);
    return at == std::string_view::npos ? std::string_view() : absence_texts()[at];
}

int AbsenceDays::of(char code) const {
    const auto at = kAbsenceCodes.find(code);
    return at == std::string_view::npos ? 0 : days[at];
}

// A code outside kAbsenceCodes is dropped without a sign, so such days appear in no count of the
// month.
void AbsenceDays::add(char code, int n) {
    const auto at = kAbsenceCodes.find(code);
    if (at != std::string_view::npos) days[at] += n;
}

Result<MonthAbsences> read_absences(dbf::Table& t, std::string_view company, std::string_view ident, int month) {
    MonthAbsences out;
    // Company and person are padded on the left to fixed widths, since they are joined into one
    // search key and compared with whole field texts; company "7" becomes two blanks and "7".
    const std::string firma = PADL(company, 3);
    const std::string person = PADL(ident, 5);
    TRYV(detail::each_row(
        t, "nieobec", "+" + firma + person,
        [&](const dbf::Table& r) { return r.get("FIRMA").text() == firma && r.get("IDENT").text() == person; },
        [&](const dbf::Table& r) {
            const int m = static_cast<int>(VAL(r.get("MC").text()).to_int());
            const std::string reason = ALLTRIM(r.get("PRZYCZYNA").text());
            if (reason.empty()) return;
            const char code = reason[0];
            // Both end days count: from day 5 to day 7 is 7 - 5 + 1 = 3 days.
            const int n = static_cast<int>((r.number("DDDO") - r.number("DDOD")).to_int()) + 1;
            // Later months are ignored. Of the earlier ones only C, Z and P days are summed, since
            // these use up the yearly limit that OBLPL applies.
            if (m == month) out.month.add(code, n);
            else if (m < month && (code == 'C' || code == 'Z' || code == 'P')) out.earlier_sick += n;
        }));
    return out;
}

// The display order differs from kAbsenceCodes, so the days are looked up by letter and not by
// position. Every entry ends in a blank, the last one too, and a month without absences gives an
// empty text.
std::string absence_summary(const AbsenceDays& d) {
    std::string s;
    for (char code : std::string_view("UCZOBMWNIP"))
        if (d.of(code) != 0) s += std::string(1, code) + "=" + ALLTRIM(STR(Decimal(d.of(code)), 3)) + " ";
    return s;
}

// ---- settings ---------------------------------------------------------------------

Result<std::optional<PayTax>> pay_tax_on(const Date& date) {
    VarStore& store = VarStore::global();
    const std::filesystem::path folder;  // the program's current folder is its data folder
    // The rate is read first as a probe: nil means no row is in force and gives an empty optional,
    // which a caller can tell from a read error. The other four values are then read for the same
    // date.
    const Value podatek = TRY(data::PARAM_PPLA_PARAM(store, folder, "podatek", date));
    if (podatek.is_nil()) return std::optional<PayTax>();
    PayTax t;
    t.podatek = podatek.number();
    t.odlicz = TRY(data::PARAM_PPLA_PARAM(store, folder, "odlicz", date)).number();
    t.obnizzus = TRY(data::PARAM_PPLA_PARAM(store, folder, "obnizzus", date)).logical();
    t.aktuks = TRY(data::PARAM_PPLA_PARAM(store, folder, "aktuks", date)).logical();
    t.aktpterm = TRY(data::PARAM_PPLA_PARAM(store, folder, "aktpterm", date)).logical();
    return std::optional<PayTax>(t);
}

Error no_pay_tax(const Date& date) {
    return Error(kErrNoPayTax, "Brak stawek w tabeli stawek podatku obowiązujących w dniu " + DTOC(date));
}

// Takes a copy by value, so a later change in the store does not reach a PayrollSettings already
// built.
PayrollSettings PayrollSettings::current() {
    PayrollSettings s;
    s.PARAP_KOS = data::PARAP_KOS.get();
    s.PARAP_PUE = data::PARAP_PUE.get();
    s.PARAP_PUR = data::PARAP_PUR.get();
    s.PARAP_PUC = data::PARAP_PUC.get();
    s.PARAP_PF3 = data::PARAP_PF3.get();
    s.PARAP_PUZ = data::PARAP_PUZ.get();
    s.PARAP_FUE = data::PARAP_FUE.get();
    s.PARAP_FUR = data::PARAP_FUR.get();
    s.PARAP_FUW = data::PARAP_FUW.get();
    s.PARAP_FFP = data::PARAP_FFP.get();
    s.PARAP_FFG = data::PARAP_FFG.get();
    s.PARAP_CHO = data::PARAP_CHO.get();
    s.PARAP_LDW = data::PARAP_LDW.get();
    s.PARPK_SP = data::PARPK_SP.get();
    s.PARPK_SZ = data::PARPK_SZ.get();
    s.PARAP_RKC = data::PARAP_RKC.get();
    return s;
}

// ---- the computation ----------------------------------------------------------------

void computed_contributions(CardEntry& z) {
    // PENSJA includes both of these amounts, yet they bear no contributions. PENSJA must therefore
    // be up to date before the call. With PENSJA 5000 and DOPL_BZUS 200 the base is 4800, and 9.76
    // % of it is 468.48.
    const Decimal base = z.PENSJA - z.DOPL_BZUS - z.ZASI_BZUS;
    z.ZZWAR_PUE = round2(pct(base, z.STAW_PUE));
    z.ZZWAR_PUR = round2(pct(base, z.STAW_PUR));
    z.ZZWAR_PUC = round2(pct(base, z.STAW_PUC));
    // Adds amounts already rounded, so the sum agrees with its displayed parts to the grosz.
    z.ZZWAR_PSUM = z.ZZWAR_PUE + z.ZZWAR_PUR + z.ZZWAR_PUC;
    z.ZZWAR_FUE = round2(pct(base, z.STAW_FUE));
    z.ZZWAR_FUR = round2(pct(base, z.STAW_FUR));
    z.ZZWAR_FUW = round2(pct(base, z.STAW_FUW));
    z.ZZWAR_FFP = round2(pct(base, z.STAW_FFP));
    z.ZZWAR_FFG = round2(pct(base, z.STAW_FFG));
    z.ZZWAR_FSUM = z.ZZWAR_FUE + z.ZZWAR_FUR + z.ZZWAR_FUW + z.ZZWAR_FFP + z.ZZWAR_FFG;
}

// Works in place, and the order matters: absences and unpaid leave settle PENSJA, which feeds the
// gross and the contributions; these give income, tax and net, and the net gives the amount to pay
// and the transfer. Moving a step up would make it use figures left from the previous pass.
void OBLPL(CardEntry& z, const CardContext& c) {
    static const PayCard kNothingStored;
    // Without a stored card the comparison runs against zeros, so a nonzero base or rate counts as
    // changed and the computed amounts are taken.
    const PayCard& st = c.stored ? *c.stored : kNothingStored;
    const AbsenceDays& days = c.absences.month;

    // Sickness days: the 100 % days stop at the yearly limit of employer-paid days.
    const Decimal left_of_limit = std::max(Decimal(0), c.PARAP_LDW - Decimal(c.absences.earlier_sick));
    // With a limit of 33 and 30 days used in earlier months, 5 Z days give 3 paid at 100 %. Once
    // the limit is passed the remainder is held at 0 and not negative.
    z.DNI_ZAS100 = std::min(Decimal(days.of('Z')), left_of_limit);
    // Takes in the O, W and M days besides the sickness codes, and the yearly limit does not cut
    // it.
    z.DNI_CHOROB = Decimal(days.of('C') + days.of('Z') + days.of('O') + days.of('W') + days.of('M') + days.of('P'));

    // Unpaid leave: every working day unpaid deducts the whole gross.
    const Decimal gross3 = z.BRUT_ZASAD + z.BRUT_PREMI + z.DOPL_OPOD;
    if (!z.DNI_BEZPL.is_zero()) {
        z.STA_BEZPL = round2(gross3 / z.IL_DNI_ROB);
        const bool all_days = z.IL_DNI_ROB > Decimal(0) && z.DNI_BEZPL >= z.IL_DNI_ROB;
        // Multiplying the rounded daily rate could miss the gross: 5000 over 21 days is 238.10 a
        // day, and 21 of these make 5000.10. A wholly unpaid month therefore deducts the gross
        // itself.
        z.ODL_BEZPL = all_days ? gross3 : round2(z.DNI_BEZPL * z.STA_BEZPL);
    } else {
        // Cleared so that a card whose unpaid days were removed keeps no deduction from before.
        z.STA_BEZPL = 0;
        z.ODL_BEZPL = 0;
    }

    // WAR_PF3 is taken off here, which keeps it out of the contribution base, and is added again
    // in BRUT_RAZEM.
    z.PENSJA = gross3 + z.DOPL_BZUS + z.ZASI_BZUS - (z.WAR_PF3 + z.ODL_CHOROB + z.ODL_BEZPL);

    // A typed reduction stays and only a zero is replaced from the tax row, so a card without the
    // reduction needs "N" and not merely a 0.
    if (z.ODLICZENIE == "N") z.ODLICZ = 0;
    else if (z.ODLICZ.is_zero()) z.ODLICZ = c.tax.odlicz;

    // Employer-paid sick pay: two percentage bands and the 100 % band.
    const Decimal daily = z.BRUTTO6 / z.IL_MIE6 / Decimal(30);
    // The daily rate is rounded before it is multiplied by the days. With 30000 over 6 months the
    // day is worth 166.67 before any percentage; at 80 % the rate is 133.33, and 3 days give
    // 399.99.
    z.STA_ZASCHO = round2(pct(daily, z.PRO_ZASCHO));
    z.DOP_ZASCHO = round2(z.DNI_ZASCHO * z.STA_ZASCHO);
    z.STA_ZASC20 = round2(pct(daily, z.PRO_ZASC20));
    z.DOP_ZASC20 = round2(z.DNI_ZASC20 * z.STA_ZASC20);
    z.STA_ZAS100 = round2(daily);
    z.DOP_ZAS100 = round2(z.DNI_ZAS100 * z.STA_ZAS100);

    // Sick pay joins the gross only here, after PENSJA, and so bears no employee or employer
    // contributions, though it does enter the income and the health base.
    z.BRUT_RAZEM = z.PENSJA + z.DOP_ZASCHO + z.DOP_ZASC20 + z.DOP_ZAS100 + z.WAR_PF3;

    // Employee contributions: the accounted amounts follow the rates only
    // when the base or a rate differs from the stored card.
    const Decimal base = z.PENSJA - z.DOPL_BZUS - z.ZASI_BZUS;
    computed_contributions(z);
    const bool base_changed =
        !same(z.PENSJA, st.PENSJA) || !same(z.DOPL_BZUS, st.DOPL_BZUS) || !same(z.ZASI_BZUS, st.ZASI_BZUS);
    // One changed rate replaces all three amounts. An amount of 400 typed over a computed 390.40
    // stays while base and rates match the stored card, and is lost as soon as, say, STAW_PUR
    // moves.
    if (base_changed || !same(z.STAW_PUE, st.STAW_PUE) || !same(z.STAW_PUR, st.STAW_PUR) ||
        !same(z.STAW_PUC, st.STAW_PUC)) {
        z.WAR_PUE = z.ZZWAR_PUE;
        z.WAR_PUR = z.ZZWAR_PUR;
        z.WAR_PUC = z.ZZWAR_PUC;
    }
    // Sums the accounted amounts and not the ZZWAR_ ones, so a typed override carries through to
    // income, tax and net.
    z.WAR_PSUM = z.WAR_PUE + z.WAR_PUR + z.WAR_PUC;
    z.STAW_PSUM = z.STAW_PUE + z.STAW_PUR + z.STAW_PUC;

    z.DOCHOD = std::max(Decimal(0), z.BRUT_RAZEM - (z.KOSZT + z.WAR_PSUM));
    z.ULGAKLSRK = z.ULGAKLSRA == "T" && c.relief ? incometax::TABDOCHUKSKWOTA(*c.relief, z.BRUT_RAZEM, c.year, c.month)
                                                 : Decimal(0);
    // Rounded to whole units: 4100.40 with a PPKPPM of 75.20 gives 4176. The relief can take this
    // below zero; the floor comes later, where the tax is computed.
    z.DOCHODPOD = (z.DOCHOD + z.PPKPPM - z.ULGAKLSRK).round(0);

    // PPK, rounded to the grosz as it is stored, so the amount to pay equals
    // the net less the stored amounts.
    if (z.PPK == "T") {
        // Zero stands for "not set" in the two basic rates, so a 0 typed there is filled again.
        // The additional rates PPKZS2 and PPKPS2 get no default.
        if (z.PPKZS1.is_zero()) z.PPKZS1 = c.person_PPKZS1;
        if (z.PPKPS1.is_zero()) z.PPKPS1 = c.PARPK_SP;
        z.PPKZK1 = round2(pct(base, z.PPKZS1));
        z.PPKZK2 = round2(pct(base, z.PPKZS2));
        z.PPKPK1 = round2(pct(base, z.PPKPS1));
        z.PPKPK2 = round2(pct(base, z.PPKPS2));
    } else {
        z.PPKZK1 = z.PPKZK2 = z.PPKPK1 = z.PPKPK2 = 0;
    }

    // Sick pay stays in the health base, while the contributions actually accounted are taken off,
    // typed ones included.
    const Decimal health_base = z.BRUT_RAZEM - (z.DOPL_BZUS + z.WAR_PF3 + z.WAR_PSUM + z.ZASI_BZUS);
    z.HEALTH = round2(pct(health_base, z.STAW_PUZ));
    const Decimal deductible21 = round2(health_base * Decimal::from_raw(775, 4));
    const Decimal kReduction21 = Decimal::from_raw(4376, 2);
    const bool below_cap = z.BRUT_RAZEM < Decimal(12800);
    // Only one branch below sets this, so it is cleared first; otherwise a card that stops
    // qualifying would keep an old reduction.
    z.PODNIEP = 0;
    z.STAW_PZK = 0;
    // WAR_PUZB and WAR_PUZW keep the full contribution even when the comparison below lowers
    // WAR_PUZ.
    z.WAR_PUZ = z.WAR_PUZB = z.WAR_PUZW = z.HEALTH;
    z.WAR_PUZO = 0;
    // No tax is charged for these two kinds, but the tax under the 2021 rules is still worked out,
    // because it can limit the health contribution.
    if (z.OSWIAD26R == "T" || z.OSWIAD26R == "E") {
        z.PODATEK = 0;
        z.B5 = 0;
        z.ODLICZ = 0;
        z.NETTO = z.BRUT_RAZEM - (z.WAR_PSUM + z.WAR_PUZ + z.WAR_PF3);
        z.B521 = pct(z.DOCHODPOD, c.STAWKAPODAT21);
        z.ZODLICZ21 = kReduction21;
        z.ZWAR_PUZ21 = 0;
        // Health can be deducted only from tax left after the reduction. With B521 at 500 and a
        // reduction of 43.76, 456.24 is left, so a deductible part of 310 counts in full; the next
        // line then gives 146.24, rounded to 146.
        z.ZWAR_PUZO21 = z.B521 <= kReduction21 ? Decimal(0) : std::min(z.B521 - kReduction21, deductible21);
        z.ZPODATEK21 = std::max(Decimal(0), (z.B521 - (z.ZWAR_PUZO21 + kReduction21)).round(0));
        z.ZNETTO21 = z.BRUT_RAZEM - (z.ZPODATEK21 + z.WAR_PSUM + z.ZWAR_PUZO21 + z.WAR_PF3);
        // The health amount is lowered only when the setting is on, the gross is under the cap
        // (exactly 12800 is not) and the 2021 net is strictly higher.
        if (c.tax.obnizzus && below_cap && z.ZNETTO21 > z.NETTO) {
            z.WAR_PUZ = z.ZWAR_PUZO21;
            z.NETTO = z.BRUT_RAZEM - (z.WAR_PSUM + z.WAR_PUZ + z.WAR_PF3);
        }
    } else {
        z.B5 = pct(z.DOCHODPOD, z.STAW_PODAT);
        // The reduction comes off before rounding: 12 % of 5000 is 600, less 300 leaves 300. A
        // reduction above the tax gives 0 and no refund.
        z.PODATEK = std::max(Decimal(0), (z.B5 - z.ODLICZ).round(0));
        z.NETTO = z.BRUT_RAZEM - (z.PODATEK + z.WAR_PSUM + z.WAR_PUZ + z.WAR_PF3);
        // The relief is added back, so the comparison runs on income without it.
        z.B521 = pct(z.DOCHODPOD + z.ULGAKLSRK, c.STAWKAPODAT21);
        z.ZODLICZ21 = z.ODLICZENIE != "N" && !z.ODLICZ.is_zero() ? kReduction21 : Decimal(0);
        const bool under = z.B521 <= z.ZODLICZ21;
        // Two limits on the same remaining tax: the amount charged is capped by the full
        // contribution and enters the net, while the one after it is capped by the deductible part
        // and lowers the tax.
        z.ZWAR_PUZ21 = under ? Decimal(0) : std::min(z.B521 - z.ZODLICZ21, z.HEALTH);
        z.ZWAR_PUZO21 = under ? Decimal(0) : std::min(z.B521 - z.ZODLICZ21, deductible21);
        z.ZPODATEK21 = std::max(Decimal(0), (z.B521 - (z.ZWAR_PUZO21 + z.ZODLICZ21)).round(0));
        z.ZNETTO21 = z.BRUT_RAZEM - (z.ZPODATEK21 + z.WAR_PSUM + z.ZWAR_PUZ21 + z.WAR_PF3);
        if (c.tax.obnizzus && below_cap && z.ZNETTO21 > z.NETTO) {
            z.WAR_PUZ = z.ZWAR_PUZ21;
            if (z.WNIOSTERM == "T") {
                // PODNIEP must be taken before PODATEK is overwritten: 300 against 280 under the
                // 2021 rules records 20. Without "T" in WNIOSTERM only the health contribution is
                // lowered and the tax stays.
                z.PODNIEP = z.PODATEK - z.ZPODATEK21;
                z.PODATEK = z.ZPODATEK21;
            }
            z.NETTO = z.BRUT_RAZEM - (z.PODATEK + z.WAR_PSUM + z.WAR_PUZ + z.WAR_PF3);
        }
    }

    // Only the employee's own PPK amounts come off; the employer's PPKPK1 and PPKPK2 do not touch
    // the payout.
    z.DO_WYPLATY = z.NETTO + z.ZASIL_RODZ + z.ZASIL_PIEL + z.DOPL_NIEOP - z.ODL_NIEOP - z.PPKZK1 - z.PPKZK2;

    // Employer contributions, with the same override rule.
    if (base_changed || !same(z.STAW_FUE, st.STAW_FUE) || !same(z.STAW_FUR, st.STAW_FUR) ||
        !same(z.STAW_FUW, st.STAW_FUW) || !same(z.STAW_FFP, st.STAW_FFP) || !same(z.STAW_FFG, st.STAW_FFG)) {
        // A change in an employee rate alone does not reach this block, so typed employer amounts
        // survive it.
        z.WAR_FUE = z.ZZWAR_FUE;
        z.WAR_FUR = z.ZZWAR_FUR;
        z.WAR_FUW = z.ZZWAR_FUW;
        z.WAR_FFP = z.ZZWAR_FFP;
        z.WAR_FFG = z.ZZWAR_FFG;
    }
    z.WAR_FSUM = z.WAR_FUE + z.WAR_FUR + z.WAR_FUW + z.WAR_FFP + z.WAR_FFG;
    z.STAW_FSUM = z.STAW_FUE + z.STAW_FUR + z.STAW_FUW + z.STAW_FFP + z.STAW_FFG;
    z.B61 = z.STAW_PSUM;
    z.B62 = z.STAW_FSUM;

    if (z.JAKI_PRZEL == "P") {
        z.PRZEL_NAKO = round2(pct(z.DO_WYPLATY, z.KW_PRZELEW));
    } else if (z.JAKI_PRZEL == "K") {
        // A fixed transfer cannot exceed the payout: 3000 asked with 2500 due transfers 2500.
        z.PRZEL_NAKO = std::min(z.KW_PRZELEW, z.DO_WYPLATY);
    } else {
        z.KW_PRZELEW = 0;
        z.PRZEL_NAKO = 0;
    }
}

// ---- PODSTAW ----------------------------------------------------------------------

void standard_values(CardEntry& z, const Person& person, const PayTax& tax, const PayrollSettings& s) {
    // Overwrites without looking at what the entry holds, unlike from_previous, which fills only
    // gaps.
    z.KOSZT = s.PARAP_KOS;
    z.KOD_KASY = s.PARAP_RKC;
    z.KOD_TYTU = "011000";
    z.STAW_PODAT = tax.podatek;
    z.ODLICZENIE = person.ODLICZENIE == "T" ? "T" : "N";
    z.ODLICZ = z.ODLICZENIE == "T" ? tax.odlicz : Decimal(0);
    z.STAW_PUE = s.PARAP_PUE;
    z.STAW_PUR = s.PARAP_PUR;
    z.STAW_PUC = s.PARAP_PUC;
    z.STAW_PF3 = s.PARAP_PF3;
    z.STAW_PUZ = s.PARAP_PUZ;
    z.STAW_FUE = s.PARAP_FUE;
    z.STAW_FUR = s.PARAP_FUR;
    z.STAW_FUW = s.PARAP_FUW;
    z.STAW_FFP = s.PARAP_FFP;
    z.STAW_FFG = s.PARAP_FFG;
    computed_contributions(z);
    // Set directly because OBLPL keeps the accounted amounts when base and rates equal the stored
    // ones, and an old typed amount would then outlive the reset.
    z.WAR_PUE = z.ZZWAR_PUE;
    z.WAR_PUR = z.ZZWAR_PUR;
    z.WAR_PUC = z.ZZWAR_PUC;
    z.WAR_FUE = z.ZZWAR_FUE;
    z.WAR_FUR = z.ZZWAR_FUR;
    z.WAR_FUW = z.ZZWAR_FUW;
    z.WAR_FFP = z.ZZWAR_FFP;
    z.WAR_FFG = z.ZZWAR_FFG;
    z.JAKI_PRZEL = person.JAKI_PRZEL;
    z.KW_PRZELEW = person.KW_PRZELEW;
    z.PPK = person.PPK == "T" ? "T" : "N";
    if (z.PPK == "T") {
        z.PPKZS1 = person.PPKZS1;
        z.PPKZS2 = person.PPKZS2;
        // The employer's basic rate comes from the settings; the other three PPK rates belong to
        // the person.
        z.PPKPS1 = s.PARPK_SP;
        z.PPKPS2 = person.PPKPS2;
    } else {
        z.PPKZS1 = z.PPKZS2 = z.PPKPS1 = z.PPKPS2 = 0;
        z.PPKZK1 = z.PPKZK2 = z.PPKPK1 = z.PPKPK2 = 0;
    }
    z.WNIOSTERM = person.WNIOSTERM;
}

namespace {

// "P": what is still 0 or empty takes the previous month's value.
void from_previous(CardEntry& z, const PayCard& p, const Person& person, const PayTax& tax) {
    // Zero cannot be told from "not filled in", so a 0 entered on purpose also takes the earlier
    // value.
    auto number = [](Decimal& mine, const Decimal& theirs) {
        if (mine.is_zero()) mine = theirs;
    };
    auto text = [](std::string& mine, const std::string& theirs) {
        if (mine.empty()) mine = theirs;
    };
    // What is listed here is what carries over. Days of sickness and unpaid leave are absent since
    // they belong to a single month. The first pair fixes the element type for the bare braces
    // after it.
    for (auto [mine, theirs] : {std::pair{&z.BRUT_ZASAD, &p.BRUT_ZASAD},
                                {&z.BRUT_PREMI, &p.BRUT_PREMI},
                                {&z.DOPL_OPOD, &p.DOPL_OPOD},
                                {&z.DOPL_BZUS, &p.DOPL_BZUS},
                                {&z.ZASI_BZUS, &p.ZASI_BZUS},
                                {&z.WAR_PF3, &p.WAR_PF3},
                                {&z.KOSZT, &p.KOSZT},
                                {&z.STAW_PUE, &p.STAW_PUE},
                                {&z.STAW_PUR, &p.STAW_PUR},
                                {&z.STAW_PUC, &p.STAW_PUC},
                                {&z.STAW_PUZ, &p.STAW_PUZ},
                                {&z.STAW_PF3, &p.STAW_PF3},
                                {&z.STAW_FUE, &p.STAW_FUE},
                                {&z.STAW_FUR, &p.STAW_FUR},
                                {&z.STAW_FUW, &p.STAW_FUW},
                                {&z.STAW_FFP, &p.STAW_FFP},
                                {&z.STAW_FFG, &p.STAW_FFG},
                                {&z.WAR_PUE, &p.WAR_PUE},
                                {&z.WAR_PUR, &p.WAR_PUR},
                                {&z.WAR_PUC, &p.WAR_PUC},
                                {&z.WAR_FUE, &p.WAR_FUE},
                                {&z.WAR_FUR, &p.WAR_FUR},
                                {&z.WAR_FUW, &p.WAR_FUW},
                                {&z.WAR_FFP, &p.WAR_FFP},
                                {&z.WAR_FFG, &p.WAR_FFG},
                                {&z.PPKZS1, &p.PPKZS1},
                                {&z.PPKZS2, &p.PPKZS2},
                                {&z.PPKPS1, &p.PPKPS1},
                                {&z.PPKPS2, &p.PPKPS2},
                                {&z.PPKPPM, &p.PPKPPM},
                                {&z.ZASIL_RODZ, &p.ZASIL_RODZ},
                                {&z.ILOSO_RODZ, &p.ILOSO_RODZ},
                                {&z.ZASIL_PIEL, &p.ZASIL_PIEL},
                                {&z.ILOSO_PIEL, &p.ILOSO_PIEL},
                                {&z.DOPL_NIEOP, &p.DOPL_NIEOP},
                                {&z.ODL_NIEOP, &p.ODL_NIEOP},
                                {&z.WYMIARL, &p.WYMIARL},
                                {&z.WYMIARM, &p.WYMIARM}})
        number(*mine, *theirs);
    for (auto [mine, theirs] : {std::pair{&z.STANOWISKO, &p.STANOWISKO},
                                {&z.KOD_KASY, &p.KOD_KASY},
                                {&z.KOD_TYTU, &p.KOD_TYTU},
                                {&z.PPK, &p.PPK},
                                {&z.ODLICZENIE, &p.ODLICZENIE},
                                {&z.UWAGI, &p.UWAGI}})
        text(*mine, *theirs);
    // Falls back in two steps: the entry's own value, then last month's, then the tax row in
    // force.
    if (z.ODLICZ.is_zero()) z.ODLICZ = p.ODLICZ.is_zero() ? tax.odlicz : p.ODLICZ;
    if (z.STAW_PODAT.is_zero()) z.STAW_PODAT = p.STAW_PODAT.is_zero() ? tax.podatek : p.STAW_PODAT;
    // The transfer terms come from the person even when the entry already has its own.
    z.JAKI_PRZEL = person.JAKI_PRZEL;
    z.KW_PRZELEW = person.KW_PRZELEW;
}

}  // namespace

// Settles the flags that the date and the tax row decide, then asks its questions, and only then
// fills what is still empty from the person. PENSJA and the totals built on it are left for OBLPL.
CardEntry PODSTAW(const PayCard& stored, const PayCard* previous, const Person& person, int month, int year,
                  const PayTax& tax, const PayrollSettings& s, const PodstawQuestions& q) {
    CardEntry z;
    // Copies only the stored part; the working values of the entry start from their defaults.
    static_cast<PayCard&>(z) = stored;
    // The relief kind is derived afresh each time a card is loaded.
    if (person.OSWIAD26R == "T" && CZYPRACOWPONIZEJ26R(person.DATA_UR, month, year)) z.OSWIAD26R = "T";
    else if (person.OSWIAD26R == "E") z.OSWIAD26R = "E";
    else z.OSWIAD26R = "N";
    if (year >= 2023 || !tax.aktuks) {
        z.ULGAKLSRA = "N";
        z.ULGAKLSRK = 0;
    } else if (z.ULGAKLSRA != "T" && z.ULGAKLSRA != "N") {
        z.ULGAKLSRA = person.ULGAKLSRA == "T" ? "T" : "N";
    }
    if (!tax.aktpterm) {
        z.WNIOSTERM = "N";
        z.PODNIEP = 0;
    }
    if (month > 1 && stored.BRUT_ZASAD.is_zero() && q.choose) {
        const char c = q.choose();
        // 'P' without a card for the month before changes nothing, and neither does any other
        // answer.
        if (c == 'P' && previous) from_previous(z, *previous, person, tax);
        else if (c == 'D') standard_values(z, person, tax, s);
    }
    const bool hiring_month =
        !person.DATA_PRZY.empty() && person.DATA_PRZY.year() == year && person.DATA_PRZY.month() == month;
    // Comes after the first question, so accepting the standard values in a hiring month
    // overwrites rates that 'P' has just carried over.
    if ((month == 1 || hiring_month) && q.ask_defaults && q.ask_defaults()) standard_values(z, person, tax, s);
    if (z.ODLICZENIE.empty()) z.ODLICZENIE = person.ODLICZENIE;
    if (z.WNIOSTERM.empty()) z.WNIOSTERM = person.WNIOSTERM;
    // Repeated because standard_values and the line above can both bring the person's flag back.
    if (!tax.aktpterm) z.WNIOSTERM = "N";
    computed_contributions(z);
    return z;
}

}  // namespace tvx::payroll
