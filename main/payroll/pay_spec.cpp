/*
 * Sums the pay cards of each person over a range of months and lays the result out as fixed-width
 * text or as a record for the graphic form. SPECPLAC_blocks does the table reading and leaves one
 * SpecBlock per person; SPECPLAC_text and SPECPLAC_data work from those blocks alone and must be
 * given the same SpecPeriod, since it decides whether rates are shown. Amounts travel by card
 * field name: kSummed names become keys of `sums`, kLast names keys of `last`, and the printing
 * code asks for them by the same strings. A key that was not stored reads as zero, so names have
 * to match exactly on both sides.
 */
#include "payroll/pay_spec.h"

#include <algorithm>
#include <tuple>

#include "base/helpers.h"
#include "base/xbase.h"
#include "dbf/dbf.h"
#include "payroll/pay_card.h"
#include "payroll/persons.h"
#include "payroll/table_rows.h"

namespace tvx::payroll {

namespace {

// The card fields summed over the period.
const char* const kSummed[] = {"BRUT_ZASAD", "BRUT_PREMI", "DOPL_OPOD",  "WAR_PF3",   "BRUT_RAZEM", "KOSZT",
                               "DOCHOD",     "WAR_PUR",    "WAR_PUC",    "WAR_PUE",   "WAR_PSUM",   "WAR_PUZ",
                               "WAR_PUZO",   "ODLICZ",     "PODATEK",    "NETTO",     "ZASIL_RODZ", "ILOSO_RODZ",
                               "ZASIL_PIEL", "ILOSO_PIEL", "DOPL_NIEOP", "ODL_NIEOP", "DO_WYPLATY", "PRZEL_NAKO",
                               "WAR_FUE",    "WAR_FUR",    "WAR_FUW",    "WAR_FFP",   "WAR_FFG",    "WAR_FSUM",
                               "ULGAKLSRK",  "PPKPPM",     "PPKZK1",     "PPKZK2",    "PPKPK1",     "PPKPK2"};
// Taken from the last card of the period.
const char* const kLast[] = {"STAW_PODA2", "STAW_PUE", "STAW_PUR",   "STAW_PUC", "STAW_PUZ", "STAW_FUE",
                             "STAW_FUR",   "STAW_FUW", "STAW_FFP",   "STAW_FFG", "PPKZS1",   "PPKZS2",
                             "PPKPS1",     "PPKPS2",   "ZUS_ZASCHO", "ZUS_RKCH", "ZUS_PODAT"};
// Drives gathering as well as printing: a reason code not in this string is neither added up nor
// shown. The letters must stay capitals, because SPECPLAC_data derives its lower-case keys from
// them by arithmetic.
const char kOrder[] = "UCZOBMNWIP";

// K and S both fill 11 columns, so either can end a cell without moving the columns to its right.
std::string K(const Decimal& v) { return KWOTA(v, 11, 2); }
std::string S(const Decimal& v) { return STR(v, 11, 2); }

}  // namespace

// Looks up with find, not operator[], so asking for a name adds nothing to the map. A person
// without a card in the period has no sums and prints zeros.
Decimal SpecBlock::get(const std::string& name) const {
    const auto at = sums.find(name);
    return at == sums.end() ? Decimal(0) : at->second;
}
// Also serves the ZUS_ amounts, which are kept in `last` beside the rates.
Decimal SpecBlock::rate(const std::string& name) const {
    const auto at = last.find(name);
    return at == last.end() ? Decimal(0) : at->second;
}

// Walks kOrder instead of the map, whose own order is alphabetical: 12 days of B and 1 of U give
// "U=1 B=12 ". Each entry ends with a blank, the last one too.
std::string spec_absence_text(const std::map<char, int>& days) {
    std::string s;
    for (const char* c = kOrder; *c; ++c) {
        const auto at = days.find(*c);
        // SPECPLAC_blocks stores an entry for each code of kOrder once a card is found, zeros
        // included, so zero days must be dropped here.
        if (at != days.end() && at->second != 0)
            s += std::string(1, *c) + "=" + ALLTRIM(STR(Decimal(at->second), 3)) + " ";
    }
    return s;
}

// Months are right-aligned to two places, so March 2024 alone gives "okres:  3.2024" with two
// blanks before the 3.
std::string spec_period_text(const SpecPeriod& p) {
    if (p.one_month()) return "okres: " + STR(Decimal(p.from), 2) + "." + std::to_string(p.year);
    return "okres od " + STR(Decimal(p.from), 2) + " do " + STR(Decimal(p.to), 2) + "  " + std::to_string(p.year);
}

// Works person by person and month by month: the employment check comes first, then the card, then
// the absences. A failing table read ends the whole run with its error, and no partial list is
// returned.
Result<std::vector<SpecBlock>> SPECPLAC_blocks(dbf::Table& prac, dbf::Table& prac_hz, dbf::Table& etaty,
                                               dbf::Table& nieobec, std::string_view company, const SpecPeriod& p,
                                               const std::vector<int64_t>& chosen) {
    // FIRMA holds the company number right-aligned in three places; "1" has to become "  1" or the
    // comparisons below match nothing.
    const std::string firma = PADL(company, 3);
    std::vector<Person> persons;
    TRYV(detail::each_row(
        prac, "prac", "+" + firma, [&](const dbf::Table& r) { return r.get("FIRMA").text() == firma; },
        [&](const dbf::Table& r) {
            Person x = read_person(r);
            // An empty `chosen` means no restriction, not an empty selection.
            if (chosen.empty() || std::find(chosen.begin(), chosen.end(), x.REC_NO) != chosen.end())
                persons.push_back(std::move(x));
        }));
    // Stable, so persons sharing surname and both first names stay in the order the table gave
    // them.
    std::stable_sort(persons.begin(), persons.end(), [](const Person& a, const Person& b) {
        return std::tie(a.NAZWISKO, a.IMIE1, a.IMIE2) < std::tie(b.NAZWISKO, b.IMIE1, b.IMIE2);
    });
    std::vector<SpecBlock> out;
    for (Person& x : persons) {
        // The employment periods must be in the person before PRAC_HZ_AKTYWNY is asked about a
        // month. They are found by ID, whereas cards and absences are found by the text built from
        // REC_NO.
        x.periods = TRY(read_periods(prac_hz, company, x.ID));
        const std::string ident = person_ident(x.REC_NO);
        SpecBlock b;
        bool printed = false;
        for (int m = p.from; m <= p.to; ++m) {
            // A card of a month without employment adds nothing, even if it exists in the table.
            if (!PRAC_HZ_AKTYWNY(x, m, p.year)) continue;
            // Set before the card is looked for, so an employed person without a card still gets a
            // block, with zero amounts.
            printed = true;
            // Two places with a leading blank, " 3" for March, as the MC field is compared
            // exactly.
            const std::string mc = STR(Decimal(m), 2);
            bool found = false;
            TRYV(detail::each_row(
                etaty, "etaty", "+" + firma + ident + mc,
                [&](const dbf::Table& r) {
                    return r.get("FIRMA").text() == firma && r.get("IDENT").text() == ident && r.get("MC").text() == mc;
                },
                [&](const dbf::Table& r) {
                    // The first matching card is the one used; a duplicate for the same person and
                    // month would otherwise double the sums.
                    if (found) return;
                    found = true;
                    for (const char* f : kSummed) b.sums[f] += r.number(f);
                    // DOPL_BZUS is left out of kSummed because it is summed here together with
                    // ZASI_BZUS; listing it there too would count it twice.
                    b.sums["DOPL_BZUS"] += r.number("DOPL_BZUS") + r.number("ZASI_BZUS");
                    // WAR_PF3 goes into S7 on top of its own sum from kSummed, since the two are
                    // printed in different cells.
                    b.sums["S7"] += r.number("PENSJA") + r.number("WAR_PF3");
                    b.sums["S10"] += r.number("DOP_ZASCHO") + r.number("DOP_ZASC20") + r.number("DOP_ZAS100");
                    // The tax is worked out card by card with that card's own rate, held at zero
                    // and rounded to 2 places before adding. A DOCHODPOD of 3000 at 12 gives
                    // 360.00; one of -50 gives 0 and does not reduce the other months.
                    b.sums["B4"] +=
                        std::max(Decimal(0), _ROUND(r.number("DOCHODPOD") * r.number("STAW_PODA2") / Decimal(100), 2));
                    // Plain assignment while months run upwards, so the latest month with a card
                    // wins. For January to March with no March card, the February values stay.
                    for (const char* f : kLast) b.last[f] = r.number(f);
                    b.KOD_KASY = r.get("KOD_KASY").text();
                    b.KOD_TYTU = r.get("KOD_TYTU").text();
                }));
            // Absences of a month are counted only when its card was found.
            if (!found) continue;
            const MonthAbsences a = TRY(read_absences(nieobec, company, ident, m));
            for (const char* c = kOrder; *c; ++c) b.absences[*c] += a.month.of(*c);
        }
        // Persons not employed in a single month of the period leave no block.
        if (!printed) continue;
        b.NAZWISKO = x.NAZWISKO;
        b.IMIE1 = x.IMIE1;
        b.IMIE2 = x.IMIE2;
        b.PESEL = x.PESEL;
        b.STATUS = x.STATUS;
        out.push_back(std::move(b));
    }
    return out;
}

namespace {

std::string names(const SpecBlock& b) {
    std::string s = b.NAZWISKO;
    for (const std::string* part : {&b.IMIE1, &b.IMIE2})
        if (!part->empty()) s += " " + *part;
    return s;
}

// The eleven lines of a block; `total` the company's shape.
std::vector<std::string> block_lines(const SpecBlock& b, const SpecPeriod& p, bool total, std::string_view symbol) {
    // The lambdas keep the cells of the two shapes equally wide, which is what holds the columns
    // together.
    auto g = [&](const char* f) { return b.get(f); };
    // A rate belongs to one card, so a longer period and the company total get four blanks in its
    // place.
    auto R = [&](const char* f) { return p.one_month() && !total ? STR(b.rate(f), 4, 2) : std::string(4, ' '); };
    // Both forms take 32 columns: 2 + 19 + 11 for the total, 15 + 4 + 2 + 11 for a person. A
    // changed label must keep its length.
    auto rated = [&](const char* label, const char* plain, const char* rate, const Decimal& v) {
        return total ? std::string("  ") + plain + K(v) : std::string(label) + R(rate) + "%=" + S(v);
    };
    std::vector<std::string> l;
    // The total has no person line and so comes out one line shorter, at ten.
    if (!total)
        l.push_back(PADR(names(b), 40) + "   PESEL:" + b.PESEL + std::string(50, ' ') + "FIRMA:" + std::string(symbol));
    l.push_back("Zasadnicza........:" + K(g("BRUT_ZASAD")) +
                rated("  Ubezp.emeryt.", "Ubezp.emeryt......:", "STAW_PUE", g("WAR_PUE")) +
                "  ****PLACA NETTO***:" + K(g("NETTO")) + "  -SKLAD.FINANS.PRZEZ PRACODAWCE");
    l.push_back("Premia............:" + K(g("BRUT_PREMI")) +
                rated("  Ubezp.rentowe", "Ubezp.rentowe.....:", "STAW_PUR", g("WAR_PUR")) + "  Zasilek rodzinny..:" +
                K(g("ZASIL_RODZ")) + rated("  Emerytalne...", "Emerytalne........:", "STAW_FUE", g("WAR_FUE")));
    l.push_back("Dodatki,itp.......:" + K(g("DOPL_OPOD")) +
                rated("  Ubezp.chorob.", "Ubezp.chorob......:", "STAW_PUC", g("WAR_PUC")) + "  Dla osob..........:" +
                KWOTA(g("ILOSO_RODZ"), 11) + rated("  Rentowe......", "Rentowe...........:", "STAW_FUR", g("WAR_FUR")));
    l.push_back("Dodatki bez ZUS...:" + K(g("DOPL_BZUS")) + "  ***UBEZPIECZENIA**:" + K(g("WAR_PSUM")) +
                "  Zasilek pielegnac.:" + K(g("ZASIL_PIEL")) +
                rated("  Wypadkowe....", "Wypadkowe.........:", "STAW_FUW", g("WAR_FUW")));
    // The 8 columns of the label and these 22 equal the 30 of the cells above. PADR also cuts:
    // five entries such as "U=3 " take 20 columns and fit, a sixth would lose its end.
    l.push_back("NIEOBEC:" + PADR(spec_absence_text(b.absences), 22) + "  **III filar(PPE)**:" + K(g("WAR_PF3")) +
                "  Dla osob..........:" + KWOTA(g("ILOSO_PIEL"), 11) +
                rated("  Fundusz Pracy", "Fundusz Pracy.....:", "STAW_FFP", g("WAR_FFP")));
    // The tax rate needs five places ("12.00") where the contribution rates get four, so this
    // label is one character shorter than those passed to `rated`.
    l.push_back("Za czas przepracow:" + K(g("S7")) +
                (total ? "  Obliczony podatek.:" + K(g("B4"))
                       : "  Oblicz.poda." + (p.one_month() ? STR(b.rate("STAW_PODA2"), 5, 2) : std::string(5, ' ')) +
                             "%=" + S(g("B4"))) +
                "  Dopłat.nieopodat..:" + K(g("DOPL_NIEOP")) +
                rated("  FGŚP         ", "FGŚP..............:", "STAW_FFG", g("WAR_FFG")));
    l.push_back("Za chorobowe itp..:" + K(g("S10")) + "  Odliczenie od pod.:" + K(g("ODLICZ")) +
                "  Potrąc.nieopodat..:" + K(g("ODL_NIEOP")) + "  ***RAZEM SKŁADKI**:" + K(g("WAR_FSUM")));
    l.push_back("***PŁACA BRUTTO***:" + K(g("BRUT_RAZEM")) +
                rated("  Kasa chorych.", "Kasa chorych......:", "STAW_PUZ", g("WAR_PUZ")) +
                "  ****DO WYPŁATY****:" + K(g("DO_WYPLATY")) + "  Z ZUS:zasilek.....:" + K(b.rate("ZUS_ZASCHO")));
    // The second cell differs in content, not just in label: WAR_PUZO for the company, ULGAKLSRK
    // for a person. The last cell squeezes two amounts of 6 places into the 32 columns that one
    // takes in the total.
    l.push_back(
        "Koszt uzyskania...:" + K(g("KOSZT")) +
        (total ? "  Odliczenie od pod.:" + K(g("WAR_PUZO")) : "  ulga klasy średni.:" + K(g("ULGAKLSRK"))) +
        "  z tego: przelewem.:" + K(g("PRZEL_NAKO")) +
        (total ? "        zdrowotne...:" + K(b.rate("ZUS_RKCH"))
               : "        zdro:" + KWOTA(b.rate("ZUS_RKCH"), 6, 2) + " podat:" + KWOTA(b.rate("ZUS_PODAT"), 6, 2)));
    // Cash is what remains after the transfer: 4200.00 to pay with 3000.00 transferred leaves
    // 1200.00. In the total, ZUS_PODAT takes the place of the two codes, which cannot be added up.
    l.push_back("******DOCHÓD******:" + K(g("DOCHOD")) + "  ******PODATEK*****:" + K(g("PODATEK")) +
                "          gotówką...:" + K(g("DO_WYPLATY") - g("PRZEL_NAKO")) +
                (total ? "        podatek.....:" + K(b.rate("ZUS_PODAT"))
                       : "  NFZ:" + b.KOD_KASY + "   Kod tyt.ub.:" + b.KOD_TYTU));
    return l;
}

}  // namespace

// No blocks give no lines at all, not even a heading or a zero total.
std::vector<std::string> SPECPLAC_text(const std::vector<SpecBlock>& blocks, const SpecPeriod& p,
                                       std::string_view heading, std::string_view symbol) {
    std::vector<std::string> out;
    if (blocks.empty()) return out;
    // 19 + 3 + 80 + 24 makes the 126 columns of the printout. The line is reused after each person
    // as the separator.
    const std::string rule = std::string(19, ' ') + "───" + PADC(" " + std::string(heading) + " ", 80, U'─') +
                             PADL(" " + spec_period_text(p), 24, U'─');
    out.push_back("");
    out.push_back("");
    out.push_back(rule);
    // The total is an ordinary SpecBlock, so block_lines can print it in the same way as a person.
    SpecBlock total;
    for (const SpecBlock& b : blocks) {
        for (std::string& l : block_lines(b, p, false, symbol)) out.push_back(std::move(l));
        out.push_back("");
        out.push_back("");
        out.push_back(rule);
        for (const auto& [k, v] : b.sums) total.sums[k] += v;
        // Of the `last` values just these three are amounts that may be added across persons; the
        // rates are left out, and the total's shape does not print them.
        for (const char* f : {"ZUS_ZASCHO", "ZUS_RKCH", "ZUS_PODAT"}) total.last[f] += b.rate(f);
        for (const auto& [c, n] : b.absences) total.absences[c] += n;
    }
    out.push_back("******************************");
    out.push_back("********* R A Z E M **********");
    out.push_back("******************************");
    for (std::string& l : block_lines(total, p, true, symbol)) out.push_back(std::move(l));
    // Splits the five employer contributions in two: with 100, 60 and 20 in the first three and 25
    // and 1 in the others, the brackets show 180 and 26.
    out.push_back(std::string(44, ' ') + "  SUMA SKLADEK FINANSOWANYCH PRZEZ PRACODAWCE: (51=" +
                  KWOTA(total.get("WAR_FUE") + total.get("WAR_FUR") + total.get("WAR_FUW"), 11, 2) +
                  ")   (53=" + KWOTA(total.get("WAR_FFP") + total.get("WAR_FFG"), 11, 2) + ")");
    return out;
}

// Gives the form its rows and the company's absence days; the amounts are not totalled here. Keys
// are the lower-case forms of the block's names.
Record SPECPLAC_data(const std::vector<SpecBlock>& blocks, const SpecPeriod& p, std::string_view heading,
                     std::string_view symbol, std::string_view user) {
    Record d;
    d.set("uzytkownik", Value(ALLTRIM(user)));
    d.set("firma", Value(ALLTRIM(symbol)));
    d.set("naglowek", Value(ALLTRIM(heading)));
    d.set("okres", Value(spec_period_text(p)));
    std::map<char, int> company_days;
    List rows;
    for (const SpecBlock& b : blocks) {
        // Skipped before the days are added, so these persons are missing from the company's day
        // counts as well as from the rows. SPECPLAC_text applies no such test.
        if (b.STATUS == "Z") continue;
        Record r;
        r.set("nazwisko", Value(b.NAZWISKO));
        r.set("imie1", Value(b.IMIE1));
        r.set("imie2", Value(b.IMIE2));
        r.set("pesel", Value(ALLTRIM(b.PESEL)));
        // A person without a card has no sums, so the amount keys are absent from that row rather
        // than zero.
        for (const auto& [k, v] : b.sums) r.set(LOWER(k), Value(v));
        for (const char* c = kOrder; *c; ++c) {
            const auto at = b.absences.find(*c);
            const int n = at == b.absences.end() ? 0 : at->second;
            // The capital becomes the end of a lower-case key: 'U' gives "wolu". Codes without
            // days are set to 0, so a row has the whole set of these keys.
            r.set(std::string("wol") + static_cast<char>(*c - 'A' + 'a'), Value(n));
            company_days[*c] += n;
        }
        // A rate of 12 over one month reads "(12.00%)"; over several months the text is empty, as
        // no single rate would hold.
        auto rate = [&](const char* f, int w) {
            return Value(p.one_month() ? "(" + STR(b.rate(f), w, 2) + "%)" : std::string());
        };
        r.set("staw_podat", rate("STAW_PODA2", 5));
        for (const char* f : {"STAW_PUE", "STAW_PUR", "STAW_PUC", "STAW_PUZ", "STAW_FUE", "STAW_FUR", "STAW_FUW",
                              "STAW_FFP", "STAW_FFG"})
            r.set(LOWER(f), rate(f, 4));
        r.set("kod_kasy", Value(b.KOD_KASY));
        r.set("kod_tytu", Value(b.KOD_TYTU));
        for (const char* f : {"ZUS_ZASCHO", "ZUS_RKCH", "ZUS_PODAT", "PPKZS1", "PPKZS2", "PPKPS1", "PPKPS2"})
            r.set(LOWER(f), Value(b.rate(f)));
        r.set("zwolstr", Value(spec_absence_text(b.absences)));
        // Shows two rates as one: 2.00 and 1.50 give "(3.50%)". The separate values set above
        // remain as numbers for longer periods too.
        r.set("ppkzs",
              Value(p.one_month() ? "(" + STR(b.rate("PPKZS1") + b.rate("PPKZS2"), 4, 2) + "%)" : std::string()));
        r.set("ppkps",
              Value(p.one_month() ? "(" + STR(b.rate("PPKPS1") + b.rate("PPKPS2"), 4, 2) + "%)" : std::string()));
        rows.emplace_back(std::move(r));
    }
    d.set("wiersze", Value(std::move(rows)));
    // operator[] creates missing entries as 0, so the day keys exist even when no row was written.
    for (const char* c = kOrder; *c; ++c)
        d.set(std::string("swol") + static_cast<char>(*c - 'A' + 'a'), Value(company_days[*c]));
    d.set("szwolstr", Value(spec_absence_text(company_days)));
    return d;
}

}  // namespace tvx::payroll
