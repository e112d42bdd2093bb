// Printing onto pre-printed forms (bank transfer and payment orders) on a
// dot-matrix printer.  FORM offers the pages of one or more form routines
// and a test page in a small menu, keeps the margins and printer set-up of
// every menu entry in "<first form>.mem" (every "_dr_*" variable), shows a
// page on screen with a search, and prints it with fixed ESC/P set-up codes.
//
// A form routine writes the lines of one page into the report buffer with
// RL (report_buffer.h), starting with `top` empty lines and putting `left`
// blanks before every line; in preview mode ("P") it may write a notice.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tvx::print {

// routine(top margin, left margin, page number (by reference), mode "D" print or "P" preview)
using FormRoutine = std::function<void(int top, int left, int& page, std::string_view mode)>;

// Form routines are called by name; the subsystem that owns one registers it.
void register_form(const std::string& name, FormRoutine routine);
const FormRoutine* find_form(std::string_view name);

// NAZFORM and STRFORM, the caller's lists: ten form names and page counts.
struct FormLists {
    std::array<std::string, 10> NAZFORM;
    std::array<int, 10> STRFORM{};
    void clear() { *this = FormLists{}; }
};
FormLists& form_lists();

// FORM: the form printer over the first `count` forms of the lists; true
// when a page of a form went to the printer (a test page does not count).
// A `mode` other than 1 only creates the default parameters, and is true.
bool FORM(const std::array<std::string, 10>& names, const std::array<int, 10>& pages, int count, int mode = 1);

// The menu entries: one per page of every form, then " ***** TEST ***** ".
std::vector<std::string> form_entries(const std::array<std::string, 10>& names, const std::array<int, 10>& pages,
                                      int count);
// The routine and page of an entry: characters 2 to 11 trimmed with "-" as
// "_", and characters 13 and 14.
std::string entry_routine(std::string_view entry);
int entry_page(std::string_view entry);

// The parameters of entry nn (from 1): _DR_GRnn, _DR_LMnn, _DR_MWnn,
// _DR_MWInn, _DR_KODnn, and the shared _DR_LQ.
struct FormParams {
    int top = 0;           // _DR_GRnn  top margin in lines
    int left = 0;          // _DR_LMnn  left margin in characters
    int feed_mode = 1;     // _DR_MWnn  1 standard micro-feed, 2 own code
    int feed = 0;          // _DR_MWInn micro-feed in 1/180 inch (mode 1)
    std::string own_code;  // _DR_KODnn own set-up code, an expression (mode 2)
    int quality = 2;       // _DR_LQ    1 exact, 2 fast
};
FormParams read_form_params(int entry);
void write_form_params(int entry, const FormParams& p);
// The defaults of `entries` entries and _DR_LQ into the variables, then
// "<first>.mem" restored, or written when it is missing.
void form_params_start(std::string_view first_form, int entries);

// The set-up text: ESC "@", ESC "G" for exact printing, then ESC "J" and
// the micro-feed byte, or the evaluated own code.
Result<std::string> form_setup_codes(const FormParams& p);

// TEST: the test pattern appended to BUFORDRUKU after `setup`: `top` line
// feeds and a mark line, then ten line feeds and the mark line while
// 10 k + top < 65 (k = 1..5).  Kind "PRZEL" marks a two-part transfer form.
// The name is in brackets so that a function-like TEST macro (GoogleTest's)
// leaves it alone; call it as (TEST)(...) where such a macro is visible.
void(TEST)(int top, int left, std::string_view kind = "OGOLNY", std::string_view setup = {});
// DODAJLINIE: n evaluated KOD_LF codes appended to BUFORDRUKU.
void DODAJLINIE(int n);

// The preview of a form page and its key handler.
struct FormPreview {
    std::string name;
    std::vector<std::string> lines;  // LINIA_L of the report buffer
    size_t current = 0;
};
// PRZEGFORM: 0 closes the list, 1 goes on, 2 redraws.  Letters and digits
// start a search, F4 prints the preview, Home and End jump.
int PRZEGFORM(FormPreview& preview, int key);
// The F4 print of a preview: ESC "@", every line's first 80 characters with
// KOD_LF, a form feed after every 56 lines (with page splitting each page
// sent, and " Zmień kartkę i naciśnij klawisz ENTER " asked), a form feed at the end.
Status print_preview(const FormPreview& preview);

}  // namespace tvx::print
