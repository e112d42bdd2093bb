// The tax-office catalogue of the parameters menu in the real program:
// an office added, changed and deleted.
#include "prog_fixture.h"

namespace tvx::prog::testing {
namespace {

// From the main menu to "P - Parametry programu", "U - Urzędy Skarbowe".
constexpr const char* kToOffices = "keys ENTER\nkeys HOME DOWN ENTER\nkeys HOME ENTER\n";

std::vector<std::string> live_offices(const fs::path& folder) {
    std::vector<std::string> out;
    auto t = dbf::Table::open(folder / "urzedy.dbf");
    EXPECT_TRUE(t.ok());
    if (!t.ok()) return out;
    for ((void)(*t)->go_top(); !(*t)->eof(); (void)(*t)->skip(1))
        if ((*t)->text("DEL") == "+")
            out.push_back((*t)->text("MIEJSC_US") + "|" + (*t)->text("URZAD") + "|" + (*t)->text("KONTOVAT"));
    return out;
}

TEST_F(ProgTest, ATaxOfficeIsAddedChangedAndDeletedInItsCatalogue) {
    make_folder();
    const std::string office =
        "text Wroclaw\nkeys ENTER\ntext US Wroclaw-Fabryczna\nkeys ENTER\ntext Skarbowa\nkeys ENTER\n"
        "text 0224\ntext 12\nkeys ENTER\ntext 50001\ntext PKO BP\nkeys ENTER\ntext 1111\nkeys ENTER ENTER\n";
    const ProgRun r = run(std::string(kDismissPrintAlert) + kToOffices + "dump entry\n" + office +
                          "keys ESC\ndump added\n"
                          "keys 'm' ENTER CTRL_Y\ntext Pierwszy US\nkeys ENTER ENTER ENTER ENTER ENTER ENTER ENTER "
                          "ENTER\ndump changed\n"
                          "keys DEL 't'\ndump deleted\nkeys ESC\ndump menu\nkeys ESC ESC\nkeys ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Dump& entry = r.dump("entry");
    EXPECT_TRUE(entry.has("K A T A L O G   U R Z E D Ó W   S K A R B O W Y C H")) << entry.text();
    EXPECT_NE(entry.row(23).find("W P I S Y W A N I E"), std::string::npos) << entry.text();
    const Dump& added = r.dump("added");
    EXPECT_EQ(added.at(8, 0, 80), "│WROCLAW             │US WROCLAW-FABRYCZNA   │SKARBOWA       │0224│12   │50-001│")
        << added.text();
    // The current office's bank and accounts, the VAT account taken from the income-tax one.
    EXPECT_EQ(added.at(22, 0, 80),
              "Bank:" + PADR("PKO BP", 15) + " KONTA: P.Doch.-" + PADR("1111", 18) + "  P.VAT-" + PADR("1111", 18))
        << added.text();
    EXPECT_EQ(r.dump("changed").at(8, 22, 23), "PIERWSZY US            ") << r.dump("changed").text();
    // The last office gone, the empty catalogue opens the entry again.
    const Dump& deleted = r.dump("deleted");
    EXPECT_NE(deleted.row(23).find("W P I S Y W A N I E"), std::string::npos) << deleted.text();
    EXPECT_EQ(deleted.at(8, 1, 20), std::string(20, ' ')) << deleted.text();
    EXPECT_TRUE(r.dump("menu").has("U - Urzędy Skarbowe")) << r.dump("menu").text();
    EXPECT_TRUE(live_offices(dir()).empty());
    auto t = dbf::Table::open(dir() / "urzedy.dbf");
    ASSERT_TRUE(t.ok());
    ASSERT_EQ((*t)->reccount(), 1u);
    ASSERT_TRUE((*t)->go_to(1).ok());
    EXPECT_EQ((*t)->text("DEL"), "-");
    EXPECT_EQ((*t)->text("URZAD"), "PIERWSZY US");
    EXPECT_EQ((*t)->text("KONTOVAT"), "1111");
}

}  // namespace
}  // namespace tvx::prog::testing
