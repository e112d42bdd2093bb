// The printouts of the flat-rate record without a screen: the month's data
// (EWID_DR16LICZ) that the graphic forms, the spreadsheet and the JPK_EWP
// hand-over take, the lines of the text printout (EWID_DR) with its page
// and carried sums, the spreadsheet "Ewidencja przychodów", and the
// hand-over record of the JPK_EWP writer.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/decimal.h"
#include "base/result.h"
#include "base/value.h"
#include "ledger/books.h"
#include "ledger/record.h"

namespace tvx::ledger {

// The rate (a fraction: 0.17) and label of a revenue field.
struct RateColumn {
    Decimal rate;
    std::string label;  // trimmed
};
// The ten fields' rates and labels, in the order of data::kRecordColumns.
using RecordRates = std::array<RateColumn, data::kRecordColumnCount>;

// What the printouts read of the company's FIRMA row (and its tax office).
struct RecordCompany {
    std::string NAZWA, NAZWA_SKR, MIEJSC, ULICA, NR_DOMU, NR_MIESZK, KOD_P, POCZTA, GMINA, PARAM_WOJ, PARAM_POW;
    std::string NIP, KODURZEDU;
    // name + " " + place + " ul." + street + " " + house + ("/" + flat, or " ")
    std::string line() const;
};
// The company keys of the SAF-T ledger files ("NIP", "KodUrzedu" when the
// company has a tax office, "PelnaNazwa", the address keys, "NazwaSkr"),
// trimmed, set in `data`.
void saft_company_keys(Record& data, const RecordCompany& company);

// The current company (IDENT_FIR of the books' context); an error names
// the table that cannot be read.
Result<RecordCompany> record_company(Books& books);

// EWID_DR16LICZ: the record data of the working month ("miesiac", "rok",
// "firma", "staw_*" rates in percent, "staw_o*" labels, "pozycje": per row
// "k1" ... "k15" with the stock-taking copies "k5_f" ... "k13_f"); nothing
// when the month has no rows.  A table that cannot be opened is an error
// naming it.  EWID is walked in its controlling order.
Result<std::optional<Record>> EWID_DR16LICZ(Books& books, const RecordRates& rates);

// The ordinals the books' printouts and SAF-T files show: a row's stored
// ordinal, or, for a row that holds none (a ledger kept without ordinals,
// PARAM_LP "N"), its place in the book's order as the renumbering would give
// it: from FIRMA.LICZBA on over the month totals' row counts, or from 1 each
// month when the company numbers by month (RODZNRKS "M").  Rows are taken in
// the book's order.
class BookOrdinals {
public:
    static Result<BookOrdinals> of(Books& books);
    // The ordinal of the walk's next row, of `month`.
    Decimal next(const Decimal& stored, Month month);

private:
    std::array<int64_t, 13> m_before{};  // per month, the ordinal before its first row
    Month m_month;
    int64_t m_last = 0;
};

// EWID_DR's lines, 260 characters wide (the left half of 130 and the right
// half side by side): page heads, rows, page and carried sums, the month's
// sums, the user's signature lines.  Each row carries its ordinal "k1", as
// the graphic forms and JPK_EWP do.  A page holds `page_rows` rows (the
// printer's page length less 18).  Stock-taking rows print and add to no
// sum.  Each page starts at a line the result marks in `page_starts`.
struct RecordText {
    std::vector<std::string> lines;
    std::vector<size_t> page_starts;
};
RecordText EWID_DR_LINES(const Record& data, const RecordCompany& company, const RecordRates& rates, int page_rows,
                         std::string_view user);

// The values of the graphic forms ("frf/ewid.frf", "frf/ewidp.frf"): the
// month's data with "uzytkownik", "k5st" ... "k13st" (the rates in percent
// in column order), "k5op" ... "k13op" (their labels) and the running sums
// "FP7" ... "FP16", "FS7" ... "FS16" at 0 (the forms keep their own).
Record ewid_graphic_data(Record data, const RecordRates& rates, std::string_view user);

// The spreadsheet "Ewidencja przychodów" of the month's data, written to
// `file` (its extension chooses the format).
Status EWID_ARKUSZ(const Record& data, const RecordRates& rates, const std::filesystem::path& file);

// The JPK_EWP (3) column each record column's amounts go to: for the rates
// 17, 15, 14, 12.5, 12, 10, 8.5, 5.5 and 3 % (K_5 ... K_13) the row key of
// the record column with that rate ("k5" ... "k13"), "" for a rate no
// column has.  A column with amounts in the month whose rate is none of
// them or is shared with another column, and any RYK08 amount, is refused
// with a message naming the column and its rate.
Result<List> EWP_KOLUMNY(const Record& data, const RecordRates& rates, const Decimal& ryk08_in_month);

// The record data completed for the JPK_EWP writer: the header keys
// ("DataWytworzeniaJPK" = `created`, "DataOd", "DataDo", "CelZlozenia",
// the company's "NIP", "KodUrzedu", "PelnaNazwa", address keys,
// "NazwaSkr", "rok" and "miesiac" as numbers), "LiczbaWierszy",
// "SumaPrzychodow" and "kolumny".
Result<Record> EWP_DANE(Books& books, Record data, const RecordCompany& company, const RecordRates& rates,
                        bool correction, std::string_view created);

// The name the JPK_EWP file is stored under: NORMALIZUJNAZWE("JPK_EWP_" +
// short name) + "_" + year + "_" + the month's name.
std::string ewp_file_name(const RecordCompany& company, std::string_view year, Month month);

}  // namespace tvx::ledger
