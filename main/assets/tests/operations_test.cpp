// Cards, disposals, revaluation, month edits and value changes written to
// the tables, each scenario ending with the plan invariants.
#include "assets/tests/fixture.h"

namespace tvx::assets::testing {
namespace {

// 10,000.00 bought in December 2024 at 30 % with 2,000.00 relief: 2025 ends
// with ODPIS_SUM 5,000.00, 2026 begins at WART_POCZ 10,000.00.
Card base_card() { return card(day(2024, 12, 10), "10000", 'L', "30", "2000"); }

// Adds nothing to the fixture, so a scenario starts from empty tables, adds its cards and reads
// the rows back after an edit. Edited plans are held to the looser invariants, because a
// revaluation or a new part breaks the rule that a year starts where the last one ended: under a
// factor of 1.20, 5,000.00 at the end of 2025 becomes 6,000.00 at the start of 2026.
class OperationsTest : public AssetsTest {};

TEST_F(OperationsTest, ANewCardIsWrittenWithItsPlanAndTheNextKey) {
    const uint32_t first = add(card(day(2024, 3, 15), "12000", 'L', "20"));
    const uint32_t second = add(card(day(2024, 4, 1), "500", 'L', "0"));
    EXPECT_EQ(read(first).REC_NO, 1);
    EXPECT_EQ(read(second).REC_NO, 2);
    // The expected rows are calculated in memory from an equal card, so this comparison covers
    // storing and reading back. The sizes are asserted first because the loop indexes both lists
    // with the same i.
    auto expected = plan(new_card_plan(card(day(2024, 3, 15), "12000", 'L', "20")));
    ASSERT_TRUE(expected.ok());
    const auto stored = rows(first);
    ASSERT_EQ(stored.size(), expected->size());
    for (size_t i = 0; i < stored.size(); ++i) {
        EXPECT_EQ(stored[i].ROK, (*expected)[i].ROK);
        EXPECT_EQ(stored[i].MC, (*expected)[i].MC);
        EXPECT_EQ(stored[i].ODPIS_SUM, (*expected)[i].ODPIS_SUM);
    }
    EXPECT_TRUE(rows(second).empty()) << "rate 0: no plan";
    expect_invariants(stored, true);
}

// 1.00 at 5 % is 0.05 a year, so a month's share rounds to 0.00 and the value would never be used
// up. Counting both tables shows that the refusal leaves neither a card nor a plan row.
TEST_F(OperationsTest, ACardWhosePlanCannotEndIsNotWritten) {
    Card c = card(day(2024, 3, 1), "1", 'L', "5");
    auto r = card_add(b(), c);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, kErrEndless);
    EXPECT_EQ(live("kartst"), 0);
    EXPECT_EQ(live("amort"), 0);
}

TEST_F(OperationsTest, DisposalTrimsThePlanAndMakesTheCardReadOnly) {
    const uint32_t liquidated = add(card(day(2024, 3, 15), "12000", 'L', "20"));
    const uint32_t sold = add(card(day(2024, 3, 15), "12000", 'L', "20"));
    Card c = read(liquidated);
    c.DATA_LIK = day(2026, 5, 20);
    c.NR_LT = "LT/1";
    expect_ok(card_change(b(), liquidated, c));
    auto r = rows(liquidated);
    ASSERT_EQ(r.back().ROK, 2026) << "2027 onward are gone";
    // The month of disposal still counts, and the zeros begin in June. The total is 1,800 from
    // 2024, 2,400 from 2025 and 5 x 200 from 2026, or 5,200.00.
    for (int m = 0; m < 5; ++m) EXPECT_EQ(r.back().MC[static_cast<size_t>(m)], money("200"));
    for (int m = 5; m < 12; ++m) EXPECT_EQ(r.back().MC[static_cast<size_t>(m)], Decimal(0));
    EXPECT_EQ(r.back().ODPIS_SUM, money("5200"));
    expect_invariants(r);

    Card s = read(sold);
    // DATA_LIK is left for card_change to fill from the sale date. With both dates set, disposal()
    // still has to tell a sale from a liquidation.
    s.DATA_SPRZ = day(2025, 3, 31);
    s.VATSPRZ = "O";
    expect_ok(card_change(b(), sold, s));
    EXPECT_EQ(read(sold).DATA_LIK, day(2025, 3, 31)) << "a sale sets the liquidation date";
    EXPECT_EQ(read(sold).disposal(), 'Z');
    EXPECT_EQ(rows(sold).back().ROK, 2025);

    // Read back with its liquidation date in place, the card refuses even a change of name.
    Card again = read(liquidated);
    again.NAZWA = "INNA";
    const Status refused = card_change(b(), liquidated, again);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, kErrDisposed);
    EXPECT_EQ(refused.error().message, kMsgDisposed);
    EXPECT_EQ(read(liquidated).NAZWA, "KOPARKA");
}

TEST_F(OperationsTest, DeletingACardTakesItsPlanAndChangesAlong) {
    const uint32_t keep = add(card(day(2024, 3, 15), "12000", 'L', "20"));
    const uint32_t gone = add(base_card());
    expect_ok(value_change_add(b(), gone, {0, day(2025, 6, 1), money("100"), "DOPOSAŻENIE"}));
    expect_ok(card_delete(b(), gone));
    EXPECT_EQ(live("kartst"), 1);
    EXPECT_EQ(live("kartstmo"), 0);
    // live counts rows across cards, so this equality shows both that the deleted card left none
    // behind and that the kept card lost none.
    EXPECT_EQ(live("amort"), static_cast<int>(rows(keep).size()));
}

TEST_F(OperationsTest, RevaluationRebuildsTheYearAndTheLaterOnes) {
    const uint32_t c = add(base_card());
    ASSERT_EQ(year_of(rows(c), 2025)->ODPIS_SUM, money("5000"));
    // The factor multiplies the value and the earlier write-offs alike: 10,000 x 1.20 = 12,000 and
    // 5,000 x 1.20 = 6,000. The year's amount is then 30 % of 12,000, which is 3,600.00 or 300.00
    // a month.
    expect_ok(TABAM_factor(b(), c, 2026, money("1.20")));
    const auto r = rows(c);
    const PlanRow* y = year_of(r, 2026);
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(y->WART_AKT, money("12000"));
    EXPECT_EQ(y->UMORZ_AKT, money("6000"));
    EXPECT_EQ(y->LINIOWO, money("3600"));
    EXPECT_EQ(y->MC, (std::array<Decimal, 12>{money("300"), money("300"), money("300"), money("300"), money("300"),
                                              money("300"), money("300"), money("300"), money("300"), money("300"),
                                              money("300"), money("300")}));
    const PlanRow* next = year_of(r, 2027);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->WART_POCZ, money("12000"));
    EXPECT_EQ(next->PRZEL, Decimal(1));
    EXPECT_EQ(r.back().ODPIS_SUM, money("12000"));
    expect_invariants(r);
}

TEST_F(OperationsTest, AMonthEditRunsToTheYearsEndAndLaterYearsGoBackToTheMethod) {
    const uint32_t c = add(base_card());
    expect_ok(TABAM_month(b(), c, 2026, 4, money("300")));
    const auto r = rows(c);
    const PlanRow* y = year_of(r, 2026);
    ASSERT_NE(y, nullptr);
    for (int m = 0; m < 3; ++m) EXPECT_EQ(y->MC[static_cast<size_t>(m)], money("250"));
    for (int m = 3; m < 12; ++m) EXPECT_EQ(y->MC[static_cast<size_t>(m)], money("300"));
    const PlanRow* next = year_of(r, 2027);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->MC[0], money("250"));
    // 2026 takes 3 x 250 + 9 x 300 = 3,450.00, which brings the total to 8,450.00. The remaining
    // 1,550.00 goes at the method's 250.00 for six months, and July 2027 gets the last 50.00.
    EXPECT_EQ(next->MC[6], money("50"));
    EXPECT_EQ(r.back().ODPIS_SUM, money("10000"));
    expect_invariants(r);
}

TEST_F(OperationsTest, AValueChangeKeepsTheMonthsBeforeItAndRaisesTheRest) {
    const uint32_t c = add(base_card());
    expect_ok(value_change_add(b(), c, {0, day(2026, 6, 10), money("3000"), "MODERNIZACJA"}));
    const auto r = rows(c);
    const PlanRow* y = year_of(r, 2026);
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(y->WART_MOD, money("3000"));
    EXPECT_EQ(y->WART_AKT, money("13000"));
    for (int m = 0; m < 6; ++m) EXPECT_EQ(y->MC[static_cast<size_t>(m)], money("250"));
    // A change dated in June counts from July: 30 % of 13,000.00 is 3,900.00 a year, or 325.00 a
    // month.
    for (int m = 6; m < 12; ++m) EXPECT_EQ(y->MC[static_cast<size_t>(m)], money("325"));
    EXPECT_EQ(year_of(r, 2027)->WART_POCZ, money("13000"));
    // 8,450.00 is written off by the end of 2026 and 3,900.00 more in 2027, so the last 650.00
    // falls in 2028.
    EXPECT_EQ(r.back().ROK, 2028);
    EXPECT_EQ(r.back().ODPIS_SUM, money("13000"));
    expect_invariants(r);

    // Changed from +3,000.00 to +3,500.00 on the same date: the year holds
    // the new amount only.
    const auto ch = changes(c);
    ASSERT_EQ(ch.size(), 1u);
    expect_ok(value_change_modify(b(), c, ch[0].recno, {0, day(2026, 6, 10), money("3500"), "MODERNIZACJA"}));
    EXPECT_EQ(year_of(rows(c), 2026)->WART_MOD, money("3500"));
    EXPECT_EQ(rows(c).back().ODPIS_SUM, money("13500"));
    expect_invariants(rows(c));

    expect_ok(value_change_delete(b(), c, changes(c)[0].recno));
    EXPECT_TRUE(changes(c).empty());
    EXPECT_EQ(year_of(rows(c), 2026)->WART_MOD, Decimal(0));
    EXPECT_EQ(rows(c).back().ODPIS_SUM, money("10000"));
    expect_invariants(rows(c));
}

TEST_F(OperationsTest, AChangeAfterThePlanEndedStartsANewPart) {
    const uint32_t c = add(base_card());
    const int last = rows(c).back().ROK;
    // The plan ended in 2027, so no value is left to reduce and no plan row is added. The change
    // itself is stored all the same, which is why two deletions are needed further down.
    expect_ok(value_change_add(b(), c, {0, day(2030, 2, 1), money("-500"), "ZUŻYCIE"}));
    EXPECT_EQ(rows(c).back().ROK, last) << "a negative amount there changes nothing";
    // A positive amount after the end opens a part of its own, with no earlier write-offs. 30 % of
    // 1,200.00 is 360.00 a year or 30.00 a month, and it begins in March, the month of the change
    // itself.
    expect_ok(value_change_add(b(), c, {0, day(2030, 3, 1), money("1200"), "ROZBUDOWA"}));
    const auto r = rows(c);
    const PlanRow* part = year_of(r, 2030);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->WART_POCZ, money("1200"));
    EXPECT_EQ(part->UMORZ_AKT, Decimal(0));
    EXPECT_EQ(part->MC[1], Decimal(0));
    EXPECT_EQ(part->MC[2], money("30"));
    EXPECT_EQ(r.back().ODPIS_SUM, money("1200"));
    expect_invariants(r);

    // Taken back, the change takes its part with it; the one that changed
    // nothing changes nothing when it goes.
    const auto before = plan(new_card_plan(base_card()));
    ASSERT_TRUE(before.ok());
    // Deletion accepts just the latest change, so the March one has to go before the February one.
    // The second call fetches the list again because the first has shortened it.
    expect_ok(value_change_delete(b(), c, changes(c).back().recno));
    expect_ok(value_change_delete(b(), c, changes(c).back().recno));
    const auto back = rows(c);
    ASSERT_EQ(back.size(), before->size());
    for (size_t i = 0; i < back.size(); ++i) EXPECT_EQ(back[i].MC, (*before)[i].MC);
}

TEST_F(OperationsTest, ARevaluationOfAPartsFirstYearCountsFromThePartAlone) {
    const uint32_t c = add(base_card());
    expect_ok(value_change_add(b(), c, {0, day(2030, 3, 1), money("1200"), "ROZBUDOWA"}));
    // A part whose change is no longer there (as older data may have it).
    dbf::Table& mo = *ws.table("KARTSTMO");
    // The row is deleted through the table itself, since value_change_delete would take the part's
    // plan rows with it. With the change still in place, TABAM_factor would refuse the year.
    ASSERT_TRUE(mo.go_to(changes(c).back().recno).ok());
    ASSERT_TRUE(mo.lock_record(mo.recno()));
    ASSERT_TRUE(mo.delete_record().ok());
    ASSERT_TRUE(mo.flush().ok());
    mo.unlock_all();
    expect_ok(TABAM_factor(b(), c, 2030, money("1.5")));
    const auto r = rows(c);
    const PlanRow* part = year_of(r, 2030);
    ASSERT_NE(part, nullptr);
    // The 10,000.00 written off by 2027 belongs to the ended part. Carried into 2030, it would
    // exceed the part's value of 1,200 x 1.5 = 1,800.00 and push months below zero, hence the
    // check on their sign.
    EXPECT_EQ(part->UMORZ_AKT, Decimal(0));
    EXPECT_EQ(part->WART_AKT, money("1800"));
    for (const Decimal& m : part->MC) EXPECT_GE(m, Decimal(0));
    EXPECT_EQ(r.back().ODPIS_SUM, money("1800"));
    expect_invariants(r);
}

TEST_F(OperationsTest, EditsOutOfOrderAreRefusedWithNothingWritten) {
    const uint32_t c = add(base_card());
    expect_ok(value_change_add(b(), c, {0, day(2025, 4, 1), money("100"), "A"}));
    expect_ok(value_change_add(b(), c, {0, day(2025, 8, 1), money("200"), "B"}));
    const auto before = rows(c);
    const auto ch = changes(c);
    // An edit and the error it must give. The lambdas hold c and ch by reference, so they have to
    // run within this test's scope. An empty message means that the code alone is compared.
    struct Case {
        const char* name;
        std::function<Status()> edit;
        int code;
        std::string_view message;
    };
    const std::vector<Case> cases = {
        {"a new change not after the latest",
         [&] {
             // An equal date is already out of order: a new change must be later than the latest
             // one, not on the same day.
             return value_change_add(b(), c, {0, day(2025, 8, 1), money("5"), "C"});
         },
         kErrChronology, kMsgChronology},
        {"a change of an earlier change",
         [&] {
             return value_change_modify(b(), c, ch[0].recno, {0, day(2025, 4, 2), money("5"), "A"});
         },
         kErrNotLatest, kMsgChangeOnlyLatest},
        {"the latest moved onto an earlier one",
         [&] {
             return value_change_modify(b(), c, ch[1].recno, {0, day(2025, 4, 1), money("5"), "B"});
         },
         kErrChronology, kMsgChronology},
        {"deleting an earlier change", [&] { return value_change_delete(b(), c, ch[0].recno); }, kErrNotLatest,
         kMsgDeleteOnlyLatest},
        {"a revaluation of a year with a change", [&] { return TABAM_factor(b(), c, 2025, money("1.1")); },
         kErrChronology, kMsgLaterChanges},
        {"a month edit before a later change", [&] { return TABAM_month(b(), c, 2024, 12, money("1")); },
         kErrChronology, kMsgLaterChanges},
        {"a change before the purchase",
         [&] {
             return value_change_add(b(), c, {0, day(2024, 11, 30), money("5"), "C"});
         },
         kErrInvalid, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Status s = k.edit();
        ASSERT_FALSE(s.ok());
        EXPECT_EQ(s.error().code, k.code);
        if (!k.message.empty()) {
            EXPECT_EQ(s.error().message, k.message);
        }
        // Compared with the state before the first case, so a refused edit that still wrote
        // something shows up here.
        const auto after = rows(c);
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].MC, before[i].MC);
        EXPECT_EQ(changes(c).size(), 2u);
    }
}

TEST_F(OperationsTest, AValueChangeInARevaluedYearKeepsTheInvariants) {
    const uint32_t c = add(base_card());
    expect_ok(TABAM_factor(b(), c, 2026, money("1.20")));
    expect_ok(value_change_add(b(), c, {0, day(2026, 6, 10), money("1000"), "MODERNIZACJA"}));
    const auto r = rows(c);
    const PlanRow* y = year_of(r, 2026);
    ASSERT_NE(y, nullptr);
    // Multiplying the raised figure again would give 7,200.00 instead. The added 1,000.00 stays
    // outside the factor: 10,000 x 1.20 + 1,000 = 13,000.00.
    EXPECT_EQ(y->UMORZ_AKT, money("6000")) << "the factor applies once";
    EXPECT_EQ(y->WART_AKT, money("13000"));
    EXPECT_EQ(r.back().ODPIS_SUM, money("13000"));
    expect_invariants(r);
}

TEST_F(OperationsTest, AOneOffAssetWritesAValueChangeOffAtOnce) {
    const uint32_t c = add(card(day(2024, 5, 6), "1000", 'J', "10"));
    expect_ok(value_change_add(b(), c, {0, day(2024, 8, 20), money("1500"), "DOPOSAŻENIE"}));
    const auto r = rows(c);
    const PlanRow* y = year_of(r, 2024);
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(y->MC[4], money("1000"));
    EXPECT_EQ(y->MC[7], Decimal(0));
    // The purchase is written off in its own month, May, while a change of 20 August waits for
    // September. Both fall in 2024, so the plan stays a single row, and the 10 % rate plays no
    // part.
    EXPECT_EQ(y->MC[8], money("1500"));
    EXPECT_EQ(y->ODPIS_SUM, money("2500"));
    EXPECT_EQ(r.size(), 1u);
    expect_invariants(r);
}

TEST_F(OperationsTest, TheMonthsWriteOffsListLiveCardsWithAnAmount) {
    const uint32_t a = add(card(day(2024, 3, 15), "12000", 'L', "20"));
    add(card(day(2024, 3, 20), "600", 'L', "0"));
    const uint32_t sold = add(base_card());
    Card s = read(sold);
    s.DATA_SPRZ = day(2026, 3, 5);
    s.VATSPRZ = "Z";
    expect_ok(card_change(b(), sold, s));
    auto march = month_write_offs(b(), 2026, Month(3));
    ASSERT_TRUE(march.ok());
    ASSERT_EQ(march->items.size(), 2u);
    EXPECT_EQ(march->items[0].recno, a);
    EXPECT_EQ(march->items[0].amount, money("200"));
    // A card sold on 5 March still has its 250.00 for that month and is flagged. Its later months
    // are cleared, so April lists one card.
    EXPECT_TRUE(march->items[1].disposed_in_month);
    EXPECT_EQ(march->items[1].amount, money("250"));
    EXPECT_EQ(march->sum, money("450"));
    auto april = month_write_offs(b(), 2026, Month(4));
    ASSERT_TRUE(april.ok());
    EXPECT_EQ(april->items.size(), 1u);
    Record only_active = KARTST_FILTR_CZYSTY();
    only_active.set("Rodzaj", "A");
    EXPECT_EQ(month_write_offs(b(), 2026, Month(3), &only_active)->sum, money("200"));
}

}  // namespace
}  // namespace tvx::assets::testing
