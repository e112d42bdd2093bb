// A walk through every leaf of the menus: the main menu's tree and the
// monthly working menu, for a ledger company without VAT, a flat-rate one,
// a VAT payer and an employer.  Each leaf is opened, Enter pressed on its
// first fields, then F1, Ins, Del, F10, Alt+F8 and Alt+F9, each closed with
// Esc, and Esc pressed until the main menu is back.  The program must get
// through all of it: no abort, no signal, no error that reaches the
// program's error handler (which would end the run with "blad.txt").
//
// The program runs without the online-services library, so that no leaf
// reaches outside the machine.
#include <algorithm>

#include "prog/menu_engine.h"
#include "prog_fixture.h"

namespace tvx::prog::testing {
namespace {

// The company of each kind, in the company list's order.
enum class Kind { Ledger = 0, FlatRate = 1, Vat = 2, Employer = 3 };

std::string repeat(std::string_view key, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += " " + std::string(key);
    return s;
}

// The item `n` (from 1) of a light-bar menu, whatever item the bar is on.
std::string item(int n) { return "keys HOME" + repeat("DOWN", n - 1) + " ENTER\n"; }

// The splash screen, the print system's alert and the online library's
// notice, then the main menu with its bar on the last item, however many
// of them there were (an Enter too many opens the company list, left with Esc).
const std::string kToMainMenu = "keys ENTER ENTER ENTER ESC ESC ESC\n";

// At a leaf: its first fields, the common keys, then back to the main menu
// (Esc on the main menu only puts the bar on its last item).
const std::string kAtLeaf =
    "keys ENTER ENTER ENTER\n"
    "keys F1 ESC INS ESC DEL ESC F10 ESC ALT_F8 ESC ALT_F9 ESC\n"
    "keys" +
    repeat("ESC", 30) + "\n";

// The monthly menu's leaves as the choices that lead to them: an item
// number of each menu on the way, 0 for Enter on a field on the way.
const std::vector<std::vector<int>> kMonthLeaves = {
    {1},        {2, 1},     {2, 2},     {2, 3},     {3, 0, 1},  {3, 0, 2},  {3, 0, 3},  {4, 1},    {4, 2},
    {4, 3},     {4, 4},     {5},        {6, 1, 1},  {6, 1, 2},  {6, 1, 3},  {6, 2},     {6, 3},    {6, 4},
    {6, 5},     {6, 6},     {6, 7},     {7, 1},     {7, 2},     {8, 1, 1},  {8, 1, 2},  {8, 2, 1}, {8, 2, 2},
    {8, 3},     {8, 4},     {8, 5, 1},  {8, 5, 2},  {8, 6},     {8, 7},     {8, 8},     {8, 9, 1}, {8, 9, 2},
    {8, 10, 1}, {8, 10, 2}, {8, 11, 1}, {8, 11, 2}, {8, 11, 3}, {8, 12, 1}, {8, 12, 2}, {9, 1},    {9, 2},
    {9, 3},     {9, 4},     {9, 5},     {9, 6},     {9, 7},     {9, 8},     {10, 1},    {10, 2},   {10, 3},
    {10, 4},    {10, 5},    {10, 6},    {10, 7},    {10, 8},    {10, 9},    {11},       {12},      {13},
};

// The main menu's items that hand the work over and end the program.
bool hands_over(const std::string& path) { return path.size() == 2 && path[1] >= 'E'; }

class MenuWalk : public ProgTest {
protected:
    void SetUp() override {
        ProgTest::SetUp();
        make_folder();
        add_company("AKSIEGA", false, "N", "  ");
        add_company("BRYCZALT", true, "N", "  ");
        add_company("CVAT", false, "T", "7 ");
        add_company("DPLACE", false, "T", "7K");
        append("prac.dbf", {{"DEL", "+"},
                            {"FIRMA", "  4"},
                            {"NAZWISKO", "KOWALSKI"},
                            {"IMIE1", "JAN"},
                            {"PESEL", "80010112345"},
                            {"STATUS", "E"}});
        // A contractor with an unpaid invoice for every company, so that the
        // settlements' screens get past their "no documents" notice.
        for (const char* company : {"  1", "  2", "  3", "  4"}) {
            append("rozr.dbf", {{"FIRMA", company},
                                {"NIP", "5260001246"},
                                {"WYR", "2024-FV/1"},
                                {"NRDOK", "FV/1"},
                                {"RODZDOK", "FS"},
                                {"MNOZNIK", -1},
                                {"KWOTA", Decimal(123)},
                                {"ZRODLO", "K"},
                                {"ROKKS", "2024"}});
            append("kontr.dbf", {{"DEL", "+"},
                                 {"FIRMA", company},
                                 {"NAZWA", "HURTOWNIA OMEGA"},
                                 {"ADRES", "Polna 1"},
                                 {"NR_IDENT", "5260001246"}});
        }
        // The program's own folder without the online library.
        const fs::path bin = use_program_copy();
        fs::remove(bin / "libtalvorex.so");
        // The folder as it is now, for the runs that change it for good.
        fresh_copy = root() / "czysty";
        fs::copy(dir(), fresh_copy, fs::copy_options::recursive);
    }

    // The keys from the main menu (its bar anywhere) to a path of the tree;
    // "_A" goes through the company list to the company of `kind`.
    static std::string keys_to(const std::string& path, Kind kind) {
        std::string keys;
        for (size_t i = 1; i < path.size(); ++i) {
            keys += item(path[i] - 'A' + 1);
            if (i == 1 && path[1] == 'A') keys += "keys HOME" + repeat("DOWN", static_cast<int>(kind)) + " ENTER\n";
        }
        return keys;
    }

    static std::vector<std::string> leaves_under(const std::string& prefix) {
        const std::vector<std::string> paths = menu_paths();
        std::vector<std::string> leaves;
        for (size_t i = 0; i < paths.size(); ++i) {
            const std::string& p = paths[i];
            const bool leaf = i + 1 == paths.size() || paths[i + 1].rfind(p, 0) != 0;
            if (leaf && p.rfind(prefix, 0) == 0) leaves.push_back(p);
        }
        return leaves;
    }

    // The folder back as SetUp left it.
    void restore_folder() {
        fs::remove_all(dir());
        fs::copy(fresh_copy, dir(), fs::copy_options::recursive);
    }

    // One run through the leaves: each step's keys from the main menu to a
    // leaf, labelled by its name.  The run must reach its end whole.
    void walk(const std::vector<std::pair<std::string, std::string>>& steps, bool ends_the_program = false) {
        write("start", "");
        std::string script = kToMainMenu;
        for (const auto& [label, keys] : steps) script += keys + "dump " + label + "\n" + kAtLeaf;
        script += "dump koniec\nkeys ENTER\n";
        const ProgRun r = run(script);
        std::string last = "(start)";
        for (const auto& [label, d] : r.dumps)
            if (label != "exit") last = label;
        const std::string where =
            "last leaf reached: " + last + "\n" + (r.dumps.empty() ? "" : r.dumps.back().second.text());
        EXPECT_EQ(r.exit_code, 0) << where << r.err;
        EXPECT_EQ(r.err.find("headless screen"), std::string::npos) << where << r.err;
        EXPECT_FALSE(exists("blad.txt")) << where << read("blad.txt");
        if (!ends_the_program) {
            EXPECT_EQ(r.count("koniec"), 1) << "the walk did not reach its end\n" << where;
        }
    }

    void walk_company_menu(Kind kind) {
        std::vector<std::pair<std::string, std::string>> steps;
        for (const std::string& leaf : leaves_under("_A"))
            if (leaf != "_AA") steps.emplace_back(leaf, keys_to(leaf, kind));
        walk(steps);
    }

    void walk_month_menu(Kind kind) {
        std::vector<std::pair<std::string, std::string>> steps;
        for (const auto& choices : kMonthLeaves) {
            // The month chooser takes the company's working month.
            std::string keys = keys_to("_AA", kind) + "keys ENTER\n";
            std::string label = "EWID";
            for (int c : choices) {
                keys += c == 0 ? "keys ENTER\n" : item(c);
                label += "." + std::to_string(c);
            }
            steps.emplace_back(label, keys);
        }
        walk(steps);
    }

    fs::path fresh_copy;
};

// "S - Stan zapłat" with the NIP left empty, the usual way to list every
// contractor: the name field's picker opens the catalogue itself.
TEST_F(MenuWalk, UnpaidDocumentsOfEveryContractor) {
    write("start", "");
    const ProgRun r = run(kToMainMenu + keys_to("_ADB", Kind::Ledger) + "keys ENTER\ndump picker\n" + "keys ESC" +
                          repeat("ESC", 30) + " ENTER\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("picker").has("HURTOWNIA OMEGA")) << r.dump("picker").text();
    EXPECT_FALSE(exists("blad.txt")) << read("blad.txt");
}

TEST_F(MenuWalk, CompanyMenuOfALedgerCompany) { walk_company_menu(Kind::Ledger); }
TEST_F(MenuWalk, CompanyMenuOfAFlatRateCompany) { walk_company_menu(Kind::FlatRate); }
TEST_F(MenuWalk, CompanyMenuOfAVatPayer) { walk_company_menu(Kind::Vat); }
TEST_F(MenuWalk, CompanyMenuOfAnEmployer) { walk_company_menu(Kind::Employer); }
TEST_F(MenuWalk, MonthMenuOfALedgerCompany) { walk_month_menu(Kind::Ledger); }
TEST_F(MenuWalk, MonthMenuOfAFlatRateCompany) { walk_month_menu(Kind::FlatRate); }
TEST_F(MenuWalk, MonthMenuOfAVatPayer) { walk_month_menu(Kind::Vat); }
TEST_F(MenuWalk, MonthMenuOfAnEmployer) { walk_month_menu(Kind::Employer); }

TEST_F(MenuWalk, ProgramParametersAndInformation) {
    std::vector<std::pair<std::string, std::string>> steps;
    for (const char* prefix : {"_B", "_D"})
        for (const std::string& leaf : leaves_under(prefix)) steps.emplace_back(leaf, keys_to(leaf, Kind::Ledger));
    walk(steps);
}

// The maintenance items and the hand-over items change the folder for good
// or end the program: each has a run and a folder of its own.
TEST_F(MenuWalk, MaintenanceAndHandOverItems) {
    for (const char* prefix : {"_C", "_E", "_F", "_G", "_H", "_I"}) {
        for (const std::string& leaf : leaves_under(prefix)) {
            SCOPED_TRACE(leaf);
            restore_folder();
            walk({{leaf, keys_to(leaf, Kind::Ledger)}}, hands_over(leaf));
        }
    }
}

}  // namespace
}  // namespace tvx::prog::testing
