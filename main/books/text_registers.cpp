/*
 * Lays out the purchase and sales registers, the month's ledger and the list of invoices by
 * contractor as fixed-width text. For a register, register_lines picks purchase_member or
 * sales_member; both describe their columns in a WideTable, send the rows through Pages, which
 * adds headings and footers, and then append totals and structure shares. Pages has to be closed
 * after the last row and before the totals. The ledger takes two steps: ledger_rows reads the
 * bookings into records and RIZUZI13_lines prints them with sums carried from page to page.
 * SPIGIEL_lines both reads and prints.
 */
#include "books/text_registers.h"

#include <algorithm>
#include <functional>
#include <map>
#include <tuple>

#include "base/codec.h"
#include "base/helpers.h"
#include "base/xbase.h"
#include "books/report_text.h"
#include "ledger/record_printouts.h"

namespace tvx::books {
namespace {

// Width of the left half in characters. The right half starts at the next column, 131, so that
// each half can be printed on a sheet of its own.
constexpr int kHalf = 130;

using Cell = std::function<std::string(const Record&)>;

// One column of a wide table: its width, up to three heading lines and
// what a row shows in it; amount columns are right-aligned, blank for 0,
// and summed.
struct WideColumn {
    // For the flexible column this is only a starting value; WideTable adjusts it.
    int width = 0;
    std::array<std::string, 3> heads;
    // Null for amount columns: cells_of then formats the value found under sum_key.
    Cell cell;
    std::string sum_key;  // the row key summed into the totals ("" none)
};

// Zero becomes blanks of the full width rather than an empty string, so the frame keeps its place.
std::string money_cell(const Decimal& d, int width) { return d.is_zero() ? SPACE(width) : amount(d, width); }

// The key is copied into the lambda, because the column outlives this call. The empty sum key
// keeps the column out of the totals.
WideColumn text_col(int width, std::array<std::string, 3> heads, std::string key) {
    return {width, std::move(heads), [key](const Record& r) { return r.get(key).text(); }, ""};
}
// One key serves both for the amount shown in the row and for the sum under the column, so the two
// cannot drift apart.
WideColumn money_col(int width, std::array<std::string, 3> heads, std::string key) {
    return {width, std::move(heads), nullptr, std::move(key)};
}

// The table's frame: box lines, heading lines, a row's line.
class WideTable {
public:
    // width is the full line length of the member and flexible the index of the column that
    // absorbs the difference; it must be a valid index.
    WideTable(std::vector<WideColumn> cols, int width, size_t flexible)
        : m_cols(std::move(cols)), m_flexible(flexible) {
        // The flexible text column takes whatever the member's width leaves.
        int used = 1;
        // Each column costs its width and one bar, and the line one more bar at its start. Columns
        // of 4 and 5 take 1 + 5 + 6 = 12, so in a width of 20 the flexible one grows by 8. Columns
        // added later by an option shrink it in the same way.
        for (const WideColumn& c : m_cols) used += c.width + 1;
        m_cols[flexible].width += width - used;
    }
    const std::vector<WideColumn>& columns() const { return m_cols; }

    // Draws a horizontal rule with a junction after each column except the last, which gets the
    // closing corner.
    std::string rule(std::string_view left, std::string_view mid, std::string_view right) const {
        std::string s(left);
        for (size_t i = 0; i < m_cols.size(); ++i) {
            s += REPLICATE("─", m_cols[i].width);
            s += i + 1 < m_cols.size() ? std::string(mid) : std::string(right);
        }
        return s;
    }
    // Gives five lines in all: the top rule, three heading lines and the rule below them. A
    // heading text longer than its column is cut before it is centred.
    std::vector<std::string> heading() const {
        std::vector<std::string> out{rule("┌", "┬", "┐")};
        for (int h = 0; h < 3; ++h) {
            std::string s = "│";
            for (const WideColumn& c : m_cols) s += PADC(LEFT(c.heads[static_cast<size_t>(h)], c.width), c.width) + "│";
            out.push_back(s);
        }
        out.push_back(rule("├", "┼", "┤"));
        return out;
    }
    std::string bottom() const { return rule("└", "┴", "┘"); }
    // The cells of texts (already made to their widths or cut/padded here).
    std::string line(const std::vector<std::string>& cells) const {
        std::string s = "│";
        for (size_t i = 0; i < m_cols.size(); ++i) {
            // A list shorter than the table is allowed; the missing cells print as blanks.
            const std::string& t = i < cells.size() ? cells[i] : std::string();
            s += PADR(LEFT(t, m_cols[i].width), m_cols[i].width) + "│";
        }
        return s;
    }
    // Fills the cells in column order, so that position i here is column i in line().
    std::vector<std::string> cells_of(const Record& r) const {
        std::vector<std::string> out;
        for (const WideColumn& c : m_cols)
            out.push_back(c.cell ? c.cell(r) : money_cell(r.get(c.sum_key).number(), c.width));
        return out;
    }
    // A line of sums under the amount columns, with its caption in the
    // flexible (name) column.
    std::string sums(std::string_view caption, const std::map<std::string, Decimal>& totals) const {
        std::string s = "│";
        for (size_t i = 0; i < m_cols.size(); ++i) {
            const WideColumn& c = m_cols[i];
            if (!c.sum_key.empty()) {
                auto it = totals.find(c.sum_key);
                // A key that was never summed prints like a zero sum: as blanks.
                s += (it == totals.end() ? SPACE(c.width) : money_cell(it->second, c.width)) + "│";
            } else {
                s += PADR(i == m_flexible ? LEFT(caption, c.width) : std::string(), c.width) + "│";
            }
        }
        return s;
    }

private:
    std::vector<WideColumn> m_cols;
    size_t m_flexible = 0;
};

// The two halves side by side: the left padded to 130.
std::string halves(std::string_view left, std::string_view right) { return PADR(left, kHalf) + std::string(right); }

// Pages of the wide members: a page group is STRONA / max(1, L - n).
class Pages {
public:
    // Keeps references to the table and the member, which must both live longer than this object.
    // At least one line is allowed per page, which keeps the division in line() valid when the
    // page is shorter than its heading.
    Pages(const WideTable& table, const WideMember& m, int lines_per_page, std::vector<std::string> titles)
        : m_table(table), m_member(m), m_per(std::max(1, lines_per_page - m.heading)), m_titles(std::move(titles)) {}
    // Handed out for change: the members append their totals here after close(), and those lines
    // are not counted for paging.
    std::vector<std::string>& out() { return m_out; }
    void user_label(std::string_view label) { m_label = label; }
    // A data line: the heading of a new page group first.
    void line(std::string text) {
        const int group = m_strona / m_per;
        if (group != m_group) {
            if (m_group >= 0) footer();
            m_group = group;
            heading();
        }
        m_out.push_back(std::move(text));
        ++m_strona;
    }
    // After the last row: the rule over the totals lines.
    void close() {
        // When no row was printed, as when all rows of a purchase register were skipped, the
        // heading still has to come before the totals.
        if (m_group < 0) heading();
        m_out.push_back(m_table.rule("├", "┼", "┤"));
    }
    // Closes the frame and repeats the user caption centred in each half, so that a half printed
    // alone carries it too.
    void footer() {
        m_out.push_back(m_table.bottom());
        m_out.emplace_back();
        const std::string caption = "Uzytkownik programu komputerowego " + std::string(m_label);
        m_out.push_back(halves(PADC(caption, kHalf), PADC(caption, m_member.width - kHalf)));
    }
    int page() const { return m_group + 1; }

private:
    void heading() {
        // The number is taken from m_group, so line() has to set the new group before it calls
        // this method.
        const std::string n = "str. " + std::to_string(m_group + 1);
        for (size_t i = 0; i < m_titles.size(); ++i) {
            // Only the last title line carries the page number, at the right edge of both halves.
            // It takes ten characters, which leaves 120 for the title in the left half.
            if (i + 1 == m_titles.size())
                m_out.push_back(halves(PADR(m_titles[i], kHalf - 10) + PADL(n, 10), PADL(n, m_member.width - kHalf)));
            else m_out.push_back(m_titles[i]);
        }
        for (auto& h : m_table.heading()) m_out.push_back(std::move(h));
    }

    const WideTable& m_table;
    const WideMember& m_member;
    int m_per;
    std::vector<std::string> m_titles;
    std::vector<std::string> m_out;
    std::string m_label;
    // Data lines written so far, counting the continuation lines of long numbers but not headings
    // or footers.
    int m_strona = 0;
    // -1 means that no page has been started, so no footer is due yet.
    int m_group = -1;
};

// "B" selects the gross total; any other value of S gives the net one.
std::string total_key(const RegisterOptions& o) { return o.S == "B" ? "ogolem_brutto" : "ogolem_netto"; }

// The register rows with the member's own keys: the total by the S option
// and its correction mark.
Record with_totals(const Record& r) {
    // Works on a copy, so the caller's data stay as they were. Both totals are set whatever S
    // says, because the amount left to pay is worked out from the gross one even in a net
    // printout.
    Record x = r;
    const Decimal net = r.get("wartosc_netto").number(), vat = r.get("wartosc_vat").number();
    x.set("ogolem_netto", Value(net));
    x.set("ogolem_brutto", Value(net + vat));
    return x;
}

// Builds the cell of the total column: the amount in one character less than the width, then "k"
// for a correction or a blank. The key and the flags are copied, since the cell is called long
// after this function has returned.
Cell total_cell(const RegisterOptions& o, int width, bool sales) {
    const std::string key = total_key(o);
    return [key, width, sales](const Record& r) {
        // The two kinds of register mark a correction differently: sales rows with "kor", purchase
        // rows with "1".
        const bool correction = sales ? r.get("korekta").text() == "kor" : r.get("korekta").text() == "1";
        return money_cell(r.get(key).number(), width - 1) + (correction ? "k" : " ");
    };
}

// Adds one row to the sums of the amount columns. A key seen for the first time starts from zero.
// It has to be called once per row, not per printed line.
void add_sums(std::map<std::string, Decimal>& totals, const WideTable& t, const Record& r) {
    for (const WideColumn& c : t.columns())
        if (!c.sum_key.empty()) totals[c.sum_key] += r.get(c.sum_key).number();
}

// The lines of a number longer than its column: the first piece on the
// row, the rest on lines of their own under it.
std::vector<std::string> number_pieces(std::string_view number, int width) {
    // Guarantees at least one piece, so callers may take element 0 even when the document has no
    // number.
    std::vector<std::string> p = PODZIELNAWIERSZE(number, width);
    if (p.empty()) p.emplace_back();
    return p;
}

// Prints gross and net shares side by side. Both lists must have the same length and order: the
// labels come from gross and the net shares are read by the same index.
std::vector<std::string> structure_block(const std::vector<std::pair<std::string, Decimal>>& gross,
                                         const std::vector<std::pair<std::string, Decimal>>& net) {
    std::vector<std::string> out;
    auto shares = [](const std::vector<std::pair<std::string, Decimal>>& g) {
        std::vector<Decimal> v;
        for (const auto& [label, value] : g) v.push_back(value);
        return structure_shares(v);
    };
    // Gross and net are shared out separately, so each column adds up to 100 by itself.
    const auto sg = shares(gross), sn = shares(net);
    out.push_back("STRUKTURA          brutto     netto");
    for (size_t i = 0; i < gross.size(); ++i)
        out.push_back(PADR(gross[i].first, 15) + STR(sg[i], 9, 2) + "% " + STR(sn[i], 9, 2) + "%");
    return out;
}

// Builds the title line: the caption, optionally the register's symbol and description in
// brackets, then the month in capitals and the year.
std::string company_title(std::string_view start, const WideHeader& h, bool with_register) {
    std::string t(start);
    if (with_register) t += " (" + ALLTRIM(h.symbol) + " - " + h.description + ")";
    return t + " za miesiac " + UPPER(ALLTRIM(h.month.name())) + " " + h.year;
}

// ---- the members -------------------------------------------------------------

std::vector<WideColumn> purchase_common(bool with_subject) {
    // The order matters: kNumberColumn and kNameColumn point at the number and the name by
    // position.
    std::vector<WideColumn> c{
        {4, {"Lp", "", ""}, [](const Record& r) { return PADL(r.get("lp").number().to_string(0), 4); }, ""},
        text_col(5, {"Data", "rej.", ""}, "dzien"),
        text_col(10, {"Data", "wystaw.", ""}, "data_wystawienia"),
        {7, {"Nr", "dowodu", ""}, [](const Record& r) { return number_pieces(r.get("numer").text(), 7)[0]; }, ""},
        text_col(20, {"Nazwa dostawcy", "", ""}, "nazwa"),
        text_col(13, {"NIP", "dostawcy", ""}, "nr_ident"),
    };
    // Added behind the six common columns, so those two positions hold with or without it.
    if (with_subject) c.push_back(text_col(20, {"Przedmiot", "zakupu", ""}, "przedmiot"));
    return c;
}
// Valid for the sales columns as well, whose first five stand in the same order.
constexpr size_t kNameColumn = 4, kNumberColumn = 3;

// Prints a purchase register in one of three layouts: by VAT rates for item 3, EU acquisitions for
// item 7, and by use of the purchase for the others. Rows, totals and payment lines share one
// path; the blocks under the table depend on the layout.
std::vector<std::string> purchase_member(int item, const Record& data, const RegisterOptions& o, const WideHeader& h,
                                         int lines_per_page) {
    const WideMember& m = register_member(item);
    const bool by_rates = item == 3, eu = item == 7;
    std::vector<WideColumn> cols = purchase_common(!by_rates);
    const std::string total_head = o.S == "B" ? "BRUTTO" : "NETTO ";
    if (by_rates) {
        static const char* kSlots[] = {"a", "b", "c", "d"};
        for (int i = 0; i < 4; ++i) {
            // A rate of 23 in the first slot gives the label "st.23/22%", and 5 in the third
            // "st.5/3%". Anything up to 2 stands alone.
            const int rate = h.rates[static_cast<size_t>(i)];
            // The rate and the one before it (C: two below); a rate of 0 alone.
            const std::string label = "st." + std::to_string(rate) +
                                      (rate <= 2 ? std::string() : "/" + std::to_string(rate - (i == 2 ? 2 : 1))) + "%";
            cols.push_back(money_col(12, {"ZAKUPY wg", label, "NETTO"}, std::string("netto_") + kSlots[i]));
            cols.push_back(money_col(11, {"", "", "VAT"}, std::string("vat_") + kSlots[i]));
        }
        cols.push_back(money_col(12, {"ZAKUPY", "wg st.0%", ""}, "netto_zr"));
        cols.push_back(money_col(12, {"ZAKUPY", "zwolnione", ""}, "netto_zw"));
        cols.push_back(money_col(12, {"Zakupy bez", "odliczen", "NETTO+VAT"}, "zak_bez_odl"));
        cols.push_back(money_col(12, {"Zakupy z", "odliczen.", "NETTO"}, "zak_odl_netto"));
        cols.push_back(money_col(11, {"", "", "VAT"}, "zak_odl_vat"));
        // Without this column its twelve characters go to the name, because WideTable spreads what
        // is left.
        if (o.Z != "N") cols.push_back(money_col(11, {"Stan", "rozr.", ""}, "fz_zz"));
    } else if (eu) {
        cols.push_back(money_col(13, {"WNT (UE)", "", "NETTO"}, "ue_wt_net"));
        cols.push_back(money_col(12, {"", "", "VAT"}, "ue_wt_vat"));
        cols.push_back(money_col(13, {"Import", "towarow", "NETTO"}, "ue_it_net"));
        cols.push_back(money_col(12, {"", "", "VAT"}, "ue_it_vat"));
        cols.push_back(money_col(13, {"Import", "uslug", "NETTO"}, "ue_iu_net"));
        cols.push_back(money_col(12, {"", "", "VAT"}, "ue_iu_vat"));
        cols.push_back(money_col(13, {"Podatnikiem", "nabywca", "NETTO"}, "ue_pn_net"));
        cols.push_back(money_col(12, {"", "", "VAT"}, "ue_pn_vat"));
        cols.push_back(money_col(13, {"Ogolem", "VAT", ""}, "wartosc_vat"));
    } else {
        cols.push_back(money_col(12, {"Zaku.niepodl.", "odliczeni.", "NETTO"}, "zak_zwol_net"));
        cols.push_back(money_col(11, {"", "", "VAT"}, "zak_zwol_vat"));
        cols.push_back(money_col(12, {"Zak.opod.do", "sprzed.opod", "NETTO"}, "zak_op_net"));
        cols.push_back(money_col(11, {"", "", "VAT"}, "zak_op_vat"));
        cols.push_back(money_col(12, {"Zak.opod.do", "sprzed.mies", "NETTO"}, "zak_mi_net"));
        cols.push_back(money_col(11, {"", "", "VAT"}, "zak_mi_vat"));
        cols.push_back(money_col(11, {"VAT do", "odliczenia", "ze strukt."}, "zak_mi_odl"));
        cols.push_back(money_col(10, {"Pojazdy", "", ""}, "pojazdy"));
        cols.push_back(money_col(10, {"Paliwa", "", ""}, "paliwa"));
        cols.push_back(money_col(12, {"Ksiegowano", "do", "ksiegi"}, "netto_rizuzi"));
        cols.push_back(money_col(12, {"VAT", "ogolem", ""}, "wartosc_vat"));
    }
    // Has no sum key, so sums() leaves it blank and the sum is set in by position below. That
    // works only while it is the last column.
    WideColumn total{14, {"OGOLEM", total_head, ""}, total_cell(o, 14, false), ""};
    cols.push_back(total);
    WideTable table(std::move(cols), m.width, kNameColumn);
    const std::string kind = item == 1   ? "      REJESTR ZAKUPU - ŚRODKI TRWAŁE"
                             : item == 2 ? "      REJESTR ZAKUPU - POZOSTALE ZAKUPY"
                             : item == 3 ? "     REJESTR ZAKUPU wg STAWEK"
                                         : "      REJESTR SPRZEDAZY - NABYCIA UE,itp ";
    Pages pages(table, m, lines_per_page, {company_title(kind, h, !by_rates), h.company});
    pages.user_label(h.user_label);
    std::map<std::string, Decimal> totals;
    Decimal unpaid, total_sum, gross_groups[6], net_groups[6];
    for (const Value& v : data.get("pozycje").list()) {
        // From here on the row has both totals, which the total cell, the skip test and the
        // payment line all read.
        const Record r = with_totals(v.record());
        // A row whose printed groups are all 0 does not print.
        Decimal printed;
        // Absolute values are added, so that a row with 10 in one group and -10 in another is not
        // taken for an empty one. It is dropped only when its total is zero too.
        for (const WideColumn& c : table.columns())
            if (!c.sum_key.empty()) printed += r.get(c.sum_key).number().abs();
        if (printed.is_zero() && r.get(total_key(o)).number().is_zero()) continue;
        pages.line(table.line(table.cells_of(r)));
        // The first piece is already in the row itself; the others follow on lines with nothing
        // but the number. Each counts as a data line and may therefore open a new page.
        const auto pieces = number_pieces(r.get("numer").text(), 7);
        for (size_t i = 1; i < pieces.size(); ++i) {
            std::vector<std::string> cells(table.columns().size());
            cells[kNumberColumn] = pieces[i];
            pages.line(table.line(cells));
        }
        // Comes after the continuation lines and outside their loop, so a long number does not add
        // its amounts twice.
        add_sums(totals, table, r);
        total_sum += r.get(total_key(o)).number();
        if (by_rates) {
            static const char* kNet[] = {"netto_a", "netto_b", "netto_c", "netto_d", "netto_zr", "netto_zw"};
            static const char* kVat[] = {"vat_a", "vat_b", "vat_c", "vat_d", "", ""};
            for (int g = 0; g < 6; ++g) {
                // The net and gross groups follow the order of kLabels below. An empty VAT key
                // marks the 0 % and exempt groups, where gross equals net.
                net_groups[g] += r.get(kNet[g]).number();
                gross_groups[g] += r.get(kNet[g]).number() + (*kVat[g] ? r.get(kVat[g]).number() : Decimal());
            }
        }
        // "N" prints no payment state; what is left to pay is the gross
        // amount less what was paid, whichever total the printout shows.
        if (!eu && o.Z != "D" && o.Z != "N" && r.get("zaplata").text() != "1") {
            // Net 1000, VAT 230 and 200 paid leave 1030. The text goes into the name column, and
            // the line counts for paging like a row.
            const Decimal left = r.get("ogolem_brutto").number() - r.get("kwota").number();
            std::vector<std::string> cells(table.columns().size());
            cells[kNameColumn] = "do zaplaty " + ALLTRIM(amount(left, 15));
            pages.line(table.line(cells));
            unpaid += left;
        }
    }
    pages.close();
    std::vector<std::string>& out = pages.out();
    totals[total_key(o)] = total_sum;
    std::map<std::string, Decimal> shown = totals;
    std::string razem = table.sums("RAZEM", shown);
    // The total column is a text cell; its sum goes at its place.
    const int total_at = m.width - 15;
    // Keeps the line up to the bar before the total, then adds 13 characters of amount, the blank
    // where a row has its correction mark, and the closing bar: 15 again.
    razem = LEFT(razem, total_at) + money_cell(total_sum, 13) + " │";
    out.push_back(razem);
    out.push_back(table.bottom());
    if (!by_rates && !eu) {
        // Also works when no row was printed: the map then gives a new entry of zero and the two
        // lines are left out.
        const Decimal mi = totals["zak_mi_vat"];
        if (!mi.is_zero()) {
            // Splits the VAT of mixed purchases by the structure. With VAT of 200 and a structure
            // of 75 the taxable part is 150 and the exempt part 50.
            out.push_back("Z zakupow do sprzedazy mieszanej wyliczono   Opodatkowane  " +
                          ALLTRIM(amount(mi * h.structure / Decimal(100), 15)) + " (" + STR(h.structure, 6, 2) + "%)");
            // The structure is labelled with the year before the register's: 2023 for a register
            // of 2024.
            out.push_back("wg struktury sprzedazy za " + std::to_string(VAL(h.year).to_int() - 1) +
                          ":  Zwolnione     " + ALLTRIM(amount(mi * (Decimal(100) - h.structure) / Decimal(100), 15)));
        }
        // Pairs in the order of kEuLabels: an even index holds the net amount and the odd one
        // after it the VAT.
        Decimal eu_sums[8];
        Decimal nab_net, nab_vat;
        static const char* kEu[] = {"zak_wt_net", "zak_wt_vat", "zak_it_net", "zak_it_vat",
                                    "zak_iu_net", "zak_iu_vat", "zak_pn_net", "zak_pn_vat"};
        // A second pass over all the rows, including those which the table skipped because their
        // printed groups were zero.
        for (const Value& v : data.get("pozycje").list()) {
            const Record& r = v.record();
            for (int i = 0; i < 8; ++i) eu_sums[i] += r.get(kEu[i]).number();
            nab_net += r.get("nab_netto_o").number() + r.get("nab_netto_m").number();
            // Mixed purchases count with their deductible part only, not with their full VAT.
            nab_vat += r.get("zak_op_vat").number() + r.get("zak_mi_odl").number();
        }
        out.push_back("W ZAKUPACH WYKAZANO:                    NETTO            VAT");
        static const char* kEuLabels[] = {"WNT (UE)", "Import tow.", "Import usl.", "Podat.naby."};
        for (int i = 0; i < 4; ++i)
            out.push_back(PADR(kEuLabels[i], 25) + amount(eu_sums[2 * i], 20) + amount(eu_sums[2 * i + 1], 15));
        // The VAT is rounded here, after summing, not row by row.
        out.push_back(PADR("SUMA nabycia pozostalych", 25) + amount(nab_net, 20) + amount(nab_vat.round(2), 15));
        out.push_back("(do deklaracji)");
    }
    if (by_rates) {
        static const char* kLabels[] = {"stawka A", "stawka B", "stawka C", "stawka D", "0%", "zwolnione"};
        std::vector<std::pair<std::string, Decimal>> gross, net;
        for (int g = 0; g < 6; ++g) {
            gross.emplace_back(kLabels[g], gross_groups[g]);
            net.emplace_back(kLabels[g], net_groups[g]);
        }
        for (auto& l : structure_block(gross, net)) out.push_back(std::move(l));
    }
    // The month's sum of the payment lines above, under the same options; it is omitted when it
    // comes to zero.
    if (!eu && o.Z != "D" && o.Z != "N" && !unpaid.is_zero())
        out.push_back("do zaplaty " + ALLTRIM(amount(unpaid, 15)));
    out.emplace_back();
    out.push_back(user_line(h.user_label));
    return out;
}

// Prints the sales register, or the corrections for item 6. It follows the same path as the
// purchases, with two differences: a row with zero amounts is still printed, and there are no
// payment lines under the rows.
std::vector<std::string> sales_member(int item, const Record& data, const RegisterOptions& o, const WideHeader& h,
                                      int lines_per_page) {
    const WideMember& m = register_member(item);
    const bool corrections = item == 6;
    std::vector<WideColumn> cols{
        {4, {"Lp", "", ""}, [](const Record& r) { return PADL(r.get("lp").number().to_string(0), 4); }, ""},
        text_col(5, {"Data", "rej.", ""}, "dzien"),
        text_col(10, {"Data", "sprzed.", ""}, "data_sprzedazy"),
        {7, {"Nr", "dowodu", ""}, [](const Record& r) { return number_pieces(r.get("numer").text(), 7)[0]; }, ""},
        text_col(20, {"Nazwa", "", ""}, "nazwa"),
        text_col(13, {"NIP", "", ""}, "nr_ident"),
        text_col(24, {"Opis", "zdarzenia", ""}, "tresc"),
    };
    const std::string total_head = o.S == "B" ? "BRUTTO" : "NETTO ";
    if (!corrections) {
        static const char* kSlots[] = {"a", "b", "c", "d"};
        for (int i = 0; i < 4; ++i) {
            const int rate = h.rates[static_cast<size_t>(i)];
            // Sales show a single rate in the heading, such as "st.23%", where the purchases by
            // rates name two.
            const std::string label = "st." + std::to_string(rate) + "%";
            cols.push_back(money_col(12, {"SPRZEDAZ", label, "NETTO"}, std::string("netto_") + kSlots[i]));
            cols.push_back(money_col(11, {"", "", "VAT"}, std::string("vat_") + kSlots[i]));
        }
        // The 0 % sales are split in three here, and the structure block below keeps the same
        // split.
        cols.push_back(money_col(11, {"0%", "kraj", ""}, "netto_zr_kraj"));
        cols.push_back(money_col(11, {"0%", "WDT", ""}, "netto_zr_wdt"));
        cols.push_back(money_col(11, {"0%", "eksport", ""}, "netto_zr_eksp"));
        cols.push_back(money_col(11, {"Zwolnione", "", ""}, "netto_zw"));
        cols.push_back(money_col(11, {"Nie podl.", "", ""}, "netto_np"));
        if (o.Z != "N") cols.push_back(money_col(11, {"Stan", "rozr.", ""}, "fs_zs"));
    } else {
        cols.push_back(money_col(13, {"Sprz.opodat.", "", "NETTO"}, "netto_op"));
        cols.push_back(money_col(12, {"", "", "VAT"}, "wartosc_vat"));
        cols.push_back(money_col(13, {"Sprz.zwolnion", "", "NETTO"}, "netto_zw"));
        cols.push_back(money_col(13, {"Razem", "korekta", "NETTO"}, "wartosc_netto"));
        cols.push_back(text_col(20, {"Uwagi", "", ""}, "uwagi"));
    }
    cols.push_back({14, {"OGOLEM", total_head, ""}, total_cell(o, 14, true), ""});
    WideTable table(std::move(cols), m.width, kNameColumn);
    const std::string title = corrections ? "     REJESTR SPRZEDAZY-KOREKTY (ewidenc. sprzedazy dla KPIR)"
                                          : "     REJESTR SPRZEDAZY (ewidencja sprzedazy dla KPIR)";
    Pages pages(table, m, lines_per_page, {company_title(title, h, false), h.company});
    pages.user_label(h.user_label);
    // pn gathers the part of each column where the buyer accounts for the tax. It uses the keys of
    // totals, so sums() can print both maps.
    std::map<std::string, Decimal> totals, pn;
    Decimal total_sum, pn_total, balance;
    // Sales groups of the structure: A, D, B, C, 0 % domestic, export, intra-EU, exempt.
    Decimal gross[8], net[8];
    for (const Value& v : data.get("pozycje").list()) {
        const Record r = with_totals(v.record());
        pages.line(table.line(table.cells_of(r)));
        const auto pieces = number_pieces(r.get("numer").text(), 7);
        for (size_t i = 1; i < pieces.size(); ++i) {
            std::vector<std::string> cells(table.columns().size());
            cells[kNumberColumn] = pieces[i];
            pages.line(table.line(cells));
        }
        add_sums(totals, table, r);
        total_sum += r.get(total_key(o)).number();
        // Summed even when the settlement column is not shown; the line below the table depends on
        // the option alone.
        balance += r.get("fs_zs").number();
        // Each amount column has a counterpart in the row under the same key with "pn_" in front.
        // A new amount column needs one too if its second sum line is to be filled.
        for (const WideColumn& c : table.columns())
            if (!c.sum_key.empty()) pn[c.sum_key] += r.get("pn_" + c.sum_key).number();
        pn_total += r.get(o.S == "B" ? "pn_wartosc_netto" : "pn_wartosc_netto").number() +
                    (o.S == "B" ? r.get("pn_wartosc_vat").number() : Decimal());
        // The position in this list is the group's index in net, gross, kVat and kLabels; the four
        // must change together.
        static const char* kNet[] = {"netto_a",       "netto_d",       "netto_b",      "netto_c",
                                     "netto_zr_kraj", "netto_zr_eksp", "netto_zr_wdt", "netto_zw"};
        static const char* kVat[] = {"vat_a", "vat_d", "vat_b", "vat_c", "", "", "", ""};
        for (int g = 0; g < 8; ++g) {
            net[g] += r.get(kNet[g]).number();
            gross[g] += r.get(kNet[g]).number() + (*kVat[g] ? r.get(kVat[g]).number() : Decimal());
        }
    }
    pages.close();
    std::vector<std::string>& out = pages.out();
    const int total_at = m.width - 15;
    out.push_back(LEFT(table.sums("RAZEM", totals), total_at) + money_cell(total_sum, 13) + " │");
    // The corrections close their frame right after the totals; the ordinary register first adds
    // its second sum line inside the frame.
    if (corrections) out.push_back(table.bottom());
    if (!corrections) {
        out.push_back(LEFT(table.sums("W TYM:\"PODATNIKIEM NABYWCA\"", pn), total_at) + money_cell(pn_total, 13) +
                      " │");
        out.push_back(table.bottom());
        if (o.Z == "W") out.push_back("stan rozr.: " + ALLTRIM(amount(balance, 15)));
        // The shares are adjusted in the order A, B, C, 0 % domestic, intra-EU, export, exempt, D.
        const int order[] = {0, 2, 3, 4, 6, 5, 7, 1};
        static const char* kLabels[] = {"stawka A", "stawka D",   "stawka B", "stawka C",
                                        "0% kraj",  "0% eksport", "0% WDT",   "zwolnione"};
        std::vector<std::pair<std::string, Decimal>> g, n;
        for (int i : order) {
            g.emplace_back(kLabels[i], gross[i]);
            n.emplace_back(kLabels[i], net[i]);
        }
        for (auto& l : structure_block(g, n)) out.push_back(std::move(l));
    }
    out.emplace_back();
    out.push_back(user_line(h.user_label));
    return out;
}

}  // namespace

// Maps an item number to its member's width and heading size. Item 6 has no case of its own and is
// served by the default, as is any unknown number.
const WideMember& register_member(int item) {
    switch (item) {
        case 1: return kREJZST;
        case 2: return kREJZPZ;
        case 3: return kREJZS;
        case 7: return kREJSZUE;
        case 5: return kREJS;
        default: return kREJSKNEW;
    }
}

// Turns amounts into percentages with two decimals that add up to exactly 100. The result has one
// share per group, in the same order.
std::vector<Decimal> structure_shares(const std::vector<Decimal>& groups) {
    Decimal all;
    for (const Decimal& g : groups) all += g;
    std::vector<Decimal> out(groups.size());
    // Leaves all shares at zero and avoids a division by zero. This also covers groups that cancel
    // out, such as 100 and -100.
    if (all.is_zero()) return out;
    Decimal sum;
    for (size_t i = 0; i < groups.size(); ++i) {
        out[i] = (groups[i] * Decimal(100) / all).round(2);
        sum += out[i];
    }
    // Three equal groups give 33.33 each, 99.99 together, so the difference is 0.01; it is
    // negative when the rounding went up.
    const Decimal diff = Decimal(100) - sum;
    if (!diff.is_zero())
        for (Decimal& s : out)
            if (!s.is_zero()) {
                // The whole difference goes to one share, the first that is not zero, so that a
                // group without sales keeps showing 0.00.
                s += diff;
                break;
            }
    return out;
}

std::vector<std::string> register_lines(int item, const Record& data, const RegisterOptions& options,
                                        const WideHeader& header, int lines_per_page) {
    // No rows means no printout at all, not even a heading; callers get an empty vector.
    if (data.get("pozycje").list().empty()) return {};
    if (item == 5 || item == 6) return sales_member(item, data, options, header, lines_per_page);
    return purchase_member(item, data, options, header, lines_per_page);
}

// ---- RIZUZI13 -----------------------------------------------------------------

Result<List> ledger_rows(ledger::Books& books, Month month) {
    dbf::Table* t = TRY(books.table("OPER"));
    TRYV(t->set_order(1));
    // The live mark "+", the company and the month stand in the order of the index key, so the
    // loop reads only one month of one company.
    const std::string prefix = "+" + books.context().IDENT_FIR + month.key();
    ledger::BookOrdinals ordinals = TRY(ledger::BookOrdinals::of(books));
    List rows;
    TRYV(dbf::for_each_row(*t, prefix, [&](dbf::Table&) {
        std::string number = ALLTRIM(t->text("NUMER"));
        bool stock = false;
        // A stock-taking number may start with either of two markers. They differ in length, as
        // the second takes several bytes in UTF-8, so the cut below goes by the marker's own size.
        for (std::string_view marker : {std::string_view("\x01"), std::string_view("■")})
            if (number.rfind(marker, 0) == 0) {
                // "■REM-K" becomes "REM-K " with a blank at the end. The comparison below
                // therefore uses a trimmed copy.
                number = number.substr(marker.size()) + " ";
                stock = true;
            }
        const std::string plain = ALLTRIM(number);
        // REM-P and REM-K count as stock-taking without a marker as well.
        stock = stock || plain == "REM-P" || plain == "REM-K";
        auto n = [&](const char* f) { return t->number(f); };
        Record r;
        // Called once per row and in reading order, so each entry takes the next ordinal.
        r.set("k1", Value(ordinals.next(n("LP"), month)));
        r.set("k2", Value(t->get("DZIEN").text()));
        r.set("k3", Value(number));
        r.set("k4", Value(LEFT(ALLTRIM(t->text("NAZWA")), 38)));
        r.set("k5", Value(LEFT(ALLTRIM(t->text("ADRES")), 37)));
        r.set("k6", Value(ALLTRIM(t->text("TRESC"))));
        const Decimal k7 = n("WYR_TOW"), k8 = n("USLUGI"), k10 = n("ZAKUP"), k11 = n("UBOCZNE"), k13 = n("WYNAGR_G"),
                      k14 = n("WYDATKI"), k16 = n("PUSTA"), k16w = n("K16WART");
        // k9 and k15 are not stored but worked out here: k9 is k7 + k8 and k15 is k13 + k14.
        const std::pair<const char*, Decimal> amounts[] = {{"k7", k7},   {"k8", k8},         {"k9", k7 + k8},
                                                           {"k10", k10}, {"k11", k11},       {"k13", k13},
                                                           {"k14", k14}, {"k15", k13 + k14}, {"k16", k16}};
        for (const auto& [key, value] : amounts) {
            r.set(key, Value(value));
            // Each amount is kept twice: the plain key is what the row shows, the one ending in
            // "s" is what the sums add. For stock-taking the second is zero, so 700 in k10 is
            // printed but leaves the totals alone.
            r.set(std::string(key) + "s", Value(stock ? Decimal() : value));
        }
        r.set("k17", Value(ALLTRIM(t->text("UWAGI"))));
        r.set("k16w", Value(k16w));
        r.set("k16ws", Value(stock ? Decimal() : k16w));
        r.set("k16o", Value(ALLTRIM(t->text("K16OPIS"))));
        rows.push_back(Value(std::move(r)));
    }));
    return rows;
}

// Prints the ledger on two halves, with three sum lines at the foot of each page. It has its own
// paging instead of using Pages, because its footer needs the sums.
std::vector<std::string> RIZUZI13_lines(const List& rows, const WideHeader& h, int lines_per_page) {
    if (rows.empty()) return {};
    // The left half: ordinal, day, number, contractor, address, description;
    // the right half: the ordinal again, the columns 7 to 16 and remarks.
    // Each half starts at its own column (1 and 131), so a printout of the
    // right half alone keeps its frame and the sums stand under their columns.
    struct Col {
        // In characters, without the bar that follows each column.
        int width;
        std::string h1, h2, key;
        // Marks the columns that are formatted as amounts and whose key may lose its final "s".
        bool money;
    };
    // Widths of 122 and seven bars make 129, one short of the half; halves() fills the gap.
    const std::vector<Col> left{{5, "Lp.", "", "k1", false},
                                {2, "Dz", "", "k2", false},
                                {10, "Nr", "dowodu", "k3", false},
                                {38, "Kontrahent", "nazwa", "k4", false},
                                {37, "Kontrahent", "adres", "k5", false},
                                {30, "Opis zdarzenia", "gospodarczego", "k6", false}};
    // Widths of 117 and 13 bars make exactly 130. From k13 on the key is one ahead of the printed
    // column number: k13 stands under "12", k14 under "13" and so on up to k16 under "15".
    const std::vector<Col> right{{5, "Lp.", "", "k1", false},
                                 {10, "7", "sprzedaz", "k7s", true},
                                 {10, "8", "pozostale", "k8s", true},
                                 {10, "9", "razem", "k9s", true},
                                 {10, "10", "zakup tow.", "k10s", true},
                                 {10, "11", "koszty ub.", "k11s", true},
                                 {10, "12", "wynagr.", "k13s", true},
                                 {10, "13", "pozost.wyd", "k14s", true},
                                 {10, "14", "razem wyd.", "k15s", true},
                                 {10, "15", "", "k16s", true},
                                 {10, "16", "bad.-rozw.", "k16ws", true},
                                 {12, "17", "Uwagi", "k17", false}};
    auto frame = [](const std::vector<Col>& cols, std::string_view l, std::string_view m, std::string_view r) {
        std::string s(l);
        for (size_t i = 0; i < cols.size(); ++i)
            s += REPLICATE("─", cols[i].width) + (i + 1 < cols.size() ? std::string(m) : std::string(r));
        return s;
    };
    auto head = [](const std::vector<Col>& cols, bool second) {
        std::string s = "│";
        for (const Col& c : cols) s += PADC(LEFT(second ? c.h2 : c.h1, c.width), c.width) + "│";
        return s;
    };
    // Formats one half of a row. With printed_keys set, the amounts come from the keys without the
    // final "s", that is, as booked.
    auto cells = [](const std::vector<Col>& cols, const Record& r, bool printed_keys) {
        std::string s = "│";
        for (const Col& c : cols) {
            // "k7s" turns into "k7" and "k16ws" into "k16w". The money flag guards text keys
            // against losing a letter.
            std::string key = c.key;
            // The row shows the amounts as booked; the sums leave stock-taking out.
            if (printed_keys && c.money && key.back() == 's') key.pop_back();
            // The continuation lines pass records with few keys or none, so an absent ordinal or
            // amount has to print as blanks; that is why a zero ordinal is shown as an empty
            // string.
            const Value& v = r.get(key);
            std::string t = c.money ? money_cell(v.number(), c.width)
                            : key == "k1"
                                ? PADL(v.number().is_zero() ? std::string() : v.number().to_string(0), c.width)
                                : v.text();
            s += PADR(LEFT(t, c.width), c.width) + "│";
        }
        return s;
    };
    const std::string title = PADC(
        "Księga Przychodów i Rozchodów za miesiąc " + UPPER(ALLTRIM(h.month.name())) + "," + h.year, kRIZUZI13.width);
    // Lines per page without heading and footer, at least one. A page of 20 leaves 20 - 18 = 2
    // rows.
    const int per = std::max(1, lines_per_page - kRIZUZI13.heading);
    std::vector<std::string> out;
    // page holds the sums since the last footer, carried those up to the previous page, and
    // running the sums up to now. At each footer running equals carried plus page.
    std::map<std::string, Decimal> page, carried, running;
    int strona = 0, group = -1;
    auto heading = [&] {
        const std::string n = "str. " + std::to_string(group + 1);
        out.push_back(title);
        out.push_back(halves(PADR(h.company, kHalf - 10) + PADL(n, 10), PADL(n, kRIZUZI13.width - kHalf)));
        out.push_back(halves(frame(left, "┌", "┬", "┐"), frame(right, "┌", "┬", "┐")));
        out.push_back(halves(head(left, false), head(right, false)));
        out.push_back(halves(head(left, true), head(right, true)));
        out.push_back(halves(frame(left, "├", "┼", "┤"), frame(right, "├", "┼", "┤")));
    };
    // A sum line: the user label (first line) and the caption in the left
    // half, the caption's start in the ordinal column of the right half.
    auto sums_line = [&](std::string_view caption, const std::map<std::string, Decimal>& s, bool with_label) {
        const std::string label = with_label ? "Uzytkownik programu komputerowego " + h.user_label : std::string();
        // The ordinal column has room for five characters only, so "Przen. z folio" starts there
        // as "Przen".
        std::string r = "│" + PADR(LEFT(caption, 5), 5) + "│";
        // Leaves out the first column, which has the caption, and the last, the remarks, which is
        // filled with blanks after the loop.
        for (size_t i = 1; i + 1 < right.size(); ++i) {
            auto it = s.find(right[i].key);
            r += money_cell(it == s.end() ? Decimal() : it->second, right[i].width) + "│";
        }
        r += SPACE(right.back().width) + "│";
        // 110 characters for the label, 19 for the caption and one blank make up the left half, so
        // the right half starts where it does in the rows.
        return PADC(label, kHalf - 20) + PADL(caption, 19) + " " + r;
    };
    auto footer = [&] {
        // The left table ends here, while the right one goes on with a rule, because the sums
        // stand inside its frame.
        out.push_back(halves(frame(left, "└", "┴", "┘"), frame(right, "├", "┼", "┤")));
        out.push_back(sums_line("Suma folio", page, true));
        out.push_back(sums_line("Przen. z folio", carried, false));
        out.push_back(sums_line("Razem", running, false));
        out.push_back(SPACE(kHalf) + frame(right, "└", "┴", "┘"));
        // Only after the three lines are printed: the running sums become what the next page
        // carries, and the page sums start again.
        carried = running;
        page.clear();
    };
    for (const Value& v : rows) {
        const Record& r = v.record();
        // The number has ten characters here; the pieces beyond the first get lines of their own
        // and count for paging.
        const auto pieces = number_pieces(r.get("k3").text(), 10);
        for (size_t i = 0; i < pieces.size(); ++i) {
            const int g = strona / per;
            if (g != group) {
                // Runs before the new row's amounts are added, so they belong to the page on which
                // the row is printed.
                if (group >= 0) footer();
                group = g;
                heading();
            }
            // Amounts are printed and summed with the first piece only; otherwise a long number
            // would count its row several times.
            if (i == 0) {
                Record shown = r;
                shown.set("k3", Value(pieces[0]));
                out.push_back(halves(cells(left, shown, true), cells(right, shown, true)));
                // Sums the keys ending in "s", so a stock-taking row shows its amount above
                // without changing the totals.
                for (size_t c = 1; c + 1 < right.size(); ++c) {
                    const Decimal a = r.get(right[c].key).number();
                    page[right[c].key] += a;
                    running[right[c].key] += a;
                }
            } else {
                // The left half has just the rest of the number; the empty record on the right
                // keeps the frame unbroken.
                Record blank;
                blank.set("k3", Value(pieces[i]));
                out.push_back(halves(cells(left, blank, true), cells(right, Record{}, true)));
            }
            ++strona;
        }
    }
    // The last page has no following row to trigger its footer. A heading is already out, since an
    // empty list returned at the top.
    footer();
    return out;
}

// ---- SPIGIEL ------------------------------------------------------------------

std::string quantity_text(const Decimal& q) {
    // An empty text, so the quantity column stays blank for a line without one.
    if (q.is_zero()) return "";
    // Three decimals are written on purpose: the point is then present and stops the removal of
    // zeros, so 100 goes from "100.000" to "100" and not to "1".
    std::string s = q.round(3).to_string(3);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

// Prints the invoices of a date and contractor range with gross amounts. The work goes in a fixed
// order: read the invoices, attach their lines, sort, print with totals by invoice, contractor and
// range.
Result<std::vector<std::string>> SPIGIEL_lines(ledger::Books& books, const InvoiceRange& range,
                                               std::string_view user_label) {
    const int kWidth = kSPIGIEL.width;
    const std::string company = books.context().IDENT_FIR;
    struct Line {
        std::string product;
        // price and value are gross amounts, already rounded.
        Decimal quantity, price, value;
        std::string rate;
    };
    struct Invoice {
        // contractor_key decides both the range and the grouping; name and address are kept apart
        // for printing.
        std::string contractor_key, name, address, number;
        Date date;
        std::vector<Line> lines;
    };
    // The invoices of the range, gathered from a shared read and ordered here.
    std::vector<Invoice> invoices;
    // From an invoice's record number, eight characters wide, to its position in invoices. The
    // positions hold only until the vector is sorted, so the lines must be attached before that.
    std::map<std::string, size_t> by_ident;
    {
        dbf::Table* f = TRY(books.table("FAKTURY"));
        TRYV(f->set_order(1));
        const std::string prefix = "+" + company;
        const std::string raw = from_utf8(prefix);
        // The invoice rows have only a month and a day; the year is that of the opened books.
        const int year = static_cast<int>(VAL(books.context().PARAM_ROK).to_int());
        // One invoice of the company, kept when it lies in both ranges.
        auto take = [&] {
            auto d = Date::from_ymd(year, static_cast<int>(VAL(f->text("MC")).to_int()),
                                    static_cast<int>(VAL(f->text("DZIEN")).to_int()));
            // An invoice whose month and day make no valid date is left out like one beyond the
            // range. Both end dates belong to the range.
            if (!d || *d < range.from || *d > range.to) return;
            // Fifteen characters of the name and fifteen of the address, in capitals. Contractors
            // who agree in both parts are treated as one, whatever follows in the full texts.
            const std::string key = PADR(LEFT(UPPER(ALLTRIM(f->text("NAZWA"))), 15), 15) +
                                    PADR(LEFT(UPPER(ALLTRIM(f->text("ADRES"))), 15), 15);
            // Padded to the length of the key. "B" becomes a B with 29 blanks, which sorts after
            // "ALFA"; an empty bound becomes all blanks.
            const std::string first = PADR(LEFT(UPPER(range.first), 30), 30);
            if (key < first) return;
            // The key is compared only as far as the upper bound reaches, so "BETA" still takes in
            // "BETA SP. Z O.O.". An empty bound sets no limit.
            if (!ALLTRIM(range.last).empty() &&
                LEFT(key, static_cast<int64_t>(utf8::length(ALLTRIM(range.last)))) > UPPER(ALLTRIM(range.last)))
                return;
            Invoice inv;
            inv.contractor_key = key;
            inv.name = ALLTRIM(f->text("NAZWA"));
            inv.address = ALLTRIM(f->text("ADRES"));
            // The kind and the number right-aligned to five: "F-    7" fills the seven characters
            // of its column when the kind is one letter.
            inv.number = ALLTRIM(f->text("RACH")) + "-" + STR(f->number("NUMER"), 5);
            inv.date = *d;
            // Recorded before the push, when the size is the index that the new invoice is about
            // to get.
            by_ident[STR(f->number("REC_NO"), 8)] = invoices.size();
            invoices.push_back(std::move(inv));
        };
        TRYV(dbf::for_each_row(*f, prefix, [&](dbf::Table&) { take(); }));
    }
    // Nothing in the range: no heading is printed and the lines table is not read.
    if (invoices.empty()) return std::vector<std::string>{};
    {
        dbf::Table* p = TRY(books.table("POZYCJE"));
        TRYV(p->set_order(1));
        // Reads only the lines of the chosen invoices, one key range for each.
        for (const auto& [ident, index] : by_ident) {
            const std::string key = "+" + ident;
            const std::string raw = from_utf8(key);
            TRYV(dbf::for_each_row(*p, key, [&](dbf::Table&) {
                // The rate is stored as text. One that reads as 0 gives a factor of 1, so gross
                // equals net; 23 gives 1.23.
                const Decimal rate = VAL(p->text("VAT"));
                const Decimal factor = Decimal(1) + rate / Decimal(100);
                Line l;
                l.product = ALLTRIM(p->text("TOWAR"));
                l.quantity = p->number("ILOSC");
                // Gross amounts are rounded to the grosz before they are summed.
                l.price = (p->number("CENA") * factor).round(2);
                // 12.38 x 1.23 = 15.2274 becomes 15.23, so the totals equal the sum of the printed
                // amounts.
                l.value = (p->number("WARTOSC") * factor).round(2);
                l.rate = ALLTRIM(p->text("VAT"));
                invoices[index].lines.push_back(std::move(l));
            }));
        }
    }
    // Brings the invoices of one contractor together, which the grouping below relies on, and
    // orders them by date and number. From here on the positions in by_ident are out of date.
    std::stable_sort(invoices.begin(), invoices.end(), [](const Invoice& a, const Invoice& b) {
        return std::tie(a.contractor_key, a.date, a.number) < std::tie(b.contractor_key, b.date, b.number);
    });
    std::vector<std::string> out;
    out.push_back(" ZESTAWIENIE FAKTUR WG KONTRAHENTA za okres od  " + range.from.dtoc() + "  do  " + range.to.dtoc());
    out.push_back(REPLICATE("═", kWidth));
    out.push_back(PADR("Kontrahent", 40) + " " + PADR("Adres", 21) + " " + PADR("Data", 10) + " " + PADR("Numer", 7) +
                  " " + PADR("Towar / usługa", 44) + " " + PADL("Ilość", 10) + " " + PADL("Cena brutto", 13) + " " +
                  PADL("Wartość brutto", 15) + " " + PADL("VAT", 3));
    out.push_back(REPLICATE("─", kWidth));
    Decimal all;
    // Each turn handles one contractor: i is his first invoice and j the first of the next one, so
    // j - i is the number of his invoices.
    for (size_t i = 0; i < invoices.size();) {
        size_t j = i;
        while (j < invoices.size() && invoices[j].contractor_key == invoices[i].contractor_key) ++j;
        Decimal contractor;
        // Name and address are printed on the contractor's first line only; the flag is set anew
        // for each contractor, not for each invoice.
        bool first_line = true;
        for (size_t k = i; k < j; ++k) {
            const Invoice& inv = invoices[k];
            Decimal sum;
            // An invoice without lines prints no row and adds zero. A line without a quantity
            // leaves the price blank but still counts with its value.
            for (const Line& l : inv.lines) {
                out.push_back(PADR(first_line ? LEFT(inv.name, 40) : std::string(), 40) + " " +
                              PADR(first_line ? LEFT(inv.address, 21) : std::string(), 21) + " " + inv.date.dtoc() +
                              " " + PADR(LEFT(inv.number, 7), 7) + " " + PADR(LEFT(l.product, 44), 44) + " " +
                              PADL(quantity_text(l.quantity), 10) + " " +
                              (l.quantity.is_zero() ? SPACE(13) : amount(l.price, 13)) + " " + amount(l.value, 15) +
                              " " + PADL(l.rate, 3));
                first_line = false;
                sum += l.value;
            }
            // A single line would only be repeated by its total, so the total needs at least two.
            if (inv.lines.size() > 1) out.push_back(PADL("R a z e m   f a k t u r a " + ALLTRIM(amount(sum, 15)), 156));
            // A thin rule between two invoices of one contractor, not after his last. It starts
            // behind the name and address: 40 + 1 + 21 = 62.
            if (j - i > 1 && k + 1 < j) out.push_back(SPACE(62) + REPLICATE("─", kWidth - 62));
            // Outside the condition above, so invoices without a printed total count as well.
            contractor += sum;
        }
        // Printed only for a contractor with several invoices, for the same reason as the invoice
        // total.
        if (j - i > 1) out.push_back(PADL("R A Z E M   K O N T R A H E N T " + ALLTRIM(amount(contractor, 15)), 156));
        out.push_back(REPLICATE("=", kWidth));
        // Added for each contractor, with or without a printed total, so the last line covers the
        // whole range.
        all += contractor;
        i = j;
    }
    out.push_back(PADL("O G Ó Ł E M " + ALLTRIM(amount(all, 15)), 156));
    out.emplace_back();
    out.push_back(user_line(user_label));
    return out;
}

}  // namespace tvx::books
