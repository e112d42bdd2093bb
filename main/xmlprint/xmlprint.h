// Stored documents printed again from their XML alone: DRUKUJ_DEKLARXML
// parses the stored file, looks its declaration type code up in the
// dispatch table, lets the code's mapper build the form field hash from the
// document and prints it, with the attachment forms the document carries
// (ORD-ZU, VAT-ZZ, VAT-ZD) after it, on the same templates and through the
// same printing steps as the computed forms (declprint).  The receipt (UPO)
// of a sent document prints through DANEXML_UPO.
//
// Mappers `DANEXML_<form>W<variant>` are plugged in by name with their
// templates in "frf"; a code whose mapper is not registered shows the
// not-available notice naming it.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/packed_record.h"
#include "base/result.h"
#include "base/value.h"
#include "declprint/declprint.h"
#include "xml/xml.h"

namespace tvx::print {
class GraphicReports;
}

namespace tvx::xmlprint {

enum ErrorCode : int {
    kErrNoReceipt = 1701,  // a receipt file without "Potwierdzenie"
};

struct DispatchEntry {
    std::string_view code;           // "PIT4R-13", matched exactly
    std::string_view mapper;         // "DANEXML_PIT4RW13"
    std::string_view template_file;  // "frf/pit4r_w13.frf"; "" for JPK_V7 (chosen by its flags)
    int jpk_variant = 0;             // 1 or 2 for the JPK_V7 codes
    bool ordzu_w3 = false;           // the justification prints on "frf/ordzu_w3.frf", else ordzu_w2
};

// The 71 codes of stored documents.
std::span<const DispatchEntry> dispatch_table();
const DispatchEntry* find_code(std::string_view code);

// A mapper: the document and the reference number (a text, or nil) to a
// new form field hash, attachments as the keyed records "ORDZU", "VATZZ"
// and "VATZD" inside it.
using Mapper = std::function<Result<Record>(const xml::Document& document, const Value& reference)>;
void register_mapper(std::string_view name, Mapper mapper);
const Mapper* find_mapper(std::string_view name);

// The receipt's record: the 14 texts of the form, "" when absent; the
// error kErrNoReceipt when the document has no "Potwierdzenie".
Result<Record> DANEXML_UPO(const xml::Document& document);

// The form and variant a stored document of the code must be (its
// "kodSystemowy" before the bracket, "WariantFormularza"); none for a code
// whose documents are not checked.  `also` is a second form the code takes
// ("IFT-1R" beside "IFT-1"), "" for none.
struct StoredForm {
    std::string form, variant, also;
};
std::optional<StoredForm> stored_form(std::string_view code);

// Prints a stored document.  A file that is missing or does not parse
// (nothing outside the file is read) is the notice "Nie można odczytać
// pliku: " + name, with " (DTD lub encje)" for a DOCTYPE and " (ponad 20
// MB)" (SAF-T files: 256 MB) for an oversized file; a document that is not
// the code's form is "Plik " + name + " nie jest dokumentem " + expected +
// " (jest: " + found + ")"; an unknown code the message "Brak
// szablonu wydruku dla tej deklaracji - " + code; nothing is printed then.
// Mapper and engine failures are returned.
Status DRUKUJ_DEKLARXML(print::GraphicReports& reports, const std::string& file, std::string_view code,
                        const Value& reference = Value());

// What DRUKUJ_DEKLARXML prints from a stored document: the code's mapper's
// hash, or instead the notice it shows (the refusals above), or neither
// when the code has no mapper (its notice is shown at once).  A stored
// SAF-T file is read as it goes, its rows mapped as they come and kept
// packed, so neither its whole tree nor its rows as records of many keys
// are ever held: the hash holds an empty list under each dataset's key, and
// `rows` that dataset's rows.
struct StoredData {
    std::optional<Record> hash;
    declprint::PackedRows rows;
    std::string notice;
    // The hash with its rows in it, as the code's mapper makes it from the
    // whole document.
    Record whole() const;
};
Result<StoredData> stored_data(const std::string& file, std::string_view code, const Value& reference = Value());

// Registers DRUKUJ_DEKLARXML (file, code[, reference]) and the mappers built
// here.
void register_xmlprint_routines(std::function<print::GraphicReports*()> reports);

}  // namespace tvx::xmlprint
