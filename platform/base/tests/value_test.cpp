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

TEST(Value, EmptyFollowsTheRunTime) {
    EXPECT_TRUE(Value().empty());
    EXPECT_TRUE(Value("   ").empty());
    EXPECT_TRUE(Value(Decimal()).empty());
    EXPECT_TRUE(Value(Date()).empty());
    EXPECT_TRUE(Value(false).empty());
    EXPECT_FALSE(Value("a").empty());
    EXPECT_FALSE(Value(1).empty());
}
