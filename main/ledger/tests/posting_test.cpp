// Scenarios through OPER_KSIEGUJ and the other ledger operations.  Every
// test ends with the invariant of the fixture: the month totals equal the
// sums of the live ledger rows.
#include "fixture.h"
#include "ledger/settlements.h"

namespace tvx::ledger::testing {
namespace {

using Col = std::map<int, std::string>;

TEST_F(LedgerTest, NewDocumentMovesTotalsDescriptionAndCatalogue) {
    open();
    add_description("Sprzedaż towarów", money("10.00"));
    // Columns 7 and 13 land in amounts[0] and amounts[5]. The leading spaces of the number are
    // there to be trimmed, as the NUMER check below shows.
    OperEntry e = doc(5, "  FV/1/2024", {{7, "100.00"}, {13, "20.50"}}, "Sprzedaż towarów");
    e.ZNAZWA = "ALFA SP. Z O.O.";
    e.ZADRES = "WARSZAWA";
    e.ZNR_IDENT = "1234563218";
    e.ZUE = "T";
    const uint32_t r = post(e);
    ASSERT_GT(r, 0u);
    EXPECT_EQ(b().oper().value()->recno(), r);
    // The entry holds the day as "5"; the table holds it right-aligned to two characters.
    EXPECT_EQ(b().oper().value()->get("DZIEN").text(), " 5");
    EXPECT_EQ(b().oper().value()->text("NUMER"), "FV/1/2024");
    EXPECT_EQ(stan("Sprzedaż towarów"), money("-69.50"));  // 10 - 100 + 20.50
    const Totals t = stored(" 3");
    EXPECT_EQ(t.amounts[0], money("100.00"));
    EXPECT_EQ(t.amounts[5], money("20.50"));
    EXPECT_EQ(t.pozycje, Decimal(1));
    dbf::Table& k = *b().kontr().value();
    ASSERT_TRUE(k.set_order("kontr1").ok());
    // The key is "+", the company "  1" and then the identification number, with no separator
    // between them.
    ASSERT_TRUE(k.seek("+  11234563218").ok());
    ASSERT_TRUE(k.found());
    EXPECT_EQ(k.text("NAZWA"), "ALFA SP. Z O.O.");
    EXPECT_EQ(k.text("UE"), "T");
    // The entry sets no country here, yet the new catalogue row carries "PL".
    EXPECT_EQ(k.text("KRAJ"), "PL");

    // The same contractor again is not added twice; with PARAM_AUT "N" none is added.
    post(e);
    // The setting is changed before open(), so the books are opened with it.
    ctx.PARAM_AUT = "N";
    open();
    OperEntry other = doc(6, "FV/3", {{7, "1.00"}});
    other.ZNAZWA = "BETA";
    post(other);
    // Counts the undeleted catalogue rows. Only ALFA may be there: the second posting of e finds
    // it already present, and BETA comes after automatic adding was switched off.
    int count = 0;
    for (uint32_t n = 1; n <= b().kontr().value()->reccount(); ++n) {
        ASSERT_TRUE(b().kontr().value()->go_to(n).ok());
        count += !b().kontr().value()->deleted();
    }
    EXPECT_EQ(count, 1);
}

TEST_F(LedgerTest, DescriptionIsMatchedExactlyAndEmptyMovesNothing) {
    open();
    add_description("Sprzedaż");
    add_description("Sprzedaż towarów");
    // The trailing spaces do not matter: this amount still goes to "Sprzedaż".
    post(doc(1, "A/1", {{7, "100.00"}}, "Sprzedaż  "));
    post(doc(1, "A/2", {{7, "7.00"}}, "Sprzed"));  // a prefix names no description
    post(doc(1, "A/3", {{7, "5.00"}}));            // nor does an empty one
    // Columns 7 and 8 lower the running amount while 10 and 13 raise it, so 0 - 100.00 gives
    // -100.00. The 7.00 and 5.00 of the other two documents appear nowhere.
    EXPECT_EQ(stan("Sprzedaż"), money("-100.00"));
    EXPECT_EQ(stan("Sprzedaż towarów"), Decimal(0));

    // A change takes the old amount off the old description and puts the
    // new one on the new description.
    const uint32_t r = row_of("A/1")->recno;
    // The old description gets its 100.00 back and returns to 0; column 10 then adds 40.00 to the
    // new one.
    change(r, doc(1, "A/1", {{10, "40.00"}}, "Sprzedaż towarów"));
    EXPECT_EQ(stan("Sprzedaż"), Decimal(0));
    EXPECT_EQ(stan("Sprzedaż towarów"), money("40.00"));
}

TEST_F(LedgerTest, ALongDescriptionMovesItsRunningAmountByItsFirst30Characters) {
    open();
    const std::string long40 = "USŁUGI TRANSPORTOWE KRAJOWE I ZAGRANICZN";  // 40 characters
    const std::string kept = LEFT(long40, 30);                              // what a document holds
    add_description(long40);
    add_description(long40 + " (DRUGI)");  // qualifies too, but comes later in the catalogue
    add_description("Czynsz");
    add_description("Czynsz za lokal");
    struct Case {
        std::string tresc;
        std::string description;  // whose running amount moves, "" none
    };
    // Each case is posted, checked, deleted and checked again, so it leaves the running amounts as
    // it found them and the order of the cases does not matter.
    const Case cases[] = {
        {kept, long40},           // the first 30 characters of a longer one
        {"  Czynsz ", "Czynsz"},  // trimmed
        {"Czynsz", "Czynsz"},     // equal wins over a longer one it begins
        {"Czynsz za", ""},        // a mere beginning names none
        {"", ""},                 // nor does an empty description
    };
    for (const Case& c : cases) {
        // Taken relative to the amount before the posting, so the check does not depend on a zero
        // start.
        const Decimal before = c.description.empty() ? Decimal(0) : stan(c.description);
        const uint32_t r = post(doc(2, "T/" + c.tresc, {{13, "10.00"}}, c.tresc));
        if (!c.description.empty()) {
            EXPECT_EQ(stan(c.description), before + money("10.00")) << c.tresc;
        }
        // OPER_KASUJ deletes the row the table stands on. stan() moves only the description table,
        // but the row is selected explicitly all the same.
        go(r);
        ASSERT_TRUE(OPER_KASUJ(b()).ok());
        if (!c.description.empty()) {
            EXPECT_EQ(stan(c.description), before) << c.tresc;
        }
    }
    // Neither the second long description nor the longer "Czynsz za lokal" may have been touched
    // by any case.
    EXPECT_EQ(stan(long40 + " (DRUGI)"), Decimal(0));
    EXPECT_EQ(stan("Czynsz za lokal"), Decimal(0));

    // Posted, changed and deleted: the long description follows the document.
    const uint32_t r = post(doc(3, "T/1", {{13, "40.00"}}, kept));
    EXPECT_EQ(stan(long40), money("40.00"));
    // The change takes off 40.00 and adds 25.50, leaving 25.50 and not 65.50.
    change(r, doc(3, "T/1", {{13, "25.50"}}, kept));
    EXPECT_EQ(stan(long40), money("25.50"));
    // Only the description differs here, and that alone must carry the unchanged 25.50 from one
    // description to the other.
    change(r, doc(3, "T/1", {{13, "25.50"}}, "Czynsz"));
    EXPECT_EQ(stan(long40), Decimal(0));
    EXPECT_EQ(stan("Czynsz"), money("25.50"));
    // Moves the document back with a new amount before it is deleted: "Czynsz" has to lose the old
    // 25.50, and the long description gains 5.00, which the deletion removes.
    change(r, doc(3, "T/1", {{13, "5.00"}}, kept));
    go(r);
    ASSERT_TRUE(OPER_KASUJ(b()).ok());
    EXPECT_EQ(stan(long40), Decimal(0));
    EXPECT_EQ(stan("Czynsz"), Decimal(0));
}

TEST_F(LedgerTest, StockTakingRowsStayOutOfTheTotals) {
    open();
    add_description("Remanent");
    OperEntry k = doc(31, "REM-K", {{10, "1000.00"}}, "Remanent");
    k.ZROZRZAPK = "T";  // forced off for stock-taking rows
    const uint32_t rk = post(k);
    post(doc(1, "REM-P", {{10, "500.00"}}, "Remanent"));
    post(doc(15, "FZ/1", {{10, "40.00"}}));
    go(rk);
    // The stored number starts with a sort character that places the row last in its month.
    // shown_number() and OPER_POBIERZDOK both give the number without it.
    EXPECT_EQ(b().oper().value()->text("NUMER"), kRemKSort + "REM-K");
    EXPECT_EQ(shown_number(b().oper().value()->text("NUMER")), "REM-K");
    EXPECT_EQ(b().oper().value()->text("ROZRZAPK"), "N");
    EXPECT_EQ(RTRIM(OPER_POBIERZDOK(*b().oper().value()).get("NUMER").text()), "REM-K");
    // Of 1000.00, 500.00 and 40.00 in column 10 only the last is summed, yet all three documents
    // are counted.
    const Totals t = stored(" 3");
    EXPECT_EQ(t.amounts[2], money("40.00"));
    EXPECT_EQ(t.pozycje, Decimal(3));
    // The running amount of a description does include stock-taking rows: 1000.00 + 500.00.
    EXPECT_EQ(stan("Remanent"), money("1500.00"));

    // In number order the opening stock comes first and the closing stock last.
    dbf::Table& o = *b().oper().value();
    ASSERT_TRUE(o.set_order("oper2").ok());
    // A key of only company and month lands on the first row of the month in this order.
    ASSERT_TRUE(o.seek("+  1 3").ok());
    EXPECT_EQ(shown_number(o.text("NUMER")), "REM-P");
    ASSERT_TRUE(o.seek("+  1 3" + kRemKSort).ok());
    EXPECT_EQ(shown_number(o.text("NUMER")), "REM-K");
    // One step back from the closing stock stands the last ordinary number.
    ASSERT_TRUE(o.skip(-1).ok());
    EXPECT_EQ(o.text("NUMER"), "FZ/1");
    // Back to the first order before the next posting, since set_order above changed the table
    // that the books themselves use.
    ASSERT_TRUE(o.set_order(1).ok());

    // Turning a stock-taking row into an ordinary one brings its amounts in.
    change(rk, doc(31, "FZ/2", {{10, "1000.00"}}));
    // The renamed row adds its 1000.00 to the 40.00 already there; REM-P still stays out.
    EXPECT_EQ(stored(" 3").amounts[2], money("1040.00"));
}

TEST_F(LedgerTest, YearlyOrdinalsStartAtTheCompanysFirstNumber) {
    ctx.PARAM_LP = "T";
    // The first ordinal of the year, so numbering runs from 120 instead of 1.
    ctx.LICZBA = 120;
    for (std::string month : {" 3", " 4"}) {
        open(month);
        // Day 2 is posted before day 1, so the second posting takes the lower ordinal and pushes
        // the first one up.
        post(doc(2, month + "/1"));
        post(doc(1, month + "/0"));
    }
    // April goes on from March at 122, as numbering is yearly here. The keys have no leading space
    // because " 3/1" is stored as "3/1".
    const std::map<std::string, int> want{{"3/0", 120}, {"3/1", 121}, {"4/0", 122}, {"4/1", 123}};
    for (const Row& r : rows()) EXPECT_EQ(r.lp, Decimal(want.at(RTRIM(r.numer)))) << r.numer;
}

TEST_F(LedgerTest, MonthlyNumberingFirstRowOfEveryMonthGetsLiczba) {
    ctx.PARAM_LP = "T";
    ctx.LICZBA = 120;
    // With "M" the numbering restarts in each month, so January, February and December all begin
    // at 120.
    ctx.FIRMA_RODZNRKS = "M";
    for (std::string month : {" 1", " 2", "12"}) {
        open(month);
        post(doc(10, "B" + month));
        post(doc(11, "C" + month));
    }
    // The B documents are on day 10 and the C documents on day 11, so the first letter tells which
    // ordinal to expect.
    for (const Row& r : rows()) EXPECT_EQ(r.lp, Decimal(RTRIM(r.numer)[0] == 'B' ? 120 : 121)) << r.numer;
}

TEST_F(LedgerTest, MovingADocumentFromDay5ToDay25RenumbersOnlyBetween) {
    ctx.PARAM_LP = "T";
    // The February document takes ordinal 1 and the April one comes last. They show whether a
    // change in March disturbs the months around it.
    open(" 2");
    post(doc(3, "FEB"));
    open(" 3");
    for (int day : {1, 5, 10, 15, 20, 25, 30}) post(doc(day, "D" + std::to_string(day), {{7, "1.00"}}));
    open(" 4");
    post(doc(2, "APR"));
    open(" 3");
    std::map<std::string, Decimal> before;
    // A copy of all ordinals before the move; both later comparisons are made against it.
    for (const Row& r : rows()) before[RTRIM(r.numer)] = r.lp;
    // FEB has 1, so the seven March documents take 2 to 8 and APR takes 9.
    ASSERT_EQ(before["D1"], Decimal(2));
    ASSERT_EQ(before["APR"], Decimal(9));

    // D5 goes from 3 to 7, and D10, D15, D20 and D25 each drop by one. D30 keeps 8 and APR keeps
    // 9.
    change(row_of("D5")->recno, doc(25, "D5", {{7, "1.00"}}));
    // Day 25 sorts after "D25" of the same day by number: D10 D15 D20 D25 D5.
    const std::map<std::string, int> want{{"FEB", 1}, {"D1", 2}, {"D10", 3}, {"D15", 4}, {"D20", 5},
                                          {"D25", 6}, {"D5", 7}, {"D30", 8}, {"APR", 9}};
    std::set<std::string> changed;
    for (const Row& r : rows()) {
        const std::string n = RTRIM(r.numer);
        EXPECT_EQ(r.lp, Decimal(want.at(n))) << n;
        // Collects only the rows whose ordinal differs from the copy, so a shift outside the span
        // of the move would show up as an extra name.
        if (r.lp != before[n]) changed.insert(n);
    }
    EXPECT_EQ(changed, (std::set<std::string>{"D5", "D10", "D15", "D20", "D25"}));

    // And back up again: from day 25 to day 2.
    change(row_of("D5")->recno, doc(2, "D5", {{7, "1.00"}}));
    // Day 2 lies between D1 and D10 just as day 5 did, so every ordinal must be back at its first
    // value.
    for (const Row& r : rows()) EXPECT_EQ(r.lp, before[RTRIM(r.numer)]) << r.numer;
}

TEST_F(LedgerTest, InsertingAndDeletingInTheMiddleRenumbers) {
    ctx.PARAM_LP = "T";
    ctx.PARAM_KSLP = "2";  // by day and entry order
    open();
    for (int day : {1, 5, 9}) post(doc(day, "N" + std::to_string(day), {{8, "3.00"}}));
    // Shares day 5 with N5, so the entry order decides between them. It pushes N9 from 3 to 4.
    post(doc(5, "N5b", {{8, "2.00"}}));  // after N5 in entry order
    // Entered last but dated day 2, so N5, N5b and N9 each move up by one.
    post(doc(2, "N2", {{8, "1.00"}}));
    const std::map<std::string, int> want{{"N1", 1}, {"N2", 2}, {"N5", 3}, {"N5b", 4}, {"N9", 5}};
    for (const Row& r : rows()) EXPECT_EQ(r.lp, Decimal(want.at(RTRIM(r.numer)))) << r.numer;

    // row_of() is asked anew for the record number, since the ordinals say nothing about where a
    // row lies in the table.
    go(row_of("N2")->recno);
    ASSERT_TRUE(OPER_KASUJ(b()).ok());
    EXPECT_EQ(RTRIM(b().oper().value()->text("NUMER")), "N5");  // the screen stands on the next row
    // The gap left by N2 closes: the three rows behind it drop by one and N1 stays.
    const std::map<std::string, int> after{{"N1", 1}, {"N5", 2}, {"N5b", 3}, {"N9", 4}};
    for (const Row& r : rows()) EXPECT_EQ(r.lp, Decimal(after.at(RTRIM(r.numer)))) << r.numer;
}

TEST_F(LedgerTest, SettlementsOfANewChangedAndDeletedDocument) {
    open();
    OperEntry e = doc(7, "FV/7", {{7, "100.00"}, {10, "40.00"}}, "Zakupy");
    e.ZNR_IDENT = "PL1234563218";
    e.ZROZRZAPK = "T";
    // Within the limit for this document, which is |-100 + 40| = 60.00.
    e.ZZAP_WART = money("30.00");
    e.ZZAP_TER = 14;
    e.ZZAP_DAT = *Date::from_ymd(2024, 3, 21);
    const uint32_t r = post(e);
    go(r);
    // The link to the settlement rows. It is read once, and the same value must still find them
    // after each change below.
    const Decimal rec_no = b().oper().value()->number("REC_NO");
    const std::string wyr = "2024-FV/7";
    const std::string nip = "PL1234563218";
    // Sales give "FS", purchases "FZ" and the payment "ZS". KWOTA times MNOZNIK gives the signed
    // side: 100 x -1 = -100 in SPRZEDAZ, 40 x 1 = 40 in ZAKUP, and the payment's 30 x 1 offsets
    // the sale.
    EXPECT_EQ(settlements(rec_no),
              (std::vector<Settlement>{{"FS", money("100.00"), money("-100.00"), Decimal(0), Decimal(-1), wyr, nip},
                                       {"FZ", money("40.00"), Decimal(0), money("40.00"), Decimal(1), wyr, nip},
                                       {"ZS", money("30.00"), money("30.00"), Decimal(0), Decimal(1), wyr, nip}}));
    dbf::Table& rz = *b().rozr().value();
    // Record 1 is the first settlement written to the new table, the "FS" row.
    ASSERT_TRUE(rz.go_to(1).ok());
    // Built from the document's day 7 and the working month and year, while the due date comes
    // from the entry's ZZAP_DAT.
    EXPECT_EQ(rz.date("DATAKS"), *Date::from_ymd(2024, 3, 7));
    EXPECT_EQ(rz.date("TERMIN"), *Date::from_ymd(2024, 3, 21));
    EXPECT_EQ(rz.number("DNIPLAT"), Decimal(14));
    EXPECT_EQ(rz.text("UWAGI"), "Zakupy");
    EXPECT_EQ(rz.text("ROKKS"), "2024");

    // A cost document paid in part gives "ZZ"; the old rows go.
    OperEntry c = doc(7, "FV/7", {{13, "80.00"}});
    c.ZNR_IDENT = nip;
    c.ZROZRZAPK = "T";
    // Equal to the document's 80.00, so the limit on the paid amount is inclusive.
    c.ZZAP_WART = money("80.00");
    change(r, c);
    // Exactly two rows are expected. If the change had kept the earlier three, the list would be
    // longer.
    EXPECT_EQ(settlements(rec_no),
              (std::vector<Settlement>{{"FZ", money("80.00"), Decimal(0), money("80.00"), Decimal(1), wyr, nip},
                                       {"ZZ", money("80.00"), Decimal(0), money("-80.00"), Decimal(-1), wyr, nip}}));
    // Control off removes them; deleting the document removes what is left.
    c.ZROZRZAPK = "N";
    change(r, c);
    EXPECT_TRUE(settlements(rec_no).empty());
    // Control goes back on so that the deletion below has settlement rows to remove.
    c.ZROZRZAPK = "T";
    change(r, c);
    go(r);
    ASSERT_TRUE(OPER_KASUJ(b()).ok());
    EXPECT_TRUE(settlements(rec_no).empty());
}

TEST_F(LedgerTest, PaidAmountAboveTheDocumentIsRefused) {
    open();
    OperEntry e = doc(7, "X", {{7, "100.00"}, {10, "40.00"}});
    e.ZROZRZAPK = "T";
    // One grosz over the limit, the smallest amount that must be refused.
    e.ZZAP_WART = money("60.01");  // |-100 + 40| = 60
    // Called directly because post() would record the expected refusal as a test failure. The
    // teardown then confirms that the totals stayed at zero.
    auto r = OPER_KSIEGUJ(b(), e);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, kErrInvalid);
}

TEST_F(LedgerTest, DeletedDocumentTakesEverythingItMoved) {
    ctx.PARAM_LP = "T";
    open();
    add_description("Usługi", money("5.00"));
    OperEntry a = doc(3, "U/1", {{8, "250.00"}}, "Usługi");
    a.ZROZRZAPK = "T";
    const uint32_t ra = post(a);
    post(doc(4, "U/2", {{8, "50.00"}}, "Usługi"));
    go(ra);
    // Read before the deletion, as the settlements are looked up by this value afterwards.
    const Decimal rec_no = b().oper().value()->number("REC_NO");
    // A single amount column and no payment give one settlement row.
    ASSERT_EQ(settlements(rec_no).size(), 1u);
    ASSERT_TRUE(OPER_KASUJ(b()).ok());
    // 5 - 250 - 50 = -295, and deleting U/1 gives back 250, which leaves -45.
    EXPECT_EQ(stan("Usługi"), money("-45.00"));
    EXPECT_EQ(stored(" 3").amounts[1], money("50.00"));
    EXPECT_EQ(stored(" 3").pozycje, Decimal(1));
    EXPECT_TRUE(settlements(rec_no).empty());
    ASSERT_EQ(rows().size(), 1u);
    // U/2 had ordinal 2 and moves up once U/1 is gone.
    EXPECT_EQ(rows()[0].lp, Decimal(1));
    // The next document does not reuse the deleted row's settlements link.
    const uint32_t rc = post(doc(5, "U/3"));
    go(rc);
    // The first two documents had 1 and 2, so the third gets 3 although 1 is no longer in use.
    EXPECT_EQ(b().oper().value()->number("REC_NO"), Decimal(3));
}

TEST_F(LedgerTest, RowsOfOtherModulesAreDeletedOnlyWhereTheRulesAllow) {
    open();
    struct Case {
        std::string number;
        Col columns;
        int code;  // 0: deleted
    };
    // KR-1 is refused even without amounts, while RS-8 may go because its sums are zero. FV/9 has
    // no reserved prefix and is deleted whatever its amounts.
    const std::vector<Case> cases{
        {"F-12", {{7, "10.00"}}, kErrReserved},     {"KR-1", {}, kErrReserved},
        {"RS-7", {{7, "10.00"}}, kErrReserved},     {"RS-8", {}, 0},  // both sums zero
        {"RZ-FZ/1", {{10, "10.00"}}, kErrReserved}, {"FV/9", {{7, "10.00"}}, 0},
    };
    for (const Case& c : cases) {
        const uint32_t r = post(doc(9, c.number, c.columns));
        go(r);
        // DOCSYS tells whether the current row has a reserved symbol. It is true for RS-8 too, so
        // the deletion rule looks at more than the prefix.
        EXPECT_EQ(DOCSYS(*b().oper().value()), !reserved_prefix(c.number).empty()) << c.number;
        Status s = OPER_KASUJ(b());
        EXPECT_EQ(s.ok() ? 0 : s.error().code, c.code) << c.number;
    }
}

TEST_F(LedgerTest, CtrlDelRemovesOnlyOrphanedPurchaseRows) {
    open();
    // Two purchase-register rows: one live, one deleted.
    dbf::Table* rejz = *b().table("REJZ");
    // In the new table these become records 1 and 2, the values that rz_row() is given below.
    for (std::string del : {"+", "-"}) {
        ASSERT_TRUE(rejz->lock_append());
        ASSERT_TRUE(rejz->append_blank().ok());
        ASSERT_TRUE(rejz->put("DEL", Value(del)).ok());
        ASSERT_TRUE(rejz->put("NUMER", Value("FZ/" + del)).ok());
        ASSERT_TRUE(rejz->flush().ok());
    }
    rejz->unlock_all();
    // Posts a purchase summary row and leaves the ledger standing on it, ready for OPER_KASUJRZ.
    auto rz_row = [&](const std::string& number, int rejzid) {
        const uint32_t r = post(doc(4, number, {{10, "12.00"}}));
        // doc() fills no REJZID, so the link is written afterwards in a posting of its own, which
        // takes effect with commit().
        Posting p(b());
        go(r);
        EXPECT_TRUE(p.put(*b().oper().value(), "REJZID", Value(rejzid)).ok());
        EXPECT_TRUE(p.commit().ok());
        // Selects the row again after the commit, because the next operation works on the current
        // row.
        go(r);
        return r;
    };
    rz_row("RZ-FZ/+", 1);
    // Refused, as the linked purchase row is still live.
    Status s = OPER_KASUJRZ(b());
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().code, kErrReserved);
    rz_row("RZ-FZ/-", 2);
    EXPECT_TRUE(OPER_KASUJRZ(b()).ok());
    go(post(doc(4, "FV/1")));
    // An ordinary document gets a different code from a purchase summary row whose source still
    // exists.
    s = OPER_KASUJRZ(b());
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().code, kErrCannotDelete);
    EXPECT_EQ(s.error().message, " Nie można usunąć tego dokumentu ");
}

TEST_F(LedgerTest, SummarySumEditsKeepTheTotalsEqualToTheRows) {
    open();
    const uint32_t rs7 = post(doc(31, "RS-7", {{7, "1000.00"}}, "SUMA Z REJESTRU SPRZEDAZY"));
    const uint32_t rs8 = post(doc(31, "RS-8", {{8, "300.00"}}));
    OperEntry rz = doc(12, "RZ-FZ/5", {{13, "70.00"}, {16, "30.00"}});
    // Replaces the 70.00 that doc() set, so the row is posted with WYDATKI 100.00 and K16WART
    // 30.00.
    rz.ZWYDATKI = money("100.00");
    const uint32_t r16 = post(rz);
    go(rs7);
    // The edit lands in the column that the number implies: RS-7 changes column 7 and, below, RS-8
    // changes column 8.
    ASSERT_TRUE(OPER_ZMIENSUME(b(), money("1234.56")).ok());
    go(rs8);
    ASSERT_TRUE(OPER_ZMIENSUME(b(), money("0.01")).ok());
    go(r16);
    // For this row the edit changes K16WART and its description. WYDATKI stays at 100.00, so the
    // month total does not move.
    ASSERT_TRUE(OPER_ZMIENSUME(b(), money("45.00"), "BADANIA").ok());
    go(r16);
    EXPECT_EQ(b().oper().value()->number("K16WART"), money("45.00"));
    EXPECT_EQ(b().oper().value()->text("K16OPIS"), "BADANIA");
    const Totals t = stored(" 3");
    EXPECT_EQ(t.amounts[0], money("1234.56"));
    EXPECT_EQ(t.amounts[1], money("0.01"));
    EXPECT_EQ(t.amounts[5], money("100.00"));
    // Other rows have no summary sum.
    go(post(doc(1, "FV/1", {{7, "1.00"}})));
    EXPECT_EQ(OPER_ZMIENSUME(b(), money("5.00")).error().code, kErrReserved);
}

TEST_F(LedgerTest, AClosedMonthIsNeverChanged) {
    ctx.PARAM_LP = "T";
    open(" 3");
    add_description("Sprzedaż", money("1.00"));
    const uint32_t r = post(doc(10, "M3", {{7, "10.00"}}, "Sprzedaż"));
    open(" 4");
    post(doc(10, "M4", {{7, "10.00"}}));
    // Closed only after both documents are in, since no posting would get into March afterwards.
    set_closed(" 3", true);

    open(" 3");
    // Remembered to find out whether the refused posting left a contractor behind.
    const auto kontr_before = b().kontr().value()->reccount();
    OperEntry e = doc(11, "NEW", {{7, "5.00"}}, "Sprzedaż");
    e.ZNAZWA = "NOWY KONTRAHENT";
    auto added = OPER_KSIEGUJ(b(), e);
    ASSERT_FALSE(added.ok());
    EXPECT_EQ(added.error().code, kErrClosedMonth);
    EXPECT_EQ(added.error().message, " Miesiąc jest zamknięty ");
    go(r);
    // The same refusal for a change: the entry is built in place with INS off and aimed at the row
    // selected above.
    EXPECT_EQ(OPER_KSIEGUJ(b(),
                           [&] {
                               OperEntry c = doc(10, "M3", {{7, "99.00"}});
                               c.INS = false;
                               return c;
                           }())
                  .error()
                  .code,
              kErrClosedMonth);
    // Each operation works on the current row, so M3 is selected again before every attempt.
    go(r);
    EXPECT_EQ(OPER_KASUJ(b()).error().code, kErrClosedMonth);
    go(r);
    EXPECT_EQ(OPER_ZAPISZWARTZUS(b(), money("1.00")).error().code, kErrClosedMonth);
    // Nothing of the refused postings stays: catalogue, description, totals.
    EXPECT_EQ(stan("Sprzedaż"), money("-9.00"));
    // Two outcomes are allowed: the catalogue never grew, or its last row was appended and then
    // deleted again.
    ASSERT_TRUE(b().kontr().value()->go_to(b().kontr().value()->reccount()).ok());
    EXPECT_TRUE(b().kontr().value()->reccount() == kontr_before || b().kontr().value()->deleted());
    EXPECT_EQ(rows().size(), 2u);

    // With yearly numbering a posting in an open month before a closed one
    // would renumber the closed month's rows: refused as well.
    set_closed(" 3", false);
    // March is open now and April closed, the reverse of the case above.
    set_closed(" 4", true);
    open(" 3");
    // Day 1 sorts before M3, so M4 in April would have to go from ordinal 2 to 3.
    EXPECT_EQ(OPER_KSIEGUJ(b(), doc(1, "EARLY")).error().code, kErrClosedMonth);
    EXPECT_EQ(rows().size(), 2u);
    set_closed(" 4", false);
}

// Every road that refuses a closed month words it in one routine: the
// month's name trimmed, whatever the length of the name.
TEST(ClosedMonthText, NamesTheMonthWhereOneIsGiven) {
    // Without a month the extra word is left out as well, as the second case shows; with one, it
    // stands before the month's name.
    const struct {
        Month month;
        std::string_view what, text;
    } cases[] = {
        {Month(), "", " Miesiąc jest zamknięty "},
        {Month(), "księgowania ", " Miesiąc jest zamknięty "},
        {Month(5), "", " Miesiąc Maj jest zamknięty "},
        {Month(10), "księgowania ", " Miesiąc księgowania Październik jest zamknięty "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(closed_month_text(c.month, c.what), c.text) << c.month.number();
        // The error must carry the very same text, so callers need not word it themselves.
        const Error refused = closed_month(c.month, c.what);
        EXPECT_EQ(refused.code, kErrClosedMonth);
        EXPECT_EQ(refused.message, c.text);
    }
}

TEST_F(LedgerTest, AFailedWriteLeavesNothingHalfPosted) {
    open();
    add_description("Koszty", money("1.00"));
    post(doc(2, "OK/1", {{13, "10.00"}}, "Koszty"));
    // The state after the good document; the refused one must leave exactly this.
    const Totals before = stored(" 3");
    const auto kontr_rows = b().kontr().value()->reccount();
    // Carries a new contractor and a known description, so the failure comes in a posting that
    // would also touch the catalogue and the running amount.
    OperEntry e = doc(3, "BAD", {{13, "5.00"}}, "Koszty");
    e.ZNAZWA = "GAMMA";
    e.ZUWAGI = "123456789012345";  // 15 characters in a field of 14
    auto r = OPER_KSIEGUJ(b(), e);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, kErrTooLong);
    // The message names the field that was too short.
    EXPECT_NE(r.error().message.find("UWAGI"), std::string::npos);
    EXPECT_EQ(stored(" 3"), before);
    // 1.00 + 10.00 from OK/1, without the 5.00 of the refused document.
    EXPECT_EQ(stan("Koszty"), money("11.00"));
    EXPECT_EQ(rows().size(), 1u);
    // The contractor appended on the way was taken back.
    dbf::Table& k = *b().kontr().value();
    ASSERT_TRUE(k.set_order("kontr").ok());
    ASSERT_TRUE(k.seek("+  1GAMMA").ok());
    EXPECT_FALSE(k.found());
    // Taking a row back may leave its deleted record in the table, so one extra record is accepted
    // here.
    EXPECT_LE(k.reccount(), kontr_rows + 1);
}

TEST_F(LedgerTest, ABusyMonthRowRefusesThePostingCleanly) {
    open();
    post(doc(2, "A", {{7, "1.00"}}));
    // A second handle on the same file plays the part of another user.
    auto other = dbf::Table::open(dir / "suma_mc.dbf");
    ASSERT_TRUE(other.ok());
    ASSERT_TRUE(data::SETIND(**other, "SUMA_MC", {}).ok());
    // The handle was opened on the bare table, so it needs the index before it can seek the March
    // row.
    ASSERT_TRUE((*other)->attach_index(data::DBFZNAJDZTABLICE("suma_mc")->indexes[0].def()).ok());
    ASSERT_TRUE((*other)->seek("+  1 3").ok());
    ASSERT_TRUE((*other)->lock_record((*other)->recno()));
    // The fixture's lock callback returns false, so the refusal comes at once instead of after a
    // wait.
    auto r = OPER_KSIEGUJ(b(), doc(3, "B", {{7, "2.00"}}));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, kErrBusy);
    (*other)->unlock_all();
    EXPECT_EQ(rows().size(), 1u);
    // With the lock gone the same document is accepted, so the refusal left no lock or partial row
    // in the way.
    post(doc(3, "B", {{7, "2.00"}}));
}

TEST_F(LedgerTest, AMissingMonthRowIsCreated) {
    open();
    dbf::Table& sm = *b().suma_mc().value();
    ASSERT_TRUE(sm.seek("+  1 3").ok());
    ASSERT_TRUE(sm.lock_record(sm.recno()));
    // Removes the March row that the fixture created, so the posting finds none to update.
    ASSERT_TRUE(sm.delete_record().ok());
    ASSERT_TRUE(sm.flush().ok());
    sm.unlock_all();
    post(doc(2, "A", {{7, "1.25"}}));
    // stored() gives zeros when no row is found, so 1.25 proves that one was added.
    EXPECT_EQ(stored(" 3").amounts[0], money("1.25"));
}

TEST_F(LedgerTest, OrdinalsSwapWithinTheDayInOrdinalOrder) {
    ctx.PARAM_LP = "T";
    ctx.PARAM_KSLP = "3";
    open();
    // X1 and X2 share day 4 and get ordinals 1 and 2; X3 on day 5 gets 3.
    for (std::string n : {"X1", "X2"}) post(doc(4, n));
    post(doc(5, "X3"));
    go(row_of("X2")->recno);
    // Moves the current row one place up: X2 takes 1 and X1 takes 2.
    ASSERT_TRUE(OPER_PRZESUN(b(), -1).ok());
    EXPECT_EQ(row_of("X1")->lp, Decimal(2));
    EXPECT_EQ(row_of("X2")->lp, Decimal(1));
    go(row_of("X2")->recno);
    // X2 is now the first of its day, so it cannot go higher.
    Status s = OPER_PRZESUN(b(), -1);
    EXPECT_EQ(s.error().message, "Nie można przesunąć wyżej");
    go(row_of("X1")->recno);
    EXPECT_EQ(OPER_PRZESUN(b(), 1).error().message, "Nie można przesunąć niżej");  // X3 is another day
}

TEST_F(LedgerTest, IftAndHealthIncomeMarksAreWritten) {
    open();
    const uint32_t r = post(doc(4, "FV/1", {{10, "100.40"}}));
    go(r);
    // The amount is kept in whole units, so 100.40 is stored as 100, and the number 4 is
    // right-aligned to three characters.
    ASSERT_TRUE(OPER_ZAPISZIFT2(b(), true, 4, money("100.40")).ok());
    go(r);
    EXPECT_EQ(b().oper().value()->text("IFT2"), "T");
    EXPECT_EQ(b().oper().value()->get("IFT2SEK").text(), "  4");
    EXPECT_EQ(b().oper().value()->number("IFT2KWOT"), Decimal(100));
    // Zero is refused as the number, although the amount is valid.
    EXPECT_EQ(OPER_ZAPISZIFT2(b(), true, 0, money("1")).error().code, kErrInvalid);
    ASSERT_TRUE(OPER_ZAPISZWARTZUS(b(), money("12.34")).ok());
    go(r);
    EXPECT_EQ(b().oper().value()->number("WARTZUS"), money("12.34"));
}

TEST_F(LedgerTest, DaysOutsideTheMonthAreRefused) {
    open(" 2");
    // Below the first day, past the end of February, not a number, and empty.
    for (std::string day : {"0", "30", "x", ""}) {
        OperEntry e = doc(1, "A");
        // Set directly because doc() takes the day as a number and could not pass "x" or an empty
        // text.
        e.ZDZIEN = day;
        EXPECT_EQ(OPER_KSIEGUJ(b(), e).error().code, kErrInvalid) << day;
    }
    post(doc(29, "LEAP"));  // 2024 is a leap year
}

TEST_F(LedgerTest, OtherCompaniesAreLeftAlone) {
    ctx.PARAM_LP = "T";
    open();
    post(doc(5, "A1", {{7, "1.00"}}));
    // The company is part of ctx, so the books are opened again after each switch.
    ctx.IDENT_FIR = "  2";
    open();
    post(doc(1, "B1", {{7, "2.00"}}));
    post(doc(9, "B2", {{7, "3.00"}}));
    ctx.IDENT_FIR = "  1";
    open();
    // Day 2 comes before A1 of day 5, so company 1 is renumbered while company 2 already has rows
    // in the same month.
    post(doc(2, "A0", {{7, "4.00"}}));
    EXPECT_EQ(row_of("A0")->lp, Decimal(1));
    EXPECT_EQ(row_of("A1")->lp, Decimal(2));
    EXPECT_EQ(rows("  2").size(), 2u);
    // B2 keeps ordinal 2: the renumbering in company 1 stays within that company.
    EXPECT_EQ(rows("  2")[1].lp, Decimal(2));
}

// ---- pure helpers ----

TEST(LedgerNumbers, ReservedPrefixesAndMessages) {
    struct Case {
        std::string number, prefix;
    };
    // Leading spaces are ignored and the dash is part of the prefix, so "RSX" has none. The
    // stock-taking number REM-K is not reserved either.
    for (const Case& c : std::vector<Case>{{"  S-1", "S-"},
                                           {"F-2024/1", "F-"},
                                           {"R-5", "R-"},
                                           {"KF-1", "KF-"},
                                           {"KR-1", "KR-"},
                                           {"RS-7", "RS-"},
                                           {"RZ-FV/1", "RZ-"},
                                           {"RSX", ""},
                                           {"FV/1", ""},
                                           {"REM-K", ""}})
        EXPECT_EQ(reserved_prefix(c.number), c.prefix) << c.number;
    EXPECT_EQ(docsys_message("RZ-"), " Symbole RZ- można modyfikować tylko poprzez rejestr zakupu ");
    // KF- gets a message shared by the five invoice symbols, while RZ- has its own.
    EXPECT_EQ(docsys_message("KF-"), " Symbole S-,F-,R-,KR- i KF- można modyfikować tylko w modyfikacji faktury ");
    EXPECT_EQ(typed_reserved_message("F-"), " Symbol dowodu (F-) jest zastrzeżony dla faktur VAT");
    // Trailing spaces are dropped and the sort character goes in front. In the literal the escape
    // ends at R, which is no hex digit; a letter from A to F there would be read as part of it.
    EXPECT_EQ(stored_number("REM-P  "), "\x01REM-P");
    EXPECT_EQ(shown_number(stored_number("REM-K")), "REM-K");
    // REM- alone is not enough: another ending is stored unchanged.
    EXPECT_EQ(stored_number("REM-X"), "REM-X");
}

TEST(LedgerFuel, CalculatorRoundsHalfAwayFromZeroToTheGrosz) {
    struct Case {
        bool vat;
        std::string value, rate;
        char kind;
        std::string want;
    };
    // Kind 1 takes the whole base, 2 takes a fifth and 7 three quarters. With VAT the base is the
    // value plus half the tax, so 100 at 23 gives 111.50 and a fifth of it is 22.30. Without VAT
    // the rate plays no part: 123.45 x 0.75 = 92.5875.
    for (const Case& c : std::vector<Case>{
             {true, "100.00", "23", '7', "83.63"},  // (100 + 11.50) x 0.75 = 83.625
             {true, "100.00", "23", '1', "111.50"},
             {true, "100.00", "23", '2', "22.30"},
             {false, "123.45", "23", '7', "92.59"},  // 92.5875
             {false, "0.02", "0", '7', "0.02"},      // 0.015
             {false, "-0.02", "0", '7', "-0.02"},    // a correction: -0.015
             {true, "10.01", "8", '2', "2.08"},      // (10.01 + 0.4004) x 0.2 = 2.08208
         })
        EXPECT_EQ(fuel_cost(c.vat, money(c.value), money(c.rate), c.kind), money(c.want))
            << c.value << " " << c.rate << " " << c.kind;
}

}  // namespace
}  // namespace tvx::ledger::testing
