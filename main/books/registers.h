// The VAT register printouts' data, without a screen: the keyed rows of
// the purchase register (REJZ), of its margin purchases and of the sales
// register (REJS) of one company and month, with their filters and the
// values the templates print beside them; the column variants of the
// other-purchases printout; and the spreadsheet layouts of the printouts.
// The graphic templates, the spreadsheets and the text printouts all read
// these rows.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/decimal.h"
#include "base/month.h"
#include "base/result.h"
#include "base/value.h"
#include "books/settlements.h"
#include "ledger/books.h"

namespace tvx::books {

// The print options of a printout: S "B" gross sums, else net; K "N"
// without corrections, "T" corrections only, "R" all; I the register symbol
// or "**" for all registers; Z "D" to be paid, "Z" paid, "W" all, "N" all
// without the payment column.
struct RegisterOptions {
    std::string S = "N", K = "R", I = "**", Z = "N";
    bool symbol_matches(std::string_view symbol) const;
};

// The kind letters of a purchase printout: the slots whose kind field is
// one of them count.
enum class PurchaseKind { Assets, Other, All };  // "S", "P", "SP"

// The column variant of printout 2 ("rejzpzze.mem", RSPZ_vvrr): nine T/N
// cells per variant.
struct Variant {
    std::array<bool, 9> rows{true, true, true, true, true, true, true, true, true};
    // Ledger columns 10, 11, 12, 13 (and 14), 16, not booked; bills; invoices.
    bool passes(std::string_view kolumna, std::string_view kolumna2, std::string_view rach) const;
    bool list_zero_rows() const { return rows[8]; }
};
inline constexpr std::string_view kVariantLabels[9] = {"10-Zakup towarow", "11-Koszty ubocz.", "12-Wynagr.w got.",
                                                       "13-Pozostale wyd", "16-Koszty badaw.", "   NIEKSIEGOWANE",
                                                       "RACHUNKI (T/N) ?", "FAKTURY  (T/N) ?", "Tylko księgowane"};
// The ten variants of a settings file; a missing file is written with every
// cell "T".
Result<std::array<Variant, 10>> read_variants(const std::filesystem::path& file);
Status write_variants(const std::filesystem::path& file, const std::array<Variant, 10>& variants);

// What a register printout names besides its rows.
struct RegisterHeader {
    std::string user_label;
    Month month = Month(1);
    std::string year;
    std::string company;  // name, town, " ul.", street, house number, "/" flat
    Decimal structure;    // FIRMA.STRUSPROB
};

struct PurchaseRequest {
    int printout = 2;  // 1, 2, 3 or 7 (the menu's 4 is the margin printout)
    PurchaseKind kind = PurchaseKind::Other;
    RegisterOptions options;
    std::optional<Variant> variant;  // printout 2
    bool settlements = false;        // printout 3
    bool only_eu = false;            // printout 7
    bool list_zero_rows = false;
};

// One purchase row's record (the keys of the template, in their order);
// `settlement` the balance of its settlement key when it takes part.
Record purchase_row(const dbf::Table& rejz, const PurchaseRequest& rq, const Decimal& structure, Month month,
                    const Balance* settlement);

// REJVAT_ZAK_DANE: {"pozycje": rows, report values}; no row listed: the
// "pozycje" list is empty.
Result<Record> REJVAT_ZAK_DANE(ledger::Books& books, const PurchaseRequest& rq, const RegisterHeader& h);
// REJVAT_ZAK_MARZA_DANE: the month's rows with a margin VAT.
Result<Record> REJVAT_ZAK_MARZA_DANE(ledger::Books& books, const RegisterHeader& h);

// The sales filter (REJVAT_SP_FILTR): "rodzaj", "opcje", "procedura",
// "dolaczFP", "sumujFP".
struct SalesFilter {
    std::string rodzaj = "*";        // "*", "RO", "WEW", "FP" or "" (rows without a kind)
    std::vector<std::string> opcje;  // GTU codes
    std::vector<std::string> procedura;
    bool dolaczFP = true;
    bool sumujFP = false;
};
// Comma-separated codes, trimmed, empties left out.
std::vector<std::string> code_list(std::string_view text);

struct SalesRequest {
    int printout = 1;  // 1 sales, 2 corrections
    RegisterOptions options;
    SalesFilter filter;
};
Record sales_row(const dbf::Table& rejs, const SalesRequest& rq, Month month, const Balance* settlement);
// REJVAT_SP_DANE.
Result<Record> REJVAT_SP_DANE(ledger::Books& books, const SalesRequest& rq, const RegisterHeader& h);

// The heading values of a company (name and address line, structure).
Result<RegisterHeader> register_header(ledger::Books& books, uint32_t company_recno, Month month, std::string_view year,
                                       std::string_view user_label);

// ---- spreadsheets ----------------------------------------------------------

// One sheet as a printout lays it out: rows 0 and 1 the title and the
// company, row 2 (sales) the filter line, row 3 the headings, the data from
// row 4; amounts written only when not 0.
struct SheetColumn {
    std::string heading;
    double width = 15;
    std::string key;  // the row's key, or an expression below
    enum Kind { Text, Amount, Flag, Total, TotalVat } kind = Text;
};
struct SheetLayout {
    std::string sheet;  // "Rejestr zakupów", "Rejestr sprzedaży"
    std::string title;
    std::string filter_line;  // sales only
    std::vector<SheetColumn> columns;
};
// The layout of a printout (purchases 1, 2, 3, 7, margin 4; sales 5, 6)
// over the data hash it prints.
SheetLayout sheet_layout(int menu_item, const Record& data, const RegisterOptions& options);
// Writes the layout with the rows of the data to a spreadsheet file.
Status write_sheet(const SheetLayout& layout, const Record& data, const std::filesystem::path& file);

}  // namespace tvx::books
