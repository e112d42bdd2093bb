// The values the screens of the EU sales lists, VAT-27, VIU-DO, IFT-1 and
// IFT-2 leave for their printouts and writers, shared by the tests of the
// computed and the stored forms.
#pragma once

#include "base/decimal.h"
#include "base/value.h"

namespace tvx::declprint::testing {

// Builds the input records for the mappers, one function for each family of forms, with amounts
// small enough to follow by hand into the boxes. A call returns a fresh Record, so a test may set
// or erase keys without disturbing another. The spelling of the keys matters, because a mapper
// looks values up by key and names the missing one in its error. The records carry office code
// 1471, and this constant is the office name that the tests expect to be printed for it.
inline const char* const kOffice = "PIERWSZY MAZOWIECKI URZĄD SKARBOWY W WARSZAWIE";

// The result is dereferenced without a check, so pass real calendar dates only.
inline Date ymd(int y, int m, int d) { return *Date::from_ymd(y, m, d); }
// Takes a literal with a decimal point, such as "100.50"; text that does not parse has no value to
// dereference.
inline Decimal money(const char* text) { return *Decimal::parse(text); }

// What VUE_INFO leaves: a company, two supplies (one triangular), one
// acquisition, no services, one call-off move back.
inline Record vat_ue_values() {
    // The spaces around P4, MIESIAC and P8N are deliberate input for trimming: " 3" must print as
    // 3. Rows of AUES and AUEZ are read by position (country, number, amount, triangular), while
    // ASEKCJAF rows use keys. The amounts show how editions differ: 100.50 becomes 101 in VATUE-5
    // but 100 in VATUE-4, and 99.49 becomes 99 in both.
    return Record{{"P4", " 526-025-02-74 "},
                  {"MIESIAC", " 3"},
                  {"P5B", "2024"},
                  {"P6A", "1471"},
                  {"SPOLKA_", true},
                  {"P8N", "ALFA SP. Z O.O. "},
                  {"P11", "123456789"},
                  {"P8NI", ""},
                  {"P11D", Date()},
                  {"AUES", List{Value(List{"DE", "DE 123 456 789", Value(money("100.50")), false}),
                                Value(List{"FR", "FR12345678901", Value(money("99.49")), true})}},
                  {"AUEZ", List{Value(List{"CZ", "CZ12345678", Value(money("2000.99")), false})}},
                  {"AUEU", List{}},
                  {"ASEKCJAF", List{Value(Record{{"kraj", "DE"}, {"nip", "DE 999"}, {"nipz", ""}, {"powrot", "T"}})}}};
}

// What VATUE4OBLICZ leaves for a natural person, after one supply was corrected.
inline Record vat_uek_record() {
    // Keys starting with j hold the corrected side of a row, the others what stood before. In
    // edition 5 the 10.50 prints as 11 and the 20.49 as 20. The three empty lists test that a
    // section without corrections still gets one blank row.
    return Record{{"poz_c", List{Value(Record{{"kraj", "DE"},
                                              {"nip", "DE 1"},
                                              {"wartosc", money("10.50")},
                                              {"trojstr", false},
                                              {"jkraj", "DE"},
                                              {"jnip", "DE 1"},
                                              {"jwartosc", money("20.49")},
                                              {"jtrojstr", true}})}},
                  {"poz_d", List{}},
                  {"poz_e", List{}},
                  {"poz_f", List{}},
                  {"nip", "5260250274"},
                  {"rok", "2024"},
                  {"miesiac", "3"},
                  {"kod_urzedu", "1471"},
                  {"spolka", false},
                  {"nazwisko", "Kowalska"},
                  {"imie", "Anna"},
                  {"data_ur", ymd(1980, 5, 6)}};
}

inline Record viudo_record() {
    // Nested by country, then kind of sale, then rate. U prints as services and T as goods, and
    // their VAT is summed apart: 19.00 goes to P_13 and 0.70 to P_14.
    Record c2{
        {"DE",
         Record{{"U", Record{{"19.00",
                              Record{{"stawkard", "S"}, {"nettoeur", money("100.00")}, {"vateur", money("19.00")}}}}},
                {"T", Record{{"7.00",
                              Record{{"stawkard", "O"}, {"nettoeur", money("10.00")}, {"vateur", money("0.70")}}}}}}}};
    // The outer key prints as the row's country, here Francja, and krajdz as the second one,
    // Niemcy. VAT is 20% of 50.00, so 10.00, which brings the total in P_17 to 19.00 + 0.70 +
    // 10.00 = 29.70.
    Record c3{{"FR", List{Value(Record{{"krajdz", "DE"},
                                       {"nr_idvat", "DE123"},
                                       {"nr_idpod", ""},
                                       {"rodzdost", "T"},
                                       {"stawkard", "S"},
                                       {"stawka", money("20.00")},
                                       {"nettoeur", money("50.00")},
                                       {"vateur", money("10.00")}})}}};
    // A negative amount corrects an earlier quarter, the first of 2024, while the return itself is
    // for the second.
    Record c5{{"FR", List{Value(Record{{"rok", "2024"}, {"kwartal", Value(Decimal(1))}, {"kwota", money("-40.00")}})}}};
    // France's -30.00 is its 10.00 of VAT less the 40.00 correction. The negative balance does not
    // lower the amount due: suma_vat below is 100.00, Germany's balance alone, and not 70.00.
    Record c6{{"DE", money("100.00")}, {"FR", money("-30.00")}};
    return Record{{"firma", Record{{"NIP", "5260250274"},
                                   {"Spolka", false},
                                   {"PelnaNazwa", ""},
                                   {"Nazwisko", "Kowalska"},
                                   {"ImiePierwsze", "Anna"}}},
                  {"kwartal", Value(Decimal(2))},
                  {"rok", "2024"},
                  {"kod_urzedu", "1471"},
                  {"cel", "D"},
                  {"data_wypelnienia", ymd(2024, 7, 10)},
                  {"okres_od", Date()},
                  {"okres_do", Date()},
                  {"sekcja_c2", c2},
                  {"sekcja_c3", c3},
                  {"sekcja_c5", c5},
                  {"sekcja_c6", c6},
                  {"suma_vat", money("100.00")}};
}

inline Record vat27_record() {
    // The PL in front of nr_regon must disappear in print, as P_10 is expected to end in
    // 123456789. The two amounts give 1500 + 250 = 1750 for Grupa1Sum, and the empty pozycje_u
    // gives a blank row and the sum 0.
    return Record{
        {"firma",
         Record{{"nip", "5260250274"}, {"spolka", true}, {"nazwa", "ALFA SP. Z O.O."}, {"nr_regon", "PL123456789"}}},
        {"spolka", Record{}},
        {"urzad", Record{{"kodurzedu", "1471"}}},
        {"cel", false},
        {"pozycje",
         List{Value(Record{{"zmiana", true}, {"nazwa", "Beta"}, {"nip", "1234563218"}, {"wartosc", money("1500")}}),
              Value(Record{{"zmiana", false}, {"nazwa", "Gamma"}, {"nip", "9876543210"}, {"wartosc", money("250")}})}},
        {"pozycje_u", List{}},
        {"MIESIAC", "4"},
        {"PARAM_ROK", "2024"},
        {"ZDEKLIMIE", "Jan"},
        {"ZDEKLNAZWI", "Nowak"},
        {"ZDEKLTEL", "22 111"}};
}

inline Record ift1_record(bool annual) {
    // FirmaPoczta holds its own name so that it can be recognised: edition 13 prints it in P_19,
    // while edition 16 has no box for it and P_19 is already the surname. The amounts agree with
    // each other, 20% of 12345.67 being 2469.13 after rounding. P_74 is not here, so a test of
    // edition 13 has to add it.
    Record data{{"FirmaSpolka", false},
                {"FirmaNIP", "5260250274"},
                {"FirmaNazwisko", "Kowalski"},
                {"FirmaImie", "Jan"},
                {"FirmaData", ymd(1970, 1, 2)},
                {"FirmaWojewodztwo", "MAZOWIECKIE"},
                {"FirmaPowiat", "Warszawa"},
                {"FirmaGmina", "Warszawa"},
                {"FirmaUlica", "Polna"},
                {"FirmaNrDomu", "1"},
                {"FirmaNrLokalu", ""},
                {"FirmaMiejscowosc", "Warszawa"},
                {"FirmaKodPocztowy", "00-001"},
                {"FirmaPoczta", "FirmaPoczta"},
                {"P_71", money("12345.67")},
                {"P_72", money("20")},
                {"P_73", money("2469.13")},
                {"OsobaImiePierwsze", "Hans"},
                {"OsobaNazwisko", "Müller"},
                {"OsobaDataUrodzenia", ymd(1985, 3, 4)},
                {"OsobaMiejsceUrodzenia", "Berlin"},
                {"OsobaImieOjca", "Karl"},
                {"OsobaImieMatki", "Erna"},
                {"OsobaNrId", "X123"},
                {"OsobaRodzajNrId", "2"},
                {"OsobaKraj", "DE"},
                {"OsobaKodPocztowy", "10115"},
                {"OsobaMiejscowosc", "Berlin"},
                {"OsobaUlica", "Hauptstraße"},
                {"OsobaNrDomu", "5"},
                {"OsobaNrLokalu", ""},
                {"KodUrzedu", "1471"}};
    // The values sit one level down, so a test that changes one has to go through Dane or
    // Parametry; setting or erasing a top-level key does not reach them.
    return Record{{"Parametry", Record{{"DataOd", ymd(2024, 1, 1)},
                                       {"DataDo", ymd(2024, 12, 31)},
                                       {"Korekta", false},
                                       {"Roczny", annual},
                                       {"DataZlozenia", ymd(2025, 1, 20)},
                                       {"DataPrzekazania", ymd(2025, 1, 21)}}},
                  {"Dane", data}};
}

// The annual flag decides which values print. With true, P_116 shows the 12 months and P_118 the
// date 2025-01-15; with false, P_116 is blank and P_117 shows 2024-06-01.
inline Record ift2_record(bool annual) {
    Record t{{"Firma", Record{{"NIP", "5260250274"},
                              {"KodUrzedu", "1471"},
                              {"Spolka", true},
                              {"PelnaNazwa", "ALFA SP. Z O.O."},
                              {"Wojewodztwo", "MAZOWIECKIE"},
                              {"Powiat", "Warszawa"},
                              {"Gmina", "Warszawa"},
                              {"Ulica", "Polna"},
                              {"NrDomu", "1"},
                              {"NrLokalu", "2"},
                              {"Miejscowosc", "Warszawa"},
                              {"KodPocztowy", "00-001"}}},
             {"data_od", ymd(2024, 1, 1)},
             {"data_do", ymd(2024, 12, 31)},
             {"korekta", "1"},
             {"nazwa", "Foreign Ltd & Co"},
             {"nazwaskr", "FL"},
             {"datarozp", Date()},
             {"rodzajid", "1"},
             {"nridpod", "GB999"},
             {"krajwyd", "GB"},
             {"kraj", "GB"},
             {"miasto", "London"},
             {"kodpoczt", "E1"},
             {"ulica", "High St"},
             {"nrbud", "7"},
             {"nrlok", ""},
             {"rocznie", annual},
             {"miesiace", Value(Decimal(12))},
             {"data_zl", ymd(2024, 6, 1)},
             {"data_prz", ymd(2025, 1, 15)}};
    // Fills the 36 keys D1D to D9G with zeros first, so that each box has a value; the lines below
    // then replace those of the first row.
    for (int row = 1; row <= 9; ++row)
        for (char c : {'D', 'E', 'F', 'G'}) t.set("D" + std::to_string(row) + c, Value(Decimal(0)));
    // The first row is consistent: 1000 at a rate of 20 gives 200. The test looks for these in
    // P_32, P_34 and P_35.
    t.set("D1D", Value(Decimal(1000)));
    t.set("D1E", Value(Decimal(1000)));
    t.set("D1F", Value(Decimal(20)));
    t.set("D1G", Value(Decimal(200)));
    for (int m = 1; m <= 23; ++m) {
        // Keys have two digits, K03 and not K3. Just the third column is non-zero, so a value put
        // one box too far shows up: 1000 is expected in P_70 and 200 in P_76.
        const std::string mm = (m < 10 ? "0" : "") + std::to_string(m);
        t.set("K" + mm, Value(Decimal(m == 3 ? 1000 : 0)));
        t.set("P" + mm, Value(Decimal(m == 3 ? 200 : 0)));
    }
    // The totals equal the sums of the 23 columns, as one column alone has an amount.
    t.set("KR", Value(Decimal(1000)));
    t.set("PR", Value(Decimal(200)));
    return t;
}

}  // namespace tvx::declprint::testing
