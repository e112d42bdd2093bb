// The working values of a PIT-11 (29) as PIT_811 leaves them, for the
// tests that write the stored document and print it back.
#pragma once

#include "base/date.h"
#include "base/value.h"

namespace tvx::xmlprint::testing {

// What PIT_811 leaves for the writer and the printout: an employee of a
// natural person, a correction with its justification.
inline Record pit11_values(bool with_nip) {
    // P36 spells 01.01.1980 with a blank before each character, the same day P36D holds as a Date,
    // so a text and a typed value stand side by side. P29 depends on with_nip: the key is set
    // either way, with an empty text when there is no NIP, while P30 stays filled. The
    // justification carries an ampersand and angle brackets, so it survives the way into XML and
    // back only if both sides escape and resolve it.
    Record in{{"P1S", "725-000-00-26"},
              {"P4", " 0 1 . 0 1 . 2 0 2 4"},
              {"P4D", *Date::from_ymd(2024, 12, 31)},
              {"P6_KOD", "1471"},
              {"JAKICEL", "K"},
              {"SPOLKA_", false},
              {"P8N", "Nowak Jan"},
              {"P8R", ""},
              {"P8D", *Date::from_ymd(1970, 1, 2)},
              {"DP10", "T"},
              {"P29", with_nip ? "123-456-32-18" : ""},
              {"P30", "80010112345"},
              {"P_DOKIDNR", ""},
              {"P_DOKIDTYP", ""},
              {"P_KRAJID", "PL"},
              {"P31", "Wiśniewska"},
              {"P32", "Anna"},
              {"P36", " 0 1 . 0 1 . 1 9 8 0"},
              {"P36D", *Date::from_ymd(1980, 1, 1)},
              {"P_18KRAJ", "POLSKA"},
              {"P38", "MAZOWIECKIE"},
              {"P38A", "Warszawa"},
              {"P39", "Warszawa"},
              {"P40", "Długa"},
              {"P41", "5"},
              {"P42", ""},
              {"P43", "Warszawa"},
              {"P44", "00-950"},
              {"DP28", "1"},
              {"LPONIZEJ26L", false},
              {"LEMERYT", false},
              {"RODZAJULGI", "E"},
              {"CRODZPRZYCHZWOL", "2"},
              {"TRESC_KOREKTY_PIT11", "Zła kwota & <błąd>"}};
    // The zeros come first because P50, P51 and P50_R26 are in this list too: set before the loop,
    // their amounts would be overwritten.
    for (const char* n : {"P50",        "P51",       "P53A",     "P55",       "P50_R262",   "P51_R262",   "P53A_R262",
                          "P55_R262",   "P50_3",     "P53_3",    "P50_11",    "P51_11",     "P52_11A",    "P53_11",
                          "P50_5",      "P51_5",     "P52_5A",   "P53_5",     "P50_5_R262", "P51_5_R262", "P52_5A_R262",
                          "P53_5_R262", "P50_6",     "P51_6",    "P52_6A",    "P53_6",      "P50_7",      "P51_7",
                          "P53_7",      "P52",       "P52Z",     "P52_R262",  "P52Z_R262",  "P52_R26",    "P52Z_R26",
                          "P50_R26",    "P50_5_R26", "SKLZDROW", "ZKOR_ZWET", "ZKOR_ZWEM",  "ZKOR_ZWIN"})
        in.set(n, Value(Decimal(0)));
    // from_cents counts in hundredths, so 6000000 is 60 000.00 and 300000 is 3 000.00, while the
    // plain Decimal(500) two lines below is 500 whole units.
    in.set("P50", Value(Decimal::from_cents(6000000)));
    in.set("P51", Value(Decimal::from_cents(300000)));
    in.set("P50_R26", Value(Decimal(500)));
    return in;
}

}  // namespace tvx::xmlprint::testing
