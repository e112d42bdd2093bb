/*
 * Pins the built-in settings to fixed values: the yearly sets of 2020 to 2022, the start-up
 * values, and the reader that turns their text form into records. A yearly set holds single values
 * and tables, and a table is a list of records read field by field. The start-up values come from
 * two sources, the parsed text and a table written by the build, which must agree before single
 * values are checked. Amounts are compared as decimals, so cents are exact.
 */
#include "data/settings_defaults.h"

#include <gtest/gtest.h>

#include <cctype>

#include "base/codec.h"
#include "base/xbase.h"
#include "data/settings_error.h"

using namespace tvx;
using namespace tvx::data;

namespace {

// Takes real calendar dates only, since the result is dereferenced without a check.
Date ymd(int y, int m, int d) { return *Date::from_ymd(y, m, d); }

// Sets are stored under the year as text, so a table is reached as
// set_of("2022").get("tab_doch").list().
const Record& set_of(const char* year) { return DOMYSLNEPARAMETRY().get(year).record(); }

}  // namespace

TEST(BuiltinSets, HoldTheYears2020To2022AndAreBuiltOnce) {
    const Record& sets = DOMYSLNEPARAMETRY();
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_TRUE(sets.has("2020"));
    EXPECT_TRUE(sets.has("2021"));
    EXPECT_TRUE(sets.has("2022"));
    // Compares addresses, not contents: a second call must hand back the same object instead of
    // building another.
    EXPECT_EQ(&sets, &DOMYSLNEPARAMETRY());
}

TEST(BuiltinSets, IncomeTaxScaleOf2022HasFourRows) {
    const List& rows = set_of("2022").get("tab_doch").list();
    ASSERT_EQ(rows.size(), 4u);
    struct Row {
        const char* base;
        int pct;
        Date from, to;
    };
    // Two rows for each period, in stored order, because the loop compares by index. The periods
    // meet without a gap, 31 May and 1 June; the lower rate drops from 17 to 12, and an empty
    // Date() marks a period without an end.
    const Row want[] = {
        {"0.00", 17, ymd(2022, 1, 1), ymd(2022, 5, 31)},
        {"120000.01", 32, ymd(2022, 1, 1), ymd(2022, 5, 31)},
        {"0.00", 12, ymd(2022, 6, 1), Date()},
        {"120000.01", 32, ymd(2022, 6, 1), Date()},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const Record& r = rows[i].record();
        EXPECT_EQ(r.get("PODSTAWA").number(), *Decimal::parse(want[i].base)) << i;
        EXPECT_EQ(r.get("PROCENT").number(), Decimal(want[i].pct)) << i;
        EXPECT_EQ(r.get("DATAOD").date(), want[i].from) << i;
        EXPECT_EQ(r.get("DATADO").date(), want[i].to) << i;
    }
}

TEST(BuiltinSets, ReliefAndPayTaxTablesOf2022) {
    const List& uks = set_of("2022").get("tab_dochuks").list();
    ASSERT_EQ(uks.size(), 2u);
    const Record& second = uks[1].record();
    EXPECT_EQ(second.get("PODSTOD").number(), "8549.01"_dec);
    EXPECT_EQ(second.get("PODSTDO").number(), "11141.00"_dec);
    // The rate is a fraction in this table, 0.17, while "tab_doch" stores 17 for the same kind of
    // field, so the two cannot be used interchangeably.
    EXPECT_EQ(second.get("PROCENT").number(), "0.17"_dec);
    EXPECT_EQ(second.get("MNOZNIK").number(), "-7.35"_dec);
    EXPECT_EQ(second.get("KWOTA").number(), "819.08"_dec);
    EXPECT_EQ(uks[0].record().get("KWOTA").number(), "-380.50"_dec);

    const List& pla = set_of("2022").get("tab_pla").list();
    ASSERT_EQ(pla.size(), 2u);
    EXPECT_EQ(pla[0].record().get("ODLICZ").number(), "425.00"_dec);
    EXPECT_TRUE(pla[0].record().get("AKTPTERM").logical());
    // The second row begins on the day the 2022 scale changes, and its rate of 12 is that of the
    // scale's new first row.
    EXPECT_EQ(pla[1].record().get("DATAOD").date(), ymd(2022, 6, 1));
    EXPECT_EQ(pla[1].record().get("PODATEK").number(), Decimal(12));
    EXPECT_FALSE(pla[1].record().get("OBNIZZUS").logical());
}

TEST(BuiltinSets, EuRatesHave28RowsTwoForIreland) {
    for (const char* year : {"2021", "2022"}) {
        const List& rows = set_of(year).get("tab_vatue").list();
        ASSERT_EQ(rows.size(), 28u) << year;
        int ie = 0;
        for (const auto& v : rows) {
            const Record& r = v.record();
            if (r.get("KRAJ").text() != "IE") continue;
            ++ie;
            // The two Irish rows differ in their start date: the one from 1 March 2021 has 23, the
            // other 21. The remaining rates are the same in both.
            EXPECT_EQ(r.get("STAWKA_A").number(), Decimal(r.get("ODDNIA").date() == ymd(2021, 3, 1) ? 23 : 21));
            EXPECT_EQ(r.get("STAWKA_B").number(), "13.5"_dec);
            EXPECT_EQ(r.get("STAWKA_D").number(), "4.8"_dec);
        }
        EXPECT_EQ(ie, 2) << year;
        // A fixed index also pins the row order: a row added or removed ahead of France makes this
        // fail.
        const Record& fr = rows[11].record();
        EXPECT_EQ(fr.get("KRAJ").text(), "FR");
        EXPECT_EQ(fr.get("STAWKA_C").number(), "5.5"_dec);
        EXPECT_EQ(fr.get("STAWKA_D").number(), "2.1"_dec);
    }
    EXPECT_FALSE(set_of("2020").has("tab_vatue"));
}

TEST(BuiltinSets, GroupsEachYearHas) {
    // key, then whether 2020, 2021 and 2022 have it
    struct Case {
        const char* key;
        bool y2020, y2021, y2022;
    };
    // The false entries matter as much as the true ones: a group that slips into a year without it
    // fails too.
    const Case cases[] = {
        {"tab_doch", true, true, true},     {"tab_dochuks", false, false, true}, {"tab_pla", false, false, true},
        {"tab_vatue", false, true, true},   {"param_kw", true, true, true},      {"staw_rk09", false, false, true},
        {"staw_ork10", false, false, true}, {"staw_hand", true, true, true},     {"parap_pur", false, false, true},
        {"parpk_sp", false, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(set_of("2020").has(c.key), c.y2020) << c.key;
        EXPECT_EQ(set_of("2021").has(c.key), c.y2021) << c.key;
        EXPECT_EQ(set_of("2022").has(c.key), c.y2022) << c.key;
    }
}

TEST(BuiltinSets, ScalarsTranscribed) {
    struct Case {
        const char* year;
        const char* key;
        Value want;
    };
    // Trailing blanks are part of the stored text: "Wynajem pow.100000zł" has 20 characters and
    // four blanks bring it to 24. The same key can also change its value between years, as
    // "param_kw2" does from 525.12 to 3600.
    const Case cases[] = {
        {"2022", "param_kw", 5100},
        {"2022", "param_kwd", ymd(2022, 6, 1)},
        {"2022", "param_kw2", 3600},
        {"2021", "param_kw", "525.12"_dec},
        {"2021", "param_kwd", ymd(2019, 10, 1)},
        {"2020", "param_kw2", "525.12"_dec},
        {"2022", "parap_odl", 425},
        {"2022", "parap_pur", "1.5"_dec},
        {"2022", "parap_pfg", "0.1"_dec},
        {"2022", "parap_frp", "6221.04"_dec},
        {"2022", "parap_rkc", "01R"},
        {"2022", "staw_uslu", "0.125"_dec},
        {"2022", "staw_ouslu", "Wynajem pow.100000zł    "},
        {"2022", "staw_ork10", "Usł.wyd.oprogr.,ror.komp"},
        {"2021", "staw_hand", "0.085"_dec},
        {"2020", "staw_ry20", "0.20"_dec},
        {"2020", "staw_ork07", "Wynajem pow.100000zł    "},
    };
    for (const auto& c : cases) EXPECT_EQ(set_of(c.year).get(c.key), c.want) << c.year << " " << c.key;
}

TEST(BuiltinSets, OlderScaleRowsKeepTheirDegressiveValues) {
    for (const char* year : {"2020", "2021"}) {
        const List& rows = set_of(year).get("tab_doch").list();
        ASSERT_EQ(rows.size(), 5u) << year;
        const Record& r = rows[3].record();
        EXPECT_EQ(r.get("PODSTAWA").number(), "85529.00"_dec);
        EXPECT_EQ(r.get("PROCENT").number(), Decimal(32));
        EXPECT_EQ(r.get("KWOTAZMN").number(), "525.12"_dec);
        EXPECT_TRUE(r.get("DEGRES").logical());
        EXPECT_EQ(r.get("DEGZAKRES").number(), "41472.00"_dec);
        // The validity dates follow from the set's key: the row in "2020" runs from 1 January to
        // 31 December 2020, the one in "2021" through 2021.
        int y = std::stoi(year);
        EXPECT_EQ(r.get("DATAOD").date(), ymd(y, 1, 1));
        EXPECT_EQ(r.get("DATADO").date(), ymd(y, 12, 31));
    }
}

TEST(StartupValues, Transcribed) {
    const Record& s = builtin_settings().startup;
    // The table the build wrote from the text holds what the text's reader
    // gives, name by name in its order, numbers with their decimals (the
    // .mem files write them).
    const Record& table = builtin_startup_values();
    ASSERT_EQ(table.size(), s.size());
    // Walks both records by position, so a different order fails even when the names and values
    // are the same.
    for (size_t i = 0; i < s.size(); ++i) {
        const auto& [name, value] = s.at(i);
        EXPECT_EQ(table.at(i).first, name);
        EXPECT_EQ(table.at(i).second.type(), value.type()) << name;
        EXPECT_EQ(table.at(i).second, value) << name;
        // The scale gets its own check because it is the number of decimals, not the amount: 0.1
        // has scale 1 and 0.10 has scale 2.
        EXPECT_EQ(table.at(i).second.number().scale(), value.number().scale()) << name;
    }
    struct Case {
        const char* name;
        Value want;
    };
    // Widths count here as well as contents: "edek" with 246 blanks is 250 characters long, "./"
    // with 58 is 60, and PARAM_KSLP is truly empty, not blank.
    const Case cases[] = {
        {"PARAM_HAS", "        "},
        {"PARAM_VAT", 39800},
        {"PARAM_WOJ", "DOLNOSLASKIE        "},
        {"PARAM_TYT", std::string(19, ' ')},
        {"PARAM_KSLP", ""},
        {"PARAM_EDKA", "edek" + std::string(246, ' ')},
        {"PARAM_EIKU", "0671"},
        {"PARAP_PZK", 9},
        {"PARAP_FUW", "1.62"_dec},
        {"PARAR_VAT", 150},
        {"PARAZ_CEL", "./" + std::string(58, ' ')},
        {"STAW_K08W", false},
        {"OLPARAM_SA", true},
        {"OLPARAM_RD", 180},
        // The start-up table differs from the newest year's set here.
        {"PARAM_KW", 5100},
        {"PARAM_KWD", *Date::from_ymd(2022, 7, 1)},
        {"PARAM_KW2", 3600},
        {"PARAP_P51", "3155.40"_dec},
        {"PARAP_P52", "4242.38"_dec},
        {"PARAP_ODL", "43.76"_dec},
        {"PARAP_PFP", 0},
        {"PARAP_PFG", 0},
        {"PARAP_FFG", 0},
        {"PARAP_FFP", "2.45"_dec},
        {"PARAP_FUR", "6.5"_dec},
        {"PARAP_PUR", "1.5"_dec},  // the insured part, never the payer's 6.5 again
        {"STAW_HAND", "0.03"_dec},
        {"STAW_PROD", "0.055"_dec},
        {"STAW_USLU", "0.085"_dec},
        {"STAW_RY20", "0.17"_dec},
        {"STAW_RY17", "0.15"_dec},
        {"STAW_RY10", "0.1"_dec},
        {"STAW_RK07", "0.125"_dec},
        {"STAW_RK08", "0.02"_dec},
        {"STAW_RK09", "0.14"_dec},
        {"STAW_RK10", "0.12"_dec},
        {"STAW_OHAND", PADR("Handel", 24)},
        {"STAW_OUSLU", PADR("Usługi", 24)},
        {"STAW_ORY10", PADR("Prawa majątkowe", 24)},
        {"STAW_ORK07", PADR("Wynajem pow.100000zł", 24)},
        {"STAW_ORK10", PADR("Usl.wyd.oprogr.,dor.komp", 24)},
    };
    for (const auto& c : cases) EXPECT_EQ(s.get(c.name), c.want) << c.name;
    // A fixed year must not be stored here, because param_rok_from_version works it out from the
    // program version.
    EXPECT_FALSE(s.has("PARAM_ROK")) << "the tax year follows the version";
    for (const auto& [name, value] : s)
        if (name.starts_with("STAW_O")) {
            // Counts characters, not bytes: "Usługi" padded to 24 characters takes 25 bytes in
            // UTF-8, because "ł" needs two.
            EXPECT_EQ(utf8::length(value.text()), 24u) << name;
        }
}

TEST(StartupValues, TaxYearFollowsTheVersion) {
    // The digits above the last four are the year within the century: 251203 gives 25 and so
    // "2025". The shorter 90100 gives 9, which must become "2009" with its zero.
    EXPECT_EQ(param_rok_from_version(240000), "2024");
    EXPECT_EQ(param_rok_from_version(251203), "2025");
    EXPECT_EQ(param_rok_from_version(90100), "2009");
}

TEST(BuiltinData, FaultsNameTheLine) {
    // Each text has a single fault, so a refusal can be put down to that one rule.
    const char* bad[] = {
        "PARAM_X C \"a\"",                      // before any section
        "[start]\nPARAM_X C a",                 // text without quotes
        "[start]\nPARAM_X N 1,2x",              // not a number
        "[start]\nPARAM_X D 2022-02-30",        // no such day
        "[start]\nPARAM_X L yes",               // not a logical
        "[start]\nPARAM_X C3 \"abcd\"",         // longer than its width
        "[start]\nPARAM_X Q 1",                 // unknown type
        "[start]\nPARAM_X N 1\nPARAM_X N 2",    // repeated name
        "[set 2022]\ntable t A:N B:N\n1\nend",  // short row
        "[set 2022]\ntable t A:N\n1",           // no "end"
        "[set 22]\n",                           // bad year
        "[start]\nX C \"open",                  // unclosed quote
    };
    for (const char* text : bad) {
        auto r = parse_builtin_settings(text);
        ASSERT_FALSE(r.ok()) << text;
        EXPECT_EQ(r.error().code, kErrSettingsData) << text;
        // "wiersz" is Polish for line; the message has to point to the place in the text, not just
        // report a failure.
        EXPECT_NE(r.error().message.find("wiersz"), std::string::npos) << text;
    }
    // The accepted counterpart: "C4" pads "x" to four characters, "#" starts a note, a quoted cell
    // may contain a blank, and "-" is allowed in a date column.
    auto ok = parse_builtin_settings("[start]\nA C4 \"x\" # note\n[set 2030]\ntable t A:C B:D\n\"q r\" -\nend\n");
    ASSERT_TRUE(ok.ok()) << ok.error().message;
    EXPECT_EQ(ok->startup.get("A").text(), "x   ");
    EXPECT_EQ(ok->years.get("2030").record().get("t").list()[0].record().get("A").text(), "q r");
}
