// The index rebuild, the crash check of start-up and the report buffer.
#include <unistd.h>

#include <ctime>
#include <utility>

#include "base/files.h"
#include "base/helpers.h"
#include "base/memfile.h"
#include "base/os_errors.h"
#include "base/xbase.h"
#include "data/dictionary.h"
#include "data/folder.h"
#include "data/settings_vars.h"
#include "data/table_maintenance.h"
#include "dbf/dbf.h"
#include "print/profiles.h"
#include "prog/globals.h"
#include "prog/program.h"
#include "prog/startup_internal.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/error_handler.h"
#include "shell/messages.h"
#include "shell/routine_registry.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"

namespace tvx::prog {

namespace fs = std::filesystem;

namespace {

std::unique_ptr<dbf::Table> g_report_buffer;
// Named at start-up, made at its first use: most runs never print.
bool g_report_buffer_named = false;

void INDEKS_POSTEP(const data::Entry& entry, int current, int count) {
    screen::Screen& s = screen::current();
    shell::ScopedColour old(shell::COLINB());
    s.say(24, 0, data::indeks_postep_text(entry, current, count));
    old.restore();
    s.flush();
}

bool any_index_file() {
    bool found = false;
    each_folder_name(fs::current_path(), [&](std::string_view name) {
        found = name.size() > 4 && UPPER(name.substr(name.size() - 4)) == ".CDX";
        return found;
    });
    return found;
}

}  // namespace

std::string time_hhmmss() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[8];
    std::strftime(buf, sizeof buf, "%H%M%S", &tm);
    return buf;
}

void INDEKS() {
    shell::RoutineFrame frame("INDEKS");
    data::DBFINICJUJDANE();
    for (;;) {
        // The program's work areas: what the menus left open there would
        // otherwise stand in the way of the exclusive opens.
        const Status done = data::DBFUTWORZINDEKSY(shell::session(), INDEKS_POSTEP);
        shell::CLOSE_();
        if (done) break;
        shell::RunError e;
        e.gen_code = shell::EG_CORRUPTION;
        e.subsystem = "DBFCDX";
        e.subcode = done.error().code;
        e.description = done.error().message;
        e.operation = "INDEKS";
        e.can_retry = true;
        e.where = done.error().where;
        if (shell::runtime_error(e).kind != shell::Resolution::Retry) break;
    }
}

void RIZUZI_PRZENUMERUJ() { shell::call_routine("RIZUZI_PRZENUMERUJ"); }

void renumber_kept_ordinals() {
    if (ALLTRIM(data::PARAM_LP.get()) == "T") RIZUZI_PRZENUMERUJ();
}

void repair_folder() {
    for (;;) {
        const Status done = dbf::recover_folder(fs::current_path());
        if (done) return;
        shell::RunError e;
        e.gen_code = shell::EG_WRITE;
        e.subsystem = "DBFCDX";
        e.subcode = done.error().code;
        e.description = done.error().message;
        e.operation = "NAPRAWA";
        e.can_retry = true;
        e.can_default = true;
        e.where = done.error().where;
        if (shell::runtime_error(e).kind != shell::Resolution::Retry) return;
    }
}

void create_missing_tables() {
    for (;;) {
        Status done = data::recover_interrupted_upgrade(fs::current_path());
        if (done) done = data::DBFUTWORZWSZYSTKO(fs::current_path());
        if (done) return;
        shell::RunError e;
        e.gen_code = shell::EG_CREATE;
        e.subsystem = "DBFCDX";
        e.subcode = done.error().code;
        e.description = done.error().message;
        e.operation = "DBFUTWORZWSZYSTKO";
        e.can_retry = true;
        e.can_default = true;
        e.where = done.error().where;
        if (shell::runtime_error(e).kind != shell::Resolution::Retry) return;
    }
}

void lay_report_templates(const fs::path& program_folder) {
    // A folder with templates of its own gets each one it lacks, or holds
    // empty, when it is printed: a hundred files are not looked at each start.
    if (data::find_file(fs::path(), "frf")) return;
    if (Status laid = data::lay_report_templates(program_folder / "frf", fs::current_path()); !laid.ok())
        shell::KOMUN(laid.error().message);
}

void crash_check() {
    if (any_index_file() && !exists_nocase("install.mem")) return;
    std::error_code ec;
    screen::Screen& s = screen::current();
    s.clear_all();
    shell::ScopedColour old(shell::COLINF());
    shell::CENTER(24, "Proszę czekać...");
    old.restore();
    s.flush();
    // The marker outlives a rebuild that does not finish, so the next start
    // repeats it.
    shell::AWARIA.set(true);
    (void)VarStore::global().save_names("install.mem", {"AWARIA"});
    INDEKS();
    renumber_kept_ordinals();
    fs::remove(find_nocase("install.mem"), ec);
    if (ec) shell::KOMUN("Nie można usunąć pliku install.mem: " + os_error_text(ec));
}

void create_report_buffer() {
    // Workstation and process in the name: two workstations starting in the
    // same second never share (or delete) each other's buffer.
    RAPTEMP.set("_" + time_hhmmss() + "_" + NORMALIZUJNAZWE(print::CPUNKTLOGOWANIA.get()) + "_" +
                std::to_string(getpid()));
    g_report_buffer_named = true;
    shell::on_program_end(delete_report_buffer_files);
}

void delete_report_buffer_files() {
    g_report_buffer.reset();
    // Once a run: shutdown deletes them, and the program's end steps would
    // again.
    if (!std::exchange(g_report_buffer_named, false)) return;
    const std::string name = RAPTEMP.get();
    if (name.empty()) return;
    // The buffer's names are this process's own, spelled as it spells them.
    std::error_code ec;
    fs::remove(name + ".dbf", ec);
    fs::remove(name + ".cdx", ec);
}

dbf::Table* report_buffer() {
    if (!g_report_buffer && g_report_buffer_named) {
        const dbf::Structure structure{{"LINIA_L", dbf::FieldType::Char, 190, 0},
                                       {"LINIA_P", dbf::FieldType::Char, 190, 0}};
        if (auto table = dbf::Table::in_memory(structure)) g_report_buffer = std::move(*table);
    }
    return g_report_buffer.get();
}

}  // namespace tvx::prog
