// What both imports into the registers and the ledger share, that of
// other systems' SAF-T files (main/jpk) and that of the document service
// (main/docservice): the posting proposal, the entry values taken from it,
// the duplicate-number check, the report of a run and its text.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/month.h"
#include "base/result.h"
#include "ledger/fwd.h"

namespace tvx::dbf {
class Table;
}

namespace tvx::ledger {

// One posting proposal: the entry values of the register or ledger screen.
// A field added here goes into the tables of the packed form too
// (jpk/import_proposals.cpp).
struct Proposal {
    std::string zsek_cv7 = "  ", zkolumna, zdzien, znumer, zkraj = "PL", zue = "N", znr_ident, znazwa, zadres;
    Date zdatatran, zdatas;
    std::string zexport = "N", zkorekta = "N";
    Decimal zwartzw, zwart08, zwart00, zwart02, zvat02, zwart07, zvat07, zwart22, zvat22;
    Decimal znetto;
    bool SierTrwaly = false;  // a fixed asset
    bool UwagaVat = false;    // the rate was not recognised
    std::string KodWaluty = "PLN";
    Decimal VATMarza;
    std::string RodzDow, Procedura, Oznaczenie;
    // The row it came from.
    enum class List { Sales, Purchases, Invoices, Ledger } list = List::Sales;
    size_t row = 0;

    friend bool operator==(const Proposal&, const Proposal&) = default;
};

// The number to store: "#" in front of a number the program makes itself.
std::string JPKIMP_NRDOKUMENTU(std::string_view number);

// One document of the report's lists.
struct ReportEntry {
    std::string number, nip, name;
    Date issued;
    std::string reason;
};
struct ImportReport {
    int Zaimportowano = 0;
    std::vector<ReportEntry> ListaPom;   // skipped
    std::vector<ReportEntry> ListaWal;   // in another currency
    std::vector<ReportEntry> ListaUwag;  // purchases: rate not recognised
    std::string register_note;           // the company register could not be asked
};

// What the loops need from the program besides the books.
struct PostingContext {
    bool retail = false;            // DETALISTA
    std::string settlements = "N";  // the company's default settlement mark of the register
    bool flat_rate = false;
};
// What every imported register entry takes from its proposal as it stands
// (dates, amounts, margin, EU, country, JPK_V7 section, correction) and
// from the context: the import of a SAF-T file and that of the document
// service fill the rest (day, names, number, description, register).
void fill_imported(ImportedDocument& d, const Proposal& p, const PostingContext& c);
// Running number and count of the chosen rows, for the progress box.
using Progress = std::function<void(int done, int count)>;

inline constexpr std::string_view kReasonExists = "Istnieje już dokument o tym numerze";
inline constexpr std::string_view kReasonNotChosen = "Dokument nie został zaznaczony do importu";

// True when a live row of the company's month in the document table `t`
// carries the number, searched through the index `tag` (company, month,
// number); the table's order and position are given back.
Result<bool> number_exists(dbf::Table& t, std::string_view tag, std::string_view company, Month month,
                           std::string_view number);

// The report as the text viewer shows it.
enum class ReportKind { Sales, Purchases, LedgerRows };
std::string report_text(const ImportReport& report, ReportKind kind);

}  // namespace tvx::ledger
