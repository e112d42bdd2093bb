// The text invoice FAKT2NEW, the text bill FAKT3 and the data records of
// their graphic versions.
#include "invoices/printouts.h"

#include <algorithm>

#include "base/codec.h"
#include "base/helpers.h"
#include "base/xbase.h"
#include "dbf/dbf.h"
#include "invoices/invoices.h"
#include "invoices/printouts_internal.h"

namespace tvx::invoices {

// ---- pieces shared by the printouts ---------------------------------------

namespace print_detail {

// Trimming both ends lets a blank-filled field compare as empty and a flag be tested against a
// single letter, which the conditions in the printouts rely on.
std::string field(const Record& r, std::string_view key) { return ALLTRIM(r.get(key).text()); }

// The result has exactly the given width, so the frames around it stay straight. A figure too long
// for its column becomes asterisks rather than a cut number: 12 345 678.90 takes 13 characters and
// so fills a column of 12 with stars. Callers that want the figure inside a sentence trim the
// result.
std::string amount(const Decimal& v, int width) {
    const std::string text = ALLTRIM(TRANSFORM(v, "@E 999 999 999 999.99"));
    return static_cast<int>(LEN(text)) > width ? REPLICATE("*", width) : PADL(text, width);
}

// Blanking the decimals instead of dropping them keeps whole and fractional quantities aligned on
// the point: at width 8, 1.5 gives "   1.500" and 2 gives "   2    ".
std::string quantity(const Decimal& q, int width) {
    std::string text = STR(q, width, 3);
    // A whole quantity is printed without its decimals, its places kept.
    if (text.size() >= 4 && text.substr(text.size() - 4) == ".000") text = text.substr(0, text.size() - 4) + "    ";
    return text;
}

// Cuts the text prepared by WYRAZ into rows of exactly width characters, the last one padded.
// Lengths are counted in characters, not bytes, because Polish letters take more than one byte in
// UTF-8. The width must be positive, or the loop would not advance.
std::vector<std::string> pieces(std::string_view text, int width) {
    std::vector<std::string> out;
    const std::string wrapped = WYRAZ(text, width);
    const size_t n = utf8::length(wrapped);
    // With 120 characters and a width of 55 the cuts fall at 0, 55 and 110, which gives three
    // rows.
    for (size_t at = 0; at < n; at += static_cast<size_t>(width))
        out.push_back(PADR(utf8::substr(wrapped, at, static_cast<size_t>(width)), width));
    // An empty text still gives one blank row, so callers may read element 0 without a check.
    if (out.empty()) out.push_back(SPACE(width));
    return out;
}

// The width of 50 is tied to summary_block, where 28 blanks, these 50 characters and 6 more blanks
// fill the 84 columns left of the rate table.
std::vector<std::string> words(const Decimal& amount_value) { return pieces(SLOWNIE(amount_value), 50); }

// Trimmed first, so that blanks stored around the text do not shift it off centre.
std::string centred(std::string_view text, int width) { return PADC(ALLTRIM(text), width); }

// Sets the text in the middle of a horizontal rule; an odd spare character goes to the right. For
// 36 characters in 129 the left part is (129 - 36) / 2 = 46 and the right part 47. A text longer
// than the width is returned whole, without dashes.
std::string rule_with(std::string_view text, int width) {
    const int len = static_cast<int>(LEN(text));
    if (len == 0) return REPLICATE("─", width);
    const int left = std::max(0, (width - len) / 2);
    return REPLICATE("─", left) + std::string(text) + REPLICATE("─", std::max(0, width - left - len));
}

// The place of issue set for invoices has priority, and the company's town stands in when it is
// blank. The 70 blanks push the text to the right-hand side of the page.
std::string place_and_date(const Record& firma, const Date& date) {
    std::string place = field(firma, "FAKT_MIEJ");
    if (place.empty()) place = field(firma, "MIEJSC");
    return SPACE(70) + PADL(place, 20) + " , dnia " + DTOC(date);
}

// The three conditions must hold together: a line of value 0 that still has a quantity or a unit
// counts as a line of its own. graphic_lines uses this to decide which texts to join to the line
// above.
bool is_continuation(const Record& line) {
    return line.get("WARTOSC").number().is_zero() && line.get("ILOSC").number().is_zero() &&
           ALLTRIM(line.get("JM").text()).empty();
}

// Builds two blocks side by side: on the left the note, the total and its words, on the right one
// row per rate, then a double-framed row of totals. The left block is 84 columns wide, the same as
// the first four columns of the invoice table with their bars (1+55+1+8+1+5+1+12), so the rate
// figures stand under net value, rate, VAT and gross.
std::vector<std::string> summary_block(std::string_view note, std::string_view total_label, const Decimal& total,
                                       const std::vector<RateSum>& rows, const Decimal& net_total,
                                       const Decimal& vat_total) {
    std::vector<std::string> out;
    // The parts of both rows add up to 84 (31 + 47 + 6). Changing one width means changing
    // another, or the rate table beside them moves out of line.
    std::vector<std::string> left = {
        PADR(note, 31) + PADR(std::string(total_label) + amount(total, 14), 47) + PADL("w tym:", 6),
        SPACE(31) + PADR(" S Ł O W N I E  :", 47) + SPACE(6)};
    for (const std::string& w : words(total)) left.push_back(SPACE(28) + w + SPACE(6));
    // The two blocks rarely have the same height, so the loop runs to the longer one; a missing
    // left row becomes 84 blanks and a missing right row is left out.
    for (size_t i = 0; i < std::max(left.size(), rows.size()); ++i) {
        std::string l = i < left.size() ? left[i] : SPACE(84);
        if (i < rows.size()) {
            const RateSum& s = rows[i];
            l += "│" + amount(s.net, 12) + "│" + PADC(s.code, 4) + "│" + amount(s.vat, 12) + "│" + amount(s.gross, 12) +
                 "│";
        }
        // The trim removes the filler blanks of rows that have no rate beside them; rows with a
        // rate end in a bar and keep their length.
        out.push_back(RTRIM(l));
    }
    // The inner widths 12, 4, 12 and 12 repeat those of the rate rows above, so the double frame
    // continues their columns.
    out.push_back(SPACE(84) + "╔" + REPLICATE("═", 12) + "╦" + REPLICATE("═", 4) + "╦" + REPLICATE("═", 12) + "╦" +
                  REPLICATE("═", 12) + "╗");
    out.push_back(PADL("RAZEM ", 84) + "║" + amount(net_total, 12) + "║" + SPACE(4) + "║" + amount(vat_total, 12) +
                  "║" + amount(total, 12) + "║");
    out.push_back(SPACE(84) + "╚" + REPLICATE("═", 12) + "╩" + REPLICATE("═", 4) + "╩" + REPLICATE("═", 12) + "╩" +
                  REPLICATE("═", 12) + "╝");
    return out;
}

}  // namespace print_detail

using namespace print_detail;

// Copies the company row into a record by walking the table's structure, so a field added to the
// table arrives here without a change to this code. If there is no company row, the record comes
// back empty.
Record company_record(InvoiceBooks& b) {
    Record r;
    if (!b.company_row()) return r;
    const dbf::Table& f = b.firma();
    for (const auto& def : f.structure()) {
        Value v = f.get(def.name);
        // Blanks are cut on the right side alone, because account_text looks at the leading blanks
        // of the account number.
        if (v.is_text()) v = RTRIM(v.text());
        r.set(def.name, std::move(v));
    }
    return r;
}

// Joins name, post code, town and street into one row. The flat number follows the house number
// after a slash when it is filled, as in 5/12.
std::string seller_line(const Record& f) {
    std::string s = field(f, "NAZWA") + ", " + field(f, "KOD_P") + " " + field(f, "MIEJSC") + ", " + field(f, "ULICA") +
                    " " + field(f, "NR_DOMU");
    if (!field(f, "NR_MIESZK").empty()) s += "/" + field(f, "NR_MIESZK");
    return SCAL(s);
}

// The choice depends on the document and not on the company: a document with UE set to T carries
// NIPUE, any other carries NIP.
std::string seller_nip(const Record& f, const Record& document) {
    return field(document, "UE") == "T" ? field(f, "NIPUE") : field(f, "NIP");
}

std::string account_text(const Record& f) {
    const std::string a = RTRIM(f.get("NR_KONTA").text());
    if (a.size() >= 2 && a[0] == ' ' && a[1] == ' ') return ALLTRIM(utf8::substr(a, 3, std::string::npos));
    return ALLTRIM(a);
}

// A blank RACH counts as F, the same default that the headings of the invoice use. The year comes
// from the caller and is not read from the document.
std::string printed_number(const Record& d, std::string_view year) {
    const std::string rach = field(d, "RACH").empty() ? "F" : field(d, "RACH");
    return document_number(rach, static_cast<int>(d.get("NUMER").number().to_int()), year);
}

// The document's month and day are joined with the year passed in. Parts that form no calendar
// date, such as day 31 in month 2, give an empty Date instead of an error, so callers have to
// expect one.
Date issue_date(const Record& d, std::string_view year) {
    auto date = Date::from_ymd(static_cast<int>(VAL(year).to_int()), static_cast<int>(VAL(d.get("MC").text()).to_int()),
                               static_cast<int>(VAL(d.get("DZIEN").text()).to_int()));
    return date ? *date : Date();
}

// Fills the two output arguments. With WARTRANSP set to T the stored VAT and gross are taken as
// they are; otherwise they are worked out from the net value. The text invoice and the graphic
// record both use this, which keeps their line figures equal.
void printed_line_vat(const Record& line, std::string_view wartransp, const vat::Rates& rates, Decimal& vat,
                      Decimal& gross) {
    const Decimal net = line.get("WARTOSC").number();
    if (wartransp == "T") {
        vat = line.get("VATWART").number();
        gross = line.get("BRUTTO").number();
        return;
    }
    // The product is rounded once, at the end: 123.45 at 23 percent is 28.3935, so the VAT is
    // 28.39 and the gross 151.84.
    vat = (rate_percent(line.get("VAT").text(), rates) * net / Decimal(100)).round(2);
    gross = net + vat;
}

namespace {

// True for the four slots that carry a percentage. Other codes, unknown ones included, are treated
// by close_group as having no VAT.
bool rated(std::string_view code, const vat::Rates& rates) {
    const char slot = rate_slot(code, rates);
    return slot == 'A' || slot == 'B' || slot == 'C' || slot == 'D';
}

// Per-rate VAT of a group summed from its lines, as step 7 of the text
// invoice does it.
void close_group(RateSum& g, std::string_view wartransp, const vat::Rates& rates) {
    // This test comes before the one on WARTRANSP, so a group without a rate loses even VAT
    // amounts stored in its lines, and its gross equals its net.
    if (!rated(g.code, rates)) {
        g.vat = Decimal(0);
        g.gross = g.net;
    } else if (wartransp != "T") {
        // The VAT is taken from the summed net and replaces the sum of the lines, so it can differ
        // by a grosz from the rounded lines. Three lines of 1.10 at 23 percent show 0.25 each,
        // together 0.75, while the group gives 3.30 x 0.23 = 0.759, so 0.76. With WARTRANSP set to
        // T the sums of the stored amounts stay.
        g.vat = (g.net * rate_percent(g.code, rates) / Decimal(100)).round(2);
        g.gross = g.net + g.vat;
    }
}

}  // namespace

// Groups the lines by their trimmed rate code, in the order in which the codes first appear, so a
// code occurs once in the result. Unlike invoice_groups it keeps unknown codes and does not merge
// PN with PU.
std::vector<RateSum> rate_sums(const List& lines, std::string_view wartransp, const vat::Rates& rates) {
    std::vector<RateSum> out;
    for (const Value& v : lines) {
        const Record& l = v.record();
        const std::string code = ALLTRIM(l.get("VAT").text());
        auto it = std::find_if(out.begin(), out.end(), [&](const RateSum& s) { return s.code == code; });
        // The iterator returned by insert must be used from here on, since adding to the vector
        // can move its elements and make the old one invalid.
        if (it == out.end()) it = out.insert(out.end(), RateSum{code, {}, {}, {}});
        it->net += l.get("WARTOSC").number();
        it->vat += l.get("VATWART").number();
        it->gross += l.get("BRUTTO").number();
    }
    // The groups can be closed only after the last line has been added, because the VAT depends on
    // the complete net sum.
    for (RateSum& g : out) close_group(g, wartransp, rates);
    return out;
}

// ---- FAKT2NEW --------------------------------------------------------------

namespace {

// The eight columns take 120 characters and their nine bars 9 more, so this figure has to follow a
// change of kCols.
constexpr int kInvoiceWidth = 129;

// Gives the wording for the second date of the invoice. An unknown or blank DATA2TYP is read as a
// delivery of goods. data_kind holds the same choice for the graphic record, so the two should
// change together.
std::string second_date_text(const Record& inv, const Date& issued) {
    const Date datas = inv.get("DATAS").date();
    // With no date stored, the delivery is printed as made on the day of issue.
    if (datas.empty()) return "data dokonania dostawy towaru: " + DTOC(issued);
    const std::string kind = field(inv, "DATA2TYP");
    std::string text = "data dokonania dostawy towaru: ";
    if (kind == "T") text = "data zakończenia dostawy towaru: ";
    else if (kind == "U") text = "data wykonania usługi: ";
    else if (kind == "Z") text = "data zaliczki: ";
    return text + DTOC(datas);
}

// The table's columns: description, quantity, unit, net price, net value,
// rate, VAT, gross.
constexpr int kCols[] = {55, 8, 5, 12, 12, 4, 12, 12};

// Pads cell i to kCols[i], so there may be at most eight cells. Padding is on the right, which
// means figures have to arrive already aligned to their width.
std::string joined_row(const std::vector<std::string>& cells, std::string_view bar) {
    std::string out(bar);
    for (size_t i = 0; i < cells.size(); ++i) out += PADR(cells[i], kCols[i]) + std::string(bar);
    return out;
}

// Draws a horizontal frame line from column number from to the last one. Starting later lets a
// caller draw the first part with other joints, as the bottom line of the invoice table does.
std::string frame(std::string_view left, std::string_view joint, std::string_view right, size_t from = 0,
                  std::string_view line = "─") {
    std::string out(left);
    for (size_t i = from; i < std::size(kCols); ++i) {
        out += REPLICATE(line, kCols[i]);
        out += std::string(i + 1 < std::size(kCols) ? joint : right);
    }
    return out;
}

// The groups of step 7 in print order.
struct Groups {
    // These four groups have fixed codes. The codes of a to d depend on the rates in force and are
    // filled in by invoice_groups.
    RateSum zw{"ZW", {}, {}, {}}, np{"NP", {}, {}, {}}, zero{"0", {}, {}, {}}, oo{"OO", {}, {}, {}};
    RateSum a, b, c, d;
    // Set as soon as one PN or PU line is met, even if its value is 0; it selects the
    // reverse-charge note.
    bool reverse = false;
};

// Adds the lines into a fixed set of groups, so that the printout can list them in a set order.
// The amounts are closed in two ways afterwards: groups without a rate get VAT 0, and the four
// rated ones go through close_group.
Groups invoice_groups(const List& lines, std::string_view wartransp, const vat::Rates& rates) {
    Groups g;
    g.a.code = ALLTRIM(rate_code('A', rates));
    g.b.code = ALLTRIM(rate_code('B', rates));
    g.c.code = ALLTRIM(rate_code('C', rates));
    g.d.code = ALLTRIM(rate_code('D', rates));
    for (const Value& v : lines) {
        const Record& l = v.record();
        const std::string code = ALLTRIM(l.get("VAT").text());
        RateSum* s = nullptr;
        // PN and PU are caught before rate_slot is asked, and both end in the one group OO.
        if (code == "PN" || code == "PU") {
            s = &g.oo;
            g.reverse = true;
        } else {
            switch (rate_slot(code, rates)) {
                case 'Z': s = &g.zw; break;
                case 'N': s = &g.np; break;
                case '0': s = &g.zero; break;
                case 'A': s = &g.a; break;
                case 'B': s = &g.b; break;
                case 'C': s = &g.c; break;
                case 'D': s = &g.d; break;
                default: break;
            }
        }
        if (!s) continue;
        s->net += l.get("WARTOSC").number();
        s->vat += l.get("VATWART").number();
        s->gross += l.get("BRUTTO").number();
    }
    // Stored VAT amounts are discarded here, so gross equals net for these groups. The totals in
    // FAKT2NEW depend on that when they add the net of these groups to the gross total.
    for (RateSum* s : {&g.zw, &g.np, &g.zero, &g.oo}) {
        s->vat = Decimal(0);
        s->gross = s->net;
    }
    for (RateSum* s : {&g.a, &g.b, &g.c, &g.d}) close_group(*s, wartransp, rates);
    return g;
}

}  // namespace

// Returns the invoice as a list of rows from top to bottom: heading, parties, table of lines, rate
// summary and payment. An invoice without lines gives an empty list, which a caller can take as
// nothing to print.
std::vector<std::string> FAKT2NEW(const Record& inv, const Record& firma, const vat::Rates& rates,
                                  const PrintInfo& info) {
    std::vector<std::string> out;
    const List& lines = inv.get("pozycje").list();
    if (lines.empty()) return out;
    const std::string number = printed_number(inv, info.PARAM_ROK);
    const Date issued = issue_date(inv, info.PARAM_ROK);
    const std::string wartransp = field(inv, "WARTRANSP");

    // Head.
    out.emplace_back();
    if (field(inv, "RACH") == "F" || field(inv, "RACH").empty())
        out.push_back(" " + centred("F A K T U R A   Nr  " + number, kInvoiceWidth - 1));
    else out.push_back(" " + SPACE(25) + "                R A C H U N E K   U P R O S Z C Z O N Y   Nr  " + number);
    std::string dates = "data wystawienia: " + DTOC(issued);
    // The second date is left out when it equals the date of issue. An empty DATAS differs from a
    // valid date of issue, so in that case the text falls back to the issue date.
    if (issued != inv.get("DATAS").date()) dates += "   " + second_date_text(inv, issued);
    out.push_back(centred(dates, kInvoiceWidth));
    out.push_back(centred(field(inv, "FAKTTYP"), kInvoiceWidth));
    out.push_back(
        rule_with(info.duplicate ? " DUPLIKAT-wystawiono dnia " + DTOC(info.duplicate_date) + " " : "", kInvoiceWidth));

    // The parties.
    std::string regon = LEFT(field(firma, "NR_REGON"), 11);
    out.push_back("SPRZEDAWCA: " + seller_line(firma));
    out.push_back("            Nr ident.:" + seller_nip(firma, inv) + "   REGON: " + regon +
                  "   tel.:" + field(firma, "TEL") + "   fax:" + field(firma, "FAX"));
    out.push_back("NABYWCA...: " + field(inv, "NAZWA") + " " + field(inv, "ADRES"));
    out.push_back("            Nr ident.:" + field(inv, "NR_IDENT"));
    std::string remarks;
    if (!field(inv, "KOMENTARZ").empty()) remarks = "UWAGI:" + field(inv, "KOMENTARZ");
    // The order is joined to the comment on one row, with three blanks between them only when
    // there is a comment.
    if (!field(inv, "ZAMOWIENIE").empty())
        remarks += std::string(remarks.empty() ? "" : "   ") + "Zamówienie:" + field(inv, "ZAMOWIENIE");
    if (!remarks.empty()) out.push_back(remarks);
    if (field(inv, "ODBNAZWA") != field(inv, "NAZWA") || field(inv, "ODBADRES") != field(inv, "ADRES"))
        out.push_back("ODBIORCA..: " + field(inv, "ODBNAZWA") + " " + field(inv, "ODBADRES"));

    // The lines.
    out.push_back(frame("┌", "┬", "┐"));
    out.push_back(
        joined_row({"Nazwa towaru / usługi", "Ilość", "J.m.", "Cena", "Wartość", "St.", "Kwota", "Wartość"}, "│"));
    out.push_back(joined_row({"", "", "", "netto", "netto", "VAT", "VAT", "brutto"}, "│"));
    out.push_back(frame("├", "┼", "┤"));
    for (const Value& v : lines) {
        const Record& l = v.record();
        // The width is that of the first column, so each piece fills one cell; pieces after the
        // first get rows of their own below the line.
        const std::vector<std::string> text = pieces(RTRIM(l.get("TOWAR").text()), kCols[0]);
        std::vector<std::string> cells(8);
        cells[0] = text[0];
        cells[2] = ALLTRIM(l.get("JM").text());
        // A line of value 0 shows just its description and unit, which lets such lines carry on
        // the text of the line above without a row of zeros.
        if (!l.get("WARTOSC").number().is_zero()) {
            Decimal vat, gross;
            printed_line_vat(l, wartransp, rates, vat, gross);
            const std::string code = ALLTRIM(l.get("VAT").text());
            cells[1] = quantity(l.get("ILOSC").number(), kCols[1]);
            cells[3] = amount(l.get("CENA").number(), kCols[3]);
            cells[4] = amount(l.get("WARTOSC").number(), kCols[4]);
            // The rate cell stays blank for PN and PU; for these lines the reverse-charge note in
            // the summary can tell the reader why.
            cells[5] = PADC(code == "PN" || code == "PU" ? "" : code, kCols[5]);
            cells[6] = amount(vat, kCols[6]);
            cells[7] = amount(gross, kCols[7]);
        }
        out.push_back(joined_row(cells, "│"));
        // A long description goes on over further rows.
        for (size_t i = 1; i < text.size(); ++i) out.push_back(joined_row({text[i], "", "", "", "", "", "", ""}, "│"));
    }
    // The first four columns are closed here, while the last four get crossing joints, because the
    // rate table of summary_block continues directly below them.
    out.push_back("└" + REPLICATE("─", kCols[0]) + "┴" + REPLICATE("─", kCols[1]) + "┴" + REPLICATE("─", kCols[2]) +
                  "┴" + REPLICATE("─", kCols[3]) + frame("┼", "┼", "┤", 4));

    // The groups, the total and its words.
    const Groups g = invoice_groups(lines, wartransp, rates);
    // The other four groups have VAT 0, so the rated ones are enough for the total.
    const Decimal vat_total = g.a.vat + g.b.vat + g.c.vat + g.d.vat;
    const Decimal gross_total =
        g.zw.net + g.np.net + g.zero.net + g.oo.net + g.a.gross + g.b.gross + g.c.gross + g.d.gross;
    const Decimal net_total = g.zw.net + g.np.net + g.zero.net + g.oo.net + g.a.net + g.b.net + g.c.net + g.d.net;
    std::string note;
    // There is room for one note, and split payment takes precedence over reverse charge.
    if (field(inv, "SPLITPAY") == "T") note = "Mechanizm podzielonej płatności";
    else if (g.reverse) note = "Odwrotne obciążenie";
    // These seven groups are printed even when their amounts are 0, in this order; the
    // reverse-charge group is added at the end only if it has an amount.
    std::vector<RateSum> rows = {g.zw, g.zero, g.c, g.b, g.a, g.np, g.d};
    if (!g.oo.net.is_zero() || !g.oo.vat.is_zero()) rows.push_back(g.oo);
    for (std::string& l : summary_block(note, " WARTOŚĆ FAKTURY: ", gross_total, rows, net_total, vat_total))
        out.push_back(std::move(l));

    // The payment.
    const Decimal paid = inv.get("ZAP_WART").number();
    out.emplace_back();
    out.push_back("Zapłacono " + amount(paid, 14) + "zł.");
    // Both sides are rounded to two places before the comparison, so a fraction of a grosz does
    // not call for a payment. An overpayment also counts as a difference, and the amount due is
    // then negative.
    if (gross_total.round(2) != paid.round(2)) {
        out.push_back("Do zapłaty " + amount(gross_total - paid, 14) + "zł. w terminie " +
                      STR(inv.get("ZAP_TER").number(), 3) + " dni (do dnia " + DTOC(inv.get("ZAP_DAT").date()) + " )");
        out.push_back("Na konto: " + account_text(firma) + "   (" + field(firma, "BANK") + ")");
    } else {
        out.push_back("Do zapłaty " + amount(Decimal(0), 14) + "zł.");
    }
    out.emplace_back();
    out.push_back(" fakturę wystawił: " + ALLTRIM(info.EWID_WYST));
    for (int i = 0; i < 5; ++i) out.emplace_back();
    return out;
}

// ---- FAKTURYN_DRUKGRAF -----------------------------------------------------

namespace {

// Gives the label without the date, which travels under its own key. No stored date means no
// label, whereas the text invoice then prints the issue date.
std::string data_kind(const Record& inv) {
    if (inv.get("DATAS").date().empty()) return "";
    const std::string k = field(inv, "DATA2TYP");
    if (k == "T") return "Data zakończenia dostawy towaru";
    if (k == "U") return "Data wykonania usługi";
    if (k == "Z") return "Data zaliczki";
    return "Data dokonania dostawy towaru";
}

// The lines of the record: a continuation line adds its text to the line
// before it.  `always_per_rate`: the VAT of a line is round(rate x net /
// 100, 2) whatever WARTRANSP says (the corrected invoice's lines).
List graphic_lines(const List& lines, std::string_view wartransp, const vat::Rates& rates, bool always_per_rate) {
    List out;
    for (const Value& v : lines) {
        const Record& l = v.record();
        const std::string text = RTRIM(l.get("TOWAR").text());
        // The first line cannot continue anything, so it becomes a row even when it looks like a
        // continuation.
        if (is_continuation(l) && !out.empty()) {
            Record& before = out.back().record();
            before.set("towar", before.get("towar").text() + "\n" + text);
            continue;
        }
        Decimal vat, gross;
        printed_line_vat(l, wartransp, rates, vat, gross);
        // The second call passes N, which is enough to leave the branch for stored amounts, and
        // replaces the VAT alone. The gross from the first call is kept, and the new one is thrown
        // away.
        if (always_per_rate) {
            Decimal ignored;
            printed_line_vat(l, "N", rates, vat, ignored);
        }
        Record r;
        r.set("towar", text);
        // The quantity as the text invoice prints it ("1.500", "1"), none on a
        // line of value 0, so that the two printouts never disagree.
        r.set("ilosc",
              l.get("WARTOSC").number().is_zero() ? std::string() : ALLTRIM(quantity(l.get("ILOSC").number(), 13)));
        r.set("jm", ALLTRIM(l.get("JM").text()));
        r.set("cena", l.get("CENA").number());
        r.set("vat", ALLTRIM(l.get("VAT").text()));
        r.set("wartosc_netto", l.get("WARTOSC").number());
        r.set("wartosc_vat", vat);
        r.set("wartosc_brutto", gross);
        out.emplace_back(std::move(r));
    }
    return out;
}

// A sign of -1 turns all three amounts round; the correction uses it for a rate that the new
// invoice no longer has.
Record sum_record(const RateSum& s, int sign = 1) {
    const Decimal k(sign);
    return Record{{"vat", s.code}, {"w_netto", s.net * k}, {"w_vat", s.vat * k}, {"w_brutto", s.gross * k}};
}

List sum_list(const std::vector<RateSum>& sums) {
    List out;
    for (const RateSum& s : sums) out.emplace_back(sum_record(s));
    return out;
}

Decimal gross_of(const std::vector<RateSum>& sums) {
    Decimal g;
    for (const RateSum& s : sums) g += s.gross;
    return g;
}

Record header(std::string name, std::string data) {
    return Record{{"nazwa", std::move(name)}, {"dane", std::move(data)}};
}

// Fills the seller's keys in the same way for invoices and bills, so their templates can share the
// names. The document is needed because it decides which tax number is shown.
void seller_keys(Record& r, const Record& firma, const Record& document) {
    r.set("f_nazwa", field(firma, "NAZWA"));
    r.set("f_kod_poczt", field(firma, "KOD_P"));
    r.set("f_miejscowosc", field(firma, "MIEJSC"));
    r.set("f_ulica", field(firma, "ULICA"));
    r.set("f_nr_domu", field(firma, "NR_DOMU"));
    r.set("f_nr_lokalu", field(firma, "NR_MIESZK"));
    r.set("f_nip", seller_nip(firma, document));
    r.set("f_tel", field(firma, "TEL"));
    r.set("f_fax", field(firma, "FAX"));
    r.set("f_regon", LEFT(field(firma, "NR_REGON"), 11));
    r.set("f_nr_konta", account_text(firma));
    r.set("f_bank", field(firma, "BANK"));
}

}  // namespace

// Uses the same KOREKTA test as FAKTURYN_DRUKGRAF_DANE, which adds the keys for the state before
// the correction. The two conditions have to stay in step, or the template and its data would not
// match.
std::string invoice_template(const Record& inv) { return field(inv, "KOREKTA") == "T" ? "frf/kfv.frf" : "frf/fv.frf"; }

// Builds the data record for the graphic invoice from the same helpers as the text invoice. For a
// correction the caller also passes the corrected invoice and the rates that apply to it;
// corrected may be null for an ordinary invoice.
Record FAKTURYN_DRUKGRAF_DANE(const Record& inv, const Record* corrected, const Record& firma, const vat::Rates& rates,
                              const vat::Rates& corrected_rates, const PrintInfo& info) {
    Record r;
    const std::string wartransp = field(inv, "WARTRANSP");
    r.set("nr_dok", printed_number(inv, info.PARAM_ROK));
    r.set("data_dok", issue_date(inv, info.PARAM_ROK));
    r.set("data_trans", inv.get("DATAS").date());
    r.set("data_rodzaj", data_kind(inv));
    r.set("k_nazwa", field(inv, "NAZWA"));
    r.set("k_adres", field(inv, "ADRES"));
    r.set("k_nip", field(inv, "NR_IDENT"));
    // A recipient counts when both name and address are filled and at least one differs from the
    // buyer's. The flag drives the o_ keys and the heading, so they agree with each other.
    const bool recipient =
        !field(inv, "ODBNAZWA").empty() && !field(inv, "ODBADRES").empty() &&
        (field(inv, "ODBNAZWA") != field(inv, "NAZWA") || field(inv, "ODBADRES") != field(inv, "ADRES"));
    r.set("odbiorca", Decimal(recipient ? 1 : 0));
    r.set("o_nazwa", recipient ? field(inv, "ODBNAZWA") : "");
    r.set("o_adres", recipient ? field(inv, "ODBADRES") : "");
    seller_keys(r, firma, inv);
    r.set("odebral", field(inv, "ODBOSOBA"));
    r.set("uwagi", field(inv, "KOMENTARZ"));
    r.set("zamowienie", field(inv, "ZAMOWIENIE"));
    const std::string rach = field(inv, "RACH").empty() ? "F" : field(inv, "RACH");
    r.set("rach", rach);
    r.set("rodzaj", rach == "F" ? "FAKTURA" : "RACHUNEK UPROSZCZONY");
    r.set("typ_faktury", field(inv, "FAKTTYP"));
    r.set("duplikat", Decimal(info.duplicate ? 1 : 0));
    // The key holds a date in either case: today's date stands in when the printout is not a
    // duplicate.
    r.set("duplikat_data", info.duplicate ? info.duplicate_date : info.today);

    const List& lines = inv.get("pozycje").list();
    r.set("pozycje", graphic_lines(lines, wartransp, rates, false));
    const std::vector<RateSum> sums = rate_sums(lines, wartransp, rates);
    r.set("sumy", sum_list(sums));

    // The headings are a list of name and text pairs, so optional ones are simply not added and
    // leave no gap. The order here is the order of the list, with the duplicate note first.
    List heads;
    if (info.duplicate) heads.emplace_back(header("DUPLIKAT", "wystawiono dnia " + DTOC(info.duplicate_date)));
    std::string seller = field(firma, "NAZWA") + "\n" + field(firma, "KOD_P") + " " + field(firma, "MIEJSC") + ", " +
                         field(firma, "ULICA") + " " + field(firma, "NR_DOMU");
    if (!field(firma, "NR_MIESZK").empty()) seller += "/" + field(firma, "NR_MIESZK");
    seller += "\nNIP: " + seller_nip(firma, inv) + "    REGON: " + LEFT(field(firma, "NR_REGON"), 11);
    if (!field(firma, "TEL").empty()) seller += "    tel.: " + field(firma, "TEL");
    if (!field(firma, "FAX").empty()) seller += "    fax: " + field(firma, "FAX");
    heads.emplace_back(header("Sprzedawca", seller));
    heads.emplace_back(
        header("Nabywca", field(inv, "NAZWA") + "\n" + field(inv, "ADRES") + "\nNIP: " + field(inv, "NR_IDENT")));
    if (recipient) heads.emplace_back(header("Odbiorca", field(inv, "ODBNAZWA") + "\n" + field(inv, "ODBADRES")));
    if (!field(inv, "ZAMOWIENIE").empty()) heads.emplace_back(header("Zamówienie", field(inv, "ZAMOWIENIE")));
    if (!field(inv, "KOMENTARZ").empty()) heads.emplace_back(header("Uwagi", field(inv, "KOMENTARZ")));
    r.set("naglowki", Value(std::move(heads)));
    r.set("dopisek", field(inv, "SPLITPAY") == "T" ? "Mechanizm podzielonej płatności" : "");

    Decimal value = gross_of(sums);
    // Both the flag and the corrected invoice are needed. Without either, the value stays the full
    // gross of this invoice and the keys for the previous state are not set.
    if (field(inv, "KOREKTA") == "T" && corrected) {
        const std::string before_wartransp = field(*corrected, "WARTRANSP");
        const List& before_lines = corrected->get("pozycje").list();
        // The earlier sums use the corrected invoice's own WARTRANSP and rates, since these may
        // differ from those of the correction.
        const std::vector<RateSum> before = rate_sums(before_lines, before_wartransp, corrected_rates);
        r.set("nr_dok_kor", printed_number(*corrected, info.PARAM_ROK));
        r.set("data_dok_kor", issue_date(*corrected, info.PARAM_ROK));
        r.set("przyczyna_korekty", field(inv, "PRZYCZKOR"));
        r.set("pozycjeprzed", graphic_lines(before_lines, before_wartransp, corrected_rates, true));
        r.set("sumyprzed", sum_list(before));
        List diffs;
        for (const RateSum& s : sums) {
            // The difference is the new state minus the old one for the same code. If net at 23
            // percent falls from 100.00 to 80.00, the record holds -20.00 net, -4.60 VAT and
            // -24.60 gross. A code that is new has nothing to subtract and enters in full.
            RateSum d = s;
            for (const RateSum& b : before)
                if (b.code == s.code) {
                    d.net -= b.net;
                    d.vat -= b.vat;
                    d.gross -= b.gross;
                }
            diffs.emplace_back(sum_record(d));
        }
        // Rates found only before the correction would be lost in the loop above, so they are
        // added with their amounts negated.
        for (const RateSum& b : before)
            if (std::none_of(sums.begin(), sums.end(), [&](const RateSum& s) { return s.code == b.code; }))
                diffs.emplace_back(sum_record(b, -1));
        r.set("roznice", Value(std::move(diffs)));
        // From here on the value is the change in gross, and the words and the amount due below
        // are derived from that change. This must therefore come before they are set.
        value -= gross_of(before);
    }
    r.set("wartosc", value);
    r.set("slownie", SLOWNIE(value));
    const Decimal paid = inv.get("ZAP_WART").number();
    r.set("zaplacono", paid);
    // Follows the rule of the text invoice: amounts equal to two places mean that nothing is due.
    r.set("do_zaplaty", value.round(2) != paid.round(2) ? value - paid : Decimal(0));
    r.set("termin", inv.get("ZAP_TER").number());
    r.set("termin_str", ALLTRIM(STR(inv.get("ZAP_TER").number(), 3)));
    r.set("termin_data", inv.get("ZAP_DAT").date());
    r.set("wystawil", ALLTRIM(info.EWID_WYST));
    return r;
}

// ---- bills -----------------------------------------------------------------

std::string bill_quantity(const Decimal& q) {
    // The fixed three decimals are stripped back to what is needed: 12.500 becomes 12.5 and 12.000
    // becomes 12.
    std::string text = ALLTRIM(STR(q, 13, 3));
    // Zeros are removed only if there is a point. The point also stops the loop, so 100.000 turns
    // into 100 and not into 1.
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0') text.pop_back();
        if (!text.empty() && text.back() == '.') text.pop_back();
    }
    return text;
}

namespace {

// The graphic bill shows a quantity as the text bill prints it ("12.5",
// "12"), and none for a value-only line, so the two never disagree.
Value graphic_bill_quantity(const Decimal& q) { return Value(q.is_zero() ? std::string() : bill_quantity(q)); }

constexpr int kBillWidth = 122;
// Description, quantity, unit, unit price and value. FAKT3 repeats the first four widths as
// literals when it places the total, so both places have to change together.
constexpr int kBillCols[] = {46, 13, 5, 14, 14};

std::string bill_row(const std::vector<std::string>& cells) {
    std::string out = "│";
    for (size_t i = 0; i < cells.size(); ++i) out += PADR(cells[i], kBillCols[i]) + "│";
    return out;
}

std::string bill_frame(std::string_view left, std::string_view joint, std::string_view right) {
    std::string out(left);
    for (size_t i = 0; i < std::size(kBillCols); ++i)
        out += REPLICATE("─", kBillCols[i]) + std::string(i + 1 < std::size(kBillCols) ? joint : right);
    return out;
}

// The bill has no VAT split; the total is the sum of the line values, rounded once after the
// addition.
Decimal bill_total(const List& lines) {
    Decimal total;
    for (const Value& v : lines) total += v.record().get("WARTOSC").number();
    return total.round(2);
}

int term_of(const Record& bill) { return static_cast<int>(bill.get("TERMIN_Z").number().to_int()); }

}  // namespace

// Returns the bill as rows from top to bottom: place and date, heading, parties, table, total in
// figures and words, payment and signatures. Like FAKT2NEW it gives an empty list when there are
// no lines.
std::vector<std::string> FAKT3(const Record& bill, const Record& firma, const PrintInfo& info) {
    std::vector<std::string> out;
    const List& lines = bill.get("pozycje").list();
    if (lines.empty()) return out;
    // The number is filled with zeros to five digits, so 42 becomes S-00042 before the year.
    // FAKTURY3_DRUKGRAF_DANE builds the same text and has to match.
    const std::string number =
        "S-" + PADL(std::to_string(bill.get("NUMER").number().to_int()), 5, '0') + "/" + info.PARAM_ROK;
    out.emplace_back();
    out.push_back(place_and_date(firma, issue_date(bill, info.PARAM_ROK)));
    out.emplace_back();
    // Only R gives a bill heading; a blank RACH prints as an invoice, as it does in the graphic
    // record.
    if (field(bill, "RACH") == "R")
        out.push_back(" " + SPACE(25) + "                   R A C H U N E K     Nr  " + number);
    else out.push_back(" " + SPACE(25) + "                     F A K T U R A     Nr  " + number);
    out.emplace_back();
    std::string supplier = "DOSTAWCA: " + field(firma, "NAZWA") + ", " + field(firma, "MIEJSC") + ", " +
                           field(firma, "ULICA") + " " + field(firma, "NR_DOMU");
    if (!field(firma, "NR_MIESZK").empty()) supplier += "/" + field(firma, "NR_MIESZK");
    out.push_back(SCAL(supplier));
    out.push_back("          Nr ident.:" + field(firma, "NIP"));
    out.push_back("ODBIORCA: " + field(bill, "NAZWA") + " " + field(bill, "ADRES"));
    out.push_back("          Nr ident.-" + field(bill, "NR_IDENT"));
    out.emplace_back();

    out.push_back(bill_frame("┌", "┬", "┐"));
    out.push_back(bill_row({"Nazwa towaru / usługi", "Ilość", "J.m.", "Cena jedn.", "Wartość"}));
    out.push_back(bill_frame("├", "┼", "┤"));
    for (const Value& v : lines) {
        const Record& l = v.record();
        const std::vector<std::string> text = pieces(RTRIM(l.get("TOWAR").text()), kBillCols[0]);
        std::vector<std::string> cells(5);
        cells[0] = text[0];
        cells[2] = ALLTRIM(l.get("JM").text());
        // There are three cases: value 0 shows text and unit, a value without quantity shows the
        // value alone, and a full line shows quantity and price too.
        if (!l.get("WARTOSC").number().is_zero()) {
            if (!l.get("ILOSC").number().is_zero()) {
                // bill_quantity returns trimmed text and bill_row pads on the right, so the
                // quantity has to be moved to the right edge here.
                cells[1] = PADL(bill_quantity(l.get("ILOSC").number()), kBillCols[1]);
                cells[3] = amount(l.get("CENA").number(), kBillCols[3]);
            }
            cells[4] = amount(l.get("WARTOSC").number(), kBillCols[4]);
        }
        out.push_back(bill_row(cells));
        for (size_t i = 1; i < text.size(); ++i) out.push_back(bill_row({text[i], "", "", "", ""}));
    }
    out.push_back(bill_frame("└", "┴", "┘"));
    const Decimal total = bill_total(lines);
    // This adds up to 83, the width up to and including the bar before the value column. Padding
    // the label to 82 puts the next bar exactly under that one.
    const int table = 1 + 46 + 1 + 13 + 1 + 5 + 1 + 14 + 1;
    out.push_back(PADL("Razem", table - 1) + "│" + amount(total, 14) + "│");
    out.emplace_back();
    out.push_back(" DO ZAPŁATY     :  " + ALLTRIM(amount(total, 14)));
    const std::vector<std::string> w = words(total);
    // The label is 19 characters long, so further rows of words start with 19 blanks and line up
    // under the first.
    for (size_t i = 0; i < w.size(); ++i) out.push_back(RTRIM((i == 0 ? " SŁOWNIE ZŁOTYCH:  " : SPACE(19)) + w[i]));
    out.emplace_back();

    const Decimal paid = bill.get("KWOTA").number();
    const std::string term = STR(Decimal(term_of(bill)), 2);
    // Selects the payment text: 1 is a transfer, 2 cash and 3 a cheque. Any other value prints no
    // payment text.
    switch (static_cast<int>(bill.get("SPOSOB_P").number().to_int())) {
        case 1:
            if (!paid.is_zero())
                out.push_back("Zapłacono " + ALLTRIM(amount(paid, 14)) + "          Pozostało do zapłaty " +
                              ALLTRIM(amount(total - paid, 14)));
            out.push_back("Płatne przelewem w ciągu " + term + " dni na konto " + account_text(firma));
            out.push_back(SPACE(10) + field(firma, "BANK"));
            break;
        case 2:
            // A term of 0 days means paid in cash on the spot, and KWOTA is then not looked at.
            // With a term, a KWOTA of 0 means that the whole sum is still due, and another amount
            // is shown together with the remainder.
            if (term_of(bill) == 0) {
                out.push_back("Zapłacono gotówką");
            } else if (paid.is_zero()) {
                out.push_back("Płatne gotówką w ciągu " + term + " dni");
            } else {
                out.push_back("Zapłacono gotówką " + ALLTRIM(amount(paid, 14)));
                out.push_back("Do zapłaty " + ALLTRIM(amount(total - paid, 14)) + " w terminie " + term + " dni");
            }
            break;
        case 3: out.push_back("Zapłacono czekiem"); break;
        default: break;
    }
    out.emplace_back();
    out.emplace_back();
    out.push_back(SPACE(70) + ALLTRIM(info.EWID_WYST));
    out.push_back(PADR("  ..................................", 70) + "  ..................................");
    out.push_back(PADR("  rachunek odebrał (data i podpis)", 70) + "  rachunek wystawił (data i podpis)");
    out.emplace_back();
    (void)kBillWidth;
    return out;
}

// Prepares the graphic bill with the same totals, number and payment wording as FAKT3, but as keys
// for a template. It does not stop at a bill without lines: the list is then empty and the total
// 0.
Record FAKTURY3_DRUKGRAF_DANE(const Record& bill, const Record& firma, const PrintInfo& info) {
    Record r;
    r.set("nr_dok", "S-" + PADL(std::to_string(bill.get("NUMER").number().to_int()), 5, '0') + "/" + info.PARAM_ROK);
    r.set("data_dok", issue_date(bill, info.PARAM_ROK));
    r.set("k_nazwa", field(bill, "NAZWA"));
    r.set("k_adres", field(bill, "ADRES"));
    r.set("k_nip", field(bill, "NR_IDENT"));
    seller_keys(r, firma, bill);
    r.set("odebral", field(bill, "ODBOSOBA"));
    r.set("uwagi", field(bill, "KOMENTARZ"));
    r.set("zamowienie", field(bill, "ZAMOWIENIE"));
    const std::string rach = field(bill, "RACH");
    r.set("rach", rach);
    r.set("rodzaj", rach == "R" ? "RACHUNEK" : "FAKTURA");
    r.set("typ_faktury", field(bill, "FAKTTYP"));
    List lines;
    for (const Value& v : bill.get("pozycje").list()) {
        const Record& l = v.record();
        const std::string text = RTRIM(l.get("TOWAR").text());
        // The test is wider than is_continuation: value 0 is enough to join the text to the line
        // before, and a quantity or unit on such a line is dropped.
        if (l.get("WARTOSC").number().is_zero() && !lines.empty()) {
            Record& before = lines.back().record();
            before.set("towar", before.get("towar").text() + "\n" + text);
            continue;
        }
        lines.emplace_back(Record{{"wartosc", l.get("WARTOSC").number()},
                                  {"towar", text},
                                  {"ilosc", graphic_bill_quantity(l.get("ILOSC").number())},
                                  {"jm", ALLTRIM(l.get("JM").text())},
                                  {"cena", l.get("CENA").number()}});
    }
    r.set("pozycje", Value(std::move(lines)));
    // The total is read from the bill's own lines, because the local list was moved into the
    // record just above. The joined lines have value 0, so merging them does not affect the sum.
    const Decimal total = bill_total(bill.get("pozycje").list());
    const Decimal paid = bill.get("KWOTA").number();
    r.set("wartosc", total);
    r.set("slownie", SLOWNIE(total));
    r.set("sposob_p", bill.get("SPOSOB_P").number());
    r.set("termin_z", bill.get("TERMIN_Z").number());
    r.set("zaplacono", paid);
    r.set("do_zaplaty", total - paid);
    r.set("wystawil", ALLTRIM(info.EWID_WYST));
    const std::string term = std::to_string(term_of(bill));
    std::string payment;
    // The same cases as in FAKT3, put into one text with line breaks instead of rows. A change of
    // wording or conditions has to be made in both.
    switch (static_cast<int>(bill.get("SPOSOB_P").number().to_int())) {
        case 1:
            if (!paid.is_zero())
                payment = "Zapłacono " + ALLTRIM(amount(paid, 14)) + "            Pozostało do zapłaty " +
                          ALLTRIM(amount(total - paid, 14)) + "\n";
            // Appended rather than assigned, so that a part payment, if there was one, stays as
            // the first line.
            payment += "Płatne przelewem w ciągu " + term + " dni na konto " + account_text(firma) + "\n" +
                       field(firma, "BANK");
            break;
        case 2:
            if (term_of(bill) == 0) payment = "Zapłacono gotówką";
            else if (paid.is_zero()) payment = "Płatne gotówką w ciągu " + term + " dni";
            else
                payment = "Zapłacono gotówką " + ALLTRIM(amount(paid, 14)) + "\nDo zapłaty " +
                          ALLTRIM(amount(total - paid, 14)) + " w terminie " + term + " dni";
            break;
        case 3: payment = "Zapłacono czekiem"; break;
        default: break;
    }
    r.set("zaplata", payment);
    return r;
}

}  // namespace tvx::invoices
