// The splash screen and the start-up password.
#include "base/codec.h"
#include "base/files.h"
#include "base/xbase.h"
#include "data/settings.h"
#include "data/settings_vars.h"
#include "prog/globals.h"
#include "prog/startup_internal.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/messages.h"
#include "shell/say.h"
#include "shell/screen_guards.h"

namespace tvx::prog {

namespace fs = std::filesystem;
using namespace screen;

namespace {

// Set by splash() and never cleared; start_password() reads it to decide whether an empty password
// still waits for a key.
bool g_splash_shown = false;

// The computer on the splash: its screen shows the product and the version.
void draw_computer(Screen& s) {
    const std::string version = "ver." + WERSPROG.get();
    // PADC gives the version exactly the 18 cells between the inner bars, so the frame stays
    // aligned.
    const std::vector<std::string> picture = {
        "╔══════════════════════╗", "║ ┌──────────────────┐ ║",
        "║ │     Talvorex     │ ║", "║ │" + PADC(version, 18) + "│ ║",
        "║ └──────────────────┘ ║", "╚══════════╤╤══════════╝",
        "    ╔══════╧╧══════╗",     "    ╚══════════════╝",
    };
    for (size_t i = 0; i < picture.size(); ++i) s.say(1 + static_cast<int>(i), 3, picture[i]);
    shell::CENTER(7, "Talvorex");
    shell::say(3, 46, "QX Systems");
    shell::say(4, 46, "oprogramowanie dla firm");
    shell::say(5, 46, "pomoc@qxsystems.pl");
}

}  // namespace

// Looks in the working folder and stops at the first name found; on true MAIN goes past splash(),
// leaving g_splash_shown false.
bool handover_marker_present() {
    for (const char* name : {"arch.mem", "odtw.mem", "mslowo.mem", "mks.mem", "instart.bat"})
        if (exists_nocase(name)) return true;
    return false;
}

void splash() {
    Screen& s = current();
    g_splash_shown = true;
    shell::ScopedColour old(shell::COLSTD());
    s.clear_all();
    draw_computer(s);
    // The box widens from the screen's centre to columns 3..76.
    for (int left = 39, right = 40; left >= 3; left -= 3, right += 3) {
        // left runs 39, 36 ... 3 while right runs 40, 43 ... 76, so thirteen boxes are drawn and
        // the last has its full width.
        const int l = std::max(left, 3), r = std::min(right, 76);
        s.box(15, l, 17, r, std::string(kBoxDouble) + " ");
        s.flush();
        // A key pressed during the widening is put back, so the wait in start_password() still
        // receives it.
        if (const int key = s.inkey(10); key != 0) s.push_front(key);
    }
    s.box(15, 3, 17, 76, std::string(kBoxDouble) + " ");
    // 72 cells from column 4 end at column 75, just inside the box's right edge.
    shell::say(16, 4, PADC("░▒▓▓█  K S I Ę G A    P R Z Y C H O D Ó W   I   R O Z C H O D Ó W  █▓▓▒░", 72));
    if (data::PARAM_DZW.get() == "T")
        for (int hz : {510, 610, 510, 690, 690, 610, 690}) s.tone(hz, 1);
}

bool HASLO() {
    Screen& s = current();
    std::string typed;
    for (;;) {
        const int key = s.inkey(kWaitForever);
        if (key == K_ENTER) break;
        if (key == K_ESC) {
            // Esc and a wrong password both return false; start_password() tells them apart by
            // this last key.
            s.set_last_key(K_ESC);
            return false;
        }
        if (key == K_BS) {
            // Cut by characters, not bytes, so a Polish letter of two bytes goes whole.
            if (!typed.empty()) typed = utf8::substr(typed, 0, utf8::length(typed) - 1);
            continue;
        }
        const std::string ch = key_char(key);
        // Keys without a character, and those past the eighth, are ignored.
        if (!ch.empty() && utf8::length(typed) < 8) typed += ch;
    }
    return data::start_password_matches(VarStore::global(), UPPER(typed));
}

bool start_password() {
    Screen& s = current();
    if (data::start_password_empty(VarStore::global())) {
        // Only the splash waits for a key; a hand-over start goes on by itself.
        if (!g_splash_shown) return true;
        return s.inkey(kWaitForever) != K_ESC;
    }
    for (;;) {
        shell::ScopedColour old(shell::COLINF());
        s.clear(24, 0, 24, kCols - 1);
        shell::CENTER(24, " (Proszę podać hasło) ");
        old.restore();
        // Keys left over from the splash or from the wrong-password notice must not become part of
        // the new attempt.
        s.clear_typeahead();
        if (HASLO()) {
            s.clear(24, 0, 24, kCols - 1);
            return true;
        }
        if (s.last_key() == K_ESC) return false;
        shell::KOM(1, 0, " Nieprawidłowe hasło ");
    }
}

}  // namespace tvx::prog
