// Key builders on sample rows, one case per kind of key expression.
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "base/codec.h"
#include "data/dictionary.h"
#include "data/key_format.h"

namespace tvx::data {
namespace {

using Fields = std::initializer_list<std::pair<const char*, Value>>;

// Builds a table in memory with a single record and leaves it current. Fields not named stay
// blank, so a case lists only what its key should show, and a misspelled field name is reported by
// the failed put.
std::unique_ptr<dbf::Table> row(std::string_view alias, Fields fields) {
    const Entry* e = DBFZNAJDZTABLICE(alias);
    EXPECT_NE(e, nullptr) << alias;
    auto t = dbf::Table::in_memory(e->structure());
    EXPECT_TRUE(t.ok());
    auto table = std::move(t).value();
    EXPECT_TRUE(table->append_blank().ok());
    for (const auto& [name, value] : fields) EXPECT_TRUE(table->put(name, value).ok()) << name;
    return table;
}

// Computes one key the way an index would, from the entry's own IndexSpec, and checks its length
// on the way, so every sample case also tests key_length.
std::string key(std::string_view alias, std::string_view tag, Fields fields) {
    auto t = row(alias, fields);
    const IndexSpec* ix = DBFZNAJDZTABLICE(alias)->index(tag);
    EXPECT_NE(ix, nullptr) << tag;
    const std::string k = ix->key(*t);
    EXPECT_EQ(static_cast<int>(k.size()), ix->key_length) << tag;
    return k;
}

// The text is converted before it is widened, because widths count bytes of the table's code page:
// "ul. Długa 5" is 12 bytes in UTF-8 but 11 after conversion, so a width of 15 adds four blanks. A
// longer text would be cut to the width.
std::string pad(std::string_view utf8_text, size_t width) {
    std::string s = from_utf8(utf8_text);
    s.resize(width, ' ');
    return s;
}

// The result is dereferenced unchecked, so it takes only dates that exist in the calendar.
Date ymd(int y, int m, int d) { return *Date::from_ymd(y, m, d); }

TEST(Keys, SampleRowsOfEveryKindOfKey) {
    struct Case {
        const char* alias;
        const char* tag;
        Fields fields;
        std::string expected;
    };
    // Numbers are right-aligned in a fixed width: LP 7 becomes "    7" and 12000000 cents become "
    // 120000.00". Where no fields are given, kontr2 and prac5 show the ID, which is 1 for the
    // first record. In the descending date key 2024-01-01 is day 2460311, and 5231808 - 2460311 =
    // 2771497; an empty date counts as day 0 and so sorts after every real one.
    const Case cases[] = {
        // fields joined
        {"oper",
         "oper",
         {{"DEL", "+"}, {"FIRMA", "  7"}, {"MC", " 1"}, {"DZIEN", " 5"}, {"NUMER", "FV/1"}},
         "+  7 1 5" + pad("FV/1", 100)},
        {"kasafisk", "kasafisk", {{"FIRMA", " 12"}}, " 12"},
        // a number alone, and STR of numbers
        {"oper", "oper1", {{"REC_NO", 42}}, "        42"},
        {"oper", "oper1", {}, "         0"},
        {"oper", "oper4", {{"DEL", "+"}, {"REJZID", 123}}, "+       123"},
        {"oper", "oper5", {{"DEL", "-"}, {"FIRMA", "  1"}, {"MC", "12"}, {"DZIEN", "31"}, {"LP", 7}}, "-  11231    7"},
        {"tab_doch",
         "tab_doch",
         {{"DATAOD", ymd(2022, 7, 1)}, {"PODSTAWA", Decimal::from_cents(12000000)}},
         "20220701  120000.00"},
        {"faktury", "faktury", {{"DEL", "+"}, {"FIRMA", "  2"}, {"RACH", "F"}, {"NUMER", 15}}, "+  2F   15"},
        // STR of 4-byte integers: the counter and an I field
        {"kontr", "kontr2", {}, "     1"},
        {"prac", "prac5", {}, "       1"},
        {"ewidzwr",
         "ewidzwr",
         {{"FIRMA", "  3"}, {"KASAFID", 12}, {"MC", " 4"}, {"DZIEN", "30"}, {"NRDOK", "Z/1"}},
         "  3         12 430" + pad("Z/1", 64)},
        {"tresckor", "tresckor", {{"SYMBOL", "VAT-7"}, {"ID1", 5}, {"ID2", 123456}}, pad("VAT-7", 16) + "     5123456"},
        // SUBSTR, with a Polish letter counted as one byte of CP852
        {"kontr",
         "kontr",
         {{"DEL", "+"}, {"FIRMA", "  1"}, {"NAZWA", "Przedsiębiorstwo Handlowe"}, {"ADRES", "ul. Długa 5"}},
         "+  1" + from_utf8("Przedsiębiorstw") + pad("ul. Długa 5", 15)},
        {"kontr",
         "kontr3",
         {{"DEL", "+"}, {"FIRMA", "  1"}, {"SALSALID", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"}},
         "+  1ABCDEFGHIJKLMNOP"},
        // DTOS, also of the empty date
        {"dowew",
         "dowew1",
         {{"DEL", "+"}, {"FIRMA", "  1"}, {"DATA", ymd(2024, 3, 5)}, {"NRDOK", "1"}, {"ZESTAW", "A"}, {"NRKOL", "2"}},
         "+  120240305" + pad("1", 10) + "A 2 "},
        {"przelewy", "przelewy", {{"DEL", "+"}, {"FIRMA", "  1"}}, "+  1        "},
        // DESCEND of a date: 5231808 less the day number
        {"tab_vatue", "tab_vatue1", {{"DEL", "+"}, {"KRAJ", "DE"}, {"ODDNIA", ymd(2024, 1, 1)}}, "+DE   2771497"},
        {"tab_vatue", "tab_vatue1", {{"DEL", "+"}, {"KRAJ", "DE"}}, "+DE   5231808"},
        // DESCEND of a text
        {"tab_vat", "tab_vat", {{"DEL", "+"}, {"ODDNIA", ymd(2011, 1, 1)}}, dbf::keys::descend("+20110101")},
        // conditional parts
        {"prac",
         "prac1",
         {{"DEL", "+"}, {"FIRMA", "  1"}, {"STATUS", "Z"}, {"NAZWISKO", "Nowak"}},
         "+  1-" + pad("Nowak", 60)},
        {"prac",
         "prac1",
         {{"DEL", "+"}, {"FIRMA", "  1"}, {"STATUS", "U"}, {"NAZWISKO", "Nowak"}},
         "+  1+" + pad("Nowak", 60)},
        {"prac",
         "prac2",
         {{"DEL", "+"}, {"FIRMA", "  1"}, {"STATUS", "A"}, {"NAZWISKO", "Nowak"}},
         "+  1-" + pad("Nowak", 60)},
        {"prac", "prac2", {{"DEL", "+"}, {"FIRMA", "  1"}, {"NAZWISKO", "Nowak"}}, "+  1-" + pad("Nowak", 60)},
        {"rejs",
         "rejs1",
         {{"DEL", "+"}, {"FIRMA", "  1"}, {"ZAPLATA", "1"}, {"MC", " 3"}, {"DZIEN", " 9"}},
         "+  1- 3 9"},
        {"rejz",
         "rejz1",
         {{"DEL", "+"}, {"FIRMA", "  1"}, {"ZAPLATA", "2"}, {"MC", " 3"}, {"DZIEN", " 9"}},
         "+  1+ 3 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.alias) + "/" + c.tag);
        EXPECT_EQ(key(c.alias, c.tag, c.fields), c.expected);
    }
}

// A blank record is the hardest case for a fixed length: empty texts, zero numbers and empty dates
// must still fill their full width, or the parts after them would move.
TEST(Keys, EveryKeyOfABlankRecordHasItsComputedLength) {
    for (const Entry& e : TABLICEDBF()) {
        if (e.indexes.empty()) continue;
        auto t = std::move(dbf::Table::in_memory(e.structure())).value();
        ASSERT_TRUE(t->append_blank().ok());
        for (const IndexSpec& ix : e.indexes) EXPECT_EQ(static_cast<int>(ix.key(*t).size()), ix.key_length) << ix.tag;
    }
}

// Both keys of a pair differ only in the date, so it alone decides. In tab_vatue1 the later date
// leaves the smaller rest: 2020-01-01 gives 2772958 and 2016-01-01 gives 2774419. A search going
// forward therefore meets the newest rate first.
TEST(Keys, LaterRatesSortFirstInTheDescendingKeys) {
    const auto newer = key("tab_vat", "tab_vat", {{"DEL", "+"}, {"ODDNIA", ymd(2011, 1, 1)}});
    const auto older = key("tab_vat", "tab_vat", {{"DEL", "+"}, {"ODDNIA", ymd(1993, 7, 5)}});
    EXPECT_LT(newer, older);
    const auto newer_eu = key("tab_vatue", "tab_vatue1", {{"DEL", "+"}, {"KRAJ", "AT"}, {"ODDNIA", ymd(2020, 1, 1)}});
    const auto older_eu = key("tab_vatue", "tab_vatue1", {{"DEL", "+"}, {"KRAJ", "AT"}, {"ODDNIA", ymd(2016, 1, 1)}});
    EXPECT_LT(newer_eu, older_eu);
}

// The same number must give the same key bytes however the file stores it, or a search would miss
// records written by another program. Blank and overflowed fields count as 0, and a value too wide
// for the key becomes asterisks.
TEST(KeyFormat, NumbersWrittenByOtherProgramsGiveTheSameKey) {
    struct Case {
        std::string_view raw;
        // Width and decimals of the stored field, then those wanted in the key: "  1.5" stored as
        // 5,1 and asked for as 7,2 gives "   1.50".
        int fw, fd, w, d;
        const char* expected;
    };
    const Case cases[] = {
        {"   12", 5, 0, 5, 0, "   12"},                                      // as the engine writes it
        {"00012", 5, 0, 5, 0, "   12"},                                      // leading zeros
        {"12   ", 5, 0, 5, 0, "   12"},                                      // left-aligned
        {"     ", 5, 0, 5, 0, "    0"},                                      // blank
        {"*****", 5, 0, 5, 0, "    0"},                                      // overflow mark
        {"   -3", 5, 0, 5, 0, "   -3"},   {"  1.5", 5, 1, 7, 2, "   1.50"},  // other width and decimals
        {" 123456", 7, 0, 5, 0, "*****"},                                    // does not fit
    };
    for (const Case& c : cases) {
        // Starts empty for each case, since append_num adds to what the string already holds.
        std::string out;
        keyfmt::append_num(out, c.raw, c.fw, c.fd, c.w, c.d);
        EXPECT_EQ(out, c.expected) << '"' << c.raw << '"';
    }
    std::string out;
    // The four bytes are a little-endian signed integer: FB FF FF FF is 0xFFFFFFFB, that is -5,
    // written right-aligned in six places.
    keyfmt::append_int4(out, std::string_view("\xfb\xff\xff\xff", 4), 6, 0);  // -5
    EXPECT_EQ(out, "    -5");
}

// The order of the operands matters: the comparison ends with the right one, so "ABC" equals ""
// while "" is less than "A". Trailing blanks do not count on either side.
TEST(KeyFormat, ComparisonWithExactOff) {
    EXPECT_EQ(keyfmt::compare("1 ", "1"), 0);
    EXPECT_EQ(keyfmt::compare("ABC", ""), 0);
    EXPECT_LT(keyfmt::compare("", "A"), 0);
    EXPECT_EQ(keyfmt::compare("A", "A  "), 0);
    EXPECT_GT(keyfmt::compare("Z", "U"), 0);
    EXPECT_LT(keyfmt::compare(" ", "U"), 0);
}

}  // namespace
}  // namespace tvx::data
