/*
 * Runs the menu tree as a loop over a path string: "_" is the main menu and each letter after it
 * the item chosen one level down, so "_AB" is the second item of the first submenu. Each round
 * calls the routine of the path, which either does its work or fills O() through submenu and
 * returns the corner of its box. MENU_ then draws the box, reads the choice and lengthens or
 * shortens the path. A hand-over marker found on disk picks a main-menu item once, without the
 * user.
 */
#include "prog/menu_engine.h"

#include <cstdio>
#include <optional>

#include "base/codec.h"
#include "base/files.h"
#include "base/xbase.h"
#include "data/settings_vars.h"
#include "prog/globals.h"
#include "prog/libraries.h"
#include "prog/startup_internal.h"
#include "shell/colours.h"
#include "shell/error_handler.h"
#include "shell/menu.h"
#include "shell/routine_registry.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"

namespace tvx::prog {

namespace fs = std::filesystem;
using namespace screen;

// The prompts pass from a path's routine to MENU_ here. They start at index 1 and the first empty
// slot ends the list.
std::array<std::string, 21>& O() {
    static std::array<std::string, 21> o;
    return o;
}

// Never destroyed: the process's end would only give the copy back.
Region& SCR() {
    static Region* r = new Region;
    return *r;
}

// Pads the prompts to one width with a blank on each side: "Faktury" and "VAT" both become 9
// characters wide. MENU_ relies on this when it takes the box width from the first prompt. Prompts
// past the twentieth are dropped.
std::string submenu(std::string_view corner, const std::vector<std::string>& prompts) {
    int width = 0;
    for (const auto& p : prompts) width = std::max(width, static_cast<int>(utf8::length(p)));
    for (size_t i = 0; i < prompts.size() && i + 1 < O().size(); ++i) O()[i + 1] = " " + PADR(prompts[i], width) + " ";
    return std::string(corner);
}

namespace {

// The hand-over marker that selects its main-menu item (the last one tested
// that exists decides), as an offset from the quit item; 0 for none.
int marker_back() {
    static constexpr std::pair<const char*, int> kMarkers[] = {
        {"arch.mem", 5}, {"odtw.mem", 4}, {"zadanie1.mem", 3}, {"zadanie2.mem", 2}, {"instart.bat", 1}};
    int found = 0;
    FolderListingScope listing;
    // No break, so a later entry wins: with arch.mem and zadanie2.mem both present the result is
    // 2.
    for (const auto& [file, back] : kMarkers)
        if (exists_nocase(file)) found = back;
    return found;
}

std::optional<int> g_marker_back;  // looked for by start-up, not yet acted on

// Start-up's finding is used once, even when it is 0 for none; after that the folder is searched
// again. With 9 items and offset 5 the marker selects item 4.
int marker_item(int n) {
    const int back = g_marker_back ? *g_marker_back : marker_back();
    g_marker_back.reset();
    return back > 0 ? n - back : 0;
}

void quit_tune() {
    if (data::PARAM_DZW.get() != "T") return;
    for (int hz = 600; hz >= 400; hz -= 20) current().tone(hz, 1);
}

void handover_item(int item, int n) {
    // The offsets in the switch must match those in kMarkers, since a marker and a choice by hand
    // both arrive here.
    auto saved = shell::ScopedRegion::whole_screen();
    switch (n - item) {
        case 5: ARCH(); break;
        case 4: shell::call_routine("ODTW"); break;
        case 3: ZADANIE1(); break;
        case 2: ZADANIE2(); break;
        case 1: INSTALUJ(); break;
        default: break;
    }
}

std::string call_path(const std::string& path) {
    const PathRoutine* routine = find_path_routine(path);
    if (routine == nullptr) {
        shell::RunError e;
        e.gen_code = shell::EG_NOFUNC;
        e.subsystem = "BASE";
        e.subcode = 1001;
        e.description = "Undefined function";
        e.operation = path;
        (void)shell::runtime_error(e);
        // An empty corner makes MENU_ treat the path as a leaf and go back up one level.
        return "";
    }
    shell::RoutineFrame frame(path);
    std::string corner;
    shell::run_guarded(path, [&] {
        corner = (*routine)();
        return Value();
    });
    return corner;
}

}  // namespace

// A stored 0 also counts as looked for, so marker_item does not search again.
void find_handover_marker() { g_marker_back = marker_back(); }

void MENU_() {
    shell::RoutineFrame frame("MENU_");
    Screen& s = current();
    std::string path = "_";
    int item = 1;
    int main_count = 0;
    bool markers_done = false;
    // What lay under each level's box when the level was entered, by path
    // length: leaving the level puts it back.
    std::vector<std::optional<Region>> under;
    for (;;) {
        SCR() = s.save_all();
        // Prompts left from the previous round would make a leaf look like a submenu.
        for (int i = 1; i <= 18; ++i) O()[static_cast<size_t>(i)].clear();
        const std::string corner = call_path(path);
        s.restore(SCR());
        shell::ScopedColour old(shell::COLPRO());

        bool submenu_left = false;
        bool esc = false;
        int n = 0;
        if (O()[1].empty() || corner.empty()) {
            // A leaf: its tables are closed and its menu shown again.
            shell::CLOSE_();
            s.set_last_key(K_ESC);
            esc = true;
        } else {
            int row = 0, col = 0;
            // For corner "5,10" and three prompts 12 wide, the box covers rows 5 to 9 and columns
            // 10 to 23, with the prompts on rows 6 to 8 from column 11.
            std::sscanf(corner.c_str(), "%d,%d", &row, &col);
            while (n + 1 < static_cast<int>(O().size()) && !O()[static_cast<size_t>(n + 1)].empty()) ++n;
            const int width = static_cast<int>(utf8::length(O()[1]));
            std::vector<shell::Prompt> prompts;
            for (int i = 1; i <= n; ++i)
                prompts.push_back({row + i, col + 1, PADR(O()[static_cast<size_t>(i)], width)});
            const size_t level = path.size() - 1;
            if (under.size() <= level) under.resize(level + 1);
            // Saved on the first entry only: on the way back from a deeper level the box itself is
            // already on the screen and would be saved with it.
            if (!under[level]) under[level] = s.save(row, col, row + n + 1, col + width + 1);
            s.box(row, col, row + n + 1, col + width + 1, kBoxSingle);
            if (path == "_") {
                main_count = n;
                // Markers are acted on once a run: one that cannot be deleted
                // must not start its job again and again.
                if (!markers_done) {
                    markers_done = true;
                    if (const int m = marker_item(n); m > 0) {
                        item = m;
                        // The queued Enter makes the menu below accept the marker's item by
                        // itself.
                        s.push_key(K_ENTER);
                    }
                }
            }
            item = shell::MENU(prompts, item);
            esc = item == 0;
            submenu_left = esc;
        }
        old.restore();
        shell::COLSTD();

        if (esc) {
            if (path == "_") {
                // Esc in the main menu does not leave the program, it only moves to the quit item,
                // the last one.
                item = main_count;
                continue;
            }
            // The parent menu reopens on the item it was left from: "_AC" gives 3.
            item = path.back() - 'A' + 1;
            // A leaf normally has no saved region, as it drew no box: "_AC" has length 3 while
            // under holds two levels.
            if (path.size() <= under.size()) {
                if (submenu_left && under[path.size() - 1]) s.restore(*under[path.size() - 1]);
                under.resize(path.size() - 1);
            }
            path.pop_back();
            continue;
        }
        // The last main item quits and the five before it are the hand-over jobs, which run here
        // and never lengthen the path.
        if (path == "_" && item >= main_count - 5) {
            if (item == main_count) {
                quit_tune();
                free_libraries();
                s.clear_all();
                return;
            }
            handover_item(item, main_count);
            continue;
        }
        path += static_cast<char>('A' + item - 1);
        item = 1;
    }
}

}  // namespace tvx::prog
