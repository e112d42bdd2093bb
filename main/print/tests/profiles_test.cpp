// Printer profiles in DRUKARKA: the first profile of a workstation, two
// workstations on one table, the default, and the editor's keys.
#include <gtest/gtest.h>

#include "base/memfile.h"
#include "base/xbase.h"
#include "data/dictionary.h"
#include "dbf/dbf.h"
#include "print/profile_screens.h"
#include "print/profiles.h"
#include "print_testing.h"
#include "screen/headless.h"
#include "screen/keys.h"
#include "shell/colours.h"
#include "shell/letters.h"
#include "shell/messages.h"
#include "shell/tests/fixture.h"

namespace tvx::print {
namespace {

using namespace screen;
using namespace tvx::literals;

// Each test starts from empty variables, an empty profile list and a new DRUKARKA table, because
// profiles() and the variable store are shared by the whole process and one test's state would
// otherwise reach the next. The tests reach the table either through their own handle or through
// the helpers, which open it again for each call.
class ProfilesTest : public ::testing::Test {
protected:
    // The table name is relative, so it lands in the folder member's directory, which already
    // exists here because the fixture is constructed before SetUp runs.
    void SetUp() override {
        VarStore::global().clear();
        profiles() = ProfileSet{};
        ASSERT_TRUE(dbf::Table::create("drukarka.dbf", data::ADRUKARKADBF()).ok());
    }
    void TearDown() override {
        profiles() = ProfileSet{};
        VarStore::global().clear();
    }
    // Hands the table over to the caller, who owns it. Every call makes a separate handle, so a
    // test can keep one open and play a second workstation with it.
    std::unique_ptr<dbf::Table> open() {
        auto t = dbf::Table::open("drukarka.dbf");
        EXPECT_TRUE(t.ok());
        return std::move(*t);
    }
    // A profile of the workstation stored beside the others.
    void add_profile(const std::string& name, std::string_view ws) {
        auto t = open();
        PrinterProfile p;
        p.nazwa = name;
        ASSERT_TRUE(save_profile(*t, p, ws).ok());
        ASSERT_TRUE(t->close().ok());
    }
    // Counts through workstation_rows, so rows of other workstations in the same table do not
    // enter the result.
    int rows_of(std::string_view ws) {
        auto t = open();
        return static_cast<int>(workstation_rows(*t, ws).value().size());
    }

    // As a member it outlives TearDown, so the tables are still in place while the test's state is
    // cleared.
    testing::DataFolder folder;
};

// An empty table makes the load create a profile from the two settings files: paramdrk.mem gives
// printer, font, lines and margins, param.mem gives the driver and the printer width. The values
// differ from the built-in ones where the next test shows them, such as font size 10 against 12,
// so a file that was not read would be noticed.
TEST_F(ProfilesTest, AWorkstationSeenForTheFirstTimeGetsOneDefaultFromTheOldSettings) {
    ASSERT_TRUE(write_mem_file("paramdrk.mem", {{"DRK_DRUKAR", Value("HP_LaserJet")},
                                                {"DRK_CZCION", Value("Lucida Console")},
                                                {"DRK_CZROZM", Value(10)},
                                                {"DRK_LINSTR", Value(66)},
                                                {"DRK_LINCAL", Value(8)},
                                                {"DRK_MARG_L", Value("5.5"_dec)},
                                                {"DRK_MARG_P", Value(6)},
                                                {"DRK_MARG_G", Value(7)},
                                                {"DRK_MARG_D", Value(8)}})
                    .ok());
    ASSERT_TRUE(write_mem_file("param.mem", {{"PARAM_DRU", Value("EPS")}, {"PARAM_CAL", Value(15)}}).ok());
    CPUNKTLOGOWANIA.set("STACJA1");
    ASSERT_TRUE(WCZYTAJPROFILEDRUKAREK().ok());
    const ProfileSet& ps = profiles();
    ASSERT_EQ(ps.APROFILEDRUKAREK.size(), 1u);
    const PrinterProfile& p = ps.APROFILEDRUKAREK[0];
    EXPECT_EQ(p.nazwa, "Domyślny");
    EXPECT_TRUE(p.domyslny);
    EXPECT_TRUE(p.podzialstr);
    EXPECT_EQ(p.drukarka, "HP_LaserJet");
    EXPECT_EQ(p.czcionka, "Lucida Console");
    EXPECT_EQ(p.czcionrozm, 10);
    EXPECT_EQ(p.lininastr, 66);
    EXPECT_EQ(p.lininacal, 8);
    EXPECT_EQ(p.marginl, "5.5"_dec);
    EXPECT_EQ(p.margind, Decimal(8));
    EXPECT_EQ(p.sterownik, "EPS");
    EXPECT_EQ(p.szercal, 15);
    // Neither settings file has a value for this one, so 17 is what a new profile starts with.
    EXPECT_EQ(p.cpi17z, 17);
    EXPECT_EQ(ps.NDOMPROFILDRUKARKIIDX, 1);
    EXPECT_EQ(ps.NWYBPROFILDRUKARKIIDX, 1);
    // It is stored, once.
    ASSERT_TRUE(WCZYTAJPROFILEDRUKAREK().ok());
    // The second load must find the row written by the first one. A second row here would mean
    // that each program start adds another default.
    EXPECT_EQ(rows_of("STACJA1"), 1);
    // Reads the row directly, past the list in memory, to prove that the values reached the file.
    auto t = open();
    ASSERT_TRUE(t->go_top().ok());
    EXPECT_EQ(read_profile(*t).drukarka, "HP_LaserJet");
    EXPECT_EQ(t->text("PUNKT"), "STACJA1");
    EXPECT_EQ(profile_in_use().nazwa, "Domyślny");
    EXPECT_EQ(profile_in_use().to_record().get("szercal").number(), Decimal(15));
}

// The new folder has no settings files, so the load also has to succeed without them and fall back
// to the defaults of PrinterProfile.
TEST_F(ProfilesTest, WithoutOldSettingsTheBuiltInValuesAreTaken) {
    CPUNKTLOGOWANIA.set("NOWA");
    ASSERT_TRUE(WCZYTAJPROFILEDRUKAREK().ok());
    const PrinterProfile& p = profiles().APROFILEDRUKAREK.at(0);
    EXPECT_EQ(p.sterownik, "WIN");
    EXPECT_EQ(p.czcionka, "Courier New");
    EXPECT_EQ(p.czcionrozm, 12);
    EXPECT_EQ(p.marging, "12.7"_dec);
    EXPECT_EQ(p.szercal, 10);
}

// The first loads give STACJA1 row 1 and STACJA2 row 2; Laser then becomes row 3 for STACJA1.
// Moving the default of one workstation must leave the mark of the other alone.
TEST_F(ProfilesTest, TwoWorkstationsKeepTheirOwnProfilesAndDefaults) {
    CPUNKTLOGOWANIA.set("STACJA1");
    ASSERT_TRUE(WCZYTAJPROFILEDRUKAREK().ok());
    CPUNKTLOGOWANIA.set("STACJA2");
    ASSERT_TRUE(WCZYTAJPROFILEDRUKAREK().ok());
    auto t = open();
    PrinterProfile laser;
    laser.nazwa = "Laser";
    laser.sterownik = "PCL";
    laser.domyslny = true;  // a new profile is never the default
    // The result is the row number, which make_default needs; it is not a position in the profile
    // list.
    auto row = save_profile(*t, laser, "STACJA1");
    ASSERT_TRUE(row.ok());
    ASSERT_TRUE(t->go_to(*row).ok());
    EXPECT_FALSE(t->logical("DOMYSLNY"));
    // Sets the mark on the new row and takes it from the workstation's earlier default, as the
    // reload below confirms.
    ASSERT_TRUE(make_default(*t, "STACJA1", *row).ok());
    ASSERT_TRUE(t->close().ok());

    CPUNKTLOGOWANIA.set("STACJA1");
    ASSERT_TRUE(WCZYTAJPROFILEDRUKAREK().ok());
    ASSERT_EQ(profiles().APROFILEDRUKAREK.size(), 2u);
    // The index counts from 1 within the workstation's own list: Laser is row 3 of the table but
    // entry 2 here, which is element 1 of the vector.
    EXPECT_EQ(profiles().NDOMPROFILDRUKARKIIDX, 2);
    EXPECT_FALSE(profiles().APROFILEDRUKAREK[0].domyslny);
    EXPECT_EQ(profiles().ADOMPROFILDRUKARKI().nazwa, "Laser");

    // A reload keeps the choice made in this run, so the set is emptied before the program turns
    // into the other workstation.
    profiles() = ProfileSet{};
    CPUNKTLOGOWANIA.set("STACJA2");
    ASSERT_TRUE(WCZYTAJPROFILEDRUKAREK().ok());
    ASSERT_EQ(profiles().APROFILEDRUKAREK.size(), 1u);
    EXPECT_TRUE(profiles().APROFILEDRUKAREK[0].domyslny);
    EXPECT_EQ(profiles().ADOMPROFILDRUKARKI().nazwa, "Domyślny");
}

// save_profile stores both rows without the default mark, so the load has to pick entry 1 by
// itself.
TEST_F(ProfilesTest, WithoutADefaultRowTheFirstProfileIsTheDefault) {
    auto t = open();
    PrinterProfile a, b;
    a.nazwa = "A";
    b.nazwa = "B";
    ASSERT_TRUE(save_profile(*t, a, "ST").ok());
    ASSERT_TRUE(save_profile(*t, b, "ST").ok());
    ASSERT_TRUE(load_profiles(*t, "ST", folder.path()).ok());
    EXPECT_EQ(profiles().NDOMPROFILDRUKARKIIDX, 1);
    EXPECT_EQ(profile_in_use().nazwa, "A");
    // The profile chosen in this run stays chosen after a reload.
    profiles().NWYBPROFILDRUKARKIIDX = 2;
    ASSERT_TRUE(load_profiles(*t, "ST", folder.path()).ok());
    EXPECT_EQ(profile_in_use().nazwa, "B");
    // The argument is B's row number, which here equals its list position. After the reload the
    // chosen index 2 would point past a list of one, so the choice has to fall back to A.
    ASSERT_TRUE(delete_profile(*t, 2).ok());
    ASSERT_TRUE(load_profiles(*t, "ST", folder.path()).ok());
    EXPECT_EQ(profiles().APROFILEDRUKAREK.size(), 1u);
    EXPECT_EQ(profile_in_use().nazwa, "A");
}

// The failed load is reported and leaves no entries, yet profile_in_use() still returns a usable
// profile with the built-in driver WIN, so its callers need no check for an empty list.
TEST_F(ProfilesTest, ATableThatCannotBeOpenedLeavesTheListEmpty) {
    std::filesystem::remove("drukarka.dbf");
    EXPECT_FALSE(WCZYTAJPROFILEDRUKAREK().ok());
    EXPECT_TRUE(profiles().APROFILEDRUKAREK.empty());
    EXPECT_EQ(profile_in_use().sterownik, "WIN");
}

// The numbers are all different, so two fields swapped on the way to the record or the row would
// show up in the comparison.
TEST_F(ProfilesTest, EveryFieldGoesThroughTheRowAndTheListRecord) {
    PrinterProfile p;
    p.nazwa = "Pełny";
    p.domyslny = true;
    p.drukarka = "lp9";
    p.sterownik = "WN2";
    p.czcionka = "Mono";
    p.czcionrozm = 9;
    p.lininastr = 66;
    p.lininacal = 8;
    p.marginl = "1.5"_dec;
    p.marginp = "2.5"_dec;
    p.marging = "3.5"_dec;
    p.margind = "4.5"_dec;
    p.szercal = 15;
    p.podzialstr = true;
    p.cpi10z = 11, p.cpi10c = 2, p.cpi12z = 13, p.cpi12c = 3, p.cpi17z = 19, p.cpi17c = 4;
    p.lpi6l = "6.25"_dec;
    p.lpi6z = 7;
    p.lpi8l = "8.75"_dec;
    p.lpi8z = 5;
    // Compares through to_record(), which leaves out the default mark and the row number; those
    // two are checked separately below.
    auto same = [](const PrinterProfile& a, const PrinterProfile& b) { return a.to_record() == b.to_record(); };

    const Record r = p.to_record();
    std::vector<std::string> keys;
    for (const auto& [key, value] : r) keys.push_back(key);
    // The order of the keys is part of the expectation, so a new or moved field in to_record() has
    // to be entered here too.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"nazwa",      "drukarka", "sterownik", "czcionka", "czcionrozm", "lininastr",
                                        "lininacal",  "marginl",  "marginp",   "marging",  "margind",    "szercal",
                                        "podzialstr", "cpi10z",   "cpi10c",    "cpi12z",   "cpi12c",     "cpi17z",
                                        "cpi17c",     "lpi6l",    "lpi6z",     "lpi8l",    "lpi8z"}));
    EXPECT_EQ(r.get("marginl").number(), "1.5"_dec);
    EXPECT_EQ(r.get("cpi17c").number(), Decimal(4));
    const PrinterProfile back = PrinterProfile::from_record(r);
    EXPECT_TRUE(same(back, p));
    EXPECT_FALSE(back.domyslny) << "the list record does not carry the default mark";
    // A record without numbers keeps the built-in ones.
    EXPECT_EQ(PrinterProfile::from_record(Record{{"nazwa", Value("X")}}).czcionrozm, 12);

    auto t = open();
    // write_profile fills the current row and does not add one, so the test appends a blank row
    // under the append lock first, and flushes before it releases the locks.
    ASSERT_TRUE(t->lock_append());
    ASSERT_TRUE(t->append_blank().ok());
    ASSERT_TRUE(write_profile(*t, p, "STACJA9").ok());
    ASSERT_TRUE(t->flush().ok());
    t->unlock_all();
    EXPECT_EQ(ALLTRIM(t->text("PUNKT")), "STACJA9");
    const PrinterProfile row = read_profile(*t);
    EXPECT_TRUE(same(row, p));
    EXPECT_TRUE(row.domyslny);
    // read_profile takes the row number from the table's position, which is how a profile in the
    // list can be traced back to its row.
    EXPECT_EQ(row.recno, t->recno());
}

// Keys, typed text and checks are queued on the test screen first; the screen function called
// afterwards consumes them in that order. A then() step therefore sees the screen as it stands
// once the input before it has been handled, and the queue must end with the keys that leave the
// screen.
class EditorTest : public ProfilesTest {
protected:
    // The base set-up has to come first: it clears the old state and creates the table in which
    // the load then stores the default profile of STACJA1.
    void SetUp() override {
        ProfilesTest::SetUp();
        shell::testing::start_screen_settings();
        CPUNKTLOGOWANIA.set("STACJA1");
        ASSERT_TRUE(WCZYTAJPROFILEDRUKAREK().ok());
    }
    TestScreen t;
};

TEST_F(EditorTest, AddAProfileMakeItTheDefaultAndRefuseToDeleteIt) {
    t.then([&] {
        EXPECT_TRUE(t.find("PROFILE DRUKAREK"));
        EXPECT_TRUE(t.find(" * Domyślny"));
        EXPECT_TRUE(t.find("Margines (mm)")) << "the WIN fields of the default profile";
    });
    t.key(K_INS);
    t.then([&] { EXPECT_TRUE(t.find("D O D A W A N I E")); });
    t.text("Laser");
    t.key(K_ENTER);
    t.text("lp1");
    t.key(K_ENTER);
    t.text("XYZ");  // a full field is left at once, and refused
    t.then([&] { EXPECT_TRUE(t.find("Wpisz \"IBM\", \"EPS\", \"PCL\", \"WIN\" lub \"WN2\"")) << t.dump(); });
    t.key(K_ESC);  // closes the notice
    t.text("eps");
    // The lower-case driver is accepted and stored as "EPS". It also changes the form: the margins
    // belong to WIN, while this driver asks for the printer width instead.
    t.then([&] {
        EXPECT_TRUE(t.find("Szerokosc drukarki (10/15)"));
        EXPECT_FALSE(t.find("Margines (mm)"));
    });
    t.text("12");
    t.key(K_ENTER);
    t.then([&] { EXPECT_TRUE(t.find(" 10 lub 15 ")); });
    t.key(K_ESC);
    t.text("15");
    t.key(K_ENTER);
    t.then([&] { EXPECT_TRUE(t.find("   Laser")); });
    // Moves from Domyślny to Laser and makes it the default; the star must change rows, not appear
    // twice.
    t.keys({K_DOWN, 'D'});
    t.then([&] {
        EXPECT_TRUE(t.find(" * Laser"));
        EXPECT_FALSE(t.find(" * Domyślny"));
    });
    t.key(K_DEL);
    t.then([&] { EXPECT_TRUE(t.find("Nie mozna usunac domyslnego profilu drukarki.")); });
    t.key(K_ENTER);
    // Domyślny has lost the mark, so deleting it is now allowed and leads to the question; "n"
    // keeps the row, hence two profiles at the end.
    t.keys({K_UP, K_DEL});
    t.then([&] { EXPECT_TRUE(t.find("Czy usunac wybrany profil ? (T/N)")); });
    t.key('n');
    t.key(K_ESC);
    MENUKONFIGDRUK2();
    ASSERT_EQ(profiles().APROFILEDRUKAREK.size(), 2u);
    const PrinterProfile& laser = profiles().APROFILEDRUKAREK[1];
    EXPECT_EQ(laser.nazwa, "Laser");
    EXPECT_EQ(laser.drukarka, "lp1");
    EXPECT_EQ(laser.sterownik, "EPS");
    EXPECT_EQ(laser.szercal, 15);
    EXPECT_EQ(profiles().NDOMPROFILDRUKARKIIDX, 2);
}

TEST_F(EditorTest, AMarginWiderThanItsFieldIsRefusedWithItsMessage) {
    t.key('M');                           // the default profile, driver WIN
    t.keys({K_ENTER, K_ENTER, K_ENTER});  // name, printer, driver
    t.text("1000");                       // the picture takes 9999.9, the field holds 999.9
    t.key(K_ENTER);
    t.then([&] { EXPECT_TRUE(t.find("Wartosc nie miesci sie w polu - najwyzej 999.9")) << t.dump(); });
    // One Esc each for the notice, the edit form and the list.
    t.keys({K_ESC, K_ESC, K_ESC});
    MENUKONFIGDRUK2();
    ASSERT_EQ(profiles().APROFILEDRUKAREK.size(), 1u);
    EXPECT_LT(profiles().APROFILEDRUKAREK[0].marginl, Decimal(1000));
}

TEST_F(EditorTest, EscAbandonsAnEditAndTAtTheQuestionDeletes) {
    // The row is added after SetUp filled the list in memory, so the editor has to take it from
    // the table.
    add_profile("Druga", "STACJA1");
    t.keys({K_DOWN, 'M'});
    t.text("Zmieniona");
    t.key(K_ESC);
    t.keys({K_DEL, 't', K_ESC});
    MENUKONFIGDRUK2();
    ASSERT_EQ(profiles().APROFILEDRUKAREK.size(), 1u);
    EXPECT_EQ(profiles().APROFILEDRUKAREK[0].nazwa, "Domyślny");
}

TEST_F(EditorTest, AHeldTableOrRowIsWaitedForWithTheProgramsNotices) {
    // Another workstation holds the table: the notice, and Esc gives up.
    {
        // The exclusive handle lives only in this block; its end frees the table for the second
        // half of the test.
        auto held = dbf::Table::open("drukarka.dbf", {dbf::Share::Exclusive, dbf::Access::ReadWrite});
        ASSERT_TRUE(held.ok());
        t.then([&] { EXPECT_TRUE(t.find("Prosze czekac na dostep do zbioru DRUKARKA")) << t.dump(); });
        t.key(K_ESC);
        MENUKONFIGDRUK2();
        EXPECT_FALSE(t.find("PROFILE DRUKAREK"));
    }

    // Another workstation holds the default row that "D" clears: the record
    // notice, and the next key finds the row free.
    auto other = open();
    PrinterProfile b;
    b.nazwa = "Druga";
    ASSERT_TRUE(save_profile(*other, b, "STACJA1").ok());
    // Row 1 is Domyślny, the current default. Making Druga the default must clear the mark there,
    // so this lock stops the change halfway.
    ASSERT_TRUE(other->lock_record(1));
    t.keys({K_DOWN, 'D'});
    t.then([&] {
        EXPECT_TRUE(t.find("Prosze czekac - rekord chwilowo nie moze byc zablokowany")) << t.dump();
        // Released inside the step, after the notice has been seen: earlier there would be no
        // notice to check, and without it the blank queued next would meet the same lock again.
        other->unlock_all();
    });
    t.keys({' ', K_ESC});
    MENUKONFIGDRUK2();
    ASSERT_EQ(profiles().APROFILEDRUKAREK.size(), 2u);
    EXPECT_EQ(profiles().NDOMPROFILDRUKARKIIDX, 2);
}

TEST_F(EditorTest, ThePickerMarksTheDefaultAndReturnsTheChoice) {
    add_profile("Druga", "STACJA1");
    // The list in memory still dates from SetUp, so it is loaded again to bring Druga into it
    // before the picker is shown.
    ASSERT_TRUE(WCZYTAJPROFILEDRUKAREK().ok());
    t.then([&] {
        EXPECT_TRUE(t.find("* Domyślny"));
        EXPECT_TRUE(t.find("  Druga"));
    });
    t.keys({K_DOWN, K_ENTER});
    // Down and Enter give 2, the position counted from 1. That leaves 0 free to mean that Esc was
    // pressed, as the second call shows.
    EXPECT_EQ(WYBIERZPROFILDRUKARKI(1), 2);
    t.key(K_ESC);
    EXPECT_EQ(WYBIERZPROFILDRUKARKI(1), 0);
}

}  // namespace
}  // namespace tvx::print
