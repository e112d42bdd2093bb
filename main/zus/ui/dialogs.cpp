// The export settings and dialog, the report after writing and the lists.
#include "zus/ui/dialogs.h"

#include "base/vars.h"
#include "base/xbase.h"
#include "data/settings.h"
#include "data/settings_vars.h"
#include "screen/get.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/list_browser.h"
#include "shell/menu.h"
#include "shell/messages.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"

namespace tvx::zus::ui {

using namespace screen;

namespace {

// Lets the user see and change where export files go and in which format, explains a finished
// file's name, and offers a general list to pick from. The folder and the version live in the
// shared variables PARAZ_CEL and PARAZ_WER; the dialog changes them in memory and then writes them
// to param_zu.mem. The screens read them back through the two small getters, so a change shows at
// the next redraw. Each screen saves the region it covers in a guard object that lasts until the
// function returns.
const char* kNoFolder = "Brak podanego katalogu z danymi do Platnika. Podaj inny";

// A failed write is only reported: the caller goes on, and the changed settings stay in force in
// memory.
void save_settings() {
    if (Status st = data::settings_save(VarStore::global(), shell::data_folder(), "param_zu.mem"); !st.ok())
        shell::KOMUN(st.error().message);
}

}  // namespace

// Only the value 2 selects 5.4; anything else, an unset 0 included, means 1.3.
Version export_version() { return data::PARAZ_WER.get_int() == 2 ? Version::Kedu54 : Version::Kedu13; }

std::string export_folder_setting() { return export_folder(data::PARAZ_CEL.get()); }

// The call that creates the settings file returns true without looking at the folder. ZUS_ZGLO
// tests the folder itself before it returns 1, so a bad one is still caught there.
bool PARAM_ZU() {
    if (!data::settings_file_present(shell::data_folder(), "param_zu.mem")) {
        save_settings();
        return true;
    }
    if (!export_folder_ok(export_folder_setting())) {
        shell::KOMUN(kNoFolder);
        return false;
    }
    return true;
}

int ZUS_ZGLO() {
    Screen& s = current();
    shell::ScopedRegion under(7, 20, 18, 61);
    shell::ScopedColour colour(shell::COLDLG());
    int choice = 1;
    int result = 0;
    for (;;) {
        // Drawn afresh on each pass, so a folder or version just changed below appears when the
        // loop comes round.
        s.clear(7, 20, 18, 60);
        s.box(7, 20, 18, 60, kBoxDouble);
        shell::say(8, 22, PADC("Gdzie zapisywać pliki dla", 37));
        shell::say(9, 22, PADC("Programu Płatnika", 37));
        shell::say(11, 22, " dysk:\\katalog\\");
        s.say(12, 23, LEFT(ALLTRIM(data::PARAZ_CEL.get()), 33));
        s.say(13, 22, std::string(" Format pliku:") + (export_version() == Version::Kedu54 ? " 5.4" : " 1.3"));
        // The last choice is passed back in as the starting one, so after a change of settings the
        // highlight is still on the second entry.
        choice = shell::MENU(
            {{15, 22, "          TWORZENIE PLIKU            "}, {16, 22, "     ZMIANA PARAMETRÓW EKSPORTU      "}},
            choice);
        if (choice == 0) break;
        if (choice == 1) {
            // Tested at the moment of use, since the folder may have gone since it was set. A
            // failure closes the dialog with 0, so no file is written.
            if (!export_folder_ok(export_folder_setting())) {
                shell::KOMUN(kNoFolder);
                break;
            }
            result = 1;
            break;
        }
        // The change: the folder and the version, until confirmed with Enter.
        const std::string before = data::PARAZ_CEL.get();
        // The way out is the break after saving. Esc, a key other than Enter, a missing folder or
        // a version menu left without a choice all start the prompt again.
        for (;;) {
            // Editing works on a copy made anew on each pass, so rejected typing is dropped and
            // the setting stays untouched. The field holds 60 characters but shows 33 at a time,
            // the same width the dialog prints.
            Value folder = PADR(ALLTRIM(data::PARAZ_CEL.get()), 60);
            GetList gets;
            gets.add(12, 23, folder, "@S33");
            const ReadResult r = screen::read(gets);
            if (r.escaped || r.last_key != K_ENTER) continue;
            std::string typed = ALLTRIM(folder.text());
            // Must come before the slash test, because back() may not be called on an empty
            // string. Nothing typed becomes "./", and "/data/zus" becomes "/data/zus/".
            if (typed.empty()) typed = "./";
            if (typed.back() != '/') typed += '/';
            if (!export_folder_ok(typed)) {
                shell::KOMUN("Brak podanego katalogu. Podaj inny");
                data::PARAZ_CEL.set(before);
                continue;
            }
            // The menu counts from 1 in the order of its labels, so 2 is 5.4, and PARAZ_WER uses
            // the same numbers.
            const int v = shell::MENUEX(13, 37, {"1.3", "5.4"}, export_version() == Version::Kedu54 ? 2 : 1);
            if (v == 0) continue;
            // Folder and version are stored together only once both are accepted. The padding to
            // 60 is why readers of PARAZ_CEL trim it first.
            data::PARAZ_CEL.set(PADR(typed, 60));
            data::PARAZ_WER.set(v == 2 ? 2 : 1);
            save_settings();
            break;
        }
    }
    return result;
}

// Splits a file name by fixed positions. For 40021P01.kdu the parts are 4 for the year's last
// digit, 0 for the month, 02 for the company, 1 for ZUA, P for an employee and 01 for the person;
// the extension is not looked at.
std::vector<std::pair<std::string, std::string>> report_parts(std::string_view name, std::string_view year) {
    const std::string n(name);
    // Returns an empty text past the end of a short name, where substr alone would throw.
    auto at = [&](size_t pos, size_t len) { return pos < n.size() ? n.substr(pos, len) : std::string(); };
    std::string form;
    // A name too short for this position is treated as a space, which matches no case. An unlisted
    // character also leaves the form empty, and the report then shows "()".
    switch (n.size() > 4 ? n[4] : ' ') {
        case '1': form = "ZUA"; break;
        case '2': form = "ZCZA"; break;
        case '3': form = "ZCNA"; break;
        case '4': form = "ZPA"; break;
        case '5': form = "ZFA"; break;
        case '7': form = "RNA"; break;
        case '8': form = "RCA"; break;
        case '9': form = "DRA"; break;
        case 'A': form = "RZA"; break;
        default: break;
    }
    std::string subject;
    switch (n.size() > 5 ? n[5] : ' ') {
        case 'W': subject = "właściciel"; break;
        case 'P': subject = "pracownik"; break;
        case 'F': subject = "firma"; break;
        case 'R': subject = "rodzina"; break;
        default: break;
    }
    return {{at(0, 1), "-końcówka roku " + std::string(year)},
            {at(1, 1), "-nr miesiąca (dla zgłoszeń 0)(HEX)"},
            {at(2, 2), "-nr firmy (S35)"},
            {at(4, 1), "-symbol formularza (" + form + ")"},
            {at(5, 1), "-podmiot formularza (" + subject + ")"},
            {at(6, 2), "-nr podmiotu (S35)"}};
}

void KEDU_RAPO(std::string_view name) {
    Screen& s = current();
    shell::ScopedRegion under(5, 18, 19, 63);
    shell::ScopedColour colour(shell::COLDLG());
    s.clear(5, 18, 19, 62);
    s.box(5, 18, 19, 62, kBoxDouble);
    s.say(6, 20, "Utworzono plik " + std::string(name));
    shell::say(7, 20, "Zaimportuj go Programem Płatnika");
    shell::say(9, 20, "Poszczególne znaki w nazwie");
    s.say(10, 20, shell::line(shell::Words{"pliku "}, name, shell::Words{" oznaczają:"}));
    const Attr bright(15, s.standard().value >> 4);
    // The six parts fill rows 12 to 17. The frame's bottom line is row 19, so there is room for
    // just one more.
    int row = 12;
    for (const auto& [part, meaning] : report_parts(name, data::PARAM_ROK.get())) {
        s.say(row, 20, PADL(part, 2), bright);
        shell::say(row, 23, meaning);
        ++row;
    }
    // Mouse events are passed over, so the report stays until a key is pressed.
    for (;;) {
        const int k = s.inkey(kWaitForever);
        if (!is_mouse(k)) break;
    }
}

// An empty list returns -1 before anything is drawn, so the caller cannot tell it from Esc.
int pick_line(const std::vector<std::string>& lines, int left, int right, int& row) {
    if (lines.empty()) return -1;
    Screen& s = current();
    shell::ScopedRegion under(4, left, 11, right + 1);
    s.clear(4, left, 10, right);
    s.box(4, left, 10, right, kBoxDouble);
    s.say(4, left + 1, PADC("Podatnik:", right - left - 1, U'═'));
    std::vector<std::string> keys;
    // Zero padding makes the keys sort as text in list order: 00000009 comes before 00000010,
    // while a plain "10" would come before "9".
    for (size_t i = 0; i < lines.size(); ++i) keys.push_back(PADL(std::to_string(i), 8, U'0'));
    shell::MemorySource src(keys);
    shell::ListScreen ls;
    ls.ROW_G = 5;
    ls.ROW_D = 9;
    ls.COL_L = left + 1;
    ls.COL_P = right - 1;
    ls.INVERS = shell::CCOLINV.get();
    ls.ESC = "27,28,13,1006";
    ls.source = &src;
    // Text is padded to the inside width of the frame, so a short line wipes what a longer one
    // left behind. With left 10 and right 50 that is 39 columns, 11 to 49.
    ls.PROC = [&] { return src.eof() ? std::string() : PADR(lines[src.index()], right - left - 1); };
    src.go_top();
    int chosen = -1;
    for (;;) {
        ls.DISP = true;
        // Row 5 is the first row inside the frame, so a caller may start with 0. After a negative
        // result it is set to 5 again for the next call.
        row = std::max(row, 5);
        row = shell::WYBOR(ls, row);
        if (row < 0) {
            row = 5;
            break;
        }
        const int k = s.last_key();
        if (k == K_F1) {
            shell::WYSWIETLPOMOC({"[↑/↓]...................poprzednia/następna pozycja",
                                  "[PgUp/PgDn].............poprzednia/następna strona",
                                  "[Home/End]..............pierwsza/ostatnia pozycja",
                                  "[Enter].................akceptacja", "[Esc]...................wyjście"});
            continue;
        }
        // Any other key that ends the list leaves the result at -1.
        if (k == K_ENTER || k == K_LDBLCLK) chosen = static_cast<int>(src.index());
        break;
    }
    return chosen;
}

}  // namespace tvx::zus::ui
