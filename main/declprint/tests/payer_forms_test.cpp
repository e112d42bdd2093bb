// The payer's returns PIT-4R and PIT-8AR on their forms: the mappers of
// every edition on working values built here, the forms the generator made
// (each reads exactly the keys its mapper sets) and the current editions
// laid out and rendered.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>

#include "base/tests/testing.h"
#include "declprint/declprint.h"
#include "declprint/tests/form_keys.h"
#include "declprint/payer_forms.h"
#include "printer/tests/pdf_text.h"
#include "report/report.h"
#include "xml/xml.h"

namespace tvx::declprint {
namespace {

namespace fs = std::filesystem;

// Row labels as they appear inside the working-value keys. They are strings because row 1 splits
// into 1A and 1B; each is joined with a month by cell(), so "1A" and month 3 give Z1A03.
const char* const kPit4Rows[] = {"1A", "1B", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13"};
const char* const kPit8Rows[] = {"1", "2", "3", "4", "5", "6"};

// Builds the key of one row in one month. The month always takes two digits, which keeps row 1 in
// December (Z112) apart from row 11 in February (Z1102). The row is printed with an explicit
// length because a string_view need not end in a null character.
std::string cell(std::string_view row, int month) {
    char b[16];
    std::snprintf(b, sizeof b, "Z%.*s%02d", static_cast<int>(row.size()), row.data(), month);
    return b;
}

// The working values of the payer's return as PIT_4R / PIT_8AR leave them:
// every cell 0, a partnership declaring with office 1471.
Record working_values(std::span<const char* const> rows) {
    // The texts are deliberately in raw form: the year carries a leading space that the mapper
    // drops (" 2024" becomes "2024"), and the office is a code that the mapper turns into the
    // office's full name. A test overrides only the values it is about.
    Record in{{"P1", "525-000-00-00"},
              {"P4R", " 2024"},
              {"P6K", "1471"},
              {"P8", "ALFA SPÓŁKA JAWNA , 123456789"},
              {"SPOLKA_", true},
              {"ZDEKLKOR", "D"},
              {"RODZAJ_KOREKTY", Value(Decimal(0))}};
    // All cells must be present even when they are 0, since a mapper reports an absent one as an
    // error instead of reading it as zero.
    for (const char* row : rows)
        for (int m = 1; m <= 12; ++m) in.set(cell(row, m), Value(Decimal(0)));
    // One mark per month, January first, so index 2 is March. The tests replace the whole list
    // when they need a month ticked.
    List marks;
    for (int m = 1; m <= 12; ++m) marks.push_back(Value(false));
    in.set("APIT48COVID", Value(marks));
    return in;
}

// Runs the mapper registered for an edition. The code has to be one that find_code knows, because
// its result is dereferenced at once. A mapper error is recorded as a test failure and yields an
// empty record, so the caller goes on and its own expectations fail too. Tests that expect an
// error call the mapper directly instead.
Record map(std::string_view code, const Record& in) {
    const Mapper* mapper = find_mapper(find_code(code)->mapper);
    EXPECT_NE(mapper, nullptr) << code;
    auto out = (*mapper)(in);
    EXPECT_TRUE(out.ok()) << (out.ok() ? "" : out.error().message);
    return out.ok() ? *out : Record{};
}

// Lets one table of expected strings cover both number boxes and text boxes. A number keeps its
// decimals: 10000 cents reads "100.00", while Decimal(100) reads "100".
std::string text_of(const Value& v) { return v.is_number() ? v.number().to_string() : v.text(); }

class PayerForms : public ::testing::Test {
protected:
    // GoogleTest runs this once before the first test of the suite, so find_mapper already knows
    // the payer's mappers in every test. The PIT-11 mappers are not included; the tests that need
    // them register them themselves.
    static void SetUpTestSuite() { register_payer_mappers(); }
};

// Checks the whole output of one mapper: the listed boxes by value, the remaining ones as 0, and
// finally the number of keys, so that neither a misplaced value nor an extra key goes unnoticed.
TEST_F(PayerForms, Pit4rThirteenTakesTheMarchCardIntoItsBoxes) {
    Record in = working_values(kPit4Rows);
    in.set("Z1A03", Value(Decimal(1)));
    in.set("Z1B03", Value(Decimal(291)));
    in.set("Z1003", Value(Decimal(85)));
    // Three cells with the same amount are expected in four boxes (72, 124, 148 and 173), so this
    // test shows where 376 lands but not which cell feeds which box.
    for (const char* z : {"Z303", "Z1103", "Z1303"}) in.set(z, Value(Decimal(376)));
    for (int m = 1; m <= 12; ++m) {
        // Each month holds its own number, so the boxes reveal the month they took. Only months 1
        // to 4 are expected, in boxes 106 to 109; the values 5 to 12 must reach no box, which the
        // sweep over unlisted boxes below confirms.
        in.set(cell("6", m), Value(Decimal(m)));
        in.set(cell("7", m), Value(Decimal(777)));  // row 7 is not on the form
    }
    // Ticks March and April, indexes 2 and 3. The marks start at box 184, so they come out as 184
    // + 2 = 186 and 184 + 3 = 187.
    in.set("APIT48COVID",
           Value(List{false, false, true, true, false, false, false, false, false, false, false, false}));
    const Record out = map("PIT4R-13", in);

    const std::map<std::string, std::string> expected = {{"P_1", "525-000-00-00"},
                                                         {"P_2", ""},
                                                         {"P_4", "2024"},
                                                         {"P_5", "PIERWSZY MAZOWIECKI URZĄD SKARBOWY W WARSZAWIE"},
                                                         {"P_6_1", "1"},
                                                         {"P_6_2", "0"},
                                                         {"P_7_1", "0"},
                                                         {"P_7_2", "0"},
                                                         {"P_8_1", "1"},
                                                         {"P_8_2", "0"},
                                                         {"P_9", "ALFA SPÓŁKA JAWNA , 123456789"},
                                                         {"P_12", "1"},
                                                         {"P_18", "291"},
                                                         {"P_48", "85"},
                                                         {"P_72", "376"},
                                                         {"P_124", "376"},
                                                         {"P_148", "376"},
                                                         {"P_173", "376"},
                                                         {"P_106", "1"},
                                                         {"P_107", "2"},
                                                         {"P_108", "3"},
                                                         {"P_109", "4"},
                                                         {"P_158_1", "0"},
                                                         {"P_158_2", "1"},
                                                         {"P_183", ""},
                                                         {"P_186", "1"},
                                                         {"P_187", "1"}};
    for (const auto& [key, value] : expected) EXPECT_EQ(text_of(out.get(key)), value) << key;
    // Every box from 10 to 182 is a number; all but those above hold 0.
    for (int n = 10; n <= 182; ++n) {
        const std::string key = "P_" + std::to_string(n);
        // Box 158 is a pair of tick boxes, P_158_1 and P_158_2, so there is no number under P_158
        // itself.
        if (n == 158) continue;
        ASSERT_TRUE(out.get(key).is_number()) << key;
        if (!expected.count(key)) {
            EXPECT_EQ(out.get(key).number(), Decimal(0)) << key;
        }
    }
    // The twelve monthly marks are texts, "0" or "1", not numbers; the two ticked months were
    // checked in the table above.
    for (int n = 184; n <= 195; ++n)
        if (n != 186 && n != 187) {
            EXPECT_EQ(out.get("P_" + std::to_string(n)).text(), "0") << n;
        }
    for (const auto& [key, value] : out) EXPECT_NE(text_of(value), "777") << key << " holds row 7";
    // The sum is 198: 11 header keys, 173 boxes from 10 to 182, less the plain 158, plus its two
    // halves, plus box 183 and twelve marks. It catches a key that the checks by name would never
    // look at.
    EXPECT_EQ(out.size(), 11u + 173u - 1u + 2u + 1u + 12u) << "header, boxes 10-182, pair 158, 183, the marks";
}

TEST_F(PayerForms, TheHeaderFollowsTheDeclarationAndThePayer) {
    Record in = working_values(kPit4Rows);
    in.set("ZDEKLKOR", "K");
    in.set("P6K", "");
    in.set("SPOLKA_", false);
    Record out = map("PIT4R-13", in);
    EXPECT_EQ(out.get("P_6_1").text(), "0");
    EXPECT_EQ(out.get("P_6_2").text(), "1");
    // Joining the two boxes checks both in one go. A correction whose kind is 0 ticks neither of
    // them, although P_6_2 already says that the return is a correction.
    EXPECT_EQ(out.get("P_7_1").text() + out.get("P_7_2").text(), "00") << "the print road's correction";
    EXPECT_EQ(out.get("P_8_1").text() + out.get("P_8_2").text(), "01");
    EXPECT_EQ(out.get("P_5").text(), "");
    in.set("RODZAJ_KOREKTY", Value(Decimal(2)));
    // A correction of kind 2 ticks the second box only, hence "01". The record is built on the
    // spot because PIT-8AR needs its own set of rows.
    out = map("PIT8AR-13", [&] {
        Record r = working_values(kPit8Rows);
        r.set("ZDEKLKOR", "K");
        r.set("RODZAJ_KOREKTY", Value(Decimal(2)));
        return r;
    }());
    EXPECT_EQ(out.get("P_7_1").text() + out.get("P_7_2").text(), "01");

    // A value the computation did not leave is an error naming it.
    Record partial = working_values(kPit4Rows);
    // Removes one cell of an otherwise complete record, so the error can only be about that cell.
    // The mapper is called directly because map() would count the error as a failure.
    partial.erase("Z1303");
    const Mapper* mapper = find_mapper("DANEDEK_PIT4RW13");
    auto failed = (*mapper)(partial);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message, "Brak wartości Z1303 (DANEDEK_PIT4RW13)");
    // These mappers need no input at all: an empty record is accepted and gives an empty result,
    // not a missing-value error.
    EXPECT_TRUE((*find_mapper("DANEDEK_PIT4RW6"))(Record{})->empty()) << "the (6) editions print blank";
}

// Spot checks on the first and last box of a row, which are enough to show where an edition starts
// the row and that its twelve months follow in order.
TEST_F(PayerForms, OlderEditionsPutTheRowsWhereTheirFormsHaveThem) {
    Record in = working_values(kPit4Rows);
    for (int m = 1; m <= 12; ++m) {
        // The number encodes row and month: 701 is row 7 in January, 1312 is row 13 in December.
        // Edition (8) puts row 7 in boxes 109 to 120, while (9) starts it one box later, at 110.
        in.set(cell("7", m), Value(Decimal(700 + m)));
        in.set(cell("13", m), Value(Decimal(1300 + m)));
    }
    // January and December are ticked to test both ends of the list. In edition (12) they are
    // boxes 159 and 170, with box 169, November, still "0".
    in.set("APIT48COVID",
           Value(List{true, false, false, false, false, false, false, false, false, false, false, true}));
    struct Case {
        std::string code, key, value;
    };
    const Case cases[] = {
        {"PIT4R-8", "P_109", "701"},   {"PIT4R-8", "P_120", "712"},
        {"PIT4R-8", "P_157", "1301"},  {"PIT4R-8", "P_168", "1312"},
        {"PIT4R-8", "P_169", ""},      {"PIT4R-8", "P_8", "ALFA SPÓŁKA JAWNA , 123456789"},
        {"PIT4R-8", "P_7_1", "1"},     {"PIT4R-9", "P_110", "701"},
        {"PIT4R-9", "P_158", "1301"},  {"PIT4R-9", "P_170", ""},
        {"PIT4R-10", "P_146", "1301"}, {"PIT4R-10", "P_158", ""},
        {"PIT4R-10", "P_161", "0"},    {"PIT4R-11", "P_159", "1"},
        {"PIT4R-11", "P_164", "0"},    {"PIT4R-12", "P_159", "1"},
        {"PIT4R-12", "P_170", "1"},    {"PIT4R-12", "P_169", "0"},
    };
    for (const Case& c : cases) {
        const Record out = map(c.code, in);
        // Presence is asserted before the value because some cases expect an empty text, and that
        // must come from a key the mapper did set.
        ASSERT_TRUE(out.has(c.key)) << c.code << " " << c.key;
        EXPECT_EQ(text_of(out.get(c.key)), c.value) << c.code << " " << c.key;
    }
    EXPECT_EQ(text_of(map("PIT4R-8", in).get("P_9")), "0") << "row 1A from box 9, the name in box 8";
    EXPECT_FALSE(map("PIT4R-11", in).has("P_165"));
}

TEST_F(PayerForms, Pit8arPutsTheFlatRateRowsAfterTheOtherIncomeKinds) {
    Record in = working_values(kPit8Rows);
    for (const char* z : {"Z203", "Z303", "Z503"}) in.set(z, Value(Decimal(24)));
    // Values 601 to 612 name their month. They fill boxes 10 to 21 in edition (13) and boxes 9 to
    // 20 in (7), so the row keeps its order and only its start moves.
    for (int m = 1; m <= 12; ++m) in.set(cell("6", m), Value(Decimal(600 + m)));
    in.set("APIT48COVID",
           Value(List{true, false, false, false, false, false, false, false, false, false, false, false}));
    Record out = map("PIT8AR-13", in);
    for (const char* key : {"P_420", "P_432", "P_456", "P_481"}) EXPECT_EQ(text_of(out.get(key)), "24") << key;
    EXPECT_EQ(text_of(out.get("P_10")), "601");
    EXPECT_EQ(text_of(out.get("P_21")), "612");
    // Nothing but 0 was put into the values that could feed these boxes, so a number here would
    // mean that a row had been shifted into the block.
    for (int n = 22; n <= 417; ++n) EXPECT_EQ(text_of(out.get("P_" + std::to_string(n))), "0") << n;
    EXPECT_EQ(out.get("P_466_2").text(), "1");
    EXPECT_EQ(out.get("P_503").text(), "1");
    EXPECT_EQ(out.get("P_514").text(), "0");
    EXPECT_FALSE(out.has("P_515"));

    // The March cell sits two boxes after the start of its row: row 2 starts at 309 and gives 311,
    // row 5 starts at 345 and gives 347.
    out = map("PIT8AR-7", in);
    EXPECT_EQ(text_of(out.get("P_9")), "601");
    EXPECT_EQ(text_of(out.get("P_20")), "612");
    EXPECT_EQ(text_of(out.get("P_311")), "24") << "row 2 from box 309";
    EXPECT_EQ(text_of(out.get("P_347")), "24") << "row 5 from box 345";
    EXPECT_EQ(text_of(out.get("P_308")), "0");
    EXPECT_EQ(map("PIT8AR-9", in).get("P_432").text(), "0");
    out = map("PIT8AR-12", in);
    EXPECT_EQ(out.get("P_442").text(), "1");
    // The edition (12): the small contracts' tax in row 6 (art. 30 ust. 1
    // pkt 5a), the row of other dues (33) empty.
    EXPECT_EQ(text_of(out.get("P_72")), "24");
    // With twelve boxes to a row from box 10, March of row n is 10 + 12 × (n - 1) + 2. Row 6 gives
    // 72, row 33 gives 396 and row 34 gives 408.
    EXPECT_EQ(text_of(out.get("P_396")), "0");
    EXPECT_EQ(text_of(out.get("P_408")), "24") << "row 34, the sum";
}

using testing::keys_read;

// Full path of an edition's form, taken from the same table entry that names its mapper, so a test
// cannot pair a mapper with another edition's form.
fs::path frf_of(std::string_view code) {
    return fs::path(TVX_SOURCE_DIR) / std::string(find_code(code)->template_file);
}

// What PIT_811 leaves for a natural-person payer's employee, every amount 0.
Record pit11_values() {
    // The spacing is part of the data: dates come with a space before every character, and the
    // payer's name has a space at each end. The mapper has to cut the year out of P4, put dashes
    // in P36 and split the name into surname and first name.
    Record in{{"P1S", "5250000000"},
              {"P4", " 0 1 . 0 1 . 2 0 2 4"},
              {"P6_KOD", "1471"},
              {"JAKICEL", "Z"},
              {"SPOLKA_", false},
              {"P8N", " Kowalski Jan "},
              {"P8R", ""},
              {"P8D", "1970-02-03"},
              {"DP10", "T"},
              {"P29", "1234563218"},
              {"P30", "90031512345"},
              {"P_DOKIDNR", ""},
              {"P_DOKIDTYP", ""},
              {"P_KRAJID", ""},
              {"P31", "Nowak"},
              {"P32", "Anna"},
              {"P36", " 1 5 . 0 3 . 1 9 9 0"},
              {"P_18KRAJ", "PL"},
              {"P38", "MAZOWIECKIE"},
              {"P38A", "WARSZAWA"},
              {"P39", "WARSZAWA"},
              {"P40", "Polna"},
              {"P41", "1"},
              {"P42", "2"},
              {"P43", "Warszawa"},
              {"P44", "00-001"},
              {"P45", "Warszawa 1"},
              {"DP28", "1"},
              {"LPONIZEJ26L", false},
              {"LEMERYT", false},
              {"RODZAJULGI", "N"},
              {"CRODZPRZYCHZWOL", ""}};
    // The union of the amounts that the tested editions ask for, so one record serves all their
    // mappers. A name dropped from here makes each mapper that requires it fail with a
    // missing-value error.
    for (const char* n :
         {"P50", "P51", "P53A", "P55", "P50_R262", "P51_R262", "P53A_R262", "P55_R262", "P50_3", "P53_3", "P50_11",
          "P51_11", "P52_11A", "P53_11", "P50_5", "P51_5", "P52_5A", "P53_5", "P50_5_R262", "P51_5_R262", "P52_5A_R262",
          "P53_5_R262", "P50_6", "P51_6", "P52_6A", "P53_6", "P50_7", "P51_7", "P53_7", "P52", "P52Z", "P52_R262",
          "P52Z_R262", "P52_R26", "P52Z_R26", "P50_R26", "P50_5_R26", "SKLZDROW", "ZKOR_ZWET", "ZKOR_ZWEM", "ZKOR_ZWIN",
          // what only the older editions read
          "P61", "P50_2", "P63", "P53_2", "P50_4", "P53_4", "P50_9", "P51_9", "P52_9A", "P53_9", "P50_1", "P51_1",
          "P52_1A", "P53_1", "ZKOR_SPOLZ", "P54A", "P54ZA", "P64", "P54A_R262", "P54ZA_R262", "P64_R262", "P54A_R26",
          "P54ZA_R26", "P64_R26", "ZKOR_ZDROZ"})
        in.set(n, Value(Decimal(0)));
    return in;
}

// Maps the record twice, first for a natural person and then with the switches turned the other
// way, so each choice is seen with both outcomes.
TEST_F(PayerForms, Pit11TwentyNineNamesBothSidesAndTheirIncome) {
    register_pit11_mappers();
    Record in = pit11_values();
    in.set("P50", Value(Decimal::from_cents(1234567)));
    // The amount of 55 is a probe for LPONIZEJ26L: while that is false box 36 must stay 0, and
    // once it is set below the same box must show 55.
    in.set("P50_R262", Value(Decimal(55)));
    // The second amount is larger than the first, 150 against 100. Box 92 is expected to show 0
    // for this pair, not -50.
    in.set("P50_7", Value(Decimal::from_cents(10000)));
    in.set("P51_7", Value(Decimal::from_cents(15000)));
    Record out = map("PIT11-29", in);
    const std::map<std::string, std::string> expected = {{"P_1", "5250000000"},
                                                         {"P_4", " 2 0 2 4"},
                                                         {"P_6", "PIERWSZY MAZOWIECKI URZĄD SKARBOWY W WARSZAWIE"},
                                                         {"P_7_1", "1"},
                                                         {"P_7_2", "0"},
                                                         {"P_8_1", "0"},
                                                         {"P_8_2", "1"},
                                                         {"P_9_N", ""},
                                                         {"P_10_N", "Kowalski"},
                                                         {"P_10_I", "Jan"},
                                                         {"P_10_D", "1970-02-03"},
                                                         {"P_11_1", "1"},
                                                         {"P_11_2", "0"},
                                                         {"P_12_R", "N"},
                                                         {"P_12_N", "1234563218"},
                                                         {"P_18", " 1 5- 0 3- 1 9 9 0"},
                                                         {"P_19", "PL"},
                                                         {"P_22", "WARSZAWA"},
                                                         {"P_27", "00-001"},
                                                         {"P_28_1", "1"},
                                                         {"P_28_2", "0"},
                                                         {"P_29", "12345.67"},
                                                         {"P_92", "0"},
                                                         {"P_90", "100.00"},
                                                         {"P_121_2", "1"},
                                                         {"P_118_1", "0"},
                                                         {"P_119_1", "0"}};
    for (const auto& [key, value] : expected) EXPECT_EQ(text_of(out.get(key)), value) << key;
    for (int n : {36, 37, 40, 43, 47, 62, 69, 109, 116})
        EXPECT_EQ(text_of(out.get("P_" + std::to_string(n))), "0") << n;

    // With P29 empty the mapper falls back to P30, and the letter in P_12_R changes from N to P,
    // so the two boxes join to "P90031512345".
    in.set("P29", "");
    in.set("LPONIZEJ26L", true);
    in.set("RODZAJULGI", "E");
    in.set("CRODZPRZYCHZWOL", "2");
    in.set("JAKICEL", "K");
    // As a partnership the payer moves from the boxes of item 10 to those of item 9. There the
    // name is printed as it came, with its outer spaces, and box P_10_N becomes blank.
    in.set("SPOLKA_", true);
    in.set("P8R", "123456789");
    out = map("PIT11-29", in);
    EXPECT_EQ(out.get("P_12_R").text() + out.get("P_12_N").text(), "P90031512345");
    EXPECT_EQ(text_of(out.get("P_36")), "55");
    EXPECT_EQ(text_of(out.get("P_43")), "0");
    // Three boxes are read as one string: exactly the middle one may be ticked.
    EXPECT_EQ(out.get("P_118_1").text() + out.get("P_119_1").text() + out.get("P_120_1").text(), "010");
    EXPECT_EQ(out.get("P_7_2").text(), "1");
    EXPECT_EQ(out.get("P_9_N").text() + "|" + out.get("P_9_R").text(), " Kowalski Jan |123456789");
    EXPECT_EQ(out.get("P_10_N").text(), "");

    // Only the input loses the value; out still holds the complete result of the mapping before,
    // and the comparison of keys below relies on that.
    in.erase("SKLZDROW");
    auto failed = (*find_mapper("DANEDEK_PIT11W29"))(in);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message, "Brak wartości SKLZDROW (DANEDEK_PIT11W29)");
    std::set<std::string> keys;
    for (const auto& [key, value] : out) keys.insert(key);
    // Comparing the sets for equality works in both directions: it fails on a key the form never
    // reads and on a box that no value would fill.
    EXPECT_EQ(keys_read(frf_of("PIT11-29")), keys) << "the form reads what the mapper sets";
}

// One record goes through several editions, so the differences between the expected values come
// from the mappers alone.
TEST_F(PayerForms, OlderPit11EditionsPutEachValueInTheirOwnBox) {
    register_pit11_mappers();
    Record in = pit11_values();
    in.set("P50", Value(Decimal(1000)));
    in.set("P50_7", Value(Decimal(100)));
    in.set("P51_7", Value(Decimal(150)));
    in.set("P53_7", Value(Decimal(7)));
    // The next four amounts are added in pairs by the mappers: 10 + 5 gives the 15 expected in box
    // 72 of (25), and 40 + 2 gives the 42 in its box 86. Edition (27) also shows the 40 alone, in
    // box 93.
    in.set("P54A", Value(Decimal(10)));
    in.set("P64", Value(Decimal(5)));
    in.set("P50_R26", Value(Decimal(40)));
    in.set("P50_5_R26", Value(Decimal(2)));
    struct Case {
        std::string code, key, value;
    };
    // With P50_7 at 100 and P51_7 at 150 the editions differ: (25) prints 100, 150 and 0 in boxes
    // 64 to 66, while (22) prints 100 in both 66 and 67.
    const Case cases[] = {
        {"PIT11-22", "P_5", "PIERWSZY MAZOWIECKI URZĄD SKARBOWY W WARSZAWIE"},
        {"PIT11-22", "P_18", "POLSKA"},
        {"PIT11-22", "P_10_1", "1"},
        {"PIT11-22", "P_10_2", "0"},
        {"PIT11-22", "P_11_R", "N"},
        {"PIT11-22", "P_15", "Nowak"},
        {"PIT11-22", "P_17", " 1 5- 0 3- 1 9 9 0"},
        {"PIT11-22", "P_27", "Warszawa 1"},
        {"PIT11-22", "P_29", "1000"},
        {"PIT11-22", "P_66", "100"},
        {"PIT11-22", "P_67", "100"},
        {"PIT11-22", "P_69", "7"},
        {"PIT11-22", "P_72", "15"},
        {"PIT11-22", "P_76_1", "0"},
        {"PIT11-22", "P_76_2", "1"},
        {"PIT11-23", "P_18", "PL"},
        {"PIT11-23", "P_12", ""},
        {"PIT11-24", "P_10_1", "1"},
        {"PIT11-24", "P_85_2", "1"},
        {"PIT11-24", "P_84", "0"},
        {"PIT11-25", "P_6", "PIERWSZY MAZOWIECKI URZĄD SKARBOWY W WARSZAWIE"},
        {"PIT11-25", "P_19", "PL"},
        {"PIT11-25", "P_64", "100"},
        {"PIT11-25", "P_65", "150"},
        {"PIT11-25", "P_66", "0"},
        {"PIT11-25", "P_68", "7"},
        {"PIT11-25", "P_72", "15"},
        {"PIT11-25", "P_86", "42"},
        {"PIT11-25", "P_89_2", "1"},
        {"PIT11-27", "P_70", "100"},
        {"PIT11-27", "P_72", "0"},
        {"PIT11-27", "P_78", "15"},
        {"PIT11-27", "P_92", "42"},
        {"PIT11-27", "P_93", "40"},
        {"PIT11-27", "P_96_1", "0"},
        {"PIT11-27", "P_95", "0"},
    };
    for (const Case& c : cases) {
        const Record out = map(c.code, in);
        ASSERT_TRUE(out.has(c.key)) << c.code << " " << c.key;
        EXPECT_EQ(text_of(out.get(c.key)), c.value) << c.code << " " << c.key;
    }
    EXPECT_FALSE(map("PIT11-22", in).has("P_12")) << "no foreign identity in (22)";
    EXPECT_FALSE(map("PIT11-25", in).has("P_5"));
    // The table above only samples boxes; this compares the complete key set of each edition with
    // its form, including (26), which has no case in the table.
    for (const char* code : {"PIT11-22", "PIT11-23", "PIT11-24", "PIT11-25", "PIT11-26", "PIT11-27"}) {
        const Record out = map(code, in);
        std::set<std::string> keys;
        for (const auto& [key, value] : out) keys.insert(key);
        EXPECT_EQ(keys_read(frf_of(code)), keys) << code;
        EXPECT_TRUE(report::load_template(frf_of(code)).ok()) << code;
    }
}

TEST_F(PayerForms, EveryFormReadsExactlyTheKeysItsMapperSets) {
    for (const PayerForm& form : payer_forms()) {
        const fs::path file = frf_of(form.code);
        auto tpl = report::load_template(file);
        ASSERT_TRUE(tpl.ok()) << file << ": " << (tpl.ok() ? "" : tpl.error().message);
        // A form without a header has no mapped keys to compare, so for it only the loading of the
        // template is checked. Some of its boxes are looked up by name after the loop.
        if (form.header == FormHeader::None) continue;
        // The two returns have different rows, and the mapper needs all of its own, so the code's
        // prefix decides which working values are built.
        const bool pit4 = form.code.substr(0, 5) == "PIT4R";
        const Record out = map(form.code, pit4 ? working_values(kPit4Rows) : working_values(kPit8Rows));
        std::set<std::string> set;
        for (const auto& [key, value] : out) set.insert(key);
        EXPECT_EQ(keys_read(file), set) << form.code;
    }
    // The blank (6) editions show the boxes of their stored documents.
    const auto six = keys_read(frf_of("PIT4R-6"));
    for (const char* key : {"P_1", "P_8", "P_8_N", "P_9_D", "P_9", "P_168", "P_169"})
        EXPECT_TRUE(six.count(key)) << key;
    EXPECT_TRUE(keys_read(frf_of("PIT8AR-6")).count("P_212"));
}

TEST_F(PayerForms, TheFormsAreWhatTheGeneratorMakes) {
    // Runs the generator in its check mode and expects exit status 0. Since std::system also
    // returns nonzero when the command cannot be started, python3 has to be installed for this
    // test to pass.
    const std::string command = "python3 " + (fs::path(TVX_SOURCE_DIR) / "main/declprint/gen_payer_forms.py").string() +
                                " " + TVX_SOURCE_DIR + " " + TVX_XSD_DIR + " --check";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

TEST_F(PayerForms, TheCurrentEditionsLayOutEveryValueInItsBox) {
    Record in = working_values(kPit4Rows);
    for (const char* z : {"Z303", "Z1103", "Z1303"}) in.set(z, Value(Decimal(376)));
    // Extreme content for the layout: a nine-digit number, and below it a name of 240 wide letters
    // that has to be shrunk to fit its box.
    in.set("Z1B03", Value(Decimal(999999999)));
    in.set("P8", Value(std::string(240, 'W')));
    const Record out = map("PIT4R-13", in);

    report::Report r;
    ASSERT_TRUE(r.load_from_file(frf_of("PIT4R-13")).ok());
    // The order matters: the form is loaded, then given its values, then prepared. The pages and
    // text runs examined below are the result of prepare().
    for (const auto& [key, value] : out) ASSERT_TRUE(r.add_value(key, value).ok()) << key;
    ASSERT_TRUE(r.prepare().ok());
    ASSERT_EQ(r.page_count(), 2);
    int found = 0;
    for (const auto& page : r.document().pages)
        for (const auto& run : page.texts) {
            // Runs without an object name are not tied to a value, so they are left out of the
            // count.
            if (run.object.empty()) continue;
            ++found;
            EXPECT_EQ(run.fit, report::Fit::Shrink) << run.object << " is never cut";
        }
    // Every key prints once; a blank text and an unticked box print nothing.
    int printing = 0;
    // A number prints even when it is 0, but a text of "" or "0" leaves its box empty. Comparing
    // this count with the runs found reveals both a lost value and one printed twice.
    for (const auto& [key, value] : out) printing += value.is_number() || (value.text() != "" && value.text() != "0");
    EXPECT_EQ(found, printing);
    // Returns the first run of a key on any page, or null if nothing was printed for it. The
    // pointer refers into the report's document, so it is good only while r is alive and
    // unchanged.
    auto run_of = [&](std::string_view key) -> const report::TextRun* {
        for (const auto& page : r.document().pages)
            if (auto runs = page.runs_of(key); !runs.empty()) return runs.front();
        return nullptr;
    };
    ASSERT_NE(run_of("P_148"), nullptr);
    EXPECT_EQ(run_of("P_148")->text, "376");
    // Whole-number boxes group their digits with spaces, while box 159 prints its 0 with decimals,
    // so the format belongs to the box and not to the value.
    EXPECT_EQ(run_of("P_18")->text, "999 999 999");
    EXPECT_EQ(run_of("P_159")->text, "0,00") << "two decimals";
    EXPECT_EQ(run_of("P_6_1")->text, "X");
    EXPECT_EQ(run_of("P_6_2"), nullptr) << "not ticked";

    const fs::path out_dir = fs::path(TVX_BINARY_DIR) / "test-output" / "declprint";
    fs::create_directories(out_dir);
    const fs::path pdf = out_dir / "pit4r_w13.pdf";
    ASSERT_TRUE(r.save_pdf(pdf).ok());
    std::ifstream f(pdf, std::ios::binary);
    const std::string text = printer::testing::pdf_text(std::string(std::istreambuf_iterator<char>(f), {}));
    // Leaves the test here when no text could be extracted. The layout checks above have already
    // run, and any failure among them still counts.
    if (text.empty()) GTEST_SKIP() << "pdftotext (poppler-utils) is missing";
    for (const char* expected : {"PIT-4R (13)", "PIERWSZY MAZOWIECKI URZĄD SKARBOWY W WARSZAWIE", "376",
                                 "Liczba podatników", "Podatek do wpłaty"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    const std::string png = (out_dir / "pit4r_w13").string();
    // Drawing the pages is optional: if pdftoppm is absent or fails, the check is passed over. The
    // file size is a rough sign that the page has content, and a page that was not written makes
    // file_size throw.
    if (std::system(("pdftoppm -r 60 -png " + pdf.string() + " " + png + " 2>/dev/null").c_str()) == 0) {
        for (const char* page : {"-1.png", "-2.png"}) EXPECT_GT(fs::file_size(png + page), 4000u) << page;
    }
}

// PIT-8AR (13) and PIT-11 (29) laid out and rendered, every page drawn.
TEST_F(PayerForms, TheOtherCurrentEditionsRenderEveryPage) {
    register_pit11_mappers();
    Record pit8 = working_values(kPit8Rows);
    pit8.set("Z503", Value(Decimal(24)));
    Record pit11 = pit11_values();
    // Again the hard cases: an amount of 9999999.99 and a surname of 240 wide letters, this time
    // on the PIT-11 form.
    pit11.set("P50", Value(Decimal::from_cents(999999999)));
    pit11.set("P31", Value(std::string(240, 'W')));
    const std::pair<std::string, Record> cases[] = {{"PIT8AR-13", pit8}, {"PIT11-29", pit11}};
    const fs::path out_dir = fs::path(TVX_BINARY_DIR) / "test-output" / "declprint";
    fs::create_directories(out_dir);
    for (const auto& [code, in] : cases) {
        const Record out = map(code, in);
        report::Report r;
        ASSERT_TRUE(r.load_from_file(frf_of(code)).ok()) << code;
        for (const auto& [key, value] : out) ASSERT_TRUE(r.add_value(key, value).ok()) << key;
        ASSERT_TRUE(r.prepare().ok()) << code;
        EXPECT_EQ(r.page_count(), code == "PIT8AR-13" ? 3 : 2) << code;
        // Takes the output name from the form's path by skipping its first 4 characters and
        // keeping 10 or 9, depending on the edition. The numbers are tied to how the form files
        // are named and must change with them.
        const std::string stem = std::string(find_code(code)->template_file).substr(4, code == "PIT8AR-13" ? 10 : 9);
        const fs::path pdf = out_dir / (stem + ".pdf");
        ASSERT_TRUE(r.save_pdf(pdf).ok()) << code;
        if (std::system(
                ("pdftoppm -r 60 -png " + pdf.string() + " " + (out_dir / stem).string() + " 2>/dev/null").c_str()) !=
            0)
            continue;
        // The page number is appended without padding, which matches pdftoppm's names as long as a
        // document has fewer than ten pages; here there are 3 and 2.
        for (int page = 1; page <= r.page_count(); ++page)
            EXPECT_GT(fs::file_size(out_dir / (stem + "-" + std::to_string(page) + ".png")), 4000u) << code << page;
    }
}

}  // namespace
}  // namespace tvx::declprint
