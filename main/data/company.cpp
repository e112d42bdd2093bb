/*
 * Converts between a company's record number and its key, and puts the program-wide company
 * variables and the document buffer back to their empty state.
 */
#include "data/company.h"

#include "base/xbase.h"

namespace tvx::data {

std::string company_key(uint32_t recno) { return STR(Decimal(static_cast<long long>(recno)), 3); }

uint32_t company_recno(std::string_view key) {
    const int64_t n = VAL(key).to_int();
    // Zero, a blank key and a negative number all give 0, which stands for no company.
    return n > 0 ? static_cast<uint32_t>(n) : 0;
}

uint32_t current_recno() { return company_recno(IDENT_FIR.get()); }

void reset_current_company() {
    IDENT_FIR.set("  0");
    for (const TextVar* v : {&SYMBOL_FIR, &SALCOMPANYPROGRAMID, &ZVAT, &ZVATOKRES, &ZVATOKRESDR, &ZVATFORDR, &ZUEOKRES,
                             &DETALISTA, &ZRYCZALT})
        v->set("");
    FIRMA_RODZNRKS.set("R");
    FIRMA_RODZAJDRFV.set("G");
    for (const TextVar* v : {&PZROZRZAPK, &PZROZRZAPS, &PZROZRZAPZ, &PZROZRZAPF}) v->set("N");
    FSYGNALVAT.set("T");
}

void empty_document_buffer() {
    Record buffer;
    // Each kind gets an empty list of its own, so the key is present even before the first
    // document.
    for (const char* kind : {"oper", "rycz", "rejs", "rejz", "faktury", "faktury3"}) buffer.set(kind, Value(List{}));
    BUFOR_DOK.set(Value(std::move(buffer)));
}

std::string vat_form_code(std::string_view vatfordr, std::string_view vatokres) {
    // A form code that is set wins over the period: "8" with "K" gives "8 ", not "7K".
    if (!ALLTRIM(vatfordr).empty()) return PADR(vatfordr, 2);
    return ALLTRIM(vatokres) == "K" ? "7K" : "7 ";
}

}  // namespace tvx::data
