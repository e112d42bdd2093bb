// The entry records the imports fill alike for the registers' postings, and
// the rest both imports share (imports.h).
#include "base/xbase.h"
#include "dbf/dbf.h"
#include "ledger/errors.h"
#include "ledger/imports.h"
#include "ledger/registers.h"
#include "vat/vat_slots.h"

namespace tvx::ledger {

namespace {

// Turns a document read by an import into an entry record for the sales or purchase register, and
// gives the imports their duplicate check, number marking and closing report. Dates and amounts
// pass from a Proposal into an ImportedDocument through fill_imported, which therefore has to run
// before the entry is built. imported_sale and imported_purchase both start with fill_common, a
// template because the two entry types share field names but no base, and then set what differs.
// Nothing here posts or writes a row; the functions keep no state between calls.
template <class Entry>
void fill_common(Entry& e, const ImportedDocument& d) {
    e.INS = true;
    e.ZDZIEN = d.ZDZIEN;
    e.ZNAZWA = d.ZNAZWA;
    e.ZNR_IDENT = d.ZNR_IDENT;
    e.ZNUMER = d.ZNUMER;
    e.ZADRES = d.ZADRES;
    e.ZTRESC = d.ZTRESC;
    e.ZDATAS = d.ZDATAS;
    e.ZDATATRAN = d.ZDATATRAN;
    e.ZWART22 = d.ZWART22, e.ZVAT22 = d.ZVAT22;
    e.ZWART07 = d.ZWART07, e.ZVAT07 = d.ZVAT07;
    e.ZWART02 = d.ZWART02, e.ZVAT02 = d.ZVAT02;
    e.ZWART00 = d.ZWART00, e.ZWARTZW = d.ZWARTZW;
    e.ZRODZDOW = d.ZRODZDOW;
    e.ZVATMARZA = d.ZVATMARZA;
    e.ZEXPORT = d.ZEXPORT;
    e.ZUE = d.ZUE;
    e.ZKRAJ = d.ZKRAJ;
    // An unset section arrives as an empty string; padding turns it into the two blanks the entry
    // records have by default.
    e.ZSEK_CV7 = PADR(d.ZSEK_CV7, 2);
    e.ZKOREKTA = d.ZKOREKTA;
    e.ZRACH = "F";
    e.ZDETAL = d.retail ? "T" : "N";
    e.ZTROJSTR = "N";
    e.ZZAP_DAT = Date::today();
    e.ZSYMB_REJ = d.ZSYMB_REJ;
}

}  // namespace

// The net is worked out from the entry's own slots, so fill_common must come first.
KrejsEntry imported_sale(const ImportedDocument& d) {
    KrejsEntry e;
    fill_common(e, d);
    e.ZKOLUMNA = d.ZKOLUMNA;
    e.ZWART08 = d.ZWART08;
    // The receipt test comes before the margin test, so an "FP" with a margin still gets a zero
    // net. For other documents a margin of 123.00 with slot VAT of 23.00 gives 100.00.
    if (e.ZRODZDOW == "FP") e.ZNETTO = Decimal();
    else if (!d.ZVATMARZA.is_zero()) e.ZNETTO = (d.ZVATMARZA - vat::vat_sum(e)).round(2);
    else e.ZNETTO = vat::net_sum(e).round(2);
    e.ZROZRZAPS = d.settlements ? "T" : "N";
    e.ZOPCJE = d.ZOPCJE;
    e.ZPROCEDUR = d.ZPROCEDUR;
    return e;
}

KrejzEntry imported_purchase(const ImportedDocument& d) {
    KrejzEntry e;
    fill_common(e, d);
    e.ZDATAKS = d.ZDATAS;
    e.ZKOLUMNA = "10";
    e.ZNETTO = vat::net_sum(e).round(2);
    vat::set_purchase_kind(e, d.fixed_asset ? "S" : "P");
    e.ZOPCJE = " ";
    e.ZUSLUGAUE = "N";
    e.ZWEWDOS = "N";
    e.ZROZRZAPZ = d.settlements ? "T" : "N";
    return e;
}

// Sets only what the proposal and context decide. Number, names, document kind, column and the
// fixed-asset flag stay as the caller left them.
void fill_imported(ImportedDocument& d, const Proposal& p, const PostingContext& c) {
    d.ZDATAS = p.zdatas;
    d.ZDATATRAN = p.zdatatran;
    d.ZWART22 = p.zwart22, d.ZVAT22 = p.zvat22;
    d.ZWART07 = p.zwart07, d.ZVAT07 = p.zvat07;
    d.ZWART02 = p.zwart02, d.ZVAT02 = p.zvat02;
    d.ZWART00 = p.zwart00, d.ZWARTZW = p.zwartzw;
    d.ZVATMARZA = p.VATMarza;
    d.ZUE = p.zue;
    d.ZKRAJ = p.zkraj;
    d.ZSEK_CV7 = p.zsek_cv7;
    d.ZKOREKTA = p.zkorekta;
    d.retail = c.retail;
    d.settlements = c.settlements == "T";
}

// Looks for a live key of company, month and number, and leaves the table on its former order and
// row.
Result<bool> number_exists(dbf::Table& t, std::string_view tag, std::string_view company, Month month,
                           std::string_view number) {
    const int previous = t.order();
    const uint32_t here = t.recno();
    if (!t.set_order(tag).ok()) return error(kErrOpen, "Brak indeksu " + std::string(tag));
    const int width = t.structure()[static_cast<size_t>(t.field_index("NUMER"))].width;
    // Padding to the full field width makes the whole number count: "12" does not match a stored
    // "123".
    const Status s = t.seek("+" + std::string(company) + month.key() + PADR(number, width));
    const bool found = s.ok() && t.found();
    (void)t.set_order(previous);
    // The former position may lie outside the rows, as at end of file, and is then not restored.
    // The seek's error is returned only after this, so a failed search also puts the table back.
    if (here >= 1 && here <= t.reccount()) (void)t.go_to(here);
    if (!s.ok()) return s.error();
    return found;
}

// Puts "#" before a number that looks like one of the program's own: "F-12" becomes "#F-12", while
// "FV-12" stays. Leading blanks are ignored in the test but kept in the result, and a number
// already starting with "#" gets a second one.
std::string JPKIMP_NRDOKUMENTU(std::string_view number) {
    const std::string trimmed = ALLTRIM(number);
    const std::string lead = LTRIM(number);
    bool own = trimmed == "REM-P" || trimmed == "REM-K" || trimmed == "RS-7" || trimmed == "RS-8" ||
               (!lead.empty() && lead[0] == '#');
    for (std::string_view prefix : {"RZ-", "RS-", "S-", "F-", "R-", "KF-", "KR-"})
        own = own || lead.rfind(prefix, 0) == 0;
    return own ? "#" + std::string(number) : std::string(number);
}

std::string report_text(const ImportReport& r, ReportKind kind) {
    std::string t;
    auto line = [&](std::string_view s) {
        t += s;
        t += "\n";
    };
    line("IMPORT ZAKOŃCZONY");
    line(REPLICATE("-", 17));
    line("");
    line("Liczba zaimportowanych pozycji: " + std::to_string(r.Zaimportowano));
    line("Liczba pominiętych dokumentów: " + std::to_string(r.ListaPom.size()));
    line("Liczba dokumentów w obej walucie: " + std::to_string(r.ListaWal.size()));
    if (kind == ReportKind::Purchases) line("Liczba uwag: " + std::to_string(r.ListaUwag.size()));
    // An empty list leaves no heading, though its count above still shows 0. Without `full` an
    // entry shows just its number and issue date.
    auto section = [&](std::string_view heading, const std::vector<ReportEntry>& list, bool full) {
        if (list.empty()) return;
        line("");
        line(heading);
        line(REPLICATE("-", 19));
        for (const ReportEntry& e : list) {
            line("Nr dokumentu: " + e.number);
            if (full && kind != ReportKind::LedgerRows) line("Nr ident.: " + e.nip);
            if (full) line("Kontrahent: " + e.name);
            line("Data wystawienia: " + DTOC(e.issued));
            if (full) line("Przyczyna: " + e.reason);
            line(REPLICATE("-", 26));
        }
    };
    if (kind == ReportKind::Purchases) section("DOKUMENTY Z NIEROZPOZNANĄ STAWKĄ VAT", r.ListaUwag, false);
    section("POMINIĘTE DOKUMENTY", r.ListaPom, true);
    section("DOKUMENTY W OBCEJ WALUCIE", r.ListaWal, true);
    if (!r.register_note.empty()) {
        line("");
        line(r.register_note);
    }
    return t;
}

}  // namespace tvx::ledger
