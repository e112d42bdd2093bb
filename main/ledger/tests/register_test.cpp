// Posting of sales and purchase documents: the worked examples, the
// summary-row and record-row lifecycles, and the invariants after each.
#include "register_fixture.h"

#include <algorithm>

#include "data/table_maintenance.h"

namespace tvx::ledger {
namespace {

using testing::ok;
using testing::RegisterFolder;
using testing::ymd;

// Checks the amount functions by themselves, with no folder or tables: entries and the posting
// state are plain local objects. SUMPOWS and SUMPOWD give sales VAT, SUMPOWZ gives purchase VAT by
// vehicle option, and SUMNETZ and SUMNETS turn the slots of an entry into the net to post. The
// order matters on the purchase side, because SUMNETZ reads the VAT that SUMPOWZ has put into the
// entry.
TEST(RegisterMath, WorkedExamplesToTheGrosz) {
    // Sales: net 100.00 at 23 %, gross 123.00 and 100.00 in the gross method.
    EXPECT_EQ(SUMPOWS("100.00"_dec, 23, 0, nullptr), "23.00"_dec);
    const NetVat g123 = SUMPOWD("123.00"_dec, 23, 0, nullptr);
    EXPECT_EQ(g123.net, "100.00"_dec);
    EXPECT_EQ(g123.vat, "23.00"_dec);
    // 100.00 / 1.23 = 81.3008, rounded to 81.30. The VAT is 18.70, so net and VAT still add up to
    // the gross.
    const NetVat g100 = SUMPOWD("100.00"_dec, 23, 0, nullptr);
    EXPECT_EQ(g100.net, "81.30"_dec);
    EXPECT_EQ(g100.vat, "18.70"_dec);
    // Changing only the description keeps the stored VAT, even at another rate.
    const Decimal stored_net = "100.00"_dec;
    EXPECT_EQ(SUMPOWS("100.00"_dec, 8, "22.00"_dec, &stored_net), "22.00"_dec);
    // The net passed differs from the stored one, so the old VAT of 22.00 is dropped and 8 % of
    // 200.00 is taken. In the call above the nets are equal, so 22.00 comes back although 8 %
    // would be 8.00.
    EXPECT_EQ(SUMPOWS("200.00"_dec, 8, "22.00"_dec, &stored_net), "16.00"_dec);

    // Purchases: rate A net 1000, sales kind "O", by vehicle option.
    PostingState s;
    // January, the month of the booking dates used below.
    s.MIESIAC = Month(1);
    struct Case {
        const char* option;
        const char* ks5v;
        const char* vat;
        const char* to_post;
    } cases[] = {
        {"P", "1", "115.00", "1115.00"}, {"7", "1", "115.00", "836.25"}, {"5", "1", "115.00", "557.50"},
        {"2", "1", "115.00", "223.00"},  {"P", "2", "115.00", "615.00"},  // PARAM_KS5V "2" halves the net too
        {" ", "1", "230.00", "1000.00"},
    };
    // Traced for 1000.00 at 23 %: the full VAT is 230.00, and the vehicle options halve it to
    // 115.00. With "1", "P" posts 1000.00 + 115.00, and "7", "5" and "2" post 75 %, 50 % and 20 %
    // of that 1115.00. With "2", "P" posts 500.00 + 115.00 = 615.00. The blank option keeps the
    // whole 230.00 as VAT and posts the net alone.
    for (const auto& c : cases) {
        KrejzEntry e;
        e.ZOPCJE = c.option;
        e.ZWART22 = "1000.00"_dec;
        // Must come before SUMNETZ, which adds the VAT held in the entry to the net.
        e.ZVAT22 = SUMPOWZ(e.ZWART22, 23, 0, nullptr, e.ZOPCJE);
        e.ZDATAS = ymd(2024, 1, 5);
        e.ZDATAKS = ymd(2024, 1, 5);
        EXPECT_EQ(e.ZVAT22, *Decimal::parse(c.vat)) << c.option;
        EXPECT_EQ(SUMNETZ(e, c.ks5v, nullptr, s), *Decimal::parse(c.to_post)) << c.option << c.ks5v;
    }
    // Sales kind "Z" with purchase kind "P" posts the VAT too; "S" posts nothing of the slot.
    KrejzEntry z;
    z.ZWART22 = "100.00"_dec;
    z.ZVAT22 = "23.00"_dec;
    // ZSP22 is left at its default here, so the 123.00 expected below also fixes how that default
    // behaves.
    z.ZZOM22 = "Z";
    z.ZDATAKS = ymd(2024, 1, 5);
    EXPECT_EQ(SUMNETZ(z, "1", nullptr, s), "123.00"_dec);
    z.ZSP22 = "S";
    EXPECT_EQ(SUMNETZ(z, "1", nullptr, s), "0.00"_dec);
    z.ZDATAKS = Date();
    EXPECT_EQ(SUMNETZ(z, "1", nullptr, s), "0.00"_dec);  // no booking date, nothing to post

    // A changed document whose amounts become zero posts zero.
    KrejzEntry gone;
    gone.ZDATAKS = ymd(2024, 1, 5);
    // The earlier net goes in by pointer. It must not leak into the result when the slots of the
    // entry are empty.
    const Decimal was = "500.00"_dec;
    EXPECT_EQ(SUMNETZ(gone, "1", &was, s), "0.00"_dec);
    KrejsEntry sale;
    // Marks the entry as a change of an existing document. The 500.00 in ZNETTO is then a leftover
    // of the earlier posting, and the slots, still empty, decide the result.
    sale.INS = false;
    sale.ZNETTO = "500.00"_dec;
    EXPECT_EQ(SUMNETS(sale, false).ZNETTO, "0.00"_dec);
    sale.ZWART07 = "80.00"_dec;
    EXPECT_EQ(SUMNETS(sale, false).ZNETTO, "80.00"_dec);
    // A split that adds up to the net is kept; one that does not is asked again.
    sale.ZWART07 = "2218.34"_dec;
    // 2000.00 + 218.34 = 2218.34, exactly the slot amount, so both parts survive. Once the slot
    // becomes 2300.00 the parts no longer add up: the whole amount goes to ZNETTO and ZNETTO2
    // falls to 0.
    sale.ZNETTO = "2000.00"_dec;
    sale.ZNETTO2 = "218.34"_dec;
    EXPECT_EQ(SUMNETS(sale, false).ZNETTO, "2000.00"_dec);
    EXPECT_EQ(SUMNETS(sale, false).ZNETTO2, "218.34"_dec);
    sale.ZWART07 = "2300.00"_dec;
    EXPECT_EQ(SUMNETS(sale, false).ZNETTO, "2300.00"_dec);
    EXPECT_EQ(SUMNETS(sale, false).ZNETTO2, "0.00"_dec);
    // The document type outweighs the amounts: the slot still holds 2300.00, yet the net becomes
    // 0.
    sale.ZRODZDOW = "FP";
    EXPECT_EQ(SUMNETS(sale, false).ZNETTO, "0.00"_dec);
    // A margin sale posts the margin gross less the VAT.
    KrejsEntry margin;
    margin.ZVATMARZA = "1230.00"_dec;
    margin.ZVAT22 = "30.00"_dec;
    EXPECT_EQ(SUMNETS(margin, false).ZNETTO, "1200.00"_dec);
}

// In the book, sales of a month share one ledger row per column, RS-7 or RS-8, instead of having a
// row each. The test follows such a row through adding, moving and deleting documents, and checks
// the invariants after each step.
TEST_F(RegisterFolder, SalesSummaryRowsFollowTheDocumentsOfColumns7And8) {
    RegisterBooks& b = sales();
    ASSERT_TRUE(ok(KREJS_KSIEGUJ(b, sale("FV/1", "100.00"_dec, "7"))));
    // Posting leaves the register table on the document it wrote. The record number is kept
    // because the next posting moves that position.
    const uint32_t first = b.doc().recno();
    auto rs7 = ledger_rows("OPER", " 1", "RS-7");
    ASSERT_EQ(rs7.size(), 1u);
    positioned(table("OPER"), rs7[0]);
    // The summary row is dated with the last day of the month, here 31 January, not with the day
    // of the sale.
    EXPECT_EQ(table("OPER").text("DZIEN"), "31");
    EXPECT_EQ(table("OPER").text("TRESC"), "SUMA Z REJESTRU SPRZEDAZY");
    EXPECT_EQ(table("OPER").number("WYR_TOW"), "100.00"_dec);
    EXPECT_EQ(table("OPER").number("LP"), Decimal(1));
    expect_invariants();

    ASSERT_TRUE(ok(KREJS_KSIEGUJ(b, sale("FV/2", "50.00"_dec, "8", 12))));
    expect_invariants();

    // Moving the first document to column 8 moves its amount from RS-7 to RS-8.
    positioned(b.doc(), first);
    // An entry read back from the register is posted as a change of that same document, so the
    // table must stand on the right record first.
    KrejsEntry moved = KREJS_WCZYTAJ(b.doc(), b.state());
    moved.ZKOLUMNA = "8";
    ASSERT_TRUE(ok(KREJS_KSIEGUJ(b, moved)));
    positioned(table("OPER"), rs7[0]);
    // The row stays at 0.00 after its last document leaves. It is not removed.
    EXPECT_EQ(table("OPER").number("WYR_TOW"), "0.00"_dec);
    expect_invariants();
    // Both documents are now in column 8: 100.00 moved over plus 50.00 already there.
    EXPECT_EQ(total(" 1", "USLUGI"), "150.00"_dec);

    // Deleting every document leaves the summary rows with 0.
    positioned(b.doc(), first);
    ASSERT_TRUE(ok(KREJS_USUN(b)));
    // FV/1 has just been deleted, so one document is left for the month to delete. A failed call
    // shows up as -1 rather than as a count.
    ASSERT_EQ(KREJS_USUNMIESIAC(b).value_or(-1), 1);
    expect_invariants();
    EXPECT_EQ(ledger_rows("OPER", " 1", "RS-7").size(), 1u);
    // POZYCJE counts ledger rows, not documents: the empty RS-7 and RS-8 rows still make 2.
    EXPECT_EQ(total(" 1", "POZYCJE"), Decimal(2));
}

// A sale is linked to a row of the descriptions table by its text, and its net is taken off STAN
// there. One description is the beginning of the other, so a loose match would change the wrong
// row.
TEST_F(RegisterFolder, RegistersMatchDescriptionsByTheLedgersRule) {
    RegisterBooks& b = sales();
    const std::string long40 = "SPRZEDAŻ USŁUG DORADCZYCH I SZKOLENIOWYCH";
    dbf::Table& tr = b.descriptions();
    for (const std::string& text : {std::string("SPRZEDAŻ"), long40}) {
        // The append lock is taken before the blank record is added, and the record is flushed
        // before the locks are released.
        ASSERT_TRUE(tr.lock_append());
        ASSERT_TRUE(tr.append_blank().ok());
        ASSERT_TRUE(tr.put("DEL", Value("+")).ok());
        ASSERT_TRUE(tr.put("FIRMA", Value("  1")).ok());
        ASSERT_TRUE(tr.put("TRESC", Value(text)).ok());
        ASSERT_TRUE(tr.flush().ok());
        tr.unlock_all();
    }
    // Looks up STAN by description. The key joins the "+" mark, the three-character company and
    // the text padded to 512, so the short description cannot be found in place of the longer one
    // that starts with it. -1 stands for not found and is not among the expected values.
    auto stan = [&](const std::string& text) {
        EXPECT_TRUE(tr.set_order("tresc").ok());
        EXPECT_TRUE(tr.seek("+  1" + PADR(text, 512)).ok());
        return tr.found() ? tr.number("STAN") : Decimal(-1);
    };
    // "SPRZEDAŻ" is only the beginning of the long one: each keeps its own.
    KrejsEntry e = sale("FV/1", "100.00"_dec, "7");
    // The entry carries the first 30 characters of the long text, and that is still enough to find
    // the long description.
    e.ZTRESC = LEFT(long40, 30);
    ASSERT_TRUE(ok(KREJS_KSIEGUJ(b, e)));
    const uint32_t r = b.doc().recno();
    EXPECT_EQ(stan(long40), "-100.00"_dec);
    EXPECT_EQ(stan("SPRZEDAŻ"), Decimal(0));
    positioned(b.doc(), r);
    KrejsEntry changed = KREJS_WCZYTAJ(b.doc(), b.state());
    changed.ZNETTO = "60.00"_dec;
    ASSERT_TRUE(ok(KREJS_KSIEGUJ(b, changed)));
    // The change gives back the old 100.00 before taking off 60.00. Without that step STAN would
    // be -160.00.
    EXPECT_EQ(stan(long40), "-60.00"_dec);
    positioned(b.doc(), r);
    ASSERT_TRUE(ok(KREJS_USUN(b)));
    EXPECT_EQ(stan(long40), Decimal(0));
    // A mere beginning of a description names none.
    KrejsEntry other = sale("FV/2", "10.00"_dec, "7");
    // Unlike the text cut at 30, this short piece matches neither description, so both balances
    // must stay at 0.
    other.ZTRESC = "SPRZED";
    ASSERT_TRUE(ok(KREJS_KSIEGUJ(b, other)));
    EXPECT_EQ(stan("SPRZEDAŻ"), Decimal(0));
    EXPECT_EQ(stan(long40), Decimal(0));
    expect_invariants();
}

// Deleting a sale subtracts its net from the summary row. If that row is missing, the subtraction
// must not create a row with -100.00.
TEST_F(RegisterFolder, RemovingFromAMissingSummaryRowMakesNoNegativeRow) {
    RegisterBooks& b = sales();
    ASSERT_TRUE(ok(KREJS_KSIEGUJ(b, sale("FV/1", "100.00"_dec, "7"))));
    const uint32_t doc = b.doc().recno();
    // The row is gone from the ledger (removed there while its sum was 0, say).
    const auto rs7 = ledger_rows("OPER", " 1", "RS-7");
    ASSERT_EQ(rs7.size(), 1u);
    ASSERT_TRUE(ok(b.remove_row(rs7[0])));
    TotalsChange gone;
    // The month totals are lowered by hand to agree with the row taken out above: 100.00 less in
    // WYR_TOW and one position fewer.
    gone.fields[Month(1)]["WYR_TOW"] = "-100.00"_dec;
    gone.positions[Month(1)] = -1;
    ASSERT_TRUE(ok(b.apply(gone)));

    positioned(b.doc(), doc);
    ASSERT_TRUE(ok(KREJS_USUN(b)));
    EXPECT_TRUE(ledger_rows("OPER", " 1", "RS-7").empty());
    expect_totals_match_rows(false);

    // A change that still posts into column 7 makes the row with the new amount only.
    ASSERT_TRUE(ok(KREJS_KSIEGUJ(b, sale("FV/2", "40.00"_dec, "7"))));
    const auto made = ledger_rows("OPER", " 1", "RS-7");
    ASSERT_EQ(made.size(), 1u);
    positioned(table("OPER"), made[0]);
    // The new row starts from the new document alone: 40.00, with nothing carried over from the
    // deleted 100.00.
    EXPECT_EQ(table("OPER").number("WYR_TOW"), "40.00"_dec);
    expect_invariants();
}

// For a flat-rate company a sale goes to the EWID table, one row per document numbered "RS-" plus
// the document number, with no shared summary row. The row disappears when the amount becomes 0
// and returns when an amount is entered again.
TEST_F(RegisterFolder, FlatRateSalesGetOneRecordRowEach) {
    RegisterBooks& b = sales(true);
    KrejsEntry e = sale("R/1", "1000.00"_dec, "8");
    e.ZNETTO2 = "200.00"_dec;
    // Two columns of one sale land in one row: 1000.00 from column 8 in USLUGI and 200.00 from
    // column 5 in RY20.
    e.ZKOLUMNA2 = "5";
    ASSERT_TRUE(ok(KREJS_KSIEGUJ(b, e)));
    const uint32_t doc = b.doc().recno();
    auto rows = ledger_rows("EWID", " 1", "RS-R/1");
    ASSERT_EQ(rows.size(), 1u);
    dbf::Table& ewid = table("EWID");
    positioned(ewid, rows[0]);
    EXPECT_EQ(ewid.number("USLUGI"), "1000.00"_dec);
    EXPECT_EQ(ewid.number("RY20"), "200.00"_dec);
    // The record row holds the register record number of its sale, which ties the two together.
    EXPECT_EQ(ewid.number("REJZID"), Decimal(static_cast<long long>(doc)));
    EXPECT_EQ(ewid.date("DATAPRZY"), ymd(2024, 1, 10));
    EXPECT_EQ(ewid.text("ZAPLATA"), "1");
    expect_invariants(true);

    // A second document with no record column posts no row.
    ASSERT_TRUE(ok(KREJS_KSIEGUJ(b, sale("R/2", "10.00"_dec, "00"))));
    EXPECT_TRUE(ledger_rows("EWID", " 1", "RS-R/2").empty());
    expect_invariants(true);

    // Changing the amount to 0 removes the record row.
    positioned(b.doc(), doc);
    KrejsEntry zero = KREJS_WCZYTAJ(b.doc(), b.state());
    zero.ZWART22 = Decimal(0);
    zero.ZVAT22 = Decimal(0);
    // The net is recomputed from the emptied slots. The flag true selects the flat-rate case.
    zero.ZNETTO = SUMNETS(zero, true).ZNETTO;
    EXPECT_EQ(zero.ZNETTO, Decimal(0));
    ASSERT_TRUE(ok(KREJS_KSIEGUJ(b, zero)));
    EXPECT_TRUE(ledger_rows("EWID", " 1", "RS-R/1").empty());
    expect_invariants(true);
    EXPECT_EQ(total(" 1", "POZYCJE"), Decimal(0));

    // Back to an amount: the row comes again; deletion removes it.
    positioned(b.doc(), doc);
    KrejsEntry again = KREJS_WCZYTAJ(b.doc(), b.state());
    again.ZWART22 = "300.00"_dec;
    again.ZNETTO = "300.00"_dec;
    again.ZKOLUMNA = "13";
    ASSERT_TRUE(ok(KREJS_KSIEGUJ(b, again)));
    ASSERT_EQ(ledger_rows("EWID", " 1", "RS-R/1").size(), 1u);
    expect_invariants(true);
    // No repositioning is needed: the posting just above left the register on this document, and
    // KREJS_USUN deletes the current one.
    ASSERT_TRUE(ok(KREJS_USUN(b)));
    EXPECT_TRUE(ledger_rows("EWID", " 1", "RS-R/1").empty());
    expect_invariants(true);
}

TEST_F(RegisterFolder, TypeFpPostsNothingButStaysInTheRegister) {
    RegisterBooks& b = sales();
    KrejsEntry e = sale("FP/1", "100.00"_dec, "7");
    e.ZRODZDOW = "FP";
    ASSERT_TRUE(ok(KREJS_KSIEGUJ(b, e)));
    EXPECT_EQ(b.doc().text("NUMER"), "FP/1");
    // The entry was made for 100.00, but the posting itself stores 0, so the document keeps its
    // number in the register and adds nothing to the ledger.
    EXPECT_EQ(b.doc().number("NETTO"), Decimal(0));
    EXPECT_TRUE(ledger_rows("OPER", " 1", "RS-7").empty());
    expect_invariants();
}

// A purchase belongs to one month in the register and may be booked in another. Totals and the RZ
// row follow the booking date, so changing that date has to take the amount out of the old month
// and put it into the new one.
TEST_F(RegisterFolder, PurchaseBookedInTheNextMonthPostsThereAndMovesBack) {
    RegisterBooks& b = purchases();
    KrejzEntry e = purchase("Z/1", "1000.00"_dec, "10", ymd(2024, 2, 3));
    e.ZOPCJE = "P";
    // VAT first, then net: half of 230.00 is 115.00, and SUMNETZ adds it to 1000.00 to give
    // 1115.00.
    e.ZVAT22 = SUMPOWZ(e.ZWART22, 23, 0, nullptr, e.ZOPCJE);
    e.ZNETTO = SUMNETZ(e, "1", nullptr, b.state());
    ASSERT_EQ(e.ZNETTO, "1115.00"_dec);
    ASSERT_TRUE(ok(KREJZ_KSIEGUJ(b, e)));
    const uint32_t doc = b.doc().recno();
    // The register month stays January although the ledger row is in February.
    EXPECT_EQ(b.doc().text("MC"), " 1");
    EXPECT_EQ(total(" 2", "ZAKUP"), "1115.00"_dec);
    EXPECT_EQ(total(" 1", "ZAKUP"), Decimal(0));
    auto rz = ledger_rows("OPER", " 2", "RZ-Z/1");
    ASSERT_EQ(rz.size(), 1u);
    positioned(table("OPER"), rz[0]);
    // The day comes from the booking date, 3 February, and is padded to two characters with a
    // leading space.
    EXPECT_EQ(table("OPER").text("DZIEN"), " 3");
    EXPECT_EQ(table("OPER").number("ZAKUP"), "1115.00"_dec);
    expect_invariants();

    // Booked back into January: the totals and the row move with it.
    positioned(b.doc(), doc);
    KrejzEntry back = KREJZ_WCZYTAJ(b.doc(), b.state());
    back.ZDATAKS = ymd(2024, 1, 20);
    ASSERT_TRUE(ok(KREJZ_KSIEGUJ(b, back)));
    EXPECT_EQ(total(" 2", "ZAKUP"), Decimal(0));
    EXPECT_EQ(total(" 1", "ZAKUP"), "1115.00"_dec);
    EXPECT_TRUE(ledger_rows("OPER", " 2", "RZ-Z/1").empty());
    EXPECT_EQ(ledger_rows("OPER", " 1", "RZ-Z/1").size(), 1u);
    expect_invariants();

    // A booking date of another year empties the posting.
    positioned(b.doc(), doc);
    KrejzEntry other = KREJZ_WCZYTAJ(b.doc(), b.state());
    other.ZDATAKS = ymd(2025, 1, 2);
    ASSERT_TRUE(ok(KREJZ_KSIEGUJ(b, other)));
    // The document itself survives: its net is set to 0 and its booking date is cleared, and with
    // them the ledger row and its position go.
    EXPECT_EQ(b.doc().number("NETTO"), Decimal(0));
    EXPECT_TRUE(b.doc().date("DATAKS").empty());
    EXPECT_TRUE(ledger_rows("OPER", " 1", "RZ-Z/1").empty());
    EXPECT_EQ(total(" 1", "POZYCJE"), Decimal(0));
    expect_invariants();
}

// Follows purchase columns 13, 15 and 16 into the fields of the row and the totals, then checks
// that removing a row renumbers the one behind it.
TEST_F(RegisterFolder, PurchaseColumnsReachTheRowAndTheTotals) {
    RegisterBooks& b = purchases();
    KrejzEntry e = purchase("Z/13", "150.00"_dec, "13", ymd(2024, 1, 9));
    e.ZNETTO = "100.00"_dec;
    e.ZNETTO2 = "50.00"_dec;
    e.ZKOLUMNA2 = "16";
    e.ZK16OPIS = "BADANIA";
    ASSERT_TRUE(ok(KREJZ_KSIEGUJ(b, e)));
    auto rz = ledger_rows("OPER", " 1", "RZ-Z/13");
    ASSERT_EQ(rz.size(), 1u);
    dbf::Table& o = table("OPER");
    positioned(o, rz[0]);
    // WYDATKI takes both parts, 100.00 + 50.00, while K16WART repeats the 50.00 of column 16 by
    // itself.
    EXPECT_EQ(o.number("WYDATKI"), "150.00"_dec);
    EXPECT_EQ(o.number("K16WART"), "50.00"_dec);
    EXPECT_EQ(o.text("K16OPIS"), "BADANIA");
    // Column 15 reaches PUSTA of the row and of the month totals.
    ASSERT_TRUE(ok(KREJZ_KSIEGUJ(b, purchase("Z/15", "70.00"_dec, "15", ymd(2024, 1, 9)))));
    EXPECT_EQ(total(" 1", "PUSTA"), "70.00"_dec);
    expect_invariants();
    // Ordinals run through the rows of the day in number order.
    positioned(o, ledger_rows("OPER", " 1", "RZ-Z/15")[0]);
    // Z/13 and Z/15 fall on the same day, so the document number decides the order and Z/15 comes
    // second.
    EXPECT_EQ(o.number("LP"), Decimal(2));

    // Changing an amount to 0 removes the row and lowers POZYCJE.
    positioned(b.doc(), positioned(b.doc(), 1));
    // Record 1 is Z/13, the first document posted here.
    KrejzEntry zero = KREJZ_WCZYTAJ(b.doc(), b.state());
    zero.ZNETTO = Decimal(0);
    zero.ZNETTO2 = Decimal(0);
    ASSERT_TRUE(ok(KREJZ_KSIEGUJ(b, zero)));
    EXPECT_TRUE(ledger_rows("OPER", " 1", "RZ-Z/13").empty());
    EXPECT_EQ(total(" 1", "POZYCJE"), Decimal(1));
    positioned(o, ledger_rows("OPER", " 1", "RZ-Z/15")[0]);
    // With Z/13 gone, Z/15 moves up from ordinal 2 to 1.
    EXPECT_EQ(o.number("LP"), Decimal(1));
    expect_invariants();
}

TEST_F(RegisterFolder, APurchaseWhoseAmountsCancelOutKeepsItsOneRow) {
    RegisterBooks& b = purchases();
    KrejzEntry e = purchase("Z/0", "100.00"_dec, "10", ymd(2024, 1, 9));
    e.ZNETTO2 = "-100.00"_dec;
    e.ZKOLUMNA2 = "11";
    ASSERT_TRUE(ok(KREJZ_KSIEGUJ(b, e)));
    const uint32_t doc = b.doc().recno();
    ASSERT_EQ(ledger_rows("OPER", " 1", "RZ-Z/0").size(), 1u);
    expect_invariants();
    positioned(b.doc(), doc);
    KrejzEntry changed = KREJZ_WCZYTAJ(b.doc(), b.state());
    // The sum goes from 0 to 20.00. The existing row must be updated, so the count stays at one.
    changed.ZNETTO = "120.00"_dec;
    changed.ZNETTO2 = "-100.00"_dec;
    ASSERT_TRUE(ok(KREJZ_KSIEGUJ(b, changed)));
    EXPECT_EQ(ledger_rows("OPER", " 1", "RZ-Z/0").size(), 1u);
    expect_invariants();
    positioned(b.doc(), doc);
    ASSERT_TRUE(ok(KREJZ_USUN(b)));
    EXPECT_TRUE(ledger_rows("OPER", " 1", "RZ-Z/0").empty());
    EXPECT_EQ(total(" 1", "POZYCJE"), Decimal(0));
    expect_invariants();
}

// The closed-month check looks at the booking date of a purchase as well as at the working month.
// A refused posting must leave the register as it was.
TEST_F(RegisterFolder, ABookingMonthThatIsClosedRefusesThePosting) {
    RegisterBooks& b = purchases();
    // March is closed; the screen shows February.
    ASSERT_TRUE(ok(b.lock_months({Month(3)})));  // makes the month's row
    dbf::Table& totals = table("SUMA_MC");
    // Finds the totals row of March and sets its ZAMEK flag, which closes the month.
    for (uint32_t r = 1; r <= totals.reccount(); ++r) {
        ASSERT_TRUE(totals.go_to(r).ok());
        if (totals.text("MC") == " 3") {
            ASSERT_TRUE(ok(b.write_fields(totals, r, Fields{{"ZAMEK", true}})));
        }
    }
    // The working month stays open, so the refusal that follows can come only from the March
    // booking date.
    set_month(" 2");
    auto st = KREJZ_KSIEGUJ(b, purchase("Z/3", "10.00"_dec, "10", ymd(2024, 3, 1)));
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().code, kErrClosedMonth);
    EXPECT_NE(st.error().message.find("Marzec"), std::string::npos) << st.error().message;
    EXPECT_EQ(st.error().message, " Miesiąc księgowania Marzec jest zamknięty - dokument nie został zapisany ");
    // The refusal comes before a record is appended, so the register is still empty.
    EXPECT_EQ(b.doc().reccount(), 0u);
    // A document booked in February posts; moving it into March is refused.
    ASSERT_TRUE(ok(KREJZ_KSIEGUJ(b, purchase("Z/2", "10.00"_dec, "10", ymd(2024, 2, 1)))));
    // The table still stands on Z/2, just posted, so this reads that document back as a change.
    KrejzEntry later = KREJZ_WCZYTAJ(b.doc(), b.state());
    later.ZDATAKS = ymd(2024, 3, 2);
    EXPECT_EQ(KREJZ_KSIEGUJ(b, later).error().code, kErrClosedMonth);
    expect_invariants();
    // The working month closed refuses sales too.
    RegisterBooks& s = sales();
    s.state().MIESIAC = Month(3);
    EXPECT_EQ(KREJS_KSIEGUJ(s, sale("FV/3", "1.00"_dec, "7")).error().code, kErrClosedMonth);
}

// With the settlement flag "T", posting also writes to the ROZR table. The test posts a part-paid
// purchase, pays it in full, deletes it, then posts a part-paid sale; the invariants are checked
// at each stage.
TEST_F(RegisterFolder, SettlementsFollowTheDocuments) {
    RegisterBooks& z = purchases();
    KrejzEntry e = purchase("Z/R", "100.00"_dec, "10", ymd(2024, 1, 9));
    e.ZROZRZAPZ = "T";
    e.ZZAP_WART = "50.00"_dec;
    e.ZZAP_DAT = ymd(2024, 1, 23);
    e.ZZAP_TER = 14;
    ASSERT_TRUE(ok(KREJZ_KSIEGUJ(z, e)));
    const uint32_t doc = z.doc().recno();
    expect_invariants();
    dbf::Table& rozr = table("ROZR");
    // Guards the loop: without it the test would pass even if no FZ row had been written.
    bool seen_fz = false;
    for (uint32_t r = 1; r <= rozr.reccount(); ++r) {
        ASSERT_TRUE(rozr.go_to(r).ok());
        if (rozr.text("RODZDOK") != "FZ") continue;
        seen_fz = true;
        // The settlement is for the gross amount: 100.00 net plus 23.00 VAT.
        EXPECT_EQ(rozr.number("KWOTA"), "123.00"_dec);
        EXPECT_EQ(rozr.number("KWOTAVAT"), "23.00"_dec);
        EXPECT_EQ(rozr.number("ZAKUP"), "123.00"_dec);
        EXPECT_EQ(rozr.text("WYR"), "2024-Z/R");
        EXPECT_EQ(rozr.date("DATADOK"), ymd(2024, 1, 10));  // the purchase date
    }
    EXPECT_TRUE(seen_fz);
    positioned(z.doc(), doc);
    KrejzEntry paid = KREJZ_WCZYTAJ(z.doc(), z.state());
    // Raises the paid amount from 50.00 to the full gross of 123.00.
    paid.ZZAP_WART = "123.00"_dec;
    ASSERT_TRUE(ok(KREJZ_KSIEGUJ(z, paid)));
    expect_invariants();
    positioned(z.doc(), doc);
    ASSERT_TRUE(ok(KREJZ_USUN(z)));
    expect_invariants();

    RegisterBooks& s = sales();
    KrejsEntry f = sale("FV/R", "100.00"_dec, "7");
    f.ZROZRZAPS = "T";
    f.ZZAP_WART = "30.00"_dec;
    ASSERT_TRUE(ok(KREJS_KSIEGUJ(s, f)));
    expect_invariants();
}

// A value too long or too large for its field must be refused as a whole, not cut to fit.
TEST_F(RegisterFolder, ValuesThatDoNotFitTheirFieldsAreRefusedWholly) {
    RegisterBooks& s = sales();
    KrejsEntry e = sale("FV/1", "1.00"_dec, "7");
    // 37 characters are refused, while the 28 of the second list are accepted.
    e.ZPROCEDUR = "WSTO_EE,IED,TP,TT_WNT,TT_D,MR_T,MR_UZ";
    auto st = KREJS_KSIEGUJ(s, e);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().code, kErrTooLong);
    EXPECT_EQ(s.doc().reccount(), 0u);
    e.ZPROCEDUR = "B_SPV_DOSTAWA,B_MPV_PROWIZJA";
    EXPECT_TRUE(ok(KREJS_KSIEGUJ(s, e)));
    KrejsEntry big = sale("FV/2", "100000000.00"_dec, "7");
    // An amount out of range gives a different code from a text that is too long.
    EXPECT_EQ(KREJS_KSIEGUJ(s, big).error().code, kErrEntry);

    RegisterBooks& z = purchases();
    // The ledger number is "RZ-" plus the document number. 98 characters would make 101 and are
    // refused; 97 make exactly 100 and fit.
    const std::string long_number(98, 'N');
    EXPECT_EQ(KREJZ_KSIEGUJ(z, purchase(long_number.c_str(), "1.00"_dec, "10", ymd(2024, 1, 2))).error().code,
              kErrTooLong);
    const std::string fits(97, 'N');
    ASSERT_TRUE(ok(KREJZ_KSIEGUJ(z, purchase(fits.c_str(), "1.00"_dec, "10", ymd(2024, 1, 2)))));
    EXPECT_EQ(ledger_rows("OPER", " 1", "RZ-" + fits).size(), 1u);
    expect_invariants();
}

// Forces a failure late in a posting and checks that the register record and the totals are as
// they were after the first document.
TEST_F(RegisterFolder, APostingThatFailsPartWayLeavesNothing) {
    // The ledger ordinal field ends at 99999: the second row cannot be numbered.
    RegisterBooks& z = purchases();
    z.state().LICZBA = 99999;
    ASSERT_TRUE(ok(KREJZ_KSIEGUJ(z, purchase("Z/1", "10.00"_dec, "10", ymd(2024, 1, 2)))));
    KrejzEntry second = purchase("Z/2", "20.00"_dec, "10", ymd(2024, 1, 3));
    second.ZROZRZAPZ = "T";
    EXPECT_FALSE(KREJZ_KSIEGUJ(z, second).ok());
    int live = 0;
    // Counts live records rather than the table size, so a record that was appended and then
    // deleted again does not count.
    each_live(table("REJZ"), [&](uint32_t) { ++live; });
    EXPECT_EQ(live, 1);
    // 10.00 from the first purchase; the 20.00 of the failed one must not have reached the totals.
    EXPECT_EQ(total(" 1", "ZAKUP"), "10.00"_dec);
    expect_invariants();
}

TEST_F(RegisterFolder, Ift2MarkingReachesTheLedgerRow) {
    RegisterBooks& z = purchases();
    ASSERT_TRUE(ok(KREJZ_KSIEGUJ(z, purchase("Z/I", "100.00"_dec, "13", ymd(2024, 1, 2)))));
    // Works on the current document, the one just posted, and passes the marking on to its RZ row
    // in the ledger.
    ASSERT_TRUE(ok(KREJZIFT2_ZAPISZ(z, "T", "5", Decimal(100))));
    // The section is stored right-aligned in three characters.
    EXPECT_EQ(z.doc().text("IFT2SEK"), "  5");
    positioned(table("OPER"), ledger_rows("OPER", " 1", "RZ-Z/I")[0]);
    EXPECT_EQ(table("OPER").text("IFT2"), "T");
    EXPECT_EQ(table("OPER").number("IFT2KWOT"), Decimal(100));
}

// Numbers with prefixes used by the ledger's own rows are refused, since a document named that way
// could be confused with them. The result is the message to show, and an empty text means the
// number is allowed. Sales and purchases word the same prefix differently.
TEST(RegisterNumbers, ReservedNumbersAreRefusedWithTheirMessages) {
    EXPECT_EQ(sales_number_refusal("RS-7"), " Symbol zastrzeżony dla sumy z rejestru sprzedaży z kolumny 7 ");
    EXPECT_EQ(sales_number_refusal("RZ-1"), " Symbol zastrzeżony dla dokumentów z rejestrów ");
    EXPECT_EQ(sales_number_refusal("REM-P"), " Symbol zastrzeżony dla remanentu początkowego ");
    EXPECT_EQ(sales_number_refusal("KF-1"), " Symbol dowodu (KF-) jest zastrzeżony dla faktur VAT korygujących ");
    EXPECT_EQ(sales_number_refusal("FV/1"), "");
    EXPECT_EQ(purchase_number_refusal("RS-1"), " Symbol zastrzeżony dla sum z rejestru sprzedaży ");
    EXPECT_EQ(purchase_number_refusal("RZ-1"), " Symbol zastrzeżony dla dokumentów z rejestru zakupu ");
    // Leading spaces are skipped and the number must then begin with "F-", so "FV-12" does not
    // qualify.
    EXPECT_TRUE(invoice_number("  F-12"));
    EXPECT_FALSE(invoice_number("FV-12"));
}

}  // namespace
}  // namespace tvx::ledger

#include "ledger/firma_konwertuj.h"

namespace tvx::ledger {
namespace {

using testing::ok;
using testing::RegisterFolder;
using testing::ymd;

// Adds a company table to the register folder. Conversions work on the files of that folder, so
// companies are written there directly and later addressed by record number, which follows the
// order of the add_company calls.
class Conversion : public RegisterFolder {
protected:
    // A company row (the first of the folder) with the given flags.
    void add_company(const char* symbol, const char* ryczalt, const char* vat = "T", const char* form = "7 ") {
        auto path = m_dir / "firma.dbf";
        // The table is created on the first call; later calls append to it, which gives the
        // companies records 1, 2, 3.
        if (!std::filesystem::exists(path)) {
            ASSERT_TRUE(data::DBFUTWORZTABELE("firma", path).ok());
        }
        auto t = dbf::Table::open(path, {dbf::Share::Exclusive, dbf::Access::ReadWrite});
        ASSERT_TRUE(t.ok());
        ASSERT_TRUE((*t)->append_blank().ok());
        for (auto [f, v] : {std::pair<const char*, Value>{"DEL", "+"},
                            {"SYMBOL", symbol},
                            {"RYCZALT", ryczalt},
                            {"VAT", vat},
                            {"VATFORDR", form},
                            {"LICZBA", 1}})
            ASSERT_TRUE((*t)->put(f, v).ok());
        // Opened exclusively, so it has to be closed again before the conversion can use it.
        ASSERT_TRUE((*t)->close().ok());
    }
};

// Checks what is proposed for three companies and what is refused when the plan is edited. A
// proposal already fails for a company that does not pay VAT, while symbol and column are tested
// afterwards by FIRMA_KONWERTUJ_SPRAWDZ.
TEST_F(Conversion, ProposalsAndRefusals) {
    add_company("ABCDEFGHIJ", "N");
    add_company("NOVAT", "N", "N");
    add_company("ABCK", "T");
    auto p = FIRMA_KONWERTUJ_PROPOZYCJA(m_dir, 1);
    ASSERT_TRUE(ok(p));
    // The symbol already fills ten characters, so its last one is replaced by K. The shorter
    // "ABCK" below gets a K added and becomes "ABCKK".
    EXPECT_EQ(p->plan.symbol, "ABCDEFGHIK");
    EXPECT_EQ(p->plan.column, "5");
    EXPECT_EQ(p->title, "Konwersja ZASADY OGÓLNE -> RYCZAŁT");
    EXPECT_EQ(FIRMA_KONWERTUJ_PROPOZYCJA(m_dir, 2).error().message, "Konwersja jest możliwa tylko dla płatników VAT");
    auto q = FIRMA_KONWERTUJ_PROPOZYCJA(m_dir, 3);
    ASSERT_TRUE(ok(q));
    EXPECT_EQ(q->plan.symbol, "ABCKK");
    // The default column depends on the direction: 7 when going to the book, 5 when going to flat
    // rate.
    EXPECT_EQ(q->plan.column, "7");
    q->plan.symbol = "NOVAT";
    EXPECT_EQ(FIRMA_KONWERTUJ_SPRAWDZ(m_dir, *q), "Taki symbol już istnieje");
    // A free symbol is needed here, otherwise the duplicate message would come back before the
    // column is looked at.
    q->plan.symbol = "NEW";
    q->plan.column = "9";
    EXPECT_EQ(FIRMA_KONWERTUJ_SPRAWDZ(m_dir, *q), "Domyślna kolumna księgi: 7 lub 8");
}

// Conversion adds a second company and posts its documents anew under the other tax form, leaving
// the documents of the first in place.
TEST_F(Conversion, ABookCompanyBecomesAFlatRateCopyWhoseSalesGetRecordRows) {
    add_company("ABC", "N");
    {
        RegisterBooks& s = sales();
        KrejsEntry a = sale("FV/1", "1000.00"_dec, "7");
        a.ZNETTO = "800.00"_dec;
        a.ZNETTO2 = "200.00"_dec;
        a.ZKOLUMNA2 = "8";
        ASSERT_TRUE(ok(KREJS_KSIEGUJ(s, a)));
        s.state().MIESIAC = Month(2);
        ASSERT_TRUE(ok(KREJS_KSIEGUJ(s, sale("FV/2", "50.00"_dec, "8"))));
        RegisterBooks& z = purchases();
        ASSERT_TRUE(ok(KREJZ_KSIEGUJ(z, purchase("Z/1", "300.00"_dec, "10", ymd(2024, 1, 10)))));
    }
    // The books and the workspace are released before the conversion opens the same files. The
    // references taken in the block above must not be used after this.
    m_sales.reset();
    m_purchases.reset();
    m_ws.close_all();

    auto p = FIRMA_KONWERTUJ_PROPOZYCJA(m_dir, 1);
    ASSERT_TRUE(ok(p));
    // Replaces the proposed column 5, so the copied sales are expected in USLUGI.
    p->plan.column = "8";
    std::vector<std::string> lines;
    auto key = FIRMA_KONWERTUJ_WYKONAJ(m_dir, 1, *p, "2024", [&](std::string_view l) { lines.emplace_back(l); });
    ASSERT_TRUE(ok(key));
    // The key is the number of the new company, right-aligned in three characters; the converted
    // one is "  1".
    EXPECT_EQ(*key, "  2");
    EXPECT_EQ(lines.front(), "Krok 1 z 6: pobieranie danych firmy");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Zapisano 2 z 2      "), lines.end());

    // The copy: flat-rate, each sale one record row with the whole net in column 8.
    PostingState s = state(true);
    // The state is made for the first company, so it has to be pointed at the copy before the
    // books are opened.
    s.IDENT_FIR = "  2";
    auto books = RegisterBooks::OPENOPER(m_ws, m_dir, "REJS", s);
    ASSERT_TRUE(ok(books));
    dbf::Table& ewid = table("EWID");
    int rows = 0;
    Decimal uslugi;
    for (uint32_t r = 1; r <= ewid.reccount(); ++r) {
        ASSERT_TRUE(ewid.go_to(r).ok());
        // Both companies share the table, so rows are filtered by company.
        if (ewid.deleted() || ewid.text("FIRMA") != "  2") continue;
        ++rows;
        uslugi += ewid.number("USLUGI");
    }
    EXPECT_EQ(rows, 2);
    // 1000.00 + 50.00: the 800.00 / 200.00 split of FV/1 is not carried over, and its whole net
    // goes into the chosen column.
    EXPECT_EQ(uslugi, "1050.00"_dec);
    // The converted company keeps its ledger rows.
    dbf::Table& rejs = table("REJS");
    int old_rows = 0;
    for (uint32_t r = 1; r <= rejs.reccount(); ++r) {
        ASSERT_TRUE(rejs.go_to(r).ok());
        // "+" in DEL marks a document that is still in use.
        if (rejs.text("FIRMA") == "  1" && rejs.text("DEL") == "+") ++old_rows;
    }
    EXPECT_EQ(old_rows, 2);
}

// The opposite direction. A flat-rate purchase has no column, booking date or posted net, so the
// conversion has to work these out from the net slots and the register day to make an RZ row.
TEST_F(Conversion, AFlatRateCompanyBecomesABookCopyWhosePurchasesGetRzRows) {
    add_company("RYCZ", "T");
    {
        RegisterBooks& z = purchases(true);
        KrejzEntry e = purchase("Z/9", "120.00"_dec, "", Date(), 7);
        // Nothing is posted for the purchase at this stage; its 120.00 stays in the net slots,
        // from where the conversion takes it.
        e.ZNETTO = Decimal(0);
        ASSERT_TRUE(ok(KREJZ_KSIEGUJ(z, e)));
    }
    m_purchases.reset();
    m_ws.close_all();
    auto p = FIRMA_KONWERTUJ_PROPOZYCJA(m_dir, 1);
    ASSERT_TRUE(ok(p));
    ASSERT_TRUE(ok(FIRMA_KONWERTUJ_WYKONAJ(m_dir, 1, *p, "2024")));
    PostingState s = state(false);
    s.IDENT_FIR = "  2";
    auto books = RegisterBooks::OPENOPER(m_ws, m_dir, "REJZ", s);
    ASSERT_TRUE(ok(books));
    dbf::Table& oper = table("OPER");
    bool found = false;
    for (uint32_t r = 1; r <= oper.reccount(); ++r) {
        ASSERT_TRUE(oper.go_to(r).ok());
        if (oper.deleted() || oper.text("NUMER") != "RZ-Z/9") continue;
        // Without this flag the test would pass even if the RZ row were missing.
        found = true;
        EXPECT_EQ(oper.text("FIRMA"), "  2");
        EXPECT_EQ(oper.number("ZAKUP"), "120.00"_dec);  // the net slots, booked on the register date
        // Day 7 is the register day given when the purchase was entered, since it had no booking
        // date.
        EXPECT_EQ(oper.text("DZIEN"), " 7");
    }
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace tvx::ledger
