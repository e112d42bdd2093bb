/*
 * Turns the current company's month totals and ledger rows into the figures and lines of three
 * printouts. The flat-rate summary and the yearly income each have a reading step and a separate
 * layout step, while the auxiliary statement reads and lays out in one function. Rows are reached
 * through each_company_row, which walks a table by the company's key prefix, and an error there
 * goes back to the caller. The yearly income needs its typed amounts filled in between year_income
 * and ROCZNE_TEKST. Stock-taking rows are recognised by stock_row both there and in the auxiliary
 * statement, so a change to it affects both.
 */
#include "books/yearly.h"

#include <algorithm>
#include <stdexcept>

#include "base/codec.h"
#include "base/helpers.h"
#include "base/vars.h"
#include "base/xbase.h"
#include "books/report_text.h"

namespace tvx::books {
namespace {

// The rows of a company's table whose first-order key begins with "+" + company.
template <typename F>
Status each_company_row(ledger::Books& books, std::string_view alias, F&& each) {
    dbf::Table* t = TRY(books.table(alias));
    // The prefix is compared with the keys of the active order, so the first order must be set
    // before the walk. Under another order the prefix would not pick out the company's rows.
    TRYV(t->set_order(1));
    return dbf::for_each_row(*t, "+" + books.context().IDENT_FIR, std::forward<F>(each));
}

Month month_of(const dbf::Table& t) { return Month::from_key(t.text("MC")); }

std::string money(const Decimal& d, int width) { return amount(d, width); }
// A zero becomes blanks of the same width, which keeps the table's borders in line.
std::string money_or_blank(const Decimal& d, int width) { return d.is_zero() ? SPACE(width) : amount(d, width); }

// The settings hold rates as fractions: 0.085 becomes 8.50.
Decimal rate_percent(const NumVar& v) { return (v.get() * Decimal(100)).round(2); }

}  // namespace

// Strips at most one leading marker and compares what is left. "1REM-P" gives Opening and sets
// rest to "REM-P"; a bare "REM-P" is recognised too. Each marker is accepted before either name,
// so the name alone decides between opening and closing.
Stock stock_row(std::string_view number, std::string* rest) {
    std::string n = ALLTRIM(number);
    for (std::string_view marker : {std::string_view("\x01"), std::string_view("1"), std::string_view("■")}) {
        if (n.rfind(marker, 0) == 0) {
            // The cut uses the marker's length in bytes because the square takes more than one
            // byte in UTF-8.
            n = ALLTRIM(n.substr(marker.size()));
            break;
        }
    }
    if (rest) *rest = n;
    if (n == "REM-P") return Stock::Opening;
    if (n == "REM-K") return Stock::Closing;
    // An ordinary number may also begin with "1". "1/2013" is cut to "/2013" above and matches
    // nothing, so the full trimmed number is put back here.
    if (rest) *rest = ALLTRIM(number);
    return Stock::None;
}

Result<CompanyLines> company_lines(ledger::Books& books, uint32_t company_recno) {
    dbf::Table& f = *TRY(books.table("FIRMA"));
    TRYV(f.go_to(company_recno));
    CompanyLines c;
    // A record number past the end gives empty fields and not an error, so callers print blank
    // company lines in that case.
    if (f.eof()) return c;
    c.name = ALLTRIM(f.text("NAZWA"));
    c.symbol = ALLTRIM(f.text("SYMBOL"));
    c.nip = ALLTRIM(f.text("NIP"));
    std::string a = ALLTRIM(f.text("MIEJSC")) + " ul." + ALLTRIM(f.text("ULICA")) + " " + ALLTRIM(f.text("NR_DOMU"));
    if (!ALLTRIM(f.text("NR_MIESZK")).empty()) a += "/" + ALLTRIM(f.text("NR_MIESZK"));
    std::string single;
    // Drops leading blanks and keeps one blank of each run. With no town the text begins with a
    // blank before "ul.", and that blank goes here; the one left behind by a missing house number
    // is cut by RTRIM.
    for (char ch : a)
        if (ch != ' ' || (!single.empty() && single.back() != ' ')) single += ch;
    c.address = RTRIM(single);
    return c;
}

// ---- SUMA_MCR -------------------------------------------------------------

namespace {

// Finds a column's position by its field name. An unknown name throws instead of returning a
// Result, so FlatRateMonth::amount must be given names that stand in kRecordPageColumns.
size_t page_column_of(std::string_view total) {
    for (size_t i = 0; i < data::kRecordPageColumns.size(); ++i)
        if (data::kRecordPageColumns[i].total == total) return i;
    // A field name of the record's own columns, never from outside.
    throw std::out_of_range("Nieznana kolumna ewidencji przychodów: " + std::string(total));
}

}  // namespace

// Both overloads rely on amounts having the same order as kRecordPageColumns, which
// flat_rate_months keeps when it fills the array by index.
Decimal& FlatRateMonth::amount(std::string_view total) { return amounts[page_column_of(total)]; }
const Decimal& FlatRateMonth::amount(std::string_view total) const { return amounts[page_column_of(total)]; }

// Adds up every page column, including those the text form does not show.
Decimal FlatRateMonth::total() const {
    Decimal sum;
    for (const Decimal& a : amounts) sum += a;
    return sum;
}

// Makes one entry per SUMA_MC row and does not merge rows. Two rows with the same month stay two
// entries, and the stable sort leaves them in the order they were read.
Result<std::vector<FlatRateMonth>> flat_rate_months(ledger::Books& books) {
    std::vector<FlatRateMonth> out;
    TRYV(each_company_row(books, "SUMA_MC", [&](const dbf::Table& t) {
        FlatRateMonth m;
        m.month = month_of(t);
        for (size_t i = 0; i < m.amounts.size(); ++i) m.amounts[i] = t.number(data::kRecordPageColumns[i].total);
        out.push_back(m);
    }));
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.month.number() < b.month.number(); });
    return out;
}

// The rates and labels come from the settings as they stand at the time of the call, not from the
// month rows.
Record SUMA_MCR_DANE(const std::vector<FlatRateMonth>& months, const CompanyLines& company, std::string_view year) {
    VarStore& v = VarStore::global();
    Record d;
    d.set("firma", Value(company.name));
    d.set("adres", Value(company.address));
    d.set("rok", Value(std::string(year)));
    for (const data::RecordColumn& c : data::kRecordPageColumns) {
        // Only the pointer of the name is passed on, without its length, so the names in
        // kRecordPageColumns must be zero-terminated.
        d.set("staw_" + std::string(c.setting), Value(rate_percent(NumVar(c.rate.data()))));
        d.set("staw_o" + std::string(c.setting), Value(ALLTRIM(v.get(c.label).text())));
    }
    List rows;
    for (const FlatRateMonth& m : months) {
        Record r{{"k1", Value(UPPER(ALLTRIM(m.month.name())))}};
        // The form's field names come from the same column table as the amounts, so an amount and
        // its key stay paired by index.
        for (size_t i = 0; i < m.amounts.size(); ++i)
            r.set(std::string(data::kRecordPageColumns[i].key), Value(m.amounts[i]));
        r.set("k14", Value(m.total()));
        rows.push_back(Value(std::move(r)));
    }
    d.set("poz", Value(std::move(rows)));
    return d;
}

// Each line is a 9-character month followed by eight fields of one blank and 14 characters: 9 + 8
// * 15 = 129, which fits the 130-wide rule.
std::vector<std::string> SUMA_MCRTEKST(const std::vector<FlatRateMonth>& months, const CompanyLines& company,
                                       std::string_view year) {
    std::vector<std::string> out;
    if (months.empty()) return out;
    // The text form's seven columns; its total is of all nine.
    static constexpr std::string_view kTextColumns[] = {"RY20", "RY17", "USLUGI", "WYR_TOW", "HANDEL", "RYK07", "RY10"};
    std::vector<const data::RecordColumn*> cols;
    // Columns are picked by field name, so their order on paper is that of kTextColumns and not
    // that of the record. The pointers refer to elements of the shared column table and copy
    // nothing.
    for (std::string_view total : kTextColumns) cols.push_back(&data::kRecordPageColumns[page_column_of(total)]);
    const std::string rule = REPLICATE("─", 130);
    out.push_back(company.name);
    out.push_back(company.address);
    out.emplace_back();
    out.push_back(PADC("ZESTAWIENIE PRZYCHODÓW EWIDENCJONOWANYCH WG STAWEK ZA ROK " + std::string(year), 130));
    out.push_back(rule);
    std::string numbers = PADR("Miesiąc", 9), rates = SPACE(9), labels = SPACE(9);
    // The seven columns are numbered 5 to 11 as they are added, which leaves 12 for the total.
    // Another column would also mean changing the fixed "(12)" and the formula under it.
    int n = 5;
    for (const data::RecordColumn* c : cols) {
        numbers += " " + PADC("(" + std::to_string(n++) + ")", 14);
        rates += " " + PADC(STR(rate_percent(NumVar(c->rate.data())), 6, 2) + " %", 14);
        // The label is cut to 12 characters, so that with its two brackets it fills the 14 of the
        // column exactly.
        labels += " " + PADC("(" + LOWER(LEFT(ALLTRIM(VarStore::global().get(c->label).text()), 12)) + ")", 14);
    }
    numbers += " " + PADC("(12)", 14);
    rates += " " + PADC("Ogółem", 14);
    labels += " " + PADC("(5+6+7+8+9", 14);
    out.push_back(numbers);
    out.push_back(rates);
    out.push_back(labels);
    // The formula of the total is too long for one field and runs on in this row. The 9 + 15 * 7 =
    // 114 blanks skip the month and the seven columns.
    out.push_back(SPACE(9 + 15 * 7) + " " + PADC("+10+11)", 14));
    out.push_back(rule);
    FlatRateMonth sum;
    for (const FlatRateMonth& m : months) {
        std::string line = PADR(LEFT(UPPER(ALLTRIM(m.month.name())), 9), 9);
        for (const data::RecordColumn* c : cols) line += " " + PADL(STR(m.amount(c->total), 12, 2), 14);
        line += " " + PADL(STR(m.total(), 12, 2), 14);
        out.push_back(line);
        // All the amounts are added here, not only those shown, because the grand total is taken
        // from sum.total().
        for (size_t i = 0; i < sum.amounts.size(); ++i) sum.amounts[i] += m.amounts[i];
    }
    out.push_back(rule);
    std::string total = PADR("R A Z E M", 9);
    for (const data::RecordColumn* c : cols) total += " " + PADL(STR(sum.amount(c->total), 12, 2), 14);
    total += " " + PADL(STR(sum.total(), 12, 2), 14);
    out.push_back(total);
    return out;
}

// ---- ROCZNE -----------------------------------------------------------------

Result<YearIncome> year_income(ledger::Books& books) {
    YearIncome y;
    // The stock-taking rows of the first and the last month with ledger rows.
    std::vector<std::pair<Month, Decimal>> opening, closing;
    // The first and last months are known only once all rows have been seen, so stock-taking rows
    // are put aside with their month and chosen afterwards.
    TRYV(each_company_row(books, "OPER", [&](const dbf::Table& t) {
        const Month m = month_of(t);
        if (y.first_month.empty() || m.number() < y.first_month.number()) y.first_month = m;
        if (m.number() > y.last_month.number()) y.last_month = m;
        const Stock s = stock_row(t.text("NUMER"));
        // An ordinary row only widens the range of months. Its amounts are not added here; they
        // come from the SUMA_MC totals below.
        if (s == Stock::None) return;
        // The stock value is the sum of the four cost columns, so it counts whichever of them it
        // was entered in.
        const Decimal sum = t.number("ZAKUP") + t.number("UBOCZNE") + t.number("WYNAGR_G") + t.number("WYDATKI");
        (s == Stock::Opening ? opening : closing).emplace_back(m, sum);
    }));
    // With rows from January to December, only an opening stock in January and a closing stock in
    // December count. A stock-taking in June is left out of both sums, while several in the right
    // month are added together.
    for (const auto& [m, sum] : opening)
        if (m == y.first_month) y.opening += sum;
    for (const auto& [m, sum] : closing)
        if (m == y.last_month) y.closing += sum;
    // The month totals are added for the whole company without regard to first_month and
    // last_month, which limit only the stock figures.
    TRYV(each_company_row(books, "SUMA_MC", [&](const dbf::Table& t) {
        y.revenue += t.number("WYR_TOW") + t.number("USLUGI");
        y.purchases += t.number("ZAKUP");
        y.incidental += t.number("UBOCZNE");
        // Salaries and other costs share one figure, since the printout shows them on a single
        // line.
        y.other += t.number("WYNAGR_G") + t.number("WYDATKI");
    }));
    return y;
}

std::vector<std::string> ROCZNE_TEKST(const YearIncome& y, const CompanyLines& company, std::string_view year) {
    // A caption and its blank are filled with dots to 60 characters, then come 14 for the amount
    // and 4 for the currency: 78 of the 80 columns.
    auto line = [](std::string_view caption, const Decimal& value) {
        return PADR(std::string(caption) + " ", 60, U'.') + money(value, 14) + " zł.";
    };
    std::vector<std::string> out;
    out.push_back(PADC("OBLICZENIE DOCHODU W ROKU PODATKOWYM " + std::string(year), 80));
    out.push_back(PADC(company.name, 80));
    out.push_back(PADC("NIP: " + company.nip, 80));
    out.emplace_back();
    out.push_back(line("1. Przychód (kol.9)", y.revenue));
    out.emplace_back();
    out.push_back("2. Wysokość kosztów uzyskania przychodów poniesionych w roku podatkowym:");
    out.push_back(line("   wartość spisu z natury na poczatek roku podatkowego", y.opening));
    out.push_back("   plus wydatki na zakup towarów handlowych i materiałów");
    out.push_back(line("   (kol.10)", y.purchases));
    out.push_back(line("   plus wydatki na koszty uboczne zakupu (kol.11)", y.incidental));
    // The words plus and minus stand only in the captions. The amounts are printed as they are
    // stored, and costs() applies the signs.
    out.push_back(line("   minus wartość spisu z natury na koniec roku podatkowego", y.closing));
    out.push_back(line("   plus kwota pozostałych wydatków (kol.14)", y.other));
    out.push_back("   plus roczna kwota odpisów amortyzacyjnych srodków trwałych");
    out.push_back(line("   (podatnik nie księgowal rat miesięcznych w kol.14)", y.depreciation));
    out.push_back("   minus kwota wydatków na zakup surowców i materiałów");
    out.push_back(line("   wyłączonych z obrotu", y.materials));
    out.push_back("   minus wartość wynagrodzeń w naturze ujetych w innych");
    out.push_back(line("   kolumnach księgi", y.in_kind));
    // For example, opening 1000, purchases 5000, incidental 200, closing 1500, other 800,
    // depreciation 300, materials 100 and wages in kind 50 give 1000 + 5000 + 200 - 1500 + 800 +
    // 300 - 100 - 50 = 5650.
    out.push_back(line("   Razem koszty uzyskania przychodu", y.costs()));
    out.emplace_back();
    out.push_back("3. Ustalenie dochodu osiągniętego w roku podatkowym:");
    out.push_back(line("   a) przychód (pkt 1)", y.revenue));
    out.push_back(line("   b) minus koszty uzyskania (pkt 2)", y.costs()));
    // This is plain subtraction with no floor at zero, so costs above the revenue show as a
    // negative income. Revenue of 9000 with costs of 5650 gives 3350.
    out.push_back(line("   Dochód (a-b)", y.income()));
    return out;
}

// ---- WYKAZ13 ----------------------------------------------------------------

Result<std::vector<std::string>> WYKAZ13_TEKST(ledger::Books& books, const AuxiliaryRequest& rq) {
    const ChosenColumns& c = rq.columns;
    // The ordinal goes on from the months before the working month.
    int ordinal = rq.first_ordinal - 1;
    TRYV(each_company_row(books, "SUMA_MC", [&](const dbf::Table& t) {
        if (month_of(t).number() < rq.month.number()) ordinal += static_cast<int>(t.number("POZYCJE").to_int());
    }));
    // The chosen amounts are kept apart by origin, so the cost table at the end can show ledger
    // and register side by side.
    struct Sums {
        Decimal sales, other_revenue, purchases, incidental, salaries, other_costs;
    } ledger_sums, register_sums;
    std::vector<std::string> body;
    Decimal total_revenue, total_expense;
    TRYV(each_company_row(books, "OPER", [&](const dbf::Table& t) {
        if (month_of(t) != rq.month) return;
        // Counted before the test for empty columns, so a row that is left out still uses up its
        // number. The printed ordinals can have gaps but stay the same whichever columns are
        // chosen.
        ++ordinal;
        std::string number;
        // Number receives the text to print: a stock-taking row loses its marker and other rows
        // keep their trimmed number.
        const bool stock = stock_row(t.text("NUMER"), &number) != Stock::None;
        // A column that was not chosen counts as zero from here on, which keeps it out of the row,
        // its mark and every sum.
        const Decimal s = c.sales ? t.number("WYR_TOW") : Decimal();
        const Decimal o = c.other_revenue ? t.number("USLUGI") : Decimal();
        const Decimal z = c.purchases ? t.number("ZAKUP") : Decimal();
        const Decimal u = c.incidental ? t.number("UBOCZNE") : Decimal();
        const Decimal w = c.salaries ? t.number("WYNAGR_G") : Decimal();
        const Decimal k = c.other_costs ? t.number("WYDATKI") : Decimal();
        // A row with nothing in the chosen columns is not printed. The others may still show a
        // blank on one side.
        if (s.is_zero() && o.is_zero() && z.is_zero() && u.is_zero() && w.is_zero() && k.is_zero()) return;
        const Decimal revenue = s + o, expense = z + u + w + k;
        // There is room for one letter only, so other revenue takes precedence over sales when a
        // row has both.
        const std::string revenue_mark = !o.is_zero() ? "i" : !s.is_zero() ? "s" : " ";
        std::string expense_mark = " ";
        // The last non-zero column decides the letter. A row with purchases of 100 and other costs
        // of 20 prints 120 with the mark "k", though the sums below still keep the two apart.
        if (!z.is_zero()) expense_mark = "z";
        if (!u.is_zero()) expense_mark = "u";
        if (!w.is_zero()) expense_mark = "w";
        if (!k.is_zero()) expense_mark = "k";
        // Texts are cut and then padded to the width of their cells. An amount takes 13 characters
        // and its mark the 14th, to match the frame.
        body.push_back("│" + PADC(std::to_string(ordinal), 5) + "│" + PADL(ALLTRIM(t.text("DZIEN")), 2) + "│" +
                       PADR(LEFT(number, 10), 10) + "│" + PADR(LEFT(ALLTRIM(t.text("NAZWA")), 26), 26) + "│" +
                       money_or_blank(revenue, 13) + (revenue.is_zero() ? " " : revenue_mark) + "│" +
                       money_or_blank(expense, 13) + (expense.is_zero() ? " " : expense_mark) + "│");
        // Stock-taking rows are shown in the table but go into neither the totals nor the sums by
        // column.
        if (stock) return;
        total_revenue += revenue;
        total_expense += expense;
        // Purchase-register summary rows count as register rows.
        Sums& into = ALLTRIM(t.text("NUMER")).rfind("RZ-", 0) == 0 ? register_sums : ledger_sums;
        // A number beginning with "RZ-" sends the row to the register sums, and any other to the
        // ledger sums. Each amount goes into just one of the two.
        into.sales += s;
        into.other_revenue += o;
        into.purchases += z;
        into.incidental += u;
        into.salaries += w;
        into.other_costs += k;
    }));
    // Without a printed row there is no heading either, and the caller gets an empty list. A month
    // with only stock-taking rows does print, with zero totals.
    if (body.empty()) return std::vector<std::string>{};
    std::vector<std::string> out;
    const Date today = rq.now.date();
    out.push_back(" Zestawienie pomocnicze za " + UPPER(ALLTRIM(rq.month.name())) + "." + std::to_string(rq.year) +
                  " Sporządz.dnia-" + today.dtoc() + " godz-" + STRZERO(Decimal(rq.now.hour()), 2) + ":" +
                  STRZERO(Decimal(rq.now.minute()), 2));
    out.push_back(" FIRMA: " + ALLTRIM(rq.symbol));
    out.push_back("┌─────┬──┬──────────┬──────────────────────────┬──────────────┬──────────────┐");
    out.push_back("│ Lp  │Nr│    Nr    │        Kontrahent        │   Przychód   │   Rozchód    │");
    out.push_back("│     │dn│  dowodu  │                          │              │              │");
    out.push_back("├─────┼──┼──────────┼──────────────────────────┼──────────────┼──────────────┤");
    for (std::string& l : body) out.push_back(std::move(l));
    out.push_back("├─────┴──┴──────────┴──────────────────────────┼──────────────┼──────────────┤");
    // The blank after each amount takes the place of the mark, so the totals line up with the rows
    // above.
    out.push_back("│" + PADR(" R A Z E M", 45) + "│" + money(total_revenue, 13) + " │" + money(total_expense, 13) +
                  " │");
    out.push_back("└─────────────────────────────────────────────┴──────────────┴──────────────┘");
    out.emplace_back();
    if (c.any_revenue()) {
        if (c.sales)
            out.push_back(PADR("s - sprzedaż towarów i usług (kol. 7)", 40) +
                          money(ledger_sums.sales + register_sums.sales, 14));
        if (c.other_revenue)
            out.push_back(PADR("i - inne przychody           (kol. 8)", 40) +
                          money(ledger_sums.other_revenue + register_sums.other_revenue, 14));
        // Sums of columns that were not chosen are zero, so this equals the lines printed above it
        // and also total_revenue in the table.
        out.push_back(PADR("PRZYCHODY", 40) + money(ledger_sums.sales + register_sums.sales +
                                                        ledger_sums.other_revenue + register_sums.other_revenue,
                                                    14));
        out.emplace_back();
    }
    if (c.any_expense()) {
        out.push_back(SPACE(38) + "        KSIĘGA       REJESTR         RAZEM");
        // The caption takes 38 characters and the three amounts 14 each, 80 in all. The heading
        // above is spaced to the same widths.
        auto three = [&](std::string_view caption, const Decimal& l, const Decimal& r) {
            out.push_back(PADR(caption, 38) + money(l, 14) + money(r, 14) + money(l + r, 14));
        };
        if (c.purchases) three("z - zakup towarów i materiał.(kol.10)", ledger_sums.purchases, register_sums.purchases);
        if (c.incidental)
            three("u - uboczne koszty zakupu    (kol.11)", ledger_sums.incidental, register_sums.incidental);
        if (c.salaries) three("w - wynagrodzenia            (kol.12)", ledger_sums.salaries, register_sums.salaries);
        if (c.other_costs)
            three("k - koszty pozostałe         (kol.13)", ledger_sums.other_costs, register_sums.other_costs);
        // Every counted row went into one of the two sums, so l + r in the last column equals
        // total_expense from the table.
        const Decimal l =
            ledger_sums.purchases + ledger_sums.incidental + ledger_sums.salaries + ledger_sums.other_costs;
        const Decimal r =
            register_sums.purchases + register_sums.incidental + register_sums.salaries + register_sums.other_costs;
        three("ROZCHODY", l, r);
        out.emplace_back();
    }
    out.push_back(user_line(rq.user_label));
    return out;
}

}  // namespace tvx::books
