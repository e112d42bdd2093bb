/*
 * Lays out two income-tax statements as text lines for an 80-column page. Both builders read
 * figures already computed in the advance lists, addressed by a period row and a month, and append
 * them to a line collector through shared formatting helpers. The working statement uses the
 * current period, while the annual one uses December and additionally gathers the year's advances.
 * A linear payer gets a shorter form in both, without rentals. Apart from a few totals, no tax is
 * calculated here.
 */
#include "incometax/statements.h"

#include <algorithm>
#include <array>

#include "base/helpers.h"
#include "base/xbase.h"

namespace tvx::incometax {
namespace {

constexpr int kWidth = 80;
// Z prints a zero as blanks and E uses the decimal comma. The mask is 12 characters wide, so
// amounts stay aligned.
constexpr std::string_view kAmount = "@ZE 999999999.99";
constexpr std::string_view kTurnover = "@ZE 999 999 999.99";

std::string amount(const Decimal& v) { return TRANSFORM(v, kAmount); }
// The padding on the right is dropped again, leaving just the indent that centres the text.
std::string centred(std::string_view text) { return RTRIM(PADC(text, kWidth)); }

// A caption padded with dots, then the amount.
std::string dotted(std::string_view caption, const Decimal& v) { return PADR(caption, 64, U'.') + amount(v); }

// Collects the lines in print order. Trailing blanks are cut on entry, so a dotted line with a
// zero amount ends at its dots.
struct Lines {
    std::vector<std::string> v;
    void add(std::string s) { v.push_back(RTRIM(s)); }
    void blank() { v.emplace_back(); }
};

// Labels are printed even when the identity fields are empty, so the block keeps its number of
// lines.
void taxpayer(Lines& l, const OwnerIdentity& id) {
    l.blank();
    l.add("DANE PODATNIKA");
    l.add("NIP: " + id.P3);
    l.add("Nazwisko: " + id.P7 + "  Imie: " + id.P8);
    l.add("Data ur.: " + id.P12);
    l.add("Kraj: POLSKA   Województwo: " + id.P15);
    l.add("Powiat: " + id.P15A + "   Gmina: " + id.P16);
    l.add("Ulica: " + id.P17 + "   " + id.P18 + "   " + id.P19);
    l.add("Miejscowość: " + id.P20 + " Kod: " + id.P21 + " Poczta: " + id.P22);
}

// An amount right-aligned in `width` columns; one that does not fit keeps
// every digit and pushes the line on.
std::string fitted(const Decimal& v, int width) { return PADL(ALLTRIM(TRANSFORM(v, kTurnover)), width); }

// Four amounts ending under "Przychód", "Koszty", "Dochód" and "Strata".
std::string turnover(std::string_view label, const Decimal& a, const Decimal& b, const Decimal& c, const Decimal& d) {
    // A zero becomes blanks of the full column width; returning an empty string would shift the
    // columns after it to the left.
    auto shown = [](const Decimal& v, int width) {
        return v.is_zero() ? std::string(static_cast<size_t>(width), ' ') : fitted(v, width);
    };
    // The columns end at 36, 49, 63 and 77, under the last letters of the table's headings.
    // Changing a width means changing the heading line and the rule of dashes too.
    return PADR(label, 25) + shown(a, 11) + shown(b, 13) + shown(c, 14) + shown(d, 14);
}

// Prints one cell of the lists, period row r and month m, for businesses and, off the linear form,
// for rentals and the total.
void income_table(Lines& l, const AdvanceLists& a, int r, int m, bool linear) {
    l.add("Źródło przychodów           Przychód       Koszty        Dochód        Strata");
    l.add(turnover("Pozarol.działal.gospodar.", a.A_GOSPRZY(r, m), a.A_GOSKOSZ(r, m), a.A_GOSDOCH(r, m),
                   a.A_GOSSTRA(r, m)));
    l.add("i wolne zawody");
    // With a single kind of source there is nothing to total, so the linear table ends before the
    // RAZEM row.
    if (linear) return;
    l.add(turnover("Najem,podnajem,dzierżawa ", a.A_NAJPRZY(r, m), a.A_NAJKOSZ(r, m), a.A_NAJDOCH(r, m),
                   a.A_NAJSTRA(r, m)));
    l.add(std::string(kWidth - 3, '-'));
    // Income and loss are added separately and not set off against each other: a business income
    // of 100 and a rental loss of 30 print as 100 and 30, not 70.
    l.add(turnover("RAZEM", a.A_GOSPRZY(r, m) + a.A_NAJPRZY(r, m), a.A_GOSKOSZ(r, m) + a.A_NAJKOSZ(r, m),
                   a.A_GOSDOCH(r, m) + a.A_NAJDOCH(r, m), a.A_GOSSTRA(r, m) + a.A_NAJSTRA(r, m)));
}

// These masks have no Z, so an unused block shows zeros rather than blanks. The percentage mask
// also lacks E and keeps a decimal point.
std::string block_amounts(const BusinessLine& b) {
    return "Udział w %" + TRANSFORM(b.share, "999.99") + "  " + TRANSFORM(b.revenue, "@E 999 999 999.99") +
           TRANSFORM(b.costs, "@E 999 999 999.99") + TRANSFORM(b.income, "@E 9 999 999.99") +
           TRANSFORM(b.loss, "@E 9 999 999.99");
}

// The n-th payment line of the year: the first with its caption, the others
// with their number right-aligned where the first one's stands.
std::string numbered(std::string_view caption, int n, const Decimal& v) {
    // The caption fills 65 columns and "1: " three more. The other lines are padded to the same
    // 68, so "12: " ends where "1: " does and the amounts share a column.
    const std::string first = PADR(caption, 65, U'.') + "1: ";
    if (n == 1) return first + amount(v);
    return PADL(std::to_string(n) + ": ", static_cast<int>(LEN(first))) + amount(v);
}

}  // namespace

// Any month of a quarter may be passed, as the quarter is derived from it. A month is zero-filled
// to two digits: 3 gives "03.".
std::string statement_period(int month, bool quarterly, std::string_view year) {
    if (quarterly) return PADL(std::to_string(quarter_of(month)), 10) + "." + std::string(year);
    return STRZERO(Decimal(month), 2) + "." + std::string(year);
}

std::vector<std::string> RPIT_5_lines(const StatementContext& c) {
    // The lists pointer is null by default, so the caller must set it to computed lists before the
    // call.
    const AdvanceLists& a = *c.lists;
    // The period row comes from the lists and the month from the context, so the two must describe
    // the same period. Clamping keeps the month a valid index: 0 reads January and 13 December.
    const int r = a.OKRPOD, m = std::clamp(c.month, 1, 12);
    Lines l;
    l.add(centred(c.linear ? "ZESTAWIENIE NALEZNEGO PODATKU DOCHODOWEGO OBLICZONEGO LINIOWO"
                           : "ZESTAWIENIE NALEZNEGO PODATKU DOCHODOWEGO OBLICZONEGO PROGRESYWNIE"));
    l.add(centred("za okres: " + std::string(c.quarterly ? "KWARTAŁ" : "MIESIĄC") + "  " + c.P4));
    taxpayer(l, c.id);
    l.blank();
    l.add("DOCHODY PODLEGAJĄCE OPODATKOWANIU");
    income_table(l, a, r, m, c.linear);
    l.blank();
    l.add(dotted("Dochod zwolniony od podatku (art.21ust.1 pkt63a)", a.A_P50(r, m)));
    l.add(dotted("Straty z lat ubieglych", a.A_P51A(r, m)));
    l.add(dotted("Dochod po odliczeniu dochodu zwolnionego i strat", a.A_PKK7(r, m)));
    l.add("ODLICZENIA OD DOCHODU");
    l.add(dotted("Inne odliczenia", a.A_P51B(r, m)));
    l.add(dotted("Odliczenia od dochodu w tym ZUS", a.A_WYDATKIM(r, m)));
    l.add("DOCHOD ZWOLNIONY OD PODATKU");
    l.add(dotted("Na podstawie przepisow wykonawczych o SSE", a.A_DOCHZWOL(r, m)));
    l.add("DOCHOD PO ODLICZENIACH");
    l.add(dotted("Dochod po odliczeniu ulg i zwolnien", a.A_PK6(r, m)));
    l.add("USTALENIE PODSTAWY OBLICZENIA PODATKU");
    l.add(dotted("Kwoty zwiekszajace podstawe opodatkowania/zmniejszajace strate", a.A_PK75(r, m)));
    l.add(dotted("Podstawa obliczenia podatku (po zaokragleniu do pelnego zlot..)", a.A_PK7(r, m)));
    l.add("OBLICZENIE NALEŻNEGO PODATKU");
    l.add(dotted("Podatek od podstawy obliczony wg skali", a.A_PK8(r, m)));
    l.add(dotted("Odliczenia od podatku w tym skladka zdrowotna", a.A_PK9(r, m)));
    l.add("OBLICZENIE NALEŻNEJ ZALICZKI");
    l.add(dotted("Podatek po odliczeniach od początku roku", a.A_SUMZDRO1(r, m)));
    l.add(dotted("Suma należnych zaliczek za poprzednie okresy", a.A_PK12(r, m)));
    l.add(dotted("Nalezna zaliczka za okres", a.A_PK13(r, m)));
    l.add("OGRANICZENIE POBORU ZALICZEK");
    l.add(dotted("Kwota do zrealizowania w niniejszej deklaracji", a.A_P888(r, m)));
    l.add("OBLICZENIE ZOBOWIAZANIA PRZYPADAJACEGO DO ZAPLATY");
    l.add(dotted("Zaliczka po ograniczeniu", a.A_P889(r, m)));
    l.add(dotted("Należny zryczałtowany podatek dochodowy z remanentu", a.A_PREMAN(r, m)));
    l.add(dotted("Kwota odsetek naliczonych od dnia zaliczenia do kosztow maj.trw", a.A_ODSEODMA(r, m)));
    l.add(dotted("Kwota do zapłaty", a.A_WARTPRZE(r, m)));
    l.blank();
    l.add("POZAROLNICZA DZIAŁALNOŚĆ GOSPODARCZA");
    // Six numbered blocks are printed whatever the number of businesses; missing ones take an
    // empty line record, which keeps the form's length constant. Entries beyond the sixth are not
    // printed.
    for (size_t n = 0; n < 6; ++n) {
        const BusinessLine b = n < a.DZIAL_G.size() ? a.DZIAL_G[n] : BusinessLine{};
        l.add(std::to_string(n + 1) + ".    NIP:" + b.nip + "         REGON:" + b.regon);
        l.add(PADR(b.name, 35) + " " + b.place);
        l.add(block_amounts(b));
    }
    // Matches the income table, which has no rental row for a linear payer either.
    if (!c.linear) {
        l.blank();
        l.add("NAJEM,PODNAJEM,DZIERŻAWA itp");
        for (size_t n = 0; n < 2; ++n) {
            // Read without a size test, unlike the businesses above, so the lists must hold two
            // rental entries.
            const BusinessLine& b = a.rentals[n];
            l.add(std::to_string(n + 1) + ". " + PADR(b.name, 35) + " " + b.place);
            l.add(block_amounts(b));
        }
    }
    return l.v;
}

std::vector<std::string> ZEZPIT_5_lines(const StatementContext& c) {
    const AdvanceLists& a = *c.lists;
    // The annual figures are taken from December's column; the context's working month plays no
    // part here.
    const int r = a.OKRPOD, m = 12;
    Lines l;
    l.add(centred(std::string(c.linear ? "DANE DO ZEZNANIA PODATKU DOCHODOWEGO OBLICZONE LINIOWO,"
                                       : "DANE DO ZEZNANIA PODATKU DOCHODOWEGO OBLICZONE PROGRESYWNIE,") +
                  " " + (c.quarterly ? "KWARTAŁNIE" : "MIESIĘCZNIE")));
    l.add(centred("ROK: " + c.year));
    taxpayer(l, c.id);
    l.blank();
    l.add("DOCHODY/STRATY ZE ŹRÓDEŁ PRZYCHODÓW");
    income_table(l, a, r, m, c.linear);
    // The year's advances: a quarterly payer's from the last month of each quarter.
    std::array<Decimal, 13> advances{}, to_pay{};
    // Slot 0 of both arrays stays unused, so the period number serves as index and as printed
    // number. They are filled here because the total is printed well before the separate payment
    // lines.
    Decimal year_advance;
    const int periods = c.quarterly ? 4 : 12;
    for (int k = 1; k <= periods; ++k) {
        // Period 2 of a quarterly payer reads month 6, period 4 month 12.
        const int month = c.quarterly ? k * 3 : k;
        // The list row is chosen by the payer's rhythm, 3 for quarterly and 2 for monthly, and not
        // by the period row used for the other figures.
        advances[static_cast<size_t>(k)] = a.A_PK13(c.quarterly ? 3 : 2, month);
        to_pay[static_cast<size_t>(k)] = a.A_WARTPRZE(c.quarterly ? 3 : 2, month);
        // The total covers the advances due, not the amounts to pay, which can differ from them.
        year_advance += advances[static_cast<size_t>(k)];
    }
    l.add("Nalezna zaliczka         " + amount(year_advance));
    l.blank();
    // The linear heading leaves out exempt income, and so does the section: that line exists only
    // in the other branch.
    if (c.linear) {
        l.add("ODLICZENIE STRAT I SKŁADEK NA UBEZPIECZENIE SPOŁECZNE");
    } else {
        l.add("ODLICZENIE DOCHODU ZWOLNIONEGO,STRAT I SKLADEK NA UBEZPIECZENIE SPOLECZNE");
        l.add(dotted("Dochod zwolniony od podatku (art.21ust.1 pkt63a)", a.A_RENTALIM(r, m)));
    }
    l.add(dotted("Straty z lat ubieglych (dzialalnosc gospodarcza)", a.A_STRATY(r, m)));
    if (!c.linear) l.add(dotted("Straty z lat ubieglych (najem)", a.A_STRATY_N(r, m)));
    l.add(dotted("Inne odliczenia", a.A_P51B(r, m)));
    l.add(dotted("Skladki na ubezpieczenie spoleczne", a.A_SUMEMER(r, m)));
    if (!c.linear) {
        l.add("ODLICZENIA OD DOCHODU/ZWOLNIENIE");
        l.add(dotted("Odliczenia od dochodu", a.A_WYDATKID(r, m)));
        l.add(dotted("Odliczenia mieszkaniowe", a.A_BUDOWA(r, m)));
        l.add(dotted("Dodatkowa obnizka", a.A_UBIEGINW(r, m)));
        l.add(dotted("Na podstawie przepisow wykonawczych o SSE", a.A_SSE(r, m)));
    }
    l.add(dotted("KWOTA ZWIEKSZAJACA PODSTAWE OPODATKOWANIA/ZMNIEJSZAJACA STRATE", a.A_PK75(r, m)));
    l.add("OBLICZENIE PODATKU");
    l.add(dotted("Podstawa obliczenia podatku", a.A_PK7(r, m)));
    l.add(dotted("Obliczony podatek", a.A_PK8(r, m)));
    l.add("ODLICZENIA OD PODATKU");
    l.add(dotted("Skladki na ubezpieczenie zdrowotne", a.A_SUMZDRO(r, m)));
    if (!c.linear) {
        // Two separately kept deductions share one printed line; the housing deduction follows on
        // its own.
        l.add(dotted("Odliczenia od podatku", a.A_BBB(r, m) + a.A_INNEODPO(r, m)));
        l.add(dotted("Odliczenia od podatku wydatkow mieszkaniowych", a.A_AAA(r, m)));
    }
    l.add("OBLICZENIE ZOBOWIAZANIA PODATKOWEGO");
    l.add(dotted("Podatek po odliczeniach", a.A_SUMZDRO1(r, m)));
    l.add(dotted("Zryczaltowany podatek dochodowy od dochodu z remanentu likwidac", a.A_PREMAN(r, m)));
    l.blank();
    l.add("NALEZNE ZALICZKI");
    const char* due = c.quarterly ? "Nalezna zaliczka za kwartal" : "Nalezna zaliczka za miesiac";
    // Only the first line carries the caption, so the loop has to start at 1. A period with no
    // advance still gets its numbered line, with the amount left blank.
    for (int k = 1; k <= periods; ++k) l.add(numbered(due, k, advances[static_cast<size_t>(k)]));
    l.blank();
    l.add("\"PODATEK DO ZAPLATY\" - ostatni wiersz z informacji o podatku dochodowym");
    const char* pay = c.quarterly ? "Kwota do zapłaty za kwartal" : "Kwota do zapłaty za miesiac";
    // Uses the amounts collected in the same loop as the advances, so line k of both lists refers
    // to the same period.
    for (int k = 1; k <= periods; ++k) l.add(numbered(pay, k, to_pay[static_cast<size_t>(k)]));
    return l.v;
}

}  // namespace tvx::incometax
