// Inputs of every declaration writer, as their computing screens hand them
// over, and the writers' calls with the editions the tests give the forms
// whose namespaces the program does not know.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/value.h"
#include "edecl/declarations.h"

namespace tvx::edecl::testing {

// The parse result is dereferenced without a test, so the text must be a valid decimal literal.
// The date helper below rests on the same rule: its three numbers must make a real calendar day.
inline Decimal dec(const char* text) { return *Decimal::parse(text); }
inline Date day(int y, int m, int d) { return *Date::from_ymd(y, m, d); }

// Namespaces for forms whose schema is not at hand; never written by the program.
inline FormEdition test_edition(const std::string& form) {
    // The form's name goes into the first entry alone: for "X" it gives "urn:test:X". The second
    // and third entries are shared by all forms, and the last is left empty.
    return {"urn:test:" + form, "urn:test:etd", "urn:test:dto", ""};
}

// The marks are month numbers counted from 1, so twelve({1, 12}) sets elements 0 and 11. A mark
// must lie between 1 and 12, because it is turned into an index without a range check. A repeated
// mark changes nothing.
inline List twelve(std::initializer_list<int> marked) {
    // The parentheses ask for twelve copies of false. Braces, as used for the lists further down,
    // would name the elements themselves.
    List l(12, Value(false));
    for (int m : marked) l[static_cast<size_t>(m - 1)] = Value(true);
    return l;
}

// PIT-4R / PIT-8AR of a company, every cell 0 unless set.
inline Record payer_values(const char* kind = "D") {
    // The payer is a company, so the name is one text and the date in P8D stays empty. The name
    // holds quotation marks and an ampersand on purpose to keep: both need care when written into
    // XML, and a plainer name would no longer exercise that.
    Record r{{"ZDEKLKOR", kind},
             {"RODZAJ_KOREKTY", 1},
             {"P4R", "2024"},
             {"P6K", "1471"},
             {"SPOLKA_", true},
             {"P1", "526-025-02-74"},
             {"P8N", "Zakład \"Alfa\" & Syn Sp. z o.o."},
             {"P8D", Date()},
             {"APIT48COVID", twelve({})},
             {"TRESC_KOREKTY_PIT4R", ""},
             {"TRESC_KOREKTY_PIT8AR", ""}};
    // Fills 13 rows of 12 months, 156 cells. The month takes two digits after the row's name: row
    // "1A" in month 3 is Z1A03, and row "13" in month 12 is Z1312. There is no row "7" in the
    // list.
    for (const char* row : {"1A", "1B", "2", "3", "4", "5", "6", "8", "9", "10", "11", "12", "13"})
        for (int m = 1; m <= 12; ++m) r.set("Z" + std::string(row) + (m < 10 ? "0" : "") + std::to_string(m), Value(0));
    return r;
}

// PIT-11 of an employee of a natural person's company.
inline Record pit11_values() {
    // Here SPOLKA_ is false, so P8N holds surname and first name in one text and P8D holds a date,
    // unlike in the company's record above. Amounts come both with decimals ("8000.50") and
    // without ("4100"), and unused ones are the integer 0 rather than absent. P51_7 is larger than
    // P50_7, 1200.00 against 1000.00, with P53_7 at 0. Changing one of these amounts does not
    // adjust the others; they are plain literals.
    Record r{{"JAKICEL", "D"},
             {"P4D", day(2024, 12, 31)},
             {"P6_KOD", "1435"},
             {"SPOLKA_", false},
             {"P1S", "725-000-00-26"},
             {"P8N", "Nowak Jan"},
             {"P8D", day(1970, 1, 2)},
             {"P29", ""},
             {"P30", "80010112345"},
             {"P31", "Wiśniewska"},
             {"P32", "Anna"},
             {"P36D", day(1980, 1, 1)},
             {"P_DOKIDNR", ""},
             {"P_DOKIDTYP", ""},
             {"P_KRAJID", "PL"},
             {"P38", "MAZOWIECKIE"},
             {"P38A", "Warszawa"},
             {"P39", "Warszawa"},
             {"P40", "Długa"},
             {"P41", "5"},
             {"P42", ""},
             {"P43", "Warszawa"},
             {"P44", "00-950"},
             {"DP10", "T"},
             {"DP28", 0},
             {"P50", dec("60000.00")},
             {"P51", dec("3000.00")},
             {"P53A", dec("8000.50")},
             {"ZKOR_ZWET", 0},
             {"P55", dec("4100")},
             {"LPONIZEJ26L", false},
             {"LEMERYT", false},
             {"P50_3", 0},
             {"ZKOR_ZWEM", 0},
             {"P53_3", 0},
             {"P50_11", 0},
             {"P51_11", 0},
             {"P52_11A", 0},
             {"P53_11", 0},
             {"P50_5", 0},
             {"P51_5", 0},
             {"P52_5A", 0},
             {"P53_5", 0},
             {"P52_6A", 0},
             {"P53_6", 0},
             {"P50_6", 0},
             {"P51_6", 0},
             {"P50_7", dec("1000.00")},
             {"P51_7", dec("1200.00")},
             {"ZKOR_ZWIN", 0},
             {"P53_7", 0},
             {"P52", dec("4000.00")},
             {"P52Z", dec("15.25")},
             {"P52_R262", 0},
             {"P52Z_R262", 0},
             {"P52_R26", 0},
             {"P52Z_R26", 0},
             {"RODZAJULGI", "E"},
             {"P50_R26", dec("500")},
             {"P50_5_R26", dec("250")},
             {"CRODZPRZYCHZWOL", "2"},
             {"SKLZDROW", 0},
             {"TRESC_KOREKTY_PIT11", ""}};
    return r;
}

// Sets the boxes from P_10 up to and including P_ with last_box. A last_box below 10 gives an
// empty record.
inline Record vat8_declaration(int last_box) {
    Record d;
    // The value is half of an odd number, so it ends in .5: box 10 gets 1001 / 2 = 500.5 and box
    // 11 gets 550.5. Since the values differ from box to box, an amount written into the wrong box
    // shows up, and so does a change in rounding.
    for (int b = 10; b <= last_box; ++b) d.set("P_" + std::to_string(b), Value(Decimal(b * 100 + 1) / Decimal(2)));
    return d;
}

// The month in P5A is padded with a blank to two characters. ZDEKLTEL consists of blanks while
// ZADREMAIL is empty, so a writer meets both kinds of missing text.
inline Record vat_header(const char* kind = "D") {
    return Record{{"KORDEK", kind},     {"P5B", "2024"},           {"P5A", " 3"}, {"P6A", "1471"},  {"SPOLKA_", true},
                  {"P4", "5260250274"}, {"P8", "Alfa Sp. z o.o."}, {"P8NI", ""},  {"P11D", Date()}, {"ZADREMAIL", ""},
                  {"ZDEKLTEL", "   "},  {"TRESC_KOREKTY_VAT7", ""}};
}

// The rows of AUES, AUEZ and AUEU are lists read by position, so the order of their four elements
// matters, while the row of ASEKCJAF is a record read by name. The numbers come in three shapes:
// prefix with spaces, prefix without spaces, and no prefix. The fractions .56 and .49 lie on
// either side of a half.
inline Record vatue_values(const char* year) {
    Record call_off{{"kraj", "DE"}, {"nip", "DE123456789"}, {"nipz", ""}, {"powrot", "T"}};
    return Record{{"P5B", year},
                  {"MIESIAC", " 3"},
                  {"P6A", "1471"},
                  {"SPOLKA_", true},
                  {"P4", "5260250274"},
                  {"P8N", "Alfa Sp. z o.o."},
                  {"P8NI", ""},
                  {"P11D", Date()},
                  {"AUES", List{Value(List{"DE", "DE 123 456 789", dec("1234.56"), true})}},
                  {"AUEZ", List{Value(List{"CZ", "CZ12345678", dec("99.49"), false})}},
                  {"AUEU", List{Value(List{"FR", "12345678901", dec("500"), false})}},
                  {"ASEKCJAF", List{Value(call_off)}}};
}

// The keys differ from those of the record above: they are lower case, and the month is "3"
// without padding. Each row holds two sets of fields, one of them marked by a leading j.
inline Record vatuek_declaration(const char* year) {
    // Country and number are the same on both sides; the amount goes from 100 to 150 and the flag
    // from false to true.
    Record changed{{"kraj", "DE"},  {"nip", "DE123456789"},  {"wartosc", dec("100")},  {"trojstr", false},
                   {"jkraj", "DE"}, {"jnip", "DE123456789"}, {"jwartosc", dec("150")}, {"jtrojstr", true}};
    // The side without the j is blank throughout (empty texts, 0 and false), so this row has
    // nothing to be compared with.
    Record added{{"kraj", ""},
                 {"nip", ""},
                 {"wartosc", 0},
                 {"trojstr", false},
                 {"jkraj", "AT"},
                 {"jnip", "ATU12345678"},
                 {"jwartosc", dec("80")},
                 {"jtrojstr", false}};
    // In this section the other side has a prefix too, b against j. The two sides differ in the
    // second number, which is filled on the j side alone, and in the return mark, "N" against an
    // empty text.
    Record call_off{{"bkraj", "DE"},          {"bnip", "DE123456789"}, {"bnipz", ""},
                    {"bpowrot", "N"},         {"jkraj", "DE"},         {"jnip", "DE123456789"},
                    {"jnipz", "DE999999999"}, {"jpowrot", ""}};
    // The sections poz_d and poz_e are present but empty, so a writer has to cope with a section
    // without rows.
    return Record{{"rok", year},
                  {"miesiac", "3"},
                  {"kod_urzedu", "1471"},
                  {"spolka", true},
                  {"nip", "5260250274"},
                  {"nazwa", "Alfa Sp. z o.o."},
                  {"regon", "012345678"},
                  {"imie", ""},
                  {"nazwisko", ""},
                  {"data_ur", Date()},
                  {"poz_c", List{Value(changed), Value(added)}},
                  {"poz_d", List{}},
                  {"poz_e", List{}},
                  {"poz_f", List{Value(call_off)}}};
}

inline Record viudo_declaration() {
    // The rates are texts used as keys, and the tax agrees with them: 19% of 1000 is 190 and 7% of
    // 100 is 7.
    Record de_rates{{"19", Record{{"stawkard", "S"}, {"nettoeur", dec("1000")}, {"vateur", dec("190")}}},
                    {"7", Record{{"stawkard", "O"}, {"nettoeur", dec("100")}, {"vateur", dec("7")}}}};
    Record de_services{{"19", Record{{"stawkard", "S"}, {"nettoeur", dec("50")}, {"vateur", dec("9.50")}}}};
    // The nesting is country, then "T" or "U", then rate. Germany has the rate "19" under both
    // letters, so a writer that joined rows by rate alone would mix them up.
    Record c2{{"DE", Record{{"T", de_rates}, {"U", de_services}}}};
    // A correction of quarter 1, earlier than the declared quarter 2, with a negative amount. Each
    // country holds a list, which leaves room for several corrected quarters. Austria has no row
    // in c2, so it reaches the totals through this section alone.
    Record c5{{"AT", List{Value(Record{{"rok", "2024"}, {"kwartal", 1}, {"kwota", dec("-12.30")}})}}};
    // The totals are written out by hand and must follow the rows above: Germany has 190 + 7 +
    // 9.50 = 206.50, Austria -12.30, together 194.20. After changing a row, correct sekcja_c6 and
    // suma_vat as well.
    return Record{{"data_wypelnienia", day(2024, 7, 15)},
                  {"rok", "2024"},
                  {"kwartal", 2},
                  {"kod_urzedu", "1471"},
                  {"firma", Record{{"Spolka", true},
                                   {"NIP", "5260250274"},
                                   {"PelnaNazwa", "Alfa Sp. z o.o."},
                                   {"ImiePierwsze", ""},
                                   {"Nazwisko", ""}}},
                  {"okres_od", day(2024, 4, 1)},
                  {"okres_do", day(2024, 6, 30)},
                  {"sekcja_c2", c2},
                  {"sekcja_c3", Record{}},
                  {"sekcja_c5", c5},
                  {"sekcja_c6", Record{{"DE", dec("206.50")}, {"AT", dec("-12.30")}}},
                  {"suma_vat", dec("194.20")}};
}

// The argument sets Roczny and nothing else: the period stays the whole of 2024 in both variants.
inline Record ift1_declaration(bool annual) {
    Record parameters{{"Roczny", annual},
                      {"Korekta", false},
                      {"DataOd", day(2024, 1, 1)},
                      {"DataDo", day(2024, 12, 31)},
                      {"DataZlozenia", day(2025, 1, 20)},
                      {"DataPrzekazania", day(2025, 1, 25)}};
    // The three amounts at the end agree with each other: 20% of 12000 is 2400.
    Record data{{"KodUrzedu", "1435"},
                {"FirmaSpolka", true},
                {"FirmaNIP", "5260250274"},
                {"FirmaNazwa", "Alfa Sp. z o.o."},
                {"FirmaImie", ""},
                {"FirmaNazwisko", ""},
                {"FirmaData", Date()},
                {"FirmaWojewodztwo", "MAZOWIECKIE"},
                {"FirmaPowiat", "Warszawa"},
                {"FirmaGmina", "Warszawa"},
                {"FirmaUlica", "Długa"},
                {"FirmaNrDomu", "5"},
                {"FirmaNrLokalu", ""},
                {"FirmaMiejscowosc", "Warszawa"},
                {"FirmaKodPocztowy", "00-950"},
                {"OsobaImiePierwsze", "John"},
                {"OsobaNazwisko", "Smith"},
                {"OsobaDataUrodzenia", day(1985, 5, 5)},
                {"OsobaMiejsceUrodzenia", "London"},
                {"OsobaImieOjca", "Paul"},
                {"OsobaImieMatki", "Mary"},
                {"OsobaNrId", "123456789"},
                {"OsobaRodzajNrId", "2"},
                {"OsobaKraj", "GB"},
                {"OsobaKodPocztowy", "SW1A 1AA"},
                {"OsobaMiejscowosc", "London"},
                {"OsobaUlica", "Downing Street"},
                {"OsobaNrDomu", "10"},
                {"OsobaNrLokalu", ""},
                {"P_71", dec("12000")},
                {"P_72", dec("20")},
                {"P_73", dec("2400")}};
    return Record{{"Parametry", parameters}, {"Dane", data}, {"ORDZU", false}};
}

// A correction for the full year. KR and PR are totals that have to match both the D5 row and the
// sixth month set further down.
inline Record ift2_declaration() {
    // The office IFT-2 is filed with (PARAM_EIKU's built-in value).
    Record firm{{"KodUrzedu", "0671"},     {"Spolka", true},
                {"NIP", "5260250274"},     {"PelnaNazwa", "Alfa Sp. z o.o."},
                {"ImiePierwsze", ""},      {"Nazwisko", ""},
                {"DataUrodzenia", Date()}, {"Wojewodztwo", "MAZOWIECKIE"},
                {"Powiat", "Warszawa"},    {"Gmina", "Warszawa"},
                {"Ulica", "Długa"},        {"NrDomu", "5"},
                {"NrLokalu", "2"},         {"Miejscowosc", "Warszawa"},
                {"KodPocztowy", "00-950"}};
    Record r{{"korekta", "1"},
             {"data_od", day(2024, 1, 1)},
             {"data_do", day(2024, 12, 31)},
             {"Firma", firm},
             {"nazwa", "Acme Corporation Ltd"},
             {"nazwaskr", ""},
             {"datarozp", Date()},
             {"rodzajid", "1"},
             {"nridpod", "GB123456789"},
             {"krajwyd", "GB"},
             {"kraj", "GB"},
             {"kodpoczt", ""},
             {"miasto", "London"},
             {"ulica", ""},
             {"nrbud", ""},
             {"nrlok", ""},
             {"miesiace", 12},
             {"data_zl", day(2025, 1, 15)},
             {"data_prz", day(2025, 2, 28)},
             {"KR", dec("1000")},
             {"PR", dec("200")}};
    // Creates all 36 cells, D1D to D9G, with zero first; the lines after the loop then overwrite
    // the few that matter, so they must stay behind it.
    for (int n = 1; n <= 9; ++n)
        for (const char* c : {"D", "E", "F", "G"}) r.set("D" + std::to_string(n) + c, Value(0));
    // Row 5 is complete: 1000 at a rate of 20 gives 200, the same figures as in KR and PR.
    r.set("D5E", Value(dec("1000")));
    r.set("D5F", Value(dec("20")));
    r.set("D5G", Value(dec("200")));
    r.set("D7F", Value(dec("20")));  // a rate alone
    // The months run to 23 although miesiace is 12, so K13 to K23 and P13 to P23 exist and hold
    // zero.
    for (int m = 1; m <= 23; ++m) {
        const std::string mm = (m < 10 ? "0" : "") + std::to_string(m);
        // Month 6 carries the whole year, so the K cells add up to KR (1000) and the P cells to PR
        // (200).
        r.set("K" + mm, Value(m == 6 ? dec("1000") : Decimal()));
        r.set("P" + mm, Value(m == 6 ? dec("200") : Decimal()));
    }
    return r;
}

}  // namespace tvx::edecl::testing
