/*
 * Turns the sales rows of one day's statement into per-document totals and renders them as a data
 * record or as paged text. statement_documents reads the table and sums each document's rows by
 * rate, and both DZIENWYD_DANE and DZIENWYD_TEKST work from that list without touching the books.
 * The rates array ties the steps together: its slot number picks the amounts in a document, the
 * heading and the column. It must therefore be the same array when the documents are collected and
 * when they are printed. Two small functions check a typed rate code and work out the VAT of a net
 * amount.
 */
#include "ledger/daily_statements.h"

#include <algorithm>

#include "base/codec.h"
#include "base/helpers.h"
#include "base/xbase.h"
#include "ledger/rates_shown.h"

namespace tvx::ledger {
namespace {

// A zero is shown as blanks of the full width, which keeps the column rules aligned.
std::string amount(const Decimal& d, int width) { return d.is_zero() ? SPACE(width) : STR(d, width, 2); }

// The column widths of a document line after the ordinal and the number
// (132 columns with the leading blank).
constexpr int kWidths[] = {9, 9, 9, 9, 9, 8, 9, 8, 9, 8, 9, 9};

// The order must follow kWidths and the headings: totals, four net and VAT pairs, then the 0% and
// exempt sales. The totals line adds up by the same positions.
std::vector<Decimal> cells_of(const StatementDocument& d) {
    return {d.net_total, d.vat_total, d.net[0], d.vat[0], d.net[1], d.vat[1],
            d.net[2],    d.vat[2],    d.net[3], d.vat[3], d.net_0,  d.net_zw};
}

std::string amounts_line(const std::vector<Decimal>& values) {
    std::string s;
    for (size_t i = 0; i < values.size(); ++i) s += "│" + amount(values[i], kWidths[i]);
    return s;
}

// The part before the amounts takes 1 + 3 + 1 + 10 = 15 columns; twelve separators and widths
// adding up to 105 bring the line to 132. The document and totals lines start their amounts at the
// same column 15.
std::string rule() {
    std::string s = " " + REPLICATE("─", 3) + "┼" + REPLICATE("─", 10);
    for (int w : kWidths) s += "┼" + REPLICATE("─", w);
    return s;
}

}  // namespace

// Gives the code in its stored two-character form: "zw" becomes "ZW", "0,00" becomes "0 " and a
// matched 5 becomes "5 ". A non-zero number that equals none of the compared rates gives nullopt,
// so the caller can refuse it.
std::optional<std::string> daily_rate_code(std::string_view typed, const std::array<int, 4>& rates) {
    const std::string t = UPPER(ALLTRIM(typed));
    if (t == "ZW") return t;
    const Decimal value = VAL(t);
    // A text that is no number ("NP") reads as 0 and is kept as typed.
    const bool number = !t.empty() && t.find_first_not_of("0123456789.,") == std::string::npos;
    if (value.is_zero()) return number ? std::string("0 ") : PADR(t, 2);
    for (int i = 0; i < 3; ++i)
        if (value == Decimal(rates[static_cast<size_t>(i)]))
            return PADR(std::to_string(rates[static_cast<size_t>(i)]), 2);
    return std::nullopt;
}

// Rounded once, after the division: 123.45 at "23" is 28.3935 and gives 28.39. A code without
// digits such as "ZW" reads as 0 and gives no VAT.
Decimal daily_vat(const Decimal& net, std::string_view code) { return (net * VAL(code) / Decimal(100)).round(2); }

Result<std::vector<StatementDocument>> statement_documents(Books& books, std::string_view day,
                                                           std::string_view statement,
                                                           const std::array<int, 4>& rates) {
    dbf::Table* t = TRY(books.table("DZIENNE"));
    TRYV(t->set_order(1));
    const std::string prefix =
        "+" + books.context().IDENT_FIR + books.context().MIESIAC.key() + PADL(ALLTRIM(day), 2) + PADR(statement, 10);
    const std::string raw = from_utf8(prefix);
    std::vector<StatementDocument> docs;
    TRYV(dbf::for_each_row(*t, prefix, [&](dbf::Table&) {
        const std::string number = RTRIM(t->text("NUMER_RACH"));
        // A new document starts whenever the number differs from the last one, so rows of one
        // document must follow each other; the table's order 1 has to provide that.
        if (docs.empty() || docs.back().number != number) {
            docs.emplace_back();
            docs.back().number = number;
        }
        StatementDocument& d = docs.back();
        const std::string code = ALLTRIM(t->text("STAWKA"));
        const Decimal net = t->number("NETTO"), vat = t->number("WARTVAT");
        // Totals take every row, whatever its code. A code that fits no column below still counts
        // here.
        d.net_total += net;
        d.vat_total += vat;
        bool placed = false;
        const bool number_code = !code.empty() && code.find_first_not_of("0123456789") == std::string::npos;
        // Zero is tested before the rate slots. With rates 23, 8, 5 and 0 a "0" row goes to net_0
        // and not to the fourth slot.
        if (number_code && VAL(code).is_zero()) {
            d.net_0 += net;
            placed = true;
        }
        for (size_t i = 0; i < 4 && !placed && number_code; ++i)
            if (VAL(code) == Decimal(rates[i])) {
                d.net[i] += net;
                d.vat[i] += vat;
                placed = true;
            }
        if (!placed && UPPER(code) == "ZW") d.net_zw += net;
    }));
    return docs;
}

namespace {

// The statement's rate columns: a document's amount in a slot shows it.
RatesShown statement_rates(const std::vector<StatementDocument>& docs, const std::array<int, 4>& rates) {
    // Both amounts are tested, so a slot whose net entries cancel out but whose VAT does not still
    // counts as used.
    return rates_shown(rates, [&](size_t i) {
        return std::any_of(docs.begin(), docs.end(),
                           [i](const StatementDocument& d) { return !d.net[i].is_zero() || !d.vat[i].is_zero(); });
    });
}

}  // namespace

Record DZIENWYD_DANE(const std::vector<StatementDocument>& docs, const StatementHeader& h) {
    Record d;
    d.set("firma", Value(ALLTRIM(h.company)));
    d.set("miejsc", Value(ALLTRIM(h.place)));
    d.set("ulica", Value(ALLTRIM(h.street)));
    d.set("nr_domu", Value(ALLTRIM(h.house)));
    d.set("nr_mieszk", Value(ALLTRIM(h.flat)));
    d.set("uzytkownik", Value(h.user_label));
    d.set("zestnr", Value(h.statement));
    d.set("zadzien", Value(h.day));
    d.set("miesiac", Value(UPPER(ALLTRIM(h.month.name()))));
    d.set("rok", Value(h.year));
    set_rate_keys(d, h.rates, statement_rates(docs, h.rates));
    List rows;
    for (const StatementDocument& x : docs) {
        Record r;
        r.set("numer_rach", Value(x.number));
        r.set("netto", Value(x.net_total));
        r.set("wartvat", Value(x.vat_total));
        static const char* kNet[] = {"netto_a", "netto_b", "netto_c", "netto_d"};
        static const char* kVat[] = {"vat_a", "vat_b", "vat_c", "vat_d"};
        for (size_t i = 0; i < 4; ++i) {
            r.set(kNet[i], Value(x.net[i]));
            r.set(kVat[i], Value(x.vat[i]));
        }
        r.set("netto_0", Value(x.net_0));
        r.set("netto_zw", Value(x.net_zw));
        r.set("netto_np", Value(Decimal()));
        rows.push_back(Value(std::move(r)));
    }
    d.set("pozycje", Value(std::move(rows)));
    return d;
}

std::vector<std::string> DZIENWYD_TEKST(const std::vector<StatementDocument>& docs, const StatementHeader& h,
                                        int lines_per_page) {
    std::vector<std::string> out;
    if (docs.empty()) return out;
    // A page has 8 heading lines and 3 closing lines, so 60 lines leave 49 for documents. The
    // floor of 1 keeps the modulo below from dividing by zero on very short pages.
    const int per = std::max(1, lines_per_page - 11);
    std::string address =
        ALLTRIM(h.company) + ", " + ALLTRIM(h.place) + " ul." + ALLTRIM(h.street) + " " + ALLTRIM(h.house);
    if (!ALLTRIM(h.flat).empty()) address += "/" + ALLTRIM(h.flat);
    // Expects exactly 14 texts: ordinal, number and one for each of the twelve amount columns.
    // Longer texts are cut to the column.
    auto head_cells = [](const std::vector<std::string>& texts) {
        std::string s = " " + PADC(texts[0], 3) + "│" + PADC(texts[1], 10);
        for (size_t i = 0; i < 12; ++i) s += "│" + PADC(LEFT(texts[i + 2], kWidths[i]), kWidths[i]);
        return s;
    };
    const RatesShown shown = statement_rates(docs, h.rates);
    auto rate = [&](size_t i) { return shown[i] ? std::to_string(h.rates[i]) + "%" : std::string(); };
    // The head of a rate's two columns, blank for a rate not in force.
    auto rate_head = [&](size_t i, const char* text) { return shown[i] ? std::string(text) : std::string(); };
    auto heading = [&](int page) {
        out.push_back("    " + SPACE(30) + "Dzienne zestawienie sprzedaży nr " + ALLTRIM(h.statement) + " z dnia " +
                      ALLTRIM(h.day) + "." + UPPER(ALLTRIM(h.month.name())) + "." + h.year);
        out.push_back("    " + PADR(LEFT(address, 100), 100) + "           str. " + STR(Decimal(page), 3));
        out.push_back("    " + h.description);
        std::string top = " " + REPLICATE("─", 3) + "┬" + REPLICATE("─", 10);
        for (int w : kWidths) top += "┬" + REPLICATE("─", w);
        out.push_back(top);
        out.push_back(head_cells({"Lp", "Nr", "Wartość", "Wartość", rate_head(0, "SPRZEDAZ"), rate_head(0, "wg staw"),
                                  rate_head(1, "SPRZEDAZ"), rate_head(1, "wg staw"), rate_head(2, "SPRZEDAZ"),
                                  rate_head(2, "wg staw"), rate_head(3, "SPRZEDAZ"), rate_head(3, "wg staw"),
                                  "Sprzedaż", "Sprzedaż"}));
        out.push_back(head_cells(
            {"", "dowodu", "netto", "VAT", rate(0), "", rate(1), "", rate(2), "", rate(3), "", "0%", "zwolniona"}));
        out.push_back(head_cells({"", "", "razem", "razem", rate_head(0, "NETTO"), rate_head(0, "VAT"),
                                  rate_head(1, "NETTO"), rate_head(1, "VAT"), rate_head(2, "NETTO"),
                                  rate_head(2, "VAT"), rate_head(3, "NETTO"), rate_head(3, "VAT"), "", ""}));
        out.push_back(rule());
    };
    std::vector<Decimal> totals(12);
    int page = 1;
    heading(page);
    for (size_t i = 0; i < docs.size(); ++i) {
        // Breaks before a row and not after one, so 49 documents at 49 a page make one page and
        // the 50th opens the second.
        if (i > 0 && i % static_cast<size_t>(per) == 0) {
            out.push_back(rule());
            out.push_back("                   Użytkownik programu komputerowego");
            out.push_back(PADC(h.user_label, 60));
            heading(++page);
        }
        const auto cells = cells_of(docs[i]);
        out.push_back(" " + STR(Decimal(static_cast<int64_t>(i + 1)), 3) + "│" + PADR(LEFT(docs[i].number, 10), 10) +
                      amounts_line(cells));
        // Totals run on across pages and are printed once, after the last document.
        for (size_t c = 0; c < cells.size(); ++c) totals[c] += cells[c];
    }
    out.push_back(rule());
    out.push_back("    RAZEM      " + amounts_line(totals));
    // front() and back() need a document; the early return for an empty list guarantees one.
    out.push_back("    DOWODY SPRZEDAŻY od nr " + docs.front().number + " do nr " + docs.back().number);
    return out;
}

}  // namespace tvx::ledger
