#include "base/value.h"

#include "base/packed_record.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

using namespace tvx;

TEST(Record, KeepsInsertionOrderAndNests) {
    Record r{{"b", 1}, {"a", "x"}};
    r.set("b", 2);
    r["c"] = List{Value(Record{{"kwota", "12.50"_dec}})};
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r.at(0).first, "b");
    EXPECT_EQ(r.get("b").number(), Decimal(2));
    EXPECT_EQ(r.get("c").list()[0].record().get("kwota").number(), "12.5"_dec);
    Record copy = r;
    copy["c"].list().clear();
    EXPECT_EQ(r.get("c").list().size(), 1u) << "copies are deep";
    EXPECT_TRUE(r.erase("b"));
    EXPECT_EQ(r.at(0).first, "a");
    EXPECT_EQ(r.get("c").list().size(), 1u);
    EXPECT_TRUE(r.get("missing").is_nil());
}

// Past a few dozen keys a record finds them through its index: every key
// is found where it was put, through growth, replacement, erasure and copy.
TEST(Record, ManyKeysAreFoundThroughGrowthEraseAndCopy) {
    Record r;
    r.reserve(40);
    const int n = 300;
    for (int i = 0; i < n; ++i) r.set("klucz_" + std::to_string(i), i);
    r.set("klucz_7", 70);
    r["klucz_8"] = 80;
    ASSERT_EQ(r.size(), static_cast<size_t>(n));
    for (int i = 0; i < n; i += 2) EXPECT_TRUE(r.erase("klucz_" + std::to_string(i)));
    EXPECT_FALSE(r.erase("klucz_0"));
    const Record copy = r;
    for (const Record* x : {static_cast<const Record*>(&r), &copy}) {
        ASSERT_EQ(x->size(), static_cast<size_t>(n / 2));
        EXPECT_EQ(x->at(0).first, "klucz_1");
        for (int i = 0; i < n; ++i) {
            const Value& v = x->get("klucz_" + std::to_string(i));
            if (i % 2 == 0) EXPECT_TRUE(v.is_nil()) << i;
            else EXPECT_EQ(v.number(), Decimal(i == 7 ? 70 : i)) << i;
        }
    }
    while (r.size() > 10) r.erase(r.at(r.size() - 1).first);
    EXPECT_EQ(r.get("klucz_19").number(), Decimal(19));
    EXPECT_TRUE(r.get("klucz_21").is_nil());
}

TEST(Value, EmptyFollowsTheRunTime) {
    EXPECT_TRUE(Value().empty());
    EXPECT_TRUE(Value("   ").empty());
    EXPECT_TRUE(Value(Decimal()).empty());
    EXPECT_TRUE(Value(Date()).empty());
    EXPECT_TRUE(Value(false).empty());
    EXPECT_FALSE(Value("a").empty());
    EXPECT_FALSE(Value(1).empty());
}

// A packed record reads back every value as it was given, in order.
TEST(Value, PackedRecordsKeepEveryValue) {
    const Record inner{{"a", Value(Decimal::from_raw(-12345, 2))}, {"b", Value(List{Value("x"), Value(7)})}};
    Record r{{"tekst", Value("Zażółć gęślą jaźń, numer FV/1/2024 i dłuższy opis")},
             {"krótki", Value("")},
             {"nic", Value()},
             {"kwota", Value(Decimal::from_raw(-9223372036854775807LL, 8))},
             {"zero", Value(Decimal())},
             {"data", Value(*Date::from_ymd(2024, 2, 29))},
             {"pusta", Value(Date())},
             {"chwila", Value(*DateTime::from_parts(2024, 5, 2, 10, 11, 12, 345))},
             {"tak", Value(true)},
             {"nie", Value(false)},
             {"rekord", Value(inner)}};
    // A key never seen before, and one the size of a long element name.
    r.set(std::string(300, 'k'), Value(1));
    const PackedRecord p(r);
    EXPECT_EQ(p.unpack(), r);
    Record reused{{"stary", Value(1)}};
    p.unpack_into(reused);
    EXPECT_EQ(reused, r);
    EXPECT_EQ(p.size(), r.size());
    for (const auto& [key, value] : r) {
        EXPECT_TRUE(p.has(key)) << key;
        EXPECT_EQ(p.get(key), value) << key;
    }
    EXPECT_FALSE(p.has("brak"));
    EXPECT_TRUE(p.get("brak").is_nil());
    std::string keys;
    p.each([&](std::string_view key, const Value&) { keys += std::string(key.substr(0, 6)) + ","; });
    EXPECT_EQ(keys, "tekst,krótk,nic,kwota,zero,data,pusta,chwila,tak,nie,rekord,kkkkkk,");
    EXPECT_TRUE(PackedRecord(Record{}).empty());
    EXPECT_EQ(PackedRecord(Record{}).unpack(), Record{});
    // Far smaller than the record it holds.
    EXPECT_LT(p.footprint(), 200u);
}

// A row given item by item, its keys looked up once and some items packed
// once for many rows, is packed as the record of the same items.
TEST(Value, PackedRowsGivenItemByItemAreTheRecordPacked) {
    const Record r{{"tekst", Value("Zażółć gęślą jaźń")},
                   {"nic", Value()},
                   {"kwota", Value(Decimal::from_raw(-12345, 2))},
                   {"data", Value(*Date::from_ymd(2024, 2, 29))},
                   {"chwila", Value(*DateTime::from_parts(2024, 5, 2, 10, 11, 12, 345))},
                   {"tak", Value(true)},
                   {"lista", Value(List{Value("x"), Value(7)})},
                   {"rekord", Value(Record{{"a", Value(1)}})},
                   {std::string(300, 'k'), Value("klucz nowy i długi")}};
    std::vector<PackedRecord::Key> keys;
    for (const auto& [key, value] : r) keys.emplace_back(key);
    for (const bool once : {false, true}) {
        std::string bytes = "przed";
        PackedRecord::Appender a(bytes, r.size());
        for (size_t i = 0; i < r.size(); ++i) {
            if (once && i % 2 == 1) a.add(PackedRecord::Item(r.at(i).first, r.at(i).second));
            else a.add_value(keys[i], r.at(i).second);
        }
        ASSERT_EQ(bytes.substr(0, 5), "przed");
        const PackedRecord p = PackedRecord::of_bytes(std::string_view(bytes).substr(5));
        EXPECT_TRUE(p == PackedRecord(r)) << once;
        EXPECT_EQ(p.unpack(), r) << once;
    }
}

// A row appended item by item with its keys' numbers looked up before is
// the bytes append_packed makes of the record; with no number (a full table
// of keys) each key goes as its text and the row reads back the same.
TEST(Value, PackedItemsAppendedWithKeyNumbersAreTheRecordsBytes) {
    const Record r{{"tekst", Value(std::string(300, 'x') + "ąę")},
                   {"kwota", Value(Decimal::from_raw(-9223372036854775807LL, 8))},
                   {"zero", Value(Decimal::from_raw(0, 2))},
                   {"data", Value(*Date::from_ymd(2024, 2, 29))},
                   {"pusta", Value(Date())},
                   {"tak", Value(true)},
                   {"nie", Value(false)},
                   {std::string(200, 'k'), Value("")}};
    std::string whole;
    PackedRecord::append_packed(r, whole);
    for (const bool numbered : {true, false}) {
        SCOPED_TRACE(numbered);
        std::string bytes;
        PackedRecord::Appender a(bytes, r.size());
        for (const auto& [key, value] : r) {
            const uint32_t n = numbered ? PackedRecord::key_number(key) : 0;
            switch (value.type()) {
                case ValueType::Text: a.add_text(n, key, value.text()); break;
                case ValueType::Number: a.add_number(n, key, value.number()); break;
                case ValueType::Date: a.add_date(n, key, value.date()); break;
                default: a.add_logical(n, key, value.logical()); break;
            }
        }
        if (numbered) {
            EXPECT_EQ(bytes, whole);
        }
        Record back;
        PackedRecord::unpack_bytes(bytes, back);
        EXPECT_EQ(back, r);
    }
}

// Read in place item by item, the packed bytes give every key and value in
// order, the typed reads as Value gives them (a nested record and the item
// after it included), and a key's number is the same in every row.
TEST(Value, PackedItemsAreReadInPlace) {
    const Record inner{{"a", Value(Decimal::from_raw(-12345, 2))}, {"b", Value(List{Value("x"), Value(7)})}};
    Record r{{"tekst", Value("Zażółć gęślą jaźń")},
             {"nic", Value()},
             {"kwota", Value(Decimal::from_raw(-9223372036854775807LL, 8))},
             {"data", Value(*Date::from_ymd(2024, 2, 29))},
             {"chwila", Value(*DateTime::from_parts(2024, 5, 2, 10, 11, 12, 345))},
             {"tak", Value(true)},
             {"nie", Value(false)},
             {"rekord", Value(inner)},
             {"lista", Value(List{Value(1), Value("a")})},
             {"po", Value("ostatni")}};
    std::string bytes;
    PackedRecord::append_packed(r, bytes);
    PackedRecord::Items items(bytes);
    std::map<std::string, uint32_t> numbers;
    for (const auto& [key, value] : r) {
        ASSERT_TRUE(items.next()) << key;
        EXPECT_EQ(items.key(), key);
        EXPECT_EQ(items.type(), value.type()) << key;
        EXPECT_EQ(items.value(), value) << key;
        EXPECT_EQ(items.text(), value.text()) << key;
        EXPECT_EQ(items.number(), value.number()) << key;
        EXPECT_EQ(items.date(), value.date()) << key;
        EXPECT_EQ(items.logical(), value.logical()) << key;
        EXPECT_NE(items.key_number(), 0u) << key;
        numbers[key] = items.key_number();
    }
    EXPECT_FALSE(items.next());
    EXPECT_EQ(numbers.size(), r.size());
    std::set<uint32_t> distinct;
    for (const auto& [key, number] : numbers) distinct.insert(number);
    EXPECT_EQ(distinct.size(), numbers.size());
    // Another row with the keys in another order.
    std::string other;
    PackedRecord::append_packed(Record{{"po", Value(1)}, {"tekst", Value()}}, other);
    PackedRecord::Items again(other);
    for (std::string_view key : {"po", "tekst"}) {
        ASSERT_TRUE(again.next());
        EXPECT_EQ(again.key_number(), numbers[std::string(key)]) << key;
    }
    EXPECT_FALSE(again.next());
    EXPECT_FALSE(PackedRecord::Items("").next());
}

// Rows read one after another into one record come out each as it was,
// whatever the row before held: a key more or less, another order, another
// type under a key, a record long enough to be looked up by its index.
TEST(Value, PackedRowsReadIntoOneRecordEachComeOutWhole) {
    Record wide;
    for (int i = 0; i < 40; ++i) wide.set("pole" + std::to_string(i), Value(i % 2 == 0 ? Value("tekst") : Value(i)));
    Record wider = wide;
    wider.set("pole3", Value("teraz tekst, dłuższy niż był którykolwiek wcześniej"));
    wider.set("nowe", Value(true));
    const std::vector<Record> rows = {
        {{"NrKontrahenta", Value("5260001246")}, {"NazwaKontrahenta", Value("Kontrahent numer 1 Spółka z o.o.")}},
        {{"NrKontrahenta", Value("")}, {"NazwaKontrahenta", Value("K")}, {"K_19", Value(Decimal::from_cents(12))}},
        {{"NrKontrahenta", Value("1")}},
        {{"K_19", Value(Decimal::from_cents(5))}, {"NrKontrahenta", Value(Date::today())}},
        {{"K_19", Value("teraz tekst")}, {"NrKontrahenta", Value()}, {"Lista", Value(List{Value(1), Value("a")})}},
        wide,
        wider,
        wide,
        {},
        {{"NrKontrahenta", Value("po pustym")}},
    };
    Record into{{"stary", Value("zostanie zastąpiony")}};
    for (const Record& row : rows) {
        std::string bytes;
        PackedRecord::append_packed(row, bytes);
        PackedRecord::unpack_bytes(bytes, into);
        EXPECT_EQ(into, row);
        for (const auto& [key, value] : row) EXPECT_EQ(into.get(key), value) << key;
    }
}
