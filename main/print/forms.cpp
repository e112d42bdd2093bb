/*
 * Offers the pages of several form routines plus a test page in one menu and sends the chosen page
 * to a dot-matrix printer or to the screen. A routine is looked up by the name cut out of its menu
 * entry and writes its lines into the shared report buffer, which is then copied into a print text
 * or a preview and emptied. Margins and set-up codes live in "_DR_" variables, so the defaults and
 * the stored file have to be loaded before the menu reads them. Printed text passes through
 * BUFORDRUKU to DRUKUJNOWY.
 */
#include "print/forms.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "base/codec.h"
#include "base/files.h"
#include "base/helpers.h"
#include "base/vars.h"
#include "base/xbase.h"
#include "print/drukuj.h"
#include "print/printer_codes.h"
#include "print/profile_screens.h"
#include "print/profiles.h"
#include "print/report_buffer.h"
#include "print/text_print.h"
#include "print/ui.h"
#include "screen/get.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/menu.h"
#include "shell/messages.h"
#include "shell/say.h"
#include "shell/screen_guards.h"

namespace tvx::print {
namespace {

namespace fs = std::filesystem;
using namespace screen;

constexpr std::string_view kTestEntry = " ***** TEST ***** ";
constexpr std::string_view kReset = "\x1b@";
constexpr int kPreviewPage = 56;

// The map is built on first use, so a form can be registered from another file's static
// initialiser. std::less<> lets find_form search with a string_view without making a string.
std::map<std::string, FormRoutine, std::less<>>& registry() {
    static std::map<std::string, FormRoutine, std::less<>> forms;
    return forms;
}

// Entry numbers take two digits with a leading zero: stem "_DR_GR" and entry 3 give "_DR_GR03".
std::string var(std::string_view stem, int entry) { return std::string(stem) + STRZERO(Decimal(entry), 2); }

// A value that is no number or lies outside low..high is replaced by the fallback, not moved to
// the nearest limit: a top margin of 120 reads as 0, not 99.
int number_var(const std::string& name, int low, int high, int fallback) {
    const Value& v = VarStore::global().get(name);
    if (!v.is_number()) return fallback;
    const int64_t n = v.number().to_int();
    return n < low || n > high ? fallback : static_cast<int>(n);
}

using shell::show;

// The path depends on the current directory at each call, so loading and saving meet in the same
// file only while that directory stays the same.
fs::path params_file(std::string_view first_form) {
    return find_nocase(fs::current_path() / (std::string(first_form) + ".mem"));
}

// The box "PARAMETRY DRUKOWANIA" with an entry's values.
constexpr int kBoxTop = 5, kBoxLeft = 38, kBoxBottom = 17, kBoxRight = 79, kValueCol = 74;

// The rows and columns here are repeated in edit_params, whose fields are laid over these values,
// so move both together. The feed has three digits and starts one column earlier, which lines up
// its last digit with the two-digit values.
void show_params(const FormParams& p) {
    Screen& s = current();
    s.box(kBoxTop, kBoxLeft, kBoxBottom, kBoxRight, std::string(kBoxDouble) + " ");
    show(kBoxTop, kBoxLeft + 10, " PARAMETRY DRUKOWANIA ");
    const int c = kBoxLeft + 2;
    show(6, c, "górny margines (ilość wierszy)");
    s.write(6, kValueCol, STR(p.top, 2), s.standard());
    show(8, c, "mikrowysów standardowy......1");
    show(9, c, "definiowany.................2");
    s.write(7, kValueCol, STR(p.feed_mode, 2), s.standard());
    s.write(8, kValueCol - 1, STR(p.feed, 3), s.standard());
    s.write(10, c, PADR(p.own_code, 30), s.standard());
    show(12, c, "lewy margines (ilość znaków)");
    s.write(12, kValueCol, STR(p.left, 2), s.standard());
    show(14, c, "drukowanie dokladne.........1");
    show(15, c, "drukowanie szybkie..........2");
    s.write(13, kValueCol, STR(p.quality, 2), s.standard());
}

// M: the entry's fields edited in the box; true when accepted.
bool edit_params(FormParams& p) {
    // The fields work on copies, and p is assigned only after the read ends without Esc, so a
    // cancelled edit leaves the caller's parameters untouched. The code is padded to 60 characters
    // to give the field room for typing, and trimmed again on acceptance.
    Value top = Decimal(p.top), mode = Decimal(p.feed_mode), feed = Decimal(p.feed), code = PADR(p.own_code, 60),
          left = Decimal(p.left), quality = Decimal(p.quality);
    // The inner check copies low and high because the parameters of range are gone by the time the
    // field calls it.
    auto range = [](int64_t low, int64_t high) {
        return [low, high](Get& g) {
            const int64_t n = g.value().number().to_int();
            return n >= low && n <= high;
        };
    };
    GetList gets;
    gets.add(6, kValueCol, top, "99").valid(range(0, 99));
    gets.add(7, kValueCol, mode, "99").valid(range(1, 2));
    // The condition reads mode by reference each time it runs, so it follows what was just typed
    // there: mode 1 opens the micro-feed, mode 2 the own code.
    gets.add(8, kValueCol - 1, feed, "999")
        .when([&](Get&) { return mode.number() == Decimal(1); })
        .valid(range(0, 180));
    gets.add(10, kBoxLeft + 2, code, "@S30").when([&](Get&) { return mode.number() == Decimal(2); }).valid([](Get& g) {
        return eval_code(g.value().text()).ok();
    });
    gets.add(12, kValueCol, left, "99").valid(range(0, 99));
    gets.add(13, kValueCol, quality, "99").valid(range(1, 2));
    if (read(gets).escaped) return false;
    p.top = static_cast<int>(top.number().to_int());
    p.feed_mode = static_cast<int>(mode.number().to_int());
    p.feed = static_cast<int>(feed.number().to_int());
    p.own_code = RTRIM(code.text());
    p.left = static_cast<int>(left.number().to_int());
    p.quality = static_cast<int>(quality.number().to_int());
    return true;
}

// Waits until an accepted key comes. Esc is returned whatever the list says, Enter only when the
// list holds "\r", and letters must be listed in both cases because the match is exact.
int read_accepted(std::string_view accepted) {
    Screen& s = current();
    for (;;) {
        const int key = s.read_key();
        if (key == K_ESC || key == K_ENTER) {
            if (accepted.find('\r') != std::string_view::npos || key == K_ESC) return key;
            continue;
        }
        // The range test comes before the cast: a key code such as 324 would otherwise shrink to
        // 68, which is "D".
        if (key > 0 && key < 128 && accepted.find(static_cast<char>(key)) != std::string_view::npos) return key;
    }
}

Status send_text(const std::string& text) {
    print_state().BUFORDRUKU = text;
    return DRUKUJNOWY(text, 1);
}

// D on a form page: the routine writes the page, the set-up text and the
// page's lines go to the printer.
bool print_page(const std::string& routine, int page, const FormParams& p) {
    // The routine, the set-up codes and the line feed are all resolved before the report buffer is
    // touched, so an unknown form or a bad code ends the call with a message and nothing sent.
    const FormRoutine* r = find_form(routine);
    if (!r) {
        shell::KOMUN("Brak formularza " + routine);
        return false;
    }
    auto setup = form_setup_codes(p);
    if (!setup.ok()) {
        show_error(setup.error());
        return false;
    }
    auto lf = eval_code(KOD_LF);
    if (!lf.ok()) {
        show_error(lf.error());
        return false;
    }
    auto saved = shell::ScopedRegion::whole_screen();
    // Emptied first, so that the emptiness test after the call speaks only of what this routine
    // wrote.
    report_buffer().clear();
    (*r)(p.top, p.left, page, "D");
    // A routine that refused its page (and said why) wrote nothing: the
    // printer gets nothing either, not even the set-up codes.
    if (report_buffer().empty()) return false;
    shell::CZEKAJ();
    std::string text = *setup + "\r";
    // Each line is brought to exactly 80 characters before its line feed, so every printed row has
    // the same width whatever the routine wrote.
    for (size_t i = 0; i < report_buffer().size(); ++i) text += PADR(report_buffer().record(i).LINIA_L, 80) + *lf;
    text += KOD_EJECT;
    const Status sent = send_text(text);
    if (!sent.ok()) show_error(sent.error());
    report_buffer().clear();
    return sent.ok();
}

// Shows 22 lines in rows 2 to 23 and moves first only as far as needed to keep the current line
// visible. With first 0 and current 30, first becomes 30 - 22 + 1 = 9 and the line lands in row
// 23. Rows past the end are written as blanks to wipe older text.
void draw_preview(const FormPreview& pv, size_t& first) {
    Screen& s = current();
    constexpr int kTop = 2, kBottom = 23;
    const size_t rows = kBottom - kTop + 1;
    if (pv.current < first) first = pv.current;
    if (pv.current >= first + rows) first = pv.current - rows + 1;
    for (int r = kTop; r <= kBottom; ++r) {
        const size_t i = first + static_cast<size_t>(r - kTop);
        const std::string text = i < pv.lines.size() ? PADR(pv.lines[i], kCols) : std::string(kCols, ' ');
        s.write(r, 0, text, i == pv.current ? s.enhanced() : s.standard());
    }
}

// Enter on a form page: the page on screen, with the search and F4.
void preview_page(const std::string& routine, int page, const FormParams& p) {
    const FormRoutine* r = find_form(routine);
    if (!r) {
        shell::KOMUN("Brak formularza " + routine);
        return;
    }
    Screen& s = current();
    auto saved = shell::ScopedRegion::whole_screen();
    shell::ScopedColour old(shell::COLSTD());
    report_buffer().clear();
    (*r)(p.top, p.left, page, "P");
    FormPreview pv;
    pv.name = routine;
    // The lines are copied, so scrolling, searching and the F4 print work on pv and no longer need
    // the report buffer.
    for (size_t i = 0; i < report_buffer().size(); ++i) pv.lines.push_back(report_buffer().record(i).LINIA_L);
    s.clear_all();
    shell::show(0, 0, STATUS(), s.standard());
    shell::show(0, 47, "[F4] - drukowanie", s.standard());
    std::string heading = "FORMULARZ: " + routine;
    s.write(1, 0, PADC(" " + heading + " ", kCols, U'═'), s.standard());
    show(24, 0, "Wprowadź szukany TEKST ─►");
    size_t first = 0;
    draw_preview(pv, first);
    for (;;) {
        const int key = s.read_key();
        bool moved = true;
        switch (key) {
            case K_UP:
                if (pv.current > 0) --pv.current;
                break;
            case K_DOWN:
                if (pv.current + 1 < pv.lines.size()) ++pv.current;
                break;
            case K_PGUP: pv.current -= std::min<size_t>(pv.current, 22); break;
            case K_PGDN:
                if (!pv.lines.empty()) pv.current = std::min(pv.lines.size() - 1, pv.current + 22);
                break;
            default: moved = false;
        }
        if (moved) {
            draw_preview(pv, first);
            continue;
        }
        // Keys that are not scrolling go to PRZEGFORM. Only 0 ends the loop; 1 and 2 both repaint
        // the bottom row, which a search overwrites, and the list.
        const int what = PRZEGFORM(pv, key);
        if (what == 0) break;
        s.clear(24, 0, 24, kCols - 1);
        show(24, 0, "Wprowadź szukany TEKST ─►");
        draw_preview(pv, first);
    }
    report_buffer().clear();
}

}  // namespace

// Registering a name again replaces its routine. Names must be given as entry_routine produces
// them, at most 10 characters and with "_" in place of "-", or the menu will not find them.
void register_form(const std::string& name, FormRoutine routine) { registry()[name] = std::move(routine); }

// The pointer stays good while other forms are added, since map nodes do not move. It is null for
// an unknown name, which callers must test.
const FormRoutine* find_form(std::string_view name) {
    auto it = registry().find(name);
    return it == registry().end() ? nullptr : &it->second;
}

FormLists& form_lists() {
    static FormLists lists;
    return lists;
}

std::vector<std::string> form_entries(const std::array<std::string, 10>& names, const std::array<int, 10>& pages,
                                      int count) {
    std::vector<std::string> out;
    // The clamp keeps the index inside the ten-element arrays, and a form with 0 pages gets no
    // entry. The column layout is what entry_routine and entry_page cut apart: name in 2 to 11,
    // page in 13 and 14, page count in 16 and 17.
    for (int f = 0; f < std::clamp(count, 0, 10); ++f) {
        const size_t i = static_cast<size_t>(f);
        for (int page = 1; page <= pages[i]; ++page)
            out.push_back(" " + PADR(names[i], 10) + " " + STR(page, 2) + "/" + STR(pages[i], 2));
    }
    out.emplace_back(kTestEntry);
    return out;
}

std::string entry_routine(std::string_view entry) {
    std::string name = ALLTRIM(SUBSTR(entry, 2, 10));
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

int entry_page(std::string_view entry) { return static_cast<int>(VAL(SUBSTR(entry, 13, 2)).to_int()); }

// Each value is checked on its own, so one damaged variable falls back to its default and the
// others are kept.
FormParams read_form_params(int n) {
    FormParams p;
    p.top = number_var(var("_DR_GR", n), 0, 99, 0);
    p.left = number_var(var("_DR_LM", n), 0, 99, 0);
    p.feed_mode = number_var(var("_DR_MW", n), 1, 2, 1);
    p.feed = number_var(var("_DR_MWI", n), 0, 180, 0);
    p.own_code = RTRIM(VarStore::global().get(var("_DR_KOD", n)).text());
    p.quality = number_var("_DR_LQ", 1, 2, 2);
    return p;
}

void write_form_params(int n, const FormParams& p) {
    VarStore& v = VarStore::global();
    v.set(var("_DR_GR", n), Value(p.top));
    v.set(var("_DR_LM", n), Value(p.left));
    v.set(var("_DR_MW", n), Value(p.feed_mode));
    v.set(var("_DR_MWI", n), Value(p.feed));
    v.set(var("_DR_KOD", n), Value(PADR(p.own_code, 60)));
    // The quality has no entry number: accepting it for one entry changes it for the whole menu.
    v.set("_DR_LQ", Value(p.quality));
}

void form_params_start(std::string_view first_form, int entries) {
    VarStore& v = VarStore::global();
    // The order matters: old variables go first so that another form's settings do not linger,
    // then defaults fill each entry, then the file overwrites what it holds. Entries the file
    // lacks keep their defaults.
    v.erase_prefix("_DR_");
    FormParams defaults;
    defaults.own_code = "chr(27)+chr(74)+chr(0)";
    for (int n = 1; n <= entries; ++n) write_form_params(n, defaults);
    if (!usable_report_name(first_form)) return;
    const fs::path file = params_file(first_form);
    // The file is also rewritten from the variables when it cannot be restored. A failed save is
    // ignored, and the parameters then last only in memory.
    if (!fs::exists(file) || !v.restore(file).ok()) (void)v.save(file, "_dr_");
}

Result<std::string> form_setup_codes(const FormParams& p) {
    // The reset has to lead, because it would cancel any setting sent before it.
    std::string codes(kReset);
    if (p.quality == 1) codes += "\x1bG";
    if (p.feed_mode == 1) {
        codes += "\x1bJ";
        // Text here is UTF-8, where a lone byte from 128 to 180 is not a valid character, so the
        // micro-feed value is converted before it joins the string.
        codes += to_utf8(std::string(1, static_cast<char>(p.feed)));
    } else {
        codes += TRY(eval_code(p.own_code));
    }
    return codes;
}

void DODAJLINIE(int n) {
    // If the line feed code cannot be evaluated, an empty text is used and the buffer stays as it
    // was, with no error reported.
    const std::string lf = eval_code(KOD_LF).value_or("");
    for (int i = 0; i < n; ++i) print_state().BUFORDRUKU += lf;
}

// Only appends, so the caller empties BUFORDRUKU beforehand and adds the form feed afterwards.
// With top 20 the marks after the first come at 30, 40, 50 and 60, and the loop stops at 70; with
// top 0 it runs all five times.
void(TEST)(int top, int left, std::string_view kind, std::string_view setup) {
    std::string& buf = print_state().BUFORDRUKU;
    const std::string mark = std::string(static_cast<size_t>(std::max(0, left)), ' ') +
                             (kind == "PRZEL" ? "+" + std::string(23, ' ') + "+" + std::string(52, ' ') + "+"
                                              : "+" + std::string(74, ' ') + "+");
    buf += setup;
    DODAJLINIE(top);
    buf += mark;
    for (int k = 1; k <= 5 && 10 * k + top < 65; ++k) {
        DODAJLINIE(10);
        buf += mark;
    }
}

Status print_preview(const FormPreview& pv) {
    const std::string lf = TRY(eval_code(KOD_LF));
    const bool split = splits_pages(profile_in_use());
    std::string buf(kReset);
    for (size_t i = 0; i < pv.lines.size(); ++i) {
        buf += PADR(utf8::substr(pv.lines[i], 0, 80), 80) + lf;
        if ((i + 1) % kPreviewPage != 0) continue;
        buf += KOD_EJECT;
        if (!split) continue;
        // With page splitting each page is sent on its own, and the next buffer starts with a
        // fresh reset. Without a current screen the pages follow one another with no question.
        TRYV(send_text(buf));
        buf = std::string(kReset) + "\r";
        if (!has_current()) continue;
        Screen& s = current();
        shell::ScopedColour old(shell::COLINF());
        s.clear(24, 0, 24, kCols - 1);
        shell::CENTER(24, " Zmień kartkę i naciśnij klawisz ENTER ");
        const int key = s.read_key();
        // The colour is put back before the row is cleared, so the prompt's colour does not stay
        // behind on the blank row.
        old.restore();
        s.clear(24, 0, 24, kCols - 1);
        // Esc drops the remaining pages and still returns success; the pages already sent are not
        // called back.
        if (key == K_ESC) return {};
    }
    buf += KOD_EJECT;
    return send_text(buf);
}

int PRZEGFORM(FormPreview& pv, int key) {
    switch (key) {
        case K_ESC: return 0;
        case K_ENTER: return 1;
        case K_HOME: pv.current = 0; return 2;
        case K_END: pv.current = pv.lines.empty() ? 0 : pv.lines.size() - 1; return 2;
        case K_F4:
            if (Status st = print_preview(pv); !st.ok()) show_error(st.error());
            return 2;
        default: break;
    }
    if (key < 48 || key > 122) return 1;
    Screen& s = current();
    // The key that opened the search is put back in the queue, so it becomes the first character
    // typed into the field.
    s.push_front(key);
    constexpr std::string_view prompt = " Wprowadź szukany TEKST ─►";
    s.clear(24, 0, 24, kCols - 1);
    show(24, 0, prompt);
    Value text = std::string(40, ' ');
    GetList gets;
    // The length is counted in characters, not bytes, because the prompt holds multi-byte letters:
    // 26 characters put the field in column 27.
    const int col = static_cast<int>(utf8::length(prompt)) + 1;
    gets.add(24, col, text, "");
    if (read(gets).escaped) return 2;
    const std::string wanted = UPPER(ALLTRIM(text.text()));
    if (wanted.empty()) return 2;
    // The search runs from the current line, itself included, to the end without wrapping round.
    // When nothing matches, the position does not change.
    for (size_t i = pv.current; i < pv.lines.size(); ++i) {
        if (UPPER(pv.lines[i]).find(wanted) != std::string::npos) {
            pv.current = i;
            break;
        }
    }
    return 2;
}

bool FORM(const std::array<std::string, 10>& names, const std::array<int, 10>& pages, int count, int mode) {
    const std::vector<std::string> entries = form_entries(names, pages, count);
    const int n = static_cast<int>(entries.size());
    form_params_start(names[0], n);
    if (mode != 1) return true;
    Screen& s = current();
    auto saved = shell::ScopedRegion::whole_screen();
    shell::ScopedColour old(shell::COLPRO());
    // The menu grows upwards from row 21: three entries give top 17 and prompts in rows 18 to 20.
    const int bottom = 21, top = bottom - n - 1, left = 0, right = 20;
    s.box(std::max(0, top), left, bottom, right, std::string(kBoxSingle) + " ");
    std::vector<shell::Prompt> prompts;
    for (int i = 0; i < n; ++i) prompts.push_back({top + 1 + i, left + 1, PADR(entries[static_cast<size_t>(i)], 19)});
    int chosen = 1;
    bool printed = false;
    for (;;) {
        shell::COLPRO();
        chosen = shell::MENU(prompts, chosen);
        if (chosen == 0) break;
        const std::string& entry = entries[static_cast<size_t>(chosen - 1)];
        const bool test = chosen == n;
        s.write(prompts[static_cast<size_t>(chosen - 1)].row, left + 1, PADR(entry, 19), s.enhanced());
        shell::COLSTD();
        FormParams p = read_form_params(chosen);
        for (;;) {
            show_params(p);
            // Read again on each pass, since the P key below may have switched the profile.
            const std::string name = profile_in_use().nazwa;
            if (test) {
                profile_line(" Profil: ", name, 28, "[P] - Profil drukarki  [W] - Ust.drukarki");
                s.clear(24, 0, 24, kCols - 1);
                shell::CENTER(24, "[D]-drukowanie   [M]-modyfikacja parametrów drukowania");
            } else {
                profile_line(" Profil: ", name, 30, "[P] - Profil drukarki");
                s.clear(24, 0, 24, kCols - 1);
                shell::CENTER(24,

                              " [Enter]-przeglądanie   [D]-drukowanie   [M]-modyfikacja parametrów drukowania  ");
            }
            ready_tones();
            const int key = read_accepted(test ? "DdMmPpWw" : "\rDdMmPp");
            if (key == K_ESC) break;
            if (key == 'P' || key == 'p') {
                if (int c = WYBIERZPROFILDRUKARKI(profiles().NWYBPROFILDRUKARKIIDX); c > 0)
                    profiles().NWYBPROFILDRUKARKIIDX = c;
            } else if (key == 'W' || key == 'w') {
                WINPRINTPRINTERSETUPDLG(profile_in_use().drukarka);
            } else if (key == 'M' || key == 'm') {
                if (edit_params(p)) {
                    write_form_params(chosen, p);
                    // Writes the variables of all entries, not just the edited one, because they
                    // share the first form's file.
                    if (usable_report_name(names[0])) (void)VarStore::global().save(params_file(names[0]), "_dr_");
                }
            } else if (key == 'D' || key == 'd') {
                if (test) {
                    auto setup = form_setup_codes(p);
                    if (!setup.ok()) {
                        show_error(setup.error());
                        continue;
                    }
                    print_state().BUFORDRUKU.clear();
                    TEST(p.top, p.left, names[0] == "PRZELN" || names[0] == "WPLATN" ? "PRZEL" : "OGOLNY", *setup);
                    print_state().BUFORDRUKU += KOD_EJECT;
                    if (Status st = DRUKUJNOWY(print_state().BUFORDRUKU, 1); !st.ok()) show_error(st.error());
                } else {
                    // print_page stands on the left of the "or" on purpose: the other way round, a
                    // page printed earlier would stop later ones from being sent.
                    printed = print_page(entry_routine(entry), entry_page(entry), p) || printed;
                }
            } else {
                preview_page(entry_routine(entry), entry_page(entry), p);
            }
        }
        s.clear(23, 0, 24, kCols - 1);
        s.clear(kBoxTop, kBoxLeft, kBoxBottom, kBoxRight);
    }
    return printed;
}

}  // namespace tvx::print
