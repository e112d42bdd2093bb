// The current company: its key and the program-wide copies of its FIRMA row
// that every subsystem reads, and the document buffer emptied whenever a
// company is accepted.  The operations on company rows and the company list
// live in main/company.
//
// A company is a row of FIRMA; its key is the record number as three
// characters right-aligned ("  7").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/vars.h"

namespace tvx::data {

// The company key of a record number: STR(recno, 3).
std::string company_key(uint32_t recno);
// The record number of a key (0 for "  0" or a blank key).
uint32_t company_recno(std::string_view key);

// The copies of the current company's row that every subsystem reads
// instead of the row itself: program-wide variables, which start-up
// creates with their first values ("  0" for IDENT_FIR: no company).
inline const TextVar IDENT_FIR{"IDENT_FIR"};                      // the company key
inline const TextVar SYMBOL_FIR{"SYMBOL_FIR"};                    // SYMBOL
inline const TextVar FIRMA_RODZNRKS{"FIRMA_RODZNRKS"};            // ledger numbering: "M" monthly, otherwise yearly
inline const TextVar SALCOMPANYPROGRAMID{"SALCOMPANYPROGRAMID"};  // SALPRGID trimmed (document service)
inline const TextVar ZVAT{"ZVAT"};                                // VAT payer "T", else "N"
inline const TextVar ZVATOKRES{"ZVATOKRES"};                      // VAT period "M" monthly, "K" quarterly
inline const TextVar ZVATOKRESDR{"ZVATOKRESDR"};                  // VATOKRESDR
inline const TextVar ZVATFORDR{"ZVATFORDR"};                      // VAT return form: "7 ", "7K", "8 ", "9M"
inline const TextVar ZUEOKRES{"ZUEOKRES"};                        // EU sales list period "K" or "M"
inline const TextVar DETALISTA{"DETALISTA"};                      // retail "T"
inline const TextVar ZRYCZALT{"ZRYCZALT"};                        // flat-rate company "T"
inline const TextVar PZROZRZAPK{"PZROZRZAPK"}, PZROZRZAPS{"PZROZRZAPS"}, PZROZRZAPZ{"PZROZRZAPZ"},
    PZROZRZAPF{"PZROZRZAPF"};                               // settlements kept: ledger, sales, purchases, invoices
inline const TextVar FIRMA_RODZAJDRFV{"FIRMA_RODZAJDRFV"};  // invoice print kind "G" graphic, "T" text
inline const TextVar FSYGNALVAT{"FSYGNALVAT"};              // warn when the VAT exemption limit is reached

// The record number of the current company, 0 when none is chosen.
uint32_t current_recno();
// Back to no company chosen: the variables get their start-up values.
void reset_current_company();

// The document buffer of the entry screens, a keyed record of six lists
// ("oper", "rycz", "rejs", "rejz", "faktury", "faktury3"); emptied whenever
// a company is accepted.
inline const AnyVar BUFOR_DOK{"BUFOR_DOK"};
void empty_document_buffer();

// The VAT return form code of a row's VATFORDR and VATOKRES: VATFORDR, or
// when blank "7 " for a monthly period and "7K" for a quarterly one.
std::string vat_form_code(std::string_view vatfordr, std::string_view vatokres);

}  // namespace tvx::data
