// Screens of the real program redrawn and laid out as they are used: the
// save dialog of a printout, the month panel after a posting, the year
// after a new year and a restore, the notice after a backup.
#include <functional>

#include "base/memfile.h"
#include "base/xbase.h"
#include "prog_fixture.h"

namespace tvx::prog::testing {
namespace {

// The print alert, the splash, main menu "F", the company accepted: the
// company menu.
const std::string kToCompany = std::string(kDismissPrintAlert) + "keys ENTER\nkeys HOME ENTER\nkeys ENTER\n";
// From there "P", March.
const std::string kToMarch = kToCompany + "keys HOME ENTER\nkeys '3' ENTER\n";

class ScreensTest : public ProgTest {
protected:
    // A person of the first company of the `status` ("E" employed, "Z" on
    // contracts), hired on 1 January 2024, with the twelve cards of the year;
    // January's pay goes partly to the person's account.
    void add_person(const char* status, const char* surname = "NOWAK", const char* bank = "PKO BP") {
        seed_person(dir(), 1, surname, status, *Date::from_ymd(2024, 1, 1));
        change("prac", row_where("prac", [](const dbf::Table&) { return true; }),
               {{"BANK", bank}, {"KONTO", "11 10201026 0000 1111 2222 3333"}});
        change(
            "etaty",
            row_where("etaty", [](const dbf::Table& t) { return t.text("IDENT") == "    1" && t.text("MC") == " 1"; }),
            {{"DO_WYPLATY", *Decimal::parse("4420.43")}, {"PRZEL_NAKO", Decimal(4000)}});
    }
    // A data folder made anew with the screen's letter option on or off
    // (off: no "POLSKA.mem", the default), and its company "ALFA"; its key.
    std::string fresh_folder(bool letters_on, bool flat_rate = false) {
        for (const auto& e : fs::directory_iterator(dir())) fs::remove_all(e.path());
        make_folder();
        if (!letters_on) fs::remove(file("POLSKA.mem"));
        return add_company("ALFA", flat_rate);
    }
    // The rows of a dump that show a Polish letter outside `kept` (a name
    // shown as stored), each followed by a line break.
    static std::string lettered_rows(const Dump& d, std::string_view kept = {}) {
        std::string lettered;
        for (std::string row : d.rows) {
            if (!kept.empty())
                for (size_t at = row.find(kept); at != std::string::npos; at = row.find(kept))
                    row.erase(at, kept.size());
            for (const char32_t letter : std::u32string_view(U"ĄĆĘŁŃÓŚŹŻąćęłńóśźż"))
                if (row.find(utf8::encode(letter)) != std::string::npos) {
                    lettered += row + "\n";
                    break;
                }
        }
        return lettered;
    }
    // An owned asset card of the company `key`, bought on 15 March 2024 for
    // `value`, written off on a straight line at 10 %; `more` adds fields.
    void add_asset_card(const std::string& key, const char* name, Decimal value, const Record& more = {}) {
        Record card{{"DEL", "+"},
                    {"FIRMA", key},
                    {"REC_NO", 1},
                    {"NREWID", "ST/1"},
                    {"NAZWA", name},
                    {"KRST", "101"},
                    {"DATA_ZAK", *Date::from_ymd(2024, 3, 15)},
                    {"WARTOSC", value},
                    {"STAWKA", 10},
                    {"WSPDEG", 1},
                    {"WLASNOSC", "W"},
                    {"PRZEZNACZ", "P"},
                    {"SPOSOB", "L"}};
        for (const auto& [field, v] : more) card.set(field, v);
        append("kartst", card);
    }
    // The first row of the table that `which` picks (0: none).
    uint32_t row_where(std::string_view table, const std::function<bool(const dbf::Table&)>& which) {
        auto t = dbf::Table::open(table_file(table));
        EXPECT_TRUE(t.ok()) << table;
        if (!t.ok()) return 0;
        for ((void)(*t)->go_top(); !(*t)->eof(); (void)(*t)->skip(1))
            if (which(**t)) return (*t)->recno();
        return 0;
    }
};

// "E - Ewidencja-księga podatkowa", "D - Wydruk ewidencji", "Z - Zapisz do
// pluku...": the arrows change the type while no name is typed; after Tab
// the cursor stands on the type, and what is typed there goes into the name.
TEST_F(ScreensTest, TheSaveDialogTakesTheTypeAndTheNameWhereverTheFocusIs) {
    make_folder();
    add_company("ALFA");
    append("oper", {{"DEL", "+"},
                    {"FIRMA", "  1"},
                    {"MC", " 3"},
                    {"DZIEN", " 5"},
                    {"NUMER", "FV/1"},
                    {"WYR_TOW", Decimal(2150)},
                    {"LP", 1}});
    const ProgRun r = run(kToMarch +
                          "keys 'E' 'D' 'Z'\ndump dialog\n"
                          "keys RIGHT\ndump type\n"
                          "keys TAB\ndump tab\n"
                          "text księgaa\nkeys BS\ndump typed\n"
                          "keys ENTER\ndump saved\n"
                          "keys ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("dialog").has("Nazwa pliku:")) << r.dump("dialog").text();
    EXPECT_TRUE(r.dump("dialog").has("◄ Arkusz Excel XML (*.xlsx) ►"));
    EXPECT_TRUE(r.dump("type").has("◄ Arkusz LibreOffice/OpenOffice (*.ods) ►")) << r.dump("type").text();
    const Dump& tab = r.dump("tab");
    EXPECT_EQ(tab.cursor_row, 18) << "the cursor went with the focus to the type\n" << tab.text();
    const Dump& typed = r.dump("typed");
    EXPECT_EQ(typed.at(17, 16, 8), " księga ") << typed.text();
    EXPECT_EQ(typed.cursor_row, 17);
    EXPECT_TRUE(r.dump("saved").has("Plik został utworzony")) << r.dump("saved").text();
    EXPECT_EQ(read("księga.ods").substr(0, 2), "PK") << "the ledger as an OpenDocument sheet";
}

// A ".xls" name is refused on every spreadsheet road with the whole text,
// wrapped in its box instead of cut in the middle.
TEST_F(ScreensTest, TheXlsRefusalIsShownWhole) {
    struct Case {
        const char* what;
        bool flat_rate;
        const char* table;
        const char* keys;
    };
    const Case cases[] = {
        {"ledger", false, "oper", "keys 'E' 'D' 'Z'\n"},
        {"flat-rate record", true, "ewid", "keys 'E' 'Z'\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator(dir())) fs::remove_all(e.path());
        make_folder();
        add_company("ALFA", c.flat_rate);
        append(c.table, {{"DEL", "+"},
                         {"FIRMA", "  1"},
                         {"MC", " 3"},
                         {"DZIEN", " 5"},
                         {"NUMER", "FV/1"},
                         {c.flat_rate ? "USLUGI" : "WYR_TOW", Decimal(2150)},
                         {"LP", 1}});
        const ProgRun r = run(kToMarch + c.keys + "text arkusz.xls\nkeys ENTER\ndump refused\n" +
                              "keys ENTER ESC ESC ESC ESC ESC ESC ESC ENTER\n");
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const Dump& d = r.dump("refused");
        for (const char* part : {"Zapis arkusza w formacie .xls (Excel 97-2003) nie jest dostępny. Wybierz",
                                 "format .xlsx (Arkusz Excel XML) lub .ods (Arkusz LibreOffice/OpenOffice)."})
            EXPECT_TRUE(d.has(part)) << part << "\n" << d.text();
        EXPECT_FALSE(exists("arkusz.xls"));
    }
}

// A document posted in "KSIĘGA": back on the booking bar the month panel
// has its totals.
TEST_F(ScreensTest, TheMonthPanelShowsAPostingOnTheBookingBar) {
    make_folder();
    add_company("ALFA");
    const ProgRun r = run(kToMarch +
                          "keys 'K'\nkeys ENTER INS\n"
                          "keys '5' ENTER\ntext FV/1/2024\nkeys ENTER ENTER\n"
                          "keys ENTER\n"  // the empty catalogue's notice
                          "text ALFA\nkeys ENTER ENTER\ntext Sprzedaż\nkeys ENTER\n"
                          "text 2150\nkeys ENTER\nkeys ENTER ENTER ENTER\n"
                          "keys ESC ESC\ndump bar\n"
                          "keys ESC ESC ESC ESC ESC\nkeys ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Dump& bar = r.dump("bar");
    EXPECT_TRUE(bar.has(" KSIĘGA ")) << bar.text();
    EXPECT_EQ(bar.at(11, 43, 37), "Sprzedaż..    2 150,00       2 150,00") << bar.text();
    EXPECT_EQ(bar.at(18, 43, 37), "Ilość dokumentów w miesiącu.....    1");
}

// An amount is shown alike wherever no picture of its own is given: digits
// grouped in threes with a blank and a decimal comma, as the month panel's
// cumulative column writes it (the EU sales list's editor is walked in the
// VAT room's program tests).
TEST_F(ScreensTest, AmountsAreShownInOneFormOnEveryScreen) {
    const std::string leave = "keys ESC ESC ESC ESC ESC ESC ESC ESC ESC ENTER\n";
    struct Road {
        const char* name;
        std::function<void(const std::string& key)> data;
        std::string keys;
        std::vector<std::string> shown, not_shown;
    };
    const auto none = [](const std::string&) {};
    // A card of 1 500 000.00 bought in March, its plan year and a value change.
    const auto asset = [&](const std::string& key) {
        add_asset_card(key, "HALA", Decimal(1500000), {{"VATZAKUP", Decimal(2760)}, {"VATKOROKR", 1}});
        append("amort", {{"DEL", "+"},
                         {"FIRMA", key},
                         {"IDENT", "    1"},
                         {"ROK", "2024"},
                         {"WART_POCZ", Decimal(1500000)},
                         {"PRZEL", 1},
                         {"WART_AKT", Decimal(1500000)},
                         {"STAWKA", 10},
                         {"WSPDEG", 1},
                         {"LINIOWO", Decimal(150000)},
                         {"MC04", Decimal(12500)},
                         {"ODPIS_ROK", Decimal(12500)},
                         {"ODPIS_SUM", Decimal(12500)}});
        append("kartstmo", {{"DEL", "+"},
                            {"IDENT", "    1"},
                            {"DATA_MOD", *Date::from_ymd(2024, 6, 10)},
                            {"WART_MOD", Decimal(25000)},
                            {"OPIS_MOD", "rozbudowa"}});
    };
    const Road roads[] = {
        {"the month panel",
         [&](const std::string&) {
             change("suma_mc", 3, {{"WYR_TOW", *Decimal::parse("1300")}});
         },
         kToMarch,
         {"Sprzedaż..    1 300,00       1 300,00"},
         {"1300,00"}},
        {"the settlements",
         [&](const std::string& key) {
             append("rozr", {{"FIRMA", key},
                             {"NIP", "1234567890"},
                             {"WYR", "2024-FV/1"},
                             {"NRDOK", "FV/1"},
                             {"RODZDOK", "FS"},
                             {"MNOZNIK", -1},
                             {"KWOTA", *Decimal::parse("1230.5")},
                             {"ZRODLO", "K"},
                             {"SPRZEDAZ", *Decimal::parse("-1230.5")},
                             {"ROKKS", "2024"},
                             {"DATADOK", *Date::from_ymd(2024, 3, 1)},
                             {"TERMIN", *Date::from_ymd(2024, 3, 31)}});
         },
         kToCompany + "keys 'N' 'A'\n",
         {"2024.03.31 2024.03.01    -1 230,50         0,00", "Saldo.....:   -1 230,50"},
         {"1230.50"}},
        {"the asset cards",
         asset,
         kToCompany + "keys 'S' 'K'\n",
         {"Wart.zak.1 500 000,00", "naliczony.    2 760,00"},
         {"1500000.00", "2760.00"}},
        // A plan year's column of 10 shows a million closed up rather than
        // spilling into the next year's.
        {"the write-off tables",
         asset,
         kToCompany + "keys 'S' 'T'\n",
         {"1500000,00", " 12 500,00", "2024.06.10 25 000,00"},
         {"12500.00", "25000.00"}},
        {"the equipment register",
         [&](const std::string& key) {
             append("wyposaz", {{"DEL", "+"},
                                {"FIRMA", key},
                                {"ROK", "2024"},
                                {"MC", " 3"},
                                {"DZIEN", " 5"},
                                {"NUMER", "FV/1"},
                                {"NAZWA", "Biurko"},
                                {"CENA", *Decimal::parse("1230.5")},
                                {"POZYCJA", 12}});
         },
         kToCompany + "keys 'W'\n",
         {"│Biurko                           │       1 230,50│"},
         {"1 230.50"}},
        {"the car bills",
         [&](const std::string& key) {
             append("tab_poj", {{"DEL", "+"},
                                {"ODDNIA", *Date::from_ymd(2024, 1, 1)},
                                {"POJ_900", *Decimal::parse("0.8")},
                                {"POJ_901", *Decimal::parse("1.15")}});
             append("samochod", {{"DEL", "+"},
                                 {"FIRMA", key},
                                 {"NRREJ", "WA12345"},
                                 {"MARKA", "FIAT"},
                                 {"POJEMNOSC", 1600},
                                 {"WLASCIC", "KOWALSKI JAN"}});
             append("rachpoj", {{"DEL", "+"},
                                {"FIRMA", key},
                                {"MC", " 3"},
                                {"DZIEN", " 5"},
                                {"NRREJ", "WA12345"},
                                {"NUMER", "R/1"},
                                {"RODZAJ", "Zakup paliwa"},
                                {"NETTO", *Decimal::parse("1230.5")},
                                {"WARTVAT", *Decimal::parse("283.02")}});
         },
         kToMarch + "keys 'P' 'E'\n",
         {"│ 1 230,50│   283,02"},
         {"1230.50"}},
        {"the income-tax scale",
         none,
         std::string(kDismissPrintAlert) + "keys ENTER\nkeys 'P' 'T' 'T'\n",
         {"120 000,01│"},
         {"120 000.01"}},
        {"the middle-class relief",
         none,
         std::string(kDismissPrintAlert) + "keys ENTER\nkeys 'P' 'T' 'U'\n",
         {"8 549,01"},
         {"8 549.01"}},
        {"the pay-tax table",
         none,
         std::string(kDismissPrintAlert) + "keys ENTER\nkeys 'P' 'Z' 'T'\n",
         {"│    300,00│"},
         {"300.00"}},
        // 1 230.50 at rate A (23 %): net 1 000.41, VAT 230.09.
        {"the sales structure",
         none,
         kToMarch + "keys 'I' 'S'\ntext 1230.5\nkeys ENTER\ntext 100\nkeys ENTER ENTER ENTER ENTER ENTER\n",
         {"100.00      1 000,41        230,09      1 230,50"},
         {"1 230.50", "1 000.41"}},
        // The rate is no amount and keeps its point.
        {"the OSS register",
         [&](const std::string& key) {
             append("ossrej", {{"DEL", "+"},
                               {"FIRMA", key},
                               {"MC", " 3"},
                               {"DZIEN", "10"},
                               {"NRDOK", "FV/OSS/1"},
                               {"KRAJ", "DE"},
                               {"STAWKARD", "S"},
                               {"STAWKA", Decimal(19)},
                               {"NETTOEUR", *Decimal::parse("1230.5")},
                               {"VATEUR", *Decimal::parse("233.8")},
                               {"NETTOPLN", *Decimal::parse("5300.5")},
                               {"RODZDOST", "T"},
                               {"SEKCJAC", "2"}});
         },
         kToMarch + "keys 'B' 'O'\n",
         {" 19.00   1 230,50     233,80 Towar", "Wart.netto PLN:     5 300,50"},
         {"1 230.50", "5 300.50"}},
        // "D - Deklaracje", "V - VIU-DO": the dialog, then its corrections.
        {"the VIU-DO corrections",
         [&](const std::string& key) {
             append("viudokor", {{"FIRMA", key},
                                 {"KWARTAL", "1"},
                                 {"KRAJ", "DE"},
                                 {"ROKKOR", "2023"},
                                 {"KWARTKOR", "4"},
                                 {"KWOTA", *Decimal::parse("1230.5")}});
         },
         kToMarch + "keys 'D' 'V'\nkeys ENTER ENTER ENTER ENTER\nkeys DOWN DOWN ENTER\n",
         {"2023  4              1 230,50"},
         {"1 230.50"}},
        // "I - Informacje o...", "V - podatku VAT": the inputs, "ZAŁĄCZNIKI",
        // " Edytuj VAT-ZD " (checked, as the month has a row).
        {"the VAT-ZD list",
         [&](const std::string& key) {
             append("vat7zd", {{"DEL", "+"},
                               {"FIRMA", key},
                               {"MC", " 3"},
                               {"NIP", "1234567890"},
                               {"NAZWA", "DLUZNIK"},
                               {"NR_DOK", "FV/9"},
                               {"DATA_WYST", *Date::from_ymd(2024, 1, 10)},
                               {"PODSTAWA", *Decimal::parse("1000")},
                               {"PODATEK", *Decimal::parse("230")}});
         },
         kToMarch + "keys 'I' 'V'\nkeys ENTER ENTER ENTER ENTER ENTER ENTER ENTER ENTER ENTER ENTER ENTER ENTER\n" +
             "keys END ENTER\nkeys DOWN DOWN DOWN ENTER\n",
         {"Nr ident. podatk. Nazwa kontrahenta  Numer dokumentu Data wyst. Podstawa opod.",
          "1234567890        DLUZNIK            FV/9            2024.01.10       1 000,00"},
         {"1000.00", "1 000.00"}},
        {"the pay records",
         [&](const std::string&) { add_person("E"); },
         kToCompany + "keys 'C' 'E'\n",
         {" Styczeń            0,00    4 420,43        0,00"},
         {"4420.43"}},
        // January, "L - Listy wypłat...", "P - przelewy płac".
        {"the salary transfers",
         [&](const std::string&) { add_person("E"); },
         kToCompany + "keys HOME ENTER\nkeys '1' ENTER 'L' 'P'\n",
         {"│4 420,43│4 000,00"},
         {"4420.43", "4000.00"}},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        std::error_code ec;
        fs::remove_all(dir(), ec);
        fs::create_directories(dir());
        make_folder();
        road.data(add_company("ALFA", false, "T"));
        const ProgRun r = run(road.keys + "dump shown\n" + leave);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const Dump& shown = r.dump("shown");
        for (const std::string& text : road.shown) EXPECT_TRUE(shown.has(text)) << text << "\n" << shown.text();
        for (const std::string& text : road.not_shown) EXPECT_FALSE(shown.has(text)) << text << "\n" << shown.text();
    }
}

// The second phase of a restore shows the main screen saved before it,
// but with the year of the copy now in the folder.
TEST_F(ScreensTest, ARestoredCopyOfAnotherYearIsSaidAtOnce) {
    make_folder();
    VarStore year;
    year.set("PARAM_ROK", Value("2025"));
    ASSERT_TRUE(year.save(file("param.mem"), "PARAM_").ok());
    // An outside task leaves the main screen of 2025 in "scr.mem".
    ProgRun first = run(std::string(kDismissPrintAlert) + "keys ENTER\nkeys '1'\n");
    ASSERT_EQ(first.exit_code, 0) << first.err;
    ASSERT_TRUE(exists("scr.mem"));
    fs::remove(file("zadanie1.mem"));
    // The launcher put a copy of 2024 in place.
    year.set("PARAM_ROK", Value("2024"));
    ASSERT_TRUE(year.save(file("param.mem"), "PARAM_").ok());
    ASSERT_TRUE(write_mem_file(file("odtw.mem"), {{"IL_DYSK", Value(Decimal(1))}}).ok());
    write("kopia.arc", "kopia");
    write("odtw.ok", "Kopia=kopia.arc\n");
    write("start", "");
    const ProgRun r = run(std::string(kDismissPrintAlert) + "dump done\nkeys ENTER\nkeys ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Dump& done = r.dump("done");
    EXPECT_TRUE(done.row(24).find("- Odtwarzanie zakończone -") != std::string::npos) << done.text();
    EXPECT_EQ(done.at(3, 2, 21), "Rok ewidencyjny: 2024") << done.text();
}

// "- kopiowanie zakończone -": Enter only dismisses the notice, a letter
// also chooses its item of the main menu.
TEST_F(ScreensTest, TheKeyAfterTheBackupsNoticeReachesTheMenu) {
    make_folder();
    const fs::path backups = root() / "kopie";
    fs::create_directories(backups);
    for (const char* key : {"ENTER", "'P'"}) {
        SCOPED_TRACE(key);
        write("start", "");
        ASSERT_TRUE(write_mem_file(file("archpath.mem"), {{"SCIEZ_AR", Value(PADR(backups.string(), 100))}}).ok());
        ASSERT_TRUE(write_mem_file(file("arch.mem"), {{"NAPED", Value(2)}}).ok());
        write("kopia.arc", "archiwum");
        const ProgRun r =
            run(std::string(kDismissPrintAlert) + "dump done\nkeys " + key + "\ndump after\nkeys ESC ESC ESC ENTER\n");
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(r.dump("done").row(24).find("- kopiowanie zakończone -") != std::string::npos)
            << r.dump("done").text();
        const Dump& after = r.dump("after");
        EXPECT_EQ(after.has("U - Urzędy Skarbowe"), std::string(key) == "'P'") << after.text();
        EXPECT_FALSE(after.row(24).find("kopiowanie") != std::string::npos) << after.text();
    }
}

// A submenu left with Esc gives back what lay under its box: the company
// menu's "F - Parametry firmy..." opened and closed leaves rows 16 to 22 as
// they were.
TEST_F(ScreensTest, ASubmenuLeftGivesBackWhatLayUnderIt) {
    make_folder();
    add_company("ALFA");
    const ProgRun r = run(std::string(kDismissPrintAlert) +
                          "keys ENTER\nkeys 'F'\nkeys ENTER\ndump menu\nkeys 'F'\ndump submenu\nkeys ESC\ndump back\n"
                          "keys ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Dump& menu = r.dump("menu");
    const Dump& back = r.dump("back");
    EXPECT_NE(r.dump("submenu").text(), menu.text()) << "the submenu shows over the menu";
    for (int row = 16; row <= 22; ++row) EXPECT_EQ(back.row(row), menu.row(row)) << row << "\n" << back.text();
}

// The screen's letter option off (the default: a folder without
// "POLSKA.mem") shows the program's texts of the entry, payroll and invoice
// screens, of a setting, a warning and the calculator without their Polish
// letters, on shows them with; the screens hold no data with them but the
// owner's name of the other sources' title, shown as stored either way while
// its words go with the option.
TEST_F(ScreensTest, TheEntryScreensShowTheirTextsAsTheLetterOptionSays) {
    // The month list of the company menu: "P", the bar on January.
    const std::string to_months = kToCompany + "keys HOME ENTER\n";
    // A new sales invoice after its buyer, on the split payment's field; then
    // its lines, the rest left as it comes.
    const std::string to_invoice_split =
        kToMarch + "keys 'F'\nkeys ENTER ENTER INS\nkeys '5' ENTER ENTER ENTER ENTER\nkeys ENTER\n" +
        "text NABYWCA\nkeys ENTER\ntext ULICA 1\nkeys ENTER\n";
    const std::string to_invoice_lines =
        to_invoice_split + "keys ENTER ENTER ENTER ENTER ENTER ENTER ENTER\nkeys ENTER\nkeys ENTER\nkeys ENTER\n";
    // The main menu's "P - Parametry", "Z - Parametry płacowe i ZUS".
    const std::string to_pay_settings = std::string(kDismissPrintAlert) + "keys ENTER 'P' 'Z'\n";
    struct Case {
        const char* what;
        bool flat_rate;
        std::string keys;
        std::vector<const char*> with_letters;  // texts of the screen, as shown with the option on
        const char* person = nullptr;           // the status of the company's person (add_person), if any
        const char* owner = nullptr;            // the name of the company's owner, shown as stored, if any
        std::string back = {};                  // the keys out of a screen deeper than the others
    };
    const Case cases[] = {
        {"ledger", false, kToMarch + "keys 'K'\nkeys ENTER INS\n", {"(2) Dzień miesiąca"}},
        {"sales register",
         false,
         kToMarch + "keys 'K'\nkeys RIGHT ENTER INS\n",
         {"REJESTR SPRZEDAŻY VAT", "miesiąc: Marzec", "Dzień:", "Zaksięgować:"}},
        {"purchase register",
         false,
         kToMarch + "keys 'K'\nkeys RIGHT RIGHT ENTER INS\n",
         {"Data księgowania:", "Dzień:", "Zaksięgować:"}},
        {"flat-rate record", true, kToMarch + "keys 'K'\nkeys ENTER INS\n", {"Wartość sprzedazy wg stawki"}},
        {"OSS register", false, kToMarch + "keys 'B' 'O'\nkeys INS\n", {"Państwo prow. dział.:"}},
        {"month panel", false, kToMarch, {"ZA MIESIĄC     NARASTAJĄCO", "Ilość dokumentów w miesiącu"}},
        {"month totals",
         false,
         to_months + "keys -29\nkeys 'N'\n",  // Ctrl+F10, no new count
         {"Sumy miesiąca: Styczeń", "Ilość pozycji", "Miesiąc zamknięty", "Pozostałe"}},
        // "C - Płace...": the persons, the pay records, a person's cards.
        {"persons", false, kToCompany + "keys 'C' 'P'\n", {"Imię", "Płeć", "Urząd skarbowy:", "Przyjęty:"}, "E"},
        {"pay records",
         false,
         kToCompany + "keys 'C' 'E'\n",
         {"W Y N A G R O D Z E Ń", " Miesiąc", "Styczeń", "Wykształcenie:", "Zawód:"},
         "E"},
        {"pay card",
         false,
         kToCompany + "keys 'C' 'E' ENTER\n",
         {"1 - Styczeń", "9 - Wrzesień", "Przychód opodatk..", "Nieobecności:", "DO WYPŁATY"},
         "E"},
        {"contracts", false, kToCompany + "keys 'C' 'I' 'E'\n", {"UMÓW", "ŹRÓDEŁ", "Data wypł."}, "Z"},
        // January, "L - Listy wypłat...", "P - przelewy płac".
        {"salary transfers", false, to_months + "keys '1' ENTER 'L' 'P'\n", {"LISTA PRZELEWÓW WYPŁAT", "wypłata"}, "E"},
        {"pay tax table", false, to_pay_settings + "keys 'T'\n", {"Obniż zdro", "kl. śred.", "będą obowiązywały"}},
        // The first call writes the missing "param_ppk.mem" and returns.
        {"payroll rates", false, to_pay_settings + "keys 'P'\nkeys 'P'\n", {"Płatnik", "liczba dni wolnych"}},
        // "F - Właściciele", "Z - Inne źródła przychodów" of the only owner.
        {"other sources",
         false,
         kToCompany + "keys 'F' 'Z'\n",
         {"ŻÓŁĆ JAN - INNE ŹRÓDŁA PRZYCHODÓW OD POCZĄTKU ROKU", "Pozarolnicza działalność"},
         nullptr,
         "ŻÓŁĆ JAN"},
        // "F - Fakturowanie": the sales invoices, an invoice's lines, the internal invoices.
        {"sales invoices",
         false,
         kToMarch + "keys 'F'\nkeys ENTER ENTER\n",
         {"FAKTURY VAT   miesiąc: Marzec", "Nazwa towaru/usługi", "Ilość", "Wartość VAT"}},
        {"invoice split", false, to_invoice_split, {"Mechanizm podzielonej płatności"}},
        {"invoice lines", false, to_invoice_lines, {"Nazwa towaru/usługi", "Ilość", "Wartość VAT"}},
        {"invoice line",
         false,
         to_invoice_lines + "keys INS\n",
         {"          Ilość", "Jednostka miary"},
         nullptr,
         nullptr,
         "keys ESC\n"},
        {"internal invoices",
         false,
         kToMarch + "keys 'F'\nkeys ENTER DOWN ENTER\n",
         {"FAKTURY WEWNĘTRZNE   miesiąc: Marzec", "Nazwa towaru/usługi", "Ilość"}},
        // The main menu's "P - Parametry programu...", "P - Polskie znaki...", "D": the printer's letters.
        {"printer letters", false, std::string(kDismissPrintAlert) + "keys ENTER 'P' 'P' 'D'\n", {"W Wyłączone"}},
        // "D - Porządkowanie zbiorów...", "K - Kasowanie obrotów roku": the warning before the question.
        {"year deletion",
         false,
         std::string(kDismissPrintAlert) + "keys ENTER 'D' 'K'\n",
         {"Przed skasowaniem należy"}},
        // Alt+K over a ledger entry, the tape torn off.
        {"calculator", false, kToMarch + "keys 'K'\nkeys ENTER INS\nkeys ALT_K 'U'\n", {"DŁUGOŚĆ TAŚMY=  1"}},
    };
    for (const bool on : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (on ? ", letters on" : ", letters off"));
            fresh_folder(on, c.flat_rate);
            if (c.person != nullptr) add_person(c.person);
            if (c.owner != nullptr)
                append("spolka", {{"DEL", "+"}, {"FIRMA", "  1"}, {"NAZ_IMIE", c.owner}, {"SPOSOB", "P"}});
            const ProgRun r = run(c.keys + "dump entry\n" + c.back + "keys ESC ESC ESC ESC ESC ESC ESC ESC ENTER\n");
            ASSERT_EQ(r.exit_code, 0) << r.err;
            const Dump& d = r.dump("entry");
            if (c.owner != nullptr) {
                EXPECT_TRUE(d.has(c.owner)) << d.text();
            }
            if (on) {
                for (const char* text : c.with_letters) EXPECT_TRUE(d.has(text)) << text << "\n" << d.text();
                continue;
            }
            EXPECT_EQ(lettered_rows(d, c.owner != nullptr ? c.owner : ""), "") << d.text();
        }
    }
}

// "E - Eksport do Programu Płatnika...", an employee's ZUA: the dialog of
// where the file goes and the report of what the parts of its name mean
// show their words as the letter option says (the company has its owner).
TEST_F(ScreensTest, TheExportToThePayersProgramShowsItsTextsAsTheLetterOptionSays) {
    const std::string to_dialog = kToCompany + "keys 'E'\nkeys '1'\nkeys '1'\nkeys ENTER\n";
    struct Case {
        const char* what;
        std::string keys;
        std::vector<const char*> with_letters;  // as shown with the option on
    };
    const Case cases[] = {
        {"dialog", to_dialog, {"Gdzie zapisywać pliki dla", "Programu Płatnika"}},
        {"report", to_dialog + "keys ENTER\n", {"Programem Płatnika", "oznaczają:", "-końcówka roku", "-nr miesiąca"}},
    };
    for (const bool on : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (on ? ", letters on" : ", letters off"));
            fresh_folder(on);
            append("spolka", {{"DEL", "+"}, {"FIRMA", "  1"}, {"NAZ_IMIE", "KOWALSKI JAN"}, {"PESEL", "80010112345"}});
            add_person("E");
            change("prac", row_where("prac", [](const dbf::Table&) { return true; }), {{"PESEL", "90010112345"}});
            const ProgRun r = run(c.keys + "dump shown\nkeys ESC ESC ESC ESC ESC ESC ESC ESC ENTER\n");
            ASSERT_EQ(r.exit_code, 0) << r.err;
            const Dump& d = r.dump("shown");
            if (on) {
                for (const char* text : c.with_letters) EXPECT_TRUE(d.has(text)) << text << "\n" << d.text();
            } else {
                EXPECT_EQ(lettered_rows(d), "") << d.text();
            }
        }
    }
}

// Words the program takes from its tables (a country's name, a catalogue
// entry's kind, the rest of a coded letter's word) go with the letter option
// on the lists and cards, while the user's data beside them (a description,
// an asset's name) is shown as stored either way.
TEST_F(ScreensTest, TheListsShowTheProgramsWordsAsTheLetterOptionSaysAndTheDataAsStored) {
    struct Case {
        const char* what;
        std::function<void(const std::string& key)> data;
        std::string keys;
        std::vector<const char*> with_letters;  // the program's words, as shown with the option on
        const char* stored;                     // the user's data, shown as stored either way
        std::string back = {};                  // the keys out to the main menu, before its own
    };
    const Case cases[] = {
        // "S - Środki trwałe...", "K - Kartoteka": an owned card.
        {"asset card",
         [&](const std::string& key) { add_asset_card(key, "HALA ŁÓDŹ", Decimal(1000)); },
         kToCompany + "keys 'S' 'K'\n",
         {"Własny"},
         "HALA ŁÓDŹ"},
        // "K - Katalogi firmy...", the descriptions: a sales entry.
        {"descriptions",
         [&](const std::string& key) {
             append("tresc", {{"DEL", "+"}, {"FIRMA", key}, {"TRESC", "SPRZEDAŻ USŁUG"}, {"RODZAJ", "S"}});
         },
         kToCompany + "keys HOME DOWN DOWN DOWN DOWN DOWN DOWN DOWN ENTER\nkeys HOME DOWN DOWN ENTER\n",
         {"│Sprzedaż  │"},
         "SPRZEDAŻ USŁUG"},
        // "F - Fakturowanie" of a company outside VAT: a bill paid by transfer.
        {"bills",
         [&](const std::string& key) {
             change("firma", 1, {{"VAT", "N"}});
             append("faktury", {{"DEL", "+"},
                                {"FIRMA", key},
                                {"REC_NO", 1},
                                {"MC", " 3"},
                                {"DZIEN", " 5"},
                                {"NUMER", 1},
                                {"NAZWA", "ŻÓŁW JAN"},
                                {"SPOSOB_P", 1},
                                {"TERMIN_Z", 7}});
         },
         kToMarch + "keys 'F'\nkeys ENTER ENTER\n",
         {"Nazwa towaru/usługi", "Ilość", "Wartość", "Płatne przelewem w ciągu 07 dni"},
         "ŻÓŁW JAN",
         "keys ESC\n"},
        // "N - Należności i zobowiązania...", the transfers: one printed on a bank's paying-in slip.
        {"transfers",
         [&](const std::string& key) {
             append("przelewy", {{"DEL", "+"},
                                 {"FIRMA", key},
                                 {"DATA", *Date::from_ymd(2024, 3, 5)},
                                 {"NAZWA_WIE", "ŻÓŁW SP"},
                                 {"KWOTA", Decimal(100)},
                                 {"DOKUMENT", "BANKOWY"}});
         },
         kToCompany + "keys HOME DOWN DOWN DOWN ENTER\nkeys HOME DOWN DOWN DOWN DOWN DOWN DOWN DOWN ENTER\n",
         {"*** drukowano BANKOWY DOWÓD WPŁATY"},
         "ŻÓŁW SP"},
        // The main menu's "P - Parametry programu...", "V", "U - Stawki VAT
        // w krajach UE": the rates the folder starts with, the bar on Bulgaria.
        {"EU rates",
         [](const std::string&) {},
         std::string(kDismissPrintAlert) + "keys ENTER 'P' 'V' 'U'\nkeys DOWN DOWN\n",
         {"Bułgaria"},
         nullptr},
        // "D - Deklaracje", "V - VIU-DO": the dialog, then its corrections.
        {"VIU-DO corrections",
         [&](const std::string& key) {
             append("viudokor", {{"FIRMA", key},
                                 {"KWARTAL", "1"},
                                 {"KRAJ", "HU"},
                                 {"ROKKOR", "2023"},
                                 {"KWARTKOR", "4"},
                                 {"KWOTA", Decimal(100)}});
         },
         kToMarch + "keys 'D' 'V'\nkeys ENTER ENTER ENTER ENTER\nkeys DOWN DOWN ENTER\n",
         {"HU - Węgry"},
         nullptr},
    };
    for (const bool on : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (on ? ", letters on" : ", letters off"));
            c.data(fresh_folder(on));
            const ProgRun r =
                run(c.keys + "dump shown\n" + c.back + "keys ESC ESC ESC ESC ESC ESC ESC ESC ESC ENTER\n");
            ASSERT_EQ(r.exit_code, 0) << r.err;
            const Dump& d = r.dump("shown");
            if (c.stored != nullptr) {
                EXPECT_TRUE(d.has(c.stored)) << d.text();
            }
            if (on) {
                for (const char* text : c.with_letters) EXPECT_TRUE(d.has(text)) << text << "\n" << d.text();
            } else {
                EXPECT_EQ(lettered_rows(d, c.stored != nullptr ? c.stored : ""), "") << d.text();
            }
        }
    }
}

// With the letter option off the payroll screens show the program's words
// plain and the user's data (a surname, a bank's name) as stored, letters
// and all.
TEST_F(ScreensTest, ThePayrollScreensShowTheirDataAsStoredWithTheLettersOff) {
    struct Case {
        const char* what;
        std::string keys;
        std::vector<const char*> shown;  // the program's words plain beside the data as stored
    };
    const Case cases[] = {
        {"persons", kToCompany + "keys 'C' 'P'\n", {"Imie", "Plec", " ŻÓŁĆ  ", "BANK ŚLĄSKI"}},
        {"pay card", kToCompany + "keys 'C' 'E' ENTER\n", {"1 - Styczen", " ŻÓŁĆ ANNA", "DO WYPLATY"}},
        {"salary transfers",
         kToCompany + "keys HOME ENTER '1' ENTER 'L' 'P'\n",
         {"LISTA PRZELEWOW WYPLAT", "│ŻÓŁĆ ANNA ", " Bank pracownika:BANK ŚLĄSKI"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_folder(false);
        add_person("E", "ŻÓŁĆ", "BANK ŚLĄSKI");
        const ProgRun r = run(c.keys + "dump shown\nkeys ESC ESC ESC ESC ESC ESC ESC ESC ENTER\n");
        ASSERT_EQ(r.exit_code, 0) << r.err;
        for (const char* text : c.shown)
            EXPECT_TRUE(r.dump("shown").has(text)) << text << "\n" << r.dump("shown").text();
    }
}

// The status line's weekday is one of the program's words: on a Friday
// the letter option off shows "Piatek" on every screen that carries the
// line (the main screen, the company menu back from a month, a printout's
// viewer, a form's preview), on shows "Piątek".
TEST_F(ScreensTest, TheStatusLineShowsTheWeekdayAsTheLetterOptionSays) {
    // The program's today, for this test alone (a failed check leaves early).
    struct Friday {
        Friday() { setenv("TVX_TEST_TODAY", "20240315", 1); }
        ~Friday() { unsetenv("TVX_TEST_TODAY"); }
    } friday;
    // An equipment item typed in, its register printed to the screen.
    const std::string to_viewer =
        std::string(kDismissPrintAlert) + "keys ENTER\nkeys HOME ENTER ENTER HOME DOWN DOWN DOWN DOWN DOWN ENTER\n" +
        "text 2024\ntext 3\nkeys ENTER\ntext 5\nkeys ENTER\ntext fv/1\nkeys ENTER\ntext biurko\nkeys ENTER\n" +
        "text 1000\nkeys ENTER\ntext 12\nkeys ENTER ENTER ENTER ESC\nkeys ENTER 'z' ENTER\n" +
        "keys 'z' 'z' 'z' 'z' 'z' 'z' 'z' 'z' 'z' 'z' 'z' 'z' 'z' 'z' 'z' 'z' 'z' 'z' 'z' 'z'\n";
    struct Case {
        const char* what;
        std::string keys;
        int row;           // where the status line stands
        std::string back;  // the keys out to the main menu, before its own
    };
    const Case cases[] = {
        {"main screen", std::string(kDismissPrintAlert) + "keys ENTER\n", 1},
        {"company menu", kToMarch + "keys ESC\n", 1},
        {"viewer", to_viewer, 0},
        // January's salary transfers, the person's order previewed.
        {"form preview", kToCompany + "keys HOME ENTER '1' ENTER 'L' 'P'\nkeys 'L' 'P' ENTER ENTER 'T' ENTER ENTER\n",
         0, "keys ESC ESC ESC\n"},
    };
    for (const bool on : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (on ? ", letters on" : ", letters off"));
            fresh_folder(on);
            add_person("E");
            const ProgRun r = run(c.keys + "dump status\n" + c.back + "keys ESC ESC ESC ESC ESC ESC ESC ESC ENTER\n");
            ASSERT_EQ(r.exit_code, 0) << r.err;
            const Dump& d = r.dump("status");
            EXPECT_EQ(d.row(c.row).rfind(on ? " * 2024-03-15 Piątek *" : " * 2024-03-15 Piatek *", 0), 0u) << d.text();
        }
    }
}

}  // namespace
}  // namespace tvx::prog::testing
