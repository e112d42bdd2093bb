// A JPK data hash as the JPK_V7 run hands it to the printout and the
// writer: a company or a natural person, the declaration record of the VAT
// return and register rows of every kind the forms treat apart.
#pragma once

#include "base/value.h"

namespace tvx::declprint::testing {

inline Decimal dec(const char* text) { return *Decimal::parse(text); }
inline Date day(int y, int m, int d) { return *Date::from_ymd(y, m, d); }

inline Record v7_sale(const char* number, Record boxes) {
    Record r{{"DowodSprzedazy", number},
             {"DataWystawienia", day(2024, 5, 10)},
             {"DataSprzedazy", day(2024, 5, 9)},
             {"KodKrajuNadaniaTIN", "PL"},
             {"NrKontrahenta", "5260001246"},
             {"NazwaKontrahenta", "ODBIORCA"},
             {"AdresKontrahenta", "Polna 1"},
             {"TypDokumentu", ""},
             {"GTU", ""},
             {"Procedura", ""},
             {"MPP", false},
             {"KorektaPodstawyOpodt", false}};
    for (const auto& [k, v] : boxes) r.set(k, v);
    return r;
}

inline Record v7_purchase(const char* number, Record boxes) {
    Record r{{"DokumentZakupu", ""},
             {"DowodZakupu", number},
             {"DataZakupu", day(2024, 5, 8)},
             {"DataWplywu", day(2024, 5, 10)},
             {"KodKrajuNadaniaTIN", "PL"},
             {"NrDostawcy", "5260001246"},
             {"NazwaDostawcy", "DOSTAWCA"},
             {"AdresDostawcy", "Leśna 2"},
             {"MPP", false},
             {"IMP", false}};
    for (const auto& [k, v] : boxes) r.set(k, v);
    return r;
}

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
        v7_purchase("FZ/1", {{"K_43", dec("100")}, {"K_44", dec("23")}, {"K_45", dec("50")}, {"K_46", dec("11.5")}})));
    Record imported = v7_purchase("IMP/1", {{"K_45", dec("10")}, {"K_46", dec("2.3")}});
    imported.set("IMP", Value(true));
    imported.set("DokumentZakupu", Value("VAT_RR"));
    imported.erase("DataWplywu");
    purchases.push_back(Value(imported));
    h.set("zakup", Value(std::move(purchases)));
    h.set("ZakupCtrl", Value(Record{{"LiczbaWierszyZakupow", Value(2)}, {"PodatekNaliczony", Value(dec("36.8"))}}));
}

// The record of the VAT return in its SAF-T mode, a correction without a
// justification.
inline Record v7_declaration() {
    Record d;
    for (int i = 10; i <= 54; ++i) d.set("P_" + std::to_string(i), Value(Decimal(i * 10)));
    d.set("P_46", Value(Decimal(-46)));
    d.set("P_54", Value(Decimal(100)));
    for (const char* mark : {"P_540", "P_55", "P_56", "P_560", "P_57", "P_58", "P_59"}) d.set(mark, Value(false));
    d.set("P_55", Value(true));
    d.set("P_59", Value(true));
    d.set("P_60", Value(Decimal(50)));
    d.set("P_61", Value("podatek dochodowy"));
    d.set("P_62", Value(Decimal(10)));
    for (const char* mark : {"P_63", "P_64", "P_65", "P_66", "P_660", "P_67"}) d.set(mark, Value(false));
    d.set("P_63", Value(true));
    d.set("P_68", Value(Decimal(-5)));
    d.set("P_69", Value(Decimal(-1)));
    d.set("Korekta", Value(true));
    d.set("ORDZUrob", Value(true));
    d.set("ORDZU", Value(""));
    return d;
}

inline Record v7_hash(bool legal, bool declaration, bool registers, bool quarterly = false) {
    Record h{{"NIP", "5260001246"}, {"KodUrzedu", "1471"}, {"PelnaNazwa", "ALFA & Syn Sp. z o.o."}, {"Spolka", legal}};
    if (!legal) {
        h.set("Nazwisko", Value("Nowak"));
        h.set("ImiePierwsze", Value("Anna"));
        h.set("DataUrodzenia", Value(day(1980, 2, 3)));
    }
    h.set("Kwartalnie", Value(quarterly));
    h.set("Miesiac", Value(quarterly ? 6 : 5));
    h.set("Rok", Value(2024));
    h.set("Kwartal", Value(2));
    h.set("DataWytworzeniaJPK", Value("2024-06-03T10:11:12"));
    h.set("Korekta", Value(declaration));
    h.set("CelZlozenia", Value(declaration ? "2" : "1"));
    h.set("Tel", Value("221234567"));
    h.set("EMail", Value("biuro@alfa.pl"));
    h.set("Deklaracja", Value(declaration));
    h.set("Rejestry", Value(registers));
    h.set("DekV7", declaration ? Value(v7_declaration()) : Value());
    if (registers) v7_rows(h);
    return h;
}

}  // namespace tvx::declprint::testing
