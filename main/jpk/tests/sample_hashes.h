// Small JPK data hashes, one per writer, as the collectors hand them over:
// a company (or a natural person), a row of each box family.
#pragma once

#include "base/value.h"

namespace tvx::jpk::testing {

// Dereferences the parse result unchecked, so the text must be a valid decimal. Amounts are given
// as text to keep them exact, as with 2.3.
inline Decimal dec(const char* text) { return *Decimal::parse(text); }
inline Date day(int y, int m, int d) { return *Date::from_ymd(y, m, d); }

// The base that every full hash below starts from. NrLokalu is present but empty, and the name
// holds an ampersand, a character that XML output has to escape.
inline Record company(bool legal = true) {
    Record h{{"NIP", "526-000-12-46"},
             {"KodUrzedu", "1471"},
             {"PelnaNazwa", "ALFA & Syn Sp. z o.o."},
             {"Wojewodztwo", "MAZOWIECKIE"},
             {"Powiat", "Warszawa"},
             {"Gmina", "Warszawa"},
             {"Ulica", "Prosta"},
             {"NrDomu", "1"},
             {"NrLokalu", ""},
             {"Miejscowosc", "Warszawa"},
             {"KodPocztowy", "00-001"},
             {"Poczta", "Warszawa"},
             {"NazwaSkr", "Alfa"},
             {"Spolka", legal}};
    // A natural person gets these three fields on top of the company ones: PelnaNazwa stays in the
    // hash and Spolka is false, so a reader has to choose by Spolka.
    if (!legal) {
        h.set("Nazwisko", Value("Nowak"));
        h.set("ImiePierwsze", Value("Anna"));
        h.set("DataUrodzenia", Value(day(1980, 2, 3)));
    }
    return h;
}

// Builds a row from fixed document and customer data, then sets the amounts over it. An amount
// named like a default field replaces it, and a box that is not passed is absent from the row, not
// zero.
inline Record sale_row(const char* number, Record amounts) {
    Record r{{"DowodSprzedazy", number},
             {"DataWystawienia", day(2024, 5, 10)},
             {"DataSprzedazy", day(2024, 5, 9)},
             {"KodKrajuNadaniaTIN", "PL"},
             {"NrKontrahenta", "526-000-12-46"},
             {"NazwaKontrahenta", "ODBIORCA"},
             {"AdresKontrahenta", "Polna 1, Warszawa"},
             {"TypDokumentu", ""},
             {"KorektaPodstawyOpodt", false}};
    for (const auto& [k, v] : amounts) r.set(k, v);
    return r;
}

// Works like sale_row. MPP and IMP start as false, and a caller that needs another value sets it
// on the returned row.
inline Record purchase_row(const char* number, Record amounts) {
    Record r{{"DokumentZakupu", ""},
             {"DowodZakupu", number},
             {"DataZakupu", day(2024, 5, 8)},
             {"DataWplywu", day(2024, 5, 10)},
             {"KodKrajuNadaniaTIN", "PL"},
             {"NrDostawcy", "5260001246"},
             {"NazwaDostawcy", "DOSTAWCA"},
             {"AdresDostawcy", "Lesna 2"},
             {"MPP", false},
             {"IMP", false}};
    for (const auto& [k, v] : amounts) r.set(k, v);
    return r;
}

// The register part both VAT kinds share: a row of each sales and purchase box family.
inline void register_rows(Record& h) {
    // Builds three sales rows and two purchase rows, and stores each list with its control record.
    // Row order is part of the sample, so tests that look at a row by position depend on it.
    List sales;
    sales.push_back(Value(sale_row("FV/1", {{"K_10", dec("1")},
                                            {"K_11", dec("2")},
                                            {"K_12", dec("2")},
                                            {"K_13", dec("3")},
                                            {"K_15", dec("100")},
                                            {"K_16", dec("5")},
                                            {"K_17", dec("100")},
                                            {"K_18", dec("8")},
                                            {"K_19", dec("100")},
                                            {"K_20", dec("23")},
                                            {"K_21", dec("4")},
                                            {"K_22", dec("5")}})));
    // This row covers the boxes that the first one leaves out, and the flags set below. Its tax
    // box is named K_32V, not K_32.
    Record second = sale_row("#RS-7", {{"K_23", dec("10")},
                                       {"K_24", dec("2.3")},
                                       {"K_25", dec("10")},
                                       {"K_26", dec("2.3")},
                                       {"K_27", dec("10")},
                                       {"K_28", dec("2.3")},
                                       {"K_29", dec("10")},
                                       {"K_30", dec("2.3")},
                                       {"K_31", dec("10")},
                                       {"K_32V", dec("2.3")},
                                       {"K_36", dec("1")},
                                       {"K_37", dec("1")},
                                       {"K_38", dec("1")},
                                       {"K_39", dec("1")}});
    // Blanks instead of an empty string, so a consumer that tests only for emptiness would take
    // this for a name.
    second.set("NazwaKontrahenta", Value("  "));
    second.set("GTU_01", Value(true));
    second.set("GTU_12", Value(true));
    second.set("TP", Value(true));
    second.set("MR_T", Value(true));
    second.set("TypDokumentu", Value("FP"));
    sales.push_back(Value(std::move(second)));
    // A correction row: the amounts are negative, and the margin value travels in the same amounts
    // record as the K_ boxes. The payment date is set only on this row.
    Record third = sale_row("FV/3", {{"K_19", dec("-10")}, {"K_20", dec("-2.3")}, {"SprzedazVAT_Marza", dec("7.5")}});
    third.set("KorektaPodstawyOpodt", Value(true));
    third.set("TerminPlatnosci", Value(day(2024, 5, 30)));
    sales.push_back(Value(std::move(third)));
    h.set("sprzedaz", Value(std::move(sales)));
    // The control values are literals, not computed from the list. Adding or removing a sales row
    // means changing the count of 3 by hand.
    h.set("SprzedazCtrl", Value(Record{{"LiczbaWierszySprzedazy", Value(3)}, {"PodatekNalezny", Value(dec("43.9"))}}));
    List purchases;
    purchases.push_back(Value(purchase_row("FZ/1", {{"K_43", dec("100")},
                                                    {"K_44", dec("23")},
                                                    {"K_45", dec("50")},
                                                    {"K_46", dec("11.5")},
                                                    {"K_47", dec("1")},
                                                    {"K_48", dec("2")},
                                                    {"K_49", dec("3")},
                                                    {"K_50", dec("4")}})));
    // The second purchase differs by its IMP flag, document type and a country other than PL. It
    // fills only one base and tax pair, plus the margin amount.
    Record imported = purchase_row("IMP/1", {{"K_45", dec("10")}, {"K_46", dec("2.3")}, {"ZakupVAT_Marza", dec("1")}});
    imported.set("IMP", Value(true));
    imported.set("DokumentZakupu", Value("VAT_RR"));
    imported.set("KodKrajuNadaniaTIN", Value("US"));
    purchases.push_back(Value(std::move(imported)));
    h.set("zakup", Value(std::move(purchases)));
    // The tax is the sum of K_44 and K_46 to K_50 over both rows: 23 + 11.5 + 1 + 2 + 3 + 4 from
    // the first and 2.3 from the second give 46.8. Change it together with the rows.
    h.set("ZakupCtrl", Value(Record{{"LiczbaWierszyZakupow", Value(2)}, {"PodatekNaliczony", Value(dec("46.8"))}}));
}

inline Record declaration_record() {
    Record d;
    // Each box gets ten times its number, P_10 is 100 and P_53 is 530, so a value written to the
    // wrong box shows up. The zero and negative cases below must follow the loop, which would
    // otherwise overwrite them.
    for (int i = 10; i <= 53; ++i) d.set("P_" + std::to_string(i), Value(Decimal(i * 10)));
    d.set("P_37", Value(Decimal(0)));
    d.set("P_46", Value(Decimal(-46)));
    d.set("P_54", Value(Decimal(100)));
    d.set("P_55", Value(true));
    d.set("P_59", Value(true));
    d.set("P_60", Value(Decimal(50)));
    d.set("P_61", Value("podatek dochodowy"));
    d.set("P_62", Value(Decimal(10)));
    d.set("P_63", Value(true));
    d.set("P_68", Value(Decimal(-5)));
    d.set("P_69", Value(Decimal(-1)));
    d.set("ORDZUrob", Value(true));
    // The text has a non-ASCII letter and a CR LF line break inside, so both reach the writer in
    // one field.
    d.set("ORDZU", Value("Pomyłka\r\nw kwocie"));
    d.set("Korekta", Value(true));
    return d;
}

// The flags choose the parts independently, so a hash may carry the declaration, the registers,
// both or neither. Month 5 and quarter 2 are set in either mode and agree with each other;
// quarterly changes only the Kwartalnie flag.
inline Record v7_hash(bool legal, bool declaration, bool registers, bool quarterly = false) {
    Record h = company(legal);
    h.set("Kwartalnie", Value(quarterly));
    h.set("Miesiac", Value(5));
    h.set("Rok", Value(2024));
    h.set("Kwartal", Value(2));
    h.set("DataWytworzeniaJPK", Value("2024-06-03T10:11:12"));
    h.set("CelZlozenia", Value("2"));
    h.set("Tel", Value("221234567"));
    h.set("EMail", Value("biuro@alfa.pl"));
    h.set("Deklaracja", Value(declaration));
    h.set("Rejestry", Value(registers));
    // The key is set even without a declaration, then with an empty Value. The register lists, in
    // contrast, are missing altogether when registers is false.
    h.set("DekV7", declaration ? Value(declaration_record()) : Value());
    if (registers) register_rows(h);
    return h;
}

// Shares the company and register rows with v7_hash, but gives the period as first and last day
// instead of month and year. The mail key is spelled Email here and EMail there.
inline Record vat_hash() {
    Record h = company(true);
    h.set("CelZlozenia", Value("1"));
    h.set("DataWytworzeniaJPK", Value("2024-06-03T10:11:12"));
    h.set("DataOd", Value(day(2024, 5, 1)));
    h.set("DataDo", Value(day(2024, 5, 31)));
    h.set("Email", Value("biuro@alfa.pl"));
    register_rows(h);
    return h;
}

// Two invoices with one line each, joined by number: P_2B of a line equals P_2A of its invoice.
// Renaming an invoice means changing both places.
inline Record fa_hash() {
    Record h = company(true);
    h.set("DataWytworzeniaJPK", Value("2024-06-03T10:11:12"));
    h.set("DataOd", Value(day(2024, 5, 1)));
    h.set("DataDo", Value(day(2024, 5, 31)));
    h.set("CelZlozenia", Value("2"));
    // The line value is quantity times price: 2.5 * 40 = 100, which is also P_13_1 of the first
    // invoice. The exempt line gives 1 * 50 = 50 in the same way.
    Record line{{"P_2B", "F-00001/2024"}, {"P_7", "Usługa"},    {"P_8A", "szt"}, {"P_8B", dec("2.5")},
                {"P_9A", dec("40")},      {"P_11", dec("100")}, {"P_12", "23"}};
    Record exempt{{"P_2B", "F-00002/2024"}, {"P_7", "Szkolenie"}, {"P_8A", ""},  {"P_8B", dec("1")},
                  {"P_9A", dec("50")},      {"P_11", dec("50")},  {"P_12", "zw"}};
    // The total P_15 is the net 100 plus the tax 23.
    Record invoice{{"P_1", day(2024, 5, 10)},
                   {"P_2A", "F-00001/2024"},
                   {"P_3A", "ODBIORCA"},
                   {"P_3B", "Polna 1"},
                   {"P_3C", "ALFA"},
                   {"P_3D", "Prosta 1 00-001 Warszawa"},
                   {"P_4A", "PL"},
                   {"P_4B", "526-000-12-46"},
                   {"P_5A", "PL"},
                   {"P_5B", "5260001246"},
                   {"P_6", day(2024, 5, 9)},
                   {"P_13_1", dec("100")},
                   {"P_14_1", dec("23")},
                   {"P_15", dec("123")},
                   {"RodzajFaktury", "VAT"}};
    for (const char* b :
         {"P_16", "P_17", "P_18", "P_18A", "P_19", "P_20", "P_21", "P_22", "P_23", "P_106E_2", "P_106E_3"})
        invoice.set(b, Value(false));
    // Copied after the loop so that it carries the false flags too. The first net and tax pair is
    // then cleared and 50 goes to P_13_5, so P_15 is 50 with no tax; dates and parties stay as in
    // the first invoice.
    Record second = invoice;
    second.set("P_2A", Value("F-00002/2024"));
    second.set("P_13_1", Value(Decimal()));
    second.set("P_14_1", Value(Decimal()));
    second.set("P_13_5", Value(dec("50")));
    second.set("P_15", Value(dec("50")));
    second.set("RodzajFaktury", Value("KOREKTA"));
    second.set("PrzyczynaKorekty", Value("Rabat"));
    second.set("NrFaKorygowanej", Value("F-00001/2024"));
    h.set("Faktury", Value(List{Value(invoice), Value(second)}));
    h.set("Pozycje", Value(List{Value(line), Value(exempt)}));
    // Both controls follow from the lists above: 123 + 50 = 173 for the invoices and 100 + 50 =
    // 150 for the lines.
    h.set("FakturaCtrl", Value(Record{{"LiczbaFaktur", Value(2)}, {"WartoscFaktur", Value(dec("173"))}}));
    h.set("FakturaWierszCtrl",
          Value(Record{{"LiczbaWierszyFaktur", Value(2)}, {"WartoscWierszyFaktur", Value(dec("150"))}}));
    return h;
}

// Two book rows and their totals. Only the second row has research costs and remarks, so both the
// filled and the empty form of those columns occur.
inline Record pkpir_hash() {
    Record h = company(true);
    h.set("DataWytworzeniaJPK", Value("2024-06-03T10:11:12"));
    h.set("DataOd", Value(day(2024, 5, 1)));
    h.set("DataDo", Value(day(2024, 5, 31)));
    h.set("CelZlozenia", Value("2"));
    for (const char* p : {"P_1", "P_2", "P_3", "P_4"}) h.set(p, Value(dec("1000")));
    h.set("P_5", Value(true));
    h.set("P_5A", Value(day(2024, 5, 15)));
    h.set("P_5B", Value(dec("500")));
    // k9 is the sum of k7 and k8, here 100 + 0. There is no k12 key, so a reader must not count on
    // an unbroken run of columns.
    Record row{{"k1", Value(1)},   {"k2", Value(day(2024, 5, 7))},
               {"k3", "FV/1"},     {"k4", "ODBIORCA"},
               {"k5", "Polna 1"},  {"k6", "Sprzedaż"},
               {"k7", dec("100")}, {"k8", dec("0")},
               {"k9", dec("100")}, {"k10", dec("0")},
               {"k11", dec("0")},  {"k13", dec("0")},
               {"k14", dec("0")},  {"k15", dec("0")},
               {"k16", dec("0")},  {"k17", ""},
               {"k16w", dec("0")}, {"k16o", ""}};
    // The copy keeps the amounts of the first row, so each row brings 100 and SumaPrzychodow is
    // 200. The 12.5 in k16w is not part of that sum.
    Record research = row;
    research.set("k1", Value(2));
    research.set("k16w", Value(dec("12.5")));
    research.set("k16o", Value("Badania"));
    research.set("k17", Value("uwagi"));
    h.set("pozycje", Value(List{Value(row), Value(research)}));
    h.set("LiczbaWierszy", Value(2));
    h.set("SumaPrzychodow", Value(dec("200")));
    return h;
}

// The hash names its own amount columns in kolumny, in order, and the row holds a value for each
// of them.
inline Record ewp_hash() {
    Record h = company(true);
    h.set("DataWytworzeniaJPK", Value("2024-06-03T10:11:12"));
    h.set("DataOd", Value(day(2024, 5, 1)));
    h.set("DataDo", Value(day(2024, 5, 31)));
    h.set("CelZlozenia", Value("1"));
    h.set("kolumny", Value(List{Value("k5"), Value("k6"), Value("k7"), Value("k8"), Value("k9"), Value("k10"),
                                Value("k11"), Value("k12")}));
    // k14 is the sum of the listed columns, 10 + 20 = 30, and equals SumaPrzychodow. k13 is not in
    // kolumny, and its 99 would show if it were added by mistake. The dates k2 and k3 are text
    // here, while pkpir_hash passes a Date in k2.
    Record row{{"k1", Value(1)},  {"k2", "2024-05-07"}, {"k3", "2024-05-06"}, {"k4", "#RS-1"},    {"k5", dec("10")},
               {"k6", dec("20")}, {"k7", dec("0")},     {"k8", dec("0")},     {"k9", dec("0")},   {"k10", dec("0")},
               {"k11", dec("0")}, {"k12", dec("0")},    {"k13", dec("99")},   {"k14", dec("30")}, {"k15", ""}};
    h.set("pozycje", Value(List{Value(row)}));
    h.set("LiczbaWierszy", Value(1));
    h.set("SumaPrzychodow", Value(dec("30")));
    return h;
}

}  // namespace tvx::jpk::testing
