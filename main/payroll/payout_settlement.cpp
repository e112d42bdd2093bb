/*
 * Builds four payroll lists of what people were owed, paid, advanced and taxed: by card month, by
 * day of payment, by the month a card was settled in PIT-4, and the cards not yet settled. For
 * each list a _rows function reads the tables into RobWyp rows, and then a _text function lays
 * them out as fixed-width pages or a _data function packs them into a Record for the graphic
 * report. The printers find their groups by comparing a row with the one before, so the rows must
 * stay in the order the _rows function gave them. Table errors come back through Result; an empty
 * list gives an empty text.
 */
#include "payroll/payout_settlement.h"

#include <algorithm>
#include <functional>
#include <map>
#include <tuple>

#include "base/helpers.h"
#include "base/xbase.h"
#include "dbf/dbf.h"
#include "payroll/pay_lists.h"
#include "payroll/persons.h"
#include "payroll/table_rows.h"

namespace tvx::payroll {

namespace {

// The count must not be negative: the cast to size_t would turn it into a huge length.
std::string blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }
// Repeats a whole string, not a char, because a box-drawing character takes several bytes. For the
// same reason the byte length of a box line is not its width in columns.
std::string repeat(int n, std::string_view c) {
    std::string s;
    for (int i = 0; i < n; ++i) s += c;
    return s;
}
// A row's amount: blank when 0.
std::string A(const Decimal& v) { return TRANSFORM(v, "@Z 999999.99"); }
// A subtotal ("999999.99") and a grand total ("9999999.99"), zero shown.
std::string S(const Decimal& v) { return STR(v, 9, 2); }
std::string G(const Decimal& v) { return STR(v, 10, 2); }
// An empty date still fills its ten columns, so the amounts to its right stay aligned.
std::string D(const Date& d) { return d.empty() ? blanks(10) : DTOC(d); }
// The graphic report gets an empty text instead of an empty date, so an unset day has nothing to
// show.
Value graphic_date(const Date& d) { return d.empty() ? Value(std::string()) : Value(d); }

// Joins the surname and the given names with single blanks. A blank IMIE1 or IMIE2 is skipped, so
// no double or trailing blank appears.
std::string full_name(const dbf::Table& r) {
    std::string s = ALLTRIM(r.get("NAZWISKO").text());
    for (const char* f : {"IMIE1", "IMIE2"}) {
        const std::string part = ALLTRIM(r.get(f).text());
        if (!part.empty()) s += " " + part;
    }
    return s;
}

// A person as the printouts name it.
struct Named {
    int64_t rec_no = 0;
    // key is the surname and both given names as stored, untrimmed, and serves only for sorting;
    // name is the trimmed form that gets printed.
    std::string key, name, pesel;
};

// The company's persons in name order; `keep` chooses them.
Result<std::vector<Named>> persons_in_name_order(dbf::Table& prac, const std::string& firma,
                                                 const std::function<bool(const dbf::Table&)>& keep) {
    // Collects the rows `keep` accepts and sorts them afterwards, because the rows are reached by
    // company and not by name. `firma` must already be padded to three characters, since it is
    // compared with the stored field as it is.
    std::vector<Named> out;
    TRYV(detail::each_row(
        prac, "prac", "+" + firma, [&](const dbf::Table& r) { return r.get("FIRMA").text() == firma; },
        [&](const dbf::Table& r) {
            if (!keep(r)) return;
            out.push_back({r.number("REC_NO").to_int(),
                           r.get("NAZWISKO").text() + r.get("IMIE1").text() + r.get("IMIE2").text(), full_name(r),
                           ALLTRIM(r.get("PESEL").text())});
        }));
    // The comparison is of plain bytes, not of Polish alphabetical order. People with equal names
    // keep the order in which they were read.
    std::stable_sort(out.begin(), out.end(), [](const Named& a, const Named& b) { return a.key < b.key; });
    return out;
}

// An empty list of chosen numbers means that everybody is chosen.
bool chosen_one(const std::vector<int64_t>& chosen, int64_t rec_no) {
    return chosen.empty() || std::find(chosen.begin(), chosen.end(), rec_no) != chosen.end();
}

// The payouts, then the advances, of one card month of a person.
Result<std::vector<RobWypZa>> paid_for_card(dbf::Table& wyplaty, dbf::Table& zaliczki, const std::string& firma,
                                            const std::string& ident, const std::string& mc) {
    // `ident` and `mc` must have the stored form, a person_ident text and a two-character month
    // such as " 3", because they are matched as text. The rows are not in date order yet;
    // card_rows sorts them.
    std::vector<RobWypZa> out;
    // Payouts are read before advances, and the later stable sort by date keeps that order for
    // payments of the same day.
    for (auto [t, tag, kind] : {std::tuple{&wyplaty, "wyplaty", 'W'}, {&zaliczki, "zaliczki", 'Z'}})
        TRYV(detail::each_row(
            *t, tag, "+" + firma + ident + mc,
            [&](const dbf::Table& r) {
                return r.get("FIRMA").text() == firma && r.get("IDENT").text() == ident && r.get("MC").text() == mc;
            },
            [&, kind](const dbf::Table& r) {
                out.push_back({r.get("DATA_WYP").date(), kind, r.number("KWOTA"), ident, mc});
            }));
    return out;
}

// The card of a person's month, when there is one.
struct Card {
    // Tells a month without a card from a card whose amounts are all zero; the callers must test
    // it before using the amounts.
    bool found = false;
    Decimal DO_WYPLATY, PODATEK, BRUT_RAZEM, WAR_PSUM;
    std::string DO_PIT4;
};
// Looks the card up by company, person and month as stored text. A missing card is not an error:
// the result then has found = false.
Result<Card> card_of(dbf::Table& etaty, const std::string& firma, const std::string& ident, const std::string& mc) {
    Card c;
    TRYV(detail::each_row(
        etaty, "etaty", "+" + firma + ident + mc,
        [&](const dbf::Table& r) {
            return r.get("FIRMA").text() == firma && r.get("IDENT").text() == ident && r.get("MC").text() == mc;
        },
        [&](const dbf::Table& r) {
            // Only the first matching row counts; a further row for the same month neither
            // replaces it nor adds to it.
            if (c.found) return;
            c.found = true;
            c.DO_WYPLATY = r.number("DO_WYPLATY");
            c.PODATEK = r.number("PODATEK");
            c.BRUT_RAZEM = r.number("BRUT_RAZEM");
            c.WAR_PSUM = r.number("WAR_PSUM");
            c.DO_PIT4 = ALLTRIM(r.get("DO_PIT4").text());
        }));
    return c;
}

// The page headings of a text: before the first line and whenever the
// line count divided by the page's lines less six changes its whole part.
class Pages {
public:
    // The maximum keeps the divisor at 1 or more, so a page length of 6 or less cannot cause a
    // division by zero.
    Pages(int page_lines, std::function<std::vector<std::string>(int page)> heading)
        : m_per_page(std::max(1, page_lines - 6)), m_heading(std::move(heading)) {}
    // Headings count as lines too. With 66 lines to a page m_per_page is 60: the first call prints
    // a six-line heading, 54 lines of text follow, and the next call finds 60 / 60 = 1 instead of
    // 0 and prints the heading of page 2.
    void line(std::string text) {
        if (m_strona / m_per_page != m_shown) {
            m_shown = m_strona / m_per_page;
            // Heading lines go through push, not line, so a heading can never start another one.
            // The page number is raised first and therefore starts at 1.
            for (std::string& l : m_heading(++m_page)) push(std::move(l));
        }
        push(std::move(text));
    }
    // Moves the lines out, so it is the last call on the object. Without an earlier call of line
    // the result is empty, as headings are printed only ahead of a text line; the _text functions
    // use this to recognise an empty list.
    std::vector<std::string> take() { return std::move(m_out); }

private:
    void push(std::string text) {
        m_out.push_back(std::move(text));
        ++m_strona;
    }
    int m_per_page;
    std::function<std::vector<std::string>(int)> m_heading;
    // m_strona counts the lines pushed so far, headings included. m_shown is the quotient at which
    // the last heading was printed; its start of -1 differs from every real quotient and so forces
    // the first heading.
    int m_strona = 0, m_shown = -1, m_page = 0;
    std::vector<std::string> m_out;
};

// A column of a boxed header: its width and three title lines, or a group
// of two columns under one title (its two widths and the lower titles).
struct Head {
    int width = 0;
    std::string t1, t2, t3;
    int width2 = 0;  // > 0: a group; t1 its title, t2 and t3 the titles of its two columns
    // A group also covers the border between its two columns: widths 10 and 9 make 20.
    int total() const { return width2 > 0 ? width + 1 + width2 : width; }
    bool group() const { return width2 > 0; }
};

// Draws the five header lines: top border, three title lines, bottom border. In a group the second
// line is a rule under the common title, so its two lower titles share the third line. `heads`
// must not be empty, because the first column decides the left edge of the second line.
std::vector<std::string> box(const std::vector<Head>& heads) {
    std::string top = "┌", l1 = "│", l2, l3 = "│", bottom = "└";
    l2 = heads.front().group() ? "├" : "│";
    for (size_t i = 0; i < heads.size(); ++i) {
        const Head& h = heads[i];
        const bool last = i + 1 == heads.size();
        top += repeat(h.total(), "─") + (last ? "┐" : "┬");
        l1 += PADC(h.t1, h.total()) + "│";
        if (h.group()) {
            l2 += repeat(h.width, "─") + "┬" + repeat(h.width2, "─");
            l3 += PADC(h.t2, h.width) + "│" + PADC(h.t3, h.width2) + "│";
            bottom += repeat(h.width, "─") + "┴" + repeat(h.width2, "─");
        } else {
            l2 += PADC(h.t2, h.width);
            l3 += PADC(h.t3, h.width) + "│";
            bottom += repeat(h.width, "─");
        }
        bottom += last ? "┘" : "┴";
        // `last` is tested first, so the column after the last one is never read. The joint on the
        // second line depends on both neighbours: a rule may arrive from the left, leave to the
        // right, do both or do neither.
        const bool next_group = !last && heads[i + 1].group();
        if (last) l2 += h.group() ? "┤" : "│";
        else if (h.group() && next_group) l2 += "┼";
        else if (h.group()) l2 += "┤";
        else if (next_group) l2 += "├";
        else l2 += "│";
    }
    return {top, l1, l2, l3, bottom};
}

// Ends a text with an empty line and the user's lines. It runs after paging, so these lines
// neither count towards a page nor bring up a heading.
std::vector<std::string> closing(std::vector<std::string> out, std::string_view user) {
    out.emplace_back();
    for (std::string& l : user_lines(user)) out.push_back(std::move(l));
    return out;
}

// Months are two characters wide, so March 2024 alone gives " okres:  3.2024" in the text. January
// to March gives " okres od  1 do  3.2024" there and "okres od  1 do  3  2024" in the graphic
// report, which has no leading blank and separates the year with two blanks.
std::string period_of(const MonthRange& m, int year, bool graphic) {
    if (m.one_month()) return (graphic ? "okres: " : " okres: ") + STR(Decimal(m.from), 2) + "." + std::to_string(year);
    return (graphic ? "okres od " : " okres od ") + STR(Decimal(m.from), 2) + " do " + STR(Decimal(m.to), 2) +
           (graphic ? "  " : ".") + std::to_string(year);
}

// The sums of a group of rows.
struct Sums {
    Decimal owed, paid, advanced, tax;
    int rows = 0;
    // What is still to be paid; it goes negative when payouts and advances exceed the amount owed.
    Decimal left() const { return owed - paid - advanced; }
    void add(const RobWyp& r) {
        owed += r.DOWYPLATY;
        paid += r.WYPLACONO;
        advanced += r.ZALICZKA;
        tax += r.PODATEK;
        // The printers use the row count to decide whether a subtotal is worth printing and
        // whether a group has begun at all.
        ++rows;
    }
};

// The amounts of a subtotal from the to-pay column on.
std::string sum_columns(const Sums& s) {
    // The ten-blank gaps stand under the two date columns. The result is 71 characters wide and
    // must keep the layout of row_columns, or subtotals drift away from their columns.
    return S(s.owed) + " " + blanks(10) + " " + S(s.paid) + " " + blanks(10) + " " + S(s.advanced) + " " + S(s.left()) +
           " " + S(s.tax);
}

// Each total is ten characters wide against nine in the rows and takes the place of the blank
// before its column, so the decimal points still line up. The first one ends at 48 + 10 = 58, just
// where the to-pay column ends.
std::vector<std::string> grand_total(const Sums& s) {
    return {blanks(48) + G(s.owed) + " " + blanks(10) + G(s.paid) + " " + blanks(10) + G(s.advanced) + G(s.left()) +
                G(s.tax),
            std::string(129, '*')};
}

}  // namespace

// Turns the stored year and month into a seven-character column: "202403" becomes "2024.03", and
// an empty value becomes seven blanks.
std::string pit4_month_text(std::string_view dopit4) {
    const std::string m = ALLTRIM(dopit4);
    if (m.empty()) return blanks(7);
    return PADR(LEFT(m, 4) + "." + SUBSTR(m, 5, 2), 7);
}

// Spreads one card over one row per payment, or a single row when nothing was paid. Only the first
// row carries the name, the month, the amount owed and the tax, so sums over the rows count them
// once. A card of 3000.00 with an advance of 500.00 and a later payout of 2500.00 gives two rows:
// 3000.00 owed with the advance, then the payout alone. The printers take a non-empty NAZWISKO as
// the start of a card.
std::vector<RobWyp> card_rows(const CardOwed& card, std::vector<RobWypZa> paid) {
    std::stable_sort(paid.begin(), paid.end(), [](const RobWypZa& a, const RobWypZa& b) { return a.DATA < b.DATA; });
    std::vector<RobWyp> out(1);
    // Valid only until the loop adds a row, since emplace_back may move the vector's storage. That
    // is why the card's fields are filled in first and the loop takes out.back() afresh each time.
    RobWyp& first = out.front();
    first.NAZWISKO = card.name;
    first.PESEL = card.pesel;
    first.MCWYP = card.mc;
    first.DOWYPLATY = card.DO_WYPLATY;
    first.PODATEK = card.PODATEK;
    first.DOPIT4 = card.DO_PIT4;
    for (size_t i = 0; i < paid.size(); ++i) {
        RobWyp& r = out.back();
        if (paid[i].RODZAJ == 'W') {
            r.WYPLACONO = paid[i].KWOTA;
            r.DATAWYPLA = paid[i].DATA;
        } else {
            r.ZALICZKA = paid[i].KWOTA;
            r.DATAZALI = paid[i].DATA;
        }
        r.DATA = paid[i].DATA;
        // A new row is added only when another payment follows, so no empty row is left at the
        // end.
        if (i + 1 < paid.size()) out.emplace_back();
    }
    return out;
}

// ---- WYPLACON --------------------------------------------------------------

Result<std::vector<RobWyp>> WYPLACON_rows(dbf::Table& prac, dbf::Table& etaty, dbf::Table& wyplaty,
                                          dbf::Table& zaliczki, std::string_view company, const MonthRange& months,
                                          const std::vector<int64_t>& chosen, std::string_view pesel) {
    // The company number is right-aligned to three characters as in the tables, so "7" becomes "
    // 7". An empty PESEL sets no restriction.
    const std::string firma = PADL(company, 3), wanted = ALLTRIM(pesel);
    const auto persons = TRY(persons_in_name_order(prac, firma, [&](const dbf::Table& r) {
        // Only an AKTYWNY of "N" excludes an employee; a blank one counts as active.
        return is_employee(ALLTRIM(r.get("STATUS").text())) && ALLTRIM(r.get("AKTYWNY").text()) != "N" &&
               chosen_one(chosen, r.number("REC_NO").to_int()) &&
               (wanted.empty() || ALLTRIM(r.get("PESEL").text()) == wanted);
    }));
    std::vector<RobWyp> out;
    for (const Named& p : persons) {
        const std::string ident = person_ident(p.rec_no);
        for (int m = months.from; m <= months.to; ++m) {
            const std::string mc = STR(Decimal(m), 2);
            const Card c = TRY(card_of(etaty, firma, ident, mc));
            // A month without a card is left out altogether, and payments recorded for that month
            // are not looked up.
            if (!c.found) continue;
            auto paid = TRY(paid_for_card(wyplaty, zaliczki, firma, ident, mc));
            for (RobWyp& r : card_rows({p.name, p.pesel, mc, c.DO_WYPLATY, c.PODATEK, c.DO_PIT4}, std::move(paid)))
                out.push_back(std::move(r));
        }
    }
    return out;
}

std::string WYPLACON_heading(const SettlementHead& h, const MonthRange& months) {
    return PADC(" " + h.heading + " ", 71) + PADL(period_of(months, h.year, false), 24);
}

std::string WYPLACON_template(const MonthRange& months) {
    return months.one_month() ? "frf/wyplaconl.frf" : "frf/wyplacong.frf";
}

namespace {

// Shared by the two lists with payment columns. The month stands after the PESEL in WYPLACON and
// first in NIEROZP4, and `tax` supplies the closing columns in which they differ. The widths must
// match row_columns and the printers' row prefixes, 129 characters in all.
std::vector<Head> settlement_heads(bool month_first, std::vector<Head> tax) {
    std::vector<Head> h;
    const Head month{2, "MC", "wy", "pl"};
    if (month_first) h.push_back(month);
    h.push_back({32, "", "N A Z W I S K O  i  I M I O N A", ""});
    h.push_back({11, "", "PESEL", ""});
    if (!month_first) h.push_back(month);
    h.push_back({9, "Kwota", "do", "wyplaty"});
    h.push_back({10, "WYPLATY DOKONANE", "Dnia", "Kwota", 9});
    h.push_back({10, "WYPLACONE ZALICZKI", "Dnia", "Kwota", 9});
    h.push_back({9, "POZOSTALO", "do", "wyplaty"});
    for (Head& t : tax) h.push_back(std::move(t));
    return h;
}

// The amounts of a row from the to-pay column on.
std::string row_columns(const RobWyp& r, const Decimal& left) {
    // Zero amounts are left blank, but the balance is always printed, so a settled card visibly
    // ends at 0.00. The balance is passed in because it runs over the rows of the card and cannot
    // be found from one row.
    return A(r.DOWYPLATY) + " " + D(r.DATAWYPLA) + " " + A(r.WYPLACONO) + " " + D(r.DATAZALI) + " " + A(r.ZALICZKA) +
           " " + S(left) + " " + A(r.PODATEK) + " " + pit4_month_text(r.DOPIT4) + " ";
}

}  // namespace

// Prints the rows with a running balance per card, a subtotal for a card of several rows and, over
// a range of months, one for a person of several rows. Groups are closed when the next one begins,
// and the last ones after the loop.
std::vector<std::string> WYPLACON_text(const std::vector<RobWyp>& rows, const SettlementHead& h,
                                       const MonthRange& months) {
    const std::string title = WYPLACON_heading(h, months);
    const std::vector<std::string> header = box(settlement_heads(false, {{9, "PODATEK", "Kwota", "do PIT4", 7}}));
    Pages pages(h.page_lines, [&](int page) {
        std::vector<std::string> l{" FIRMA: " + h.symbol + "   " + title + "      str." + STR(Decimal(page), 2)};
        l.insert(l.end(), header.begin(), header.end());
        return l;
    });
    Sums card, person, total;
    std::string card_mc, card_pit4, person_key, person_pesel;
    auto close_card = [&] {
        if (card.rows > 1) {
            pages.line(blanks(46) + std::string(83, '-'));
            pages.line(blanks(46) + card_mc + " " + sum_columns(card) + " " + pit4_month_text(card_pit4) + " ");
            pages.line(blanks(46) + std::string(83, '='));
        }
        // Reset even when no subtotal was printed, otherwise a one-row card would run into the
        // next card's balance.
        card = {};
    };
    auto close_person = [&] {
        // In a one-month list a person's subtotal would only repeat the card's, so it is printed
        // for a range of months only.
        if (!months.one_month() && person.rows > 1) {
            pages.line(blanks(34) + std::string(95, '-'));
            pages.line(blanks(34) + PADR(person_pesel, 11) + blanks(4) + sum_columns(person) + " " + blanks(7) + " ");
            pages.line(std::string(129, '='));
        }
        person = {};
    };
    for (const RobWyp& r : rows) {
        bool show_name = false;
        if (!r.NAZWISKO.empty()) {
            // The card is closed before the person, so its subtotal comes first, and before
            // card_mc and card_pit4 change, because the subtotal prints the values of the card
            // just ended.
            close_card();
            // The name alone could join two people who share it, so the PESEL is part of the key.
            const std::string key = r.NAZWISKO + "\n" + r.PESEL;
            if (key != person_key) {
                close_person();
                person_key = key;
                person_pesel = r.PESEL;
                show_name = true;
            }
            // Over a range the name is printed once per person; in a one-month list each card
            // shows it.
            if (months.one_month()) show_name = true;
            card_mc = r.MCWYP;
            card_pit4 = r.DOPIT4;
        }
        // The row is added before it is printed, so card.left() already includes its payment:
        // 3000.00 owed with an advance of 500.00 shows 2500.00, and the payout of 2500.00 on the
        // next row shows 0.00.
        card.add(r);
        person.add(r);
        total.add(r);
        const std::string name = show_name ? PADR(r.NAZWISKO, 32) : blanks(32);
        const std::string pesel = show_name ? PADR(r.PESEL, 11) : blanks(11);
        pages.line(" " + name + " " + pesel + " " + PADR(r.MCWYP, 2) + " " + row_columns(r, card.left()));
    }
    close_card();
    close_person();
    std::vector<std::string> out = pages.take();
    if (out.empty()) return out;
    // In a one-month list close_person prints no rule, so the one above the grand total is added
    // here. Lines added after take() bypass the paging, so no heading can split the totals.
    if (months.one_month()) out.push_back(std::string(129, '='));
    for (std::string& l : grand_total(total)) out.push_back(std::move(l));
    return closing(std::move(out), h.user);
}

Record WYPLACON_data(const std::vector<RobWyp>& rows, const SettlementHead& h, const MonthRange& months,
                     bool hide_zero) {
    Record d;
    d.set("uzytkownik", Value(ALLTRIM(h.user)));
    d.set("firma", Value(ALLTRIM(h.symbol)));
    d.set("naglowek", Value(ALLTRIM(h.heading)));
    d.set("okres", Value(period_of(months, h.year, true)));
    List lines;
    for (const RobWyp& r : rows) {
        // A row is dropped only when all four amounts are zero; a later payment row of a card,
        // which has no amount owed, therefore stays.
        if (hide_zero && r.DOWYPLATY.is_zero() && r.WYPLACONO.is_zero() && r.ZALICZKA.is_zero() && r.PODATEK.is_zero())
            continue;
        lines.emplace_back(Record{{"nazwisko", r.NAZWISKO},
                                  {"pesel", r.PESEL},
                                  {"mcwyp", r.MCWYP},
                                  {"dowyplaty", r.DOWYPLATY},
                                  {"datawypla", graphic_date(r.DATAWYPLA)},
                                  {"wyplacono", r.WYPLACONO},
                                  {"datazali", graphic_date(r.DATAZALI)},
                                  {"zaliczka", r.ZALICZKA},
                                  {"podatek", r.PODATEK},
                                  {"dopit4", ALLTRIM(pit4_month_text(r.DOPIT4))}});
    }
    d.set("wiersze", Value(std::move(lines)));
    return d;
}

// ---- WYPLDNIA --------------------------------------------------------------

Result<std::vector<RobWyp>> WYPLDNIA_rows(dbf::Table& prac, dbf::Table& wyplaty, dbf::Table& zaliczki,
                                          std::string_view company, const Date& from, const Date& to,
                                          const std::vector<int64_t>& chosen) {
    // Goes through both payment tables record by record, since the choice is by day and not by
    // person or month. It gives one row per payment and leaves the owed amount and the tax unset.
    const std::string firma = PADL(company, 3);
    std::vector<RobWypZa> paid;
    for (auto [t, kind] : {std::pair{&wyplaty, 'W'}, {&zaliczki, 'Z'}})
        for (uint32_t n = 1; n <= t->reccount(); ++n) {
            TRYV(t->go_to(n));
            // A row counts only when it is not deleted in the table and its DEL field holds "+".
            if (t->deleted() || t->text("DEL") != "+" || t->text("FIRMA") != firma) continue;
            const Date day = t->get("DATA_WYP").date();
            // Both end days are included. Payments without a date belong to no day and are left
            // out.
            if (day.empty() || day < from || day > to) continue;
            paid.push_back({day, kind, t->number("KWOTA"), t->get("IDENT").text(), t->get("MC").text()});
        }
    std::stable_sort(paid.begin(), paid.end(), [](const RobWypZa& a, const RobWypZa& b) {
        return std::tie(a.DATA, a.MC) < std::tie(b.DATA, b.MC);
    });
    // Every person of the company by number (a deleted one is missing).
    std::map<std::string, Named> by_ident;
    // Takes everybody in the company, whatever their status, so that any recorded payment can find
    // its name. The map key has the same form as IDENT in the payment tables.
    for (Named& p : TRY(persons_in_name_order(prac, firma, [](const dbf::Table&) { return true; })))
        by_ident.emplace(person_ident(p.rec_no), std::move(p));
    std::vector<RobWyp> out;
    for (const RobWypZa& z : paid) {
        RobWyp r;
        const auto at = by_ident.find(z.IDENT);
        // A payment whose person cannot be found stays in the list under the placeholder name and
        // PESEL, even when only some persons were chosen, because there is no record number to
        // compare.
        if (at == by_ident.end()) {
            r.NAZWISKO = std::string(kMissingPerson);
            r.PESEL = std::string(kMissingPesel);
        } else {
            if (!chosen_one(chosen, at->second.rec_no)) continue;
            r.NAZWISKO = at->second.name;
            r.PESEL = at->second.pesel;
        }
        r.MCWYP = z.MC;
        if (z.RODZAJ == 'W') {
            r.WYPLACONO = z.KWOTA;
            r.DATAWYPLA = z.DATA;
        } else {
            r.ZALICZKA = z.KWOTA;
            r.DATAZALI = z.DATA;
        }
        r.DATA = z.DATA;
        out.push_back(std::move(r));
    }
    // Names are known only now, so the final order by day, month, name and PESEL is made here.
    // Where all four are equal, payouts stay ahead of advances, as they were read first.
    std::stable_sort(out.begin(), out.end(), [](const RobWyp& a, const RobWyp& b) {
        return std::tie(a.DATA, a.MCWYP, a.NAZWISKO, a.PESEL) < std::tie(b.DATA, b.MCWYP, b.NAZWISKO, b.PESEL);
    });
    return out;
}

std::vector<std::string> WYPLDNIA_text(const std::vector<RobWyp>& rows, const SettlementHead& h, const Date& from,
                                       const Date& to) {
    const std::string title = PADC(ALLTRIM(h.heading) + " " + DTOC(from) + "-" + DTOC(to), 62);
    const std::vector<std::string> header = box({{10, "Data", "dokonanej", "wyplaty"},
                                                 {2, "MC", "wy", "pl"},
                                                 {32, "", "N A Z W I S K O  i  I M I O N A", ""},
                                                 {11, "", "PESEL", ""},
                                                 {9, "Jako", "wyplata", ""},
                                                 {9, "Jako", "zaliczka", ""}});
    Pages pages(h.page_lines, [&](int page) {
        std::vector<std::string> l{" " + h.symbol + " " + title + " s." + STR(Decimal(page), 1)};
        l.insert(l.end(), header.begin(), header.end());
        return l;
    });
    Sums total;
    for (const RobWyp& r : rows) {
        total.add(r);
        pages.line(" " + D(r.DATA) + " " + PADR(r.MCWYP, 2) + " " + PADR(r.NAZWISKO, 32) + " " + PADR(r.PESEL, 11) +
                   " " + A(r.WYPLACONO) + " " + A(r.ZALICZKA) + " ");
    }
    std::vector<std::string> out = pages.take();
    if (out.empty()) return out;
    out.push_back(std::string(80, '='));
    // 59 blanks and ten characters end at column 69, where the payout column of the rows ends; the
    // advances end at 79 in the same way.
    out.push_back(blanks(59) + G(total.paid) + G(total.advanced));
    // Payouts and advances together: 1200.00 and 300.00 give 1500.00.
    out.push_back(blanks(50) + "=====RAZEM=====" + G(total.paid + total.advanced));
    out.push_back(std::string(80, '*'));
    return closing(std::move(out), h.user);
}

Record WYPLDNIA_data(const std::vector<RobWyp>& rows, const SettlementHead& h, const Date& from, const Date& to) {
    Record d;
    d.set("uzytkownik", Value(ALLTRIM(h.user)));
    d.set("firma", Value(ALLTRIM(h.symbol)));
    d.set("naglowek", Value(ALLTRIM(h.heading)));
    d.set("data_od", Value(from));
    d.set("data_do", Value(to));
    List lines;
    for (const RobWyp& r : rows)
        lines.emplace_back(Record{{"data", graphic_date(r.DATA)},
                                  {"mcwyp", r.MCWYP},
                                  {"nazwisko", r.NAZWISKO},
                                  {"pesel", r.PESEL},
                                  {"wyplacono", r.WYPLACONO},
                                  {"zaliczka", r.ZALICZKA}});
    d.set("wiersze", Value(std::move(lines)));
    return d;
}

// ---- ROZLICP4 --------------------------------------------------------------

Result<std::vector<RobWyp>> ROZLICP4_rows(dbf::Table& prac, dbf::Table& etaty, std::string_view company,
                                          std::string_view period, const std::vector<int64_t>& chosen) {
    // The period is compared as trimmed text with the card's DO_PIT4, so it must be written as
    // stored, for example "202403". An empty period would match the cards that have no DO_PIT4.
    const std::string firma = PADL(company, 3), wanted = ALLTRIM(period);
    const auto persons = TRY(persons_in_name_order(
        prac, firma, [&](const dbf::Table& r) { return chosen_one(chosen, r.number("REC_NO").to_int()); }));
    std::vector<RobWyp> out;
    for (const Named& p : persons) {
        const std::string ident = person_ident(p.rec_no);
        // All twelve months are searched because a card's own month need not be the month it was
        // settled in.
        for (int m = 1; m <= 12; ++m) {
            const std::string mc = STR(Decimal(m), 2);
            const Card c = TRY(card_of(etaty, firma, ident, mc));
            if (!c.found || c.DO_PIT4 != wanted) continue;
            const Decimal settled = c.BRUT_RAZEM - c.WAR_PSUM;
            // Cards with nothing to pay, nothing settled and no tax are left out.
            if (c.DO_WYPLATY.is_zero() && settled.is_zero() && c.PODATEK.is_zero()) continue;
            RobWyp r;
            r.NAZWISKO = p.name;
            r.PESEL = p.pesel;
            r.MCWYP = mc;
            r.DOWYPLATY = c.DO_WYPLATY;
            // In this list WYPLACONO holds the amount for PIT-4, BRUT_RAZEM less WAR_PSUM, and not
            // a payout: 5000.00 less 300.00 gives 4700.00. The printer puts it under "Kwota do
            // PIT-4", ahead of the amount to pay.
            r.WYPLACONO = settled;
            r.PODATEK = c.PODATEK;
            r.DOPIT4 = c.DO_PIT4;
            out.push_back(std::move(r));
        }
    }
    return out;
}

std::vector<std::string> ROZLICP4_text(const std::vector<RobWyp>& rows, const SettlementHead& h,
                                       std::string_view period) {
    const std::string title = PADC(h.heading + " za " + pit4_month_text(period), 61);
    const std::vector<std::string> header = box({{32, "", "N A Z W I S K O  i  I M I O N A", ""},
                                                 {11, "", "PESEL", ""},
                                                 {2, "MC", "wy", "pl"},
                                                 {9, "Kwota", "do", "PIT-4"},
                                                 {9, "Kwota", "do", "wyplaty"},
                                                 {9, "PODATEK", "Kwota", "w PIT4", 7}});
    Pages pages(h.page_lines, [&](int page) {
        std::vector<std::string> l{" FIRMA:" + h.symbol + " " + title + " str." + STR(Decimal(page), 2)};
        l.insert(l.end(), header.begin(), header.end());
        return l;
    });
    Sums person, total;
    std::string person_key, person_pesel;
    auto close_person = [&] {
        // A person with a single card gets no subtotal, since it would only repeat the row.
        if (person.rows > 1) {
            pages.line(blanks(46) + std::string(41, '-'));
            pages.line(" " + blanks(32) + " " + PADR(person_pesel, 11) + " " + blanks(2) + " " + S(person.paid) + " " +
                       S(person.owed) + " " + S(person.tax));
            pages.line(blanks(34) + std::string(53, '='));
        }
        person = {};
    };
    for (const RobWyp& r : rows) {
        const std::string key = r.NAZWISKO + "\n" + r.PESEL;
        const bool first = key != person_key;
        if (first) {
            // Must come before person_pesel changes, because the subtotal prints the PESEL of the
            // person just ended. For the very first row the sums are still empty and nothing is
            // printed.
            close_person();
            person_key = key;
            person_pesel = r.PESEL;
        }
        person.add(r);
        total.add(r);
        pages.line(" " + (first ? PADR(r.NAZWISKO, 32) : blanks(32)) + " " + (first ? PADR(r.PESEL, 11) : blanks(11)) +
                   " " + PADR(r.MCWYP, 2) + " " + A(r.WYPLACONO) + " " + A(r.DOWYPLATY) + " " + A(r.PODATEK) + " " +
                   pit4_month_text(r.DOPIT4) + " ");
    }
    close_person();
    std::vector<std::string> out = pages.take();
    if (out.empty()) return out;
    out.push_back(std::string(87, '='));
    // person.paid and total.paid are sums of the PIT-4 amounts here, so they come before the
    // amounts owed, in the order of the columns.
    out.push_back(" " + blanks(32) + " " + blanks(11) + " " + blanks(2) + G(total.paid) + G(total.owed) + G(total.tax));
    out.push_back(std::string(87, '*'));
    return closing(std::move(out), h.user);
}

// Uses the same row names as WYPLACON_data, so "wyplacono" carries the PIT-4 amount. The dates and
// the advance are never set for this list and go out empty and zero.
Record ROZLICP4_data(const std::vector<RobWyp>& rows, const SettlementHead& h, std::string_view period) {
    Record d;
    d.set("uzytkownik", Value(ALLTRIM(h.user)));
    d.set("firma", Value(ALLTRIM(h.symbol)));
    d.set("naglowek", Value(ALLTRIM(h.heading) + " za " + ALLTRIM(pit4_month_text(period))));
    List lines;
    for (const RobWyp& r : rows)
        lines.emplace_back(Record{{"mcwyp", r.MCWYP},
                                  {"nazwisko", r.NAZWISKO},
                                  {"pesel", r.PESEL},
                                  {"dowyplaty", r.DOWYPLATY},
                                  {"datawypla", graphic_date(r.DATAWYPLA)},
                                  {"wyplacono", r.WYPLACONO},
                                  {"datazali", graphic_date(r.DATAZALI)},
                                  {"zaliczka", r.ZALICZKA},
                                  {"podatek", r.PODATEK},
                                  {"dopit4", ALLTRIM(pit4_month_text(r.DOPIT4))}});
    d.set("wiersze", Value(std::move(lines)));
    return d;
}

// ---- NIEROZP4 --------------------------------------------------------------

Result<std::vector<RobWyp>> NIEROZP4_rows(dbf::Table& prac, dbf::Table& etaty, dbf::Table& wyplaty,
                                          dbf::Table& zaliczki, std::string_view company, const MonthRange& months) {
    // Starts from the cards and not from the persons, so a card whose person is missing is still
    // listed, under the placeholder name.
    const std::string firma = PADL(company, 3);
    std::map<std::string, Named> by_ident;
    for (Named& p : TRY(persons_in_name_order(prac, firma, [](const dbf::Table&) { return true; })))
        by_ident.emplace(person_ident(p.rec_no), std::move(p));
    // The cards in month-then-person order.
    struct Open {
        std::string mc, ident;
        Decimal DO_WYPLATY, PODATEK;
    };
    std::vector<Open> cards;
    for (uint32_t n = 1; n <= etaty.reccount(); ++n) {
        TRYV(etaty.go_to(n));
        if (etaty.deleted() || etaty.text("DEL") != "+" || etaty.text("FIRMA") != firma) continue;
        const std::string mc = etaty.get("MC").text();
        const int m = static_cast<int>(VAL(mc).to_int());
        // Keeps only cards with a blank DO_PIT4, that is, not yet assigned to a month of the
        // return, and with a month inside the range, both ends included.
        if (m < months.from || m > months.to || !ALLTRIM(etaty.get("DO_PIT4").text()).empty()) continue;
        cards.push_back({mc, etaty.get("IDENT").text(), etaty.number("DO_WYPLATY"), etaty.number("PODATEK")});
    }
    // The months are compared as text. Being right-aligned to two characters, " 9" comes before
    // "10", so this is also the order of the calendar.
    std::stable_sort(cards.begin(), cards.end(),
                     [](const Open& a, const Open& b) { return std::tie(a.mc, a.ident) < std::tie(b.mc, b.ident); });
    std::vector<RobWyp> out;
    for (const Open& c : cards) {
        const auto at = by_ident.find(c.ident);
        const std::string name = at == by_ident.end() ? std::string(kMissingPerson) : at->second.name;
        const std::string pesel = at == by_ident.end() ? std::string(kMissingPesel) : at->second.pesel;
        auto paid = TRY(paid_for_card(wyplaty, zaliczki, firma, c.ident, c.mc));
        // DO_PIT4 is passed empty, as only cards without it get this far; the printed column stays
        // blank.
        for (RobWyp& r : card_rows({name, pesel, c.mc, c.DO_WYPLATY, c.PODATEK, ""}, std::move(paid)))
            out.push_back(std::move(r));
    }
    return out;
}

// Works like WYPLACON_text, but groups the cards by month instead of by person, with a subtotal
// after each month.
std::vector<std::string> NIEROZP4_text(const std::vector<RobWyp>& rows, const SettlementHead& h,
                                       const MonthRange& months) {
    const std::string title = WYPLACON_heading(h, months);
    const std::vector<std::string> header = box(settlement_heads(true, {{17, "PODATEK", "", "Nierozlicz.w PIT4"}}));
    Pages pages(h.page_lines, [&](int page) {
        std::vector<std::string> l{" FIRMA: " + h.symbol + "   " + title + "      str." + STR(Decimal(page), 2)};
        l.insert(l.end(), header.begin(), header.end());
        return l;
    });
    Sums card, month, total;
    std::string card_pesel, card_pit4, month_mc;
    auto close_card = [&] {
        if (card.rows > 1) {
            pages.line(blanks(37) + std::string(92, '-'));
            pages.line(blanks(37) + PADR(card_pesel, 11) + " " + sum_columns(card) + " " + pit4_month_text(card_pit4) +
                       " ");
            pages.line(blanks(37) + std::string(92, '='));
        }
        card = {};
    };
    auto close_month = [&] {
        // A month gets its subtotal even for a single row. The test only prevents an empty
        // subtotal before the first month.
        if (month.rows > 0) {
            pages.line(std::string(129, '-'));
            pages.line(" " + PADR(month_mc, 2) + " " + blanks(32) + " " + blanks(11) + " " + sum_columns(month));
            pages.line(std::string(129, '='));
        }
        month = {};
    };
    for (const RobWyp& r : rows) {
        if (!r.NAZWISKO.empty()) {
            close_card();
            // Compared only on the first row of a card: the further rows have an empty MCWYP and
            // would otherwise close the month in the middle of a card.
            if (r.MCWYP != month_mc) {
                close_month();
                month_mc = r.MCWYP;
            }
            card_pesel = r.PESEL;
            card_pit4 = r.DOPIT4;
        }
        card.add(r);
        month.add(r);
        total.add(r);
        pages.line(" " + PADR(r.MCWYP, 2) + " " + PADR(r.NAZWISKO, 32) + " " + PADR(r.PESEL, 11) + " " +
                   row_columns(r, card.left()));
    }
    // The last card and month have no following row to close them. The card goes first, so that
    // its subtotal stands above the month's.
    close_card();
    close_month();
    std::vector<std::string> out = pages.take();
    if (out.empty()) return out;
    if (months.one_month()) out.push_back(std::string(129, '='));
    for (std::string& l : grand_total(total)) out.push_back(std::move(l));
    return closing(std::move(out), h.user);
}

}  // namespace tvx::payroll
