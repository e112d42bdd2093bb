// The editors of the rate tables, typed through the headless screen.
#include <gtest/gtest.h>

#include <unistd.h>

#include "base/vars.h"
#include "data/table_maintenance.h"
#include "dbf/dbf.h"
#include "screen/headless.h"
#include "screen/keys.h"
#include "shell/colours.h"
#include "shell/letters.h"
#include "shell/tests/fixture.h"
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

}  // namespace
}  // namespace tvx::vat
