/*
 * Gathers a company's monthly ledger totals and lays them out either as a record for a graphic
 * printout or as a boxed text table. month_totals takes the months and their column sums from
 * SUMA_MC, then adds figures read from the OPER rows of the same months. A month without a SUMA_MC
 * row does not appear, even if OPER has rows for it. The stock difference carries the opening
 * value from month to month, so the months are sorted before it is worked out. The two layout
 * functions read no tables and keep the order of the list they are given.
 */
#include "books/month_totals.h"

#include <algorithm>
#include <map>

#include "base/codec.h"
#include "base/helpers.h"
#include "base/xbase.h"
#include "books/report_text.h"

namespace tvx::books {
namespace {

constexpr int kWidth = 123;
// Label and cell widths without borders: a line is 1 + 13 + 9 x (1 + 11) + 1 = 123 characters.
constexpr int kLabel = 13, kCell = 11;

// A zero becomes 11 blanks, so the table shows figures only where there is something to show.
std::string cell(const Decimal& d) { return d.is_zero() ? SPACE(kCell) : amount(d, kCell); }

// The sum of K16WART of a month's live ledger rows and its stock-taking
// rows (opening and closing ZAKUP), read in number order.
struct LedgerMonth {
    Decimal k16;
    // Empty means the month has no such stock-taking row, which differs from a row with a value of
    // 0.
    std::optional<Decimal> opening, closing;
};

// Walks OPER once for each month from `from` to `to`, both included; a reversed range gives an
// empty map.
Result<std::map<int, LedgerMonth>> ledger_months(ledger::Books& books, Month from, Month to) {
    std::map<int, LedgerMonth> out;
    dbf::Table* t = TRY(books.table("OPER"));
    // oper2: del + firma + mc + numer
    TRYV(t->set_order(3));
    const std::string company = books.context().IDENT_FIR;
    for (int m = from.number(); m <= to.number(); ++m) {
        const std::string prefix = "+" + company + Month(m).key();
        const std::string raw = from_utf8(prefix);
        // Creates the entry before the walk, so a month without rows is still in the map, with a
        // sum of 0 and no stock values.
        LedgerMonth& lm = out[m];
        TRYV(dbf::for_each_row(*t, prefix, [&](dbf::Table&) {
            lm.k16 += t->number("K16WART");
            const Stock s = stock_row(t->text("NUMER"));
            // With several opening or closing rows in a month, the last one in number order
            // counts.
            if (s == Stock::Opening) lm.opening = t->number("ZAKUP");
            if (s == Stock::Closing) lm.closing = t->number("ZAKUP");
        }));
    }
    return out;
}

}  // namespace

// Reads all the company's live SUMA_MC rows and keeps those within the range; a row whose month
// key gives no month is passed over. `stock` decides only whether the stock difference is worked
// out; P16 is filled in either way.
Result<std::vector<MonthTotal>> month_totals(ledger::Books& books, Month from, Month to, bool stock) {
    std::vector<MonthTotal> out;
    dbf::Table* t = TRY(books.table("SUMA_MC"));
    TRYV(t->set_order(1));
    const std::string prefix = "+" + books.context().IDENT_FIR;
    const std::string raw = from_utf8(prefix);
    TRYV(dbf::for_each_row(*t, prefix, [&](dbf::Table&) {
        MonthTotal m;
        m.month = Month::from_key(t->text("MC"));
        if (!m.month.empty() && m.month.number() >= from.number() && m.month.number() <= to.number()) {
            m.P7 = t->number("WYR_TOW");
            m.P8 = t->number("USLUGI");
            m.P10 = t->number("ZAKUP");
            m.P11 = t->number("UBOCZNE");
            m.P12 = t->number("WYNAGR_G");
            m.P13 = t->number("WYDATKI");
            m.P15 = t->number("PUSTA");
            out.push_back(m);
        }
    }));
    // Without totals there is nothing to complete, so OPER is not opened.
    if (out.empty()) return out;
    // The opening value below carries forward, which needs the months in ascending order. Two rows
    // for one month keep their table order.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.month.number() < b.month.number(); });
    const auto ledger = TRY(ledger_months(books, from, to));
    // Starts at 0 and keeps the latest opening value met, across months that have none.
    Decimal opening;
    for (MonthTotal& m : out) {
        auto it = ledger.find(m.month.number());
        if (it == ledger.end()) continue;
        m.P16 = it->second.k16;
        if (!stock) continue;
        if (it->second.opening) opening = *it->second.opening;
        if (it->second.closing) {
            // Closing less opening: 5000.00 opened in January and 4200.00 closed in December give
            // -800.00 on December. RPJest records that a closing was found, because a difference
            // of 0 is also a valid result.
            m.RP10 = *it->second.closing - opening;
            m.RPJest = true;
        }
    }
    return out;
}

// Yes and no values go in as the numbers 1 and 0. "rem" tells the layout whether stock was asked
// for, "RPJest" whether the month has a difference.
Record SUMA_MC_DANE(const std::vector<MonthTotal>& months, const CompanyLines& company, std::string_view year,
                    std::string_view user_label, bool stock) {
    Record d;
    d.set("uzytkownik", Value(ALLTRIM(user_label)));
    d.set("rok", Value(std::string(year)));
    d.set("firma", Value(company.name + " " + company.address));
    d.set("rem", Value(Decimal(stock ? 1 : 0)));
    List rows;
    for (const MonthTotal& m : months) {
        Record r;
        r.set("miesiac", Value(ALLTRIM(m.month.name())));
        const std::pair<const char*, Decimal> values[] = {
            {"P7", m.P7},   {"P8", m.P8},   {"P9", m.P9()},   {"P10", m.P10}, {"P11", m.P11},
            {"P12", m.P12}, {"P13", m.P13}, {"P14", m.P14()}, {"P15", m.P15}, {"P16", m.P16}};
        for (const auto& [key, value] : values) r.set(key, Value(value));
        // Each column from 7 to 16 gets its RP key, so the layout finds a value for all of them;
        // only RP10 can differ from 0.
        for (int k = 7; k <= 16; ++k) r.set("RP" + std::to_string(k), Value(k == 10 ? m.RP10 : Decimal()));
        r.set("RPJest", Value(Decimal(m.RPJest ? 1 : 0)));
        rows.push_back(Value(std::move(r)));
    }
    d.set("pozycje", Value(std::move(rows)));
    return d;
}

// Returns no lines at all for an empty list, not an empty frame. Otherwise each month takes three
// lines: its amounts, its balance and a blank row.
std::vector<std::string> SUMA_MC_TEKST(const std::vector<MonthTotal>& months, const CompanyLines& company,
                                       std::string_view year) {
    std::vector<std::string> out;
    if (months.empty()) return out;
    auto rule = [](std::string_view l, std::string_view m, std::string_view r) {
        std::string s = std::string(l) + REPLICATE("─", kLabel);
        for (int i = 0; i < 9; ++i) s += std::string(m) + REPLICATE("─", kCell);
        return s + std::string(r);
    };
    auto row = [](std::string_view label, const std::vector<std::string>& cells) {
        std::string s = "│" + PADR(LEFT(label, kLabel), kLabel);
        // Missing cells are filled with blanks and long ones cut to 11 characters, which keeps the
        // borders in line whatever the caller passes.
        for (size_t i = 0; i < 9; ++i) s += "│" + PADR(LEFT(i < cells.size() ? cells[i] : std::string(), kCell), kCell);
        return s + "│";
    };
    // Takes the texts by value because it centres them in place before handing them to row.
    auto head = [&](std::string_view label, std::vector<std::string> texts) {
        for (std::string& t : texts) t = PADC(t, kCell);
        return row(PADC(label, kLabel), texts);
    };
    auto amounts = [](const MonthTotal& m) {
        return std::vector<std::string>{cell(m.P7),  cell(m.P8),  cell(m.P9()),  cell(m.P10), cell(m.P11),
                                        cell(m.P12), cell(m.P13), cell(m.P14()), cell(m.P15)};
    };
    // The "+" revenue under column 9, "-" costs and "=" balance in the last two.
    auto balance_line = [&](const MonthTotal& m) {
        std::vector<std::string> cells(9);
        // The sign takes one of the 11 characters, so the amount gets 10. Indexes 2, 7 and 8 are
        // the columns headed (9), (14) and (15).
        cells[2] = "+" + amount(m.P9(), kCell - 1);
        cells[7] = "-" + amount(m.costs(), kCell - 1);
        cells[8] = "=" + amount(m.balance(), kCell - 1);
        return row("", cells);
    };
    out.push_back("               " + PADR(LEFT(company.name + " " + company.address, 100), 100));
    out.emplace_back();
    out.push_back(rule("┌", "┬", "┐"));
    out.push_back(
        head("Rok", {"wartość", "pozostałe", "razem", "zakup tow.", "Koszty", "wynagrodz.", "pozostałe", "razem", ""}));
    out.push_back(head("ewidencyjny", {"sprzed.tow.", "przychody", "przychód", "i mater.wg", "uboczne", "w gotówce",
                                       "wydatki", "wydatki", ""}));
    out.push_back(head(year, {"i usług", "", "(7+8)", "cen zakupu", "zakupu", "i naturze", "", "(12+13)", ""}));
    out.push_back(head("", {"(7)", "(8)", "(9)", "(10)", "(11)", "(12)", "(13)", "(14)", "(15)"}));
    out.push_back(rule("├", "┼", "┤"));
    // Sums only the stored columns; revenue, expenses and balance of the total row come from the
    // same methods as for a single month. A new stored column must be added here too, or the total
    // line will lack it.
    MonthTotal all;
    for (const MonthTotal& m : months) {
        out.push_back(row(" " + ALLTRIM(m.month.name()), amounts(m)));
        out.push_back(balance_line(m));
        out.push_back(row("", {}));
        all.P7 += m.P7;
        all.P8 += m.P8;
        all.P10 += m.P10;
        all.P11 += m.P11;
        all.P12 += m.P12;
        all.P13 += m.P13;
        all.P15 += m.P15;
    }
    out.push_back(rule("├", "┼", "┤"));
    out.push_back(row("R A Z E M  ", amounts(all)));
    out.push_back(balance_line(all));
    out.push_back(rule("└", "┴", "┘"));
    return out;
}

}  // namespace tvx::books
