// The contractor catalogue (KONTR) without a screen: the lookup of a
// contractor by NIP with its refresh from the company register, the batch
// lookup, the register request and its address line, the IFT-2R data of a
// contractor, the catalogue's own edits and its export and import as a
// table file.  The screens and the document postings call these; the
// register itself is reached through RegisterLookup, which the program
// fills with the online library's binding and tests fill with a script.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/result.h"
#include "base/value.h"
#include "ledger/books.h"

namespace tvx::ledger {

// The register's answer to one request: the library's result code and the
// answer text it kept (KVRREGONNIP and KVRRESTRESPONSE).
struct RegisterReply {
    int code = 2;
    std::string answer;
};

// Everything a lookup needs besides the catalogue.
struct RegisterLookup {
    bool OLPARAM_RA = false;  // ask the company register
    int OLPARAM_RD = 180;     // days after which register data count as stale
    Date today = Date::today();
    // One request (a NIP, or NIPs joined by commas with kind 1); nothing when
    // the online library is not there.
    std::function<std::optional<RegisterReply>(std::string_view text, int kind)> request;
    // The bottom line while the register is asked ("" clears it).
    std::function<void(std::string_view)> progress;
    // A failure of the register, shown to the user.
    std::function<void(std::string_view)> notice;
    // KONTRAHENTWYBIERZREGONNIP: the index of the chosen entity among
    // several; `document` ("nr", "data") may be null.
    std::function<size_t(const std::vector<Record>& entities, const Record* document)> choose;
};

// The bottom line while the register is asked.
inline constexpr std::string_view kRegonProgress = "... pobieranie danych z bazy REGON ...";

// KONTRAHGENERUJADRES: the address line of a registry entity ("street",
// "propertyNumber", "apartmentNumber", "zipCode", "city"), upper case.
std::string KONTRAHGENERUJADRES(const Record& entity);

// KONTRAHZNAJDZREGONNIP: the registry entities of one NIP (kind 0) or of a
// list of NIPs (kind 1); NIPs that fail the NIP check are not asked, and
// none asked is no request.  Failures are told through lookup.notice.
std::vector<Record> KONTRAHZNAJDZREGONNIP(const RegisterLookup& lookup, std::string_view nip);
std::vector<Record> KONTRAHZNAJDZREGONNIP(const RegisterLookup& lookup, const std::vector<std::string>& nips);

// True when the current KONTR row is to be refreshed from the register:
// the lookup is on and the row's source is neither "R" nor "S", or its
// last check (DATASPR) is older than OLPARAM_RD days.
bool due_for_refresh(const dbf::Table& kontr, const RegisterLookup& lookup);

// KONTRAHZNAJDZ: the company's contractor of a NIP ("nazwa", "adres",
// "export", "ue", "kraj"), from the catalogue or, when it has no fresh row,
// from the register, which then adds or refreshes the catalogue row.  A
// stored row is never lost: when the register gives nothing the row
// answers.  Nothing for an empty NIP or an unknown one.  KONTR's order and
// position are given back.
Result<std::optional<Record>> KONTRAHZNAJDZ(Books& books, std::string_view nip, const RegisterLookup& lookup);

// KONTRAHZNAJDZA: the batch form for a list of NIPs; one record per
// contractor found or fetched, each with "nip" besides the keys above.  The
// register is asked in groups of at most 20 NIPs; unknown NIPs are missing.
Result<std::vector<Record>> KONTRAHZNAJDZA(Books& books, const std::vector<std::string>& nips,
                                           const RegisterLookup& lookup);

// KONTRAHAKTUALIZUJ: refreshes the KONTR row `recno` (0: the current row)
// from the register when it is live, of the company, has a NIP and is due;
// true when it was rewritten.  The position is given back.
Result<bool> KONTRAHAKTUALIZUJ(Books& books, uint32_t recno, const RegisterLookup& lookup);

// KONTRAHZNAJDZIFT2: the IFT-2R data of the company's contractor of a NIP:
// "kraj", "nazwaskr", "datarozp", "rodzajid", "nridpod" (NR_IDENT padded to
// 50 when none is stored), "krajwyd", "kodpoczt", "miasto", "ulica",
// "nrbud", "nrlok" and "recno"; blanks of the fields' widths, an empty date
// and "recno" 0 when not found (the result is then false).
Result<bool> KONTRAHZNAJDZIFT2(Books& books, std::string_view nip, Record& data);
// KONTRAHENTZAPISZIFT2: writes those fields back to the row "recno"
// (nothing for 0) under its lock, "kraj" into KRAJ.
Status KONTRAHENTZAPISZIFT2(Books& books, const Record& data);

// ---- the catalogue's own edits -------------------------------------------

// The fields the catalogue screen enters.
struct ContractorRow {
    std::string NAZWA, ADRES, NR_IDENT, TEL;
    std::string EXPORT = "N", KRAJ = "PL", UE = "N";
    std::string BANK, KONTO;
};
ContractorRow contractor_row(const dbf::Table& kontr);

inline constexpr std::string_view kMsgContractorExists = "Taki kontrahent już istnieje";

// True when another row of the company (any row when `own_recno` is 0)
// has a name whose first 15 characters, the name part of the catalogue's
// name-and-address order, are the typed name's.
Result<bool> contractor_name_taken(Books& books, std::string_view name, uint32_t own_recno);
// Saves a row: a new one (`recno` 0) by the reuse rule with the company
// key, else the row `recno`.  An empty name or address and a name taken
// are refused (kErrInvalid, the screen's message).  Returns the record.
Result<uint32_t> KONTR_ZAPISZ(Books& books, const ContractorRow& row, uint32_t recno);
// Removes a row (DEL "-" and the delete mark).
Status KONTR_USUN(Books& books, uint32_t recno);

// F5: the company's live rows into a new table file of every catalogue
// field (ID as a plain number field, so any table tool reads the file),
// written under a temporary name and renamed into place.  An existing file
// is refused (kErrInvalid "Plik już istnieje. Wskaż inną nazwę pliku").
// Returns the number of rows written.
Result<int> KONTR_EKSPORT(Books& books, const std::filesystem::path& file);
// F6: every row of a table file appended to the company's catalogue, each
// of NAZWA, ADRES, NR_IDENT, EXPORT, BANK, KONTO, TEL, UE, KRAJ the file has
// copied, the rest blank; no duplicate check.  All or nothing: a file that
// cannot be read, or a value wider than its catalogue field, appends
// nothing.  Returns the number of rows appended.
Result<int> KONTR_IMPORT(Books& books, const std::filesystem::path& file);

}  // namespace tvx::ledger
