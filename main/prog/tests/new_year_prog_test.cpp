// " @ - NOWY ROK " through the real program: "N" changes nothing; "T" twice
// copies the year into "OLD2024" and the folder goes on in 2025, which the
// main screen says at once.
#include "base/tests/testing.h"
#include "data/settings.h"
#include "prog_fixture.h"

namespace tvx::prog::testing {
namespace {

std::string year_in(const fs::path& folder) {
    VarStore s;
    EXPECT_TRUE(data::settings_restore(s, folder, "param.mem").ok());
    return s.get("PARAM_ROK").text();
}

TEST_F(ProgTest, TheNewYearCopiesTheYearAndMovesTheFolderOn) {
    make_folder();
    add_company("ALFA");
    const ProgRun no = run(std::string(kDismissPrintAlert) +
                           "keys ENTER\nkeys 'D'\ndump menu\nkeys '@'\ndump warning\n"
                           "keys 'N'\nkeys ESC ESC ENTER\n");
    ASSERT_EQ(no.exit_code, 0) << no.err;
    EXPECT_TRUE(no.dump("menu").has(" @ - NOWY ROK 2025")) << no.dump("menu").text();
    EXPECT_TRUE(no.dump("warning").has(" 1.zakłada podkatalog OLD2024 i")) << no.dump("warning").text();
    EXPECT_FALSE(fs::exists(file("OLD2024")));

    write("start", "");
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

}  // namespace
}  // namespace tvx::prog::testing
