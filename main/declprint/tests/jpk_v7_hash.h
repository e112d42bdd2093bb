// A JPK data hash as the JPK_V7 run hands it to the printout and the
// writer: the writers' sample (jpk/tests/sample_hashes.h) with register rows
// of every kind the forms treat apart and a declaration record that sets
// each mark.
#pragma once

#include "base/value.h"
#include "jpk/tests/sample_hashes.h"

namespace tvx::declprint::testing {

using jpk::testing::day;
using jpk::testing::dec;

// The forms read a sale's GTU, Procedura and MPP whether it has them or
// not.  The printout shows a NIP as it stands where the writer strips its
// dashes, so the NIPs are given bare for the two to agree.
inline Record v7_sale(const char* number, Record boxes) {
    Record r = jpk::testing::sale_row(number, std::move(boxes));
    r.set("NrKontrahenta", Value("5260001246"));
    r.set("GTU", Value(""));
    r.set("Procedura", Value(""));
    r.set("MPP", Value(false));
    return r;
}

using jpk::testing::purchase_row;

// Sales: a plain one, a receipt invoice ("FP") with reverse charge and the
// register's box 36, a margin sale with a negative base and one with only
// a negative tax; purchases: fixed assets and an import.
inline void v7_rows(Record& h) {
    List sales;
    Record plain = v7_sale("FV/1", {{"K_19", dec("100")}, {"K_20", dec("23")}});
    plain.set("NazwaKontrahenta", Value("Zakład „Łąka” & <Syn>"));
    sales.push_back(Value(plain));
    Record receipt = v7_sale("FP/2", {{"K_31", dec("10")}, {"K_32V", dec("3.5")}, {"K_36", dec("50")}});
    receipt.set("TypDokumentu", Value("FP"));
    receipt.set("GTU_06", Value(true));
    receipt.set("GTU_12", Value(true));
    receipt.set("GTU", Value("6,12"));
    receipt.set("TP", Value(true));
    receipt.set("Procedura", Value("TP"));
    receipt.set("MPP", Value(true));
    sales.push_back(Value(receipt));
    Record margin = v7_sale("FM/3", {{"K_19", dec("-100")}, {"K_20", dec("-23")}, {"SprzedazVAT_Marza", dec("7.5")}});
    margin.set("MR_UZ", Value(true));
    margin.set("Procedura", Value("MR_UZ"));
    margin.set("KorektaPodstawyOpodt", Value(true));
    margin.set("TerminPlatnosci", Value(day(2024, 5, 30)));
    sales.push_back(Value(margin));
    Record tax_only = v7_sale("FM/4", {{"K_19", dec("100")}, {"K_20", dec("-5")}});
    tax_only.set("MR_UZ", Value(true));
    tax_only.set("Procedura", Value("MR_UZ"));
    sales.push_back(Value(tax_only));
    h.set("sprzedaz", Value(std::move(sales)));
    h.set("SprzedazCtrl", Value(Record{{"LiczbaWierszySprzedazy", Value(4)}, {"PodatekNalezny", Value(dec("-1.5"))}}));
    List purchases;
    purchases.push_back(Value(
        purchase_row("FZ/1", {{"K_43", dec("100")}, {"K_44", dec("23")}, {"K_45", dec("50")}, {"K_46", dec("11.5")}})));
    Record imported = purchase_row("IMP/1", {{"K_45", dec("10")}, {"K_46", dec("2.3")}});
    imported.set("IMP", Value(true));
    imported.set("DokumentZakupu", Value("VAT_RR"));
    imported.erase("DataWplywu");
    purchases.push_back(Value(imported));
    h.set("zakup", Value(std::move(purchases)));
    h.set("ZakupCtrl", Value(Record{{"LiczbaWierszyZakupow", Value(2)}, {"PodatekNaliczony", Value(dec("36.8"))}}));
}

// The writers' record of the VAT return with every mark set, and no
// justification of the correction.
inline Record v7_declaration() {
    Record d = jpk::testing::declaration_record();
    for (const char* mark : {"P_540", "P_56", "P_560", "P_57", "P_58", "P_64", "P_65", "P_66", "P_660", "P_67"})
        d.set(mark, Value(false));
    d.set("ORDZU", Value(""));
    return d;
}

// The writers' hash with these rows and this declaration, the NIP bare as
// in the rows.  A quarterly return falls in the quarter's last month, and
// the purpose follows the declaration.
inline Record v7_hash(bool legal, bool declaration, bool registers, bool quarterly = false) {
    // The writers' own rows are not asked for: these take their place.
    Record h = jpk::testing::v7_hash(legal, declaration, false, quarterly);
    h.set("Rejestry", Value(registers));
    h.set("NIP", Value("5260001246"));
    h.set("Miesiac", Value(quarterly ? 6 : 5));
    h.set("Korekta", Value(declaration));
    h.set("CelZlozenia", Value(declaration ? "2" : "1"));
    h.set("DekV7", declaration ? Value(v7_declaration()) : Value());
    if (registers) v7_rows(h);
    return h;
}

}  // namespace tvx::declprint::testing
