// " @ - NOWY ROK " through the real program: "N" changes nothing; "T" twice
// copies the year into "OLD2024" and the folder goes on in 2025, which the
// main screen says at once.
#include "base/tests/testing.h"
#include "data/settings.h"
#include "prog_fixture.h"

namespace tvx::prog::testing {
namespace {

// Reads param.mem into a store of its own, so the answer is what the folder holds on disk. The
// check is non-fatal because a function that returns a value cannot hold a fatal assertion.
std::string year_in(const fs::path& folder) {
    VarStore s;
    EXPECT_TRUE(data::settings_restore(s, folder, "param.mem").ok());
    return s.get("PARAM_ROK").text();
}

// Two runs over one folder: the first answers N and must leave no trace, so that the second still
// starts from 2024.
TEST_F(ProgTest, TheNewYearCopiesTheYearAndMovesTheFolderOn) {
    make_folder();
    add_company("ALFA");
    const ProgRun no = run(std::string(kDismissPrintAlert) +
                           "keys ENTER\nkeys 'D'\ndump menu\nkeys '@'\ndump warning\n"
                           "keys 'N'\nkeys ESC ESC ENTER\n");
    ASSERT_EQ(no.exit_code, 0) << no.err;
    // The item names the year after the folder's own: 2025 while the folder is in 2024, and 2026
    // once it has moved on.
    EXPECT_TRUE(no.dump("menu").has(" @ - NOWY ROK 2025")) << no.dump("menu").text();
    EXPECT_TRUE(no.dump("warning").has(" 1.zakłada podkatalog OLD2024 i")) << no.dump("warning").text();
    EXPECT_FALSE(fs::exists(file("OLD2024")));

    write("start", "");
    // The first T brings up the advice to make copies, and the change of year is seen after the
    // second. D then opens the menu again for the last dump.
    const ProgRun yes =
        run(std::string(kDismissPrintAlert) +
            "keys ENTER\nkeys 'D'\nkeys '@'\nkeys 'T'\ndump copies\nkeys 'T'\ndump done\nkeys 'D'\ndump after\n"
            "keys ESC ESC ENTER\n");
    ASSERT_EQ(yes.exit_code, 0) << yes.err;
    EXPECT_TRUE(yes.dump("copies").has("  Należy wykonać kopie  ")) << yes.dump("copies").text();
    EXPECT_TRUE(fs::is_directory(file("OLD2024")));
    EXPECT_TRUE(tvx::testing::file_bytes(file("OLD2024/firma.dbf")) == tvx::testing::file_bytes(file("firma.dbf")));
    EXPECT_EQ(year_in(dir()), "2025");
    EXPECT_EQ(year_in(file("OLD2024")), "2024");
    EXPECT_TRUE(yes.dump("after").has(" @ - NOWY ROK 2026")) << yes.dump("after").text();
    // The main screen behind the menu says the new year at once.
    EXPECT_EQ(yes.dump("done").at(3, 2, 21), "Rok ewidencyjny: 2025") << yes.dump("done").text();
    EXPECT_EQ(yes.dump("after").at(3, 2, 21), "Rok ewidencyjny: 2025");
}

// Keys from the program's start into March, with Home making the menu choices independent of where
// the bar stands.
const std::string kToMarch =
    std::string(kDismissPrintAlert) + "keys ENTER\nkeys HOME ENTER\nkeys ENTER\nkeys HOME ENTER\nkeys '3' ENTER\n";

// Another workstation in the March ledger has the year open: " @ - NOWY ROK "
// says so and waits; given up, it changes nothing.
TEST_F(ProgTest, TheNewYearWaitsWhileAnotherWorkstationIsInTheYear) {
    make_folder();
    add_company("ALFA");
    // Marker paths for the two scripts: the first tells in_year once the ledger is open and stays
    // there until done is told. Without them the second could ask for the new year before the
    // first had opened the ledger, or after it had left.
    const std::string in_year = (root() / "in_year").string(), done = (root() / "done").string();
    const auto [a, b] = run_together(kToMarch + "keys 'K'\nkeys ENTER\ndump ledger\ntell " + in_year + "\nwait " +
                                         done + "\nkeys ESC\nkeys ESC ESC ESC ESC\nkeys ESC ESC ENTER\n",
                                     "wait " + in_year + "\n" + std::string(kDismissPrintAlert) +
                                         "keys ENTER\nkeys 'D'\nkeys '@'\nkeys 'T'\nkeys 'T'\ndump waiting\n"
                                         "keys ESC\ndump refused\nkeys ENTER\ntell " +
                                         done + "\nkeys ESC ESC ENTER\n");
    ASSERT_EQ(a.exit_code, 0) << a.err;
    ASSERT_EQ(b.exit_code, 0) << b.err;
    EXPECT_TRUE(a.dump("ledger").has("(3) Nr dowodu księgowego")) << a.dump("ledger").text();
    EXPECT_TRUE(b.dump("waiting").has("Proszę czekać na wyłączny dostęp do zbioru")) << b.dump("waiting").text();
    EXPECT_TRUE(b.dump("refused").has("Nowy rok nie został rozpoczęty")) << b.dump("refused").text();
    EXPECT_FALSE(fs::exists(file("OLD2024")));
    EXPECT_EQ(year_in(dir()), "2024");
}

// A workstation that stayed in 2024 at the main menu while another began
// 2025 is told when it posts, and its document lands in neither year.
TEST_F(ProgTest, AWorkstationLeftInTheOldYearPostsNothingIntoTheNewOne) {
    make_folder();
    const std::string company = add_company("ALFA");
    const std::string at_menu = (root() / "at_menu").string(), done = (root() / "done").string();
    // The first station stops at the main menu before it has opened March, so it does not keep the
    // second from starting 2025. It goes on to post only after done is told.
    const auto [a, b] = run_together(
        std::string(kDismissPrintAlert) + "tell " + at_menu + "\nwait " + done +
            "\nkeys ENTER\nkeys HOME ENTER\nkeys ENTER\nkeys HOME ENTER\nkeys '3' ENTER\n"
            "keys 'K'\nkeys ENTER INS\nkeys '8' ENTER\ntext DL-2\nkeys ENTER ENTER\nkeys ENTER\n"
            "text BETA\nkeys ENTER ENTER\ntext Zakup\nkeys ENTER\ntext 60\nkeys ENTER\nkeys ENTER ENTER ENTER\n"
            "dump refused\nkeys ENTER\nkeys ESC\nkeys ESC\nkeys ESC ESC ESC ESC\nkeys ESC ESC ENTER\n",
        "wait " + at_menu + "\n" + std::string(kDismissPrintAlert) +
            "keys ENTER\nkeys 'D'\nkeys '@'\nkeys 'T'\nkeys 'T'\ndump done\ntell " + done + "\nkeys ESC ESC ENTER\n");
    ASSERT_EQ(a.exit_code, 0) << a.err;
    ASSERT_EQ(b.exit_code, 0) << b.err;
    EXPECT_EQ(b.dump("done").at(3, 2, 21), "Rok ewidencyjny: 2025") << b.dump("done").text();
    EXPECT_EQ(year_in(dir()), "2025");
    EXPECT_TRUE(a.dump("refused").has("przeszedł na rok 2025")) << a.dump("refused").text();
    // Both folders are searched, since the document could land in the new year's ledger or in the
    // old year's copy. The test posts no other document, so a live row could only be the refused
    // one.
    for (const fs::path& folder : {dir(), file("OLD2024")}) {
        auto oper = dbf::Table::open(folder / "oper.dbf");
        ASSERT_TRUE(oper.ok());
        int live = 0;
        // DEL holds + in a live row, so the comparison adds 1 for such a row and 0 for another.
        for ((void)(*oper)->go_top(); !(*oper)->eof(); (void)(*oper)->skip(1)) live += (*oper)->text("DEL") == "+";
        EXPECT_EQ(live, 0) << folder;
    }
}

}  // namespace
}  // namespace tvx::prog::testing
