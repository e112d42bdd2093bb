// ZAMROK and KASOW: the new year of the data folder and the deletion of the
// year's data, their warnings and questions; the file work is main/data's
// (new_year.h, year_delete.h).
#include "base/xbase.h"
#include "data/folder.h"
#include "data/new_year.h"
#include "data/year_delete.h"
#include "prog/menu_engine.h"
#include "prog/startup_internal.h"
#include "data/settings_vars.h"
#include "prog/program.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/messages.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"

namespace tvx::prog {

using namespace screen;

namespace {

// Writes the lines downwards from the given row, one row each. Nothing is cut or padded, so the
// caller's texts must share one width for the block to look even.
void inverse_lines(int row, int col, const std::vector<std::string>& lines, const std::string& colour = "i") {
    // The guard holds the colour through the whole loop and gives the former one back on return.
    shell::ScopedColour old(shell::SETCOLOR(colour));
    for (const std::string& l : lines) shell::say(row++, col, l);
}

void tones(int hz, int ticks, int count) {
    // Any setting other than "T" silences the signal; the callers need not check it.
    if (shell::PARAM_DZW.get() != "T") return;
    for (int i = 0; i < count; ++i) current().tone(hz, ticks);
}

// Another workstation still in the year: its notice; any key tries again,
// Esc gives the work up with nothing changed.
bool wait_for_table(const std::string& table) {
    // The last key is read straight after the notice. Another key read placed between the two
    // would change what decides between retry and giving up.
    shell::KOMUN(std::string(shell::kWaitExclusive) + table);
    return current().last_key() != K_ESC;
}

}  // namespace

// Shows the warning, asks two questions, then hands the work to data::new_year. Tables and data
// stay untouched until both answers are yes, so either early return gives up without loss.
void ZAMROK() {
    Screen& s = current();
    const std::string old_year = data::PARAM_ROK.get();
    // Serves the texts only; data::new_year is not given this number. With "2023" in PARAM_ROK the
    // messages say "2024".
    const std::string next = std::to_string(VAL(old_year).to_int() + 1);
    auto saved = shell::ScopedRegion::whole_screen();
    s.clear(3, 40, 23, 79);
    s.box(4, 42, 22, 79, kBoxDouble);
    // The nineteen lines fill rows 4 to 22 and columns 43 to 78, covering the top and bottom
    // borders but not the sides at 42 and 79. Adding a line means enlarging the box, and the
    // widths count on a four-digit year.
    inverse_lines(4, 43,
                  {"                                    ", "             U W A G A              ",
                   " Funkcja NOWY ROK w żaden sposób nie", " ogranicza dostępu do danych " + old_year + "r. ",
                   " Przygotowuje ona program do pracy  ", " w nowym " + next + " roku.                 ",
                   " Funkcja wykonuje kolejno operacje: ", " 1.zakłada podkatalog OLD" + old_year + " i     ",
                   "   wykopiowuje tam bieżące dane.    ", " 2.zmienia rok ewidencyjny na " + next + "  ",
                   "   (dostępny w parametrach programu)", "   Od tej chwili uruchomiony program",
                   "   pracuje w " + next + " roku              ", " Po wykonaniu funkcji należy urucho-",
                   " mić program z roku " + old_year + ". Jeżeli    ", " wszystkie dane zostały prawidłowo  ",
                   " przekopiowane, należy skasować     ", " dane w roku " + next + ". Po skasowaniu    ",
                   " można wprowadzać nowe dane.        "});
    if (!shell::TNESC(" Jesteś pewny że chcesz rozpocząć rok " + next + " ? (T/N) ")) {
        return;
    }
    // The second box is smaller than the first, so the panel is cleared to leave no remains of the
    // long text around it.
    s.clear(3, 40, 23, 79);
    s.box(11, 49, 17, 74, kBoxDouble);
    inverse_lines(
        11, 50,
        {"                        ", "     U W A G A  !!!     ", "                        ", "  Należy wykonać kopie  ",
         "      w co najmniej     ", "  dwóch egzemplarzach ? ", "                        "});
    tones(500, 4, 3);
    if (!shell::TNESC("   Czy wykonałeś kopie danych z " + old_year + " roku ? (T/N)   ")) {
        return;
    }
    const CursorShape shape = s.set_cursor_shape(CursorShape::Hidden);
    shell::CZEKAJ();
    // The program's own tables are closed before the file work, which may have to wait for
    // exclusive use of a table.
    shell::CLOSE_();
    data::NewYearHooks hooks;
    hooks.wait = wait_for_table;
    const auto done = data::new_year(VarStore::global(), data::folder_or_current(shell::data_folder()), hooks);
    // Put back before the result is tested, so the failure path also returns with the former
    // cursor.
    s.set_cursor_shape(shape);
    // Must precede show_year and save_all below, otherwise the warning box would be kept in SCR.
    saved.restore();
    if (!done.ok()) {
        shell::KOMUN(done.error().message);
        return;
    }
    // The main screen behind the menus says the year the folder is in now,
    // and stays so when the menu engine gives its saved screen back.
    show_year();
    SCR() = s.save_all();
    tones(300, 5, 1);
}

// Deletes in two stages, tables first and stored files second, with INDEKS between them. Both
// questions come before anything is closed or deleted.
void KASOW() {
    Screen& s = current();
    auto saved = shell::ScopedRegion::whole_screen();
    s.clear(3, 42, 22, 79);
    s.box(11, 44, 16, 79, kBoxDouble);
    inverse_lines(11, 45,
                  {"                                  ", "            U W A G A             ",
                   " Przed skasowaniem należy wykonać ", " kopiowanie  danych  za  pomocą    ",
                   " funkcji \"Kopiowanie danych\".     ", "                                  "},
                  "*i");
    if (!shell::TNESC(" Czy posiadasz kopie archiwalną danych z całego roku na dyskietkach? (T/N) ")) {
        return;
    }
    s.box(11, 49, 16, 74, kBoxDouble);
    inverse_lines(11, 50,
                  {"                        ", "     U W A G A  !!!     ", "                        ",
                   "   Dane z całego roku   ", "   zostaną wykasowane   ", "                        "},
                  "*i");
    tones(500, 4, 3);
    if (!shell::TNESC("   Jesteś pewny? (T/N)   ")) {
        return;
    }
    shell::CZEKAJ();
    shell::CLOSE_();
    // Resolved once, so both deletion stages work on the same folder.
    const std::filesystem::path folder = data::folder_or_current(shell::data_folder());
    data::YearDeleteHooks hooks;
    hooks.wait = wait_for_table;
    // A failure here, including a wait given up with Esc, ends the work before INDEKS and leaves
    // the stored files alone.
    if (Status done = data::delete_year_tables(folder, hooks); !done.ok()) {
        saved.restore();
        shell::KOMUN(done.error().message);
        return;
    }
    INDEKS();
    // The result is kept rather than reported at once, so that the screen is restored before a
    // message appears.
    const Status files = data::delete_stored_files(folder);
    saved.restore();
    if (!files.ok()) shell::KOMUN(files.error().message);
    tones(300, 5, 1);
}

}  // namespace tvx::prog
