// The e-declaration settings screen end to end on the headless screen and
// its file read back with the .mem reader.
#include "base/xbase.h"
#include "company/ui/edek_settings.h"
#include "company_fixture.h"
#include "data/settings.h"
#include "screen/keys.h"

namespace tvx::company {
namespace {

using namespace screen;
using testing::CompanyTest;
namespace fs = std::filesystem;

// Plays a scripted session against the settings screen: keys and checks are queued first, and
// EDEKKONFIG then works through them in order while the screen is up. A check passed to then()
// sees the screen as it stands at that point of the key sequence, so its place among the keys
// matters. After the call, script_done() tells whether the whole queue was used, and stored()
// shows what reached the file.
class EdekSettingsTest : public CompanyTest {
protected:
    void SetUp() override {
        CompanyTest::SetUp();
        // Fills the variables in memory but writes no file, so the first test can watch EDEKKONFIG
        // create it.
        data::settings_set_startup_values(VarStore::global());
    }
    fs::path file() const { return m_dir / "paramedek.mem"; }
    // The file's variables, read as the start-up reads them.
    std::string stored(std::string_view name) {
        // A fresh store is used so that a value still in the global variables cannot stand in for
        // one missing from the file.
        VarStore read;
        EXPECT_OKS(read.restore(file()));
        return read.get(name).text();
    }
    void expect_cursor(int row, int col) {
        t.then([this, row, col] {
            EXPECT_EQ(t.term().cursor_row(), row) << t.dump();
            EXPECT_EQ(t.term().cursor_col(), col) << t.dump();
        });
    }
};

TEST_F(EdekSettingsTest, AMissingFileIsWrittenAndTheScreenShowsTheValues) {
    ASSERT_FALSE(fs::exists(file()));
    t.then([&] {
        EXPECT_TRUE(fs::exists(file())) << "written before the screen opens";
        EXPECT_TRUE(t.find(shell::polish_letters(" Sp.weryfikacji (M-MSXML, L-libXml):")).has_value()) << t.dump();
        EXPECT_EQ(t.at(3, 75, 1), "W");
        EXPECT_EQ(t.at(6, 43, 5), "edek ");
        EXPECT_EQ(t.at(11, 68, 3), "Tak");
        EXPECT_EQ(t.at(14, 63, 5), "Pytaj");
        EXPECT_EQ(t.at(18, 78, 1), "L");
        EXPECT_EQ(t.at(20, 76, 2), "N ");
        EXPECT_EQ(t.at(21, 78, 1), "1");
        EXPECT_EQ(t.at(22, 62, 4), "0671");
        EXPECT_EQ(t.at(22, 76, 4), "1436");
    });
    // An edit left with Esc writes nothing.
    t.keys({'M', 'Z', K_ESC});
    // "Z" had been typed over the method, so seeing "W" again shows that Esc put the stored values
    // back.
    t.then([&] { EXPECT_EQ(t.at(3, 75, 1), "W") << t.dump(); });
    t.key(K_F1);
    t.then([&] {
        EXPECT_TRUE(t.find("[M].....................modyfikacja").has_value()) << t.dump();
        EXPECT_FALSE(t.find("[D]").has_value());
    });
    // The first Esc closes the help, "D" must leave the settings alone, as the help does not offer
    // it, and the second Esc leaves the screen.
    t.keys({K_ESC, 'D', K_ESC});
    ui::EDEKKONFIG();
    EXPECT_TRUE(t.term().script_done());
    EXPECT_EQ(stored("PARAM_EDMO"), "W");
    EXPECT_EQ(shell::workspace().table(), nullptr);
}

TEST_F(EdekSettingsTest, TheOwnMethodSkipsTheOutsideProgramsFields) {
    t.keys({'M', K_ENTER});
    // From the method straight to the schema checker.
    expect_cursor(18, 78);
    t.keys({K_ESC, K_ESC});
    ui::EDEKKONFIG();
}

TEST_F(EdekSettingsTest, TheOutsideMethodOpensItsFieldsInTheSameEditAndTheLettersAreChecked) {
    t.keys({'M', 'Z'});
    expect_cursor(6, 43);
    t.keys({K_ENTER, K_ENTER});
    expect_cursor(11, 68);
    // One letter fills a field and moves on: "N" answers row 11, "T" answers row 14, and the
    // cursor lands on row 17.
    t.keys({'N', 'T'});
    expect_cursor(17, 63);
    // A wrong answer puts back the stored letter and holds the field.
    t.key('X');
    t.then([&] { EXPECT_EQ(t.at(17, 63, 1), "P") << t.dump(); });
    expect_cursor(17, 63);
    t.key('p');
    t.then([&] { EXPECT_EQ(t.at(17, 63, 5), "Pytaj") << t.dump(); });
    // The checker keeps a wrong letter until "M" or "L".
    t.key('X');
    t.then([&] { EXPECT_EQ(t.at(18, 78, 1), "X") << t.dump(); });
    expect_cursor(18, 78);
    t.key(K_UP);
    expect_cursor(18, 78);
    t.key('M');
    expect_cursor(19, 76);
    // Two Enters keep rows 19 and 20, "2" fills row 21, and the last two Enters keep both codes on
    // row 22 and end the edit.
    t.keys({K_ENTER, K_ENTER, '2', K_ENTER, K_ENTER});
    t.then([&] {
        EXPECT_EQ(t.at(3, 75, 1), "Z") << t.dump();
        EXPECT_EQ(t.at(11, 68, 3), "Nie");
        EXPECT_EQ(t.at(14, 63, 5), "Tak  ");
        EXPECT_EQ(t.at(17, 63, 5), "Pytaj");
        EXPECT_EQ(t.at(18, 78, 1), "M");
        EXPECT_EQ(t.at(21, 78, 1), "2");
    });
    t.key(K_ESC);
    ui::EDEKKONFIG();
    EXPECT_TRUE(t.term().script_done());
    const std::pair<const char*, const char*> saved[] = {
        {"PARAM_EDMO", "Z"}, {"PARAM_EDPZ", "N"}, {"PARAM_EDPW", "T"}, {"PARAM_EDPV", "P"},    {"PARAM_EDRV", "M"},
        {"PARAM_EJMO", "W"}, {"PARAM_EJTS", "N"}, {"PARAM_EDSH", "2"}, {"PARAM_EIKU", "0671"}, {"PARAM_EVKU", "1436"},
    };
    for (const auto& [name, value] : saved) EXPECT_EQ(stored(name), value) << name;
    EXPECT_EQ(ALLTRIM(stored("PARAM_EDKA")), "edek");
    // The saved edit must also be in the running program's variable, not just in the file.
    EXPECT_EQ(data::PARAM_EDSH.get(), "2");
}

}  // namespace
}  // namespace tvx::company
