// The main program end to end: the real binary on the tests' screen.
#include "base/memfile.h"
#include "base/xbase.h"
#include "data/password_hash.h"
#include "data/settings.h"
#include "prog_fixture.h"

namespace tvx::prog::testing {
namespace {

// One expected menu. The path starts with "_" for the main menu and adds one letter per level, 'A'
// for the first item, so "_AED" is item 1, then item 5, then item 4. Row and col are the upper
// left corner of the frame, and prompts holds the items from top to bottom as they appear on the
// screen.
struct Menu {
    std::string path;
    int row, col;
    std::vector<std::string> prompts;
};

// Positions are listed rather than computed, because they follow no single rule. Item D of "_A" is
// on row 6 + 1 + 3 = 10 and the frame of "_AD" starts one row below it, on 11; item J is on row 16
// and "_AJ" starts on that same row, which puts its lower edge on 16 + 5 + 1 = 22. Adding or
// moving an item in a menu shifts the letters of the items after it, so the paths of their
// submenus must change too.
const std::vector<Menu>& menus() {
    static const std::vector<Menu> m = {
        {"_",
         4,
         1,
         {"F - Obsługa firmy...", "P - Parametry programu...", "D - Porządkowanie zbiorów...",
          "I - Informacja o programie", "K - Kopiowanie danych", "O - Odtwarzanie danych",
          "1 - Edytor tekstów (call ZADANIE1.BAT)", "2 - Program zewnęt.(call ZADANIE2.BAT)",
          "# - Instalacja nowej wersji Talvorex", "Z - Zakończenie pracy programu"}},
        {"_A",
         6,
         0,
         {"P - Prowadzenie księgi i rejestrów...", "Z - Zestawienie sum miesięcznych",
          "O - Obliczenie dochodu na koniec roku", "N - Należności i zobowiązania...", "C - Płace...",
          "W - Wyposażenie", "S - Środki trwałe...", "K - Katalogi firmy...", "E - Eksport do Programu Płatnika...",
          "F - Parametry firmy...", "D - eDeklaracje"}},
        {"_AD",
         11,
         1,
         {"A - Aktualizacja zapłat", "S - Stan zapłat", "F - Faktury z pozycjami wg kontrah.",
          "O - Obroty z kontrahentem (dla nazw)", "N - Obroty z kontrahentem (dla NIP)", "D - Raport do korekt (doch)",
          "V - Raport do korekt (VAT)", "P - Przelewy standardowe", "T - Przelewy podatkowe",
          "U - Parametry i ustawienia"}},
        {"_AE",
         12,
         2,
         {"P - Pracownicy", "E - Etaty", "4 - Etaty-dodatkowe dane do PIT-4R", "I - Inne wypłaty",
          "O - Ogólne parametry płacowe i ZUS", "Z - Parametry ZUS dla firmy", "K - Generowanie pliku PPK",
          "L - Parametry PPK"}},
        {"_AED",
         16,
         5,
         {"E - Ewidencja innych wypłat", "Z - Zestawienie innych wypłat", "U - Umowy            - wzorce",
          "R - Rachunek         - wzorce", "W - Wypłata          - wzorce"}},
        {"_AEG",
         18,
         4,
         {"U - Zgłoszenie uczestników PPK", "D - Deklaracje uczetników PPK", "Z - Zwolnienie pracownika"}},
        {"_AG", 14, 7, {"K - Kartoteki", "T - Tabele amortyzacji", "V - Korekty VAT"}},
        {"_AH",
         15,
         6,
         {"R - Rejestry VAT...", "K - Kontrahenci", "Z - Zdarzenia gospodarcze", "P - Pojazdy właścicieli",
          "F - Kasy fiskalne"}},
        {"_AHA", 17, 8, {"Z - Rejestry zakupów", "S - Rejestry sprzedaży"}},
        {"_AI",
         16,
         0,
         {"1 - ZUA  zgłoszenie do ubezpieczeń", "2 - ZCZA zgłoszenie członków rodziny",
          "3 - ZCNA zgłoszenie członków rodziny", "4 - ZPA  zgłoszenie płatnika (spolki)",
          "5 - ZFA  zgłoszenie płatnika (os.fiz.)"}},
        {"_AIA", 18, 11, {"1 - Pracownicy", "2 - Właściciele"}},
        {"_AIB", 19, 11, {"1 - Pracownicy", "2 - Właściciele"}},
        {"_AIC", 19, 11, {"1 - Pracownicy", "2 - Właściciele"}},
        {"_AIE", 18, 11, {"1 - Firma jednoosobowa", "2 - Właściciele"}},
        {"_AJ",
         16,
         1,
         {"W - Informacje o właścicielach firmy", "Z - Inne zródła przychodów", "F - Informacje o firmie",
          "P - Parametry ZUS i stawki na wypadk.", "I - Inne parametry..."}},
        {"_B",
         6,
         2,
         {"U - Urzędy Skarbowe", "O - Organy Rejestrowe", "T - Tabela podatku dochodowego",
          "S - Stawki podatku zryczałtowanego", "V - Tabela stawek VAT", "K - Stawki za 1km przebiegu pojazdu",
          "N - Korekty niezapłaconych faktur", "Z - Parametry płacowe i ZUS", "I - Inne parametry",
          "E - Parametry eDeklaracji", "P - Polskie znaki...", "M - Kolory: standardowe kolory",
          "D - Parametry drukarki", "R - Parametry księgowania", "L - Parametry usług on-line"}},
        {"_BB", 9, 4, {"O - Nazwy Organów Rejestrowych", "R - Nazwy Rejestrów"}},
        {"_BC", 10, 4, {"T - Tabela pdatku dochodowego", "U - Ulga dla klasy średniej"}},
        {"_BE", 12, 4, {"K - Krajowe stawki VAT", "U - Stawki VAT w krajach UE"}},
        {"_BH", 15, 4, {"P - Ogólne parametry ZUS", "T - Tabela stawek podatku...", "R - Stawki dla ryczałtowców"}},
        {"_BK", 18, 8, {"E - Ekran      CP852", "D - Drukarka   Wyłączone"}},
        {"_BM", 19, 2, {"P - Profile drukarek (druk tekstowy)", "R - Parametry druku graficznego"}},
        {"_C", 8, 6, {"I - Indeksowanie zbiorów", "K - Kasowanie obrotów roku", "@ - NOWY ROK 2025"}},
    };
    return m;
}

// Keys from the main menu to a path: each level's item by Home and Down.
std::string keys_to(const std::string& path) {
    std::string s;
    // Starts at 1 to skip the "_" of the main menu. HOME comes first on each level because a menu
    // may open with its bar elsewhere; the letter then gives the number of DOWN keys. "_BC"
    // becomes "keys HOME DOWN ENTER" and "keys HOME DOWN DOWN ENTER", and "_" alone gives an empty
    // script.
    for (size_t i = 1; i < path.size(); ++i) {
        s += "keys HOME";
        for (int d = 0; d < path[i] - 'A'; ++d) s += " DOWN";
        s += " ENTER\n";
        // Entering the company menu from the main menu accepts the company first.
        if (i == 1 && path[1] == 'A') s += "keys ENTER\n";
    }
    return s;
}

// One script line with n ESC keys, so escapes(2) is "keys ESC ESC".
std::string escapes(size_t n) {
    std::string s = "keys";
    for (size_t i = 0; i < n; ++i) s += " ESC";
    return s + "\n";
}

// Width in characters, not bytes: "2 - Właściciele" is 15 characters but 17 bytes in UTF-8, and a
// byte count would put the expected right edge of the frame too far out.
int width_of(const std::string& s) { return static_cast<int>(utf8::length(s)); }

// Checks the frame by two opposite corners and then each item row. The inside is the longest
// prompt plus a space on each side. For "_AIA" at row 18, column 11, the longest prompt has 15
// characters, so the width is 17 and the lower right corner is expected at row 18 + 2 + 1 = 21,
// column 11 + 17 + 1 = 29.
void expect_menu(const Dump& d, const Menu& m) {
    int longest = 0;
    for (const auto& p : m.prompts) longest = std::max(longest, width_of(p));
    const int width = longest + 2;
    const int n = static_cast<int>(m.prompts.size());
    EXPECT_EQ(d.at(m.row, m.col, 1), "┌") << m.path << "\n" << d.text();
    EXPECT_EQ(d.at(m.row + n + 1, m.col + width + 1, 1), "┘") << m.path << "\n" << d.text();
    // Compares the full inner width, padding included, so leftovers of another screen behind a
    // short prompt fail as well as a wrong prompt.
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(d.at(m.row + 1 + i, m.col + 1, width), " " + PADR(m.prompts[static_cast<size_t>(i)], longest) + " ")
            << m.path << " item " << i + 1 << "\n"
            << d.text();
}

TEST_F(ProgTest, WithoutTheStartMarkerOnlyTheMessageAndNothingWritten) {
    make_folder();
    fs::remove(file("start"));
    std::vector<std::string> before;
    for (const auto& e : fs::directory_iterator(dir())) before.push_back(e.path().filename().string());
    const ProgRun r = run("");
    EXPECT_EQ(r.exit_code, 0);
    // The script asks for no dump; "exit" is the screen as the run left it. The 32 counts bytes:
    // the message has 31 characters and its "ł" takes two bytes.
    EXPECT_EQ(r.dump("exit").row(24).substr(0, 32), "wywołanie programu - RIZUZI.BAT");
    std::vector<std::string> after;
    for (const auto& e : fs::directory_iterator(dir())) after.push_back(e.path().filename().string());
    // A directory iterator gives names in no fixed order, so both lists are sorted before they are
    // compared. The comparison covers names, not contents.
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(before, after);
}

// "--help" of every program prints its usage and ends, without a display
// and without touching the folder it is started in.
TEST_F(ProgTest, EveryProgramPrintsItsUsageWithoutADisplay) {
    make_folder();
    const struct {
        const char* program;
        const char* first_line;
    } programs[] = {{"main/prog/prog", "Użycie: prog [//GTWVT]"},
                    {"bin/rizuzi", "Użycie: rizuzi [folder]"},
                    {"bin/netcheck", "Użycie: netcheck [--tekst]"},
                    {"main/prog/qxjpk", "Użycie: qxjpk [plik]"}};
    for (const auto& p : programs) {
        // Kept under root() and not in the data folder, so that the output file itself does not
        // change the folder the programs are started in.
        const fs::path out = root() / "usage.txt";
        // Taking the three variables out of the environment leaves the program no display to open,
        // even when the tests run on a desktop. Standard error goes to the same file, so a failed
        // start shows its reason in the test message.
        const std::string command = "cd '" + dir().string() +
                                    "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" + TVX_BINARY_DIR +
                                    "/" + p.program + "' --help >'" + out.string() + "' 2>&1";
        // std::system returns a wait status and not the exit code, so it has to be taken apart:
        // first that the process ended by itself, then that its code was 0.
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << p.program << ": " << read_file(out).value_or("");
        // rfind with position 0 can match only at the very beginning, which makes it a "starts
        // with" test; the lines after the first are free to change.
        EXPECT_EQ(read_file(out).value_or("").rfind(p.first_line, 0), 0u)
            << p.program << ": " << read_file(out).value_or("");
        // A normal start uses up the "start" marker, so finding it still there shows that the
        // program stopped at its usage text.
        EXPECT_TRUE(exists("start")) << p.program;
    }
}

// Without the print system one alert, with its "OK", comes before the
// splash, and the program goes on to its menu; the first printer profile
// finds no system printer to take.
TEST_F(ProgTest, WithoutThePrintSystemOneAlertAndTheProgramGoesOn) {
    make_folder();
    // Written out without kDismissPrintAlert, since the alert is what is tested here. The first
    // ENTER closes it, the second leaves the splash, and ESC ENTER quits from the main menu.
    const ProgRun r = run("dump alert\nkeys ENTER\ndump splash\nkeys ENTER\ndump menu\nkeys ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Dump& alert = r.dump("alert");
    EXPECT_TRUE(alert.has("Nie udało się załadować biblioteki libwinprint.dll. Sprawdź poprawność")) << alert.text();
    EXPECT_TRUE(alert.has(" instalacji. ")) << alert.text();
    EXPECT_TRUE(alert.has("Sterownik wydruku WIN został wyłączony.")) << alert.text();
    EXPECT_TRUE(alert.has("[ OK ]")) << alert.text();
    EXPECT_FALSE(alert.has("Zamknij")) << alert.text();
    EXPECT_FALSE(alert.has("ver.24.0")) << "the alert comes before the splash";
    const Dump& splash = r.dump("splash");
    EXPECT_TRUE(splash.has("ver.24.0")) << splash.text();
    EXPECT_FALSE(splash.has("libwinprint.dll")) << "one alert only\n" << splash.text();
    EXPECT_TRUE(r.dump("menu").has("Z - Zakończenie pracy programu")) << r.dump("menu").text();
    // One profile with an empty printer name: the profile is there although no printer could be
    // filled in.
    EXPECT_EQ(profile_printers(), std::vector<std::string>{""});
}

TEST_F(ProgTest, WalksIntoEverySubmenuAndBackThenQuits) {
    // The argument false gives a folder whose indexes are still to be built, so this run also
    // passes through the rebuild before it reaches the splash.
    make_folder(false);
    add_company("ALFA");
    std::string script = std::string("limit 20\n") + kDismissPrintAlert + "keys ENTER\ndump _\n";
    for (const auto& m : menus()) {
        if (m.path == "_") continue;
        // Each trip starts and ends in the main menu, as keys_to counts from there. "_AED" goes
        // three levels in, is dumped, takes 4 - 1 = 3 ESC keys back and is dumped again as
        // "back_AED". One ESC too few or too many would put the following menus on wrong screens.
        script += keys_to(m.path) + "dump " + m.path + "\n" + escapes(m.path.size() - 1) + "dump back" + m.path + "\n";
    }
    script += "keys ESC\ndump quit\nkeys ENTER\n";
    const ProgRun r = run(script);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(exists("start"));
    EXPECT_FALSE(exists("install.mem"));
    EXPECT_TRUE(exists("oper.cdx")) << "a fresh folder gets its indexes before the splash";
    for (const auto& m : menus()) expect_menu(r.dump(m.path), m);
    // Back from three levels down, the bar stands on the company item.
    const Dump& back = r.dump("back_AED");
    // The main menu's frame starts at row 4, column 1, so its first item is on row 5 and its
    // inside begins at column 2.
    EXPECT_EQ(back.cursor_row, 5);
    EXPECT_EQ(back.cursor_col, 2);
    EXPECT_TRUE(r.dump("_").has("Rok ewidencyjny: 2024"));
    // Esc in the main menu moves the bar to the quit item; Enter quits.
    EXPECT_EQ(r.dump("quit").cursor_row, 14);
    // Must stop the test here when there are fewer tones, because end() - 11 would then point
    // before the beginning of the vector.
    ASSERT_GE(r.tones.size(), 11u);
    std::vector<std::pair<int, int>> tune(r.tones.end() - 11, r.tones.end());
    // The closing tune is the last 11 tones, whatever was played before them. The first number of
    // each pair falls by 20 from 600 to 600 - 20 * 10 = 400.
    for (int i = 0; i < 11; ++i) EXPECT_EQ(tune[static_cast<size_t>(i)].first, 600 - 20 * i);
}

// A folder with no tables at all, or lacking one, gets them at start and
// the program goes on to its menu; a folder without report templates gets
// them too.
TEST_F(ProgTest, AFolderWithoutTablesGetsThemAndStarts) {
    const fs::path templates = fs::path(TVX_SOURCE_DIR) / "frf";
    // Two rounds in the same folder, emptied at the start of each: first with nothing in it, then
    // with a full set of tables but for one, and a template folder of its own with two files.
    for (const bool some : {false, true}) {
        SCOPED_TRACE(some ? "one table missing" : "empty folder");
        for (const auto& e : fs::directory_iterator(dir())) fs::remove_all(e.path());
        if (some) {
            make_folder();
            fs::remove(file("amort.dbf"));
            // The folder name is in capitals on purpose: the start has to recognise it as the
            // template folder and not lay a second one named "frf" beside it.
            fs::create_directories(file("FRF"));
            write("FRF/wykzuswl.frf", "<edited/>");
            write("FRF/ewid.frf", "");  // left empty by a copy that broke off
        }
        // Needed in both rounds, since without this marker the program shows its message and ends
        // before it creates anything.
        write("start", "");
        const ProgRun r = run(std::string(kDismissPrintAlert) + "keys ENTER\ndump menu\nkeys ESC ENTER\n");
        ASSERT_EQ(r.exit_code, 0) << r.err;
        // Without the letter file the letters are shown plain.
        const Dump& menu = r.dump("menu");
        // The text stops before the "ń" of "Zakończenie", which looks different when letters are
        // shown plain.
        EXPECT_TRUE(menu.has("Z - Zako")) << menu.text();
        EXPECT_FALSE(menu.has("Brak zbioru")) << menu.text();
        for (const char* table : {"amort.dbf", "firma.dbf", "oper.dbf", "suma_mc.dbf"})
            EXPECT_TRUE(exists(table)) << table;
        EXPECT_TRUE(exists("oper.cdx"));
        // A folder with templates of its own gets the others, and one left
        // empty, at their printouts.
        const std::string frf = some ? "FRF/" : "frf/";
        // A template edited by the user must survive the start; only the folder that had none
        // receives the copy from the source tree.
        EXPECT_EQ(read(frf + "wykzuswl.frf"), some ? "<edited/>" : *read_file(templates / "wykzuswl.frf"));
        EXPECT_EQ(read(frf + "ewid.frf"), some ? "" : *read_file(templates / "ewid.frf"));
        // In the first round each template of the source tree must have arrived. In the second the
        // start adds nothing, so just the two files written above may exist, and one extra file is
        // a failure too.
        for (const auto& e : fs::directory_iterator(templates))
            EXPECT_EQ(exists(frf + e.path().filename().string()),
                      !some || e.path().filename() == "wykzuswl.frf" || e.path().filename() == "ewid.frf")
                << e.path();
        EXPECT_FALSE(exists("frf") && exists("FRF")) << "one folder of templates";
    }
    // The installer's helper lays them as well.
    const fs::path made = root() / "nowy rok";
    ASSERT_EQ(std::system(("'" TVX_BINARY_DIR "/main/prog/tvx_mkdata' '" + made.string() + "'").c_str()), 0);
    EXPECT_TRUE(fs::exists(made / "firma.dbf"));
    EXPECT_EQ(*read_file(made / "frf" / "wykzuswl.frf"), *read_file(templates / "wykzuswl.frf"));
}

// The items answered by the online library open its windows, drawn with
// the program's own screens, so none of them ends without a word.
TEST_F(ProgTest, OnlineItemsOpenTheLibrarysWindows) {
    make_folder();
    // Letters pick an item by the first character of its prompt: 'P' 'L' opens the on-line
    // parameters, '#' 'P' and '#' 'I' the two update items. The ENTER after "download" closes its
    // notice and the ESC after "install" leaves the file choice, so that the next keys reach the
    // main menu again.
    const ProgRun r = run(std::string(kDismissPrintAlert) +
                          "keys ENTER\nkeys 'P' 'L'\ndump settings\nkeys ESC ESC\n"
                          "keys '#' 'P'\ndump download\nkeys ENTER\nkeys '#' 'I'\ndump install\nkeys ESC\n"
                          "keys ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Dump& settings = r.dump("settings");
    for (const char* text : {"Parametry usług on-line", "Sprawdź dostępność aktualizacji przy uruchomieniu programu",
                             "Login:", "Hasło:", "F2 - Testuj połączenie", "F3 - Resetowanie hasła",
                             "Aktualizuj dane strasze niż", "Program ID:", "Serwer testowy SaldeoSMART:"})
        EXPECT_TRUE(settings.has(text)) << text << "\n" << settings.text();
    EXPECT_TRUE(r.dump("download").has("Proszę wprowadzić nazwę użytkownika i hasło w konfiguracji usług on-line"))
        << r.dump("download").text();
    EXPECT_TRUE(r.dump("install").has("Wskarz plik aktualizacji...")) << r.dump("install").text();
    // The file choice was left with ESC, so no installation may have been prepared; this file
    // would act as a marker at the next start.
    EXPECT_FALSE(exists("instart.bat"));
}

// The start password "TAJNE" in the folder's settings.
void set_start_password(const fs::path& dir) {
    VarStore store;
    // The startup values go in first, so param.mem is saved as a full set of settings with the
    // password added and not as a file holding the password alone.
    data::settings_set_startup_values(store);
    ASSERT_TRUE(data::start_password_set(store, "TAJNE").ok());
    ASSERT_TRUE(data::settings_save(store, dir, "param.mem").ok());
}

TEST_F(ProgTest, AWrongPasswordIsRefusedAndAskedAgain) {
    make_folder();
    // An ASSERT inside a helper function returns from the helper only. This wrapper ends the test
    // as well, which would otherwise run on without a password set.
    ASSERT_NO_FATAL_FAILURE(set_start_password(dir()));
    EXPECT_EQ(read("param.mem").find("TAJNE"), std::string::npos) << "the password is kept as a hash only";
    // The refusal is dumped at once and the prompt again after a pause, because the message gives
    // way to the prompt without a key. The password was set as "TAJNE" and is typed as "tajne", so
    // it has to be accepted in small letters. The ENTER after it leads straight to the menu.
    const ProgRun r = run(std::string(kDismissPrintAlert) +
                          "pause 500\ndump prompt\ntext ZLE\nkeys ENTER\ndump wrong\npause 1000\ndump again\n"
                          "text tajne\nkeys ENTER\ndump menu\nkeys ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("prompt").row(24).find(" (Proszę podać hasło) ") != std::string::npos)
        << r.dump("prompt").text();
    EXPECT_TRUE(r.dump("wrong").row(24).find(" Nieprawidłowe hasło ") != std::string::npos) << r.dump("wrong").text();
    EXPECT_TRUE(r.dump("again").row(24).find("(Proszę podać hasło)") != std::string::npos) << r.dump("again").text();
    EXPECT_TRUE(r.dump("menu").has("Zakończenie pracy programu"));
}

TEST_F(ProgTest, EscAtThePasswordEndsTheProgram) {
    make_folder();
    ASSERT_NO_FATAL_FAILURE(set_start_password(dir()));
    const ProgRun r = run(std::string(kDismissPrintAlert) + "keys ESC\n");
    EXPECT_EQ(r.exit_code, 0);
    // The last screen has no quit item, which shows that the program ended before its menu was
    // drawn.
    EXPECT_FALSE(r.dump("exit").has("Zakończenie pracy programu"));
}

// A library loaded at its first call that cannot be had, here the online
// library's libcrypto (a broken file where the loader looks first): the
// error dialog on the screen names it and the package to install instead
// of the process ending in the middle of the screen; "Zakończ" ends with
// the report.
TEST_F(ProgTest, AMissingLibraryIsNamedOnTheScreenWithWhatToInstall) {
    make_folder();
    const fs::path libs = root() / "lib";
    fs::create_directories(libs);
    // Creates an empty file under the exact name the loader asks for. The loader finds it first
    // but cannot load it, which stands for a library that cannot be had without touching the
    // system's own copy.
    std::ofstream(libs / "libcrypto.so.3") << "";
    libraries_first_from(libs);
    // The online library loads while the program first waits for a key.
    const ProgRun r = run("pause 1000\ndump missing\nkeys ENTER\n");
    EXPECT_EQ(r.exit_code, 1) << r.err;
    const Dump& d = r.dump("missing");
    EXPECT_TRUE(d.has("Nie udało się załadować biblioteki libcrypto.so.3")) << d.text();
    EXPECT_TRUE(d.has("Zainstaluj")) << d.text();
    EXPECT_TRUE(d.has("[ Zakończ ]") && d.has("[ Ponów ]")) << d.text();
    const std::string log = read("blad.txt");
    EXPECT_NE(log.find("libcrypto.so.3"), std::string::npos) << log;
    EXPECT_NE(r.err.find("libcrypto.so.3"), std::string::npos) << r.err;
}

// A damaged table stops the rebuild of a fresh folder: the error dialog,
// retry, the report twice to the mail client, then the end.
TEST_F(ProgTest, ARunTimeErrorShowsTheDialogWritesTheReportAndEndsWithOne) {
    // The rebuild has to be pending, since it is what opens the damaged firma.dbf below before the
    // program gets to its splash.
    make_folder(false);
    write("firma.dbf", "to nie jest tabela");
    // The dialog has the buttons "Zakończ", "Ponów" and "Zgłoś błąd", and the bar starts on the
    // first each time it is shown. RIGHT ENTER is therefore a retry and RIGHT RIGHT ENTER the
    // report; ESC leaves the report and 't' agrees to mail it. The last ENTER ends the program.
    const ProgRun r = run(std::string(kDismissPrintAlert) +
                          "dump dialog\nkeys RIGHT ENTER\ndump retried\n"
                          "keys RIGHT RIGHT ENTER\ndump report\nkeys ESC 't'\n"
                          "keys RIGHT RIGHT ENTER ESC 't'\n"
                          "dump last\nkeys ENTER\n");
    EXPECT_EQ(r.exit_code, 1) << r.err;
    const Dump& d = r.dump("dialog");
    EXPECT_TRUE(d.has("Error DBFCDX/")) << d.text();
    EXPECT_TRUE(d.has("[ Zakończ ]") && d.has("[ Ponów ]") && d.has("[ Zgłoś błąd ]")) << d.text();
    EXPECT_FALSE(d.has("Domyślnie"));
    EXPECT_TRUE(r.dump("retried").has("[ Ponów ]")) << "a retry that fails again asks again";
    EXPECT_TRUE(r.dump("report").has("Wersja: 24.0")) << "the report is shown before it is mailed";
    EXPECT_TRUE(r.dump("last").has("[ Zakończ ]"));
    const std::string log = read("blad.txt");
    EXPECT_EQ(log.rfind("Wersja: 24.0", 0), 0u) << log;
    // The report has to name the routines that were running, the index rebuild and its caller, so
    // that the place of the error can be found from the file alone.
    EXPECT_NE(log.find("Called from INDEKS("), std::string::npos) << log;
    EXPECT_NE(log.find("Called from MAIN("), std::string::npos);
    EXPECT_NE(log.find(std::string(80, '@')), std::string::npos);
    const std::string html = read("ekran.htm");
    EXPECT_EQ(html.rfind("<html><head><meta charset=\"UTF-8\"><title>Ekran programu Talvorex</title>", 0), 0u);
    EXPECT_NE(r.err.find("Error DBFCDX/"), std::string::npos);
    // Two reports handed to the mail client, each after being shown.
    size_t mails = 0;
    // Counts the mails by their subject line; each search starts one byte after the last hit, so
    // the same one is not found twice.
    for (size_t p = r.mail.find("Subject: Raport bledu programu Talvorex"); p != std::string::npos;
         p = r.mail.find("Subject: Raport bledu programu Talvorex", p + 1))
        ++mails;
    EXPECT_EQ(mails, 2u);
    EXPECT_TRUE(exists("install.mem")) << "the interrupted rebuild runs again at the next start";
}

// The error report is saved through the program's own save dialog (271 is
// Shift+Tab): Esc writes nothing, a name typed gets ".txt" and lands in the
// folder chosen.
TEST_F(ProgTest, TheErrorReportIsSavedThroughTheSaveDialog) {
    make_folder(false);
    write("firma.dbf", "to nie jest tabela");
    // Before "frf", the report templates the start lays there.
    fs::create_directories(file("Archiwum"));
    // 'z' opens the save dialog from the report. Two Shift+Tab go from the name back to the folder
    // list, DOWN ENTER enters "Archiwum", and two TAB return to the name. After saving, ENTER
    // closes the message, ESC leaves the report, 'n' declines the mail and ENTER ends the program.
    const ProgRun r = run(std::string(kDismissPrintAlert) +
                          "keys RIGHT RIGHT ENTER 'z'\ndump dialog\nkeys ESC\ndump cancelled\n"
                          "keys 'z' 271 271 DOWN ENTER TAB TAB\ntext błąd startu\nkeys ENTER\ndump saved\n"
                          "keys ENTER ESC 'n' ENTER\n");
    EXPECT_EQ(r.exit_code, 1) << r.err;
    const Dump& d = r.dump("dialog");
    EXPECT_TRUE(d.has("Zapisz jako...")) << d.text();
    EXPECT_TRUE(d.has("Plik tekstowy (*.txt)")) << d.text();
    EXPECT_TRUE(d.has("Archiwum")) << d.text();
    EXPECT_TRUE(r.dump("cancelled").has("Wersja: 24.0")) << "Esc returns to the report";
    EXPECT_TRUE(r.dump("saved").has("Zapisano plik")) << r.dump("saved").text();
    const std::string saved = read("Archiwum/błąd startu.txt");
    EXPECT_EQ(saved.rfind("Wersja: 24.0", 0), 0u) << saved;
    size_t txt = 0;
    // Adds 1 for each file ending in ".txt", subfolders included, so a file saved in the wrong
    // place would be counted as well.
    for (const auto& e : fs::recursive_directory_iterator(dir())) txt += e.path().extension() == ".txt";
    EXPECT_EQ(txt, 2u) << "the report and blad.txt, nothing from the cancelled dialog";
}

// Links planted in the data folder under the names of the error files lead
// nowhere: the report and the screen picture stay in the folder.
TEST_F(ProgTest, ErrorFilesDoNotFollowALinkPlantedUnderTheirNames) {
    make_folder(false);
    write("firma.dbf", "to nie jest tabela");
    // Both targets are outside the data folder and hold a known word, so a write that went through
    // a link would show as changed contents.
    const fs::path log_target = root() / "cudzy_log.txt", picture_target = root() / "cudzy_ekran.txt";
    {
        std::ofstream(log_target) << "cudzy";
        std::ofstream(picture_target) << "cudzy";
    }
    fs::create_symlink(log_target, file("blad.txt"));
    fs::create_symlink(picture_target, file("ekran.htm"));
    const ProgRun r = run(std::string(kDismissPrintAlert) + "dump dialog\nkeys ENTER\n");
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_TRUE(r.dump("dialog").has("[ Zakończ ]")) << r.dump("dialog").text();
    // Reads a file by its full path and in binary, so the comparison is exact to the byte.
    auto bytes = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(bytes(log_target), "cudzy");
    EXPECT_EQ(bytes(picture_target), "cudzy");
    // The link must have been replaced by a regular file with the picture in it; unchanged targets
    // alone would also be seen if nothing had been written.
    EXPECT_FALSE(fs::is_symlink(file("ekran.htm")));
    EXPECT_EQ(read("ekran.htm").rfind("<html>", 0), 0u);
}

// --- hand-over jobs -------------------------------------------------------------------

Value mem_value(const fs::path& file, const std::string& name) {
    // An unreadable file and a name that is not in it both give an empty Value, so the caller
    // cannot tell them apart. Names are compared exactly and the first match is taken.
    auto vars = read_mem_file(file);
    if (!vars) return {};
    for (const auto& [n, v] : *vars)
        if (n == name) return v;
    return {};
}

TEST_F(ProgTest, BackupFirstPhaseWritesItsMarkersAndEnds) {
    make_folder();
    const fs::path backups = root() / "kopie";
    fs::create_directories(backups);
    // CTRL_Y clears the folder offered in the field, so that the typed path does not mix with it.
    // No quit keys follow: after writing its markers the program must end by itself, with code 0,
    // to hand over the job.
    const ProgRun r = run(std::string(kDismissPrintAlert) +
                          "keys ENTER\nkeys 'K'\ndump folder\nkeys CTRL_Y\n"
                          "text " +
                          backups.string() + "\nkeys ENTER\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("folder").has("Podaj folder do zapisu kopii")) << r.dump("folder").text();
    EXPECT_EQ(mem_value(file("arch.mem"), "NAPED").number(), Decimal(2));
    EXPECT_TRUE(exists("scr.mem"));
    // Trimmed before comparing because the path is kept padded with spaces to a fixed width, as
    // the next test writes it.
    EXPECT_EQ(ALLTRIM(mem_value(file("archpath.mem"), "SCIEZ_AR").text()), backups.string());
}

TEST_F(ProgTest, BackupSecondPhaseCopiesTheArchiveAndKeepsAnEarlierCopy) {
    make_folder();
    const fs::path backups = root() / "kopie";
    fs::create_directories(backups);
    // These two files and kopia.arc stand for what the first phase and the archiving between the
    // two starts leave behind, so the second phase is tested without running either.
    ASSERT_TRUE(write_mem_file(file("archpath.mem"), {{"SCIEZ_AR", Value(PADR(backups.string(), 100))}}).ok());
    ASSERT_TRUE(write_mem_file(file("arch.mem"), {{"NAPED", Value(2)}}).ok());
    write("kopia.arc", "archiwum");
    // The first ENTER answers the closing message of the copy. There is no key for a splash, as
    // this marker skips it.
    const ProgRun r = run(std::string(kDismissPrintAlert) + "dump done\nkeys ENTER\nkeys ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("done").row(24).find("- kopiowanie zakończone -") != std::string::npos) << r.dump("done").text();
    EXPECT_TRUE(r.tones.empty() || r.tones.front().first != 510) << "no splash with a marker";
    EXPECT_FALSE(exists("arch.mem"));
    EXPECT_FALSE(exists("kopia.arc"));
    // The archive is kept in the data folder under a second name after it has been copied, while
    // kopia.arc itself is gone and cannot be copied again by a later start.
    EXPECT_EQ(read("kopia.kpr"), "archiwum");
    std::vector<fs::path> copies;
    for (const auto& e : fs::directory_iterator(backups)) copies.push_back(e.path());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].extension(), ".z01");
    EXPECT_EQ(copies[0].filename().string().substr(0, 3), "240");
}

TEST_F(ProgTest, BackupSecondPhaseWithoutTheArchiveSaysSo) {
    make_folder();
    ASSERT_TRUE(write_mem_file(file("arch.mem"), {{"NAPED", Value(2)}}).ok());
    const ProgRun r = run(std::string(kDismissPrintAlert) + "dump missing\nkeys ENTER\nkeys ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("missing").has("BŁĄD !!!!! Nie znaleziono zbioru")) << r.dump("missing").text();
    // The marker goes even though the copy failed; otherwise each following start would come back
    // to the same error. The ESC ENTER of the script shows that the menu was reached after the
    // message.
    EXPECT_FALSE(exists("arch.mem"));
}

TEST_F(ProgTest, OutsideTaskWritesItsMarkerAndTheNextStartFinishesIt) {
    make_folder();
    ProgRun first = run(std::string(kDismissPrintAlert) + "keys ENTER\nkeys '1'\n");
    ASSERT_EQ(first.exit_code, 0) << first.err;
    EXPECT_EQ(mem_value(file("zadanie1.mem"), "ZADANIE1").text(), "WSADOWE1");
    EXPECT_TRUE(exists("scr.mem"));
    // The first run has used up the start marker, so it must be written again or the second run
    // would end with the message about the way to start the program.
    write("start", "");
    const ProgRun second = run(std::string(kDismissPrintAlert) + "keys ENTER\ndump menu\nkeys ESC ENTER\n");
    ASSERT_EQ(second.exit_code, 0) << second.err;
    // Item "1" is the seventh of the main menu: 4 + 1 + 6 = 11.
    EXPECT_EQ(second.dump("menu").cursor_row, 11) << "the bar stands on the interrupted item";
    EXPECT_FALSE(exists("zadanie1.mem"));
    EXPECT_FALSE(exists("scr.mem"));
}

// "zadanie2.mem" leaves the splash in place (its key first); "odtw.mem"
// and "instart.bat" skip it.
TEST_F(ProgTest, EachMarkerSelectsItsItem) {
    struct Case {
        const char* marker;
        const char* script;
        int row;
        bool deleted;
    };
    // The rows follow from the main menu's frame on row 4: "O" is the sixth item, 4 + 1 + 5 = 10,
    // "2" the eighth on 12, and "#" the ninth on 13. Only odtw.mem shows a notice that needs a key
    // of its own before the menu.
    for (const Case c : {Case{"odtw.mem", "dump notice\nkeys ENTER\ndump menu\nkeys ESC ENTER\n", 10, true},
                         Case{"zadanie2.mem", "keys ENTER\ndump menu\nkeys ESC ENTER\n", 12, true},
                         Case{"instart.bat", "dump menu\nkeys ESC ENTER\n", 13, true}}) {
        make_folder();
        write(c.marker, "");
        const ProgRun r = run(kDismissPrintAlert + std::string(c.script));
        ASSERT_EQ(r.exit_code, 0) << c.marker << r.err;
        EXPECT_EQ(r.dump("menu").cursor_row, c.row) << c.marker << "\n" << r.dump("menu").text();
        EXPECT_EQ(exists(c.marker), !c.deleted) << c.marker;
        // The form with an error code does not throw. It clears a marker that a failed case left
        // behind, so that it does not select the item in the next round.
        std::error_code ec;
        fs::remove(file(c.marker), ec);
    }
}

TEST_F(ProgTest, AMarkerThatCannotBeDeletedIsReportedAndNotRunAgain) {
    make_folder();
    // A folder with something in it takes the marker's name: it is found like a file, but a plain
    // delete fails on it, also for a user with full rights.
    fs::create_directories(file("zadanie2.mem") / "x");
    const ProgRun r =
        run(std::string(kDismissPrintAlert) + "keys ENTER\ndump notice\nkeys ENTER\ndump menu\nkeys ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("notice").has("Nie można usunąć pliku zadanie2.mem")) << r.dump("notice").text();
    EXPECT_TRUE(r.dump("menu").has("Zakończenie pracy programu"));
    EXPECT_FALSE(r.dump("menu").has("Nie można usunąć")) << "acted on once a run";
}

}  // namespace
}  // namespace tvx::prog::testing
