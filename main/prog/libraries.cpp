/*
 * Ties the program to its outside code: it gives the online library a screen front end, keeps the
 * one report-engine object, and turns a library that cannot be had into a run-time error dialog.
 * HBFR_LOADLIBRARY fills g_reports and hands the same raw pointer to the simple printing and the
 * program's reports; HBFR_FREELIBRARY takes both pointers back before it destroys the object.
 * Outside that span graphic_reports gives nullptr, so a caller has to test it.
 */
#include "prog/libraries.h"

#include <unistd.h>

#include <memory>
#include <string>

#include "base/codec.h"
#include "base/xbase.h"
#include "data/settings.h"
#include "data/settings_vars.h"
#include "print/drukuj.h"
#include "print/graphic_report.h"
#include "prog/globals.h"
#include "screen/screen.h"
#include "shell/online_dialogs.h"
#include "shell/alert.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/error_handler.h"
#include "shell/menu.h"
#include "shell/messages.h"
#include "shell/screen_guards.h"

namespace tvx::prog {

namespace {

class ScreenOnlineUi final : public OnlineUi {
public:
    void alert(std::string_view text, std::string_view button) override { shell::ALERT(text, {std::string(button)}); }
    void notice(std::string_view text) override { shell::KOMUN(text); }
    void info_line(std::string_view text) override {
        screen::Screen& s = screen::current();
        shell::ScopedColour old(shell::COLINF());
        s.clear(24, 0, 24, screen::kCols - 1);
        // An empty text leaves the row blank, which takes the previous line away.
        if (!text.empty()) shell::CENTER(24, text);
        old.restore();
        s.flush();
    }
    void after_outside_dialog() override {
        screen::Screen& s = screen::current();
        s.backend().repaint_all();
        s.flush();
    }
};

std::unique_ptr<print::GraphicReports> g_reports;

// GRAFICZNYCZYTEKST's choice on row 24.
int choose_on_row24(const std::vector<std::string>& items, int start) {
    std::vector<shell::Prompt> prompts;
    int width = 0;
    for (const auto& it : items) width += static_cast<int>(utf8::length(it)) + 2;
    // Each item takes its length in characters, not bytes, plus two blanks. On 80 columns, items
    // of 9 and 8 letters need 11 + 10 = 21, so they start at columns 29 and 40. A list wider than
    // the screen starts at column 0.
    int col = std::max(0, (screen::kCols - width) / 2);
    for (const auto& it : items) {
        prompts.push_back({24, col, " " + it + " "});
        col += static_cast<int>(utf8::length(it)) + 2;
    }
    shell::ScopedColour old(shell::COLINF());
    screen::current().clear(24, 0, 24, screen::kCols - 1);
    const int choice = shell::MENU(prompts, start);
    // The colour goes back first, so the row is wiped in the caller's colour.
    old.restore();
    screen::current().clear(24, 0, 24, screen::kCols - 1);
    return choice;
}

}  // namespace

void install_online_ui() {
    // Static, because set_online_ui gets only the address and the object must outlive this call.
    static ScreenOnlineUi ui;
    set_online_ui(&ui);
}

OnlineStart defer_online_library_step(const std::filesystem::path& folder, std::function<void()> stop) {
    OnlineInitArgs a;
    a.version = static_cast<uint32_t>(WERSJAPROGRAMU.get_int());
    // The library draws its windows with the program's own screens.
    a.window = reinterpret_cast<std::uintptr_t>(shell::online_dialogs());
    a.transport = static_cast<uint32_t>(EDEK_TRANSPORT.get_int());
    a.sha_kind = data::signature_hash_kind();
    a.verification_kind = data::schema_checker_kind();
    return defer_online_library(a, folder, std::move(stop));
}

bool HBFR_LOADLIBRARY(const std::filesystem::path& data_folder) {
    // A repeated call keeps the loaded reports and ignores its data_folder.
    if (g_reports) return true;
    // Filled in locally and published at the end: without an engine g_reports stays null and a
    // later call can try again.
    auto reports = std::make_unique<print::GraphicReports>();
    reports->engine = print::builtin_engine();
    if (!reports->engine) return false;
    reports->data_folder = data_folder;
    // With no program folder set, templates_folder keeps its default instead of becoming a
    // relative "frf".
    if (const std::string program = KATALOG_PROGRAMU.get(); !program.empty())
        reports->templates_folder = std::filesystem::path(program) / "frf";
    reports->service_mode = print::TRYBSERWISOWY.get();
    reports->notice = [](const std::string& text) { shell::KOMUN(text); };
    reports->choose = choose_on_row24;
    g_reports = std::move(reports);
    print::install_simple_print(g_reports.get());  // the text viewer's "D - drukuj"
    print::set_program_reports(g_reports.get());
    return true;
}

void HBFR_FREELIBRARY() {
    if (!g_reports) return;
    print::install_simple_print(nullptr);
    print::set_program_reports(nullptr);
    g_reports->remove_preview_files();
    g_reports.reset();
}

print::GraphicReports* graphic_reports() { return g_reports.get(); }

void free_libraries() {
    HBFR_FREELIBRARY();
    KVRDLLZAKONCZ();
    print::WINPRINTDONE();
}

bool library_missing(const MissingLibrary& library) {
    // Only the main thread has the screen.
    if (::gettid() != ::getpid()) return false;
    const std::string so(library.soname), package(library.package);
    const std::string install = package.empty() ? "Zainstaluj bibliotekę " + so : "Zainstaluj pakiet " + package;
    shell::RunError e;
    e.gen_code = shell::EG_OPEN;
    e.subsystem = "TVX";
    e.subcode = shell::EG_OPEN;
    // A library that failed to load can be installed while the dialog waits, so Retry is offered;
    // one that does not fit needs another version, and loading it again would not help.
    if (library.can_retry) {
        e.description = "Nie udało się załadować biblioteki " + so + " (" + std::string(library.why) + ").;" + install +
                        " i wybierz \"Ponów\", aby kontynuować pracę.";
        e.can_retry = true;
    } else {
        e.description = "Biblioteka " + so + " nie pasuje do programu (" + std::string(library.why) + ").;" + install +
                        " w wersji, z którą zbudowano program.";
    }
    return shell::runtime_error(e).kind == shell::Resolution::Retry;
}

}  // namespace tvx::prog
