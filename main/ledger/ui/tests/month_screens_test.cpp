// The month screens and the month rows under them, on the tests' screen.
#include "shell/tests/month_fixture.h"

#include "base/xbase.h"
#include "dbf/tests/fault_probe.h"
#include "ledger/ledger.h"
#include "ledger/months.h"
#include "ledger/ui/month_screens.h"
#include "screen/keys.h"
#include "shell/working_month.h"

namespace tvx::ledger::ui {
namespace {

using namespace screen;
using shell::working_month;
using shell::testing::add_row;
using shell::testing::field_of;
using shell::testing::MonthTest;

// ---- month closing

TEST_F(MonthTest, ClosingAMonthRefusesLaterEditsOfIt) {
    // With the company's first month equal to the month being closed there is no earlier month to
    // check, so January can be closed without a closed predecessor.
    working_month().first = Month(1);
    working_month().month = Month(1);
    std::string warning;
    // Queued ahead of the two answers, so it reads the box while ZAMEK is still waiting for them.
    // Once ZAMEK has returned, the warning may no longer be on the screen.
    t.then([&] { warning = t.at(13, 43, 37) + "|" + t.at(19, 43, 37); });
    t.keys({'T', 't'});
    EXPECT_TRUE(ZAMEK());
    EXPECT_NE(warning.find("U W A G A ! ! !"), std::string::npos);
    EXPECT_NE(warning.find("księgowań z tego miesiąca."), std::string::npos);
    EXPECT_EQ(field_of("SUMA_MC", month_rows[1], "ZAMEK"), Value(true));
    ASSERT_FALSE(t.tones().empty());
    EXPECT_EQ(t.tones().back().frequency_hz, 200);
    EXPECT_TRUE(month_closed(Month(1)));
    EXPECT_FALSE(month_closed(Month(2)));

    // Closing it again is refused with the closed-month notice.
    bool refused = false;
    // The second call stops at the notice, so a single Esc is enough. No "T" is queued because the
    // closing questions must not come up again for a closed month.
    t.then([&] { refused = t.find(" Miesiąc jest zamknięty ").has_value(); });
    t.key(K_ESC);
    EXPECT_FALSE(ZAMEK());
    EXPECT_TRUE(refused);
}

// ZAMEK has two separate gates: the stored flag of the month before, and then two confirmations.
// The flag of March is read back after the refusals, because a false result alone would not prove
// that the row was left untouched.
TEST_F(MonthTest, ClosingNeedsThePreviousMonthClosedAndBothAnswers) {
    // The company starts in January, so March has a predecessor that counts. February's row is
    // still open, and that is what refuses the first attempt.
    working_month().first = Month(1);
    working_month().month = Month(3);
    bool refused = false;
    t.then([&] { refused = t.find(" Poprzedni miesiąc nie jest zamknięty ").has_value(); });
    t.key(K_ESC);
    EXPECT_FALSE(ZAMEK());
    EXPECT_TRUE(refused);
    EXPECT_EQ(field_of("SUMA_MC", month_rows[3], "ZAMEK"), Value(false));

    // February closed: March may be closed, but only after two "T" answers.
    auto sums = tables::open_table("SUMA_MC");
    // The row is positioned, locked, written, flushed and only then unlocked. The flush comes
    // before the unlock so that whoever takes the row next finds the new flag in the file.
    ASSERT_TRUE(sums->go_to(month_rows[2]).ok());
    ASSERT_TRUE(tables::lock_record(sums).ok());
    ASSERT_TRUE(sums->put("ZAMEK", Value(true)).ok());
    ASSERT_TRUE(sums->flush().ok());
    sums->unlock_all();
    // The first answer agrees and the second refuses. The next attempt queues only one "N", since
    // a refusal at the first question ends the matter without asking the second.
    t.keys({'T', 'N'});
    EXPECT_FALSE(ZAMEK());
    t.keys({'N'});
    EXPECT_FALSE(ZAMEK());
    EXPECT_EQ(field_of("SUMA_MC", month_rows[3], "ZAMEK"), Value(false));
    t.keys({'T', 'T'});
    EXPECT_TRUE(ZAMEK());
    EXPECT_EQ(field_of("SUMA_MC", month_rows[3], "ZAMEK"), Value(true));
}

// The closing must change only the flag in the row as it stands after the questions. Writing back
// a copy of the row read before them would pass the ZAMEK check but lose the other workstation's
// amount and count.
TEST_F(MonthTest, ClosingKeepsWhatAnotherWorkstationPostedMeanwhile) {
    working_month().first = Month(1);
    working_month().month = Month(1);
    // While the questions are asked another workstation posts into January.
    t.then([&] {
        // Opened directly from the file, not through tables::open_table, so that it acts as a
        // separate user of the table. Its lock has to succeed while the question is on the screen,
        // which means ZAMEK may not hold the row while it waits for an answer. A failed ASSERT
        // here leaves only this lambda, not the whole test.
        auto other = dbf::Table::open(folder.path() / "suma_mc.dbf");
        ASSERT_TRUE(other.ok());
        ASSERT_TRUE((*other)->go_to(month_rows[1]).ok());
        ASSERT_TRUE((*other)->lock_record(month_rows[1]));
        ASSERT_TRUE((*other)->put("WYR_TOW", Value(Decimal::from_cents(50001))).ok());
        ASSERT_TRUE((*other)->put("POZYCJE", Value(3)).ok());
        ASSERT_TRUE((*other)->flush().ok());
        (*other)->unlock_all();
    });
    t.keys({'T', 'T'});
    EXPECT_TRUE(ZAMEK());
    EXPECT_EQ(field_of("SUMA_MC", month_rows[1], "ZAMEK"), Value(true));
    // 50001 cents is 500.01, the amount posted during the questions. It has to stand beside the
    // flag that ZAMEK set afterwards.
    EXPECT_EQ(field_of("SUMA_MC", month_rows[1], "WYR_TOW").number(), Decimal::from_cents(50001));
    EXPECT_EQ(field_of("SUMA_MC", month_rows[1], "POZYCJE").number(), Decimal(3));
}

TEST_F(MonthTest, ClosingAMonthWithoutItsRowChangesNoOtherRow) {
    // Company 2 has no month rows; company 1 is the neighbour in the index.
    data::IDENT_FIR.set("  2");
    // The first month and the working month are the same, so the check of the previous month
    // cannot be what refuses. Only the missing row is left as the reason.
    working_month().first = Month(5);
    working_month().month = Month(5);
    bool told = false;
    t.then([&] { told = t.find("nie można zamknąć miesiąca").has_value(); });
    t.key(K_ESC);
    EXPECT_FALSE(ZAMEK());
    EXPECT_TRUE(told);
    // A search that finds no row for company 2 may stop on a row of company 1. All twelve flags
    // are checked because it could be any of them.
    for (int m = 1; m <= 12; ++m) EXPECT_EQ(field_of("SUMA_MC", month_rows[m], "ZAMEK"), Value(false)) << m;
}

TEST_F(MonthTest, ClosingAMonthBeforeTheCompanysStartIsRefused) {
    // April, the start month, is stored as closed. February must still be refused, because it lies
    // before the start whatever the flags of later months say.
    auto sums = tables::open_table("SUMA_MC");
    ASSERT_TRUE(sums->go_to(month_rows[4]).ok());
    ASSERT_TRUE(tables::lock_record(sums).ok());
    ASSERT_TRUE(sums->put("ZAMEK", Value(true)).ok());
    ASSERT_TRUE(sums->flush().ok());
    sums->unlock_all();
    working_month().first = Month(4);
    working_month().month = Month(2);
    std::string bottom;
    // No key is queued: this refusal is a notice on the bottom line, and ZAMEK comes back from it
    // without an answer.
    t.then([&] { bottom = t.line(24); });
    EXPECT_FALSE(ZAMEK());
    EXPECT_NE(bottom.find(" Firma rozpoczęła działalność w miesiącu Kwiecień "), std::string::npos);
    EXPECT_EQ(field_of("SUMA_MC", month_rows[2], "ZAMEK"), Value(false));
}

// ---- month totals

class TotalsTest : public MonthTest {
protected:
    // Fills OPER for the recount of February of company 1. Two ordinary rows carry the amounts,
    // and the rest are there to be filtered out. The filtered ones hold 9999.00, so a single leak
    // shows at once: WYR_TOW would be 10999.00 instead of 1000.00.
    void ledger_rows() {
        add_row("OPER", {{"DEL", "+"},
                         {"FIRMA", "  1"},
                         {"MC", " 2"},
                         {"DZIEN", " 3"},
                         {"NUMER", "FV 1"},
                         {"WYR_TOW", Decimal::from_cents(100000)},
                         {"ZAKUP", Decimal::from_cents(40000)}});
        // Uses none of the amount fields of the first row, so each expected total comes from
        // exactly one row and a wrong one points straight to its field.
        add_row("OPER", {{"DEL", "+"},
                         {"FIRMA", "  1"},
                         {"MC", " 2"},
                         {"DZIEN", " 9"},
                         {"NUMER", "LP 2"},
                         {"USLUGI", Decimal::from_cents(2550)},
                         {"WYNAGR_G", Decimal::from_cents(300000)},
                         {"WYDATKI", Decimal::from_cents(1)},
                         {"UBOCZNE", Decimal::from_cents(99)}});
        // Stock-taking, deleted, another month and another company: left out.
        add_row("OPER", {{"DEL", "+"},
                         {"FIRMA", "  1"},
                         {"MC", " 2"},
                         {"DZIEN", "28"},
                         {"NUMER", ledger::kRemKSort + "REM-K"},
                         {"ZAKUP", Decimal(9999)}});
        // Stock-taking numbers start with a sort character in front of the symbol. Together with
        // the row above it makes two rows whose amounts are left out while the rows themselves are
        // counted.
        add_row("OPER", {{"DEL", "+"},
                         {"FIRMA", "  1"},
                         {"MC", " 2"},
                         {"DZIEN", " 1"},
                         {"NUMER", std::string(1, ledger::kRemPSort) + "REM-P"},
                         {"ZAKUP", Decimal(9999)}});
        // This row and the next two each fail one condition only: the deletion mark here, then the
        // month, then the company. Keep it so, or a lost filter could hide behind another one.
        add_row("OPER", {{"DEL", "-"},
                         {"FIRMA", "  1"},
                         {"MC", " 2"},
                         {"DZIEN", " 4"},
                         {"NUMER", "FV 0"},
                         {"WYR_TOW", Decimal(9999)}});
        add_row("OPER", {{"DEL", "+"},
                         {"FIRMA", "  1"},
                         {"MC", " 3"},
                         {"DZIEN", " 4"},
                         {"NUMER", "FV 3"},
                         {"WYR_TOW", Decimal(9999)}});
        add_row("OPER", {{"DEL", "+"},
                         {"FIRMA", "  2"},
                         {"MC", " 2"},
                         {"DZIEN", " 4"},
                         {"NUMER", "FV 3"},
                         {"WYR_TOW", Decimal(9999)}});
    }
    // Overwrites only the fields named in values; the others keep what the row already held. A
    // failed ASSERT returns from this helper alone, and the calling test carries on.
    void set_sums(int month, const Record& values) {
        auto sums = tables::open_table("SUMA_MC");
        ASSERT_TRUE(sums->go_to(month_rows[month]).ok());
        ASSERT_TRUE(tables::lock_record(sums).ok());
        for (const auto& [k, v] : values) ASSERT_TRUE(sums->put(k, v).ok());
        ASSERT_TRUE(sums->flush().ok());
        sums->unlock_all();
    }
};

// Every read of the recount failing in turn, once and for good: the month's
// totals whole or an error, never a row counted twice or a month taken for empty.
TEST_F(TotalsTest, ARecountThatCannotReadIsAnError) {
    // The amounts run from 10.01 to 10.40 and all differ, so a row skipped or read twice shifts
    // the sum. The days stay within 1 to 28, and STR pads them to the two characters the table
    // uses.
    for (int i = 1; i <= 40; ++i)
        add_row("OPER", {{"DEL", "+"},
                         {"FIRMA", "  1"},
                         {"MC", " 2"},
                         {"DZIEN", STR(Decimal(1 + i % 28), 2)},
                         {"NUMER", "FV " + std::to_string(i)},
                         {"WYR_TOW", Decimal::from_cents(1000 + i)}});
    // The record is turned into text so that the results of the runs can be compared, and TRY
    // passes a read error out of the lambda as an error instead of a total.
    dbf::testing::probe_reads("OBLICZSUMMIES", []() -> Result<std::string> {
        return dbf::testing::dump(Value(TRY(OBLICZSUMMIES(Month(2)))));
    });
}

TEST_F(TotalsTest, RecomputedTotalsLeaveOutStockTakingAmountsButCountTheRows) {
    ledger_rows();
    const Record r = OBLICZSUMMIES(Month(2)).value();
    EXPECT_EQ(r.get("wyr_tow").number(), Decimal::from_cents(100000));
    EXPECT_EQ(r.get("uslugi").number(), Decimal::from_cents(2550));
    EXPECT_EQ(r.get("zakup").number(), Decimal::from_cents(40000));
    EXPECT_EQ(r.get("uboczne").number(), Decimal::from_cents(99));
    EXPECT_EQ(r.get("wynagr_g").number(), Decimal::from_cents(300000));
    EXPECT_EQ(r.get("wydatki").number(), Decimal::from_cents(1));
    // Two ordinary rows and two stock-taking rows give 4. Dropping the stock-taking rows before
    // counting would give 2, and the recount would then disagree with the posting.
    EXPECT_EQ(r.get("pozycje").number(), Decimal(4)) << "the two stock-taking rows count as the posting counts them";
    // A flat-rate company sums its record; PRODUKCJA goes into "wyr_tow".
    data::ZRYCZALT.set("T");
    // The OPER rows are still in place. The count of 1 and the absent "zakup" show that the
    // flat-rate recount reads EWID instead of adding to the ledger's figures.
    add_row("EWID", {{"DEL", "+"},
                     {"FIRMA", "  1"},
                     {"MC", " 2"},
                     {"DZIEN", " 3"},
                     {"NUMER", "R 1"},
                     {"PRODUKCJA", Decimal::from_cents(1234)},
                     {"RYK08", Decimal::from_cents(500)}});
    const Record f = OBLICZSUMMIES(Month(2)).value();
    EXPECT_EQ(f.get("wyr_tow").number(), Decimal::from_cents(1234));
    EXPECT_EQ(f.get("ryk08").number(), Decimal::from_cents(500));
    EXPECT_EQ(f.get("pozycje").number(), Decimal(1));
    EXPECT_FALSE(f.has("zakup"));
}

TEST_F(TotalsTest, LedgerPanelShowsTheMonthAndTheRunningTotals) {
    working_month().first = Month(1);
    set_sums(1, {{"WYR_TOW", Decimal::from_cents(100000)}, {"ZAKUP", Decimal::from_cents(20000)}, {"POZYCJE", 4}});
    // January and February give running sales of 1000.00 + 500.00 = 1500.00. With the other income
    // of 10.50 that makes 1510.50, less purchases of 200.00 and costs of 300.00, so the running
    // balance is 1010.50.
    set_sums(2, {{"WYR_TOW", Decimal::from_cents(50000)},
                 {"USLUGI", Decimal::from_cents(1050)},
                 {"WYNAGR_G", Decimal::from_cents(30000)},
                 {"POZYCJE", 2}});
    set_sums(3, {{"WYR_TOW", Decimal::from_cents(777700)}});  // after the month: not counted
    INFOOBR(Month(2));
    EXPECT_EQ(t.at(10, 43, 37), "          ZA MIESIĄC     NARASTAJĄCO ");
    EXPECT_EQ(t.at(11, 43, 37), "Sprzedaż..      500,00       1 500,00");
    EXPECT_EQ(t.at(12, 43, 37), "Pozostałe.       10,50          10,50");
    EXPECT_EQ(t.at(13, 43, 37), "PRZYCHODY       510,50       1 510,50");
    // A zero amount is shown as blanks: February has no purchases, only January's 200.00 in the
    // running column.
    EXPECT_EQ(t.at(14, 43, 37), "Zakupy....                     200,00");
    EXPECT_EQ(t.at(15, 43, 37), "Koszty....      300,00         300,00");
    EXPECT_EQ(t.at(16, 43, 37), "ROZCHODY        300,00         500,00");
    EXPECT_EQ(t.at(17, 43, 37), "SALDO...        210,50       1 010,50");
    // The document count belongs to the month alone. It is February's 2, not 4 + 2 from both
    // months.
    EXPECT_EQ(t.at(18, 43, 37), "Ilość dokumentów w miesiącu.....    2");
    // No row for the first month: no data.
    working_month().first = Month(1);
    data::IDENT_FIR.set("  7");
    INFOOBR(Month(2));
    EXPECT_EQ(t.at(10, 43, 37), "************ BRAK DANYCH ************");
}

TEST_F(TotalsTest, FlatRatePanelNamesTheRateGroupsAndWarnsAtTheVatLimit) {
    data::ZRYCZALT.set("T");
    data::ZVAT.set("N");
    data::STAW_ORY20.set("Wolne zawody");
    data::STAW_OHAND.set("Usługi");
    data::PARAM_VAT.set(Decimal(1000));
    working_month().first = Month(1);
    // The turnover weighed against the limit is the running one: 100.00 + 600.00 + 1.00 from
    // January and 500.00 from February make 1201.00, above 1000. February alone would stay below
    // it.
    set_sums(1, {{"RY20", Decimal::from_cents(10000)},
                 {"HANDEL", Decimal::from_cents(60000)},
                 {"RYK08", Decimal::from_cents(100)},
                 {"POZYCJE", 3}});
    set_sums(2, {{"USLUGI", Decimal::from_cents(50000)}});
    std::string notice;
    t.then([&] { notice = t.line(23); });
    t.key(K_ENTER);
    INFOOBR(Month(2));
    // Group names are fitted to ten cells: a longer one is cut to nine characters and a dot, a
    // shorter one is filled up with dots.
    EXPECT_EQ(t.at(11, 43, 10), "Wolne zaw.");
    EXPECT_EQ(t.at(17, 43, 10), "Usługi....");
    EXPECT_EQ(t.at(20, 43, 37), "PRZYCHÓD..      500,00       1 201,00");
    EXPECT_NE(notice.find("Firma przekroczyła obroty 1000.00. Musisz przejść na VAT (Parametry Firmy)."),
              std::string::npos);
    // A VAT payer, or a company with the warning off, is not warned.
    data::ZVAT.set("T");
    EXPECT_FALSE(CZYOBRVAT(Decimal(5000)));
    data::ZVAT.set("N");
    data::FSYGNALVAT.set("N");
    EXPECT_FALSE(CZYOBRVAT(Decimal(5000)));
    data::FSYGNALVAT.set("T");
    // The payer setting and the signal both allow the warning again here, so only the amount, 999
    // against the limit of 1000, keeps it away.
    EXPECT_FALSE(CZYOBRVAT(Decimal(999)));
}

TEST_F(TotalsTest, EditingAMonthsTotalsWritesThemUnlessEscaped) {
    ledger_rows();
    set_sums(2, {{"WYR_TOW", Decimal::from_cents(1)}, {"RYK08", Decimal::from_cents(700)}});
    // Recomputed, accepted through every field, and the month closed.
    t.key('T');
    // One Enter for each field accepts the recomputed value. The "T" queued after them answers for
    // closing the month, so a change in the number of fields has to be followed here.
    for (int i = 0; i < 7; ++i) t.key(K_ENTER);
    t.keys({'T', K_ENTER});
    AKTSUMIES(Month(2));
    EXPECT_EQ(field_of("SUMA_MC", month_rows[2], "WYR_TOW").number(), Decimal::from_cents(100000));
    EXPECT_EQ(field_of("SUMA_MC", month_rows[2], "WYNAGR_G").number(), Decimal::from_cents(300000));
    EXPECT_EQ(field_of("SUMA_MC", month_rows[2], "POZYCJE").number(), Decimal(4));
    // The ledger recount has no figure for this flat-rate field, so the 7.00 stored before must
    // survive the write.
    EXPECT_EQ(field_of("SUMA_MC", month_rows[2], "RYK08").number(), Decimal::from_cents(700));
    EXPECT_EQ(field_of("SUMA_MC", month_rows[2], "ZAMEK"), Value(true));
    // Esc leaves the stored row as it was.
    set_sums(3, {{"WYR_TOW", Decimal::from_cents(5)}});
    // The recount is taken before Esc. March has a ledger row of 9999.00, so the stored 0.05 would
    // be replaced if anything were written.
    t.keys({'T', K_ESC});
    AKTSUMIES(Month(3));
    EXPECT_EQ(field_of("SUMA_MC", month_rows[3], "WYR_TOW").number(), Decimal::from_cents(5));
}

// ---- duplicate numbers

TEST_F(TotalsTest, DuplicateNumbersAreReportedByTheSetting) {
    ledger_rows();
    // Has the same number as February's first row but lies in March. Its record number is passed
    // later as the row to leave out, as when a document is checked against the others while being
    // edited.
    const uint32_t own = add_row("OPER", {{"DEL", "+"},
                                          {"FIRMA", "  1"},
                                          {"MC", " 3"},
                                          {"DZIEN", "10"},
                                          {"NUMER", "FV 1"},
                                          {"NR_IDENT", "5260250274"},
                                          {"NAZWA", "Przedsiębiorstwo Handlowo-Usługowe Omega Sp. z o.o."}});
    // "N": no check at all.
    EXPECT_FALSE(EWIDSPRAWDZNRDOK("OPER", "  1", Month(3), "FV 1", 0));
    // "T": the month only, the own row left out.
    data::PARAM_KSND.set("T");
    EXPECT_FALSE(EWIDSPRAWDZNRDOK("OPER", "  1", Month(3), "FV 1", own));
    // A blank number is not a duplicate of anything, even with the check switched on.
    EXPECT_FALSE(EWIDSPRAWDZNRDOK("OPER", "  1", Month(3), "   ", 0));
    std::string dialog;
    t.then([&] { dialog = t.dump(); });
    t.key(K_ESC);
    // With 0 no row is left out, so the March row itself is found. The spaces around the number do
    // not prevent the match.
    EXPECT_TRUE(EWIDSPRAWDZNRDOK("OPER", "  1", Month(3), " FV 1 ", 0));
    EXPECT_NE(dialog.find("Dokument o podanym numerze już istnieje w bazie"), std::string::npos);
    // The line longer than the box is broken between words, never cut.
    EXPECT_NE(dialog.find("Data: 2024.03.10, NIP: 5260250274, Kontrahent: Przedsiębiorstwo"), std::string::npos);
    EXPECT_NE(dialog.find("Handlowo-U"), std::string::npos) << dialog;
    // "R": the year up to the month finds February's row too.
    data::PARAM_KSND.set("R");
    t.then([&] { dialog = t.dump(); });
    t.key(K_ESC);
    // The own row is still left out, so the hit has to be February's. The dialog must therefore
    // show 2024.02.03 and not the date of the March row.
    EXPECT_TRUE(EWIDSPRAWDZNRDOK("OPER", "  1", Month(3), "FV 1", own));
    EXPECT_NE(dialog.find("Data: 2024.02.03"), std::string::npos);
    EXPECT_EQ(dialog.find("2024.03.10"), std::string::npos);

    Record found;
    // This variant hands the row found back through the last argument. No key is queued for it, so
    // it must not stop at a dialog.
    EXPECT_TRUE(EWIDSPRAWDZNRDOKREC("OPER", "  1", Month(2), "LP 2", found));
    EXPECT_EQ(found.get("uslugi").number(), Decimal::from_cents(2550));
    EXPECT_FALSE(EWIDSPRAWDZNRDOKREC("OPER", "  1", Month(2), "FV 0", found));  // deleted
    // The whole number has to match: "FV" only begins February's "FV 1" and is not a duplicate.
    EXPECT_FALSE(EWIDSPRAWDZNRDOKREC("OPER", "  1", Month(2), "FV", found));
}

}  // namespace
}  // namespace tvx::ledger::ui
