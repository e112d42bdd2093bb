/*
 * Gathers the figures of the IFT-1 and IFT-2 information from the tables into records keyed by
 * name, and checks an IFT-2 record before use. IFT1_DANE totals one person's contracts, while
 * IFT2_DANE groups ledger rows into a record per taxpayer with its boxes preset to zero. For an
 * annual IFT-2, ift2_year_sums has to run after the monthly K and P amounts change and before
 * IFT2_SPRAWDZ, which compares its totals with section D. Both table scans switch the table to
 * order 0 and move its current row, and neither restores them.
 */
#include "vat/vat_ift.h"

#include <map>

#include "base/helpers.h"
#include "base/xbase.h"
#include "dbf/dbf.h"

namespace tvx::vat {
namespace {

// Numbers months consecutively so that periods compare across years: December 2023 gives 24288 and
// January 2024 gives 24289. An empty date gives 0, below any real month.
int year_month(const Date& d) { return d.empty() ? 0 : d.year() * 12 + d.month(); }
// Two digits with a leading zero, as the month keys need: 3 gives "03", hence "K03".
std::string two(int n) { return STRZERO(Decimal(n), 2); }

}  // namespace

// The SPOLKA flag decides whether the payer's details come from the company row or from the owner.
// The current row of `prac` is only read, so the caller must have placed it on the person
// beforehand.
Result<Record> IFT1_DANE(const Record& firma, const Record& owner, const dbf::Table& prac, dbf::Table& umowy,
                         const Date& from, const Date& to, std::string_view office_code) {
    auto f = [&](const char* name) { return RTRIM(firma.get(name).text()); };
    Record d;
    d.set("OK", Value(true));
    const bool legal = firma.get("SPOLKA").logical();
    d.set("FirmaSpolka", Value(legal));
    d.set("FirmaNIP", Value(f("NIP")));
    if (legal) {
        d.set("FirmaNazwa", Value(f("NAZWA")));
        // Takes characters 3 to 11 of the stored number, leaving out the first two.
        d.set("FirmaREGON", Value(SUBSTR(firma.get("NR_REGON").text(), 3, 9)));
        d.set("FirmaWojewodztwo", Value(f("PARAM_WOJ")));
        d.set("FirmaPowiat", Value(f("PARAM_POW")));
        d.set("FirmaGmina", Value(f("GMINA")));
        d.set("FirmaUlica", Value(f("ULICA")));
        d.set("FirmaNrDomu", Value(f("NR_DOMU")));
        d.set("FirmaNrLokalu", Value(f("NR_MIESZK")));
        d.set("FirmaMiejscowosc", Value(f("MIEJSC")));
        d.set("FirmaKodPocztowy", Value(f("KOD_P")));
        d.set("FirmaPoczta", Value(f("POCZTA")));
    } else {
        // Only a natural person needs an owner record; a legal one never reaches this test.
        if (owner.empty()) return Error(0, std::string(kMsgNoOwnerData));
        auto o = [&](const char* name) { return RTRIM(owner.get(name).text()); };
        const std::string full = ALLTRIM(o("NAZ_IMIE"));
        const auto blank = full.find(' ');
        // The name is split at its first blank: "AAA BBB CCC" gives surname "AAA" and first name
        // "BBB CCC". Without a blank, the whole text becomes the surname and the first name stays
        // empty.
        d.set("FirmaNazwisko", Value(full.substr(0, blank)));
        d.set("FirmaImie", Value(blank == std::string::npos ? std::string() : ALLTRIM(full.substr(blank))));
        d.set("FirmaData", owner.get("DATA_UR"));
        // Only these two region fields fall back to the company's when the owner's are blank; the
        // rest of the address is the owner's as it stands.
        d.set("FirmaWojewodztwo", Value(o("PARAM_WOJ").empty() ? f("PARAM_WOJ") : o("PARAM_WOJ")));
        d.set("FirmaPowiat", Value(o("PARAM_POW").empty() ? f("PARAM_POW") : o("PARAM_POW")));
        d.set("FirmaGmina", Value(o("GMINA")));
        d.set("FirmaUlica", Value(o("ULICA")));
        d.set("FirmaNrDomu", Value(o("NR_DOMU")));
        d.set("FirmaNrLokalu", Value(o("NR_MIESZK")));
        d.set("FirmaMiejscowosc", Value(o("MIEJSC_ZAM")));
        d.set("FirmaKodPocztowy", Value(o("KOD_POCZT")));
        d.set("FirmaPoczta", Value(o("POCZTA")));
    }
    // The person's contracts paid in the period's months.
    const std::string ident = ALLTRIM(STR(prac.number("REC_NO"), 5));
    const std::string firma_key = RTRIM(prac.text("FIRMA"));
    Decimal gross, tax, rate;
    const int first = year_month(from), last = year_month(to);
    // Order 0 is the physical record order, so the loop by record number visits every row whatever
    // index was active.
    TRYV(umowy.set_order(0));
    for (uint32_t r = 1; r <= umowy.reccount(); ++r) {
        TRYV(umowy.go_to(r));
        // Identifiers are trimmed on both sides, since STR pads on the left: 42 becomes "   42"
        // and then "42".
        if (umowy.deleted() || umowy.text("DEL") != "+" || RTRIM(umowy.text("FIRMA")) != firma_key ||
            ALLTRIM(umowy.text("IDENT")) != ident)
            continue;
        const int paid = year_month(umowy.date("DATA_WYP"));
        // Whole months are compared, so the day does not matter: with `from` on 15 March, a
        // contract paid on 1 March counts. Unpaid contracts are tested apart, because an empty
        // `from` also gives 0 and would let them in.
        if (paid == 0 || paid < first || paid > last) continue;
        gross += umowy.number("BRUT_RAZEM");
        tax += umowy.number("PODATEK");
        // The rate is overwritten, not averaged. Contracts of 100 at 10 and then 200 at 20 give a
        // gross of 300 with rate 20; "last" means last in record order, not by payment date.
        rate = umowy.number("STAW_PODA2");
    }
    d.set("P_71", Value(gross));
    d.set("P_72", Value(rate));
    d.set("P_73", Value(tax));
    auto p = [&](const char* name) { return RTRIM(prac.text(name)); };
    d.set("OsobaImiePierwsze", Value(p("IMIE1")));
    d.set("OsobaNazwisko", Value(p("NAZWISKO")));
    d.set("OsobaDataUrodzenia", Value(prac.date("DATA_UR")));
    d.set("OsobaMiejsceUrodzenia", Value(p("MIEJSC_UR")));
    d.set("OsobaImieOjca", Value(p("IMIE_O")));
    d.set("OsobaImieMatki", Value(p("IMIE_M")));
    d.set("OsobaNrId", Value(p("ZAGRNRID")));
    d.set("OsobaRodzajNrId", Value(p("DOKIDROZ")));
    d.set("OsobaKraj", Value(p("DOKIDKRAJ")));
    d.set("OsobaKodPocztowy", Value(p("KOD_POCZT")));
    d.set("OsobaMiejscowosc", Value(p("MIEJSC_ZAM")));
    d.set("OsobaUlica", Value(p("ULICA")));
    d.set("OsobaNrDomu", Value(p("NR_DOMU")));
    d.set("OsobaNrLokalu", Value(p("NR_MIESZK")));
    d.set("KodUrzedu", Value(std::string(office_code)));
    return d;
}

// Symbol and surname are normalized separately, so the fixed prefix, the year and the underscores
// stay as written here.
std::string ift1_file_base(bool annual, std::string_view symbol, int year, std::string_view surname) {
    return std::string(annual ? "IFT_1R_16_" : "IFT_1_16_") + NORMALIZUJNAZWE(ALLTRIM(symbol)) + "_" +
           std::to_string(year) + "_" + NORMALIZUJNAZWE(ALLTRIM(surname));
}

Result<List> IFT2_DANE(dbf::Table& oper, std::string_view company_key, const Date& from, const Date& to, int year) {
    std::map<std::pair<std::string, std::string>, Record> taxpayers;
    // The map sorts by name and number, so this list remembers the order in which taxpayers first
    // appear in the ledger, which is the order of the result.
    std::vector<std::pair<std::string, std::string>> order;
    TRYV(oper.set_order(0));
    for (uint32_t r = 1; r <= oper.reccount(); ++r) {
        TRYV(oper.go_to(r));
        if (oper.deleted() || oper.text("DEL") != "+" || oper.text("FIRMA") != RTRIM(company_key) ||
            oper.text("IFT2") != "T")
            continue;
        // Ledger rows hold only month and day; the year comes from the caller and must fit the
        // period. A row whose parts make no valid date is skipped.
        const auto date = Date::from_ymd(year, static_cast<int>(VAL(oper.text("MC")).to_int()),
                                         static_cast<int>(VAL(oper.text("DZIEN")).to_int()));
        if (!date || *date < from || *date > to) continue;
        const std::pair<std::string, std::string> key{RTRIM(oper.text("NAZWA")), RTRIM(oper.text("NR_IDENT"))};
        // Only the first row of a taxpayer adds a record; later rows find it and keep the amounts
        // gathered so far.
        auto [it, added] = taxpayers.try_emplace(key);
        Record& t = it->second;
        if (added) {
            order.push_back(key);
            t.set("nip", Value(key.second));
            t.set("nazwa", Value(key.first));
            t.set("poz", Value(List{}));
            // Every box is created at zero so that later sums and checks find a number under each
            // key.
            for (int row = 1; row <= 9; ++row)
                for (char c : {'D', 'E', 'F', 'G'}) t.set("D" + std::to_string(row) + c, Value(Decimal()));
            for (int m = 1; m <= 23; ++m) {
                t.set("K" + two(m), Value(Decimal()));
                t.set("P" + two(m), Value(Decimal()));
            }
            t.set("KR", Value(Decimal()));
            t.set("PR", Value(Decimal()));
            // A starting value of 12 passes the annual check, which accepts 1 to 23.
            t.set("miesiace", Value(12));
            t.set("data_zl", Value(Date()));
            t.set("data_prz", Value(Date()));
        }
        const std::string section = ALLTRIM(oper.text("IFT2SEK"));
        const Decimal amount = oper.number("IFT2KWOT");
        t["poz"].list().push_back(Value(Record{{"numer", RTRIM(oper.text("NUMER"))},
                                               {"miesiac", oper.text("MC")},
                                               {"ift2sek", section},
                                               {"ift2kwot", amount}}));
        // Section "3" adds to "D3D", while an empty code or "12" changes no box. Columns E, F and
        // G stay at zero here.
        if (section.size() == 1 && section[0] >= '1' && section[0] <= '9') {
            const std::string box = "D" + section + "D";
            t.set(box, Value(t.get(box).number() + amount));
        }
    }
    List out;
    for (const auto& key : order) out.push_back(Value(taxpayers[key]));
    return out;
}

// 1234 at 20 gives 24680 / 100 = 246.8, rounded to 247. The division keeps six decimals so that
// rounding to whole units happens only once, at the end.
Decimal ift2_tax(const Decimal& taxable, const Decimal& rate) {
    return _ROUND(Decimal::divide(taxable * rate, Decimal(100), 6), 0);
}

// The sums start from zero and replace the old totals, so the call can be repeated after each
// change.
void ift2_year_sums(Record& t) {
    Decimal k, p;
    for (int m = 1; m <= 23; ++m) {
        k += t.get("K" + two(m)).number();
        p += t.get("P" + two(m)).number();
    }
    t.set("KR", Value(k));
    t.set("PR", Value(p));
}

// The order of the checks decides which notice the user sees first: amounts, then months and
// dates, then the taxpayer's details.
std::optional<std::string> IFT2_SPRAWDZ(const Record& t, bool annual) {
    Decimal all, taxable, tax;
    for (int row = 1; row <= 9; ++row) {
        const std::string r = "D" + std::to_string(row);
        // Absolute values keep 100 and -100 from cancelling out and making the section look empty.
        // Column F is not counted, so a row filled in there alone is still empty.
        for (char c : {'D', 'E', 'G'}) all += t.get(r + c).number().abs();
        taxable += t.get(r + "E").number();
        tax += t.get(r + "G").number();
    }
    auto blank = [&](const char* key) { return ALLTRIM(t.get(key).text()).empty(); };
    if (all.is_zero()) return std::string("Sekcja D. deklaracji nie zawiera żadych kwot.");
    // The comparison is exact, with no tolerance, and applies to the annual form only.
    if (annual && (taxable != t.get("KR").number() || tax != t.get("PR").number()))
        return std::string("Kwoty z skcji D nie są zgodne z kwotami z sekcji E");
    const int64_t months = t.get("miesiace").number().to_int();
    if (annual && (months < 1 || months > 23))
        return std::string("Proszę wprowadzić poprawną liczbę miesięcy roku pod.");
    if (t.get("data_prz").date().empty()) return std::string("Proszę wprowadzić datę przekazania inf. podatnikowi.");
    // The application date is required only when the form is not annual; the delivery date above
    // is required for both.
    if (!annual && t.get("data_zl").date().empty()) return std::string("Proszę wprowadzić datę złożenia wniosku.");
    if (blank("nazwa")) return std::string("Proszę wprowadzić nazwę podatnika.");
    const std::string kind = ALLTRIM(t.get("rodzajid").text());
    if (kind != "1" && kind != "2") return std::string("Proszę wprowadzić rodzaj ident. podatkowj.");
    if (blank("nridpod")) return std::string("Proszę wprowadzić numer ident. podatkowj.");
    if (blank("krajwyd")) return std::string("Proszę wprowadzić kraj wydania.");
    if (blank("kraj")) return std::string("Proszę wprowadzić kraj siedziby.");
    if (blank("miasto")) return std::string("Proszę wprowadzić miejscowość siedziby.");
    return std::nullopt;
}

// An annual form for the whole of 2024 gives "IFT2R_2024_20240101_20241231" before normalizing.
std::string ift2_file_base(bool annual, int year, const Date& from, const Date& to) {
    return NORMALIZUJNAZWE(std::string("IFT2") + (annual ? "R" : "") + "_" + std::to_string(year) + "_" + DTOS(from) +
                           "_" + DTOS(to));
}

}  // namespace tvx::vat
