// The parameters screens reached through the real binary's menus.
#include "base/memfile.h"
#include "base/xbase.h"
#include "prog_fixture.h"

namespace tvx::prog::testing {
namespace {

class SettingsProgTest : public ProgTest {
protected:
    // A ledger row of the company with a wrong ordinal.
    void add_ledger_row(const std::string& company, const std::string& mc, const std::string& dzien, int lp) {
        auto oper = dbf::Table::open(file("oper.dbf"));
        ASSERT_TRUE(oper.ok());
        ASSERT_TRUE((*oper)->lock_append());
        ASSERT_TRUE((*oper)->append_blank().ok());
        const Record fields{{"DEL", "+"},     {"FIRMA", company}, {"MC", mc},
                            {"DZIEN", dzien}, {"NUMER", "FV"},    {"LP", lp}};
        for (const auto& [name, value] : fields) ASSERT_TRUE((*oper)->put(name, value).ok()) << name;
        ASSERT_TRUE((*oper)->flush().ok());
        (*oper)->unlock_all();
    }
    std::vector<int> ordinals() {
        std::vector<int> out;
        auto oper = dbf::Table::open(file("oper.dbf"));
        EXPECT_TRUE(oper.ok());
        if (!oper.ok()) return out;
        for (uint32_t n = 1; n <= (*oper)->reccount(); ++n) {
            EXPECT_TRUE((*oper)->go_to(n).ok());
            out.push_back(static_cast<int>((*oper)->number("LP").to_int()));
        }
        return out;
    }
    Value in_mem(std::string_view mem, std::string_view name) {
        auto vars = read_mem_file(file(mem));
        if (vars)
            for (const auto& [n, v] : *vars)
                if (n == name) return v;
        return {};
    }
};

// "P", "I - Inne parametry": the ordinals switched on and renumbered at once.
TEST_F(SettingsProgTest, SwitchingTheOrdinalsOnRenumbersTheLedger) {
    make_folder();
    add_company("ALFA");
    add_ledger_row("  1", " 2", " 1", 0);
    add_ledger_row("  1", " 1", " 9", 0);
    const ProgRun r = run(std::string(kDismissPrintAlert) +
                          "keys ENTER\nkeys 'P' 'I'\ndump screen\nkeys 'M'\n"
                          "keys ENTER ENTER ENTER ENTER ENTER ENTER ENTER ENTER ENTER\n"
                          "keys 'T'\nkeys ENTER ENTER ENTER ENTER ENTER\n"
                          "dump question\nkeys 'T'\nkeys 'N'\ndump saved\nkeys ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("screen").has("Czy ma być wyświetlana L.p. z księgi")) << r.dump("screen").text();
    EXPECT_TRUE(r.dump("question").has("Czy odbudować numerację księgi? (T/N)")) << r.dump("question").text();
    EXPECT_EQ(r.dump("saved").at(15, 60, 3), "Tak") << r.dump("saved").text();
    EXPECT_EQ(ordinals(), (std::vector<int>{2, 1}));
    EXPECT_EQ(in_mem("param.mem", "PARAM_LP").text(), "T");
}

// "F - Informacje o firmie" saved: the declarations of the month offer the
// VAT return of the form just chosen, and the tax office typed by its place
// and taken in the picker is the company's.
TEST_F(SettingsProgTest, TheCompanysVatFormChangesWithItsInformation) {
    make_folder();
    add_company("ALFA", false, "T", "7 ");
    change("firma", 1, {{"SKARB", 1}, {"ORGAN", 1}, {"REJESTR", 1}, {"NAZWISKO", "KOWALSKI JAN"}});
    append("urzedy", {{"DEL", "+"}, {"MIEJSC_US", "OPOLE"}, {"URZAD", "US OPOLE"}});
    append("urzedy", {{"DEL", "+"}, {"MIEJSC_US", "WROCLAW"}, {"URZAD", "US WROCLAW-FABRYCZNA"}});
    append("organy", {{"DEL", "+"}, {"NAZWA_ORG", "SAD REJONOWY"}});
    append("rejestry", {{"DEL", "+"}, {"NAZWA_REJ", "KRS"}});
    append("spolka", {{"DEL", "+"}, {"FIRMA", "  1"}, {"NAZ_IMIE", "KOWALSKI JAN"}});
    const std::string picker = "keys ENTER\nkeys ENTER\n";  // the field left, the row taken in the picker
    const ProgRun r = run(std::string(kDismissPrintAlert) +
                          "limit 30\nkeys ENTER\nkeys HOME ENTER\nkeys ENTER\n"
                          "keys 'F' 'F'\ndump info\nkeys 'M'\nkeys ENTER ENTER ENTER ENTER ENTER ENTER ENTER\n"
                          "keys CTRL_Y\ntext wroclaw\nkeys ENTER\ndump picker\nkeys ENTER\nkeys ENTER ENTER\n" +
                          picker + "keys ENTER ENTER ENTER\n" + picker + picker +
                          "keys ENTER ENTER ENTER ENTER ENTER\nkeys ENTER\ntext 7K\n"
                          "keys ENTER ENTER ENTER ENTER 'W' ENTER ENTER ENTER ENTER\n"
                          "keys ENTER ENTER 'D' ENTER ENTER ENTER\ndump saved\n"
                          "keys ESC ESC 'P'\nkeys '3' ENTER 'D'\ndump declarations\n"
                          "keys ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("info").has("Nazwa skrócona..")) << r.dump("info").text();
    // The picker over the live offices; Enter takes the one of the typed place.
    const Dump& offices = r.dump("picker");
    EXPECT_EQ(offices.at(9, 0, 44), "░OPOLE                US OPOLE              ") << offices.text();
    EXPECT_EQ(offices.at(10, 1, 43), "WROCLAW              US WROCLAW-FABRYCZNA  ") << offices.text();
    EXPECT_EQ(r.dump("saved").at(14, 39, 2), "7K") << r.dump("saved").text();
    EXPECT_TRUE(r.dump("declarations").has("J - JPK_V7K  (2)")) << r.dump("declarations").text();
    auto firma = dbf::Table::open(file("firma.dbf"));
    ASSERT_TRUE(firma.ok() && (*firma)->go_to(1).ok());
    EXPECT_EQ((*firma)->number("SKARB"), Decimal(2));
    EXPECT_EQ((*firma)->number("ORGAN"), Decimal(1));
    EXPECT_EQ((*firma)->number("REJESTR"), Decimal(1));
    EXPECT_EQ((*firma)->text("NAZWISKO"), "KOWALSKI JAN");
}

// "F - Informacje o firmie" of a fresh company: one choice in each picker
// moves on, a 60-character register name stays in its 30 columns, the blank
// date letters are taken as the screen shows them, and the flat-rate switch
// typed on the way is saved.
TEST_F(SettingsProgTest, AFreshCompanysInformationIsTypedThroughOnce) {
    make_folder();
    add_company("ALFA", false, "T", "7 ");
    append("urzedy", {{"DEL", "+"}, {"MIEJSC_US", "OPOLE"}, {"URZAD", "US OPOLE"}});
    append("organy", {{"DEL", "+"}, {"NAZWA_ORG", "SAD REJONOWY"}});
    const std::string long_register = "CENTRALNA EWIDENCJA I INFORMACJA O DZIALALNOSCI GOSPODARCZEJ";
    append("rejestry", {{"DEL", "+"}, {"NAZWA_REJ", long_register}});
    append("spolka", {{"DEL", "+"}, {"FIRMA", "  1"}, {"NAZ_IMIE", "KOWALSKI JAN"}});
    // Enter leaves the field and opens the picker; Enter there takes the row.
    const std::string pick = "keys ENTER\nkeys ENTER\npause 600\n";
    const ProgRun r = run(std::string(kDismissPrintAlert) +
                          "limit 30\nkeys ENTER\nkeys HOME ENTER\nkeys ENTER\n"
                          "keys 'F' 'F'\ndump info\nkeys 'M'\nkeys ENTER ENTER ENTER ENTER ENTER ENTER ENTER\n" +
                          pick + "keys ENTER ENTER\n" + pick + "dump owner\nkeys ENTER ENTER ENTER\n" + pick + pick +
                          "dump register\n"
                          // Date, number, ZUS name, KGN, PKD, VAT, form, EU period; the flat-rate switch.
                          "keys ENTER ENTER ENTER ENTER ENTER ENTER ENTER ENTER 'T'\n"
                          // Ledger numbering, income-tax period, the booking date letter.
                          "keys ENTER ENTER ENTER\ndump booking\n"
                          // Password, printout, retail, e-mail, the two first ordinals, the second date.
                          "keys ENTER ENTER ENTER ENTER ENTER ENTER ENTER\ndump second\n"
                          "keys ENTER ENTER ENTER\ndump saved\nkeys ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Dump& info = r.dump("info");
    EXPECT_EQ(info.at(16, 78, 1), "D") << info.text();
    EXPECT_EQ(info.at(20, 58, 21), "dokonanie dost.towar.") << info.text();
    // The owner taken: the edit is on the next line, the frame whole.
    const Dump& owner = r.dump("owner");
    EXPECT_EQ(owner.at(9, 48, 12), "KOWALSKI JAN") << owner.text();
    EXPECT_EQ(owner.cursor_row, 10) << owner.text();
    EXPECT_EQ(owner.at(9, 79, 1), "│") << owner.text();
    const Dump& reg = r.dump("register");
    EXPECT_EQ(reg.at(12, 14, 30), long_register.substr(0, 30)) << reg.text();
    EXPECT_EQ(reg.at(12, 44, 23), "   Numer w rejestrze...") << reg.text();
    EXPECT_EQ(reg.at(12, 79, 1), "│") << reg.text();
    EXPECT_EQ(reg.cursor_row, 11) << reg.text();
    // Enter takes the letters shown.
    EXPECT_EQ(r.dump("booking").cursor_row, 17) << r.dump("booking").text();
    EXPECT_EQ(r.dump("second").cursor_row, 21) << r.dump("second").text();
    EXPECT_EQ(r.dump("saved").at(15, 12, 3), "Tak") << r.dump("saved").text();
    auto firma = dbf::Table::open(file("firma.dbf"));
    ASSERT_TRUE(firma.ok() && (*firma)->go_to(1).ok());
    EXPECT_EQ((*firma)->text("NAZWISKO"), "KOWALSKI JAN");
    EXPECT_EQ((*firma)->number("SKARB"), Decimal(1));
    EXPECT_EQ((*firma)->number("ORGAN"), Decimal(1));
    EXPECT_EQ((*firma)->number("REJESTR"), Decimal(1));
    EXPECT_EQ((*firma)->text("RYCZALT"), "T");
    EXPECT_EQ((*firma)->text("DATAKS"), "D");
    EXPECT_EQ((*firma)->text("DATA2TYP"), "D");
}

}  // namespace
}  // namespace tvx::prog::testing
