// The flat-rate record's postings: every scenario ends with the month
// totals equal to the sums of the live record rows without a sort
// character, field by field, and POZYCJE equal to the count of live rows.
#include "ledger/tests/record_fixture.h"

namespace tvx::ledger::testing {
namespace {

// Drives the flat-rate record through posting, changing, deleting and buffering, and compares the
// month totals, the description balance and the stored row after each step. The change and delete
// calls work on the row where EWID stands, so the scenarios call go_to first and set INS to false
// for a change. Amounts are given by column number and checked under the name of their total, so
// column 8 is read back as USLUGI and column 13 as RY10. The fixture's TearDown then compares the
// remaining totals with the rows, including those a scenario does not name.
TEST_F(RecordTest, ARowMovesItsRateTotalsCountAndDescription) {
    add_tresc("Usługi informatyczne");
    const uint32_t r = post(row(5, "FV/1/2024", {{8, "1000"}, {13, "200"}}, "Usługi informatyczne"));
    ASSERT_NE(r, 0u);
    EXPECT_EQ(total("USLUGI"), money("1000"));
    EXPECT_EQ(total("RY10"), money("200"));
    EXPECT_EQ(total("POZYCJE"), Decimal(1));
    EXPECT_EQ(tresc_stan("Usługi informatyczne"), money("-1200"));
    EXPECT_EQ(ewid().get("DZIEN").text(), " 5");
    EXPECT_EQ(ewid().date("DATAPRZY"), *Date::from_ymd(2024, 3, 5));
    EXPECT_EQ(ewid().number("LP"), Decimal(1));

    // Column 10 lands in WYR_TOW; RYK08 in its own total.
    post(row(7, "PAR/7", {{10, "300.10"}, {0, "5.05"}}));
    EXPECT_EQ(total("WYR_TOW"), money("300.10"));
    EXPECT_EQ(total("RYK08"), money("5.05"));

    // A change takes the old amounts off and puts the new ones on.
    RyczEntry changed = row(5, "FV/1/2024", {{11, "50"}}, "Usługi informatyczne");
    // Without this the entry would be posted as a further row; with it the posting replaces the
    // row EWID stands on, hence the go_to below.
    changed.INS = false;
    ASSERT_TRUE(ewid().go_to(r).ok());
    post(changed);
    EXPECT_EQ(total("USLUGI"), Decimal(0));
    EXPECT_EQ(total("HANDEL"), money("50"));
    EXPECT_EQ(total("POZYCJE"), Decimal(2));
    // The balance moves against the amounts: -1200 gets its 1200 back, then loses the new 50.
    EXPECT_EQ(tresc_stan("Usługi informatyczne"), money("-50"));

    // Deleted: everything it moved goes back; the next ordinal closes up.
    ASSERT_TRUE(ewid().go_to(r).ok());
    ASSERT_TRUE(RYCZ_KASUJ(rb(), Deletion::Del).ok());
    EXPECT_EQ(tresc_stan("Usługi informatyczne"), Decimal(0));
    EXPECT_EQ(total("POZYCJE"), Decimal(1));
    // The deletion leaves EWID on the remaining row, so no go_to is needed here.
    EXPECT_EQ(ewid().text("NUMER"), "PAR/7");
    EXPECT_EQ(ewid().number("LP"), Decimal(1));
}

// The rows are read by record number, that is in the order of posting, not of their days. HANDEL
// keeps just the invoice's 100 of the 1700 entered, while POZYCJE counts the three rows.
TEST_F(RecordTest, StockTakingRowsAreStoredBehindTheirSortCharacterAndOutOfTheTotals) {
    post(row(1, "REM-P", {{11, "700"}}));
    post(row(31, "REM-K", {{11, "900"}}));
    post(row(15, "FV/2", {{11, "100"}}));
    std::vector<std::string> numbers;
    for (uint32_t n = 1; n <= ewid().reccount(); ++n) {
        ASSERT_TRUE(ewid().go_to(n).ok());
        numbers.push_back(ewid().text("NUMER"));
    }
    EXPECT_EQ(numbers, (std::vector<std::string>{"\x01REM-P", "■REM-K", "FV/2"}));
    EXPECT_EQ(total("HANDEL"), money("100"));
    EXPECT_EQ(total("POZYCJE"), Decimal(3));
    // The marker belongs to the stored number alone; shown_number takes it off for display.
    EXPECT_EQ(shown_number("\x01REM-P"), "REM-P");
}

// An empty message means the number is accepted, so the single blank expected for "  FV 1" is
// still a refusal. Blanks around a number are allowed, blanks inside it are not. Each number is
// also posted, to show that RYCZ_KSIEGUJ agrees with record_number_refusal.
TEST_F(RecordTest, NumbersOfOtherModulesAndInnerBlanksAreRefused) {
    struct Case {
        const char* number;
        const char* message;
    };
    const Case cases[] = {
        {"S-1", " Symbol dowodu (S-) jest zastrzezony dla faktur "},
        {"F-1", " Symbol dowodu (F-) jest zastrzezony dla faktur VAT"},
        {"R-1", " Symbol dowodu (R-) jest zastrzezony dla rachunków uproszczonych "},
        {"KF-1", " Symbol dowodu (KF-) jest zastrzezony dla faktur VAT korygujących "},
        {"KR-1", " Symbol dowodu (KR-) jest zastrzezony dla rachunków uproszcz.koryg. "},
        {"RS-1", " Symbol dowodu (RS-) jest zastrzezony dla sum z rejestru sprzedaży "},
        {"RZ-1", " Symbol dowodu (RZ-) jest zastrzezony dla dokumentów z rejestru zakupu "},
        {"  FV 1", " "},
        {"REM-K", ""},
        {"  FV/1  ", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(record_number_refusal(c.number), c.message) << c.number;
        auto r = RYCZ_KSIEGUJ(rb(), row(3, c.number, {{5, "10"}}));
        EXPECT_EQ(r.ok(), std::string(c.message).empty()) << c.number;
    }
    EXPECT_EQ(total("RY20"), money("10"));  // the accepted "FV/1" (the stock-taking row is not summed)
}

// Tries two refusals, a remark of 201 characters and a closed month. Had either moved the totals
// before failing, RY17 would show 30 or 40 instead of 10.
TEST_F(RecordTest, ARefusedPostingLeavesTheTotalsAsTheyWere) {
    post(row(4, "FV/1", {{6, "10"}}));
    RyczEntry wide = row(4, "FV/2", {{6, "20"}});
    wide.ZUWAGI = std::string(201, 'x');
    EXPECT_FALSE(RYCZ_KSIEGUJ(rb(), wide).ok());
    set_closed(" 3", true);
    EXPECT_EQ(RYCZ_KSIEGUJ(rb(), row(4, "FV/3", {{6, "30"}})).error().code, kErrClosedMonth);
    set_closed(" 3", false);
    EXPECT_EQ(total("RY17"), money("10"));
    EXPECT_EQ(total("POZYCJE"), Decimal(1));
}

// The row's REJZID leads to its sales document, and the document's state decides. While it is live
// both kinds of deletion are refused; once its DEL is "-" Ctrl+Del goes through.
TEST_F(RecordTest, CtrlDelRemovesAnRsRowOnlyWithoutItsLiveDocument) {
    const uint32_t doc = add_sales_document("FV/9");
    const uint32_t r = add_foreign_row("RS-FV/9", money("123.45"), doc);
    ASSERT_TRUE(ewid().go_to(r).ok());
    EXPECT_EQ(RYCZ_KASUJ(rb(), Deletion::Del).error().message,
              " Na dokumenty o symbolu RS- można wpływać tylko poprzez rejestr sprzedaży ");
    EXPECT_EQ(RYCZ_KASUJ(rb(), Deletion::CtrlDel).error().message,
              " Na dokumenty o symbolu RS- można wpływać tylko poprzez rejestr sprzedaży ");
    EXPECT_EQ(RYCZSYMBOLSYS(ewid()), " Symbole RS- można modyfikować tylko w modyfikacji rejestru sprzedaży ");
    {
        dbf::Table* rejs = *rb().table("REJS");
        ASSERT_TRUE(rejs->go_to(doc).ok());
        ASSERT_TRUE(rejs->lock_record(doc));
        ASSERT_TRUE(rejs->put("DEL", Value("-")).ok());
        ASSERT_TRUE(rejs->flush().ok());
        rejs->unlock_all();
    }
    // Ctrl+Del is no general way out: an ordinary row is refused with a message of its own.
    // Posting it moves EWID, so the "RS-" row has to be found again below.
    const uint32_t own = post(row(2, "FV/10", {{8, "5"}}));
    ASSERT_TRUE(ewid().go_to(own).ok());
    EXPECT_EQ(RYCZ_KASUJ(rb(), Deletion::CtrlDel).error().message, " Nie można usunąć tego dokumentu ");
    ASSERT_TRUE(ewid().go_to(r).ok());
    ASSERT_TRUE(RYCZ_KASUJ(rb(), Deletion::CtrlDel).ok());
    // 123.45 from the foreign row plus 5 from the own one, less the deleted 123.45.
    EXPECT_EQ(total("USLUGI"), money("5"));
    EXPECT_EQ(total("POZYCJE"), Decimal(1));
}

// Takes a stored row to a document and back to an entry. The number must come back without its
// marker, or posting the entry again would start from the stored form instead of the typed one.
TEST_F(RecordTest, BufferDocumentCarriesTheRowWithoutItsSortCharacter) {
    RyczEntry e = row(6, "REM-P", {{12, "1.5"}}, "Remanent");
    e.ZUWAGI = "spis";
    post(e);
    const Record d = RYCZ_POBIERZDOK(ewid());
    // The document holds the number at field width, so it is trimmed here; the entry built from it
    // is compared untrimmed.
    EXPECT_EQ(RTRIM(d.get("NUMER").text()), "REM-P");
    const RyczEntry back = rycz_entry_from_record(d);
    EXPECT_EQ(back.ZNUMER, "REM-P");
    EXPECT_EQ(back.amount("RYK07"), money("1.5"));
    EXPECT_EQ(back.ZUWAGI, "spis");
    EXPECT_EQ(back.ZZAPLATA, "1");
}

}  // namespace
}  // namespace tvx::ledger::testing
