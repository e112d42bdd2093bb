// The register collector of the VAT SAF-T files: the month's rows of the
// sales and purchase registers of one company turned into the JPK data hash
// the JPK_VAT and JPK_V7 writers read, with the company's identification.
// No screen: the runs show what goes wrong.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/date.h"
#include "base/month.h"
#include "base/result.h"
#include "base/value.h"
#include "jpk/writers.h"

namespace tvx::dbf {
class Table;
}

namespace tvx::jpk {

// The messages a run shows when the company data are incomplete.
inline constexpr std::string_view kMsgNoCompany = "Brak danych firmy w kartotece firm.";
inline constexpr std::string_view kMsgNoTaxOffice = "Proszę wybrać urząd skarbowy w informacji o firmie.";
inline constexpr std::string_view kMsgNoOwner =
    "Proszę wybrać nazwisko pełnomocnika lub właściciela w informacji o firmie.";
inline constexpr std::string_view kMsgDataError = "Błąd podczas pobierania danych";

// JPK_NIPEU: the contractor's number for SAF-T: for an EU contractor whose
// number does not begin with its country code (compared in upper case) the
// trimmed code followed by the trimmed number; otherwise the number as given.
std::string JPK_NIPEU(std::string_view nip, bool eu, std::string_view country);

// The tables a collection reads, open as the caller opened them; the
// registers with their first index (company, month, day ...) controlling.
struct CollectorTables {
    dbf::Table* firma = nullptr;
    dbf::Table* urzedy = nullptr;
    dbf::Table* spolka = nullptr;  // with its index by company and name controlling
    dbf::Table* rejs = nullptr;
    dbf::Table* rejz = nullptr;
};

// What a collection reads from the program besides the tables.
struct CollectorSettings {
    std::string PARAM_KS5D = "1";  // "2": vehicle purchases count half their net
    std::string created;           // DataWytworzeniaJPK ("2024-05-02T10:11:12")
    Date today;                    // the date of the placeholder rows
    int year = 2024;               // the tax year
};

// JPK_DANE_FIRMY: the company keys of `company` (its FIRMA record number)
// into the hash.  A missing record, a company without its tax office or a
// natural person without a recognisable owner is an error with the message
// to show (kErrJpkCompany); a table that cannot be read is kErrJpkTables.
Status company_keys(const CollectorTables& tables, uint32_t company, Record& hash);

// JPK_VAT_DANE: the JPK data hash of the company's register rows of the
// months first..last (last 0: first only), with the company keys, "OK"
// true.  `v7` leaves out the placeholder rows of empty lists and follows
// the JPK_V7 definition of the output-tax control sum.  Amounts are not
// rounded.
Result<Record> collect(const CollectorTables& tables, uint32_t company, int first, int last, bool v7,
                       const CollectorSettings& settings);

// A collection for a file written as it is made: the hash without its row
// lists (the control blocks are there), and the rows in the hash's order,
// kept packed, a year of them in a fraction of what the hash's lists take.
struct PackedCollection {
    Record hash;
    PackedRows sales, purchases;
    RowSources sources() const { return {{"sprzedaz", &sales}, {"zakup", &purchases}}; }
};
Result<PackedCollection> collect_packed(const CollectorTables& tables, uint32_t company, int first, int last, bool v7,
                                        const CollectorSettings& settings);

// The control blocks "SprzedazCtrl" and "ZakupCtrl" of the hash's rows
// "sprzedaz" and "zakup": the row counts and the output and input tax
// (`v7`: the JPK_V7 definition of the output tax, else JPK_VAT's).
void vat_control_sums(Record& hash, bool v7);

// The same for the program: the tables opened in work areas of their own
// (waiting with the program's notices), the settings and the clock read
// from the program.  A table the user gave up waiting for, or that cannot
// be opened, is kErrJpkTables.
Status JPK_DANE_FIRMY(uint32_t company, Record& hash);
// The taxpayer's identity the JPK_V7 header needs from the company keys
// (its NIP of 10 digits; a legal person's full name; a natural person's
// birth date): the first one missing is an error (kErrJpkCompany) whose
// lines say which field of which screen to fill.
Status v7_subject_complete(const Record& hash);
Result<Record> JPK_VAT_DANE(uint32_t company, int first, int last = 0, bool v7 = false);
Result<PackedCollection> JPK_VAT_DANE_PACKED(uint32_t company, int first, int last = 0, bool v7 = false);

// JPK_VAT_WCZYTAJWERJPKVAT: the stored next JPK_VAT (3) submission number
// of the company's month (SUMA_MC.WERJPKVAT), 0 when the month has no row.
Result<int> JPK_VAT_WCZYTAJWERJPKVAT(std::string_view company_key, Month month);
// JPK_VAT_ZAPISZWERJPKVAT: stores it under the row's lock (waiting with the
// program's notice); a month without its row is kErrJpkCounter.
Status JPK_VAT_ZAPISZWERJPKVAT(std::string_view company_key, Month month, int number);

}  // namespace tvx::jpk
