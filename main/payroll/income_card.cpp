/*
 * Builds an employee's yearly income card from the stored pay cards and payout rows. Reading fills
 * an array indexed directly by month number, leaving slot 0 unused; the text form and the graphic
 * form's record are then made from that array independently of each other. Both walk the months
 * from January and add to the year-to-date totals before deciding whether a month is shown, so a
 * single later month still carries correct running figures. The text form also keeps a fixed
 * number of lines per month, on which its single-month printing depends.
 */
#include "payroll/income_card.h"

#include "base/helpers.h"
#include "base/xbase.h"
#include "dbf/dbf.h"
#include "payroll/table_rows.h"

namespace tvx::payroll {

namespace {

// The column widths add up to 128, and the two separating spaces in columns() bring a line to 130.
// A changed width must keep that sum and match the width passed to money().
constexpr int kWidth = 130;

std::string money(const Decimal& v, int width) { return KWOTA(v, width, 2, 1); }
std::string text_of(const Record& r, const char* field) { return ALLTRIM(r.get(field).text()); }
// An empty date gives empty text, so nothing is printed in its place.
std::string date_text(const Record& r, const char* field) {
    const Date d = r.get(field).date();
    return d.empty() ? std::string() : DTOC(d);
}

// The columns of a month line: name, payout date, gross, cost, pension,
// disability, sickness, income, income so far, tax, health, tax so far,
// tax payment date.
constexpr int kCols[] = {11, 10, 10, 10, 9, 9, 9, 11, 11, 9, 9, 10, 10};

std::string columns(const std::array<std::string, 13>& c) {
    std::string line;
    for (size_t i = 0; i < 13; ++i) {
        // The payout date and the last column follow right-aligned or full-width text, so each
        // gets a space before it.
        if (i == 1 || i == 12) line += " ";
        const int w = kCols[i];
        line += i == 0 || i == 1 || i == 12 ? PADR(c[i], w) : PADL(c[i], w);
    }
    return line;
}

// The month (1..12) after which the person no longer worked in the year; 0
// when the whole year is after it.
int last_month(const Record& person, int year) {
    // With a leaving date of 10 May 2023, the year 2023 gives 5, 2022 gives 12 and 2024 gives 0.
    // The leaving month itself still counts as worked.
    const Date left = person.get("DATA_ZWOL").date();
    if (left.empty() || left.year() > year) return 12;
    return left.year() < year ? 0 : left.month();
}

// Year-to-date income and tax, added up month by month.
struct Running {
    Decimal dochod, podatek;
};

}  // namespace

// Rows are matched by company, person and month but not by year, so both tables are expected to
// hold one tax year.
Result<IncomeYear> read_income_year(dbf::Table& etaty, dbf::Table& wyplaty, std::string_view company,
                                    std::string_view ident_in) {
    IncomeYear y{};
    // The keys are left-padded to the field widths, company "7" becoming two spaces and "7";
    // without that neither the seek nor the comparison would match.
    const std::string firma = PADL(company, 3), ident = PADL(ident_in, 5);
    auto mine = [&](const dbf::Table& r) { return r.get("FIRMA").text() == firma && r.get("IDENT").text() == ident; };
    auto month_of = [](const dbf::Table& r) { return static_cast<int>(VAL(r.get("MC").text()).to_int()); };
    TRYV(detail::each_row(etaty, "etaty", "+" + firma + ident, mine, [&](const dbf::Table& r) {
        const int m = month_of(r);
        // The range check also guards the array index. The first card found for a month is kept
        // and later ones are ignored.
        if (m < 1 || m > 12 || y[static_cast<size_t>(m)].card) return;
        y[static_cast<size_t>(m)].card = true;
        y[static_cast<size_t>(m)].c = read_card(r);
    }));
    TRYV(detail::each_row(wyplaty, "wyplaty", "+" + firma + ident, mine, [&](const dbf::Table& r) {
        const int m = month_of(r);
        if (m < 1 || m > 12) return;
        const Date d = r.date("DATA_WYP");
        Date& first = y[static_cast<size_t>(m)].first_payout;
        // Takes the earliest date whatever the row order: rows dated the 28th and then the 10th
        // give the 10th. Rows without a date are passed over.
        if (!d.empty() && (first.empty() || d < first)) first = d;
    }));
    return y;
}

std::vector<std::string> KARTOT_W_text(const IncomeYear& y, const IncomeCardHeader& h, MonthSpan month) {
    const bool whole = month.whole_year();
    // Has a meaning only when a single month was asked for; the tests below check `whole` first.
    const int only = month.month().number();
    std::vector<std::string> out;
    const Record& p = h.person;
    if (whole || only == 1) {
        const std::string rule(kWidth, '-');
        out.push_back(
            PADC("K A R T A   P R Z Y C H O D Ó W   P R A C O W N I K A  za rok " + std::to_string(h.year), kWidth));
        out.push_back("");
        out.push_back(" Firma: " + text_of(h.company, "NAZWA"));
        std::string address =
            text_of(h.company, "MIEJSC") + ", ul. " + text_of(h.company, "ULICA") + " " + text_of(h.company, "NR_DOMU");
        if (!text_of(h.company, "NR_MIESZK").empty()) address += "/" + text_of(h.company, "NR_MIESZK");
        out.push_back(" Adres: " + address);
        out.push_back("");
        out.push_back(" Nazwisko: " + PADR(text_of(p, "NAZWISKO"), 30) +
                      " Imiona: " + PADR(text_of(p, "IMIE1") + " " + text_of(p, "IMIE2"), 31) +
                      " PESEL: " + PADR(text_of(p, "PESEL"), 11) + "  NIP: " + text_of(p, "NIP"));
        out.push_back(
            " Imię ojca: " + PADR(text_of(p, "IMIE_O"), 15) + " Imię matki: " + PADR(text_of(p, "IMIE_M"), 15) +
            " Data urodzenia: " + PADR(date_text(p, "DATA_UR"), 10) + " Miejsce urodzenia: " + text_of(p, "MIEJSC_UR"));
        // The outer trim removes the joining space when the postal code or the town is empty.
        std::string home = ALLTRIM(text_of(p, "KOD_POCZT") + " " + text_of(p, "MIEJSC_ZAM"));
        if (!text_of(p, "GMINA").empty()) home += ", gm. " + text_of(p, "GMINA");
        if (!text_of(p, "ULICA").empty()) {
            home += ", ul. " + text_of(p, "ULICA") + " " + text_of(p, "NR_DOMU");
            if (!text_of(p, "NR_MIESZK").empty()) home += "/" + text_of(p, "NR_MIESZK");
        }
        if (!text_of(p, "TELEFON").empty()) home += ", tel. " + text_of(p, "TELEFON");
        out.push_back(" Adres zamieszkania: " + home);
        out.push_back(" Data przyjęcia: " + PADR(date_text(p, "DATA_PRZY"), 10) +
                      "   Data zwolnienia: " + date_text(p, "DATA_ZWOL"));
        out.push_back(rule);
        out.push_back(columns({"Miesiąc", "Data", "Przychód", "Koszty", "Składka", "Składka", "Składka", "Dochód",
                               "Dochód", "Podatek", "Składka", "Podatek", "Data wpł."}));
        out.push_back(columns({"", "wypłaty", "brutto", "uzyskania", "emeryt.", "rentowa", "chorob.", "", "narastaj.",
                               "", "zdrowot.", "narastaj.", "podatku"}));
        out.push_back(
            columns({"(1)", "(2)", "(3)", "(4)", "(5)", "(6)", "(7)", "(8)", "(9)", "(10)", "(11)", "(12)", "(13)"}));
        out.push_back(rule);
        // Only trailing blanks go, so the centred title and the indents keep their position.
        for (std::string& l : out) l = RTRIM(l);
    } else {
        // Must equal the number of heading lines pushed above, or a later month would land on the
        // wrong line of the card.
        for (int i = 0; i < 14; ++i) out.push_back("");
    }
    const int last = last_month(p, h.year);
    Running run;
    std::array<Decimal, 8> sums{};  // gross, cost, pension, disability, sickness, income, tax, health
    for (int m = 1; m <= 12; ++m) {
        const IncomeMonth& im = y[static_cast<size_t>(m)];
        const PayCard& c = im.c;
        // Added before the skips below: with incomes of 1000, 1200 and 900, March printed alone
        // shows 3100 as income so far.
        run.dochod += c.DOCHOD;
        run.podatek += c.PODATEK;
        if (!whole && m > only) break;
        // Three blank lines stand for the three that a printed month takes, so March alone starts
        // after 14 + 2 * 3 = 20 lines.
        if (!whole && m < only) {
            for (int i = 0; i < 3; ++i) out.push_back("");
            continue;
        }
        // A month after leaving still takes three lines, its name, a blank and the rule below, but
        // adds nothing to the sums.
        if (m > last) {
            out.push_back(RTRIM(MIESIAC(m)));
            out.push_back("");
        } else {
            out.push_back(RTRIM(
                columns({MIESIAC(m), im.first_payout.empty() ? "" : DTOC(im.first_payout), money(c.BRUT_RAZEM, 10),
                         money(c.KOSZT, 10), money(c.WAR_PUE, 9), money(c.WAR_PUR, 9), money(c.WAR_PUC, 9),
                         money(c.DOCHOD, 11), money(run.dochod, 11), money(c.PODATEK, 9), money(c.WAR_PUZ, 9),
                         money(run.podatek, 10), c.DATA_ZAL.empty() ? "" : DTOC(c.DATA_ZAL)})));
            // Pushed even when there is no code, because the line count per month must not change.
            out.push_back(c.KOD_TYTU.empty() ? std::string()
                                             : PADR("", 13) + "Kod tytułu ubezpieczenia: " + c.KOD_TYTU);
            // The order must match the indexes of `sums` that the "R A Z E M" line reads.
            const Decimal parts[] = {c.BRUT_RAZEM, c.KOSZT,  c.WAR_PUE, c.WAR_PUR,
                                     c.WAR_PUC,    c.DOCHOD, c.PODATEK, c.WAR_PUZ};
            for (size_t i = 0; i < sums.size(); ++i) sums[i] += parts[i];
        }
        out.push_back(std::string(kWidth, '-'));
    }
    if (whole || only == 12)
        out.push_back(RTRIM(
            columns({"R A Z E M", "", money(sums[0], 10), money(sums[1], 10), money(sums[2], 9), money(sums[3], 9),
                     money(sums[4], 9), money(sums[5], 11), "", money(sums[6], 9), money(sums[7], 9), "", ""})));
    return out;
}

// Unlike the text form, it does not look at the leaving month, so months after it get a full row
// too.
Record KARTOT_W_data(const IncomeYear& y, const IncomeCardHeader& h, MonthSpan month) {
    const bool whole = month.whole_year();
    const int only = month.month().number();
    const Record& p = h.person;
    Record r;
    r.set("uzytkownik", Value(ALLTRIM(h.user)));
    r.set("rok", Value(std::to_string(h.year)));
    r.set("firma_nazwa", Value(text_of(h.company, "NAZWA")));
    std::string address =
        text_of(h.company, "MIEJSC") + " ul." + text_of(h.company, "ULICA") + " " + text_of(h.company, "NR_DOMU");
    if (!text_of(h.company, "NR_MIESZK").empty()) address += "/" + text_of(h.company, "NR_MIESZK");
    r.set("firma_adres", Value(address));
    // The record's keys are the PRAC field names in lower case, so one list serves for both
    // reading and setting.
    for (const char* f : {"nazwisko", "imie1", "imie2", "pesel", "nip", "imie_o", "imie_m", "miejsc_ur", "miejsc_zam",
                          "kod_poczt", "gmina", "ulica", "nr_domu", "nr_mieszk", "telefon"})
        r.set(f, Value(text_of(p, UPPER(f).c_str())));
    // These dates go in as text, empty when missing, while the dates in the month rows below stay
    // Date values.
    for (const char* f : {"data_ur", "data_przy", "data_zwol"}) r.set(f, Value(date_text(p, UPPER(f).c_str())));
    List rows;
    Running run;
    for (int m = 1; m <= 12; ++m) {
        const IncomeMonth& im = y[static_cast<size_t>(m)];
        const PayCard& c = im.c;
        run.dochod += c.DOCHOD;
        run.podatek += c.PODATEK;
        // Skipped only after the running totals are updated, so the one row of a single month
        // includes the months before it.
        if (!whole && m != only) continue;
        // Amounts are passed as plain numbers, without the formatting that money() does for the
        // text form.
        rows.emplace_back(Record{{"mc", Value(RTRIM(MIESIAC(m)))},
                                 {"data_wyp", Value(im.first_payout)},
                                 {"brut_razem", Value(c.BRUT_RAZEM)},
                                 {"koszt", Value(c.KOSZT)},
                                 {"war_pue", Value(c.WAR_PUE)},
                                 {"war_pur", Value(c.WAR_PUR)},
                                 {"war_puc", Value(c.WAR_PUC)},
                                 {"dochod", Value(c.DOCHOD)},
                                 {"dochod_nar", Value(run.dochod)},
                                 {"podatek", Value(c.PODATEK)},
                                 {"podatek_nar", Value(run.podatek)},
                                 {"war_puz", Value(c.WAR_PUZ)},
                                 {"data_zal", Value(c.DATA_ZAL)},
                                 {"kod_tytu", Value(c.KOD_TYTU)}});
    }
    r.set("wiersze", Value(std::move(rows)));
    return r;
}

}  // namespace tvx::payroll
