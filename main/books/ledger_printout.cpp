// The ledger printout's data, its SAF-T values and its spreadsheet, without
// a screen.
#include "books/ledger_printout.h"

#include "base/codec.h"
#include "base/helpers.h"
#include "base/xbase.h"
#include "data/book_columns.h"
#include "ledger/errors.h"
#include "ledger/ledger.h"
#include "xlsx/xlsx.h"

namespace tvx::books {

namespace {

// Puts the table's name in front of the cause's own message, so the user sees both which table
// failed and why.
Error unreadable(std::string_view table, const Error& why) {
    return ledger::error(ledger::kErrOpen, "Nie można odczytać zbioru " + std::string(table) + ": " + why.message);
}

}  // namespace

// Checks both tables first, then walks the OPER rows whose key starts with the live mark, the
// company and the working month, building one record a row. An empty month comes back as an empty
// optional, which callers must tell apart from an error.
Result<std::optional<Record>> RIZUZI16LICZ(ledger::Books& books) {
    const ledger::RecordCompany company = TRY(ledger::record_company(books));
    // The month totals belong to the ledger's printout set: a folder where
    // they cannot be opened prints nothing.
    if (auto sm = books.table("SUMA_MC"); !sm.ok()) return unreadable("SUMA_MC", sm.error());
    auto opened = books.table("OPER");
    if (!opened.ok()) return unreadable("OPER", opened.error());
    dbf::Table& t = **opened;
    const ledger::Context& ctx = books.context();
    const std::string prefix = "+" + ctx.IDENT_FIR + ctx.MIESIAC.key();
    // The ordinals object lives through the whole walk and is asked once for each row, in walk
    // order; k1 depends on that sequence as well as on LP.
    ledger::BookOrdinals ordinals = TRY(ledger::BookOrdinals::of(books));
    // The walk moves the table's current record, so the position is kept here and put back after
    // it.
    const uint32_t here = t.recno();
    List rows;
    TRYV(dbf::for_each_row(t, prefix, [&](dbf::Table&) {
        const std::string stored = t.text("NUMER");
        // Tested on the stored number, since shown_number below drops the character that marks a
        // stock-taking row.
        const bool stock = ledger::has_sort_character(stored);
        Record r;
        // 18 printed values (k1 to k17 without k12, plus k16w and k16o) and 9 summing copies make
        // 27.
        r.reserve(27);
        r.set("k1", Value(ordinals.next(t.number("LP"), ctx.MIESIAC)));
        r.set("k2", Value(PADL(ALLTRIM(t.text("DZIEN")), 2)));
        r.set("k3", Value(stock ? RTRIM(ledger::shown_number(stored)) + " " : RTRIM(stored)));
        r.set("k4", Value(RTRIM(LEFT(t.text("NAZWA"), 38))));
        r.set("k5", Value(RTRIM(LEFT(t.text("ADRES"), 37))));
        r.set("k6", Value(RTRIM(t.text("TRESC"))));
        // The amount columns by their keys; k9 and k15 are sums.
        for (const data::LedgerColumn& c : data::kLedgerColumns) r.set(std::string(c.key), Value(t.number(c.field)));
        // Revenue in all: goods of 1000.00 and other revenue of 250.00 give 1250.00. k15 adds
        // wages and other expenses in the same way.
        r.set("k9", Value(t.number("WYR_TOW") + t.number("USLUGI")));
        r.set("k15", Value(t.number("WYNAGR_G") + t.number("WYDATKI")));
        r.set("k17", Value(RTRIM(t.text("UWAGI"))));
        r.set("k16w", Value(t.number("K16WART")));
        r.set("k16o", Value(ALLTRIM(t.text("K16OPIS"))));
        // Runs last because it reads back the amounts set above. A stock-taking row still prints
        // its value under k10, but its k10s is 0, so the stock does not swell the column totals.
        for (std::string_view key : {"k7", "k8", "k9", "k10", "k11", "k13", "k14", "k15", "k16"}) {
            const Decimal v = r.get(key).number();
            r.set(std::string(key) + "s", Value(stock ? Decimal() : v));
        }
        rows.emplace_back(std::move(r));
    }));
    // A position past the last record is not restored. A failed move is ignored, as the rows are
    // already complete.
    if (here <= t.reccount()) (void)t.go_to(here);
    if (rows.empty()) return std::optional<Record>();
    Record data;
    data.set("pozycje", Value(std::move(rows)));
    data.set("miesiac", Value(UPPER(ALLTRIM(books.context().MIESIAC.name()))));
    data.set("rok", Value(ctx.PARAM_ROK));
    data.set("firma", Value(RTRIM(company.line())));
    return std::optional<Record>(std::move(data));
}

// Each of the two prefixes gets nine numbered sums and PS, 20 zeros in all; 15 is not among the
// numbers.
Record rizuzi16_graphic_data(Record data, std::string_view user) {
    data.set("uzytkownik", Value(std::string(user)));
    for (const char* prefix : {"FP", "FS"}) {
        for (int c : {7, 8, 9, 10, 11, 12, 13, 14, 16}) data.set(prefix + std::to_string(c), Value(Decimal()));
        data.set(std::string(prefix) + "PS", Value(Decimal()));
    }
    return data;
}

// Takes the month's data and the period by value, so the caller's period keeps its own dates. The
// result has a number under "miesiac" where RIZUZI16LICZ put the month's name, so it does not suit
// the spreadsheet, which prints that text.
Record PKPIR_DANE(Record data, const ledger::Books& books, const ledger::RecordCompany& company, jpk::PkpirPeriod a,
                  std::string_view created) {
    const int year = static_cast<int>(VAL(books.context().PARAM_ROK).to_int());
    const int month = books.context().MIESIAC.number();
    const auto first = Date::from_ymd(year, month, 1);
    // Must come before pkpir_header, which is handed the period. February 2024 gives 2024-02-01 to
    // 2024-02-29; a year or month that makes no date leaves both ends empty.
    a.DataOd = first ? *first : Date();
    a.DataDo = first ? first->end_of_month() : Date();
    jpk::pkpir_header(data, company, a, created);
    data.set("rok", Value(Decimal(year)));
    data.set("miesiac", Value(Decimal(month)));
    Decimal revenue;
    // Adds k9 itself and not the copy k9s, which is 0 on stock-taking rows.
    for (const Value& v : data.get("pozycje").list()) revenue += v.record().get("k9").number();
    data.set("LiczbaWierszy", Value(Decimal(static_cast<int64_t>(data.get("pozycje").list().size()))));
    data.set("SumaPrzychodow", Value(revenue));
    return data;
}

// Only the prefix and the short name pass through NORMALIZUJNAZWE; the year and the month's name
// are appended as they are.
std::string pkpir_file_name(const ledger::RecordCompany& company, std::string_view year, Month month) {
    return NORMALIZUJNAZWE("JPK_PKPIR_" + ALLTRIM(company.NAZWA_SKR)) + "_" + std::string(year) + "_" +
           ALLTRIM(month.name());
}

// Takes the data as RIZUZI16LICZ returns it, with texts under "miesiac" and "rok". Counting from
// 0, row 0 holds the company, row 1 the month, row 3 the headings, and entries start at row 4.
// Widths, headings and cells are matched by column index alone, so a column added or moved must
// change in all three places.
Status RIZUZI16_ARKUSZ(const Record& data, std::string_view year, Month month, const std::filesystem::path& file) {
    xlsx::TsWorkbook book;
    xlsx::TsWorksheet sheet = book.AddWorksheet("PKPiR");
    static constexpr double kWidths[18] = {5, 10, 15, 25, 25, 25, 15, 15, 15, 15, 15, 15, 15, 15, 5, 25, 15, 25};
    for (uint16_t c = 0; c < 18; ++c) sheet.WriteColWidth(c, kWidths[c], 0);
    sheet.WriteText(0, 0, data.get("firma").text());
    sheet.WriteText(1, 0, "Miesiąc: " + data.get("miesiac").text() + " " + data.get("rok").text());
    static constexpr std::string_view kHeadings[18] = {"L.p.",
                                                       "Dzień zdarzenia gospodarczego",
                                                       "Nr dowodu księgowego",
                                                       "Kontrahent - nazwa",
                                                       "Kontrahent - adres",
                                                       "Opis zdarzenia",
                                                       "Wartość sprzedanych towarów i usług",
                                                       "Pozostałe przychody",
                                                       "Razem przychód",
                                                       "Zakup towarów i materiałów",
                                                       "Koszty uboczne zakupu",
                                                       "Wynagrodzenia",
                                                       "Pozostałe wydatki",
                                                       "Razem wydatki",
                                                       "(pusta)",
                                                       "Dziełalność badawcza - opis kosztu",
                                                       "Dziełalność badawcza - wartość",
                                                       "Uwagi"};
    for (uint16_t c = 0; c < 18; ++c) sheet.WriteText(3, c, kHeadings[c]);
    const int y = static_cast<int>(VAL(year).to_int());
    uint32_t row = 4;
    for (const Value& v : data.get("pozycje").list()) {
        const Record& r = v.record();
        sheet.WriteNumber(row, 0, r.get("k1").number());
        // The row holds only the day, as padded text: " 5" becomes the 5th of the given month and
        // year. A day the month does not have, such as 31 in April, leaves the cell empty.
        if (const auto d = Date::from_ymd(y, month.number(), static_cast<int>(VAL(r.get("k2").text()).to_int())))
            sheet.WriteDate(row, 1, *d);
        // The four texts fill columns 2 to 5 and the nine amounts columns 6 to 14. As there is no
        // k12, k13 follows k11 directly and lands in column 11, under "Wynagrodzenia".
        uint16_t col = 2;
        for (std::string_view key : {"k3", "k4", "k5", "k6"}) sheet.WriteText(row, col++, ALLTRIM(r.get(key).text()));
        for (std::string_view key : {"k7", "k8", "k9", "k10", "k11", "k13", "k14", "k15", "k16"}) {
            // A zero amount leaves its cell empty, but the column still advances; otherwise the
            // later amounts would slide under the wrong headings.
            if (const Decimal a = r.get(key).number(); !a.is_zero()) sheet.WriteCurrency(row, col, a);
            ++col;
        }
        // The research description, its value and the remarks go to fixed columns, in a different
        // order from their keys: k17 comes last, after k16o and k16w.
        sheet.WriteText(row, 15, r.get("k16o").text());
        if (const Decimal w = r.get("k16w").number(); !w.is_zero()) sheet.WriteCurrency(row, 16, w);
        sheet.WriteText(row, 17, r.get("k17").text());
        ++row;
    }
    // The result of writing the file is the function's own status, so a failed write reaches the
    // caller.
    return book.WriteToFile(file);
}

}  // namespace tvx::books
