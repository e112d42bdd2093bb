// A purchase register month for tests and the benchmark: rows with the keys
// the register printout hands to "rejz.frf".
#pragma once

#include <string>

#include "base/decimal.h"
#include "base/value.h"

namespace tvx::report::sample {

// Builds one row from its number alone, so tests can recompute expected totals by calling it again
// with the same i. The remainders vary flags and texts at different rates, so rows combine them
// differently.
inline Record rejz_row(int i) {
    // Net runs from 100.00 to 2599.99. For i = 1 it is 10000 + 7919 = 17919 cents, or 179.19, and
    // the tax is 41.2137 rounded to 41.21.
    const Decimal net = Decimal::from_cents(10000 + (i * 7919) % 250000);
    const Decimal vat = (net * Decimal::from_raw(23, 2)).round(2);
    const int kind = i % 3;  // 0 taxed sales, 1 mixed sales, 2 no deduction
    Record r;
    r.set("lp", Value(Decimal(i)));
    r.set("korekta", Value(i % 17 == 0 ? "1" : "0"));
    r.set("symbol_rej", Value("ZAK"));
    // The day is i % 28 + 1, so it stays within 1 to 28, with a leading zero below 10: i = 28
    // gives "01.03". The next field repeats the same formula and must stay in step.
    r.set("dzien", Value(std::string(i % 28 + 1 < 10 ? "0" : "") + std::to_string(i % 28 + 1) + ".03"));
    r.set("data_wystawienia", Value("2024.03." + std::string(i % 28 + 1 < 10 ? "0" : "") + std::to_string(i % 28 + 1)));
    r.set("datatran", Value("2024.03.01"));
    r.set("rodzaj", Value(i % 5 == 0 ? "Rachunek" : "Faktura"));
    r.set("numer", Value("FV/" + std::to_string(i) + "/03/2024"));
    r.set("nazwa",
          Value(i % 2 ? "Przedsiębiorstwo Handlowe „Żółw” Sp. z o.o." : "Zakład Usług Ślusarskich Józef Łęcki"));
    r.set("nr_ident", Value("525-000-" + std::to_string(1000 + i % 9000)));
    r.set("przedmiot", Value(i % 2 ? "Materiały biurowe" : "Usługa naprawy źródła zasilania"));
    r.set("sekcja", Value(i % 7 == 0 ? "WT" : ""));
    r.set("oznaczenia", Value(i % 4 == 0 ? "MPP" : ""));
    r.set("zakup_ue", Value(i % 7 == 0 ? "1" : "0"));
    r.set("kolumna", Value(i % 3 ? "10" : "13,16"));
    // Exactly one of the three column pairs gets the amounts, the others get zero, so the pairs
    // add up to wartosc_netto and wartosc_vat.
    r.set("zak_zwol_net", Value(kind == 2 ? net : Decimal()));
    r.set("zak_zwol_vat", Value(kind == 2 ? vat : Decimal()));
    r.set("zak_op_net", Value(kind == 0 ? net : Decimal()));
    r.set("zak_op_vat", Value(kind == 0 ? vat : Decimal()));
    r.set("zak_mi_net", Value(kind == 1 ? net : Decimal()));
    r.set("zak_mi_vat", Value(kind == 1 ? vat : Decimal()));
    // The 80 matches strusprob in rejz_values; change both together.
    r.set("zak_mi_odl", Value(kind == 1 ? vat * Decimal(80) / Decimal(100) : Decimal()));
    r.set("netto_rizuzi", Value(net));
    r.set("wartosc_netto", Value(net));
    r.set("wartosc_vat", Value(vat));
    return r;
}

inline Record rejz_values() {
    return Record{{"uzytkownik", Value("Biuro Rachunkowe „Ćma” - licencja 0001")},
                  {"miesiac", Value("MARZEC")},
                  {"rok", Value("2024")},
                  {"firma", Value("Żabka Łucja Śliwińska, Gdańsk ul. Długa 5/2")},
                  {"rejestr", Value("POZOSTAŁE ZAKUPY")},
                  {"jaki_rej", Value("**")},
                  {"opis_rej", Value("WSZYSTKIE REJESTRY RAZEM")},
                  {"strusprob", Value(Decimal(80))},
                  {"kol_netto_brutto", Value("N")}};
}

}  // namespace tvx::report::sample
