// The hand-over jobs of the main menu: backup, the two outside tasks and the
// program update.  Each writes its marker and ends the program (first
// phase); the launcher does the job and starts the program again, whose
// main menu selects the item by itself, and the item finishes the job and
// deletes its markers (second phase).
#include <fstream>

#include "base/codec.h"
#include "base/files.h"
#include "base/helpers.h"
#include "base/memfile.h"
#include "base/xbase.h"
#include "data/settings.h"
#include "data/settings_vars.h"
#include "print/drukuj.h"
#include "prog/globals.h"
#include "prog/handover.h"
#include "prog/libraries.h"
#include "prog/menu_engine.h"
#include "prog/startup_internal.h"
#include "screen/get.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/error_handler.h"
#include "shell/letters.h"
#include "shell/menu.h"
#include "shell/messages.h"
#include "shell/online_lib.h"

namespace tvx::prog {

namespace fs = std::filesystem;
using namespace screen;

namespace {

fs::path here(std::string_view name) { return find_nocase(fs::current_path() / std::string(name)); }

bool exists(std::string_view name) {
    std::error_code ec;
    return fs::exists(here(name), ec);
}

// Deletes a marker; one that stays is reported, so that nobody believes the
// job is done (the menu acts on markers once a run, so it is not re-run).
void delete_marker(std::string_view name) {
    std::error_code ec;
    const fs::path file = here(name);
    if (!fs::exists(file, ec)) return;
    if (!fs::remove(file, ec) || ec)
        shell::KOMUN("Nie można usunąć pliku " + std::string(name) + (ec ? ": " + ec.message() : std::string()));
}

// SCR as text: for each cell its character and its colour, each one byte
// of code page 852, so that "scr.mem" keeps the screen byte for byte.
std::string screen_to_text(const Region& r) {
    std::string out;
    for (const Cell& c : r.cells) {
        const int b = encode_char(c.ch);
        utf8::append(out, decode_byte(static_cast<unsigned char>(b < 0 ? '?' : b)));
        utf8::append(out, decode_byte(c.attr.value));
    }
    return out;
}

std::optional<Region> screen_from_text(const std::string& text) {
    std::vector<unsigned char> bytes;
    for (size_t pos = 0; pos < text.size();) {
        const int b = encode_char(utf8::next(text, pos));
        bytes.push_back(static_cast<unsigned char>(b < 0 ? 0 : b));
    }
    if (bytes.size() != static_cast<size_t>(kRows * kCols * 2)) return std::nullopt;
    Region r{0, 0, kRows - 1, kCols - 1, {}};
    for (size_t i = 0; i < bytes.size(); i += 2) r.cells.push_back({decode_byte(bytes[i]), Attr(bytes[i + 1])});
    return r;
}

void write_scr_mem() {
    (void)write_mem_file(here("scr.mem"), {{"SCR", Value(screen_to_text(SCR()))}});
}

// "scr.mem" read back; the main menu's screen when it is whole.
std::optional<Region> read_scr_mem() {
    auto vars = read_mem_file(here("scr.mem"));
    if (!vars) return std::nullopt;
    for (const auto& [name, value] : *vars)
        if (name == "SCR" && value.is_text()) return screen_from_text(value.text());
    return std::nullopt;
}

void wait_line() {
    const std::string old = shell::COLINF();
    current().clear(24, 0, 24, kCols - 1);
    shell::CENTER(24, shell::polish_letters("Proszę czekać..."));
    shell::SETCOLOR(old);
    current().flush();
}

// The first phase's end: the program leaves for the launcher.
[[noreturn]] void leave_for_launcher(bool free_print_library) {
    delete_report_buffer_files();
    HBFR_FREELIBRARY();
    KVRDLLZAKONCZ();
    if (free_print_library) print::WINPRINTDONE();
    shell::end_program(0);
}

void archpath_defaults() {
    if (!data::settings_file_present(fs::current_path(), data::kArchpathMem))
        (void)data::settings_save(VarStore::global(), fs::current_path(), data::kArchpathMem);
    (void)data::settings_restore(VarStore::global(), fs::current_path(), data::kArchpathMem);
}

bool folder_listable(const std::string& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    return !ec;
}

void explain_backup() {
    Screen& s = current();
    s.clear(3, 43, 22, kCols - 1);
    static const char* kLines[] = {
        "Opcja kopiowania danych tworzy",
        "na wskazanym dysku kopie danych",
        "programu.",
        "",
        "Program zostanie zamknięty, dane",
        "spakowane, a po ponownym",
        "uruchomieniu kopia zostanie",
        "zapisana we wskazanym folderze.",
    };
    int row = 5;
    for (const char* line : kLines) s.say(row++, 45, shell::polish_letters(line));
}

// The first phase of ARCH: the folder, then the markers and the end.
void arch_first_phase() {
    Screen& s = current();
    explain_backup();
    archpath_defaults();
    // The field shows as much of the 100 characters as the screen holds;
    // Linux paths keep their letter case.
    Value folder(PADR(ALLTRIM(data::SCIEZ_AR.get()), 76));
    for (;;) {
        s.clear(22, 0, 23, kCols - 1);
        s.say(22, 2, "Podaj folder do zapisu kopii");
        GetList gets;
        gets.add(23, 2, folder, "");
        const ReadResult r = read(gets);
        if (r.escaped) return;
        const std::string chosen = ALLTRIM(folder.text());
        if (!chosen.empty() && folder_listable(chosen)) {
            data::SCIEZ_AR.set(PADR(chosen, 100));
            break;
        }
        shell::KOMUN("Brak podanego folderu. Podaj inny");
    }
    (void)data::settings_save(VarStore::global(), fs::current_path(), data::kArchpathMem);
    wait_line();
    (void)write_mem_file(here("arch.mem"), {{"NAPED", Value(2)}});
    write_scr_mem();
    leave_for_launcher(true);
}

// A free name in the folder: the copy name, or the same with "-2", "-3" ...
// before the extension, so an earlier copy of the same minute is kept.
}  // namespace

fs::path free_copy_name(const fs::path& folder, const std::string& stem) {
    std::error_code ec;
    fs::path candidate = folder / (stem + ".z01");
    for (int n = 2; fs::exists(candidate, ec); ++n) candidate = folder / (stem + "-" + std::to_string(n) + ".z01");
    return candidate;
}

namespace {

// Copies the archive whole or not at all.
Status copy_archive(const fs::path& from, const fs::path& to) {
    const fs::path temp = to.string() + ".tmp";
    std::error_code ec;
    fs::copy_file(from, temp, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(temp, to, ec);
    if (ec) {
        fs::remove(temp, ec);
        return Error(ec.value(), "Błąd kopiowania " + from.string() + " do " + to.string());
    }
    return {};
}

void arch_second_phase() {
    Screen& s = current();
    const std::optional<Region> menu_screen = read_scr_mem();
    delete_marker("arch.mem");
    delete_marker("scr.mem");
    if (menu_screen) s.restore(*menu_screen);
    wait_line();
    const fs::path archive = here("kopia.arc");
    {
        std::ifstream in(archive, std::ios::binary);
        if (!in) {
            FBLAD(2);
            return;
        }
    }
    archpath_defaults();
    const fs::path folder = DODAJBACKSLASH(ALLTRIM(data::SCIEZ_AR.get()));
    const fs::path target = free_copy_name(folder, copy_name(WERSPROG.get(), time_hhmmss().substr(0, 4)));
    for (;;) {
        const Status copied = copy_archive(archive, target);
        if (copied) break;
        shell::RunError e;
        e.gen_code = shell::EG_WRITE;
        e.os_code = copied.error().code;
        e.subsystem = "TVX";
        e.subcode = 1;
        e.description = copied.error().message;
        e.filename = target.string();
        e.can_retry = true;
        if (shell::runtime_error(e).kind != shell::Resolution::Retry) return;
    }
    ARCH_();
    const std::string old = shell::COLINF();
    s.clear(24, 0, 24, kCols - 1);
    shell::CENTER(24, shell::polish_letters("- kopiowanie zakończone -"));
    shell::SETCOLOR(old);
    if (data::PARAM_DZW.get() == "T") s.tone(500, 4);
    s.inkey(kWaitForever);
}

void zadanie(int number) {
    const std::string marker = "zadanie" + std::to_string(number) + ".mem";
    if (exists(marker)) {
        const std::optional<Region> menu_screen = read_scr_mem();
        delete_marker(marker);
        delete_marker("scr.mem");
        if (menu_screen) current().restore(*menu_screen);
        return;
    }
    const std::string name = "ZADANIE" + std::to_string(number);
    (void)write_mem_file(here(marker), {{name, Value(number == 1 ? "WSADOWE1" : "WSAD2")}});
    write_scr_mem();
    leave_for_launcher(false);
}

}  // namespace

std::string copy_name(std::string_view version_text, std::string_view hhmm) {
    std::string digits;
    for (char c : version_text)
        if (c != '.') digits += c;
    std::string time(hhmm);
    for (char& c : time)
        if (c == ' ') c = '0';
    return digits + time;
}

int FBLAD(int code) {
    if (code == 0) return 0;
    static const std::pair<int, const char*> kTexts[] = {
        {2, "Nie znaleziono zbioru"}, {3, "Nie znaleziono ścieżki"}, {4, "Za dużo otwartych zbiorów"},
        {5, "Brak praw dostępu"}, {6, "Niewłaściwy deskryptor"}, {8, "Brak pamięci"},
        {15, "Niewłaściwy napęd dysku"}, {19, "Próba zapisu na dysk z ochroną przed zapisem"},
        {21, "Napęd nie gotowy"}, {23, "Błąd CRC"}, {29, "Nieudany zapis"}, {30, "Nieudany odczyt"},
        {32, "Naruszenie trybu dzielonego"}, {33, "Naruszenie blokady"}};
    std::string text;
    for (const auto& [c, t] : kTexts)
        if (c == code) text = t;
    if (text.empty()) text = "Nieopisany błąd nr " + PADL(std::to_string(code), 6);
    shell::KOMUN("BŁĄD !!!!! " + text);
    return code;
}

void ARCH_() {
    std::error_code ec;
    const fs::path archive = here("kopia.arc");
    fs::copy_file(archive, fs::current_path() / "kopia.kpr", fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::remove(archive, ec);
}

void ARCH() {
    shell::RoutineFrame frame("ARCH");
    if (exists("arch.mem"))
        arch_second_phase();
    else
        arch_first_phase();
}

void ZADANIE1() {
    shell::RoutineFrame frame("ZADANIE1");
    zadanie(1);
}

void ZADANIE2() {
    shell::RoutineFrame frame("ZADANIE2");
    zadanie(2);
}

void INSTALUJ() {
    shell::RoutineFrame frame("INSTALUJ");
    Screen& s = current();
    if (exists("instart.bat")) {
        delete_marker("instart.bat");
        delete_marker("inst.mem");
        delete_marker("scr.mem");
        if (data::PARAM_DZW.get() == "T") s.tone(500, 4);
        return;
    }
    const int choice = shell::MENUEX(14, 2,
                                     {shell::polish_letters("S - Sprawdź dostępność aktualizacji"),
                                      shell::polish_letters("P - Pobierz i zainstaluj nową wersję"),
                                      shell::polish_letters("I - Instaluj nową wersję")});
    if (choice == 1) {
        SPRAWDZAKTUALIZACJE(true);
        return;
    }
    if (choice != 2 && choice != 3) return;
    // The library tells its own failures in its windows; a 1 is only
    // shown when it says the service is not there.
    if (const int r = KVRAKTUALIZUJ(choice == 2); r != 0) {
        show_online_failure(r, OnlineCancel::ResultOne);
        return;
    }
    if (!exists("instart.bat")) return;
    free_libraries();
    s.clear_all();
    s.say(10, 10, "Aktualizacja programu....");
    shell::end_program(0);
}

}  // namespace tvx::prog
