// The flat-rate record's printouts and the JPK_EWP hand-over, without a screen.
#include "ledger/record_printouts.h"

#include <map>

#include "base/codec.h"
#include "base/helpers.h"
#include "base/xbase.h"
#include "ledger/errors.h"
#include "xlsx/xlsx.h"

namespace tvx::ledger {

namespace {

using data::kRecordPageColumns;

// Slices the YYYYMMDD text of DTOS, so "20240305" becomes "2024-03-05". The empty date leaves
// before the slicing and gives "", which the printouts show as an empty cell.
std::string xml_date(const Date& d) {
    if (d.empty()) return {};
    const std::string s = DTOS(d);
    return s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2);
}

// Trimmed because the name is joined into headings and a file name, where padding would show.
std::string month_name(Month month) { return ALLTRIM(month.name()); }

// Puts the table's name in front of the lower-level message and files the whole under kErrOpen, so
// a failed printout tells which table stopped it.
Error unreadable(std::string_view table, const Error& why) {
    return error(kErrOpen, "Nie można odczytać zbioru " + std::string(table) + ": " + why.message);
}

// A row's stored number as the printouts show it: the sort character of a
// stock-taking row becomes a blank.
std::string printed_number(std::string_view stored) {
    // The blank in front means that a later test for "REM-P" or "REM-K" must search inside the
    // text, as row() does, and not compare from its start.
    if (has_sort_character(stored)) return " " + RTRIM(shown_number(stored));
    return RTRIM(stored);
}

}  // namespace

// Trims trailing blanks only. House 5 with flat 2 ends in "5/2"; without a flat the line ends in
// "5" and one blank.
std::string RecordCompany::line() const {
    return RTRIM(NAZWA) + " " + RTRIM(MIEJSC) + " ul." + RTRIM(ULICA) + " " + RTRIM(NR_DOMU) +
           (RTRIM(NR_MIESZK).empty() ? std::string(" ") : "/" + RTRIM(NR_MIESZK));
}

void saft_company_keys(Record& data, const RecordCompany& company) {
    data.set("NIP", Value(ALLTRIM(company.NIP)));
    // Without an office code the key is not set at all, so `data` holds no empty "KodUrzedu" from
    // here.
    if (!ALLTRIM(company.KODURZEDU).empty()) data.set("KodUrzedu", Value(ALLTRIM(company.KODURZEDU)));
    data.set("PelnaNazwa", Value(ALLTRIM(company.NAZWA)));
    data.set("Wojewodztwo", Value(ALLTRIM(company.PARAM_WOJ)));
    data.set("Powiat", Value(ALLTRIM(company.PARAM_POW)));
    data.set("Gmina", Value(ALLTRIM(company.GMINA)));
    data.set("Ulica", Value(ALLTRIM(company.ULICA)));
    data.set("NrDomu", Value(ALLTRIM(company.NR_DOMU)));
    data.set("NrLokalu", Value(ALLTRIM(company.NR_MIESZK)));
    data.set("Miejscowosc", Value(ALLTRIM(company.MIEJSC)));
    data.set("KodPocztowy", Value(ALLTRIM(company.KOD_P)));
    data.set("Poczta", Value(ALLTRIM(company.POCZTA)));
    data.set("NazwaSkr", Value(ALLTRIM(company.NAZWA_SKR)));
}

// Takes IDENT_FIR as the record number in FIRMA and copies that row's texts, so the result stays
// good after the table moves on. FIRMA, and URZEDY when it is read, are left on the rows used
// here: their earlier positions are not put back.
Result<RecordCompany> record_company(Books& books) {
    auto firma = books.table("FIRMA");
    if (!firma.ok()) return unreadable("FIRMA", firma.error());
    dbf::Table& f = **firma;
    // Text without a number gives 0, which the range test refuses, as record numbers begin at 1.
    const auto recno = static_cast<uint32_t>(VAL(books.context().IDENT_FIR).to_int());
    if (recno < 1 || recno > f.reccount() || !f.go_to(recno).ok())
        return error(kErrOpen, "Brak firmy " + ALLTRIM(books.context().IDENT_FIR) + " w zbiorze FIRMA");
    RecordCompany c;
    c.NAZWA = f.text("NAZWA");
    c.NAZWA_SKR = f.text("NAZWA_SKR");
    c.MIEJSC = f.text("MIEJSC");
    c.ULICA = f.text("ULICA");
    c.NR_DOMU = f.text("NR_DOMU");
    c.NR_MIESZK = f.text("NR_MIESZK");
    c.KOD_P = f.text("KOD_P");
    c.POCZTA = f.text("POCZTA");
    c.GMINA = f.text("GMINA");
    c.PARAM_WOJ = f.text("PARAM_WOJ");
    c.PARAM_POW = f.text("PARAM_POW");
    c.NIP = f.text("NIP");
    const int64_t office = f.number("SKARB").to_int();
    // SKARB is a record number in URZEDY, with 0 for no office. A number beyond the end of that
    // table leaves KODURZEDU empty and the company is still returned, while a table that cannot be
    // opened is an error.
    if (office > 0) {
        auto urzedy = books.table("URZEDY");
        if (!urzedy.ok()) return unreadable("URZEDY", urzedy.error());
        if (static_cast<uint64_t>(office) <= (*urzedy)->reccount() &&
            (*urzedy)->go_to(static_cast<uint32_t>(office)).ok())
            c.KODURZEDU = (*urzedy)->text("KODURZEDU");
    }
    return c;
}

// Walks the rows under the key "+" + company + month and turns each into a record. The headings
// and rates are added after the walk, when at least one row was found. EWID returns to the row it
// stood on, so a caller browsing it keeps its place.
Result<std::optional<Record>> EWID_DR16LICZ(Books& books, const RecordRates& rates) {
    const RecordCompany company = TRY(record_company(books));
    auto opened = books.table("EWID");
    if (!opened.ok()) return unreadable("EWID", opened.error());
    dbf::Table& t = **opened;
    const Context& ctx = books.context();
    const int year = static_cast<int>(VAL(ctx.PARAM_ROK).to_int());
    const Month month = ctx.MIESIAC;
    const std::string prefix = "+" + ctx.IDENT_FIR + month.key();
    // Made before the walk, because next() counts on from the start of the month and must be
    // called once for each row, in the order of the walk.
    BookOrdinals ordinals = TRY(BookOrdinals::of(books));
    const uint32_t here = t.recno();
    List rows;
    TRYV(dbf::for_each_row(t, prefix, [&](dbf::Table&) {
        Record r;
        const std::string stored = t.get("NUMER").text();
        // The mark is looked for anywhere in the stored number, since a sort character may stand
        // before it.
        const bool stock = stored.find("REM-P") != std::string::npos || stored.find("REM-K") != std::string::npos;
        r.set("k1", Value(ordinals.next(t.number("LP"), month)));
        // A day that makes no date in the working month, such as 31 in April, gives an empty k2
        // and does not stop the walk.
        const auto entry = Date::from_ymd(year, month.number(), static_cast<int>(VAL(t.text("DZIEN")).to_int()));
        r.set("k2", Value(entry ? xml_date(*entry) : std::string()));
        r.set("k3", Value(xml_date(t.date("DATAPRZY"))));
        r.set("k4", Value(printed_number(stored)));
        Decimal sum;
        // Amounts are copied and added for stock-taking rows too; what keeps those out of the
        // revenue is the choice made for k14 after the loop. For example 100.00 in k5 and 50.00 in
        // k6 give a k14 of 150.00, or 0 on a stock-taking row.
        for (const data::RecordColumn& c : kRecordPageColumns) {
            r.set(std::string(c.key), Value(t.number(c.field)));
            sum += t.number(c.field);
        }
        // On a stock-taking row k5 to k13 keep their amounts, but k14 is 0. The copies under the
        // stock keys work the other way round: they are filled on stock-taking rows and 0 on the
        // others, so subtracting them from the columns leaves the revenue.
        r.set("k14", Value(stock ? Decimal() : sum));
        r.set("k15", Value(ALLTRIM(t.text("UWAGI"))));
        for (const data::RecordColumn& c : kRecordPageColumns)
            r.set(std::string(c.stock_key), Value(stock ? Decimal() : t.number(c.field)));
        rows.emplace_back(std::move(r));
    }));
    // A position past the last record is not restored, as there is no row to go back to.
    if (here <= t.reccount()) (void)t.go_to(here);
    if (rows.empty()) return std::optional<Record>();
    Record data;
    data.set("miesiac", Value(UPPER(month_name(month))));
    data.set("rok", Value(ctx.PARAM_ROK));
    data.set("firma", Value(company.line()));
    // Rates are fractions, so 0.17 is stored as 17.00. The loop relies on the first nine rates
    // having the order of kRecordPageColumns; the tenth rate, that of RYK08, has no page column
    // and is left out.
    for (size_t i = 0; i < 9; ++i)
        data.set("staw_" + std::string(kRecordPageColumns[i].setting),
                 Value((rates[i].rate * Decimal(100)).rescale(2)));
    for (size_t i = 0; i < 9; ++i) {
        // "ry20" -> "ory20", "rk09" -> "ork09", "uslu" -> "ouslu".
        data.set("staw_o" + std::string(kRecordPageColumns[i].setting), Value(ALLTRIM(rates[i].label)));
    }
    data.set("pozycje", Value(std::move(rows)));
    return std::optional<Record>(std::move(data));
}

// Adds up the row counts (POZYCJE) of SUMA_MC to learn where each month begins. With LICZBA 1, 12
// rows in January and 7 in February, the values before January, February and March are 0, 12 and
// 19. Numbering by month puts 0 before each of them. Index 0 of the array is not used for a month.
Result<BookOrdinals> BookOrdinals::of(Books& books) {
    auto firma = books.table("FIRMA");
    if (!firma.ok()) return unreadable("FIRMA", firma.error());
    dbf::Table& f = **firma;
    // A company without its row numbers as a posting would: from 1, by year.
    Decimal first(1);
    bool monthly = false;
    const auto recno = static_cast<uint32_t>(VAL(books.context().IDENT_FIR).to_int());
    // An identifier outside FIRMA is no error here: the defaults set above stay in force.
    if (recno >= 1 && recno <= f.reccount()) {
        TRYV(f.go_to(recno));
        if (f.number("LICZBA") > Decimal(0)) first = f.number("LICZBA");
        monthly = ALLTRIM(f.text("RODZNRKS")) == "M";
    }
    auto opened = books.table("SUMA_MC");
    if (!opened.ok()) return unreadable("SUMA_MC", opened.error());
    dbf::Table& sm = **opened;
    const uint32_t here = sm.recno();
    BookOrdinals o;
    // One less than the first ordinal, because next() adds 1 before it answers: LICZBA 50 is kept
    // as 49 and the first row gets 50.
    int64_t n = first.to_int() - 1;
    for (int m = 1; m <= 12; ++m) {
        o.m_before[static_cast<size_t>(m)] = monthly ? 0 : n;
        // A month without a totals row adds nothing, so the following month begins at the same
        // number.
        TRYV(sm.seek("+" + books.context().IDENT_FIR + STR(Decimal(m), 2)));
        if (sm.found()) n += sm.number("POZYCJE").to_int();
    }
    // SUMA_MC returns to the caller's row; FIRMA stays on the company's row.
    if (here <= sm.reccount()) (void)sm.go_to(here);
    return o;
}

// The counter advances for rows with a stored ordinal as well, so that a later row without one
// still gets its place in the book: stored 0, 8, 0 from the start of a year give 1, 8, 3. A new
// month reloads the counter from m_before, so rows must come grouped by month; going back to an
// earlier month would number it from its beginning again. An empty month leaves the counter
// running.
Decimal BookOrdinals::next(const Decimal& stored, Month month) {
    if (month != m_month && !month.empty()) {
        m_month = month;
        m_last = m_before[static_cast<size_t>(month.number())];
    }
    ++m_last;
    return stored > Decimal(0) ? stored : Decimal(m_last);
}

// ---------------------------------------------------------------- the text printout

namespace {

// The frame widths add up to this: on the left 125 characters of cells and five frame signs, on
// the right 127 and three. A change to one cell must be made up in another, in all the lines that
// draw it.
constexpr int kHalf = 130;

// The picture is 14 characters wide, so five amounts fill the 70-wide cell and four the 56-wide
// one. The Z function prints a zero as blanks of the same width, which keeps the frame straight.
std::string amount(const Decimal& d) { return TRANSFORM(d, "@ZE 999 999 999.99"); }
// Gives "2024.03.05" for "2024-03-05", and ten blanks for an empty date so that the cell keeps its
// width.
std::string dotted(std::string_view xml) {
    std::string s(xml);
    for (char& c : s)
        if (c == '-') c = '.';
    return PADR(s, 10);
}
// A frame line over cells of these widths: `mid` between them, `right` after the last.
std::string rule(std::string_view mid, std::string_view right, std::initializer_list<int> widths) {
    std::string s;
    size_t i = 0;
    for (int w : widths) {
        s += REPLICATE("─", w);
        // The count goes up before the comparison, so it is the number of cells drawn so far and
        // `right` follows the last of them.
        s += ++i < widths.size() ? std::string(mid) : std::string(right);
    }
    return s;
}

// The total has a place of its own at index 9, so adding two sets index by index keeps columns and
// total in step.
struct Sums {
    std::array<Decimal, 10> a{};  // the nine columns and the total
    void add(const Sums& o) {
        for (size_t i = 0; i < a.size(); ++i) a[i] += o.a[i];
    }
};

// Builds the printout in one pass: build() drives head(), row() and foot(), which hand the sums on
// through m_page_sums and m_carried. The data, company and rates are held by reference and must
// outlive the object. The lines are moved out at the end and the carried sums are not reset, so
// one object serves one build().
class TextPrintout {
public:
    // A page length below 1 is raised to 1. With 0 the comparison in build() would not match after
    // the first row, and the whole month would run on as one page.
    TextPrintout(const Record& data, const RecordCompany& company, const RecordRates& rates, int page_rows,
                 std::string_view user)
        : m_data(data), m_company(company), m_rates(rates), m_page_rows(std::max(1, page_rows)), m_user(user) {}

    RecordText build() {
        const List& rows = m_data.get("pozycje").list();
        size_t on_page = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            // The head waits for a row to print, so a month that ends on a full page is not
            // followed by an empty one, and an empty list gives no lines.
            if (on_page == 0) head();
            row(rows[i].record());
            ++on_page;
            // The last row closes its page even when the page is not full. With 40 rows to a page,
            // 100 rows get a foot after 40, 80 and 100, and the third carries the month's sum.
            if (on_page == static_cast<size_t>(m_page_rows) || i + 1 == rows.size()) {
                foot(i + 1 == rows.size());
                on_page = 0;
            }
        }
        return std::move(m_out);
    }

private:
    // PADR cuts as well as pads, so an overlong left half cannot push the right half out of its
    // place.
    void put(std::string left, std::string right) { m_out.lines.push_back(PADR(left, kHalf) + PADR(right, kHalf)); }

    // Each cell is a blank and 13 characters, the same 14 as an amount, so headings stand over
    // their columns. The label is cut to 9 characters to fit with its brackets; a rate of 0.085 is
    // shown as 8.50%.
    std::string rate_cell(size_t column, bool label) const {
        const RateColumn& c = m_rates[column];
        const std::string text = label ? "(" + LOWER(LEFT(c.label, 9)) + ")" : STR(c.rate * Decimal(100), 5, 2) + "%";
        return " " + PADC(text, 13);
    }
    // The end is excluded: cells(0, 5) draws the first five rates, those of printed columns 5 to
    // 9.
    std::string cells(size_t from, size_t to, bool label) const {
        std::string s;
        for (size_t c = from; c < to; ++c) s += rate_cell(c, label);
        return s;
    }
    // The end is included, unlike in cells(), because the arguments are the printed column numbers
    // themselves.
    std::string numbers(int from, int to) const {
        std::string s;
        for (int c = from; c <= to; ++c) s += " " + PADC("(" + std::to_string(c) + ")", 13);
        return s;
    }

    void head() {
        // Noted before the page's first line is put, so it is the index of the title line.
        m_out.page_starts.push_back(m_out.lines.size());
        ++m_page;
        const std::string title = PADR(UPPER(m_data.get("miesiac").text()) + " " + m_data.get("rok").text(), 22) +
                                  PADR(LEFT(m_company.NAZWA, 70), 70);
        // The month and year take 22 characters and the name 70, which leaves the rest of the half
        // for the page number, set against its right edge.
        const std::string page = PADL("str." + std::to_string(m_page), kHalf - 92);
        put(title + page, title + page);
        std::string address = RTRIM(m_company.KOD_P) + " " + RTRIM(m_company.MIEJSC) + " ul." + RTRIM(m_company.ULICA) +
                              " " + RTRIM(m_company.NR_DOMU) +
                              (RTRIM(m_company.NR_MIESZK).empty() ? "" : "/" + RTRIM(m_company.NR_MIESZK));
        put(address, address);
        // The remarks column is open on the right, so the right half ends its frame with "" where
        // the left half has a corner.
        put(rule("┬", "┐", {5, 10, 10, 30, 70}), rule("┬", "", {5, 56, 14, 52}));
        put(" Lp. │" + PADC("DATA", 10) + "│" + PADC("Data", 10) + "│" + PADC("Nr dowodu", 30) + "│" +
                PADC("Kwota przychodu opodatkowana wg stawki", 70) + "│",
            " Lp. │" + PADC("Kwota przychodu opodatkowana wg stawki", 56) + "│" + PADC("Ogółem", 14) + "│" +
                PADC("Uwagi", 52));
        put("     │" + PADC("wpisu", 10) + "│" + PADC("uzyskania", 10) + "│" + PADC("stanowiącego", 30) + "│" +
                cells(0, 5, false) + "│",
            "     │" + cells(5, 9, false) + "│" + PADC("przychód", 14) + "│");
        put("     │" + SPACE(10) + "│" + PADC("przychodu", 10) + "│" + PADC("podstawę wpisu", 30) + "│" +
                cells(0, 5, true) + "│",
            "     │" + cells(5, 9, true) + "│" + SPACE(14) + "│");
        put(rule("┼", "┤", {5, 10, 10, 30, 70}), rule("┼", "", {5, 56, 14, 52}));
        put(PADC("(1)", 5) + "│" + PADC("(2)", 10) + "│" + PADC("(3)", 10) + "│" + PADC("(4)", 30) + "│" +
                numbers(5, 9) + "│",
            PADC("(1)", 5) + "│" + numbers(10, 13) + "│" + " " + PADC("(14)", 13) + "│" + PADC("(15)", 52));
        put(rule("┼", "┤", {5, 10, 10, 30, 70}), rule("┼", "", {5, 56, 14, 52}));
        // The page's sums start again with each head, while m_carried stays as the previous foot()
        // left it.
        m_page_sums = Sums{};
    }

    void row(const Record& r) {
        static constexpr std::string_view kKeys[9] = {"k5", "k6", "k7", "k8", "k9", "k10", "k11", "k12", "k13"};
        const std::string& number = r.get("k4").text();
        // The record has no field that marks stock-taking, so the row is recognised again by its
        // printed number.
        const bool stock = number.find("REM-P") != std::string::npos || number.find("REM-K") != std::string::npos;
        Sums s;
        std::string left_amounts, right_amounts;
        for (size_t i = 0; i < 9; ++i) {
            const Decimal v = r.get(kKeys[i]).number();
            (i < 5 ? left_amounts : right_amounts) += amount(v);
            s.a[i] = v;
            s.a[9] += v;
        }
        // The row's own number, as the graphic forms and JPK_EWP carry it.
        const std::string lp = STR(r.get("k1").number(), 5);
        // Both halves begin with the ordinal, so the two parts of a row can be matched when they
        // lie apart. The number is cut to 30 characters and the remarks to 52, to fit their cells.
        put(lp + "│" + dotted(r.get("k2").text()) + "│" + dotted(r.get("k3").text()) + "│" +
                PADR(LEFT(r.get("k4").text(), 30), 30) + "│" + left_amounts + "│",
            lp + "│" + right_amounts + "│" + amount(stock ? Decimal() : s.a[9]) + "│" +
                PADR(LEFT(r.get("k15").text(), 52), 52));
        // Leaving the row out here keeps it out of the carried and month sums too, since these are
        // built from the page's sums.
        if (!stock) m_page_sums.add(s);
    }

    // The label is set against the right edge of 58 characters, the width of the first four cells
    // with the three frame signs between them (5 + 10 + 10 + 30 + 3).
    void sums_line(std::string_view label, const Sums& s) {
        std::string left, right;
        for (size_t i = 0; i < 9; ++i) (i < 5 ? left : right) += amount(s.a[i]);
        put(PADL(label, 58) + "│" + left + "│", SPACE(5) + "│" + right + "│" + amount(s.a[9]) + "│" + PADR(label, 52));
    }

    // The running sum is what was carried in plus this page. With 1000.00 carried and 250.00 on
    // the page, the third line shows 1250.00, and that is what the next page shows as carried.
    void foot(bool last) {
        put(rule("┴", "┤", {5, 10, 10, 30, 70}), rule("┴", "", {5, 56, 14, 52}));
        Sums running = m_carried;
        running.add(m_page_sums);
        sums_line("Podsumowanie strony", m_page_sums);
        sums_line("Przeniesienie z poprzedniej strony", m_carried);
        sums_line(last ? "Suma przychodow za miesiac  " : "Suma strony do przeniesienia", running);
        if (last) {
            const std::string when = m_data.get("miesiac").text() + " " + m_data.get("rok").text();
            put(PADL(when, 58), SPACE(5) + "│" + SPACE(56) + "│" + SPACE(14) + "│" + when);
        }
        // Moved on after the three lines are printed, because the second of them must still show
        // the sum from the earlier pages.
        m_carried = running;
        put("", "");
        put(PADC("Użytkownik programu komputerowego", kHalf), PADC("Użytkownik programu komputerowego", kHalf));
        put(PADC(m_user, kHalf), PADC(m_user, kHalf));
    }

    const Record& m_data;
    const RecordCompany& m_company;
    const RecordRates& m_rates;
    int m_page_rows;
    std::string m_user;
    RecordText m_out;
    int m_page = 0;
    Sums m_page_sums, m_carried;
};

}  // namespace

// The TextPrintout lives for this one expression, so the references it keeps to the arguments stay
// valid throughout.
RecordText EWID_DR_LINES(const Record& data, const RecordCompany& company, const RecordRates& rates, int page_rows,
                         std::string_view user) {
    return TextPrintout(data, company, rates, page_rows, user).build();
}

// Works on its own copy of the data, so the caller's record can still go to the other printouts
// unchanged.
Record ewid_graphic_data(Record data, const RecordRates& rates, std::string_view user) {
    data.set("uzytkownik", Value(std::string(user)));
    for (size_t i = 0; i < 9; ++i) {
        // The first rate belongs to printed column 5, hence the offset: rates[0] is stored as
        // "k5st" and "k5op".
        const std::string n = std::to_string(i + 5);
        data.set("k" + n + "st", Value((rates[i].rate * Decimal(100)).rescale(2)));
        data.set("k" + n + "op", Value(rates[i].label));
    }
    for (int c = 7; c <= 16; ++c) {
        data.set("FP" + std::to_string(c), Value(Decimal()));
        data.set("FS" + std::to_string(c), Value(Decimal()));
    }
    return data;
}

// ---------------------------------------------------------------- the spreadsheet

Status EWID_ARKUSZ(const Record& data, const RecordRates& rates, const std::filesystem::path& file) {
    xlsx::TsWorkbook book;
    xlsx::TsWorksheet sheet = book.AddWorksheet("Ewidencja przychodów");
    static constexpr double kWidths[16] = {5, 10, 10, 25, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 25};
    for (uint16_t c = 0; c < 16; ++c) sheet.WriteColWidth(c, kWidths[c], 0);
    sheet.WriteText(0, 0, data.get("firma").text());
    sheet.WriteText(1, 0, "Miesiąc: " + data.get("miesiac").text() + " " + data.get("rok").text());
    // Runs on through all the headings: four fixed ones, nine rates, the total and the remarks
    // take columns 0 to 14. The rows below use fixed numbers that must agree with this: amounts
    // from 4, the total in 13, remarks in 14.
    uint16_t col = 0;
    for (std::string_view h : {"L.p.", "Data wpisu", "Data uzyskania przychodu", "Nr dowodu"})
        sheet.WriteText(3, col++, h);
    for (size_t i = 0; i < 9; ++i)
        sheet.WriteText(
            3, col++,
            "Przychody op. st. " + NUMTOSTR(rates[i].rate * Decimal(100)) + "% (" + ALLTRIM(rates[i].label) + ")");
    sheet.WriteText(3, col++, "Ogółem przychody");
    sheet.WriteText(3, col++, "Uwagi");
    uint32_t row = 4;
    for (const Value& v : data.get("pozycje").list()) {
        const Record& r = v.record();
        sheet.WriteNumber(row, 0, r.get("k1").number());
        sheet.WriteText(row, 1, r.get("k2").text());
        sheet.WriteText(row, 2, r.get("k3").text());
        sheet.WriteText(row, 3, r.get("k4").text());
        // A zero leaves the cell empty. A stock-taking row therefore shows its amounts but no
        // total, as its k14 is 0.
        for (size_t i = 0; i < 9; ++i)
            if (const Decimal a = r.get(kRecordPageColumns[i].key).number(); !a.is_zero())
                sheet.WriteCurrency(row, static_cast<uint16_t>(4 + i), a);
        if (const Decimal t = r.get("k14").number(); !t.is_zero()) sheet.WriteCurrency(row, 13, t);
        sheet.WriteText(row, 14, r.get("k15").text());
        ++row;
    }
    return book.WriteToFile(file);
}

// ---------------------------------------------------------------- JPK_EWP

Result<List> EWP_KOLUMNY(const Record& data, const RecordRates& rates, const Decimal& ryk08_in_month) {
    // The rates of K_5 ... K_13, in tenths of a percent.
    static constexpr int kJpkRates[9] = {170, 150, 140, 125, 120, 100, 85, 55, 30};
    // Rates are compared as whole tenths of a percent, so 0.085 becomes 85 and meets the table
    // exactly. Further digits are cut off, not rounded.
    auto tenths = [](const Decimal& rate) { return (rate * Decimal(1000)).trunc(0).to_int(); };
    auto percent = [](const Decimal& rate) { return NUMTOSTR(rate * Decimal(100)) + " %"; };
    // Tested before the columns, so an RYK08 amount is reported first even if a column is at fault
    // too.
    if (!ryk08_in_month.is_zero())
        return error(kErrInvalid, "Przychody według stawki " + percent(rates[9].rate) +
                                      " (poza kolumnami 5-13) nie mają kolumny w pliku JPK_EWP (3)");
    // One non-zero amount in the month makes a column used. Stock-taking rows count as well, since
    // their k5 to k13 are filled.
    std::array<bool, 9> used{};
    for (const Value& v : data.get("pozycje").list())
        for (size_t i = 0; i < 9; ++i)
            if (!v.record().get(kRecordPageColumns[i].key).number().is_zero()) used[i] = true;
    // Indexed by the column of the file, not of the record; a place that no rate claims keeps its
    // "".
    List out(9, Value(std::string()));
    for (size_t i = 0; i < 9; ++i) {
        const int64_t r = tenths(rates[i].rate);
        int slot = -1;
        for (int j = 0; j < 9; ++j)
            if (kJpkRates[j] == r) slot = j;
        // Two record columns with one rate would claim the same place in `out`, and the later
        // would overwrite the earlier. RYK08's rate is not compared.
        bool shared = false;
        for (size_t k = 0; k < 9; ++k)
            if (k != i && tenths(rates[k].rate) == r) shared = true;
        const std::string column = "(" + std::to_string(i + 5) + ")";
        if (slot < 0 || shared) {
            // A column without amounts may have an unknown or repeated rate: it is passed over. A
            // used column is refused even when the one sharing its rate is unused.
            if (!used[i]) continue;
            return error(kErrInvalid, "Kolumna " + column + " ze stawką " + percent(rates[i].rate) +
                                          (slot < 0 ? " nie ma odpowiednika w pliku JPK_EWP (3)"
                                                    : " ma stawkę innej kolumny ewidencji"));
        }
        // If the third record column, k7, has the rate 0.17, its slot is 0 and out[0] becomes
        // "k7".
        out[static_cast<size_t>(slot)] = Value(std::string(kRecordPageColumns[i].key));
    }
    return out;
}

// Expects `data` as EWID_DR16LICZ returns it. "rok" and "miesiac", there the texts of the
// headings, are overwritten with numbers, so the printouts should be given the original record and
// not this result.
Result<Record> EWP_DANE(Books& books, Record data, const RecordCompany& company, const RecordRates& rates,
                        bool correction, std::string_view created) {
    const Context& ctx = books.context();
    const int year = static_cast<int>(VAL(ctx.PARAM_ROK).to_int());
    const int month = books.context().MIESIAC.number();
    // RYK08 is no part of the month's data: its amounts are read here.
    Decimal ryk08;
    {
        auto opened = books.table("EWID");
        if (!opened.ok()) return unreadable("EWID", opened.error());
        dbf::Table& t = **opened;
        const uint32_t here = t.recno();
        TRYV(dbf::for_each_row(t, "+" + ctx.IDENT_FIR + ctx.MIESIAC.key(),
                               [&](dbf::Table&) { ryk08 += t.number("RYK08"); }));
        if (here <= t.reccount()) (void)t.go_to(here);
    }
    // The columns are settled before the keys are set, so a rate that does not fit ends the work
    // here.
    List kolumny = TRY(EWP_KOLUMNY(data, rates, ryk08));
    const auto first = Date::from_ymd(year, month, 1);
    // The last day follows the calendar: February 2024 ends on the 29th.
    const auto last = Date::from_ymd(year, month, Date::days_in_month(year, month));
    data.set("DataWytworzeniaJPK", Value(std::string(created)));
    // A year and month that make no date give empty dates here, not an error.
    data.set("DataOd", Value(first ? *first : Date()));
    data.set("DataDo", Value(last ? *last : Date()));
    data.set("CelZlozenia", Value(correction ? "2" : "1"));
    saft_company_keys(data, company);
    data.set("rok", Value(Decimal(year)));
    data.set("miesiac", Value(Decimal(month)));
    Decimal sum;
    // Stock-taking rows have a k14 of 0, so they add nothing to this sum although the row count
    // below includes them.
    for (const Value& v : data.get("pozycje").list()) sum += v.record().get("k14").number();
    data.set("LiczbaWierszy", Value(Decimal(static_cast<int64_t>(data.get("pozycje").list().size()))));
    data.set("SumaPrzychodow", Value(sum));
    data.set("kolumny", Value(std::move(kolumny)));
    return data;
}

// The year and the month's name are joined on after NORMALIZUJNAZWE has run, so they go into the
// file name as they are.
std::string ewp_file_name(const RecordCompany& company, std::string_view year, Month month) {
    return NORMALIZUJNAZWE("JPK_EWP_" + ALLTRIM(company.NAZWA_SKR)) + "_" + std::string(year) + "_" + month_name(month);
}

}  // namespace tvx::ledger
