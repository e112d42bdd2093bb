/*
 * Builds two monthly lists for a company: the shortened pay list of employees, taken from their
 * cards, and the list of other payouts, taken from the umowy table. For each, a rows function
 * reads the tables into plain records, and a text function formats these with totals and touches
 * no table. LISTAPLA_data gives the first list as named values instead of lines. Without rows the
 * text functions return nothing at all, not even a heading, while LISTAPLA_data still returns its
 * header values and an empty list.
 */
#include "payroll/pay_lists.h"

#include <algorithm>
#include <map>

#include "base/helpers.h"
#include "base/xbase.h"
#include "dbf/dbf.h"
#include "payroll/persons.h"
#include "payroll/table_rows.h"

namespace tvx::payroll {

namespace {

// Repeats a string and not a char, because the box-drawing sign takes several bytes; n counts
// screen columns, so size() of the result is no measure of its width.
std::string rule(int n, std::string_view c = "─") {
    std::string s;
    for (int i = 0; i < n; ++i) s += c;
    return s;
}

std::string names(const ListRow& r) {
    std::string s = r.NAZWISKO;
    for (const std::string* part : {&r.IMIE1, &r.IMIE2})
        if (!part->empty()) s += " " + *part;
    return s;
}

// The six amounts of a list line, each in its width.
std::string amounts(const Decimal& gross, const Decimal& tax, const Decimal& plus, const Decimal& minus,
                    const Decimal& transfer, const Decimal& cash) {
    // The widths add up to 63 columns. Item and total lines both use this function, which keeps
    // the totals under their columns.
    return KWOTA(gross, 11, 2) + KWOTA(tax, 10, 2) + KWOTA(plus, 10, 2) + KWOTA(minus, 10, 2) + KWOTA(transfer, 11, 2) +
           KWOTA(cash, 11, 2);
}

// The words set into the bottom border replace part of its rule: 2 + 6 + 33 + 8 + 5 + 7 + 1 makes
// the same 62 columns as the upper border. Changing a word means changing the rule beside it.
std::vector<std::string> heading(const ListHead& h) {
    return {
        " FIRMA: " + h.symbol + "   Skrócona lista wypłat pracowników etatowych w miesiącu " + h.month + "." + h.year,
        "┌" + rule(40) + "┬" + rule(11) + "┬" + rule(62) + "┬" + "Potwierdzam─" + "┐",
        "│             N A Z W I S K O            │   PESEL   │ Przychody- Podatek + Dopłaty -Potrącen.- "
        "Przelew  =   Do     │   odbiór   │",
        "└" + rule(40) + "┴" + rule(11) + "┴" + rule(2) + "brutto" + rule(33) + "na konto" + rule(5) + "wypłaty" +
            rule(1) + "┴─gotówki────┘"};
}

}  // namespace

std::vector<std::string> user_lines(std::string_view user) {
    return {"                Użytkownik programu komputerowego", std::string(8, ' ') + std::string(user)};
}

// Reads the persons first, sorts them, and then looks up one card for each, so the list follows
// the names and not the order of etaty. An empty `chosen` means everyone in the company.
Result<std::vector<ListRow>> LISTAPLA_rows(dbf::Table& prac, dbf::Table& prac_hz, dbf::Table& etaty,
                                           std::string_view company, int month, int year,
                                           const std::vector<int64_t>& chosen) {
    const std::string firma = PADL(company, 3);
    auto ours = [&](const dbf::Table& r) { return r.get("FIRMA").text() == firma; };
    std::vector<Person> persons;
    TRYV(detail::each_row(prac, "prac", "+" + firma, ours, [&](const dbf::Table& r) {
        Person p = read_person(r);
        if (chosen.empty() || std::find(chosen.begin(), chosen.end(), p.REC_NO) != chosen.end())
            persons.push_back(std::move(p));
    }));
    // The name order of a table read without its index.
    std::stable_sort(persons.begin(), persons.end(), [](const Person& a, const Person& b) {
        // Compares surname first and given names only on a tie; the stable sort leaves namesakes
        // in the order they were read.
        return std::tie(a.NAZWISKO, a.IMIE1, a.IMIE2) < std::tie(b.NAZWISKO, b.IMIE1, b.IMIE2);
    });
    std::vector<ListRow> out;
    // The month is right-aligned in two places, so March is " 3"; both the search key and the
    // comparison with MC need this form.
    const std::string mc = STR(Decimal(month), 2);
    for (Person& p : persons) {
        const std::string ident = person_ident(p.REC_NO);
        bool found = false;
        ListRow row;
        TRYV(detail::each_row(
            etaty, "etaty", "+" + firma + ident + mc,
            [&](const dbf::Table& r) {
                return r.get("FIRMA").text() == firma && r.get("IDENT").text() == ident && r.get("MC").text() == mc;
            },
            [&](const dbf::Table& r) {
                // Only the first matching card counts; a duplicate row for the month neither
                // replaces nor adds to it.
                if (found) return;
                found = true;
                row.BRUT_RAZEM = r.number("BRUT_RAZEM");
                row.PODATEK = r.number("PODATEK");
                row.DOPL_NIEOP = r.number("DOPL_NIEOP");
                row.ODL_NIEOP = r.number("ODL_NIEOP");
                row.PRZEL_NAKO = r.number("PRZEL_NAKO");
                row.DO_WYPLATY = r.number("DO_WYPLATY");
            }));
        // A person without a card for the month is left out.
        if (!found) continue;
        // A card with a payout is listed whatever the person's status. One with nothing to pay is
        // listed only if the status is not "Z" and the person was active in the month.
        if (row.DO_WYPLATY.is_zero()) {
            if (p.STATUS == "Z") continue;
            // The periods have to be loaded before the activity test, which gets them through the
            // person. They are read only for cards with a zero payout, which spares a lookup for
            // the rest.
            p.periods = TRY(read_periods(prac_hz, company, p.ID));
            if (!PRAC_HZ_AKTYWNY(p, month, year)) continue;
        }
        row.NAZWISKO = p.NAZWISKO;
        row.IMIE1 = p.IMIE1;
        row.IMIE2 = p.IMIE2;
        row.PESEL = p.PESEL;
        out.push_back(std::move(row));
    }
    return out;
}

std::vector<std::string> LISTAPLA_text(const std::vector<ListRow>& rows, const ListHead& h) {
    std::vector<std::string> out;
    if (rows.empty()) return out;
    // With 67 lines a page this gives 60, and as a person takes three lines, a new heading comes
    // after every 20 persons. The lower bound of 1 keeps the division below from dividing by zero.
    const int per_page = std::max(1, h.page_lines - 7);
    int STRONA = 0, shown = -1;
    Decimal s[6];
    for (const ListRow& r : rows) {
        // Starting `shown` at -1 makes the first row print a heading. The test runs only between
        // persons, so a person's three lines are not split by one.
        if (STRONA / per_page != shown) {
            shown = STRONA / per_page;
            for (std::string& l : heading(h)) out.push_back(std::move(l));
        }
        const Decimal cash = r.cash();
        out.push_back("  " + PADR(names(r), 40) + PADR(ZACIEMNIJPESEL(r.PESEL), 11) +
                      amounts(r.BRUT_RAZEM, r.PODATEK, r.DOPL_NIEOP, r.ODL_NIEOP, r.PRZEL_NAKO, cash));
        // A negative payout is put into words as zero, while the figure column and the totals keep
        // its sign.
        out.push_back(" Do wypłaty: " + SLOWNIE(cash.sign() < 0 ? Decimal(0) : cash));
        out.push_back(rule(130));
        const Decimal v[6] = {r.BRUT_RAZEM, r.PODATEK, r.DOPL_NIEOP, r.ODL_NIEOP, r.PRZEL_NAKO, cash};
        for (int i = 0; i < 6; ++i) s[i] += v[i];
        STRONA += 3;
    }
    // 41 blanks and the 12-column label end at column 53, just as an item line does with 2 + 40 +
    // 11 columns before its amounts.
    out.push_back(std::string(41, ' ') + "│ R A Z E M " + amounts(s[0], s[1], s[2], s[3], s[4], s[5]) + "│");
    out.push_back(std::string(41, ' ') + "└" + rule(74) + "┘");
    for (std::string& l : user_lines(h.user)) out.push_back(std::move(l));
    return out;
}

// Carries no totals; the lines hold the same shortened PESEL and the same zero-for-negative
// wording as the printed list. Keys k3 to k8 follow the order of the printed amounts, and k9 is
// the payout in words.
Record LISTAPLA_data(const std::vector<ListRow>& rows, const ListHead& h) {
    Record d;
    d.set("uzytkownik", Value(ALLTRIM(h.user)));
    d.set("firma", Value(ALLTRIM(h.symbol)));
    d.set("miesiac", Value(h.month));
    d.set("rok", Value(h.year));
    List lines;
    for (const ListRow& r : rows) {
        const Decimal cash = r.cash();
        lines.emplace_back(Record{{"nazwisko", r.NAZWISKO},
                                  {"imie1", r.IMIE1},
                                  {"imie2", r.IMIE2},
                                  {"pesel", ZACIEMNIJPESEL(r.PESEL)},
                                  {"k3", r.BRUT_RAZEM},
                                  {"k4", r.PODATEK},
                                  {"k5", r.DOPL_NIEOP},
                                  {"k6", r.ODL_NIEOP},
                                  {"k7", r.PRZEL_NAKO},
                                  {"k8", cash},
                                  {"k9", SLOWNIE(cash.sign() < 0 ? Decimal(0) : cash)}});
    }
    d.set("wiersze", Value(std::move(lines)));
    return d;
}

// Loads the company's persons into a map once, so that each payout finds its name without another
// table search.
Result<std::vector<OtherPayout>> LISTAPLM_rows(dbf::Table& prac, dbf::Table& umowy, std::string_view company, int month,
                                               int year) {
    const std::string firma = PADL(company, 3);
    std::map<std::string, std::vector<std::string>> people;  // by person number: surname, first name, PESEL
    TRYV(detail::each_row(
        prac, "prac", "+" + firma, [&](const dbf::Table& r) { return r.get("FIRMA").text() == firma; },
        [&](const dbf::Table& r) {
            // The key must have the same form as the padded IDENT looked up below, or no payout
            // would find its person.
            people[person_ident(r.number("REC_NO").to_int())] = {r.get("NAZWISKO").text(), r.get("IMIE1").text(),
                                                                 r.get("PESEL").text()};
        }));
    std::vector<OtherPayout> out;
    TRYV(detail::each_row(
        umowy, "umowy3", "+" + firma, [&](const dbf::Table& r) { return r.get("FIRMA").text() == firma; },
        [&](const dbf::Table& r) {
            const Date paid = r.date("DATA_WYP");
            // Rows without a payment date are skipped before its year and month are looked at.
            if (paid.empty() || paid.year() != year || paid.month() != month) return;
            OtherPayout o{paid,
                          r.date("DATA_UMOWY"),
                          r.get("NUMER").text(),
                          r.number("BRUT_RAZEM"),
                          r.number("DO_WYPLATY"),
                          {},
                          {},
                          {}};
            // Trimming and then padding on the left brings IDENT to one form, however it is
            // aligned in the field: "12" becomes three blanks and "12".
            const auto who = people.find(PADL(ALLTRIM(r.get("IDENT").text()), 5));
            if (who != people.end()) {
                o.NAZWISKO = who->second[0];
                o.IMIE1 = who->second[1];
                o.PESEL = who->second[2];
            } else {
                // A payout with an unknown person is still listed. The blanks stand in for the
                // three fields at fixed widths, because LISTAPLM_text joins them without padding.
                o.NAZWISKO = std::string(30, ' ');
                o.IMIE1 = std::string(15, ' ');
                o.PESEL = std::string(11, ' ');
            }
            out.push_back(std::move(o));
        }));
    // Orders by payment date; payouts of the same day keep the order in which they were read.
    std::stable_sort(out.begin(), out.end(),
                     [](const OtherPayout& a, const OtherPayout& b) { return a.DATA_WYP < b.DATA_WYP; });
    return out;
}

// Prints one heading and no page breaks, so page_lines has no effect here.
std::vector<std::string> LISTAPLM_text(const std::vector<OtherPayout>& rows, const ListHead& h) {
    std::vector<std::string> out;
    if (rows.empty()) return out;
    out.push_back(" FIRMA: " + h.symbol + "        Lista innych wypłat w miesiącu " + h.month + "." + h.year);
    out.push_back("┌" + rule(10) + "┬" + rule(5) + "┬" + rule(10) + "┬" + rule(11) + "┬" + rule(11) + "┬" + rule(32) +
                  "┬" + rule(17) + "┬" + rule(11) + "┐");
    out.push_back(
        "│   Data   │ Nr  │   Data   │  Wartość  │    Do     │         N A Z W I S K O        │      I M I E    "
        "│   PESEL   │");
    out.push_back(
        "│ wypłaty  │umowy│  umowy   │  brutto   │  wypłaty  │                                │                 "
        "│           │");
    out.push_back("└" + rule(10) + "┴" + rule(5) + "┴" + rule(10) + "┴" + rule(11) + "┴" + rule(11) + "┴" + rule(32) +
                  "┴" + rule(17) + "┴" + rule(11) + "┘");
    Decimal gross, pay;
    for (const OtherPayout& o : rows) {
        out.push_back(" " + DTOC(o.DATA_WYP) + " " + o.NUMER + " " + DTOC(o.DATA_UMOWY) + " " +
                      KWOTA(o.BRUT_RAZEM, 11, 2) + " " + KWOTA(o.DO_WYPLATY, 11, 2) + "  " + o.NAZWISKO + "   " +
                      o.IMIE1 + "  " + o.PESEL);
        gross += o.BRUT_RAZEM;
        pay += o.DO_WYPLATY;
    }
    // 27 columns span the first three columns of the heading with their two dividers, 10 + 1 + 5 +
    // 1 + 10, which puts both totals under their amounts.
    out.push_back("┌" + rule(27) + "┬" + rule(11) + "┬" + rule(11) + "┐");
    out.push_back("│         R A Z E M         │" + KWOTA(gross, 11, 2) + "│" + KWOTA(pay, 11, 2) + "│");
    out.push_back("└" + rule(27) + "┴" + rule(11) + "┴" + rule(11) + "┘");
    for (std::string& l : user_lines(h.user)) out.push_back(std::move(l));
    return out;
}

}  // namespace tvx::payroll
