// The exchange with the accounting-document service SaldeoSMART, without a
// screen: the program identifiers of the rows, the request bodies, the
// answers read into keyed records, linking a company, sending the
// contractors, descriptions and register catalogues, and the import of the
// service's documents into the sales and purchase registers.  The requests
// go through a `Transport` (the program's online library; a script in the
// tests); the screens of ledger/ui show, ask and call these.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/value.h"
#include "ledger/fwd.h"
#include "ledger/imports.h"

namespace tvx::dbf {
class Table;
}

namespace tvx::docservice {

using ledger::RegisterBooks;

// ---- identifiers ---------------------------------------------------------------

// SALROBID: the library's program identifier + "-" + kind code + "-" + the
// company part (kind 1: the number as 3 digits; else the company key with
// blanks as "0") and, for kinds 2 to 7, "-" + the number as 6 digits.
// Kinds: 1 "FI" company, 2 "KN" contractor, 3 "TR" description, 4 "KS" /
// 5 "KZ" sales / purchase register entry, 6 "RS" / 7 "RZ" register rows.
std::string SALROBID(std::string_view program_id, std::string_view company_key, int kind, uint32_t number);

// ---- answers -------------------------------------------------------------------

// One list of an answer: the element, its item name, whether the items are
// texts, and the element path ("DOCUMENTS/DOCUMENT/CONTRACTOR/EMAILS",
// below RESPONSE) it is chosen for; an empty path fits anywhere.
struct ListEntry {
    std::string element, item;
    bool simple = false;
    std::string path;
};
using ListTable = std::vector<ListEntry>;

enum class Request { CompanyList, CompanySynchronize, ContractorMerge, DescriptionMerge, RegisterMerge, DocumentList };
// The list table of each request ("PARAMETERS" -> "PARAMETER" is added always).
const ListTable& lists_of(Request request);

// XMLWCZYTAJ: the children of the first "RESPONSE" element as a keyed
// record (texts, records of children, lists by the table); nothing when the
// text does not parse as XML (no DTD, entity or network is ever used).
std::optional<Record> XMLWCZYTAJ(std::string_view xml_text, const ListTable& lists);

// ---- request bodies ------------------------------------------------------------

inline constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

std::string company_synchronize_body(std::string_view company_id, std::string_view company_program_id);

// A contractor as it is sent.
struct ContractorOut {
    uint32_t id = 0;  // KONTR.ID
    uint32_t recno = 0;
    std::string nip, name, country = "PL", postcode, city, street, building, flat, program_id;
    bool needs_address = false;
};
std::string contractor_merge_body(const std::vector<ContractorOut>& batch);

// A description or register catalogue entry as it is sent.
struct CatalogueOut {
    uint32_t id = 0;
    uint32_t recno = 0;
    std::string value;       // the description's text, the register's NAME
    std::string program_id;  // the stored SALPRGID or a new one
    std::string stored;      // the stored SALPRGID (trimmed)
};
std::string description_merge_body(const std::vector<CatalogueOut>& entries);
std::string register_merge_body(const std::vector<CatalogueOut>& entries);

// ---- the exchange ---------------------------------------------------------------

// What one request gave: the HTTP status (nothing without the library),
// the library's error text, the answer text.
struct Answer {
    std::optional<int> status;
    std::string error;
    std::string text;
};
struct Transport {
    // GET (data nothing) or POST.
    std::function<Answer(std::string_view action, std::string_view parameters,
                         const std::optional<std::string_view>& data)>
        send;
    // KOMUNIKAT: the failures the user reads (";" splits lines).
    std::function<void(std::string_view)> message;
};

inline constexpr std::string_view kMsgConnection = "Błąd połączenia z usługą SaldeoSMART:;";
inline constexpr std::string_view kMsgCommunication = "Błąd komunikacji z SaldeoSMART;";

// SALGETPOST: the answer structure when its STATUS is "OK"; otherwise the
// message is given to the transport and nothing comes back.  An empty
// answer or one that is not XML is told too ("Błąd komunikacji z
// SaldeoSMART;" + the cause), never passed over in silence.
std::optional<Record> SALGETPOST(const Transport& t, std::string_view action, std::string_view parameters,
                                 const std::optional<std::string_view>& data, const ListTable& lists);

std::optional<Record> SALCOMPANYLIST(const Transport& t, std::string_view company_program_id = {});
std::optional<Record> SALCOMPANYSYNCHRONIZE(const Transport& t, std::string_view company_id,
                                            std::string_view company_program_id);
std::optional<Record> SALCONTRACTORMERGE(const Transport& t, const std::vector<ContractorOut>& batch,
                                         std::string_view company_program_id);
std::optional<Record> SALDESCRIPTIONMERGE(const Transport& t, const std::vector<CatalogueOut>& entries,
                                          std::string_view company_program_id);
std::optional<Record> SALREGISTERMERGE(const Transport& t, const std::vector<CatalogueOut>& entries,
                                       std::string_view company_program_id);
std::optional<Record> SALDOCUMENTLIST(const Transport& t, std::string_view company_program_id, std::string_view policy);
// Policy 1 "SALDEO", 2 "LAST_10_DAYS", 3 "LAST_10_DAYS_OCRED".
std::optional<Record> SALLISTADOKUMENTOW(const Transport& t, std::string_view company_program_id, int policy);

// The entries of a list of an answer (empty when absent); and of a text
// value at a path of records ("COMPANY/STATUS").
const List& list_of(const Record& r, std::string_view key);
std::string text_at(const Record& r, std::string_view path);

// ---- linking a company ------------------------------------------------------------

// The status of the first result of the company synchronise ("MERGED" links
// the company), "" when the exchange failed.
std::string link_status(const Record& answer);
// The FIRMA row at `recno` gets SALSALID and SALPRGID, under its lock.
Status write_company_link(dbf::Table& firma, uint32_t recno, std::string_view company_id,
                          std::string_view company_program_id);

// ---- senders ----------------------------------------------------------------------

struct SenderContext {
    std::string program_id;          // KVRSALPOBPROGID
    std::string company_key;         // IDENT_FIR
    std::string company_program_id;  // SALCOMPANYPROGRAMID
};
// What a sender did: the rows it tried and the rows whose request failed.
struct SendResult {
    int sent = 0;
    int unsent = 0;
    int requests = 0;
};
// The company register asked for the addresses of contractors that lack
// one (KONTRAHZNAJDZREGONNIP): its entities ("nip", "zipCode", "city",
// "street", "propertyNumber", "apartmentNumber").
using AddressLookup = std::function<std::vector<Record>(const std::vector<std::string>& nips)>;

inline constexpr int kContractorBatch = 20;
inline constexpr int kAddressLookups = 500;

// SALKONTRAHENCIWYSLIJ's work on the company's contractors (`kontr`, any
// order; its order and position are given back).
SendResult send_contractors(const Transport& t, dbf::Table& kontr, const SenderContext& c,
                            const AddressLookup& addresses);
// SALTRESCIWYSLIJ on TRESC; SALREJVATWYSLIJ on KAT_SPR (purchases false)
// or KAT_ZAK.
SendResult send_descriptions(const Transport& t, dbf::Table& tresc, const SenderContext& c);
SendResult send_registers(const Transport& t, dbf::Table& catalogue, bool purchases, const SenderContext& c);
// The closing message of a sender: "Zakończono wysyłanie " + what when
// every request went through, else how many rows were not sent.
std::string send_message(const SendResult& r, std::string_view what);

// ---- import ----------------------------------------------------------------------------

// One fetched document: the values of SALIMP_DOKTRANS, its marks and
// posting proposal.
struct Document {
    Record values;
    bool Aktywny = false;
    bool Importuj = false;
    ledger::Proposal Dekret;
    std::string ztresc, zsymb_rej;
    Record Kontrahent;  // the contractor to add to the catalogue, when any
    // Why the register cannot take the document as the service gave it
    // (an amount it has no slot for, an unreadable amount or date).
    std::string refusal;
};

// SALKONTRAHENTADRES: street, ", " postcode, " " city.
std::string SALKONTRAHENTADRES(const Record& contractor);
// SALIMP_DOKREJ: characters 4-5 of "KS-.."/"KZ-.." by kind (0 either,
// 1 sales, 2 purchases), else two blanks.
std::string SALIMP_DOKREJ(std::string_view registry, int kind);
// SALIMP_DOKZNAJDZKONTR: the contractor of the answer's list with the id.
const Record* SALIMP_DOKZNAJDZKONTR(const Record& answer, std::string_view contractor_id);
// SALIMP_DOKTRANS: the documents of a document-list answer.
std::vector<Document> SALIMP_DOKTRANS(const Record& answer);
// SALIMP_DEKRETUJS / SALIMP_DEKRETUJZ: marks and proposals for the working
// year and month; the number of active documents.
int SALIMP_DEKRETUJS(std::vector<Document>& documents, int year, int month);
int SALIMP_DEKRETUJZ(std::vector<Document>& documents, int year, int month);
// SALIMP_DOKILOSC: the documents marked for import.
int SALIMP_DOKILOSC(const std::vector<Document>& documents);

// The options of the import screens with their defaults.
Record sales_options(bool flat_rate, bool register_lookup);
Record purchase_options(bool register_lookup);

// SALIMP_DODAJKONTRAHENT: a contractor of the service not yet in the
// catalogue (by SALSALID) is added with ZRODLO "S"; true when added.
Result<bool> SALIMP_DODAJKONTRAHENT(RegisterBooks& books, const Record& contractor);

// The posting context of the register (retail, settlements option).
using ledger::ImportReport;
using ledger::PostingContext;
using ledger::Progress;

// SALIMP_VATS_IMPORTUJ / SALIMP_VATZ_IMPORTUJ: each marked document in order
// posted through KREJS_KSIEGUJ / KREJZ_KSIEGUJ; documents not marked, taken
// already (without "ZezwolNaDuplikaty"), refused by the register or by the
// posting are listed as skipped with the reason, never counted.
ImportReport SALIMP_VATS_IMPORTUJ(RegisterBooks& books, const std::vector<Document>& documents, const Record& options,
                                  const PostingContext& c, const Progress& progress = {});
ImportReport SALIMP_VATZ_IMPORTUJ(RegisterBooks& books, const std::vector<Document>& documents, const Record& options,
                                  const PostingContext& c, const Progress& progress = {});
// The report as the text viewer shows it.
std::string report_text(const ImportReport& report);

}  // namespace tvx::docservice
