// The scenario the documents' tests share: company 2 with one owner, two
// employees (one hired on 31 March, one who left on 1 March), a person with
// two contracts under one title and one under another, a health-only
// contract, a contract of a person no longer in the file and one of April.
#pragma once

#include "zus/tests/fixture.h"

namespace tvx::zus::testing {

// Fills an empty test company with rows whose keys, dates and amounts the document tests rely on.
// The company comes first, then its owner with one month of contributions, and then the persons
// with their pay cards and contracts. Cards and contracts refer to a person by the REC_NO given in
// that person's row, so renumbering one means changing the other. Amounts are entered ready-made
// and nothing here calculates them, so a changed pay needs its contributions and sums changed by
// hand. The partnership flag ends up only in SPOLKA; everything else is the same for both kinds of
// company.
inline void fill_scenario(Company& c, bool partnership = false) {
    // Stands before ALFA so that the company under test is the second one; the file name
    // 40021P01.kdu expected in schema_test.cpp carries that 02.
    c.company({{"SYMBOL", "INNA"}});
    // Several values are stored in a form the documents must change: the tests expect postcode
    // 00-950 as 00950 and the 1995 foundation date as 1998-12-31.
    c.company({{"SYMBOL", "ALFA"},
               {"NAZWA", "ALFA USŁUGI JAN KOWALSKI"},
               {"NAZWA_SKR", "ALFA"},
               {"PRZEDM", "ALFA \"USŁUGI\""},
               {"SPOLKA", partnership},
               {"NIP", "526-000-12-46"},
               {"NR_REGON", "  012345678"},
               {"PARAP_FUW", d("1.67")},
               {"KOD_P", "00-950"},
               {"MIEJSC", "WARSZAWA"},
               {"GMINA", "WARSZAWA"},
               {"ULICA", "ŁĄKOWA"},
               {"NR_DOMU", "7"},
               {"TEL", "221234567"},
               {"NUMER_REJ", "KRS0001"},
               {"NR_KONTA", "12 1020 1234 0000 1111 2222 3333"},
               {"DATA_REJ", ymd(2001, 2, 3)},
               {"DATA_ZAL", ymd(1995, 5, 1)},
               {"ORGAN", 1}});
    Company::add(*c.organy, {{"NAZWA_ORG", "SĄD REJONOWY DLA M.ST. WARSZAWY"}});
    // The home address is in ŁÓDŹ while the company's seat is in WARSZAWA, so a document that
    // mixed up the two addresses would show it.
    const uint32_t owner = c.owner({{"NAZ_IMIE", "KOWALSKI JAN MARIA"},
                                    {"PESEL", "80010112345"},
                                    {"NIP", "111-111-11-11"},
                                    {"RODZ_DOK", "D"},
                                    {"DOWOD_OSOB", "ABC123456"},
                                    {"DATA_UR", ymd(1980, 1, 1)},
                                    {"KOD_TYTU", "051000"},
                                    {"SPOSOB", "L"},
                                    {"NAZW_RODU", "KOWALSKI"},
                                    {"OBYWATEL", "POLSKIE"},
                                    {"PLEC", "M"},
                                    {"MIEJSC_UR", "ŁÓDŹ"},
                                    {"KOD_POCZT", "90-001"},
                                    {"MIEJSC_ZAM", "ŁÓDŹ"},
                                    {"ULICA", "PIOTRKOWSKA"},
                                    {"NR_DOMU", "1"},
                                    {"NR_MIESZK", "2"}});
    // The health base differs from the social base: 9% of 3888.89 gives the 350.00 of WAR_WUZ,
    // while WAR_WUW is 1.67% of 4000.00, that is 66.80.
    c.owner_month(owner, 3,
                  {{"PODSTAWA", d("4000.00")},
                   {"PODSTZDR", d("3888.89")},
                   {"WAR_WUE", d("780.80")},
                   {"WAR_WUR", d("320.00")},
                   {"WAR_WUC", d("98.00")},
                   {"WAR_WUW", d("66.80")},
                   {"WAR_WUZ", d("350.00")},
                   {"WAR_WFP", d("98.00")},
                   {"STAW_WUW", d("1.67")},
                   {"DOCHODZDR", d("5000.00")}});
    c.person({{"REC_NO", 1},
              {"NAZWISKO", "NOWAK"},
              {"IMIE1", "ANNA"},
              {"STATUS", "E"},
              {"PESEL", "90010112345"},
              {"DATA_PRZY", ymd(2024, 3, 31)},
              {"DATA_UR", ymd(1990, 1, 1)}});
    // One record serves two months, so both cards hold equal amounts. The sums must agree with
    // their parts: 488.00 + 75.00 + 122.50 = 685.50 in WAR_PSUM, and 488.00 + 325.00 + 83.50 +
    // 122.50 + 5.00 = 1024.00 in WAR_FSUM.
    const Record anna{
        {"KOD_TYTU", "011000"},    {"KOD_KASY", "07R"},       {"WYMIARL", 1},           {"WYMIARM", 1},
        {"PENSJA", d("5000")},     {"BRUT_RAZEM", d("5000")}, {"WAR_PUE", d("488.00")}, {"WAR_PUR", d("75.00")},
        {"WAR_PUC", d("122.50")},  {"WAR_PSUM", d("685.50")}, {"WAR_PUZ", d("387.93")}, {"WAR_FUE", d("488.00")},
        {"WAR_FUR", d("325.00")},  {"WAR_FUW", d("83.50")},   {"WAR_FFP", d("122.50")}, {"WAR_FFG", d("5.00")},
        {"WAR_FSUM", d("1024.00")}};
    c.card(1, 3, anna);
    c.card(1, 4, anna);
    // Identified by NIP alone, with no PESEL, unlike the first person.
    c.person({{"REC_NO", 2},
              {"NAZWISKO", "WIŚNIEWSKI"},
              {"IMIE1", "PIOTR"},
              {"STATUS", "U"},
              {"NIP", "111-222-33-44"},
              {"DATA_PRZY", ymd(2020, 1, 1)},
              {"DATA_ZWOL", ymd(2024, 3, 1)}});
    // The contributions are taken on 2500, which is PENSJA 2600 less the 100 of ZASI_BZUS: 2.45%
    // of 2500 is the 61.25 in WAR_PUC. This card has no KOD_KASY, unlike the first person's.
    c.card(2, 3,
           {{"KOD_TYTU", "011000"},
            {"WYMIARL", 1},
            {"WYMIARM", 2},
            {"PENSJA", d("2600")},
            {"ZASI_BZUS", d("100")},
            {"BRUT_RAZEM", d("2600")},
            {"WAR_PUE", d("244.00")},
            {"WAR_PUR", d("37.50")},
            {"WAR_PUC", d("61.25")},
            {"WAR_PSUM", d("342.75")},
            {"WAR_PUZ", d("194.18")},
            {"WAR_FUE", d("244.00")},
            {"WAR_FUR", d("162.50")},
            {"WAR_FUW", d("41.75")},
            {"WAR_FFP", d("61.25")},
            {"WAR_FFG", d("2.50")},
            {"WAR_FSUM", d("512.00")},
            {"ILOSO_RODZ", 1},
            {"ZASIL_RODZ", d("95.00")}});
    // Has neither PESEL nor NIP, only an identity document, and must stay without a pay card: a
    // test expects the 5.4 ZUA for this person to be refused.
    c.person({{"REC_NO", 3},
              {"NAZWISKO", "ZIELIŃSKA"},
              {"IMIE1", "EWA"},
              {"STATUS", "Z"},
              {"RODZ_DOK", "P"},
              {"DOWOD_OSOB", "AB1234567"}});
    // Shares KOD_TYTU 041100 with the next contract, so the two together make a pay of 1500 and a
    // WAR_PUE of 146.40. WAR_PUZ is 9% of the pay less WAR_PSUM: 1000 - 112.60 = 887.40, which
    // gives 79.87.
    c.contract(3, {{"NUMER", "1"},
                   {"KOD_TYTU", "041100"},
                   {"DATA_WYP", ymd(2024, 3, 10)},
                   {"PENSJA", d("1000")},
                   {"WAR_PUE", d("97.60")},
                   {"WAR_PUR", d("15.00")},
                   {"WAR_PSUM", d("112.60")},
                   {"WAR_PUZ", d("79.87")},
                   {"WAR_FUE", d("97.60")},
                   {"WAR_FUR", d("65.00")},
                   {"WAR_FUW", d("16.70")},
                   {"WAR_FSUM", d("179.30")}});
    c.contract(3, {{"NUMER", "2"},
                   {"KOD_TYTU", "041100"},
                   {"DATA_WYP", ymd(2024, 3, 20)},
                   {"PENSJA", d("500")},
                   {"WAR_PUE", d("48.80")},
                   {"WAR_PUR", d("7.50")},
                   {"WAR_PSUM", d("56.30")},
                   {"WAR_PUZ", d("39.93")},
                   {"WAR_FUE", d("48.80")},
                   {"WAR_FUR", d("32.50")},
                   {"WAR_FUW", d("8.35")},
                   {"WAR_FSUM", d("89.65")}});
    // The different KOD_TYTU keeps this contract apart from the two before it, although person and
    // month are the same. It is also the only contract with a WAR_PUC, so its WAR_PSUM has three
    // parts: 19.52 + 3.00 + 4.90 = 27.42.
    c.contract(3, {{"NUMER", "3"},
                   {"KOD_TYTU", "041000"},
                   {"DATA_WYP", ymd(2024, 3, 25)},
                   {"PENSJA", d("200")},
                   {"WAR_PUE", d("19.52")},
                   {"WAR_PUR", d("3.00")},
                   {"WAR_PUC", d("4.90")},
                   {"WAR_PSUM", d("27.42")},
                   {"WAR_PUZ", d("15.98")},
                   {"WAR_FUE", d("19.52")},
                   {"WAR_FUR", d("13.00")},
                   {"WAR_FUW", d("3.34")},
                   {"WAR_FSUM", d("35.86")}});
    c.person({{"REC_NO", 4}, {"NAZWISKO", "MAZUR"}, {"IMIE1", "ADAM"}, {"STATUS", "Z"}, {"PESEL", "85050512345"}});
    // Carries no social contributions, so health is taken on the full pay: 9% of 300 is 27.00.
    c.contract(4, {{"NUMER", "4"},
                   {"KOD_TYTU", "041100"},
                   {"DATA_WYP", ymd(2024, 3, 15)},
                   {"PENSJA", d("300")},
                   {"WAR_PUZ", d("27.00")}});
    // Equal to contract 4 but for its number and date, so a month filter that let it through would
    // double that person's amounts.
    c.contract(4, {{"NUMER", "5"},
                   {"KOD_TYTU", "041100"},
                   {"DATA_WYP", ymd(2024, 4, 2)},
                   {"PENSJA", d("300")},
                   {"WAR_PUZ", d("27.00")}});
    // No person has REC_NO 9, which makes this the orphan row. Adding a ninth person would quietly
    // remove the case.
    c.contract(9, {{"NUMER", "6"},
                   {"KOD_TYTU", "041100"},
                   {"DATA_WYP", ymd(2024, 3, 5)},
                   {"PENSJA", d("100")},
                   {"WAR_PSUM", d("10.00")}});
}

}  // namespace tvx::zus::testing
