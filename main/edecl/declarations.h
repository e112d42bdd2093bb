// The e-declaration writers: each turns the values of one computed
// declaration into the whole XML document of one form variant and returns
// it as text (UTF-8, CR LF line ends, two spaces a level, no line end after
// the root), which the computing screen hands to EDEKZAPISZXML.  No screen,
// no file: a writer is a function of its inputs.
//
// Inputs are keyed records: the working values of the computing screen
// under their program names ("ZDEKLKOR", "P4R", "Z1A01" ... for PIT-4R,
// with the current-company flag as "SPOLKA_"), or the declaration record
// the screen built; member states and rows are written in the record's
// order.  The forms' facts (codes, namespaces, roles) and their plain box
// rules come from forms.txt.
//
// A variant whose schema is not at hand has no namespace in forms.txt; its
// writer refuses (kErrNoSchema) with a message naming the form and its
// version, and no namespace is made up.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/value.h"

namespace tvx::edecl {

enum WriterErrorCode : int {
    kErrNoSchema = 1521,           // the variant's (or its attachment's) namespace is not known
    kErrSubjectIncomplete = 1522,  // the office code, NIP, name or birth date the form needs is missing
};

// The namespaces and schema version of a variant, in place of those of
// forms.txt (a field left empty keeps the table's): how the tests write a
// form whose namespace the table lacks, or another edition of a form.
struct FormEdition {
    std::string ns, etd, dto, schema;
};
struct WriterOptions {
    std::optional<FormEdition> form;
    std::optional<FormEdition> attachment;  // the ORD-ZU of a justified correction
};

// ---- the payer's forms (working values) ---------------------------------------
Result<std::string> EDEK_PIT4R_13(const Record& values, const WriterOptions& options = {});
// PIT-8AR (12), the edition of the tax years before 2023.
Result<std::string> EDEK_PIT8AR_12(const Record& values, const WriterOptions& options = {});
Result<std::string> EDEK_PIT8AR_13(const Record& values, const WriterOptions& options = {});
// The PIT-8AR of the tax year in "P4R": EDEK_PIT8AR_12 or EDEK_PIT8AR_13.
Result<std::string> pit_8ar(const Record& values, const WriterOptions& options = {});
Result<std::string> EDEK_PIT11_29(const Record& values, const WriterOptions& options = {});

// ---- VAT returns: the declaration record and the header's working values ------
Result<std::string> EDEK_VAT8_11(const Record& declaration, const Record& values, const WriterOptions& options = {});
Result<std::string> EDEK_VAT9M_10(const Record& declaration, const Record& values, const WriterOptions& options = {});

// ---- EU sales lists -------------------------------------------------------------
// VAT-UE (5) from the working values and the lists AUES, AUEZ, AUEU, ASEKCJAF:
// schema 1-0E for tax years before 2021, 2-0E from 2021.
Result<std::string> EDEK_VATUE_5(const Record& values, const WriterOptions& options = {});
Result<std::string> EDEK_VATUE_5E2(const Record& values, const WriterOptions& options = {});
// The VAT-UE (5) of the tax year in "P5B": EDEK_VATUE_5 or EDEK_VATUE_5E2.
Result<std::string> vat_ue_5(const Record& values, const WriterOptions& options = {});
// VAT-UEK from its declaration record.
Result<std::string> EDEK_VATUEK_4(const Record& declaration, const WriterOptions& options = {});
Result<std::string> EDEK_VATUEK_5(const Record& declaration, const WriterOptions& options = {});
Result<std::string> EDEK_VATUEK_5E2(const Record& declaration, const WriterOptions& options = {});
// The VAT-UEK (5) of the tax year in "rok": EDEK_VATUEK_5 or EDEK_VATUEK_5E2.
Result<std::string> vat_uek_5(const Record& declaration, const WriterOptions& options = {});

// ---- one-stop shop and payments to foreign persons --------------------------------
Result<std::string> EDEK_VIUDO_1(const Record& declaration, const WriterOptions& options = {});
// IFT-1, or IFT-1R when "Parametry"/"Roczny" is true.
Result<std::string> EDEK_IFT1_16(const Record& declaration, const WriterOptions& options = {});
// IFT-2, or IFT-2R when `annual`.
Result<std::string> EDEK_IFT2_10(const Record& declaration, bool annual, const WriterOptions& options = {});

// ---- the ORD-ZU attachment: the justification of a correction ---------------------
// The element zzu:Zalacznik_ORD-ZU alone, without a line end after it.
Result<std::string> EDEK_ORD_ZU3V10(std::string_view justification, const WriterOptions& options = {});
Result<std::string> EDEK_ORD_ZU3V9(std::string_view justification, const WriterOptions& options = {});
Result<std::string> EDEK_ORD_ZU3V8(std::string_view justification, const WriterOptions& options = {});
Result<std::string> EDEK_ORD_ZU3V2(std::string_view justification, const WriterOptions& options = {});
Result<std::string> EDEK_ORD_ZU2(std::string_view justification, const WriterOptions& options = {});

}  // namespace tvx::edecl
