/*
 * Shows messages, questions and longer texts over the current screen. KOM and the questions behind
 * TNESC and ENTESC take row 24 and leave it cleared, while the boxed displays save the region they
 * cover and put it back together with the caller's colours. CZEKAJ differs in that it waits for
 * nothing and leaves its text standing. ZABLOKUJEKRAN and ODBLOKUJEKRAN work as a pair over two
 * stacks, so locks can be nested and are undone in reverse order.
 */
#include "shell/messages.h"

#include <algorithm>

#include "base/codec.h"
#include "base/dialogs.h"
#include "base/files.h"
#include "base/xbase.h"
#include "screen/get.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/letters.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/simple_print.h"

namespace tvx::shell {
namespace {

using screen::current;
using namespace screen;

// Counts characters, not bytes: "Ł" is two bytes in UTF-8 but takes one column.
int width_of(std::string_view text) { return static_cast<int>(utf8::length(text)); }

// Zero or less means no time limit; 0.5 gives 500.
int seconds_ms(double seconds) { return seconds <= 0 ? kWaitForever : static_cast<int>(seconds * 1000); }

bool sounds_on() { return PARAM_DZW.get() == "T"; }

// A question on row 24: waits for one of the keys; row 24 is cleared after.
int ask(const std::string& scheme_colour, std::string_view text, int tone_ticks, bool (*accepted)(int)) {
    Screen& s = current();
    ScopedColour old(SETCOLOR(scheme_colour));
    s.clear(24, 0, 24, kCols - 1);
    CENTER(24, text);
    if (sounds_on()) {
        s.tone(700, tone_ticks);
        s.tone(700, tone_ticks);
    }
    // Keys typed before the question appeared must not answer it.
    s.clear_typeahead();
    int key = 0;
    do key = s.read_key();
    while (!accepted(key));
    // The caller's colours return first, so that the row is cleared under them.
    old.restore();
    s.clear(24, 0, 24, kCols - 1);
    return key;
}

// The two stacks run in step: entry i of one belongs to entry i of the other, so push and pop both
// together.
std::vector<Region> g_locked;
std::vector<std::string> g_locked_colours;

}  // namespace

void notice_tones() {
    if (!sounds_on()) return;
    current().tone(700, 1);
    current().tone(500, 4);
}

void KOM(double seconds, int, std::string_view text) {
    Screen& s = current();
    ScopedColour old(COLINF());
    s.clear(24, 0, 24, kCols - 1);
    CENTER(24, text);
    notice_tones();
    s.inkey(seconds_ms(seconds));
    old.restore();
    s.clear(24, 0, 24, kCols - 1);
}

void KOMUN(std::string_view text, double seconds) {
    Screen& s = current();
    // The box round the text stays on the screen: two columns of it and a
    // blank on each side.  A text its row cannot hold even with its paths
    // shortened goes on up to three rows rather than lose its words (what
    // failed and what to do about it).
    constexpr int kWidth = kCols - 5;
    // The letters are converted before anything is measured, so the widths are those of the text
    // as shown.
    const std::string letters = polish_letters(text);
    std::vector<std::string> lines{shorten_paths(letters, kWidth)};
    if (width_of(lines[0]) > kWidth) lines = box_lines(letters, kWidth);
    // More than three rows are given up for a single one that fit_row() makes to the width.
    if (lines.size() > 3) lines = {fit_row(letters, kWidth)};
    // The frame's bottom is fixed at row 24 and the box grows upwards: one line gives top = 22
    // with the text in row 23, three lines give top = 20.
    const int top = 23 - static_cast<int>(lines.size());
    ScopedRegion saved(top, 0, 24, kCols - 1);
    ScopedColour old(COLINF());
    int widest = 0;
    for (const std::string& l : lines) widest = std::max(widest, width_of(l));
    // Half the width of the box, counted from column 39: a text of 10 gives k = 7 and columns 32
    // to 46, and one of 75 gives k = 39, which starts at column 0.
    const int k = widest / 2 + 2;
    s.box(top, 39 - k, 24, 39 + k, std::string(kBoxSingle) + " ");
    notice_tones();
    for (size_t i = 0; i < lines.size(); ++i) CENTER(top + 1 + static_cast<int>(i), lines[i]);
    const int64_t until = seconds > 0 ? s.now_ms() + seconds_ms(seconds) : 0;
    // Mouse events do not close the message, so the wait starts again after them. It is counted
    // from the fixed `until` each time, so moving the mouse cannot prolong the display; `until` =
    // 0 stands for no limit.
    for (;;) {
        int wait = kWaitForever;
        if (until) {
            wait = static_cast<int>(until - s.now_ms());
            if (wait <= 0) break;
        }
        int key = s.inkey(wait);
        if (key == 0 && until) break;
        if (key != 0 && !is_mouse(key)) break;
    }
}

// With `mode` the key itself is returned, so the caller can tell "n" from Esc; without it both
// give 0 and "t" or "T" gives 1.
int TNESC(bool mode, std::string_view text) {
    int key =
        ask(CCOLERR.get(), text, 3, [](int k) { return k == 't' || k == 'T' || k == 'n' || k == 'N' || k == K_ESC; });
    if (mode) return key;
    return key == 't' || key == 'T' ? 1 : 0;
}

bool TNESC(std::string_view text) { return TNESC(false, text) == 1; }

int ENTESC(bool mode, std::string_view text) {
    int key = ask(CCOLINB.get(), text, 1, [](int k) { return k == K_ENTER || k == K_ESC; });
    if (mode) return key;
    return key == K_ENTER ? 1 : 0;
}

bool ENTESC(std::string_view text) { return ENTESC(false, text) == 1; }

// Returns at once; the text remains in row 24 until something else writes or clears there.
void CZEKAJ() {
    Screen& s = current();
    ScopedColour old(COLINB());
    s.clear(24, 0, 24, kCols - 1);
    CENTER(24, "Proszę czekać...");
}

void KOMUNIKAT(std::string_view text, std::string_view colour) {
    Screen& s = current();
    // A line wider than the box is broken between words, never cut.
    const std::vector<std::string> lines = box_lines(polish_letters(text), kCols - 6);
    static constexpr std::string_view kClose = " Zamknij ";
    static constexpr std::string_view kCopy = " Kopiuj komunikat do schowka ";
    const int buttons = width_of(kClose) + 2 + width_of(kCopy);
    int inner = buttons;
    for (const auto& l : lines) inner = std::max(inner, width_of(l));
    inner = std::min(inner, kCols - 6);
    // The four extra rows are the two frame lines, a blank row and the buttons: three lines of
    // text give a height of 7.
    const int height = static_cast<int>(lines.size()) + 4;
    const int top = std::max(0, (kRows - height) / 2);
    const int left = (kCols - inner - 4) / 2;
    const int bottom = std::min(kRows - 1, top + height - 1);
    const int right = left + inner + 3;
    int chosen = 0;
    // Each pass saves, draws and puts back the whole box, because after a copy the message is
    // shown again, with the copy button still highlighted.
    for (;;) {
        ScopedRegion saved(top, left, bottom, right);
        ScopedColour old(colour.empty() ? COLDLG() : SETCOLOR(std::string(colour)));
        s.box(top, left, bottom, right, std::string(kBoxDouble) + " ");
        // Stops short of the button row when the box has been cut to the screen's height; the copy
        // to the clipboard still takes every line.
        for (size_t i = 0; i < lines.size() && top + 1 + static_cast<int>(i) < bottom - 1; ++i)
            s.write(top + 1 + static_cast<int>(i), left + 2, PADC(lines[i], inner), s.standard());
        const int brow = bottom - 1;
        const int bcol = left + 2 + (inner - buttons) / 2;
        int key = 0;
        for (;;) {
            s.write(brow, bcol, kClose, chosen == 0 ? s.enhanced() : s.standard());
            s.write(brow, bcol + width_of(kClose) + 2, kCopy, chosen == 1 ? s.enhanced() : s.standard());
            key = s.read_key();
            if (key == K_LEFT || key == K_RIGHT || key == K_TAB || key == K_SH_TAB) chosen = 1 - chosen;
            else if (key == 'z' || key == 'Z') {
                chosen = 0;
                break;
            } else if (key == 'k' || key == 'K') {
                chosen = 1;
                break;
            } else if (key == K_ENTER || key == K_ESC) break;
            else if (key == K_LBUTTONDOWN && s.mouse_row() == brow) {
                // A click counts on the columns of a caption; the two blanks between the buttons
                // choose nothing.
                int c = s.mouse_col();
                if (c >= bcol && c < bcol + width_of(kClose)) {
                    chosen = 0;
                    break;
                }
                int c2 = bcol + width_of(kClose) + 2;
                if (c >= c2 && c < c2 + width_of(kCopy)) {
                    chosen = 1;
                    break;
                }
            }
        }
        // The box goes before the choice is acted on, so that KOMUN saves and restores the screen
        // beneath it.
        old.restore();
        saved.restore();
        if (key == K_ESC || chosen == 0) return;
        std::string copy;
        // Copies the lines as broken for the box, with the letters converted, not the caller's
        // `text`.
        for (size_t i = 0; i < lines.size(); ++i) copy += (i ? "\n" : "") + lines[i];
        s.set_clipboard(copy);
        KOMUN("Komunikat został skopiowany do schowka.", 5);
    }
}

// The wrapped `lines` serve the view alone: printing, copying and saving take `text` as it was
// passed.
void WYSWIETLTEKST(std::string_view text, int top, int bottom, std::string_view title) {
    Screen& s = current();
    // A long line (a service's reason for a failure) goes on in the next
    // rows instead of ending at the frame.
    const std::vector<std::string> lines = text_lines(text, kCols - 2);
    ScopedRegion saved(top, 0, bottom, kCols - 1);
    ScopedColour old(COLSTD());
    s.box(top, 0, bottom - 1, kCols - 1, std::string(kBoxDouble) + " ");
    if (!title.empty()) {
        std::string t = " " + std::string(title) + " ";
        show(top, (kCols - width_of(t)) / 2, t, s.standard());
    }
    // The printed copy is offered once the program has installed it.
    const std::string keys = simple_print_offered()
                                 ? "Esc - zamknij | D - drukuj | C - kopiuj do schowka | Z - zapisz | ↑/↓ - przewiń"
                                 : "Esc - zamknij | C - kopiuj do schowka | Z - zapisz | ↑/↓ - przewiń";
    auto key_line = [&] {
        s.clear(bottom, 0, bottom, kCols - 1);
        show(bottom, (kCols - width_of(keys)) / 2, keys, s.standard());
    };
    key_line();
    // Row `bottom` holds the keys and the frame ends one row above it: for top = 0 and bottom = 24
    // the text has rows 1 to 22, so 22 rows.
    const int rows = bottom - top - 2;
    // The last line can rise no higher than the last text row: 30 lines in 22 rows give 8, and a
    // text that fits gives 0, which stops scrolling.
    const int max_first = std::max(0, static_cast<int>(lines.size()) - rows);
    int first = 0;
    for (;;) {
        for (int r = 0; r < rows; ++r) {
            size_t i = static_cast<size_t>(first + r);
            s.write(top + 1 + r, 1, PADR(i < lines.size() ? lines[i] : "", kCols - 2), s.standard());
        }
        int key = s.read_key();
        if (key == K_ESC) break;
        switch (key) {
            case K_UP:
            case K_MWFORWARD: first = std::max(0, first - 1); break;
            case K_DOWN:
            case K_MWBACKWARD: first = std::min(max_first, first + 1); break;
            case K_PGUP: first = std::max(0, first - rows); break;
            case K_PGDN: first = std::min(max_first, first + rows); break;
            case K_HOME:
            case K_CTRL_PGUP: first = 0; break;
            case K_END:
            case K_CTRL_PGDN: first = max_first; break;
            case 'd':
            case 'D':
                if (simple_print_offered()) {
                    WYDRUKPROSTY(Value(std::string(text)), title);
                    key_line();  // the printout's choice may have used the bottom rows
                }
                break;
            case 'c':
            case 'C':
                s.set_clipboard(std::string(text));
                KOMUN("Komunikat został skopiowany do schowka.", 5);
                break;
            case 'z':
            case 'Z': {
                std::string file;
                if (Dialogs* d = dialogs()) {
                    file = d->save_file(SaveFileRequest{"Zapisz jako...", {{"Plik tekstowy (*.txt)", "*.txt"}}, true})
                               .path;
                } else {
                    // The guard's scope ends before the result is reported, so the line of keys is
                    // back by then.
                    ScopedRegion line(bottom, 0, bottom, kCols - 1);
                    s.clear(bottom, 0, bottom, kCols - 1);
                    shell::say(bottom, 1, "Nazwa pliku:");
                    // The 60 blanks give the entry field its length; ALLTRIM takes the unused ones
                    // off, so a name left blank saves nothing, just as Esc does.
                    Value name = std::string(60, ' ');
                    screen::GetList g;
                    g.add(bottom, 14, name);
                    if (!screen::read(g).escaped) file = ALLTRIM(name.text());
                }
                if (!file.empty()) {
                    if (write_file_atomic(file, text).ok()) KOMUN("Zapisano plik " + file, 5);
                    else KOMUN("Nie można zapisać pliku " + file);
                }
                break;
            }
            default: break;
        }
    }
}

void WYSWIETLPOMOC(const std::vector<std::string>& lines, std::string_view colour) {
    if (lines.empty()) return;
    Screen& s = current();
    const int n = std::min(static_cast<int>(lines.size()), kRows);
    const int top = kRows - n;
    ScopedRegion saved(top, 0, kRows - 1, kCols - 1);
    ScopedColour old(colour.empty() ? COLINF() : SETCOLOR(std::string(colour)));
    // One block of lines as wide as the widest, with a blank on each side,
    // so that nothing of the screen below shows between them.
    std::vector<std::string> shown;
    int widest = 0;
    for (int i = 0; i < n; ++i) {
        // When there are more lines than rows the first ones are dropped: with 30 lines and n = 25
        // the display begins at lines[5].
        shown.push_back(polish_letters(lines[lines.size() - static_cast<size_t>(n) + static_cast<size_t>(i)]));
        widest = std::max(widest, width_of(shown.back()));
    }
    widest = std::min(widest + 2, kCols);
    for (int i = 0; i < n; ++i)
        s.write(top + i, (kCols - widest) / 2, PADR(" " + shown[static_cast<size_t>(i)], widest), s.standard());
    int key = s.inkey(kWaitForever);
    old.restore();
    saved.restore();
    // Any other key is handed on to the next read, so a user can go straight from the help to a
    // command of the screen below. Esc and F1 merely close the help.
    if (key != K_ESC && key != K_F1) s.push_front(key);
}

void ZABLOKUJEKRAN(std::string_view message) {
    Screen& s = current();
    // The screen and the colours are saved before the clearing; SETCOLOR returns the colours it
    // replaces.
    g_locked.push_back(s.save_all());
    g_locked_colours.push_back(SETCOLOR("W/N,N/W,N,N,N/W"));
    s.clear_all();
    CENTER(12, message);
    // No key is read here, so the locked screen is sent out explicitly.
    s.flush();
}

void ODBLOKUJEKRAN() {
    if (g_locked.empty()) return;
    Screen& s = current();
    // What was typed during the lock is thrown away before the old screen returns, so that it does
    // not act on it.
    s.clear_typeahead();
    while (s.inkey() != 0) {}
    s.restore(g_locked.back());
    SETCOLOR(g_locked_colours.back());
    g_locked.pop_back();
    g_locked_colours.pop_back();
}

}  // namespace tvx::shell
