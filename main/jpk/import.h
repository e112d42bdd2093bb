// The import of other systems' SAF-T files (JPK_VAT, JPK_V7M, JPK_V7K,
// JPK_FA, JPK_PKPIR) into the sales and purchase registers and the ledger,
// without a screen: reading and checking the file, the posting proposals
// (the entry values the register or ledger screen would hold), and the
// loops that fill the entry records and call the posting operations.  The
// screens of ui/ show, ask and call these.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/packed_record.h"
#include "base/result.h"
#include "base/value.h"
#include "ledger/fwd.h"
#include "ledger/imports.h"

namespace tvx::dbf {
class Table;
}

namespace tvx::jpk {

// ---- the file -----------------------------------------------------------------------

// One row of the file (SprzedazWiersz, ZakupWiersz, Faktura, PKPIRWiersz):
// its child elements by local name, converted (amounts Decimal, dates
// Date, marks logical, texts trimmed), kept packed: a file holds a month's
// rows, or a year's.
struct FileRow {
    PackedRecord values;
    bool Aktywny = true;    // the row may be imported
    bool Importuj = false;  // the row is chosen
    std::string reason;     // why it may not be imported, when it may not
};

enum class FileKind { Vat, V7, Fa, Pkpir };

struct JpkFile {
    FileKind kind = FileKind::Vat;
    Record Naglowek;  // "KodFormularza", "KodSystemowy", "WariantFormularza", "DataOd" ...
    Record Podmiot;   // "NIP", "PelnaNazwa"
    std::vector<FileRow> Sprzedaz, Zakup, Faktura, Wiersze;
    Record SprzedazSum, ZakupSum, FakturaSum, WierszeSum;  // "Ilosc" and a sum per amount element
    uint64_t bytes = 0;                                    // the size of the file read
    std::string code() const { return Naglowek.get("KodFormularza").text(); }
};

// The company and month a file must belong to.
struct ImportTarget {
    std::string nip;  // the company's NIP (hyphens and spaces are ignored)
    int year = 0;     // the tax year
    int month = 0;    // the working month
};

// The largest file the import reads.  The file is read as it goes and its
// rows are kept packed, so memory stays within a few times the file; a
// year of a big company's rows is below it.
inline constexpr uint64_t kMaxImportBytes = 1024ull * 1024 * 1024;
// The most elements a reading holds at once (the header, the subject and
// the row it reads); what lies elsewhere is not kept at all.
inline constexpr uint64_t kMaxImportElements = 100'000;

// The messages of reading.
inline constexpr std::string_view kMsgNoInputFile = "Brak pliku wejściowego";
inline constexpr std::string_view kMsgOpenError = "Wystąpił błąd podczas otwierania pliku JPK. Nr błędu: ";
inline constexpr std::string_view kMsgNoSales = "Deklaracja nie zawiera pozycji sprzedaży";
inline constexpr std::string_view kMsgNoInvoices = "Deklaracja nie zawiera pozycji lub posiada niewłaściwą strukturę";
inline constexpr std::string_view kMsgNoRows = "Deklaracja nie zawiera pozycji";

// JPKIMP_VATS_WCZYTAJ: a JPK_VAT, JPK_V7 or JPK_FA file for a sales
// (purchases false) or purchase import; JPKIMP_PKPIR_WCZYTAJ: a JPK_PKPIR
// file.  Each checks the file with JPKIMP_WERYF; every failure is an error
// whose message is the one to show, and nothing of the file is kept.
Result<JpkFile> JPKIMP_VATS_WCZYTAJ(const std::filesystem::path& file, bool purchases, const ImportTarget& target);
Result<JpkFile> JPKIMP_PKPIR_WCZYTAJ(const std::filesystem::path& file, const ImportTarget& target);

// An amount or a date as the SAF-T schemas write them: TKwotowy (an
// xs:decimal of at most 18 digits, 2 after the point; blanks around it
// allowed) and xs:date in the form YYYY-MM-DD.  Nothing for any other text:
// "12,34", "1 234.00", "1.005", "05.01.2024".
std::optional<Decimal> schema_amount(std::string_view text);
std::optional<Date> schema_date(std::string_view text);

// JPKIMP_WERYF: the file's form, period and subject against the target, in
// the order of its checks; purpose 1 and 2 take the VAT kinds, 4 JPK_PKPIR.
// A JPK_V7 that passes gets DataOd and DataDo of the working month.
Status JPKIMP_WERYF(JpkFile& file, const ImportTarget& target, int purpose = 1);

// The proposals, the report and the loops' context are the registers'
// (the document service's import shares them).
using ledger::fill_imported;
using ledger::ImportReport;
using ledger::JPKIMP_NRDOKUMENTU;
using ledger::kReasonExists;
using ledger::kReasonNotChosen;
using ledger::number_exists;
using ledger::PostingContext;
using ledger::Progress;
using ledger::Proposal;
using ledger::report_text;
using ledger::ReportEntry;
using ledger::ReportKind;

// ---- options and proposals --------------------------------------------------------------

// The options of a run, keyed as the options dialog keeps them:
// "ZezwolNaDuplikaty", "Rejestr", "OpisZd", "KolRej", "DataRej",
// "Oznaczenie", "Procedura", "RodzDow", "SprawdzRegon", "Export", "DomVat",
// "ZezwolNaPuste".
Record default_options(bool flat_rate, bool register_lookup);

// The proposals of a file, one a row, kept packed: in full a proposal takes
// some 700 bytes, packed it takes about the bytes of its texts, so a year's
// file of a million rows keeps them within a fraction of its own size.  A
// proposal is read back whole and replaced whole.
class Proposals {
public:
    size_t size() const { return m_at.size(); }
    bool empty() const { return m_at.empty(); }
    Proposal operator[](size_t i) const;
    void push_back(const Proposal& p);
    void set(size_t i, const Proposal& p);

private:
    // Where a proposal's bytes begin: its block and its place in the block.
    struct Place {
        uint32_t block = 0, offset = 0;
    };
    Place put(const Proposal& p);

    std::vector<std::string> m_blocks;  // filled in turn, never moved once written
    std::vector<Place> m_at;
};

// What the proposals need besides the file and the options.
struct ProposalContext {
    ImportTarget target;
    bool outside_month = false;  // the company allows documents dated outside the working month
};

// The proposal builders; each also sets the rows' "Aktywny" and "Importuj".
Proposals JPKIMP_VATS_DEKRETUJ_VAT(JpkFile& file, const Record& options, const ProposalContext& c);
Proposals JPKIMP_VATS_DEKRETUJ_V7(JpkFile& file, const Record& options, const ProposalContext& c);
Proposals JPKIMP_VATS_DEKRETUJ_FA(JpkFile& file, const Record& options, const ProposalContext& c);
Proposals JPKIMP_VATZ_DEKRETUJ_VAT(JpkFile& file, const Record& options, const ProposalContext& c);
Proposals JPKIMP_VATZ_DEKRETUJ_V7(JpkFile& file, const Record& options, const ProposalContext& c);
Proposals JPKIMP_VATZ_DEKRETUJ_FA(JpkFile& file, const Record& options, const ProposalContext& c);
// The builder of the file's kind.
Proposals proposals_for(JpkFile& file, bool purchases, const Record& options, const ProposalContext& c);

// The whole part of tax / net x 100 (0 for a zero net).
int VATOBLICZSTAWKAPROCENT(const Decimal& net, const Decimal& tax);
// 4 for 0 %, 3 for 4-6 %, 2 for 7-9 %, 1 for 21-23 %, 0 for any other rate.
int VATOBLICZSTAWKARODZAJ(const Decimal& net, const Decimal& tax);

// JPKIMP_VATS_CZYIMPORT / JPKIMP_VATZ_CZYIMPORT: whether the proposal's row is chosen.
bool chosen(const JpkFile& file, const Proposal& p);
// JPKIMP_VATS_ILOSC / JPKIMP_VATZ_ILOSC: the number of chosen rows.
int chosen_count(const JpkFile& file, const Proposals& proposals);

// ---- the company register ---------------------------------------------------------------

// One answer of the register for a NIP, as the lookup hands it on.
struct RegisterEntity {
    std::string nazwa, adres, kraj = "PL";
    bool export_mark = false;
    Record source;  // the register's own record, for the chooser
};
// JPKIMP_VATS_KONTRAH / JPKIMP_VATZ_KONTRAH: the chosen Polish proposals
// with a valid NIP take the register's name and address.  `ask` gets the
// distinct NIPs (digits only) at once and answers the entities per NIP, or
// fails; `choose` picks one of several for a proposal.  False when the
// register could not be asked: the proposals keep the file's data.
using RegisterAsk =
    std::function<Result<std::vector<std::pair<std::string, RegisterEntity>>>(const std::vector<std::string>& nips)>;
using RegisterChoose = std::function<size_t(const std::vector<RegisterEntity>&, const Proposal&)>;
bool fill_from_register(const JpkFile& file, Proposals& proposals, const RegisterAsk& ask,
                        const RegisterChoose& choose);

// ---- posting -------------------------------------------------------------------------

// The loops: each chosen proposal in order becomes an entry record posted
// through the register's or the ledger's posting operation.  A document
// the posting refuses is skipped with the posting's message, never counted.
ImportReport JPKIMP_VATS_IMPORTUJ(ledger::RegisterBooks& books, const JpkFile& file, const Proposals& proposals,
                                  const Record& options, const PostingContext& c, const Progress& progress = {});
ImportReport JPKIMP_OPERS_IMPORTUJ(ledger::Books& books, const JpkFile& file, const Proposals& proposals,
                                   const Record& options, const Progress& progress = {});
ImportReport JPKIMP_VATZ_IMPORTUJ(ledger::RegisterBooks& books, const JpkFile& file, const Proposals& proposals,
                                  const Record& options, const PostingContext& c, const Progress& progress = {});
ImportReport JPKIMP_PKPIR_IMPORTUJ(ledger::Books& books, const JpkFile& file, const Record& options,
                                   const Progress& progress = {});

}  // namespace tvx::jpk
