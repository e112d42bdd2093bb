/*
 * Gives the print code its tones, its notices and its dialogs on the 25-line text screen. The
 * small functions draw on the bottom rows and leave their text there, while the settings box puts
 * back the screen it covered. Questions answer with a bool, false meaning that the user left with
 * Esc or declined, and the caller decides what follows.
 */
#include "print/ui.h"

#include "base/codec.h"
#include "base/xbase.h"
#include "print/errors.h"
#include "print/pager.h"
#include "print/printer_codes.h"
#include "screen/get.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/messages.h"
#include "shell/say.h"
#include "shell/screen_guards.h"

namespace tvx::print {
namespace {

using namespace screen;

// Read on each call, so a changed setting takes effect at the next tone.
bool sounds_on() { return shell::PARAM_DZW.get() == "T"; }

}  // namespace

void ready_tones() {
    if (!sounds_on()) return;
    for (int i = 0; i < 3; ++i) current().tone(400, 1);
}

void done_tone() {
    if (sounds_on()) current().tone(500, 9);
}

void show_error(const Error& e) {
    // A print that did not happen has said why already.
    if (already_said(e)) return;
    shell::KOMUNIKAT(e.message);
}

// After a yes the waiting text stays on row 24 when the function returns; only the colour is put
// back, by the guard's destructor. The caller has to overwrite the row when the work is done.
bool paper_question(std::string_view text) {
    if (!shell::ENTESC(text)) return false;
    Screen& s = current();
    shell::ScopedColour old(shell::COLINB());
    s.clear(24, 0, 24, kCols - 1);
    shell::CENTER(24, "Proszę czekać...");
    return true;
}

// The name is padded or cut to `width`, so the hint keeps its column whatever the name: a lead of
// 10 characters and a width of 20 put it at column 30. Lengths are counted in characters, since a
// Polish letter takes two bytes in UTF-8 but one column.
void profile_line(std::string_view lead, std::string_view name, int width, std::string_view hint) {
    Screen& s = current();
    s.clear(23, 0, 23, kCols - 1);
    shell::show(23, 0, lead);
    s.write(23, static_cast<int>(utf8::length(lead)), PADR(name, width), s.standard());
    shell::show(23, static_cast<int>(utf8::length(lead)) + width, hint);
}

// The fields edit local copies, and `settings` and `state` are written only after the form is
// accepted, so Esc leaves both as they were.
bool print_settings_box(DrukSettings& settings, PrintState& state) {
    Screen& s = current();
    auto saved = shell::ScopedRegion::whole_screen();
    shell::ScopedColour old(shell::COLDLG());
    const int top = 3, left = 40, bottom = 21, right = 79;
    s.box(top, left, bottom, right, std::string(kBoxDouble) + " ");
    shell::show(top, left + 2, " PARAMETRY DRUKOWANIA ", s.standard());
    auto say = [&](int row, std::string_view text) { shell::show(row, left + 2, text, s.standard()); };
    say(4, "   1 PICA CONDENSED (17 zn/cal)");
    say(5, "   2 własny kod");
    say(6, "   3 SZEROKOŚĆ ELITE(12 zn/cal)");
    say(7, "kod:");
    say(8, "   1 pojedyncze kartki papieru");
    say(9, "   2 taśma papierowa składana");
    say(10, "   ilość wierszy na stronie");
    say(11, "   1 druk zagęszczony.(8w/cal)");
    say(12, "   2 druk normalny....(6w/cal)");
    say(13, "   lewy margines");
    say(14, "   1 wysuw papieru po wydruku");
    say(15, "   2 brak wysuwu papieru");
    say(16, "   1 drukowanie dokładne");
    say(17, "   2 drukowanie szybkie");
    say(18, "      ilość kopii");
    say(19, "      od strony");
    say(20, "      do strony");

    Value pitch = Decimal(settings.pitch), own = PADR(settings.own_pitch, 40), paper = Decimal(settings.paper),
          lines = Decimal(settings.lines), spacing = Decimal(settings.spacing), margin = Decimal(settings.margin),
          feed = Decimal(settings.feed), quality = Decimal(settings.quality), copies = Decimal(settings.copies),
          from = Decimal(state.STRONAP), to = Decimal(state.STRONAK);
    // The limits are captured by value because the check runs later, inside read(), when the
    // arguments of range() are gone.
    auto range = [](int64_t low, int64_t high) {
        return [low, high](Get& g) {
            const int64_t n = g.value().number().to_int();
            return n >= low && n <= high;
        };
    };
    GetList gets;
    const int col = left + 2;
    gets.add(4, col, pitch, "99").valid(range(1, 3));
    // Reachable only with pitch 2, the own code; `pitch` is captured by reference, so the choice
    // just typed counts. The 40 characters scroll in a window of 27, and a code that cannot be
    // evaluated is refused.
    gets.add(7, col + 5, own, "@S27").when([&](Get&) { return pitch.number() == Decimal(2); }).valid([](Get& g) {
        return eval_code(g.value().text()).ok();
    });
    gets.add(8, col, paper, "99").valid(range(1, 2));
    gets.add(10, col, lines, "99").valid(range(1, 99));
    gets.add(11, col, spacing, "99").valid(range(1, 2));
    gets.add(13, col, margin, "99").valid(range(0, 99));
    gets.add(14, col, feed, "99").valid(range(1, 2));
    gets.add(16, col, quality, "99").valid(range(1, 2));
    // The picture has room for five digits, but the check stops at 99 copies.
    gets.add(18, col, copies, "99999").valid(range(1, 99));
    gets.add(19, col, from, "99999").valid(range(1, 99999));
    // The last page is also compared with the first page as entered above: from 5 to 3 is refused,
    // from 5 to 5 prints one page.
    gets.add(20, col, to, "99999").valid([&](Get& g) {
        const int64_t n = g.value().number().to_int();
        return n >= 1 && n <= 99999 && n >= from.number().to_int();
    });
    ReadResult r = read(gets);
    // Colour and screen are restored before the result is examined, so both ways out leave the
    // same picture.
    old.restore();
    saved.restore();
    if (r.escaped) return false;
    settings.pitch = static_cast<int>(pitch.number().to_int());
    settings.own_pitch = own.text();
    settings.paper = static_cast<int>(paper.number().to_int());
    settings.lines = static_cast<int>(lines.number().to_int());
    settings.spacing = static_cast<int>(spacing.number().to_int());
    settings.margin = static_cast<int>(margin.number().to_int());
    settings.feed = static_cast<int>(feed.number().to_int());
    settings.quality = static_cast<int>(quality.number().to_int());
    settings.copies = static_cast<int>(copies.number().to_int());
    // The page range goes to the print state, not to the report's settings, so it applies to the
    // current printout.
    state.STRONAP = from.number().to_int();
    state.STRONAK = to.number().to_int();
    return true;
}

}  // namespace tvx::print
