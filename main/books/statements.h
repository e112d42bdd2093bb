// The two statements with contractors over the whole year of the current
// company, without a screen: the turnover with one or all contractors from
// the ledger and both VAT registers (OBROTY_DANE, OBROTY_TEKST), and the
// statement of paid or unpaid settlement documents (KULMAR2).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/result.h"
#include "base/value.h"
#include "books/settlements.h"
#include "ledger/books.h"

namespace tvx::books {

// ---- turnover --------------------------------------------------------------

enum class TurnoverKind { ByNip = 1, ByName = 2 };
// K: the rows contractor after contractor; R: first every contractor's
// ledger rows, then the sales, then the purchases.
enum class Grouping { Contractor, Kind };

struct TurnoverRequest {
    TurnoverKind kind = TurnoverKind::ByNip;
    std::string filter;  // a NIP, or a part of the name (any letter case); empty: all
    Date from, to;
    Grouping grouping = Grouping::Contractor;
};

// One turnover row: "klucz", "rodzaj" (1 ledger, 2 sales, 3 purchases),
// "data", "nazwa", "nr_dok", "np", "bp", "nr", "br", "kol", "opis", "uwagi".
// The key is the contractor's NIP (digits only), else the trimmed name; a
// stock-taking row of the ledger ("REM-P", "REM-K" after its marker) is
// keyed by its marker.
struct TurnoverRow {
    std::string klucz;
    int rodzaj = 1;
    Date data;
    std::string nazwa, nr_dok, kol, opis, uwagi;
    Decimal np, bp, nr, br;
    Record record() &&;
};

// The rows of the company's ledger, sales register and purchase register
// in the request's range and filter, ordered as the grouping says.
Result<std::vector<TurnoverRow>> turnover_rows(ledger::Books& books, const TurnoverRequest& request);
// OBROTY_DANE: the data hash: "ok", "pozycje", "rodzaj", "filtr",
// "data_od", "data_do", "firma_nazwa", "firma_nip".
Result<Record> OBROTY_DANE(ledger::Books& books, const TurnoverRequest& request, std::string_view company_name,
                           std::string_view company_nip);
// OBROTY_TEKST: the text form (121 wide) of data gathered by kind.
std::vector<std::string> OBROTY_TEKST(const Record& data);

// ---- unpaid documents ------------------------------------------------------

enum class PaidFilter { Unpaid, Paid, Both };      // N, Z, W
enum class SideFilter { Purchases, Sales, Both };  // Z, S, W

struct UnpaidCriteria {
    std::string nip;  // empty: every contractor
    PaidFilter paid = PaidFilter::Unpaid;
    SideFilter side = SideFilter::Sales;
    // ":Tylko kontrahent NIP:" + NIP or ":Wszyscy kontrahenci", then the
    // paid and the side texts.
    std::string text() const;
};

// One listed document (a row of the work table).
struct UnpaidDocument {
    std::string NIP, NAZWA, WYR, NRDOK;
    Date DATADOK, WTERMINIE;
    Decimal DOZAPLATY;  // the invoice sum
    Decimal KWOTAKOR;   // the payments sum
    int DNIZAPL = 0;
    Decimal left() const { return DOZAPLATY + KWOTAKOR; }
};

// The documents the criteria list, in name, date and number order (a
// contractor's documents kept together).  A key takes its number, date
// and due date from its invoice row, from its first row when it has none.
// `names` gives a contractor's name by NIP.
Result<std::vector<UnpaidDocument>> unpaid_documents(ledger::Books& books, const UnpaidCriteria& criteria);
std::vector<UnpaidDocument> unpaid_documents(const std::vector<RozrRow>& rows, const UnpaidCriteria& criteria,
                                             const std::function<std::string(const std::string& nip)>& names);

// The statement's lines (129 wide) in pages of `lines_per_page` - 7 lines.
std::vector<std::string> unpaid_statement(const std::vector<UnpaidDocument>& documents, const UnpaidCriteria& criteria,
                                          const ReportHeader& header, int lines_per_page);

// The company's contractors' names by NIP (trimmed NR_IDENT), from KONTR.
Result<std::function<std::string(const std::string&)>> contractor_names(ledger::Books& books);

}  // namespace tvx::books
