// The program parameters screen PARAM end to end on the headless screen.
#include "base/memfile.h"
#include "base/xbase.h"
#include "company/profile.h"
#include "company/ui/company_list.h"
#include "company/ui/company_screens.h"
#include "company_fixture.h"
#include "data/settings.h"
#include "data/settings_vars.h"
#include "print/graphic_report.h"
#include "print/profiles.h"
#include "screen/keys.h"
#include "shell/routine_registry.h"

#include <cstdlib>

namespace tvx::company {
namespace {

using namespace data;
using namespace screen;
using testing::CompanyTest;
namespace fs = std::filesystem;

// Drives the PARAM screen with queued keys and then compares the places an edit can end up in: the
// variables in memory, param.mem and the workstation's row in the profil table. Keys and checks
// are queued before the screen is called and run in that order during the call. SetUp saves
// param.mem first, because without the file PARAM writes it and returns without showing a screen.
// Where a test reads the profile back after an edit on screen, it empties HPROFILUZYTKOWNIKA
// first, so the values have to come from the table.
class ParamTest : public CompanyTest {
protected:
    void SetUp() override {
        CompanyTest::SetUp();
        settings_set_startup_values(VarStore::global());
        VarStore::global().set("WERSPROG", Value("24.0"));
        print::CPUNKTLOGOWANIA.set("BIURO-1");
        ASSERT_TRUE(settings_save(VarStore::global(), m_dir, kParamMem).ok());
    }
    Value in_file(std::string_view name) {
        // The file is read again on each call, so a test sees what the last save wrote. A file
        // that cannot be read and a name that is not in it both give an empty Value.
        auto vars = read_mem_file(m_dir / "param.mem");
        if (!vars) return {};
        for (const auto& [n, v] : *vars)
            if (n == name) return v;
        return {};
    }
    // Enter from the first field to the ordinal switch: the password, the
    // year, the amount window's three fields, the VAT limit, two letters and
    // the linear rate.
    void to_ordinals() {
        t.key('M');
        // Nine Enters for the nine fields named above: 1 + 1 + 3 + 1 + 2 + 1. A field added before
        // the ordinal switch needs one more here.
        t.keys({K_ENTER, K_ENTER, K_ENTER, K_ENTER, K_ENTER, K_ENTER, K_ENTER, K_ENTER, K_ENTER});
    }
};

TEST_F(ParamTest, AMissingFileIsWrittenAndNothingShown) {
    // SetUp has just written this file, so it has to go before the missing-file path can be
    // reached.
    fs::remove(m_dir / "param.mem");
    PARAM_LIN.set(Decimal(21));
    ui::PARAM();
    EXPECT_EQ(in_file("PARAM_LIN").number(), Decimal(21));
    EXPECT_TRUE(in_file("PARAM_EDKA").is_text()) << "every PARAM_ variable";
    EXPECT_EQ(ALLTRIM(t.dump()), "");
    EXPECT_TRUE(t.term().script_done());
}

TEST_F(ParamTest, TheAmountShownIsTheOneInForceToday) {
    PARAM_KW.set(Decimal(5100));
    PARAM_KW2.set(Decimal(3600));
    // PARAM_KWD is the first day of the second amount. With tomorrow's date 5100 still holds, and
    // with today's date 3600 already does, so the day itself counts as the new period.
    for (const int days : {1, 0}) {
        PARAM_KWD.set(Date::today().add_days(days));
        t.then([&] { EXPECT_EQ(t.at(7, 46, 12), days > 0 ? "    5 100.00" : "    3 600.00") << t.dump(); });
        t.key(K_ESC);
        ui::PARAM();
    }
}

TEST_F(ParamTest, OrdinalsCannotBeSwitchedOffWhileTheLedgerIsSortedByThem) {
    // These two values set up the conflict: the ledger sorted by ordinals while ordinals are
    // switched on.
    PARAM_KSLP.set("3");
    PARAM_LP.set("T");
    to_ordinals();
    t.key('N');
    t.then([&] {
        EXPECT_TRUE(t.find(shell::polish_letters("Nie można wyłączyć Lp. Jest włączone sortowanie po tym polu")))
            << t.dump();
    });
    // Enter closes the message, after which the field shows "T" again and keeps the cursor.
    t.key(K_ENTER);
    t.then([&] {
        EXPECT_EQ(t.at(15, 60, 1), "T") << t.dump();
        EXPECT_EQ(t.term().cursor_row(), 15) << "the field is refused";
    });
    // The first Esc leaves the edit and the second the screen, so the refused "N" must not reach
    // PARAM_LP.
    t.keys({K_ESC, K_ESC});
    ui::PARAM();
    EXPECT_TRUE(t.term().script_done());
    EXPECT_EQ(PARAM_LP.get(), "T");
}

TEST_F(ParamTest, ASavedEditWritesTheFileTheTitleAndTheProfile) {
    struct Case {
        const char* title;
        const char* window;
    } cases[] = {{"", "Talvorex 24.0"}, {"Biuro Kowalski", "Biuro Kowalski - Talvorex 24.0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        // Both passes start from an empty title, so the second does not depend on what the first
        // one saved.
        PARAM_TYT.set("");
        to_ordinals();
        t.key(K_ENTER);              // ordinals
        t.keys({K_ENTER, K_ENTER});  // province, district
        t.key('T');                  // the mouse on
        t.key(K_ENTER);              // the kind of printout
        // Ctrl-Y empties the field, so the typed text replaces the old title instead of mixing
        // with it.
        t.keys({K_CTRL_Y});
        t.text(c.title);
        t.key(K_ENTER);
        t.then([&] {
            EXPECT_TRUE(t.find(shell::polish_letters("Czy przypsać kwotę wolną do wszysztkich firm? (T/N)")))
                << t.dump();
        });
        // "N" declines copying the tax-free amount into the companies; the parameters themselves
        // are still saved.
        t.key('N');
        t.then([&] {
            EXPECT_EQ(t.term().title(), c.window);
            EXPECT_EQ(t.at(20, 57, 3), "Tak");
        });
        t.key(K_ESC);
        ui::PARAM();
        EXPECT_TRUE(t.term().script_done());
        EXPECT_EQ(ALLTRIM(in_file("PARAM_TYT").text()), c.title);
        EXPECT_TRUE(print::HPROFILUZYTKOWNIKA.get().record().get("mysz").logical());
        // With the copy in memory emptied, the mouse setting below can only come from the row in
        // the table.
        print::HPROFILUZYTKOWNIKA.set(Value(Record{}));
        EXPECT_TRUE(WCZYTAJPROFILUZYTKOWNIKA().get("mysz").logical()) << "written into the workstation's row";
    }
    // Two saves from the same workstation must update one row, not append a second.
    EXPECT_EQ(rows_with("profil", "PUNKT", PADR("BIURO-1", 32), false), 1);
}

// "D" asks, then restores the chosen year's amounts (2024 has no set of its
// own: the years 2020 to 2022 are offered) and shows them.
TEST_F(ParamTest, DRestoresTheChosenYearsAmounts) {
    // An amount of 1 cannot be mistaken for a restored one, and tomorrow's date keeps PARAM_KW,
    // the first amount, as the one shown.
    PARAM_KW.set(Decimal(1));
    PARAM_KWD.set(Date::today().add_days(1));
    t.key('D');
    t.then([&] {
        EXPECT_TRUE(t.find(shell::polish_letters("Czy przywrócić domyślne parametry ? (Tak/Nie)"))) << t.dump();
    });
    t.key('T');
    t.then([&] { EXPECT_TRUE(t.find("2021")) << t.dump(); });
    // The offered years start at 2020, so one step down reaches 2021, whose amount is 525.12.
    t.keys({K_DOWN, K_ENTER});  // 2021
    t.key('N');                 // not into every company
    t.then([&] { EXPECT_EQ(t.at(7, 46, 12), "      525.12") << t.dump(); });
    t.key(K_ESC);
    ui::PARAM();
    EXPECT_TRUE(t.term().script_done());
    EXPECT_EQ(PARAM_KW.get(), "525.12"_dec);
    // The restored amount must be saved too, although no edit was opened with "M".
    EXPECT_EQ(in_file("PARAM_KW").number(), "525.12"_dec);
}

TEST_F(ParamTest, TheTaxFreeAmountGoesIntoEveryLiveOwner) {
    // Two owners of the same company differ in DEL: "+" marks the live row and "-" the deleted
    // one, which must keep its amount of 0.
    add_row("spolka", {{"DEL", Value("+")}, {"FIRMA", Value("  1")}, {"NAZ_IMIE", Value("JAN")}});
    add_row("spolka", {{"DEL", Value("-")}, {"FIRMA", Value("  1")}, {"NAZ_IMIE", Value("STARY")}});
    PARAM_KW.set("4321.50"_dec);
    ui::USTAWKWOTEWOLNAWFIRMACH();
    auto spolka = other("spolka");
    ASSERT_OKS(spolka->go_to(1));
    EXPECT_EQ(spolka->number("PARAM_KW"), "4321.50"_dec);
    ASSERT_OKS(spolka->go_to(2));
    EXPECT_EQ(spolka->number("PARAM_KW"), Decimal(0));
}

// The first read of a workstation's profile appends its row with the
// built-in values; another workstation gets a row of its own.
TEST_F(ParamTest, EachWorkstationHasItsOwnProfileRow) {
    const Record first = WCZYTAJPROFILUZYTKOWNIKA();
    EXPECT_EQ(first, default_user_profile());
    auto profil = other("profil");
    ASSERT_EQ(profil->reccount(), 1u);
    ASSERT_OKS(profil->go_to(1));
    EXPECT_EQ(profil->text("PUNKT"), "BIURO-1");
    EXPECT_EQ(profil->number("MARGIND"), Decimal(15));
    // The record to save leaves out "margind", which must still read back as 15 below.
    print::HPROFILUZYTKOWNIKA.set(
        Value(Record{{"mysz", Value(true)}, {"drukarka", Value("HP")}, {"marginl", Value(Decimal(7))}}));
    ASSERT_OKS(ZAPISZPROFILUZYTKOWNIKA());
    print::CPUNKTLOGOWANIA.set("BIURO-2");
    EXPECT_EQ(WCZYTAJPROFILUZYTKOWNIKA(), default_user_profile());
    // Blanks around the workstation's name must not make it a new one: the row of BIURO-1 is found
    // again and the table stays at two rows.
    print::CPUNKTLOGOWANIA.set(" BIURO-1 ");
    const Record back = WCZYTAJPROFILUZYTKOWNIKA();
    EXPECT_EQ(back.get("drukarka").text(), "HP");
    EXPECT_EQ(back.get("marginl").number(), Decimal(7));
    EXPECT_EQ(back.get("margind").number(), Decimal(15));
    EXPECT_EQ(other("profil")->reccount(), 2u);
}

// "R - Parametry druku graficznego" keeps what it edits in this
// workstation's profile row.
TEST_F(ParamTest, TheGraphicPrintingSettingsAreSavedInTheProfile) {
    setenv("CUPS_SERVER", (m_dir / "no-cups.sock").c_str(), 1);  // no printers to choose from
    // call_routine finds PARAMDRUKGRAF by its registered name, so the registration has to come
    // before the call.
    ui::register_company_routines();
    print::HPROFILUZYTKOWNIKA.set(Value(WCZYTAJPROFILUZYTKOWNIKA()));
    t.key('M');
    t.keys({K_CTRL_Y});
    t.text("Biuro HP");
    t.key(K_ENTER);
    t.keys({K_CTRL_Y});
    t.text("12");
    // The first Enter accepts 12 as the left margin; the others pass the following fields
    // unchanged, so "margind" stays 15.
    t.keys({K_ENTER, K_ENTER, K_ENTER, K_ENTER});
    t.key(K_ESC);
    (void)shell::call_routine("PARAMDRUKGRAF");
    EXPECT_TRUE(t.term().script_done());
    print::HPROFILUZYTKOWNIKA.set(Value(Record{}));
    const Record back = WCZYTAJPROFILUZYTKOWNIKA();
    EXPECT_EQ(back.get("drukarka").text(), "Biuro HP");
    EXPECT_EQ(back.get("marginl").number(), Decimal(12));
    EXPECT_EQ(back.get("margind").number(), Decimal(15));
    // The environment belongs to the whole process, so the setting is taken out again for the
    // tests that run after this one.
    unsetenv("CUPS_SERVER");
}

}  // namespace
}  // namespace tvx::company
