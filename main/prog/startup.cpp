// MAIN and the steps of start-up and shutdown, in the program's order.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>

#include "base/files.h"
#include "base/helpers.h"
#include "base/os_errors.h"
#include "base/xbase.h"
#include "data/settings.h"
#include "data/settings_defaults.h"
#include "data/settings_vars.h"
#include "data/table_maintenance.h"
#include "dbf/dbf.h"
#include "print/drukuj.h"
#include "print/graphic_report.h"
#include "print/profiles.h"
#include "prog/command_line.h"
#include "prog/file_dialogs.h"
#include "prog/globals.h"
#include "prog/libraries.h"
#include "prog/program.h"
#include "prog/startup_internal.h"
#include "screen/screen.h"
#include "screen/terminal.h"
#include "screenqt/window_module.h"
#include "shell/alert.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/error_handler.h"
#include "shell/letters.h"
#include "shell/messages.h"
#include "online/online_lib.h"
#include "shell/routine_registry.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"

namespace tvx::prog {

namespace fs = std::filesystem;
using screen::Screen;

namespace {

std::unique_ptr<Screen> g_screen;
std::unique_ptr<TextDialogs> g_text_dialogs;
bool g_update_check_pending = false;

// The idle task: the online library's windows and background work, and the
// start-up's update check in the first idle moment after start-up.
void online_idle() {
    KVRPROCESSMESSAGES();
    if (g_update_check_pending) {
        g_update_check_pending = false;
        SPRAWDZAKTUALIZACJE(false);
    }
}

Screen& scr() { return *g_screen; }

// The graphic window, from its module beside the program: Qt is loaded
// only when the window is asked for.  The module stays loaded to the end.
Result<std::unique_ptr<screen::Backend>> open_window(const fs::path& folder) {
    const fs::path module = folder / kWindowModule;
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return Error(1, "Nie można załadować modułu okna programu: " + std::string(::dlerror()));
    auto open = reinterpret_cast<OpenWindowFn>(::dlsym(handle, kOpenWindowSymbol));
    if (!open) return Error(1, "Moduł okna programu " + module.string() + " jest niewłaściwy");
    char error[512] = {};
    screen::Backend* window = open(0, "Talvorex", error, sizeof error);
    if (!window) return Error(1, error);
    return std::unique_ptr<screen::Backend>(window);
}

// Step 1: the screen, its palette and the table engine's settings.
Status open_screen(ProgramOptions& options) {
    std::unique_ptr<screen::Backend> backend = std::move(options.backend);
    if (!backend && parse_command_line(options.args).window)
        backend = TRY(open_window(options.program_folder.empty() ? tvx::program_folder() : options.program_folder));
    if (!backend) backend = TRY(screen::open_terminal());
    g_screen = std::make_unique<Screen>(std::move(backend));
    screen::install(g_screen.get());
    // The table routines' waiting notices are shown on it from now on.
    shell::install_table_notices();
    g_screen->set_palette(screen::standard_palette());
    // The file dialogs of the graphic window, or those drawn on the grid.
    if (Dialogs* own = g_screen->backend().dialogs()) {
        set_dialogs(own);
    } else {
        g_text_dialogs = std::make_unique<TextDialogs>();
        set_dialogs(g_text_dialogs.get());
    }
    // Given back on every way out, the fatal one included.
    shell::on_program_end([] {
        set_dialogs(nullptr);
        if (!g_screen) return;
        g_screen->set_cursor_shape(screen::CursorShape::Underline);
        g_screen->flush();
        screen::install(nullptr);
        g_screen.reset();
    });
    return {};
}

void show_cursor() {
    if (g_screen) g_screen->set_cursor_shape(screen::CursorShape::Underline);
}

void apply_command_line(const CommandLine& c) {
    print::TRYBSERWISOWY.set(c.service_mode);
    EDEK_TRANSPORT.set(Decimal(c.transport));
    if (c.workstation) print::CPUNKTLOGOWANIA.set(*c.workstation);
    if (c.full_screen) scr().set_fullscreen(true);
}

// Step 17: three centred lines in the error colours, then the end.
void disk_full() {
    scr().clear_all();
    shell::ScopedColour old(shell::COLERR());
    const std::string line(37, ' ');
    shell::CENTER(15, line);
    shell::CENTER(16, "   Brak pamięci dyskowej (min 1Mb)   ");
    shell::CENTER(17, line);
    old.restore();
    scr().inkey(3000);
}

// Step 18's window title.
void set_title_from_settings() {
    const std::string title = ALLTRIM(data::PARAM_TYT.get());
    if (!title.empty()) scr().set_title(title + " - Talvorex " + WERSPROG.get());
}

// Step 23: the mouse when the user profile asks for it.
void profiles() {
    shell::call_if_present("WCZYTAJPROFILEDRUKAREK");
    shell::call_if_present("WCZYTAJPROFILUZYTKOWNIKA");
    const Value& profile = print::HPROFILUZYTKOWNIKA.get();
    if (profile.is_record() && profile.record().get("mysz").logical()) scr().enable_mouse(true);
}

// Step 25: the ledger's index order.
void ledger_order() {
    if (ALLTRIM(data::PARAM_KSLP.get()).empty()) data::PARAM_KSLP.set(shell::WERSJA4.get() ? "1" : "2");
    shell::WERSJA4.set(ALLTRIM(data::PARAM_KSLP.get()) != "2");
}

// A settings file that cannot be read or written is a run-time error; its
// default is to go on with the values in memory.
void settings_failed(const Error& e, std::string_view operation) {
    shell::RunError r;
    r.gen_code = shell::EG_READ;
    r.subsystem = "TVX";
    r.subcode = e.code;
    r.description = e.message;
    r.operation = std::string(operation);
    r.can_default = true;
    (void)shell::runtime_error(r);
}

void fatal_alert(std::string_view text, std::string_view button) { shell::ALERT(text, {std::string(button)}); }

// The folder refuses writing (a read-only mount, or no rights to it).
bool read_only_error(const std::error_code& ec) {
    const bool os = ec.category() == std::generic_category() || ec.category() == std::system_category();
    return os && (ec.value() == EROFS || ec.value() == EACCES || ec.value() == EPERM);
}

}  // namespace

void release_for_exit() {
    show_cursor();
    free_libraries();
}

int MAIN(ProgramOptions options) {
    shell::RoutineFrame frame("MAIN");
    // 1. Run-time settings.
    dbf::set_deleted_filter(true);
    if (auto opened = open_screen(options); !opened) {
        std::fprintf(stderr, "%s\n", opened.error().message.c_str());
        return 0;
    }
    shell::on_program_end(free_libraries);
    // 2, 3. The report buffer's name and the error handler.
    RAPTEMP.set("");
    shell::KVRERRORSYS();
    // 4. Version, flags, workstation, command line.
    set_version_variables();
    scr().set_title("Talvorex " + WERSPROG.get());
    const fs::path program_folder = options.program_folder.empty() ? tvx::program_folder() : options.program_folder;
    KATALOG_PROGRAMU.set(program_folder.string());
    print::CPUNKTLOGOWANIA.set(network_name());
    apply_command_line(parse_command_line(options.args));
    shell::ErrorHandlerConfig config;
    config.version_text = WERSPROG.get();
    config.send_mail = shell::send_mail_with_desktop;
    if (shell::error_config().send_mail) config.send_mail = shell::error_config().send_mail;
    shell::set_error_config(std::move(config));

    // Start-up asks for some twenty files of the data folder, most of them
    // absent: the folder is read once for all of them, up to the splash.
    std::optional<FolderListingScope> listing(std::in_place);

    // 16. The start marker, checked before anything is written to the
    // folder: a program started without the launcher leaves no trace.
    {
        std::error_code ec;
        const std::optional<fs::path> found = find_regular_nocase("start");
        if (!found) {
            const std::string text = "wywołanie programu - RIZUZI.BAT";
            scr().say(24, 0, text);
            release_for_exit();
            shell::run_program_end();
            std::fprintf(stderr, "%s\n", text.c_str());
            return 0;
        }
        const fs::path& marker = *found;
        fs::remove(marker, ec);
        if (ec && read_only_error(ec)) {
            // A folder the program may not write in keeps no posting: the
            // user is told so once, before any table is opened.
            shell::KOMUNIKAT("Nie można zapisywać w folderze danych " + fs::current_path().string() + ": " +
                             os_error_logged(marker.string(), ec.value()) + ". Program kończy pracę.");
            release_for_exit();
            shell::run_program_end();
            return 1;
        }
        if (ec) shell::KOMUN("Nie można usunąć pliku start: " + os_error_text(ec));
    }

    // 5. Service mode has no debugger here. 6, 7. Built-in defaults (the tax
    // years' sets are read when first asked for) and the e-declaration
    // settings the library needs.
    // The data folder, the working one: start-up does not leave it.
    const fs::path data_folder = fs::current_path();
    VarStore& store = VarStore::global();
    if (auto s = data::settings_startup_edek(store, data_folder); !s) settings_failed(s.error(), "paramedek.mem");

    // 8, 9. The online library and its idle task.  Loading it, with all it
    // needs, would cost more than the rest of the start: only its presence
    // is asked now.  It is loaded, initialised and its version checked when
    // first used, the idle task included, so in the first moment the
    // program waits for the user (at the splash, or the first screen of a
    // handed-over job); another interface version ends the program there.
    install_online_ui();
    const bool online = defer_online_library_step(program_folder, [] {
                            delete_report_buffer_files();
                            release_for_exit();
                            shell::end_program(0);
                        }) == OnlineStart::Deferred;
    if (!print::TRYBSERWISOWY.get() && online) scr().set_idle(online_idle);

    // 11. The report engine (required) and the print library (optional).
    if (!HBFR_LOADLIBRARY(data_folder)) {
        fatal_alert("Nie udało się załadować biblioteki hbfr.dll. Sprawdź poprawność instalacji.", "Zamknij");
        release_for_exit();
        return 0;
    }
    // Without the print system the "WIN" driver is off for this run; the
    // print room shows the alert and the program goes on.
    print::print_library_start();

    // 10, 12. Program-wide variables.
    set_program_variables();
    // 13, 14. Colours and letters.
    shell::colours_start();
    shell::letters_start();
    // 15. Screen and input settings.
    scr().set_cursor_shape(screen::CursorShape::Hidden);
    shell::COLSTD();

    // 17. Free disk, unless the folder is on another computer.
    if (!enough_disk(free_bytes(data_folder), is_network_path(program_folder) || is_network_path(data_folder))) {
        disk_full();
        release_for_exit();
        return 0;
    }

    // 18, 19. Settings groups.
    if (auto s = data::settings_startup(store, data_folder, kProgramVersion); !s)
        settings_failed(s.error(), "param.mem");
    set_title_from_settings();
    // The transfer files' export folder is checked once at start-up too.
    shell::call_if_present("PARAM_ZU");

    // 20. Hot keys of every screen.
    shell::call_if_present("HOTKEYS");

    // What a workstation that stopped in the middle of a posting left in
    // the folder (its journal) is put right before any table is opened.
    repair_folder();
    // A folder without the program's tables, or lacking some, gets them
    // before anything opens one (tables already there are kept).
    create_missing_tables();
    lay_report_templates(program_folder);

    // 21. Crash check, splash and password.  The folder's reading ends where
    // the user may wait; when nobody waited, the next part takes it up.
    FolderListingScope::Readings read_before;
    const auto end_reading = [&] {
        if (!listing) return;
        read_before = listing->readings();
        listing.reset();
    };
    if (!handover_marker_present()) {
        std::error_code ec;
        if (const auto dalb = find_existing_nocase("dalb.mem")) fs::remove(*dalb, ec);
        crash_check();
        end_reading();
        splash();
    }
    end_reading();
    if (!start_password()) {
        scr().clear_all();
        release_for_exit();
        return 0;
    }

    // 22 to 26.
    listing.emplace(read_before, kReadingOfAMoment);
    create_report_buffer();
    profiles();
    ledger_order();
    // The shared settings file may fix the registers' order for this folder.
    WCZYTAJPARAMINI(data_folder);
    // The silent update check starts a check in the background: it waits for
    // the idle task, so that the user meets the menu first.  Service mode has
    // no idle task and checks here.
    if (data::OLPARAM_SA.get() && online) {
        if (print::TRYBSERWISOWY.get()) SPRAWDZAKTUALIZACJE(false);
        else g_update_check_pending = true;
    }

    find_handover_marker();
    end_reading();

    // 27. The menu loop.
    MENU_();

    // 28. Shutdown.
    listing.emplace(read_before, kReadingOfAMoment);
    delete_report_buffer_files();
    shell::CLOSE_();
    {
        std::error_code ec;
        if (const auto exit_marker = find_existing_nocase("exit.mem")) fs::remove(*exit_marker, ec);
    }
    scr().set_cursor_shape(screen::CursorShape::Hidden);
    scr().set_colour("");
    scr().clear_all();
    shell::run_program_end();
    VarStore::global().clear();
    return 0;
}

}  // namespace tvx::prog
