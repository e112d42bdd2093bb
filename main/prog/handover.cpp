// The hand-over jobs of the main menu: backup, the two outside tasks and the
// program update.  Each writes its marker and ends the program (first
// phase); the launcher does the job and starts the program again, whose
// main menu selects the item by itself, and the item finishes the job and
// deletes its markers (second phase).
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <fstream>
#include <iterator>

#include "base/codec.h"
#include "base/files.h"
#include "base/helpers.h"
#include "base/memfile.h"
#include "base/os_errors.h"
#include "base/xbase.h"
#include "data/settings.h"
#include "data/settings_vars.h"
#include "print/drukuj.h"
#include "prog/globals.h"
#include "prog/handover.h"
#include "prog/libraries.h"
#include "prog/menu_engine.h"
#include "prog/program.h"
#include "prog/startup_internal.h"
#include "screen/get.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/error_handler.h"
#include "shell/menu.h"
#include "shell/messages.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "online/online_lib.h"

namespace tvx::prog {

namespace fs = std::filesystem;
using namespace screen;

namespace {

// The launcher's proof that a restore put the whole copy in place.
constexpr std::string_view kRestoredProof = "odtw.ok";
// The launcher's reason when it refused the restore.
constexpr std::string_view kRefusedReason = "odtw.blad";

fs::path here(std::string_view name) { return find_nocase(fs::current_path() / std::string(name)); }

bool exists(std::string_view name) { return exists_nocase(fs::current_path() / std::string(name)); }

// Deletes a marker; one that stays is reported, so that nobody believes the
// job is done (the menu acts on markers once a run, so it is not re-run).
void delete_marker(std::string_view name) {
    std::error_code ec;
    const fs::path file = here(name);
    if (!fs::exists(file, ec)) return;
    if (!fs::remove(file, ec) || ec)
        shell::KOMUN("Nie można usunąć pliku " + std::string(name) + (ec ? ": " + os_error_text(ec) : std::string()));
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

void write_scr_mem() { (void)write_mem_file(here("scr.mem"), {{"SCR", Value(screen_to_text(SCR()))}}); }

// "scr.mem" read back; the main menu's screen when it is whole.
std::optional<Region> read_scr_mem() {
    auto vars = read_mem_file(here("scr.mem"));
    if (!vars) return std::nullopt;
    for (const auto& [name, value] : *vars)
        if (name == "SCR" && value.is_text()) return screen_from_text(value.text());
    return std::nullopt;
}

void wait_line() {
    shell::ScopedColour old(shell::COLINF());
    current().clear(24, 0, 24, kCols - 1);
    shell::CENTER(24, "Proszę czekać...");
    old.restore();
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
    for (const char* line : kLines) shell::say(row++, 45, line);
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
        shell::say(22, 2, "Podaj folder do zapisu kopii");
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
    const Status copied = write_file_atomic(to, [&](const fs::path& temp) -> Status {
        std::error_code ec;
        fs::copy_file(from, temp, ec);
        if (ec) return Error(ec.value(), "");
        return {};
    });
    if (!copied.ok()) return Error(copied.error().code, "Błąd kopiowania " + from.string() + " do " + to.string());
    return {};
}

// The wait after a job's closing notice.  Enter or Esc only dismiss it; a
// letter or a moving key is meant for the main menu behind it and goes on
// there, so that the first key after the notice is not lost.
void wait_for_key_after_notice() {
    Screen& s = current();
    const int key = s.inkey(kWaitForever);
    const bool moves = key == K_UP || key == K_DOWN || key == K_HOME || key == K_END;
    if (moves || (is_printable(key) && key != K_SPACE)) s.push_key(key);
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
    shell::ScopedColour old(shell::COLINF());
    s.clear(24, 0, 24, kCols - 1);
    shell::CENTER(24, "- kopiowanie zakończone -");
    old.restore();
    if (data::PARAM_DZW.get() == "T") s.tone(500, 4);
    wait_for_key_after_notice();
}

// ---- ODTW ------------------------------------------------------------------

// One "*.z01" entry of the backup folder as the list shows it, with its
// whole name (copies named "-2" and so on are longer than 12 characters).
struct CopyEntry {
    std::string name;
    std::string line;
    fs::file_time_type when;
};

std::string attribute_letters(const fs::directory_entry& e, bool folder) {
    std::string letters;
    if (::access(e.path().c_str(), W_OK) != 0) letters += 'R';
    if (e.path().filename().string().starts_with(".")) letters += 'H';
    letters += folder ? 'D' : 'A';
    return PADR(letters, 4);
}

std::vector<CopyEntry> list_copies(const fs::path& folder) {
    std::vector<CopyEntry> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() < 4 || UPPER(name.substr(name.size() - 4)) != ".Z01") continue;
        std::error_code kind;
        const bool dir = it->is_directory(kind);
        CopyEntry c;
        c.name = name;
        c.when = it->last_write_time(kind);
        const auto secs = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::file_clock::to_sys(c.when));
        const std::time_t t = std::chrono::system_clock::to_time_t(secs);
        std::tm tm{};
        localtime_r(&t, &tm);
        char hhmm[8];
        std::strftime(hhmm, sizeof hhmm, "%H:%M", &tm);
        const Date day = Date::from_ymd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday).value_or(Date());
        const std::string size = dir ? "   <dir>" : STR(Decimal(static_cast<int64_t>(it->file_size(kind))), 8);
        c.line = PADR(name, 15) + size + "  " + DTOC(day) + "  " + hhmm + "  " + attribute_letters(*it, dir) + "  ";
        out.push_back(std::move(c));
    }
    std::sort(out.begin(), out.end(), [](const CopyEntry& a, const CopyEntry& b) { return a.when > b.when; });
    return out;
}

// The light-bar list of the copies: the chosen one on Enter, none on any
// other key.
std::optional<size_t> choose_copy(const std::vector<CopyEntry>& copies) {
    Screen& s = current();
    s.box(9, 29, 23, 79, kBoxSingle);
    shell::say(9, 39, "Wybierz kopię która odtworzyć");
    constexpr int kTop = 10, kRows = 14, kLeft = 30, kWidth = 49;
    size_t current_item = 0, first = 0;
    for (;;) {
        if (current_item < first) first = current_item;
        if (current_item >= first + kRows) first = current_item - kRows + 1;
        for (int r = 0; r < kRows; ++r) {
            const size_t i = first + static_cast<size_t>(r);
            const std::string text = i < copies.size() ? PADR(copies[i].line, kWidth) : std::string(kWidth, ' ');
            s.say(kTop + r, kLeft, text, i == current_item ? s.enhanced() : s.standard());
        }
        s.flush();
        const int key = s.inkey(kWaitForever);
        const size_t last = copies.size() - 1;
        switch (key) {
            case K_ENTER: return current_item;
            case K_UP: current_item = current_item > 0 ? current_item - 1 : 0; break;
            case K_DOWN: current_item = std::min(last, current_item + 1); break;
            case K_PGUP: current_item = current_item > kRows ? current_item - kRows : 0; break;
            case K_PGDN: current_item = std::min(last, current_item + kRows); break;
            case K_HOME: current_item = 0; break;
            case K_END: current_item = last; break;
            default: return std::nullopt;
        }
    }
}

// The chosen copy as "kopia.arc", whole or not at all; the file error's
// code (FBLAD's) when it cannot be read.
int copy_to_kopia_arc(const fs::path& chosen) {
    std::error_code ec;
    if (fs::is_directory(chosen, ec)) return 5;
    {
        std::ifstream in(chosen, std::ios::binary);
        if (!in) return errno == ENOENT ? 2 : errno == EACCES ? 5 : 30;
    }
    const Status copied = copy_archive(chosen, fs::current_path() / "kopia.arc");
    return copied ? 0 : 29;
}

void odtw_first_phase() {
    Screen& s = current();
    s.clear(3, 40, 22, kCols - 1);
    static const char* kLines[] = {
        "    Opcja odtwarzania danych zamienia ", "    dane w komputerze na dane zawarte ",
        "    w kopii na wskazanym dysku.       ", "    W przypadku odtwarzania danych    ",
        "    z dyskietek, kolejność wsuwanych  ", "    dyskietek nie jest istotna.       ",
    };
    int row = 10;
    for (const char* line : kLines) shell::say(row++, 40, line);
    if (!shell::TNESC(" UWAGA ! Informacje w bazach danych zostaną zamienione - jesteś pewny? (T/N) ")) return;
    s.clear(1, 47, 1, kCols - 1);
    archpath_defaults();
    // Linux paths keep their letter case.
    Value folder(PADR(ALLTRIM(data::SCIEZ_AR.get()), 100));
    std::vector<CopyEntry> copies;
    fs::path chosen_folder;
    for (;;) {
        s.clear(24, 0, 24, kCols - 1);
        shell::say(24, 5, "Podaj dysk i folder z kopią ");
        GetList gets;
        gets.add(24, 33, folder, "@S30");
        if (read(gets).escaped) return;
        chosen_folder = DODAJBACKSLASH(ALLTRIM(folder.text()));
        copies = chosen_folder.empty() ? std::vector<CopyEntry>{} : list_copies(chosen_folder);
        if (!copies.empty()) break;
        shell::KOMUN("Brak podanego folderu lub plikow z kopiami. Podaj inny folder");
    }
    const std::optional<size_t> choice = choose_copy(copies);
    if (!choice) return;
    const fs::path chosen = chosen_folder / copies[*choice].name;
    if (!shell::TNESC("Jestes pewny ze chcesz zastapic dane w bazach danymi z tej kopii ? (T/N) ")) return;
    // A proof or a reason left by an earlier restore must not speak for this one.
    delete_marker(kRestoredProof);
    delete_marker(kRefusedReason);
    if (FBLAD(copy_to_kopia_arc(chosen)) != 0) return;
    wait_line();
    (void)write_mem_file(here("odtw.mem"), {{"IL_DYSK", Value(Decimal(1))}});
    write_scr_mem();
    leave_for_launcher(true);
}

// ODTW_: the files of the first phase and the launcher's, gone.
void ODTW_(int volumes) {
    for (int v = 1; v <= volumes; ++v)
        delete_marker(std::string("rizuzi.") + (v == volumes ? "z" : "x") + (v < 10 ? "0" : "") + std::to_string(v));
    for (const char* name : {"arch.mem", "odtw.mem", "scr.mem", "kopia.arc"}) delete_marker(name);
}

// The launcher's reason in lines of a dialog (";" between them).
std::string dialog_lines(std::string_view text) {
    constexpr int kWidth = 70;
    std::string out;
    size_t at = 0;
    while (at <= text.size()) {
        const size_t eol = text.find('\n', at);
        const std::string_view line =
            text.substr(at, eol == std::string_view::npos ? std::string_view::npos : eol - at);
        at = eol == std::string_view::npos ? text.size() + 1 : eol + 1;
        const std::string wrapped = WYRAZ(RTRIM(line), kWidth);
        for (size_t from = 0; from < utf8::length(wrapped); from += kWidth) {
            const std::string piece = RTRIM(utf8::substr(wrapped, from, kWidth));
            if (!piece.empty()) out += (out.empty() ? "" : ";") + piece;
        }
    }
    return out;
}

void odtw_second_phase() {
    Screen& s = current();
    int volumes = 1;
    if (auto vars = read_mem_file(here("odtw.mem")))
        for (const auto& [name, value] : *vars)
            if (name == "IL_DYSK" && value.is_number()) volumes = std::clamp<int>(value.number().to_int(), 1, 99);
    const std::optional<Region> menu_screen = read_scr_mem();
    if (menu_screen) s.restore(*menu_screen);
    // The screen was saved before the restore: the year is the copy's.
    show_year();
    wait_line();
    // Only the launcher's proof says that the copy was put in place whole;
    // it names what the copy held and the launcher left out.
    const bool restored = exists(kRestoredProof);
    std::string left_out;
    if (restored) {
        std::ifstream proof(here(kRestoredProof));
        for (std::string line; std::getline(proof, line);)
            if (line.starts_with("Pominieto=")) left_out += (left_out.empty() ? "" : ", ") + line.substr(10);
    }
    std::string refused;
    if (!restored && exists(kRefusedReason)) {
        std::ifstream reason(here(kRefusedReason));
        refused.assign(std::istreambuf_iterator<char>(reason), std::istreambuf_iterator<char>());
    }
    ODTW_(volumes);
    delete_marker(kRestoredProof);
    delete_marker(kRefusedReason);
    if (!refused.empty()) shell::KOMUNIKAT(dialog_lines(refused), shell::CCOLERR.get());
    if (restored) {
        INDEKS();
        renumber_kept_ordinals();
        if (!left_out.empty()) shell::KOMUN("Pominięto pliki spoza danych kopii: " + left_out);
    }
    shell::ScopedColour old(shell::COLINF());
    s.clear(24, 0, 24, kCols - 1);
    shell::CENTER(24, restored ? "- Odtwarzanie zakończone -" : "- Dane nie zostały odtworzone, pozostały bez zmian -");
    old.restore();
    if (restored && data::PARAM_DZW.get() == "T") s.tone(500, 4);
    wait_for_key_after_notice();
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
    static const std::pair<int, const char*> kTexts[] = {{2, "Nie znaleziono zbioru"},
                                                         {3, "Nie znaleziono ścieżki"},
                                                         {4, "Za dużo otwartych zbiorów"},
                                                         {5, "Brak praw dostępu"},
                                                         {6, "Niewłaściwy deskryptor"},
                                                         {8, "Brak pamięci"},
                                                         {15, "Niewłaściwy napęd dysku"},
                                                         {19, "Próba zapisu na dysk z ochroną przed zapisem"},
                                                         {21, "Napęd nie gotowy"},
                                                         {23, "Błąd CRC"},
                                                         {29, "Nieudany zapis"},
                                                         {30, "Nieudany odczyt"},
                                                         {32, "Naruszenie trybu dzielonego"},
                                                         {33, "Naruszenie blokady"}};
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
    if (exists("arch.mem")) arch_second_phase();
    else arch_first_phase();
}

void ODTW() {
    shell::RoutineFrame frame("ODTW");
    if (exists("odtw.mem")) odtw_second_phase();
    else odtw_first_phase();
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
    const int choice = shell::MENUEX(
        14, 2,
        {"S - Sprawdź dostępność aktualizacji", "P - Pobierz i zainstaluj nową wersję", "I - Instaluj nową wersję"});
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
    shell::say(10, 10, "Aktualizacja programu....");
    shell::end_program(0);
}

}  // namespace tvx::prog
