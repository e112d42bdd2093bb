// VAT status checks without a screen: the tax administration's white list of
// VAT payers (asked through the online library's REST call, answers kept in
// the cache table KONTRSPR), the EU's VIES check, and the batch check of a
// month's register rows.  The dialogs and the report screens in ui/ fill the
// arguments and show the results.
#pragma once

#include "base/date.h"
#include "base/value.h"
#include "dbf/dbf.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::vat {

// The service's base address: "BialaLista" of the section "Adresy" of the
// user's own talvorex.dll.ini, else the public service.
std::string white_list_base();

// True for a NIP the white list may be asked about: exactly 10 digits with
// the right check digit.
bool white_list_nip(std::string_view nip);

// WLAPISEARCHNIP: one NIP on one day; the HTTP status (0 for a NIP that may
// not be asked, 1 without the library).  On 200 with a subject, `data` is
// the subject record ("jest" true, "stanNa", the dates converted); any other
// answer with a body leaves the decoded (400) or raw body in `data`.
int WLAPISEARCHNIP(std::string_view nip, const Date& day, Value& data);
// WLAPISEARCHNIPS: up to 30 NIPs at once; on 200 `data` is the list of the
// subject records found.
int WLAPISEARCHNIPS(const std::vector<std::string>& nips, const Date& day, Value& data);

// The cache.  KONTRSPRSZUKAJ: "jest" false and "nip", or "jest" true and the
// cached fields of exactly this NIP and day.
Record KONTRSPRSZUKAJ(dbf::Table& cache, std::string_view nip, const Date& day);
// KONTRSPRDODAJ: false without "nip"; a (NIP, day) already held is not
// appended again (true all the same).
bool KONTRSPRDODAJ(dbf::Table& cache, const Record& entry);
// WLAPISZUKAJNIP: the cache first, else the service; a found answer goes to
// the cache.  True when found.
bool WLAPISZUKAJNIP(dbf::Table& cache, std::string_view nip, const Date& day, Value& data);

// VIES_CHECKVAT: 4 for a country that is neither an EU code nor "PL" or an
// empty number; else the library's answer: 1 registered (with `details`
// "countryCode", "vatNumber", "name", "address"), 0 not registered, -1
// without the library, anything else a failure.
int VIES_CHECKVAT(std::string_view country, const Value& number, Record& details);

// The report of the white-list dialog, one item per line.
std::string white_list_report(const Record& subject);

// --- the batch check of register rows ----------------------------------------

struct BatchOptions {
    char day_kind = 'Z';  // R register date, W date of issue, T transaction date, Z the day below
    Date day;             // for "Z"
    bool vies = true;
    bool full_report = false;
    int year = 0;  // PARAM_ROK: the year of the register dates
    Date today;    // the VIES rows' day
};

struct BatchHooks {
    // "Krok 1/4 ..." to "Krok 4/4 ..." as each step starts.
    std::function<void(int step)> step;
    // Within steps 2 to 4: (step, rows done, rows in all).
    std::function<void(int step, size_t done, size_t total)> progress;
    // Asked between the steps and the rows; true stops the run.
    std::function<bool()> interrupted;
};

// The register rows from the current one to the month's end, each a record
// of the register's fields "RecNo", "NR_IDENT", "NUMER", "NAZWA", "KRAJ",
// "MC", "DZIEN", "ROKS", "MCS", "DZIENS", "DATATRAN".  The result is the
// report's rows ("RecNo", "NIP", "NrDok", "Kontrahent", "Kraj", "DataDok",
// "StanNa", "StatusVat"), every status filled; nothing when interrupted.
std::optional<List> VAT_SPRZWDZ_GRPNIP_WLAPI(dbf::Table& cache, const List& register_rows, const BatchOptions& options,
                                             const BatchHooks& hooks = {});

// The rows of the report: all of them, or for the short one those whose
// status does not begin with "C".
List batch_report_rows(const List& rows, bool full_report);
// The text report of those rows.
std::string batch_text_report(const List& rows);

inline constexpr std::string_view kBadNip = "NIEPRAWIDŁOWA SUMA KONTROLNA NIP";
inline constexpr std::string_view kUnknownStatus = "(nieznany)";

}  // namespace tvx::vat
