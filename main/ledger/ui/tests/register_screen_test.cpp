// A sales and a purchase document typed through the real entry screens.
#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>

#include "base/vars.h"
#include "data/table_maintenance.h"
#include "dbf/dbf.h"
#include "ledger/ui/register_screens.h"
#include "ledger/registers.h"
#include "screen/headless.h"
#include "screen/keys.h"
#include "shell/colours.h"
#include "shell/letters.h"
#include "shell/table_access.h"
#include "tables/table_access.h"

namespace tvx::ledger {
namespace {

using namespace screen;
namespace fs = std::filesystem;

class RegisterScreens : public ::testing::Test {
protected:
    void SetUp() override {
        VarStore::global().clear();
        VarStore::global().set("PARAM_DZW", Value("N"));
        // The colour and letter files are written to the working folder.
        char work[] = "/tmp/tvx-work-XXXXXX";
        m_work = mkdtemp(work);
        m_previous = fs::current_path();
        fs::current_path(m_work);
        VarStore::global().set("PARAM_KSV7", Value("N"));
        shell::colours_start();
        shell::letters_start();
        shell::COLSTD();
        shell::install_table_notices();
        char tmpl[] = "/tmp/tvx-regscr-XXXXXX";
        m_dir = mkdtemp(tmpl);
        // The rates in force: 23, 8, 5, 7 from 2011.
        ASSERT_TRUE(data::DBFUTWORZTABELE("tab_vat", m_dir / "tab_vat.dbf").ok());
        auto t = dbf::Table::open(m_dir / "tab_vat.dbf", {dbf::Share::Exclusive, dbf::Access::ReadWrite});
        ASSERT_TRUE(t.ok());
        ASSERT_TRUE((*t)->append_blank().ok());
        for (auto [f, v] : {std::pair<const char*, Value>{"DEL", "+"},
                            {"ODDNIA", *Date::from_ymd(2011, 1, 1)},
                            {"STAWKA_A", 23},
                            {"STAWKA_B", 8},
                            {"STAWKA_C", 5},
                            {"STAWKA_D", 7}})
            ASSERT_TRUE((*t)->put(f, v).ok());
        ASSERT_TRUE((*t)->close().ok());
        m_options.folder = m_dir;
        m_options.state.PARAM_ROK = "2024";
        m_options.state.MIESIAC = Month(3);
    }
    void TearDown() override {
        fs::current_path(m_previous);
        fs::remove_all(m_work);
        fs::remove_all(m_dir);
        VarStore::global().clear();
    }
    std::unique_ptr<dbf::Table> open(const char* file) {
        auto t = dbf::Table::open(m_dir / file);
        EXPECT_TRUE(t.ok());
        return std::move(t).value();
    }
    // The one live row of a table whose NUMER is `number`, positioned.
    bool find(dbf::Table& t, const std::string& number) {
        for (uint32_t r = 1; r <= t.reccount(); ++r) {
            if (!t.go_to(r).ok()) return false;
            if (!t.deleted() && t.text("DEL") == "+" && t.text("NUMER") == number) return true;
        }
        return false;
    }
    void enter(std::initializer_list<int> keys) { t.keys(keys); }

    fs::path m_dir, m_work, m_previous;
    RegisterScreenOptions m_options;
    TestScreen t;
};

TEST_F(RegisterScreens, ASalesDocumentTypedInNetPostsItsVatAndReachesRs7) {
    // An empty month: any key opens the entry.
    t.key('x');
    t.text("10");      // day (a filled field moves on)
    enter({K_ENTER});  // register
    t.text("FV/1/2024");
    enter({K_ENTER});
    t.text("5260001246");
    enter({K_ENTER});
    t.text("ODBIORCA SP Z O O");
    enter({K_ENTER});
    t.text("WARSZAWA");
    enter({K_ENTER, K_ENTER, K_ENTER});  // address, description, remarks
    enter({K_ENTER, K_ENTER});           // sale and issue dates: the document date
    t.text("N");                         // correction
    t.text("NNPL");                      // export, EU, country
    enter({K_ENTER});                    // VAT-return marks box: none
    t.text("100");
    enter({K_ENTER});  // net A
    t.then([&] { EXPECT_TRUE(t.find("23.00")) << t.dump(); });
    enter({K_ENTER});                              // VAT A as computed
    for (int i = 0; i < 6; ++i) enter({K_ENTER});  // B, C, D (net and VAT)
    enter({K_ENTER, K_ENTER, K_ENTER});            // 0 %, exempt, not subject
    t.then([&] { EXPECT_TRUE(t.find("100.00")) << t.dump(); });
    enter({K_ENTER});  // amount to post: the nets
    t.text("7");
    enter({K_ENTER});  // column
    enter({K_ENTER});  // second amount
    t.text("N");       // payment control
    enter({K_ESC});    // the next new document: abandoned
    enter({K_ESC});    // leave the screen
    ASSERT_TRUE(KREJS(m_options).ok());

    auto rejs = open("rejs.dbf");
    ASSERT_TRUE(find(*rejs, "FV/1/2024"));
    EXPECT_EQ(rejs->text("MC"), " 3");
    EXPECT_EQ(rejs->text("DZIEN"), "10");
    EXPECT_EQ(rejs->number("WART22"), "100.00"_dec);
    EXPECT_EQ(rejs->number("VAT22"), "23.00"_dec);
    EXPECT_EQ(rejs->number("NETTO"), "100.00"_dec);
    EXPECT_EQ(rejs->text("KOLUMNA"), "7");
    EXPECT_EQ(rejs->text("MCS"), " 3");
    EXPECT_EQ(rejs->text("NAZWA"), "ODBIORCA SP Z O O");
    auto oper = open("oper.dbf");
    ASSERT_TRUE(find(*oper, "RS-7"));
    EXPECT_EQ(oper->number("WYR_TOW"), "100.00"_dec);
    EXPECT_EQ(oper->text("DZIEN"), "31");
}

}  // namespace
}  // namespace tvx::ledger

namespace tvx::ledger {
namespace {

TEST_F(RegisterScreens, APurchaseForAVehicleBookedNextMonthPostsHalfTheVatThere) {
    t.key('x');
    t.text("05");
    enter({K_ENTER});  // register
    t.text("Z/1");
    enter({K_ENTER, K_ENTER});  // number, NIP
    t.text("DOSTAWCA");
    enter({K_ENTER, K_ENTER, K_ENTER, K_ENTER});  // name, address, description, remarks
    enter({K_ENTER, K_ENTER});                    // purchase and receipt dates
    t.text("N");                                  // correction
    t.text("NPL");                                // EU, country
    t.text("P");                                  // vehicle option
    enter({K_ENTER});                             // VAT-return marks: none
    t.text("1000");
    enter({K_ENTER});  // net A
    t.then([&] { EXPECT_TRUE(t.find("115.00")) << t.dump(); });
    enter({K_ENTER, K_ENTER, K_ENTER});            // VAT A, kinds P and O
    for (int i = 0; i < 8; ++i) enter({K_ENTER});  // B and C: net, VAT, kinds
    for (int i = 0; i < 5; ++i) enter({K_ENTER});  // 0 %: net and kinds; exempt: net and kind
    for (int i = 0; i < 4; ++i) enter({K_ENTER});  // D
    t.text("20240402");                            // booking date: April
    t.then([&] { EXPECT_TRUE(t.find("1115.00")) << t.dump(); });
    enter({K_ENTER});  // amount to post
    t.text("10");      // column box
    enter({K_ENTER});  // second amount
    t.text("N");       // payment control
    enter({K_ESC, K_ESC});
    m_options.state.MIESIAC = Month(3);
    ASSERT_TRUE(KREJZ(m_options).ok());

    auto rejz = open("rejz.dbf");
    ASSERT_TRUE(find(*rejz, "Z/1")) << t.dump();
    EXPECT_EQ(rejz->text("MC"), " 3");
    EXPECT_EQ(rejz->text("DZIEN"), " 5");  // typed "05"
    EXPECT_EQ(rejz->date("DATAKS"), *Date::from_ymd(2024, 4, 2));
    EXPECT_EQ(rejz->number("VAT22"), "115.00"_dec);
    EXPECT_EQ(rejz->number("NETTO"), "1115.00"_dec);
    EXPECT_EQ(rejz->text("KOLUMNA"), "10");
    EXPECT_EQ(rejz->text("OPCJE"), "P");
    EXPECT_EQ(rejz->text("UWAGI"), "datRZ:24.03.05");
    EXPECT_EQ(rejz->text("SP22"), "P");
    EXPECT_EQ(rejz->text("SP07"), "");  // kinds only for slots with amounts
    auto oper = open("oper.dbf");
    ASSERT_TRUE(find(*oper, "RZ-Z/1"));
    EXPECT_EQ(oper->text("MC"), " 4");
    EXPECT_EQ(oper->text("DZIEN"), " 2");
    EXPECT_EQ(oper->number("ZAKUP"), "1115.00"_dec);
    auto totals = open("suma_mc.dbf");
    bool april = false;
    for (uint32_t r = 1; r <= totals->reccount(); ++r) {
        ASSERT_TRUE(totals->go_to(r).ok());
        if (totals->text("MC") != " 4") continue;
        april = true;
        EXPECT_EQ(totals->number("ZAKUP"), "1115.00"_dec);
        EXPECT_EQ(totals->number("POZYCJE"), Decimal(1));
    }
    EXPECT_TRUE(april);
}

}  // namespace
}  // namespace tvx::ledger

namespace tvx::ledger {
namespace {

TEST_F(RegisterScreens, TheSalesFormShowsItsContractorAtOnceItsSumsWholeAndNoStaleHint) {
    ASSERT_TRUE(data::DBFUTWORZTABELE("kontr", m_dir / "kontr.dbf").ok());
    {
        auto k = dbf::Table::open(m_dir / "kontr.dbf", {dbf::Share::Exclusive, dbf::Access::ReadWrite});
        ASSERT_TRUE(k.ok());
        ASSERT_TRUE((*k)->append_blank().ok());
        for (auto [f, v] : {std::pair<const char*, Value>{"DEL", "+"},
                            {"FIRMA", "  1"},
                            {"NR_IDENT", "5260001246"},
                            {"NAZWA", "ODBIORCA SA"},
                            {"ADRES", "WARSZAWA"}})
            ASSERT_TRUE((*k)->put(f, v).ok());
        ASSERT_TRUE((*k)->close().ok());
    }
    t.then([&] { EXPECT_EQ(t.screen().cursor_shape(), CursorShape::Hidden) << "no cursor while browsing"; });
    t.key('x');
    t.text("10");
    enter({K_ENTER});  // register
    t.text("FV/1");
    enter({K_ENTER});
    t.text("5260001246");
    enter({K_ENTER});
    // The contractor stands on the form at once; name and address are passed over.
    t.then([&] { EXPECT_EQ(t.at(5, 7, 11), "ODBIORCA SA") << t.dump(); });
    t.text("OPIS");
    t.then([&] { EXPECT_EQ(t.at(7, 6, 4), "OPIS") << t.dump(); });
    enter({K_ENTER, K_ENTER, K_ENTER, K_ENTER});  // description, remarks, the two dates
    t.text("T");                                  // correction: its hint goes with the field
    t.then([&] { EXPECT_FALSE(t.find(shell::polish_letters("Ulga na złe długi"))) << t.dump(); });
    t.text("NNPL");
    enter({K_ENTER});   // VAT-return marks box
    t.text("1458.71");  // net A, full with its decimals: on to its VAT, computed
    t.then([&] { EXPECT_TRUE(t.find("RAZEM       1458.71        335.50       1794.21")) << t.dump(); });
    t.text("300");
    enter({K_ENTER});  // the VAT typed over: the sum follows
    t.then([&] { EXPECT_TRUE(t.find("RAZEM       1458.71        300.00       1758.71")) << t.dump(); });
    for (int i = 0; i < 9; ++i) enter({K_ENTER});  // B, C, D, 0 %, exempt, not subject
    enter({K_ENTER});                              // amount to post
    t.text("7");
    enter({K_ENTER, K_ENTER});  // column, second amount
    t.text("T");                // payment control
    t.then([&] { EXPECT_TRUE(t.find(shell::polish_letters("Kontrola zapłat: Tak Termin:"))) << t.dump(); });
    enter({K_ESC, K_ESC});
    ASSERT_TRUE(KREJS(m_options).ok());
}

TEST_F(RegisterScreens, HelpLinesStandInOneBlockOverTheForm) {
    enter({K_F1});
    t.then([&] {
        const auto at = t.find("[Ins].............wpisywanie");
        ASSERT_TRUE(at) << t.dump();
        // The short line is padded to the block's width: nothing of the form shows beside it.
        const auto wide = t.find(shell::polish_letters("[B]...............przełącz wprowadzanie nettem/bruttem"));
        ASSERT_TRUE(wide);
        EXPECT_EQ(at->col, wide->col) << t.dump();
        EXPECT_EQ(t.at(at->row, at->col - 1, 56), " [Ins].............wpisywanie" + std::string(27, ' ')) << t.dump();
    });
    enter({K_ESC, K_ESC});
    ASSERT_TRUE(KREJS(m_options).ok());
}

TEST_F(RegisterScreens, MultiChoiceListsMarkByKeyAndSpaceAndClearWithNone) {
    std::string chosen = "2";
    t.keys({'1', 'A', K_DOWN, K_SPACE, K_ENTER});  // 1 and 11 marked, then 12 by Space
    EXPECT_EQ(multi_choice(" Oznaczenie dotyczące dostawy i świadczenia usług ", gtu_items(), chosen),
              ChoiceExit::Done);
    EXPECT_EQ(chosen, "1,2,11,12");
    t.keys({K_HOME, K_UP, K_UP, K_UP, K_UP, K_UP, K_UP, K_UP, K_UP, K_UP, K_UP, K_UP, K_UP, K_UP, K_ENTER});
    EXPECT_EQ(multi_choice("x", gtu_items(), chosen), ChoiceExit::Done);
    EXPECT_EQ(chosen, "");  // Enter on " (brak)" clears
    t.keys({'B', K_RIGHT});
    auto items = procedure_items(true);
    EXPECT_EQ(items.size(), 13u);
    EXPECT_EQ(multi_choice("Oznaczenia dotyczące procedur", items, chosen), ChoiceExit::Next);
    EXPECT_EQ(chosen, "B_MPV_PROWIZJA");
}

}  // namespace
}  // namespace tvx::ledger

#include "data/company.h"
#include "data/settings_vars.h"
#include "shell/routine_registry.h"
#include "shell/table_access.h"
#include "shell/working_month.h"

namespace tvx::ledger {
namespace {

TEST_F(RegisterScreens, TheMenusReachTheScreensByName) {
    shell::session().folder = m_dir;
    register_register_routines();
    for (const char* name : {"KREJS", "KREJZ", "TAB_VAT", "TAB_VATUE", "FIRMA_KONWERTUJ"})
        EXPECT_TRUE(shell::has_routine(name)) << name;
    data::IDENT_FIR.set("  1");
    data::PARAM_ROK.set("2024");
    shell::working_month().month = Month(3);
    const RegisterScreenOptions o = options_from_program(m_dir);
    EXPECT_EQ(o.state.IDENT_FIR, "  1");
    EXPECT_EQ(o.state.MIESIAC, Month(3));
    t.keys({K_ESC});
    shell::call_routine("KREJZ");
    EXPECT_TRUE(fs::exists(m_dir / "rejz.dbf"));
    shell::register_routine("KREJS", {});
}

}  // namespace
}  // namespace tvx::ledger

#include "base/xbase.h"
#include "shell/doc_buffer.h"

namespace tvx::ledger {
namespace {

// Sales documents of the working month posted the way an import does.
class RegisterKeys : public RegisterScreens {
protected:
    void post_sales(std::initializer_list<KrejsEntry> entries) {
        dbf::Workspace ws;
        auto books = RegisterBooks::OPENOPER(ws, m_dir, "REJS", m_options.state);
        ASSERT_TRUE(books.ok());
        for (const KrejsEntry& e : entries) ASSERT_TRUE(KREJS_KSIEGUJ(**books, e).ok());
        ws.close_all();
    }
    static KrejsEntry sale(int day, const char* number, const char* name, const char* event = "") {
        KrejsEntry e;
        e.ZDZIEN = std::to_string(day);
        e.ZNUMER = number;
        e.ZNAZWA = name;
        e.ZTRESC = event;
        e.ZDATAS = *Date::from_ymd(2024, 3, day);
        return e;
    }
    Decimal march_total(const char* field) {
        auto totals = open("suma_mc.dbf");
        Decimal sum;
        for (uint32_t r = 1; r <= totals->reccount(); ++r)
            if (totals->go_to(r).ok() && !totals->deleted() && PADL(totals->text("MC"), 2) == " 3")
                sum += totals->number(field);
        return sum;
    }
};

TEST_F(RegisterKeys, ADocumentCopiedToTheBufferBecomesANewDocumentWithItsAmounts) {
    data::empty_document_buffer();
    KrejsEntry e = sale(10, "FV/7", "ODBIORCA");
    e.ZWART22 = "123.45"_dec;
    e.ZVAT22 = "28.39"_dec;
    e.ZWART07 = "10.01"_dec;
    e.ZVAT07 = "0.80"_dec;
    e.ZNETTO = "133.46"_dec;
    e.ZKOLUMNA = "7";
    post_sales({e});

    enter({K_F5});
    t.then([&] { EXPECT_TRUE(t.find(shell::polish_letters("Dokument został skopiowany"))) << t.dump(); });
    t.term().pause(5000);
    // Every row again: the one already there is replaced, not doubled.
    enter({K_SH_F5});
    t.text("T");
    t.then([&] { EXPECT_TRUE(t.find(shell::polish_letters("Skopiowano 1 dokumentów"))) << t.dump(); });
    t.term().pause(5000);
    enter({K_F6});
    t.then([&] { EXPECT_TRUE(t.find(shell::polish_letters("BUFOR DOKUMENTÓW"))) << t.dump(); });
    enter({K_ENTER});                               // the one buffered document
    t.text("12");                                   // the day of the new document
    for (int i = 0; i < 14; ++i) enter({K_ENTER});  // register ... country, the VAT-return marks box
    t.then([&] { EXPECT_TRUE(t.find("123.45")) << t.dump(); });
    for (int i = 0; i < 11; ++i) enter({K_ENTER});  // the slots as copied, their VAT computed again
    t.then([&] { EXPECT_TRUE(t.find("133.46")) << t.dump(); });
    for (int i = 0; i < 4; ++i) enter({K_ENTER});  // amount to post, column, second amount, payment control
    enter({K_ESC});
    ASSERT_TRUE(KREJS(m_options).ok());

    const Value& kept = shell::BUFOR_DOK().get("rejs");
    ASSERT_TRUE(kept.is_list());
    ASSERT_EQ(kept.list().size(), 1u);
    EXPECT_EQ(kept.list()[0].record().get("BRUT22").number(), "151.84"_dec);
    auto rejs = open("rejs.dbf");
    std::vector<std::string> days;
    for (uint32_t r = 1; r <= rejs->reccount(); ++r) {
        ASSERT_TRUE(rejs->go_to(r).ok());
        if (rejs->text("DEL") != "+") continue;
        days.push_back(rejs->text("DZIEN"));
        EXPECT_EQ(rejs->text("NUMER"), "FV/7");
        EXPECT_EQ(rejs->number("WART22"), "123.45"_dec);
        EXPECT_EQ(rejs->number("VAT22"), "28.39"_dec);
        EXPECT_EQ(rejs->number("WART07"), "10.01"_dec);
        EXPECT_EQ(rejs->number("VAT07"), "0.80"_dec);
        EXPECT_EQ(rejs->number("NETTO"), "133.46"_dec);
        EXPECT_EQ(rejs->text("KOLUMNA"), "7");
    }
    EXPECT_EQ(days, (std::vector<std::string>{"10", "12"}));
    auto oper = open("oper.dbf");
    ASSERT_TRUE(find(*oper, "RS-7"));
    EXPECT_EQ(oper->number("WYR_TOW"), "266.92"_dec);
    EXPECT_EQ(march_total("WYR_TOW"), "266.92"_dec);
    EXPECT_EQ(march_total("POZYCJE"), Decimal(1));
}

// The rows whose number begins with the text come first, in number order,
// then every other row that holds it, in the month's order; each once, and
// whatever its letter case ("fv/21" is kept as posted and shown upper-cased).
TEST_F(RegisterKeys, TheCombinedSearchByNumberShowsEachRowHoldingTheNumberOnce) {
    post_sales({sale(3, "AFV/2", "ALFA"), sale(4, "fv/21", "BETA"), sale(5, "FV/2", "GAMMA"), sale(6, "FW/2", "DELTA"),
                sale(7, "FV/20", "EPSILON")});
    enter({K_F9, K_ENTER});
    t.text("fv/2");
    enter({K_ENTER, K_ENTER, K_ENTER});  // number, contractor, event
    for (const char* number : {"FV/2 ", "FV/20", "AFV/2", "FV/21"}) {
        t.then([&, number] {
            EXPECT_EQ(t.at(3, 38, 5), number) << t.dump();
            EXPECT_TRUE(t.find("[ Dalsze szukanie ]")) << t.dump();
        });
        enter({K_ENTER});
    }
    t.then([&] { EXPECT_TRUE(t.find("KONIEC SZUKANIA")) << t.dump(); });
    t.term().pause(5000);
    t.then([&] { EXPECT_EQ(t.at(3, 38, 5), "FV/21") << t.dump(); });  // stays on the last hit
    enter({K_ESC});
    ASSERT_TRUE(KREJS(m_options).ok());
}

TEST_F(RegisterKeys, EnterThroughEveryFieldOfAChangeKeepsTheMarksAndTheSplit) {
    VarStore::global().set("PARAM_KSV7", Value("T"));
    KrejsEntry e = sale(10, "FV/12", "ODBIORCA");
    e.ZWART07 = "2218.34"_dec;
    e.ZVAT07 = "177.47"_dec;
    e.ZOPCJE = "12";
    e.ZNETTO = "2000.00"_dec;
    e.ZKOLUMNA = "8";
    e.ZNETTO2 = "218.34"_dec;
    e.ZKOLUMNA2 = "7";
    post_sales({e});

    enter({'M'});
    t.then([&] { EXPECT_TRUE(t.find("M O D Y F I K A C J A")) << t.dump(); });
    // Every field, the boxes and the two lists with Enter; the rest of the
    // Enters fall on the browse screen, which has nothing on that key.
    for (int i = 0; i < 40; ++i) enter({K_ENTER});
    enter({K_ESC});
    ASSERT_TRUE(KREJS(m_options).ok());

    auto rejs = open("rejs.dbf");
    ASSERT_TRUE(find(*rejs, "FV/12"));
    EXPECT_EQ(rejs->text("OPCJE"), "12");
    EXPECT_EQ(rejs->number("NETTO"), "2000.00"_dec);
    EXPECT_EQ(rejs->text("KOLUMNA"), "8");
    EXPECT_EQ(rejs->number("NETTO2"), "218.34"_dec);
    EXPECT_EQ(rejs->text("KOLUMNA2"), "7");
    EXPECT_EQ(march_total("WYR_TOW") + march_total("USLUGI"), "2218.34"_dec);
}

TEST_F(RegisterKeys, ASaleDatedWhereNoRateAppliesIsRefusedNamingTheDate) {
    t.key('x');  // an empty month: a new document
    t.text("10");
    for (int i = 0; i < 7; ++i) enter({K_ENTER});  // register ... remarks
    t.text("20101231");                            // a filled date field moves on by itself
    t.then([&] { EXPECT_TRUE(t.find(shell::polish_letters("Brak stawek VAT na dzień 2010.12.31"))) << t.dump(); });
    t.term().pause(5000);
    enter({K_ESC, K_ESC});
    ASSERT_TRUE(KREJS(m_options).ok());
    auto rejs = open("rejs.dbf");
    EXPECT_FALSE(find(*rejs, ""));
}

TEST_F(RegisterKeys, AChangedRowStaysLockedForTheEditAndASecondWorkstationMayGiveUp) {
    KrejsEntry e = sale(10, "FV/9", "ODBIORCA");
    e.ZWART22 = "100.00"_dec;
    e.ZVAT22 = "23.00"_dec;
    e.ZNETTO = "100.00"_dec;
    e.ZKOLUMNA = "7";
    post_sales({e});
    // The other workstation: a handle of its own on the same table, whose
    // change form claims the row.
    auto other = open("rejs.dbf");
    ASSERT_TRUE(find(*other, "FV/9"));
    const uint32_t row = other->recno();
    std::optional<tables::EditClaim> claim;
    ASSERT_TRUE(claim.emplace(*other).held());

    enter({'M'});
    t.then([&] {
        EXPECT_TRUE(t.find(shell::polish_letters("Proszę czekać - rekord chwilowo nie może być zablokowany")))
            << t.dump();
    });
    enter({K_ESC});  // given up: no edit
    t.then([&] {
        EXPECT_FALSE(t.find("M O D Y F I K A C J A")) << t.dump();
        claim.reset();
    });
    enter({'M'});
    t.then([&] {
        EXPECT_TRUE(t.find("M O D Y F I K A C J A")) << t.dump();
        // The open form holds only its claim: another workstation's posting
        // may lock the row meanwhile.
        EXPECT_TRUE(other->lock_record(row)) << "an open form holds no record lock";
        other->unlock(row);
    });
    enter({K_ESC});
    t.then([&] { EXPECT_TRUE(other->lock_record(row)) << "released when the edit ends"; });
    enter({K_ESC});
    ASSERT_TRUE(KREJS(m_options).ok());
    other->unlock_all();
}

TEST_F(RegisterScreens, ABookingMonthClosedIsRefusedAtTheBookingDateAndNothingTypedIsLost) {
    {
        ASSERT_TRUE(data::DBFUTWORZTABELE("suma_mc", m_dir / "suma_mc.dbf").ok());
        auto sm = dbf::Table::open(m_dir / "suma_mc.dbf", {dbf::Share::Exclusive, dbf::Access::ReadWrite});
        ASSERT_TRUE(sm.ok());
        for (auto [mc, closed] : {std::pair{" 3", false}, std::pair{" 4", true}}) {
            ASSERT_TRUE((*sm)->append_blank().ok());
            for (auto [f, v] :
                 {std::pair<const char*, Value>{"DEL", "+"}, {"FIRMA", "  1"}, {"MC", mc}, {"ZAMEK", closed}})
                ASSERT_TRUE((*sm)->put(f, v).ok());
        }
        ASSERT_TRUE((*sm)->close().ok());
    }
    t.key('x');
    t.text("05");
    enter({K_ENTER});  // register
    t.text("Z/2");
    enter({K_ENTER, K_ENTER});  // number, NIP
    t.text("DOSTAWCA");
    for (int i = 0; i < 6; ++i) enter({K_ENTER});  // name ... purchase and receipt dates
    t.text("N");                                   // correction
    t.text("NPL");                                 // EU, country
    enter({K_ENTER, K_ENTER});                     // vehicle option, VAT-return marks
    t.text("200");
    for (int i = 0; i < 21; ++i) enter({K_ENTER});  // net A ... the slots
    t.text("20240402");                             // booking date in April, which is closed
    t.then(
        [&] { EXPECT_TRUE(t.find(shell::polish_letters("Miesiąc księgowania Kwiecień jest zamknięty"))) << t.dump(); });
    t.term().pause(5000);
    t.text("20240315");  // the field is open again, with everything typed before it
    t.then([&] { EXPECT_TRUE(t.find("246.00")) << t.dump(); });
    enter({K_ENTER});  // amount to post
    t.text("10");      // column box
    enter({K_ENTER});  // second amount
    t.text("N");       // payment control
    enter({K_ESC, K_ESC});
    ASSERT_TRUE(KREJZ(m_options).ok());
    auto rejz = open("rejz.dbf");
    ASSERT_TRUE(find(*rejz, "Z/2")) << t.dump();
    EXPECT_EQ(rejz->text("NAZWA"), "DOSTAWCA");
    EXPECT_EQ(rejz->date("DATAKS"), *Date::from_ymd(2024, 3, 15));
    EXPECT_EQ(rejz->number("WART22"), "200.00"_dec);
}

TEST_F(RegisterKeys, TheDaySearchAndTheCombinedSearchFindTheirRows) {
    post_sales({sale(5, "A/1", "ALFA"), sale(12, "B/2", "BETA"), sale(20, "C/3", "GAMMA", "TOWAR")});
    t.then([&] { EXPECT_EQ(t.at(3, 38, 3), "C/3") << t.dump(); });  // the month's last row
    enter({247});  // F10's second code: no row of day 11, so the next day's
    t.text("11");
    t.then([&] { EXPECT_EQ(t.at(3, 38, 3), "B/2") << t.dump(); });
    enter({K_F10});
    t.text("31");  // past the last day: the last row
    t.then([&] { EXPECT_EQ(t.at(3, 38, 3), "C/3") << t.dump(); });
    enter({K_F9});
    t.then([&] { EXPECT_TRUE(t.find(" Kontrahent:")) << t.dump(); });
    enter({K_ENTER, K_ENTER});  // day, number
    t.text("alf");
    enter({K_ENTER, K_ENTER});  // contractor, event
    t.then([&] {
        EXPECT_EQ(t.at(3, 38, 3), "A/1") << t.dump();
        EXPECT_TRUE(t.find("[ Dalsze szukanie ]")) << t.dump();
    });
    enter({K_ENTER});  // further: no more
    t.then([&] { EXPECT_TRUE(t.find("KONIEC SZUKANIA")) << t.dump(); });
    t.term().pause(5000);
    t.then([&] { EXPECT_EQ(t.at(3, 38, 3), "A/1") << t.dump(); });  // stays on the last hit
    enter({K_F9, K_ENTER, K_ENTER, K_ENTER});
    t.text("towar");
    enter({K_ENTER});
    t.then([&] { EXPECT_EQ(t.at(3, 38, 3), "C/3") << t.dump(); });
    enter({K_RIGHT, K_ENTER});  // "[ Koniec szukania ]" keeps the hit
    t.then([&] { EXPECT_EQ(t.at(3, 38, 3), "C/3") << t.dump(); });
    // The VAT-status check comes with the white-list room.
    enter({K_ALT_F8});
    t.then([&] {
        EXPECT_TRUE(t.find(shell::polish_letters("Funkcja nie jest jeszcze dostępna (VAT_SPRZWDZ_NIP_REJ)")))
            << t.dump();
    });
    enter({K_ENTER, K_ESC});
    ASSERT_TRUE(KREJS(m_options).ok());
}

// Del leaves a row the invoices wrote to them and deletes another after
// asking; Alt+Del deletes the invoice's row too.
TEST_F(RegisterKeys, DelRefusesAnInvoicesRowWhichAltDelDeletes) {
    post_sales({sale(5, "A/1", "ALFA"), sale(12, "F-00001/2024", "BETA")});
    t.then([&] { EXPECT_EQ(t.at(3, 38, 12), "F-00001/2024") << t.dump(); });
    enter({K_DEL});
    t.then([&] { EXPECT_TRUE(t.find("FAKTUROWANIE")) << t.dump(); });
    t.term().pause(5000);
    enter({K_PGUP, K_DEL});
    t.then([&] { EXPECT_TRUE(t.find(shell::polish_letters("Czy skasować? (T/N)"))) << t.dump(); });
    t.text("T");
    t.then([&] { EXPECT_EQ(t.at(3, 38, 12), "F-00001/2024") << t.dump(); });
    enter({419});  // Alt+Del
    t.text("T");
    t.then([&] { EXPECT_TRUE(t.find(shell::polish_letters("Brak dokumentów w miesiącu"))) << t.dump(); });
    enter({K_ESC});
    ASSERT_TRUE(KREJS(m_options).ok());
    auto rejs = open("rejs.dbf");
    for (uint32_t r = 1; r <= rejs->reccount(); ++r) {
        ASSERT_TRUE(rejs->go_to(r).ok());
        EXPECT_TRUE(rejs->deleted() || rejs->text("DEL") != "+") << rejs->text("NUMER");
    }
}

TEST_F(RegisterKeys, AChosenRegisterFillsTheDocumentsMarks) {
    data::IDENT_FIR.set("  1");
    struct Case {
        const char* table;
        const char* opcje;
        const char* rodzdow;
        const char* sek;
        const char* stored_opcje;
    };
    for (const Case& c : {Case{"kat_spr", "1,7", "RO", "SP", "1,7"}, Case{"kat_zak", "P", "WEW", "IU", "P"}}) {
        const std::string file = std::string(c.table) + ".dbf";
        ASSERT_TRUE(data::DBFUTWORZTABELE(c.table, m_dir / file).ok());
        auto t2 = dbf::Table::open(m_dir / file, {dbf::Share::Exclusive, dbf::Access::ReadWrite});
        ASSERT_TRUE(t2.ok());
        for (auto [symbol, opis, marks] : {std::tuple{"S1", "SKLEP", false}, std::tuple{"S2", "HURT", true}}) {
            ASSERT_TRUE((*t2)->append_blank().ok());
            for (auto [f, v] : {std::pair<const char*, Value>{"DEL", "+"},
                                {"FIRMA", "  1"},
                                {"SYMB_REJ", symbol},
                                {"OPIS", opis},
                                {"OPCJE", marks ? c.opcje : ""},
                                {"PROCEDUR", marks ? "TP" : ""},
                                {"RODZDOW", marks ? c.rodzdow : ""},
                                {"SEK_CV7", marks ? c.sek : ""}})
                ASSERT_TRUE((*t2)->put(f, v).ok());
        }
        ASSERT_TRUE((*t2)->close().ok());

        const bool sales = std::string(c.table) == "kat_spr";
        t.key('x');  // an empty month: a new document
        t.text("10");
        t.text("S");
        enter({K_ENTER});  // the picker, on the first register from "S"
        t.then([&] { EXPECT_TRUE(t.find("S1 SKLEP")) << t.dump(); });
        enter({K_DOWN, K_ENTER});
        t.then([&] { EXPECT_EQ(t.at(3, 19, 2), "S2") << t.dump(); });
        t.text("R/1");
        enter({K_ENTER, K_PGDN, K_ESC, K_ESC});
        ASSERT_TRUE((sales ? KREJS(m_options) : KREJZ(m_options)).ok());

        auto doc = open(sales ? "rejs.dbf" : "rejz.dbf");
        ASSERT_TRUE(find(*doc, "R/1")) << c.table;
        EXPECT_EQ(doc->text("SYMB_REJ"), "S2");
        EXPECT_EQ(doc->text("OPCJE"), c.stored_opcje);
        EXPECT_EQ(doc->text("RODZDOW"), c.rodzdow);
        EXPECT_EQ(doc->text("SEK_CV7"), c.sek);
        if (sales) {
            EXPECT_EQ(doc->text("PROCEDUR"), "TP");
        }
    }
}

}  // namespace
}  // namespace tvx::ledger
