// Ledger documents typed through the real program: main menu, company,
// March, "K - KSIĘGOWANIE DOKUMENTÓW", "KSIĘGA"; the month totals are
// checked to the grosz against the ledger rows afterwards.
#include <array>
#include <map>
#include <tuple>

#include "base/vars.h"
#include "ledger/ledger.h"
#include "tables/table_access.h"

#include "prog/tests/prog_fixture.h"

namespace tvx::prog::testing {
namespace {

const std::string kToMarch =
    std::string(kDismissPrintAlert) + "keys ENTER\nkeys HOME ENTER\nkeys ENTER\nkeys HOME ENTER\nkeys '3' ENTER\n";
constexpr std::array<std::string_view, 7> kColumns{"WYR_TOW",  "USLUGI",  "ZAKUP", "UBOCZNE",
                                                   "WYNAGR_G", "WYDATKI", "PUSTA"};

TEST_F(ProgTest, LedgerDocumentsTypedThroughTheProgram) {
    make_folder();
    const std::string company = add_company("ALFA");
    const ProgRun r = run(kToMarch +
                          "keys 'K'\n"
                          "dump booking\n"
                          "keys ENTER INS\n"
                          "dump entry\n"
                          // A sale of 1000.00 on the 5th.
                          "keys '5' ENTER\ntext FV/1/2024\nkeys ENTER ENTER\n"
                          "keys ENTER\n"  // the empty catalogue's notice
                          "text ALFA\nkeys ENTER ENTER\ntext Sprzedaż\nkeys ENTER\n"
                          "text 1000\nkeys ENTER\n"
                          "keys ENTER ENTER ENTER\n"
                          // A purchase of 300.50 on the 12th; the picker now has ALFA.
                          "text 12\ntext FZ/1\nkeys ENTER ENTER ESC\n"
                          "text BETA\nkeys ENTER ENTER ENTER ENTER ENTER\n"
                          "text 300.5\nkeys ENTER ENTER ENTER ENTER ENTER ENTER ENTER\n"
                          "keys ENTER ENTER ENTER\n"
                          "keys ESC\n"
                          "dump posted\n"
                          "keys ESC ESC ESC ESC\n"
                          "keys ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("booking").has(" KSIĘGA ")) << r.dump("booking").text();
    EXPECT_TRUE(r.dump("booking").has("Zapis dokumentu tylko do księgi"));
    EXPECT_TRUE(r.dump("entry").has("W P I S Y W A N I E")) << r.dump("entry").text();
    EXPECT_TRUE(r.dump("entry").has("(2) Dzień miesiąca"));
    EXPECT_EQ(r.dump("posted").at(4, 26, 4), "FZ/1") << r.dump("posted").text();

    auto oper = dbf::Table::open(file("oper.dbf"));
    auto sums = dbf::Table::open(file("suma_mc.dbf"));
    ASSERT_TRUE(oper.ok() && sums.ok());
    std::array<Decimal, 7> rows{};
    int count = 0;
    for ((void)(*oper)->go_top(); !(*oper)->eof(); (void)(*oper)->skip(1)) {
        dbf::Table& o = **oper;
        if (o.text("DEL") != "+" || o.get("FIRMA").text() != company || o.get("MC").text() != " 3") continue;
        ++count;
        for (size_t i = 0; i < kColumns.size(); ++i) rows[i] += o.number(kColumns[i]);
    }
    EXPECT_EQ(count, 2);
    EXPECT_EQ(rows[0], Decimal::from_cents(100000));
    EXPECT_EQ(rows[2], Decimal::from_cents(30050));
    bool found = false;
    for ((void)(*sums)->go_top(); !(*sums)->eof(); (void)(*sums)->skip(1)) {
        dbf::Table& s = **sums;
        if (s.get("FIRMA").text() != company || s.get("MC").text() != " 3") continue;
        found = true;
        for (size_t i = 0; i < kColumns.size(); ++i) EXPECT_EQ(s.number(kColumns[i]), rows[i]) << kColumns[i];
        EXPECT_EQ(s.number("POZYCJE"), Decimal(count));
    }
    EXPECT_TRUE(found);
}

TEST_F(ProgTest, ADocumentAnotherWorkstationIsChangingIsNotOpenedTwice) {
    make_folder();
    const std::string company = add_company("ALFA");
    {
        auto oper = dbf::Table::open(file("oper.dbf"));
        ASSERT_TRUE(oper.ok());
        dbf::Table& o = **oper;
        ASSERT_TRUE(o.lock_append());
        ASSERT_TRUE(o.append_blank().ok());
        for (auto [f, v] : {std::pair<const char*, Value>{"DEL", "+"},
                            {"FIRMA", company},
                            {"MC", " 3"},
                            {"DZIEN", " 5"},
                            {"NUMER", "FV/1/2024"},
                            {"WYR_TOW", 100}})
            ASSERT_TRUE(o.put(f, v).ok());
        ASSERT_TRUE(o.flush().ok());
        o.unlock_all();
    }
    // This process is the other workstation: its change form holds the
    // row's claim while the program tries to change it.
    auto other = dbf::Table::open(file("oper.dbf"));
    ASSERT_TRUE(other.ok());
    ASSERT_TRUE((*other)->go_to(1).ok());
    tables::EditClaim claim(**other);
    ASSERT_TRUE(claim.held());
    const ProgRun r = run(kToMarch +
                          "keys 'K'\nkeys ENTER\n"
                          "dump row\n"
                          "keys 'M'\n"
                          "dump notice\n"
                          "keys ESC\n"
                          "dump given_up\n"
                          "keys ESC ESC ESC ESC\n"
                          "keys ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.dump("row").at(4, 26, 9), "FV/1/2024") << r.dump("row").text();
    EXPECT_TRUE(r.dump("notice").has("rekord chwilowo nie może być zablokowany")) << r.dump("notice").text();
    EXPECT_FALSE(r.dump("given_up").has("M O D Y F I K A C J A")) << r.dump("given_up").text();
    EXPECT_EQ(r.dump("given_up").at(4, 26, 9), "FV/1/2024");
}

// Two workstations in the March ledger with ordinals on: A opens the change
// form of the document of the 20th and types a new amount; meanwhile B adds
// a document of the 8th, which moves A's ordinal.  B's insert goes through
// at once, and A's change, confirmed afterwards, keeps the ordinal the book
// has then: both documents whole, the ordinals 1..3 in day order.
TEST_F(ProgTest, AnOpenChangeFormStopsNoInsertOnAnotherWorkstation) {
    make_folder();
    const std::string company = add_company("ALFA");
    VarStore params;
    params.set("PARAM_LP", "T");
    ASSERT_TRUE(params.save(file("param.mem"), "PARAM_").ok());
    {
        ledger::Context c;
        c.IDENT_FIR = company;
        c.MIESIAC = Month(3);
        c.PARAM_ROK = "2024";
        c.PARAM_LP = "T";
        dbf::Workspace ws;
        auto books = ledger::OPENOPER(ws, dir(), "OPER", c);
        ASSERT_TRUE(books.ok()) << books.error().message;
        for (auto [day, number, amount] : {std::tuple{"5", "FV/1", 10000}, std::tuple{"20", "FV/2", 20000}}) {
            ledger::OperEntry e;
            e.ZDZIEN = day;
            e.ZNUMER = number;
            e.ZWYR_TOW = Decimal::from_cents(amount);
            ASSERT_TRUE(ledger::OPER_KSIEGUJ(*books, e).ok());
        }
        ws.close_all();
    }
    const std::string form_open = (root() / "form_open").string(), inserted = (root() / "inserted").string();
    const auto [a, b] = run_together(kToMarch +
                                         "keys 'K'\nkeys ENTER\nkeys PGDN\nkeys 'M'\n"
                                         "keys ENTER ENTER ENTER ENTER ENTER ENTER\ntext 333\n"
                                         "dump form\ntell " +
                                         form_open + "\nwait " + inserted +
                                         "\nkeys ENTER\nkeys ENTER ENTER ENTER\n"
                                         "dump changed\nkeys ESC\nkeys ESC ESC ESC ESC\nkeys ESC ESC ENTER\n",
                                     "wait " + form_open + "\n" + kToMarch +
                                         "keys 'K'\nkeys ENTER INS\n"
                                         "keys '8' ENTER\ntext DL-2\nkeys ENTER ENTER\n"
                                         "keys ENTER\n"  // the empty catalogue's notice
                                         "text BETA\nkeys ENTER ENTER\ntext Zakup\nkeys ENTER\n"
                                         "text 60\nkeys ENTER\nkeys ENTER ENTER ENTER\n"
                                         "dump inserted\ntell " +
                                         inserted + "\nkeys ESC\nkeys ESC\nkeys ESC ESC ESC ESC\nkeys ESC ESC ENTER\n");
    ASSERT_EQ(a.exit_code, 0) << a.err;
    ASSERT_EQ(b.exit_code, 0) << b.err;
    EXPECT_TRUE(a.dump("form").has("M O D Y F I K A C J A")) << a.dump("form").text();
    // B is at its next blank document, not waiting for A.
    EXPECT_TRUE(b.dump("inserted").has("W P I S Y W A N I E")) << b.dump("inserted").text();
    EXPECT_FALSE(b.dump("inserted").has("Proszę czekać")) << b.dump("inserted").text();
    EXPECT_FALSE(a.dump("changed").has("Proszę czekać")) << a.dump("changed").text();
    EXPECT_EQ(a.dump("changed").at(2, 1, 11), "L.p.:     3") << a.dump("changed").text();

    auto oper = dbf::Table::open(file("oper.dbf"));
    auto sums = dbf::Table::open(file("suma_mc.dbf"));
    ASSERT_TRUE(oper.ok() && sums.ok());
    std::map<std::string, std::pair<Decimal, Decimal>> rows;  // number: LP, column 7 + 10 + ...
    std::array<Decimal, 7> sum{};
    for ((void)(*oper)->go_top(); !(*oper)->eof(); (void)(*oper)->skip(1)) {
        dbf::Table& o = **oper;
        if (o.text("DEL") != "+" || o.get("FIRMA").text() != company) continue;
        Decimal amount;
        for (size_t i = 0; i < kColumns.size(); ++i) {
            amount += o.number(kColumns[i]);
            sum[i] += o.number(kColumns[i]);
        }
        rows[o.text("NUMER")] = {o.number("LP"), amount};
    }
    const std::map<std::string, std::pair<Decimal, Decimal>> wanted{{"FV/1", {1, Decimal::from_cents(10000)}},
                                                                    {"DL-2", {2, Decimal::from_cents(6000)}},
                                                                    {"FV/2", {3, Decimal::from_cents(33300)}}};
    EXPECT_EQ(rows, wanted);
    for ((void)(*sums)->go_top(); !(*sums)->eof(); (void)(*sums)->skip(1)) {
        dbf::Table& s = **sums;
        if (s.get("FIRMA").text() != company || s.get("MC").text() != " 3") continue;
        for (size_t i = 0; i < kColumns.size(); ++i) EXPECT_EQ(s.number(kColumns[i]), sum[i]) << kColumns[i];
        EXPECT_EQ(s.number("POZYCJE"), Decimal(3));
    }
}

TEST_F(ProgTest, NothingOfTheMonthPanelShowsAfterTheIssuerField) {
    make_folder();
    const std::string company = add_company("ALFA");
    {
        auto sums = dbf::Table::open(file("suma_mc.dbf"));
        ASSERT_TRUE(sums.ok());
        dbf::Table& s = **sums;
        for (uint32_t r = 1; r <= s.reccount(); ++r) {
            ASSERT_TRUE(s.go_to(r).ok());
            if (s.text("FIRMA") != company) continue;
            ASSERT_TRUE(s.lock_record(r));
            ASSERT_TRUE(s.put("WYR_TOW", Value(Decimal(1000))).ok());
            ASSERT_TRUE(s.flush().ok());
            s.unlock(r);
        }
    }
    const ProgRun r =
        run(kToMarch + "dump month\nkeys 'F'\ndump issuer\nkeys ESC\nkeys ESC ESC ESC ESC\nkeys ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.dump("month").at(11, 65, 15), std::string(15, ' ')) << r.dump("month").text();
    EXPECT_EQ(r.dump("issuer").at(11, 39, 10), "WYSTAWIA: ") << r.dump("issuer").text();
    EXPECT_EQ(r.dump("issuer").at(11, 49, 31), std::string(31, ' ')) << r.dump("issuer").text();
}

// A purchase with a vehicle option deducts half the VAT, but the supplier is
// owed the invoice's gross: the settlements row holds it, and the amount
// paid may reach it.
TEST_F(ProgTest, APurchaseForAVehicleIsOwedItsWholeGross) {
    setenv("TVX_TEST_TODAY", "20240315", 1);
    make_folder();
    const std::string company = add_company("ALFA");
    const ProgRun r = run(kToMarch +
                          // Day, register, number, NIP, name, address, description, remarks,
                          // purchase and receipt dates, correction, document type (none).
                          "keys 'K' 'Z'\nkeys 'x'\ntext 05\nkeys ENTER\ntext FV/2/11\nkeys ENTER ENTER\n"
                          "text DOSTAWCA\nkeys ENTER\ntext ULICA 1\nkeys ENTER ENTER ENTER ENTER ENTER ENTER\n"
                          "keys ENTER\n"
                          // EU, country, the vehicle option "7", no VAT-return marks.
                          "text NPL7\nkeys ENTER\n"
                          // Rate A: net 1000.00, its VAT as computed, kinds P and O; the other slots empty.
                          "text 1000\nkeys ENTER\ndump vat\n"
                          "keys ENTER ENTER ENTER\n"                                // its VAT and kinds
                          "keys ENTER ENTER ENTER ENTER ENTER ENTER ENTER ENTER\n"  // B, C
                          "keys ENTER ENTER ENTER ENTER ENTER\n"                    // 0 %, exempt
                          "keys ENTER ENTER ENTER ENTER\n"                          // D
                          // Margin, booking date, the amount to post into column 10, no second amount.
                          "keys ENTER ENTER\ndump posted\nkeys ENTER\ntext 10\nkeys ENTER\n"
                          // Payments tracked: the term, the due date, the whole gross paid.
                          "text T\nkeys ENTER ENTER\ntext 1230\nkeys ENTER\ndump saved\n"
                          "keys ESC ESC ESC ESC ESC ESC\nkeys ESC ESC ENTER\n");
    unsetenv("TVX_TEST_TODAY");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.dump("vat").at(12, 0, 33), "A 23%       1000.00        115.00") << r.dump("vat").text();
    EXPECT_EQ(r.dump("posted").at(21, 0, 24), "Zaksięgować:      836.25") << r.dump("posted").text();
    bool found = false;
    for (uint32_t n = 1;; ++n) {
        auto t = dbf::Table::open(file("rejz.dbf"));
        ASSERT_TRUE(t.ok());
        if (n > (*t)->reccount()) break;
        ASSERT_TRUE((*t)->go_to(n).ok());
        if ((*t)->text("NUMER") != "FV/2/11") continue;
        found = true;
        EXPECT_EQ((*t)->number("WART22"), "1000.00"_dec);
        EXPECT_EQ((*t)->number("VAT22"), "115.00"_dec);
        EXPECT_EQ((*t)->number("NETTO"), "836.25"_dec);
        EXPECT_EQ((*t)->number("ZAP_WART"), "1230.00"_dec);
    }
    EXPECT_TRUE(found) << r.dump("saved").text();
    // The invoice row owes the gross, the payment settles it.
    std::map<std::string, std::pair<Decimal, Decimal>> rows;
    auto rozr = dbf::Table::open(file("rozr.dbf"));
    ASSERT_TRUE(rozr.ok());
    Decimal balance;
    for ((void)(*rozr)->go_top(); !(*rozr)->eof(); (void)(*rozr)->skip(1)) {
        dbf::Table& t = **rozr;
        if (t.deleted()) continue;
        rows[t.text("RODZDOK")] = {t.number("KWOTA"), t.number("KWOTAVAT")};
        balance += t.number("MNOZNIK") * t.number("KWOTA");
    }
    ASSERT_EQ(rows.size(), 2u) << r.dump("saved").text();
    EXPECT_EQ(rows["FZ"].first, "1230.00"_dec);
    EXPECT_EQ(rows["FZ"].second, "115.00"_dec);  // the deductible VAT
    EXPECT_EQ(rows["ZZ"].first, "1230.00"_dec);
    EXPECT_EQ(balance, Decimal(0));
}

// A purchase marked as a correction: the box of the input-VAT corrections
// opens on the booking date over a blank ground, not over the form's rows.
TEST_F(ProgTest, TheInputVatCorrectionBoxHidesTheFormBelowIt) {
    make_folder();
    add_company("ALFA");
    std::string enters = "keys";
    for (int i = 0; i < 27; ++i) enters += " ENTER";
    const ProgRun r = run(kToMarch +
                          "keys 'K' 'Z'\nkeys 'x'\ntext 05\nkeys ENTER\ntext Z/1\nkeys ENTER ENTER\n"
                          "text DOSTAWCA\nkeys ENTER ENTER ENTER ENTER ENTER ENTER\n"
                          "text T\n" +  // the correction
                          enters +
                          "\ndump box\n" + "keys ESC ESC ESC ESC ESC ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Dump& box = r.dump("box");
    EXPECT_EQ(box.at(8, 20, 29), "┌─Korekta podatku naliczonego") << box.text();
    for (int row = 9; row <= 12; ++row) EXPECT_EQ(box.at(row, 21, 1), " ") << row << "\n" << box.text();
    EXPECT_EQ(box.at(9, 22, 21), "K.44 - od nabyć śr.t.");
    EXPECT_EQ(box.at(13, 20, 43), "│" + std::string(41, ' ') + "│") << box.text();
}

}  // namespace
}  // namespace tvx::prog::testing
