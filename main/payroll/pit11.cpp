/*
 * Builds the values of one person's PIT-11 tax form for a span of months. read_pit11_input
 * collects the person, the monthly pay cards and the contracts from the tables; PIT11_compute
 * turns them, with the user's choices, into named row sums without touching a table. Each amount
 * is steered to an ordinary row or to a "_R26" or "_R262" twin, depending on the relief tests for
 * that month. pit11_person_values separately fills the form's identity and address fields from a
 * record.
 */
#include "payroll/pit11.h"

#include <map>
#include <vector>

#include "base/xbase.h"
#include "dbf/dbf.h"
#include "payroll/table_rows.h"

namespace tvx::payroll {

namespace {

// Year and two-digit month, so March 2024 gives "202403". With four-digit years, comparing two
// such texts as strings compares the months in time.
std::string ym(const Date& d) { return std::to_string(d.year()) + STRZERO(Decimal(d.month()), 2); }

// The sums by name; a name never added reads as 0.
class Sums {
public:
    void add(const std::string& name, const Decimal& v) { m_v[name] += v; }
    void set(const std::string& name, const Decimal& v) { m_v[name] = v; }
    // Looks up with find and not with [], so that reading a name does not create it and add a row
    // to the record.
    Decimal get(const std::string& name) const {
        const auto at = m_v.find(name);
        return at == m_v.end() ? Decimal(0) : at->second;
    }
    void into(Record& r) const {
        for (const auto& [name, value] : m_v) r.set(name, Value(value));
    }

private:
    std::map<std::string, Decimal> m_v;
};

// Every row sum exists from the start, so a person without, say, a relief
// month still hands the form and the writer a 0 for those rows.
std::vector<std::string> row_names() {
    // A sum newly used in PIT11_compute should also be named here, otherwise it is absent from the
    // record whenever no row adds to it.
    std::vector<std::string> names = {"P50",  "P51",  "P52",  "P53",    "P53A",   "P54",    "P54A",    "P55",
                                      "P61",  "P63",  "P64",  "P50_11", "P51_11", "P53_11", "P52_11A", "P50Z",
                                      "P51Z", "P52Z", "P53Z", "P53ZA",  "P54Z",   "P54ZA",  "P55Z",    "SKLZDROW"};
    for (const char* relief : {"_R26", "_R262"}) {
        for (const char* row :
             {"P50", "P51", "P52", "P53A", "P54A", "P55", "P64", "P50_5", "P51_5", "P53_5", "P52_5A", "P52Z", "P54ZA"})
            names.push_back(row + std::string(relief));
    }
    // Title "8" gets its rows here too; since its contracts are skipped later, they stay 0.
    for (char t = '0'; t <= '9'; ++t) {
        const std::string title(1, t);
        for (const char* row : {"P50_", "P51_", "P51A_", "P52_", "P52A_", "P52B_", "P53_"})
            names.push_back(row + title);
        names.push_back("P52_" + title + "A");
    }
    return names;
}

// The column name is made from the member's own name, so the two cannot drift apart; a member
// listed below must be spelled exactly as its table column.
#define TVX_FIELD(type, name) \
    { #name, &type::name }
const std::pair<const char*, Decimal Pit11Card::*> kCardFields[] = {
    TVX_FIELD(Pit11Card, BRUT_RAZEM), TVX_FIELD(Pit11Card, ZASI_BZUS),  TVX_FIELD(Pit11Card, PPKPPM),
    TVX_FIELD(Pit11Card, KOSZT),      TVX_FIELD(Pit11Card, WAR_PSUM),   TVX_FIELD(Pit11Card, WAR_PUZ),
    TVX_FIELD(Pit11Card, WAR_PUZO),   TVX_FIELD(Pit11Card, PODATEK),    TVX_FIELD(Pit11Card, ZUS_RKCH),
    TVX_FIELD(Pit11Card, DOCHOD),     TVX_FIELD(Pit11Card, ZUS_ZASCHO), TVX_FIELD(Pit11Card, ZUS_PODAT),
};
const std::pair<const char*, Decimal Pit11Contract::*> kContractFields[] = {
    TVX_FIELD(Pit11Contract, BRUT_RAZEM), TVX_FIELD(Pit11Contract, ZASI_BZUS), TVX_FIELD(Pit11Contract, PPKPPM),
    TVX_FIELD(Pit11Contract, KOSZT),      TVX_FIELD(Pit11Contract, WAR_PSUM),  TVX_FIELD(Pit11Contract, WAR_PUZ),
    TVX_FIELD(Pit11Contract, WAR_PUZO),   TVX_FIELD(Pit11Contract, PODATEK),   TVX_FIELD(Pit11Contract, DOCHOD),
};
#undef TVX_FIELD

}  // namespace

std::string spaced(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i) out += ' ';
        out += text[i];
    }
    return out;
}

// The person is taken from the row `prac` stands on, so the caller must position it first. Both
// keys are compared untrimmed and therefore need their full width: company "1" becomes "  1" and
// number 42 becomes "   42".
Result<Pit11Input> read_pit11_input(dbf::Table& prac, dbf::Table& etaty, dbf::Table& umowy, std::string_view company) {
    Pit11Input in;
    in.person = read_person(prac);
    const std::string firma = PADL(company, 3);
    const std::string ident = person_ident(in.person.REC_NO);
    TRYV(detail::each_row(
        etaty, "etaty", "+" + firma + ident,
        [&](const dbf::Table& r) { return r.get("FIRMA").text() == firma && r.get("IDENT").text() == ident; },
        [&](const dbf::Table& r) {
            Pit11Card c;
            c.DO_PIT4 = ALLTRIM(r.get("DO_PIT4").text());
            for (const auto& [name, member] : kCardFields) c.*member = r.number(name);
            c.OSWIAD26R = ALLTRIM(r.get("OSWIAD26R").text());
            in.cards.push_back(std::move(c));
        }));
    TRYV(detail::each_row(
        umowy, "umowy", "+" + ident, [&](const dbf::Table& r) { return r.get("IDENT").text() == ident; },
        [&](const dbf::Table& r) {
            // The contracts are looked up by person number alone, so the company is tested here,
            // row by row, and not in the condition of the walk.
            if (r.get("FIRMA").text() != firma) return;
            Pit11Contract c;
            c.DATA_WYP = r.date("DATA_WYP");
            c.TYTUL = ALLTRIM(r.get("TYTUL").text());
            for (const auto& [name, member] : kContractFields) c.*member = r.number(name);
            c.OSWIAD26R = ALLTRIM(r.get("OSWIAD26R").text());
            in.contracts.push_back(std::move(c));
        }));
    return in;
}

// " d d . m m . y y y y": the form's dates, day first with a blank before
// every character, so that the printed form finds the year from the 13th on.
std::string spaced_day_first(const Date& d) {
    // The cuts rely on a year-first text with separators: 2024-03-05 gives "05.03.2024" and then "
    // 0 5 . 0 3 . 2 0 2 4".
    const std::string t = DTOC(d);
    return " " + spaced(t.substr(8, 2) + "." + t.substr(5, 2) + "." + t.substr(0, 4));
}

// The order of the steps matters: cards first, then the corrections, then the differences that
// depend on both, then the contracts with their own differences. Only the year and month of the
// span count, so a start of 15 January takes in the whole of January.
Record PIT11_compute(const Pit11Input& in, const Pit11Choices& c) {
    Sums s;
    for (const std::string& r : row_names()) s.set(r, 0);
    const Person& p = in.person;
    const std::string first = ym(c.from), last = ym(c.to);
    bool under26 = false, pensioner = false;
    // Stays "N" until an entitled row carries "T" or "E". The last such row wins, and contracts
    // come after cards: a card with "T" followed by a contract with "E" gives RODZAJULGI "E".
    std::string relief = "N";
    // A month in which the person is entitled to a relief, unless the reliefs are ignored.
    auto entitled = [&](int month, int year) {
        if (c.CIGNORUJ26R == "T") return false;
        // Both tests are run before either is used, because each also sets its flag for the whole
        // form. One entitled month is enough to set LPONIZEJ26L or LEMERYT.
        const bool young = CZYPRACOWPONIZEJ26R(p.DATA_UR, month, year);
        const bool retired = CZYPRACOWEMERYT(p.PLEC, p.DATA_UR, month, year);
        under26 = under26 || young;
        pensioner = pensioner || retired;
        return young || retired;
    };

    for (const Pit11Card& k : in.cards) {
        // The length test keeps the string comparison valid and the cuts below within the text.
        // For a span from January 2024, "202312" sorts before "202401" and is passed over.
        if (k.DO_PIT4.size() != 6 || k.DO_PIT4 < first || k.DO_PIT4 > last) continue;
        const int year = static_cast<int>(VAL(k.DO_PIT4.substr(0, 4)).to_int());
        const int month = static_cast<int>(VAL(k.DO_PIT4.substr(4, 2)).to_int());
        const Decimal income = k.BRUT_RAZEM - k.ZASI_BZUS;
        if (entitled(month, year)) {
            // An entitled month without a "T" or "E" declaration still leaves the ordinary rows;
            // it goes to "_R262" and does not change the kind of relief.
            const bool with_relief = k.OSWIAD26R == "T" || k.OSWIAD26R == "E";
            const std::string row = with_relief ? "_R26" : "_R262";
            if (with_relief) relief = k.OSWIAD26R;
            s.add("P50" + row, income);
            s.add("P51" + row, k.KOSZT);
            s.add("P52" + row, k.WAR_PSUM);
            s.add("P54A" + row, with_relief ? k.WAR_PUZ : k.WAR_PUZO);
            s.add("P55" + row, k.PODATEK);
            s.add("P64" + row, k.ZUS_RKCH);
        } else {
            s.add("P50", income + k.PPKPPM);
            s.add("P51", k.KOSZT);
            s.add("P52", k.WAR_PSUM);
            s.add("P54A", k.WAR_PUZO);
            s.add("P55", k.PODATEK);
            s.add("P64", k.ZUS_RKCH);
        }
        s.add("P54", k.WAR_PUZ);
        // Same amount as P54, but SKLZDROW goes on to collect its correction and the contracts,
        // while P54 holds the cards alone.
        s.add("SKLZDROW", k.WAR_PUZ);
        s.add("P53", k.DOCHOD);
        s.add("P61", k.ZUS_ZASCHO);
        s.add("P63", k.ZUS_PODAT);
        s.add("P50_7", k.ZASI_BZUS);
    }

    // The corrections go to the row they concern.
    const std::string crow = c.CKORWIERSZ == "2" ? "_R262" : c.CKORWIERSZ == "3" ? "_R26" : "";
    s.add("P50" + crow, c.KOR_PRZY);
    s.add("P51" + crow, c.KOR_KOSZ);
    s.add("P55" + crow, c.KOR_ZALI);
    s.add("P52" + crow, c.KOR_SPOL);
    s.add("P54A" + crow, c.KOR_ZDRO);
    s.add("SKLZDROW", c.SKLZDROWKOR);
    // Must follow the corrections, which change P50 and P51. The floor applies to the totals, not
    // to each month: incomes of 100 and 1000 with costs of 250 each give 600, where flooring month
    // by month would give 750.
    for (const char* row : {"", "_R26", "_R262"}) {
        const std::string r = row;
        s.set("P53A" + r, std::max(Decimal(0), s.get("P50" + r) - s.get("P51" + r)));
    }

    for (const Pit11Contract& k : in.contracts) {
        // A contract without a payment date belongs to no month and is left out.
        if (k.DATA_WYP.empty() || k.TYTUL == "8") continue;
        const std::string paid = ym(k.DATA_WYP);
        if (paid < first || paid > last) continue;
        const Decimal income = k.BRUT_RAZEM - k.ZASI_BZUS + k.PPKPPM;
        const std::string& t = k.TYTUL;
        bool relief_row = false;
        // These titles have rows of their own and never ask about relief, so they set neither the
        // flags nor the kind of relief.
        if (t == "0" || t == "1" || t == "2" || t == "3" || t == "4" || t == "6" || t == "7" || t == "9") {
            s.add("P50_" + t, income);
            s.add("P51_" + t, k.KOSZT);
            s.add("P51A_" + t, k.WAR_PSUM);
            s.add("P52_" + t, k.DOCHOD);
            s.add("P52A_" + t, k.WAR_PUZ);
            s.add("P52B_" + t, k.WAR_PUZO);
            s.add("P53_" + t, k.PODATEK);
            if (t == "0" || t == "1" || t == "9")
                s.add("P52_" + t + "A", std::max(Decimal(0), k.BRUT_RAZEM - k.KOSZT - k.ZASI_BZUS + k.PPKPPM));
        } else {
            if (entitled(k.DATA_WYP.month(), k.DATA_WYP.year())) {
                relief_row = true;
                const bool with_relief = k.OSWIAD26R == "T" || k.OSWIAD26R == "E";
                const std::string row = with_relief ? "_R26" : "_R262";
                if (with_relief) relief = k.OSWIAD26R;
                s.add("P50_5" + row, income);
                s.add("P51_5" + row, k.KOSZT);
                s.add("P53_5" + row, k.PODATEK);
            } else {
                // Any title not named above, an empty one included, falls into row 5; only "11" is
                // kept apart.
                const std::string row = t == "11" ? "11" : "5";
                s.add("P50_" + row, income);
                s.add("P51_" + row, k.KOSZT);
                s.add("P53_" + row, k.PODATEK);
            }
            // These four sums have no "11" or relief variant, so title "11" and the relief
            // contracts are counted in row 5 as well.
            s.add("P51A_5", k.WAR_PSUM);
            s.add("P52_5", k.DOCHOD);
            s.add("P52A_5", k.WAR_PUZ);
            s.add("P52B_5", k.WAR_PUZO);
        }
        // Totals over every contract counted, whatever its title. Only P52Z and P54ZA below are
        // split by relief.
        s.add("P50Z", income);
        s.add("P51Z", k.KOSZT);
        s.add("P53Z", k.DOCHOD);
        s.add("P54Z", k.WAR_PUZ);
        s.add("P55Z", k.PODATEK);
        const bool with_relief = relief_row && (k.OSWIAD26R == "T" || k.OSWIAD26R == "E");
        const std::string twin = !relief_row ? "" : with_relief ? "_R26" : "_R262";
        s.add("P52Z" + twin, k.WAR_PSUM);
        s.add("P54ZA" + twin, k.WAR_PUZO);
        s.add("SKLZDROW", k.WAR_PUZ);
    }
    // Taken from the finished totals, hence after the loop. Titles "0" and "9" are not listed, as
    // their differences were floored contract by contract.
    for (const char* row : {"1", "6", "7", "5", "11"})
        s.set(std::string("P52_") + row + "A",
              std::max(Decimal(0), s.get(std::string("P50_") + row) - s.get(std::string("P51_") + row)));
    s.set("P53ZA", std::max(Decimal(0), s.get("P50Z") - s.get("P51Z")));
    for (const char* row : {"_R26", "_R262"})
        s.set(std::string("P52_5A") + row,
              std::max(Decimal(0), s.get(std::string("P50_5") + row) - s.get(std::string("P51_5") + row)));

    Record v;
    s.into(v);
    v.set("LPONIZEJ26L", Value(under26));
    v.set("LEMERYT", Value(pensioner));
    v.set("RODZAJULGI", Value(relief));
    v.set("JAKICEL", Value(c.JAKICEL));
    v.set("DP28", Value(c.DP28));
    v.set("DP10", Value(c.DP10));
    v.set("CIGNORUJ26R", Value(c.CIGNORUJ26R));
    v.set("CRODZPRZYCHZWOL", Value(c.CRODZPRZYCHZWOL));
    v.set("CKORWIERSZ", Value(c.CKORWIERSZ));
    v.set("SKLZDROWKOR", Value(c.SKLZDROWKOR));
    // These five corrections enter no sum here; they are only handed on under their own names.
    for (auto [name, value] : {std::pair{"ZKOR_ZWET", c.KOR_ZWET},
                               {"ZKOR_ZWEM", c.KOR_ZWEM},
                               {"ZKOR_ZWIN", c.KOR_ZWIN},
                               {"ZKOR_SPOLZ", c.KOR_SPOLZ},
                               {"ZKOR_ZDROZ", c.KOR_ZDROZ}})
        v.set(name, Value(value));
    v.set("P4", Value(spaced_day_first(c.from)));
    v.set("P5", Value(spaced_day_first(c.to)));
    v.set("P4D", Value(c.from));
    return v;
}

Record pit11_person_values(const Record& r) {
    auto t = [&r](const char* f) { return ALLTRIM(r.get(f).text()); };
    Record v;
    v.set("P29", Value(t("NIP")));
    v.set("P30", Value(t("PESEL")));
    v.set("P31", Value(t("NAZWISKO")));
    v.set("P32", Value(t("IMIE1")));
    v.set("P33", Value(t("IMIE2")));
    v.set("P34", Value(t("IMIE_O")));
    v.set("P35", Value(t("IMIE_M")));
    const Date birth = r.get("DATA_UR").date();
    // An unset birth date gives an empty text, since spaced_day_first cuts fixed positions out of
    // a date. P36D keeps the date itself.
    v.set("P36", Value(birth.empty() ? std::string() : spaced_day_first(birth)));
    v.set("P36D", Value(birth));
    v.set("P37", Value("POLSKA"));
    const char* address[] = {"PARAM_WOJ", "PARAM_POW",  "GMINA",     "ULICA",  "NR_DOMU",
                             "NR_MIESZK", "MIEJSC_ZAM", "KOD_POCZT", "POCZTA", "TELEFON"};
    const char* names[] = {"P38", "P38A", "P39", "P40", "P41", "P42", "P43", "P44", "P45", "P46"};
    // The two lists are paired by position, so an addition needs an entry at the same place in
    // both and a higher bound. P38A shifts the numbering: GMINA goes to P39 and TELEFON to P46.
    for (int i = 0; i < 10; ++i) v.set(names[i], Value(t(address[i])));
    v.set("P47", Value(std::string()));
    const std::string country = t("DOKIDKRAJ");
    v.set("P_KRAJID", Value(country.empty() ? std::string("PL") : country));
    v.set("P_DOKIDTYP", Value(t("DOKIDROZ")));
    v.set("P_DOKIDNR", Value(t("ZAGRNRID")));
    // An empty country counts as Poland: P_KRAJID gets "PL" and P_18KRAJ "POLSKA". Another code,
    // such as "DE", goes unchanged into both.
    v.set("P_18KRAJ", Value(country.empty() || country == "PL" ? std::string("POLSKA") : country));
    v.set("ID_PRACOWNIKA", r.get("ID"));
    return v;
}

}  // namespace tvx::payroll
