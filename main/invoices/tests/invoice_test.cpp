// Invoices through the screenless operations: the line arithmetic, the
// totals per rate, numbering, posting, corrections, the undo of a changed
// posting and deletion, each scenario ending with the invariants of the
// books.
#include <sys/wait.h>

#include <map>
#include <set>

#include "dbf/io.h"
#include "invoices/tests/fixture.h"
#include "ledger/errors.h"

namespace tvx::invoices {
namespace {

using namespace testing;

// The expected figures pin down the order of rounding: value first, then VAT on the rounded value,
// then gross as their sum. For 3 x 0.07 at 8 % the value is 0.21, the VAT 0.0168 becomes 0.02 and
// the gross is 0.23. Multiplying the rounded gross price, 0.08, by 3 would give 0.24 instead. The
// last case rounds 14.985 up to 14.99.
TEST(InvoiceLines, LineArithmeticOfTheBox) {
    struct Case {
        const char *qty, *price, *code;
        const char *value, *gross, *vat, *gross_price;
    } cases[] = {
        {"10", "12.34", "23", "123.40", "151.78", "28.38", "15.18"},
        {"3", "0.07", "8 ", "0.21", "0.23", "0.02", "0.08"},
        {"2", "50", "ZW", "100.00", "100.00", "0.00", "50"},
        {"1.5", "9.99", "PN", "14.99", "14.99", "0.00", "9.99"},
    };
    for (const auto& c : cases) {
        Line l = line("x", c.qty, c.price, c.code);
        // The call changes the line in place and returns only the gross price for one unit, which
        // the line does not hold. The fields checked below are therefore read after this call.
        const Decimal gross_price = VWARTOSCFN2(l, 2, Decimal(0), kRates);
        EXPECT_EQ(l.WARTOSC, Decimal::parse(c.value).value()) << c.qty << " x " << c.price;
        EXPECT_EQ(l.BRUTTO, Decimal::parse(c.gross).value()) << c.qty << " x " << c.price;
        EXPECT_EQ(l.VATWART, Decimal::parse(c.vat).value()) << c.qty << " x " << c.price;
        EXPECT_EQ(gross_price, Decimal::parse(c.gross_price).value()) << c.qty << " x " << c.price;
    }
    // The gross price gives the net price only while the net price is 0.
    Line l;
    // Mode 4 works backwards from a gross price: 123.00 / 1.23 = 100.00 net, times 2 gives 200.00,
    // and 23 % of that is 46.00.
    l.ILOSC = Decimal(2);
    l.VAT = "23";
    VWARTOSCFN2(l, 4, "123.00"_dec, kRates);
    EXPECT_EQ(l.CENA, "100.00"_dec);
    EXPECT_EQ(l.WARTOSC, "200.00"_dec);
    EXPECT_EQ(l.VATWART, "46.00"_dec);
    // The net price is now 100.00, so the 50.00 passed here must not replace it. A line has to
    // have its CENA cleared before a gross price can set it again.
    VWARTOSCFN2(l, 4, "50.00"_dec, kRates);
    EXPECT_EQ(l.CENA, "100.00"_dec);
}

TEST(InvoiceLines, RateCodes) {
    // A one-digit rate passes with or without its trailing blank, but a leading zero does not, and
    // "2" is refused although "23" begins with it. The match is on the whole code, not on a
    // prefix.
    for (const char* good : {"23", "8 ", "8", "5", "7", "0 ", "ZW", "NP", "PN", "PU"})
        EXPECT_TRUE(VSTAWKAFN(good, kRates)) << good;
    for (const char* bad : {"22", "08", "3", "  ", "XX", "2"}) EXPECT_FALSE(VSTAWKAFN(bad, kRates)) << bad;
    // The letter is turned into the two-character form of the code, so 'B' gives "8 " with a
    // blank. Comparisons with a bare "8" need trimming first.
    EXPECT_EQ(rate_code('A', kRates), "23");
    EXPECT_EQ(rate_code('B', kRates), "8 ");
    EXPECT_EQ(document_number("F", 12, "2024"), "F-00012/2024");
    // Choice 2 taken in March answers February, while choice 0 leaves the month as it is.
    EXPECT_EQ(FAKTURY_MCKSIEG(2, Month(3)), Month(2));
    EXPECT_EQ(FAKTURY_MCKSIEG(0, Month(3)), Month(3));
}

TEST(InvoiceLines, TotalsPerRateAndTheirMarks) {
    // Lines edited in the list row keep the VAT they had; per rate the
    // invoice's VAT is round(net x rate / 100, 2) of the slot.
    Line a = line("a", "1", "0.07", "23"), b = line("b", "1", "0.07", "23");
    // One line's VAT is 0.07 x 0.23 = 0.0161, rounded to 0.02, so two lines carry 0.04. The slot's
    // VAT is 0.14 x 0.23 = 0.0322, rounded to 0.03. This one-grosz gap is what tells the two
    // methods apart below.
    ASSERT_EQ(a.VATWART + b.VATWART, "0.04"_dec);
    const RateTotals per_rate = line_totals({a, b}, "N", "N", kRates);
    EXPECT_EQ(per_rate.ZWART22, "0.14"_dec);
    EXPECT_EQ(per_rate.ZVAT22, "0.03"_dec);
    EXPECT_EQ(per_rate.ZBRUT22, "0.17"_dec);
    // The first flag picks the method: "T" adds up the VAT of the lines, "N" computes it once from
    // the net of the slot.
    const RateTotals summed = line_totals({a, b}, "T", "N", kRates);
    EXPECT_EQ(summed.ZVAT22, "0.04"_dec);
    // 10 x 12.34 at 23 %: the same either way.
    const Line one = line("c", "10", "12.34", "23");
    EXPECT_EQ(line_totals({one}, "N", "N", kRates).ZVAT22, "28.38"_dec);
    EXPECT_EQ(line_totals({one}, "T", "N", kRates).ZVAT22, "28.38"_dec);

    // Each line has a different net, so an amount landing in a wrong slot shows at once. The
    // digits in the slot names are not the rates: here 8 % goes to ZWART07, 5 % to ZWART02, 7 % to
    // ZWART12 and NP to ZWART08.
    const std::vector<Line> mixed = {line("z", "1", "10", "ZW"), line("n", "1", "20", "NP"),
                                     line("0", "1", "30", "0 "), line("b", "1", "40", "8 "),
                                     line("c", "1", "50", "5 "), line("d", "1", "60", "7 ")};
    const RateTotals m = line_totals(mixed, "T", "T", kRates);
    EXPECT_EQ(m.ZWARTZW, Decimal(10));
    EXPECT_EQ(m.ZWART08, Decimal(20));
    EXPECT_EQ(m.ZWART00, Decimal(30));
    EXPECT_EQ(m.ZWART07, Decimal(40));
    EXPECT_EQ(m.ZVAT07, "3.20"_dec);
    EXPECT_EQ(m.ZWART02, Decimal(50));
    EXPECT_EQ(m.ZWART12, Decimal(60));
    EXPECT_EQ(m.ZVAT12, "4.20"_dec);
    // RAZEM is the net total, 10 + 20 + 30 + 40 + 50 + 60 = 210, with no VAT in it.
    EXPECT_EQ(m.RAZEM, Decimal(210));
    // The second flag is split payment; it marks the totals "SP" unless a reverse charge line is
    // present.
    EXPECT_EQ(m.ZSEK_CV7, "SP");
    // Reverse charge keeps its code under split payment.
    const std::vector<Line> reverse = {line("r", "1", "100", "PU"), line("a", "1", "10", "23")};
    EXPECT_EQ(line_totals(reverse, "T", "T", kRates).ZSEK_CV7, "PU");
    // A PU line shares the ZWART08 slot with NP, so that slot alone does not tell which of the two
    // codes filled it.
    EXPECT_EQ(line_totals(reverse, "T", "N", kRates).ZWART08, Decimal(100));
}

// ---- posting scenarios -----------------------------------------------------

class Invoices : public testing::InvoiceFolder {
protected:
    // The books agree with themselves and with the invoices.
    void expect_invariants(bool flat_rate = false) {
        // Called at the end of a scenario and also between its steps, so that a broken link is
        // reported near the change that caused it. With `flat_rate` the ledger comparisons are
        // skipped and the checks of the register and the settlements still run.
        SCOPED_TRACE("invariants");
        for (int m = 1; m <= 12; ++m) {
            // Months are kept as two characters padded on the left, so March is " 3". A search
            // with "3" or "03" would not match the stored text.
            const std::string mc = PADL(std::to_string(m), 2);
            if (!flat_rate) {
                // Month totals = live ledger rows; "RS-7" = column-7 register nets.
                EXPECT_EQ(sum_of("SUMA_MC", mc.c_str(), "WYR_TOW"), sum_of("OPER", mc.c_str(), "WYR_TOW")) << mc;
                // The column-7 nets are added up from the register itself and not from the
                // invoices, so the comparison catches a ledger row that missed an undo or was
                // posted twice.
                Decimal column7;
                each_live("REJS", [&](dbf::Table& t) {
                    if (PADL(t.text("MC"), 2) == mc && ALLTRIM(t.text("KOLUMNA")) == "7") column7 += t.number("NETTO");
                });
                EXPECT_EQ(sum_of("OPER", mc.c_str(), "WYR_TOW", "RS-7"), column7) << mc;
                // The invoices of a month share one "RS-7" row, and a month with nothing posted to
                // column 7 may have none. Hence at most one, not exactly one.
                EXPECT_LE(count_of("OPER", mc.c_str(), "RS-7"), 1) << mc;
            }
        }
        // Every posted invoice has exactly one live register row, in its
        // posting month; the settlements follow the invoices.
        std::vector<std::pair<std::string, std::string>> posted;  // number, month
        std::map<int, std::pair<Decimal, Decimal>> settled;       // rec_no -> FS, ZS
        each_live("FAKTURY", [&](dbf::Table& f) {
            // KSGDATA decides where the invoice must be found: 1 means in no register month, 2
            // means the month of the sale date, and any other choice means the invoice's own
            // month. The expected month is worked out here from the stored fields, independently
            // of the posting code.
            const int choice = static_cast<int>(f.number("KSGDATA").to_int());
            const std::string number =
                document_number(f.text("RACH"), static_cast<int>(f.number("NUMER").to_int()), "2024");
            std::string mc = PADL(f.text("MC"), 2);
            if (choice == 2) mc = PADL(std::to_string(f.date("DATAS").month()), 2);
            if (choice != 1) posted.emplace_back(number, mc);
            if (f.text("ROZRZAPF") == "T") settled[static_cast<int>(f.number("REC_NO").to_int())] = {};
        });
        int register_rows = 0;
        each_live("REJS", [&](dbf::Table&) { ++register_rows; });
        // The equal totals and the single match per number work together. The loop alone would
        // overlook a register row left behind by a deleted invoice, and the total alone would
        // overlook one row missing while another is doubled.
        EXPECT_EQ(register_rows, static_cast<int>(posted.size()));
        for (const auto& [number, mc] : posted) EXPECT_EQ(count_of("REJS", mc.c_str(), number.c_str()), 1) << number;
        // The check runs from the settlements to the invoices: each live row must name, in
        // RECNOZROD, a live invoice whose ROZRZAPF is "T".
        each_live("ROZR", [&](dbf::Table& r) {
            EXPECT_EQ(r.text("ZRODLO"), "F");
            EXPECT_TRUE(settled.count(static_cast<int>(r.number("RECNOZROD").to_int())))
                << "a settlements row of no invoice";
        });
    }
};

TEST_F(Invoices, ANewInvoicePostsItsRowRs7AndTheMonthTotal) {
    InvoiceEntry e = invoice({line("Towar", "10", "12.34", "23"), line("Usługa", "1", "100", "8 ")});
    e.ZROZRZAPF = "T";
    e.ZZAP_WART = "50.00"_dec;
    const Posted p = post(e);
    EXPECT_EQ(p.NUMER, 1);
    EXPECT_EQ(p.REC_NO, 1);
    // The counter holds the next number to give out, not the last one used, so it stands at 2
    // after invoice 1.
    EXPECT_EQ(counter(), Decimal(2));
    EXPECT_EQ(count_of("REJS", " 3", "F-00001/2024"), 1);
    // No go_to comes before these reads, so they rely on the table standing on the register row
    // just posted. A step that moves the record pointer must not be put in between.
    dbf::Table& r = table("REJS");
    EXPECT_EQ(r.text("TRESC"), "Sprzedaz udokumentowana");
    EXPECT_EQ(r.number("WART22"), "123.40"_dec);
    EXPECT_EQ(r.number("VAT22"), "28.38"_dec);
    EXPECT_EQ(r.number("WART07"), "100.00"_dec);
    EXPECT_EQ(r.number("VAT07"), "8.00"_dec);
    EXPECT_EQ(r.number("NETTO"), "223.40"_dec);
    EXPECT_EQ(sum_of("OPER", " 3", "WYR_TOW", "RS-7"), "223.40"_dec);
    EXPECT_EQ(sum_of("SUMA_MC", " 3", "WYR_TOW"), "223.40"_dec);
    // POZYCJE counts ledger rows, not invoice lines: the two lines of the invoice reach the ledger
    // as a single row.
    EXPECT_EQ(sum_of("SUMA_MC", " 3", "POZYCJE"), Decimal(1));
    // Settlements: the gross and the amount paid.
    Decimal fs_amount, zs_amount;
    // The conditional yields one of the two variables itself, so the amount is added to whichever
    // is chosen. FS gets 123.40 + 28.38 + 100.00 + 8.00 = 259.78.
    each_live("ROZR", [&](dbf::Table& t) { (t.text("RODZDOK") == "FS" ? fs_amount : zs_amount) += t.number("KWOTA"); });
    EXPECT_EQ(fs_amount, "259.78"_dec);
    EXPECT_EQ(zs_amount, "50.00"_dec);
    // A second invoice joins the same "RS-7" row.
    post(invoice({line("x", "1", "10", "23")}, 12));
    EXPECT_EQ(count_of("OPER", " 3", "RS-7"), 1);
    EXPECT_EQ(sum_of("OPER", " 3", "WYR_TOW", "RS-7"), "233.40"_dec);
    expect_invariants();
}

TEST_F(Invoices, NumbersAreNeverTakenTwice) {
    post(invoice({line("a", "1", "10", "23")}));
    post(invoice({line("b", "1", "10", "23")}));
    // The counter set back by hand below a live invoice's number.
    dbf::Table& f = table("FIRMA");
    ASSERT_TRUE(f.go_to(1).ok());
    // The record is positioned, locked, written and flushed before the lock is released, so the
    // next posting reads the counter set here.
    ASSERT_TRUE(f.lock_record(1));
    ASSERT_TRUE(f.put("NR_FAKT", Value(1)).ok());
    ASSERT_TRUE(f.flush().ok());
    f.unlock(1);
    InvoiceEntry e = invoice({line("c", "1", "10", "23")});
    e.ZNUMER = 1;  // the proposal shown
    // Numbers 1 and 2 are live, so neither the counter nor the proposed 1 can be used. The posting
    // goes on to 3 and leaves the counter at 4, which also repairs the counter.
    EXPECT_EQ(post(e).NUMER, 3);
    EXPECT_EQ(counter(), Decimal(4));
    expect_invariants();
}

TEST_F(Invoices, DocumentTypeFpStaysInTheRegisterOnly) {
    InvoiceEntry e = invoice({line("a", "1", "100", "23")});
    e.ZRODZDOW = "FP";
    post(e);
    EXPECT_EQ(count_of("REJS", " 3", "F-00001/2024"), 1);
    // The register row keeps its amounts per rate but has a NETTO of 0. That zero is what lets the
    // column-7 sum still agree with a ledger that has no row for the document.
    EXPECT_EQ(table("REJS").number("NETTO"), Decimal(0));
    EXPECT_EQ(table("REJS").number("WART22"), "100.00"_dec);
    EXPECT_EQ(count_of("OPER", " 3", "RS-7"), 0);
    EXPECT_EQ(sum_of("SUMA_MC", " 3", "WYR_TOW"), Decimal(0));
    // Changed to an ordinary invoice it reaches the ledger; back to FP it leaves.
    InvoiceEntry c = stored(1);
    c.ZRODZDOW = "";
    post(c);
    EXPECT_EQ(sum_of("OPER", " 3", "WYR_TOW", "RS-7"), "100.00"_dec);
    c = stored(1);
    c.ZRODZDOW = "FP";
    post(c);
    EXPECT_EQ(sum_of("OPER", " 3", "WYR_TOW", "RS-7"), Decimal(0));
    expect_invariants();
}

// A correction is entered with its new state, 80 pieces, but posted as the difference: 80.00 -
// 100.00 = -20.00 net and -4.60 VAT. The ledger then holds 100.00 - 20.00 = 80.00.
TEST_F(Invoices, ACorrectionPostsTheDifferenceAndLocksTheInvoice) {
    const Posted base = post(invoice({line("a", "100", "1.00", "23")}));
    // The result has two levels: an error means the read failed, while an empty optional means
    // there is no such invoice. Both have to be checked before the record is used.
    auto read = FAKTURYN_DOKREFPOBIERZ(books(), base.REC_NO);
    ASSERT_TRUE(read.ok()) << read.error().message;
    const std::optional<Record>& doc = *read;
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->get("suma_netto").number(), "100.00"_dec);
    EXPECT_EQ(doc->get("suma_brutto").number(), "123.00"_dec);
    InvoiceEntry k = entry_from_buffer(*doc, true);
    k.ZDZIEN = "20";
    k.ZDATAS = ymd(2024, 3, 20);
    k.lines[0].ILOSC = Decimal(80);
    // Changing ILOSC alone leaves WARTOSC and VATWART at the values for 100 pieces, so the line
    // must be computed again before posting.
    VWARTOSCFN2(k.lines[0], 1, Decimal(0), kRates);
    k.ZPRZYCZKOR = "Zwrot towaru";
    const Posted kor = post(k);
    EXPECT_EQ(kor.totals.ZWART22, "-20.00"_dec);
    EXPECT_EQ(kor.totals.ZVAT22, "-4.60"_dec);
    EXPECT_EQ(table("REJS").number("NETTO"), "-20.00"_dec);
    EXPECT_EQ(sum_of("OPER", " 3", "WYR_TOW", "RS-7"), "80.00"_dec);
    // The corrected invoice is locked against change and deletion.
    EXPECT_EQ(stored(base.REC_NO).ZDOKKORID, 0);
    // find_invoice also places FAKTURY on the invoice, which the read on the next line depends on.
    // DOKKORID in the corrected invoice's row holds the REC_NO of its correction, and that link is
    // the lock.
    EXPECT_TRUE(*find_invoice(books(), base.REC_NO));
    EXPECT_EQ(table("FAKTURY").number("DOKKORID"), Decimal(kor.REC_NO));
    InvoiceEntry change = stored(base.REC_NO);
    EXPECT_EQ(FAKTURYN_KSIEGUJ(books(), change).error().code, kErrHasCorrection);
    EXPECT_EQ(FAKTURYN_USUN(books(), base.REC_NO).error().code, kErrHasCorrection);
    // Ctrl+F10 refuses while the correction is there; the correction can be
    // changed, its lines compared with the corrected invoice's stored lines.
    EXPECT_FALSE(*FAKTURYN_ODBLOKUJ(books(), base.REC_NO));
    InvoiceEntry again = stored(kor.REC_NO);
    again.lines[0].ILOSC = Decimal(90);
    VWARTOSCFN2(again.lines[0], 1, Decimal(0), kRates);
    // The difference is taken against the 100 pieces of the corrected invoice, not against the 80
    // of the earlier correction, so it is -10.00. The old -20.00 is undone first, which brings the
    // ledger to 90.00.
    EXPECT_EQ(post(again).totals.ZWART22, "-10.00"_dec);
    EXPECT_EQ(sum_of("OPER", " 3", "WYR_TOW", "RS-7"), "90.00"_dec);
    // Deleting the correction releases the invoice.
    ASSERT_TRUE(FAKTURYN_USUN(books(), kor.REC_NO).ok());
    ASSERT_TRUE(*find_invoice(books(), base.REC_NO));
    EXPECT_EQ(table("FAKTURY").number("DOKKORID"), Decimal(0));
    expect_invariants();
}

// The corrected invoice read for a correction: whichever read of its
// tables fails, the answer is the whole invoice or an error naming the
// file, never an invoice that is not there, one without its lines or its
// gross computed without the rates.
TEST_F(Invoices, AReadErrorOfTheCorrectedInvoiceIsAnErrorNeverAMissingOne) {
    dbf::FaultyFileSystem faulty(dbf::posix_file_system());
    dbf::set_file_system(&faulty);
    // Restores the normal file system on every way out, including the early return of a failed
    // ASSERT. Being declared after `faulty`, it is destroyed first, so the global pointer does not
    // outlive the object.
    struct Back {
        ~Back() { dbf::set_file_system(nullptr); }
    } back;
    // Two rates are used so that the gross depends on the rates being read: 100.00 + 23.00 + 20.00
    // + 1.60 = 144.60.
    const Posted base = post(invoice({line("a", "100", "1.00", "23"), line("b", "2", "10.00", "8")}));
    // Opened again, so that every row and index page is read from the file.
    m_books.reset();
    m_ws.close_all();
    books();
    // A run without faults counts how many reads the call makes, and that count is the upper bound
    // of the loop, so each of those reads gets its turn to fail.
    const int before = faulty.calls(dbf::FaultyFileSystem::Op::Read);
    auto whole = FAKTURYN_DOKREFPOBIERZ(books(), base.REC_NO);
    const int reads = faulty.calls(dbf::FaultyFileSystem::Op::Read) - before;
    ASSERT_TRUE(whole.ok() && *whole);
    ASSERT_GT(reads, 0);
    EXPECT_EQ((*whole)->get("suma_brutto").number(), "144.60"_dec);
    int errors = 0;
    for (int nth = 1; nth <= reads; ++nth) {
        SCOPED_TRACE("read " + std::to_string(nth));
        m_books.reset();
        m_ws.close_all();
        books();
        // The fault is armed only after the books are open, so it hits the call under test and not
        // the opening. The tables are reopened on each pass, because pages already in memory would
        // need no read.
        faulty.fail_at(dbf::FaultyFileSystem::Op::Read, nth, dbf::FaultyFileSystem::Fault::Error);
        auto r = FAKTURYN_DOKREFPOBIERZ(books(), base.REC_NO);
        faulty.reset();
        if (!r.ok()) {
            ++errors;
            EXPECT_NE(r.error().message.find(m_dir.string()), std::string::npos) << r.error().message;
            continue;
        }
        // Success is still allowed with a failing read, but then the answer must be complete: both
        // lines and the full gross.
        ASSERT_TRUE(*r) << "a failed read taken for a missing invoice";
        EXPECT_EQ((*r)->get("pozycje").list().size(), 2u);
        EXPECT_EQ((*r)->get("suma_brutto").number(), "144.60"_dec);
    }
    // At least one fault must surface as an error, or the loop would prove nothing.
    EXPECT_GT(errors, 0);
}

TEST_F(Invoices, CtrlF10ReleasesAnInvoiceWhoseCorrectionIsGone) {
    const Posted base = post(invoice({line("a", "1", "10", "23")}));
    // The link is set to record 77, which does not exist in this folder. That imitates a
    // correction that vanished without releasing its invoice.
    ASSERT_TRUE(*FAKTURYN_USTAWREF(books(), base.REC_NO, 77));
    EXPECT_TRUE(*FAKTURYN_ODBLOKUJ(books(), base.REC_NO));
    ASSERT_TRUE(*find_invoice(books(), base.REC_NO));
    EXPECT_EQ(table("FAKTURY").number("DOKKORID"), Decimal(0));
    EXPECT_FALSE(*FAKTURYN_ODBLOKUJ(books(), base.REC_NO));  // nothing to release
}

TEST_F(Invoices, APostingMonthMovesWithTheChoiceAndTheSaleDate) {
    // A sale of February entered in March, posted in February (choice 3 → 2).
    InvoiceEntry e = invoice({line("a", "1", "100", "23")}, 5, ymd(2024, 2, 20));
    e.ZKSGDATA = 2;
    const Posted p = post(e);
    EXPECT_EQ(count_of("REJS", " 2", "F-00001/2024"), 1);
    // The register row carries the day of the sale, 20, and not the 5th on which the invoice was
    // entered, because choice 2 posts by the sale date.
    EXPECT_EQ(table("REJS").text("DZIEN"), "20");
    EXPECT_EQ(sum_of("OPER", " 2", "WYR_TOW", "RS-7"), "100.00"_dec);
    expect_invariants();
    // Choice 0: the row and the amount move to March.
    InvoiceEntry c = stored(p.REC_NO);
    c.ZKSGDATA = 0;
    post(c);
    EXPECT_EQ(count_of("REJS", " 2", "F-00001/2024"), 0);
    EXPECT_EQ(count_of("REJS", " 3", "F-00001/2024"), 1);
    EXPECT_EQ(sum_of("OPER", " 2", "WYR_TOW", "RS-7"), Decimal(0));
    EXPECT_EQ(sum_of("OPER", " 3", "WYR_TOW", "RS-7"), "100.00"_dec);
    expect_invariants();
    // Choice 2 again; then the sale date moved into March, where the choice
    // is 0 again: the row follows.  A sale of January cannot go to February.
    c = stored(p.REC_NO);
    c.ZKSGDATA = 2;
    post(c);
    EXPECT_EQ(count_of("REJS", " 2", "F-00001/2024"), 1);
    EXPECT_EQ(sum_of("OPER", " 2", "WYR_TOW", "RS-7"), "100.00"_dec);
    EXPECT_EQ(sum_of("OPER", " 3", "WYR_TOW", "RS-7"), Decimal(0));
    c = stored(p.REC_NO);
    c.ZDATAS = ymd(2024, 1, 31);
    // Choice 2 reaches back one month only: from March it accepts February but not 31 January. The
    // refused entry is then given a new date and saved, so the refusal must have left the February
    // posting in place.
    EXPECT_EQ(FAKTURYN_KSIEGUJ(books(), c).error().code, ledger::kErrInvalid);
    c.ZDATAS = ymd(2024, 3, 1);
    c.ZKSGDATA = 0;
    // The entry no longer mentions February, yet the February row has to go. The undo must
    // therefore follow what is stored and not the new values.
    post(c);
    EXPECT_EQ(count_of("REJS", " 2", "F-00001/2024"), 0);
    EXPECT_EQ(count_of("REJS", " 3", "F-00001/2024"), 1);
    EXPECT_EQ(sum_of("OPER", " 3", "WYR_TOW", "RS-7"), "100.00"_dec);
    expect_invariants();
    // Choice 1: posted nowhere.
    c = stored(p.REC_NO);
    c.ZKSGDATA = 1;
    post(c);
    int rows = 0;
    each_live("REJS", [&](dbf::Table&) { ++rows; });
    EXPECT_EQ(rows, 0);
    expect_invariants();
}

TEST_F(Invoices, AClosedMonthIsNeverChanged) {
    InvoiceEntry e = invoice({line("a", "1", "100", "23")}, 5, ymd(2024, 2, 20));
    e.ZKSGDATA = 2;
    const Posted p = post(e);
    // February closed: neither a new posting into it nor the undo of its row.
    dbf::Table& sums = table("SUMA_MC");
    // Closing is a flag, ZAMEK, on the month's rows in SUMA_MC. Each February row is locked and
    // written on its own.
    for (uint32_t r = 1; r <= sums.reccount(); ++r) {
        ASSERT_TRUE(sums.go_to(r).ok());
        if (PADL(sums.text("MC"), 2) == " 2") {
            ASSERT_TRUE(sums.lock_record(r));
            ASSERT_TRUE(sums.put("ZAMEK", Value(true)).ok());
            ASSERT_TRUE(sums.flush().ok());
            sums.unlock(r);
        }
    }
    const uint32_t before = table("FAKTURY").reccount();
    // The same entry is posted as a new invoice. After the refusal the row count and the counter
    // must be unchanged, so the month has to be checked before a number is taken or a row
    // appended.
    auto refused = FAKTURYN_KSIEGUJ(books(), e);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, ledger::kErrClosedMonth);
    EXPECT_NE(refused.error().message.find("Luty"), std::string::npos) << refused.error().message;
    EXPECT_EQ(refused.error().message, " Miesiąc Luty jest zamknięty ");
    EXPECT_EQ(table("FAKTURY").reccount(), before);
    EXPECT_EQ(counter(), Decimal(2));
    InvoiceEntry c = stored(p.REC_NO);
    c.ZKSGDATA = 0;
    // Moving the invoice to March would take its row out of February, so it is refused although
    // the target month is open.
    EXPECT_EQ(FAKTURYN_KSIEGUJ(books(), c).error().code, ledger::kErrClosedMonth);
    EXPECT_EQ(FAKTURYN_USUN(books(), p.REC_NO).error().code, ledger::kErrClosedMonth);
    EXPECT_EQ(count_of("REJS", " 2", "F-00001/2024"), 1);
    expect_invariants();
}

TEST_F(Invoices, DeletingTheLastInvoiceGivesItsNumberBack) {
    const Posted a = post(invoice({line("a", "1", "10", "23")}));
    const Posted b = post(invoice({line("b", "1", "20", "23")}));
    ASSERT_TRUE(FAKTURYN_USUN(books(), a.REC_NO).ok());
    EXPECT_EQ(counter(), Decimal(3));  // an earlier one keeps the counter
    ASSERT_TRUE(FAKTURYN_USUN(books(), b.REC_NO).ok());
    // The counter steps back only over the last number, 2. It does not go on to 1, although that
    // invoice is gone too, and the next invoice gets 2.
    EXPECT_EQ(counter(), Decimal(2));
    EXPECT_EQ(sum_of("OPER", " 3", "WYR_TOW", "RS-7"), Decimal(0));
    EXPECT_TRUE(read_lines(books(), b.REC_NO).empty());
    EXPECT_EQ(post(invoice({line("c", "1", "30", "23")})).NUMER, 2);
    expect_invariants();
}

TEST_F(Invoices, AFlatRateCompanyGetsARegisterRowOnly) {
    books(true);
    const Posted p = post(invoice({line("a", "1", "100", "23")}));
    EXPECT_EQ(count_of("REJS", " 3", "F-00001/2024"), 1);
    dbf::Table& r = table("REJS");
    EXPECT_EQ(r.text("KOLUMNA"), " 0");
    EXPECT_EQ(r.number("NETTO"), Decimal(0));
    // The record number is kept because the EWID row below points to its register row through
    // REJZID.
    const uint32_t rejs = r.recno();
    // The sales register's classification gives it a record row "RS-".
    dbf::Table& ewid = table("EWID");
    // The append lock is taken before the blank row is added and held until the fields are
    // flushed, so nobody else can see or fill a half-written row.
    ASSERT_TRUE(ewid.lock_append());
    ASSERT_TRUE(ewid.append_blank().ok());
    for (auto [f, v] : std::initializer_list<std::pair<const char*, Value>>{{"DEL", "+"},
                                                                            {"FIRMA", "  1"},
                                                                            {"MC", " 3"},
                                                                            {"DZIEN", "10"},
                                                                            {"NUMER", "RS-F-00001/2024"},
                                                                            {"USLUGI", 100},
                                                                            {"REJZID", static_cast<long long>(rejs)}})
        ASSERT_TRUE(ewid.put(f, v).ok());
    ASSERT_TRUE(ewid.flush().ok());
    ewid.unlock_all();
    ASSERT_TRUE(FAKTURYN_USUN(books(), p.REC_NO).ok());
    int left = 0;
    each_live("EWID", [&](dbf::Table&) { ++left; });
    EXPECT_EQ(left, 0);
    EXPECT_EQ(count_of("REJS", " 3", "F-00001/2024"), 0);
    expect_invariants(true);
}

TEST_F(Invoices, TwoProcessesSavingAtOnceGetDistinctNumbers) {
    books();
    // The books are dropped before the workspace closes its tables, and both before the fork.
    // Otherwise the children would inherit open files and share their positions and locks.
    m_books.reset();
    m_ws.close_all();
    constexpr int kEach = 15;
    std::vector<pid_t> children;
    for (int c = 0; c < 2; ++c) {
        const pid_t pid = fork();
        if (pid == 0) {
            // Each child opens a workspace of its own, so the two meet only through the files and
            // their locks, as separate programs would.
            dbf::Workspace ws;
            auto b = InvoiceBooks::OPENOPER(ws, m_dir, state(false));
            int failures = 0;
            for (int i = 0; i < kEach && b.ok(); ++i)
                failures += !FAKTURYN_KSIEGUJ(**b, invoice({line("x", "1", "10", "23")})).ok();
            // _exit skips the parent's test teardown and exit handlers, which a copy of the
            // process must not run. A failure can only reach the parent through the exit status.
            _exit(b.ok() && failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::set<int> numbers;
    int highest = 0;
    books();
    each_live("FAKTURY", [&](dbf::Table& f) {
        const int n = static_cast<int>(f.number("NUMER").to_int());
        EXPECT_TRUE(numbers.insert(n).second) << "number " << n << " twice";
        highest = std::max(highest, n);
    });
    // The two processes save 15 invoices each, so 30 distinct numbers are expected. The counter is
    // compared with the highest number found, not with a fixed 31.
    EXPECT_EQ(numbers.size(), static_cast<size_t>(2 * kEach));
    EXPECT_EQ(counter(), Decimal(highest + 1));
    expect_invariants();
}

}  // namespace
}  // namespace tvx::invoices
