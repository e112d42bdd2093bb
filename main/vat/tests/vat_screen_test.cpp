// The editors of the rate tables, typed through the headless screen.
#include <gtest/gtest.h>

#include <unistd.h>

#include "base/vars.h"
#include "data/dictionary.h"
#include "data/table_maintenance.h"
#include "dbf/dbf.h"
#include "screen/headless.h"
#include "screen/keys.h"
#include "shell/colours.h"
#include "shell/letters.h"
#include "shell/tests/fixture.h"
#include "shell/tests/month_fixture.h"
#include "vat/vat_rates.h"
#include "vat/ui/vat_tables_screen.h"

namespace tvx::vat {
namespace {

using namespace screen;
namespace fs = std::filesystem;

class Editors : public ::testing::Test {
protected:
    void SetUp() override { shell::testing::start_screen_settings(); }
    void TearDown() override { VarStore::global().clear(); }
    int live_rows(const char* file) {
        auto t = dbf::Table::open(m_dir / file);
        int n = 0;
        for (uint32_t r = 1; r <= (*t)->reccount(); ++r) {
            (void)(*t)->go_to(r);
            if (!(*t)->deleted() && (*t)->text("DEL") == "+") ++n;
        }
        return n;
    }

    // The colour and letter files are written to the working folder.
    tvx::testing::TempFolder m_work{"tvx-work", tvx::testing::TempFolder::Enter::Yes};
    tvx::testing::TempFolder m_data{"tvx-vatscr"};
    const fs::path& m_dir = m_data.path();
    TestScreen t;
};

TEST_F(Editors, DomesticRowsAreAddedWithTheProposedRatesAndADateTwiceIsRefused) {
    // An empty table opens the entry at once: date 2011.01.01, the proposed rates.
    // A filled field moves on by itself.
    t.keys({K_INS});
    t.text("20110101");
    t.keys({K_ENTER, K_ENTER, K_ENTER, K_ENTER});
    t.then([&] { EXPECT_TRUE(t.find("2011.01.01")) << t.dump(); });
    // The same date again: refused (the notice takes the next key); Esc
    // leaves the entry.
    t.keys({K_INS});
    t.text("20110101");
    t.then([&] { EXPECT_TRUE(t.find("Takie dane ju")) << t.dump(); });
    t.keys({K_SPACE, K_ESC, K_ESC});
    ASSERT_TRUE(TAB_VAT(m_dir).ok());
    EXPECT_EQ(live_rows("tab_vat.dbf"), 1);
    auto rates = SPRAWDZVAT(m_dir, *Date::from_ymd(2024, 1, 1));
    ASSERT_TRUE(rates.ok());
    EXPECT_EQ(*rates, (Rates{23, 8, 5, 7}));
}

TEST_F(Editors, ModifyingARowWithoutChangingItsDateIsAcceptedAndDeleteAsks) {
    t.keys({K_INS});
    t.text("2011010122");
    t.keys({K_ENTER, K_ENTER, K_ENTER});
    // M: keep the date, change rate B to 9.
    t.keys({'M', K_ENTER, K_ENTER});
    t.text("09");
    t.keys({K_ENTER, K_ENTER});
    t.then([&] { EXPECT_FALSE(t.find("Takie dane ju")); });
    t.keys({K_ESC});
    ASSERT_TRUE(TAB_VAT(m_dir).ok());
    EXPECT_EQ(*SPRAWDZVAT(m_dir, *Date::from_ymd(2012, 1, 1)), (Rates{22, 9, 5, 7}));

    t.keys({K_DEL, 'T', K_ESC});
    ASSERT_TRUE(TAB_VAT(m_dir).ok());
    EXPECT_EQ(live_rows("tab_vat.dbf"), 0);
}

TEST_F(Editors, ARowHeldElsewhereIsWaitedForWithTheRecordNotice) {
    t.keys({K_INS});
    t.text("2011010122");
    t.keys({K_ENTER, K_ENTER, K_ENTER, K_ESC});
    ASSERT_TRUE(TAB_VAT(m_dir).ok());
    auto other = dbf::Table::open(m_dir / "tab_vat.dbf");
    ASSERT_TRUE(other.ok());
    ASSERT_TRUE((*other)->lock_record(1));
    t.keys({K_DEL, 'T'});
    t.then([&] {
        EXPECT_TRUE(t.find("rekord chwilowo nie mo")) << t.dump();
        (*other)->unlock_all();
    });
    t.keys({K_SPACE, K_ESC});
    ASSERT_TRUE(TAB_VAT(m_dir).ok());
    EXPECT_EQ(live_rows("tab_vat.dbf"), 0);
}

TEST_F(Editors, EuRowsNeedAnEuCountryAndShowItsName) {
    t.keys({K_INS});
    t.text("XX");
    t.then([&] { EXPECT_TRUE(t.find("Wpisz kod kraju Unii Europejskiej")) << t.dump(); });
    t.keys({K_SPACE, K_CTRL_Y});
    t.text("DE2021070119.0007.00");
    t.keys({K_ENTER, K_ENTER});
    t.then([&] { EXPECT_TRUE(t.find("Niemcy")) << t.dump(); });
    t.keys({K_ESC});
    ASSERT_TRUE(TAB_VATUE(m_dir).ok());
    auto tab = dbf::Table::open(m_dir / "tab_vatue.dbf");
    ASSERT_TRUE(tab.ok());
    auto r = TAB_VATUEZNAJDZ(**tab, "DE", *Date::from_ymd(2022, 1, 1));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->get("a").number(), Decimal(19));
    EXPECT_EQ(r->get("b").number(), Decimal(7));
}

// ---- the rates the screens and printouts load

using shell::testing::add_row;
using shell::testing::MonthTest;

class RatesLoaded : public MonthTest {
protected:
    void rate_rows() {
        add_row("TAB_VAT", {{"DEL", "+"},
                            {"ODDNIA", *Date::from_ymd(2011, 1, 1)},
                            {"STAWKA_A", 23},
                            {"STAWKA_B", 8},
                            {"STAWKA_C", 5},
                            {"STAWKA_D", 7}});
        add_row("TAB_VAT", {{"DEL", "+"},
                            {"ODDNIA", *Date::from_ymd(2024, 4, 1)},
                            {"STAWKA_A", 22},
                            {"STAWKA_B", 7},
                            {"STAWKA_C", 4},
                            {"STAWKA_D", 6}});
        add_row("TAB_VAT", {{"DEL", "-"}, {"ODDNIA", *Date::from_ymd(2020, 1, 1)}, {"STAWKA_A", 99}});
    }
    static Rates loaded() { return {VAT_A.get(), VAT_B.get(), VAT_C.get(), VAT_D.get()}; }
};

TEST_F(RatesLoaded, RatesInForceOnADate) {
    rate_rows();
    // The rate table's editor has it open on another workstation: the rates
    // are read all the same, without a notice.
    auto editor = dbf::Table::open(folder.path() / "tab_vat.dbf");
    ASSERT_TRUE(editor.ok());
    struct Case {
        Date date;
        Rates rates;
    };
    const Case cases[] = {
        {*Date::from_ymd(2010, 12, 31), {0, 0, 0, 0}},  // before the first row
        {*Date::from_ymd(2011, 1, 1), {23, 8, 5, 7}},
        {*Date::from_ymd(2021, 6, 30), {23, 8, 5, 7}},  // the deleted row does not count
        {*Date::from_ymd(2024, 3, 31), {23, 8, 5, 7}},
        {*Date::from_ymd(2024, 4, 1), {22, 7, 4, 6}},
        {*Date::from_ymd(2030, 1, 1), {22, 7, 4, 6}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(SPRAWDZVAT(c.date));
        EXPECT_EQ(loaded(), c.rates) << c.date.dtos();
    }
    EXPECT_EQ(t.term().exhausted_count(), 0);
    EXPECT_EQ(shell::workspace().table("TAB_VAT_"), nullptr);  // closed again
}

// The register printout, the daily statement and the VAT information load
// the rates through SPRAWDZVAT, the entry screens and invoices through
// rates_on_date: an index file that does not say what the rows say (here
// built in the wrong direction, under the right expression, so it is taken
// as it is) leads neither astray, and both give the same rates.
TEST_F(RatesLoaded, TheScreensAndTheEntrySideAgreeWhateverTheIndexSays) {
    rate_rows();
    {
        auto t = dbf::Table::open(folder.path() / "tab_vat.dbf", {dbf::Share::Exclusive, dbf::Access::ReadWrite});
        ASSERT_TRUE(t.ok());
        const data::IndexSpec* index = data::DBFZNAJDZTABLICE("tab_vat")->index("tab_vat");
        ASSERT_NE(index, nullptr);
        dbf::IndexDef wrong = index->def();
        wrong.key = [key = index->key](const dbf::Table& row) { return dbf::keys::descend(key(row)); };
        ASSERT_TRUE((*t)->create_index(wrong).ok());
        ASSERT_TRUE((*t)->close().ok());
    }
    for (const Date& date : {*Date::from_ymd(2010, 12, 31), *Date::from_ymd(2024, 3, 1), *Date::from_ymd(2024, 4, 1),
                             *Date::from_ymd(2030, 1, 1)}) {
        auto entry = rates_on_date(folder.path(), date);
        ASSERT_TRUE(entry.ok());
        ASSERT_TRUE(SPRAWDZVAT(date));
        EXPECT_EQ(loaded(), entry->value_or(Rates{})) << date.dtos();
    }
    EXPECT_EQ(loaded(), (Rates{22, 7, 4, 6}));
}

}  // namespace
}  // namespace tvx::vat
