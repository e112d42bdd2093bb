#include "base/value.h"

#include <gtest/gtest.h>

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

// A record past the small size finds its keys through its index: across
// growth, overwrites, copies and erasures down below the small size again.
TEST(Record, ManyKeysStayFoundAndOrdered) {
    Record r;
    for (int i = 0; i < 300; ++i) r.set("K_" + std::to_string(i), i);
    r.set("K_7", "siedem");
    r["K_300"] = 300;
    ASSERT_EQ(r.size(), 301u);
    for (int i = 0; i <= 300; ++i) {
        ASSERT_TRUE(r.has("K_" + std::to_string(i))) << i;
        EXPECT_EQ(r.at(static_cast<size_t>(i)).first, "K_" + std::to_string(i));
    }
    EXPECT_EQ(r.get("K_7").text(), "siedem");
    EXPECT_FALSE(r.has("K_301"));
    EXPECT_FALSE(r.has("K_"));
    Record copy = r;
    copy.set("K_299", "x");
    EXPECT_EQ(r.get("K_299").number(), Decimal(299));
    EXPECT_EQ(copy.get("K_299").text(), "x");
    for (int i = 0; i < 290; ++i) ASSERT_TRUE(r.erase("K_" + std::to_string(i))) << i;
    ASSERT_EQ(r.size(), 11u);
    EXPECT_EQ(r.at(0).first, "K_290");
    EXPECT_EQ(r.get("K_300").number(), Decimal(300));
    EXPECT_FALSE(r.has("K_7"));
    for (int i = 0; i < 40; ++i) r.set("N" + std::to_string(i), i);
    EXPECT_EQ(r.get("N39").number(), Decimal(39));
    EXPECT_EQ(r.get("K_295").number(), Decimal(295));
    EXPECT_EQ(copy.size(), 301u);
    r.clear();
    EXPECT_FALSE(r.has("N39"));
    r.set("a", 1);
    EXPECT_EQ(r.get("a").number(), Decimal(1));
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
