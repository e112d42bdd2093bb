/*
 * Draws the windows that the online-services library asks for and hands the answers back through C
 * buffers, numbers and return codes. The library receives one static table of functions and calls
 * them as it needs. The settings form, the text viewer, the file dialog and the message box each
 * finish within one call and give the screen back. The progress box is spread over three calls:
 * opening returns a heap object that holds the saved screen and colours, updating redraws the box
 * and may read a key, and closing deletes the object, which restores both.
 */
#include "shell/online_dialogs.h"

#include "onlinelib/talvorex.h"

#include "base/dialogs.h"
#include "base/codec.h"
#include "base/xbase.h"
#include "screen/get.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/alert.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/letters.h"
#include "shell/screen_guards.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace tvx::shell {

namespace {

using screen::current;
using screen::Get;
using screen::GetList;
using screen::Screen;

// A text of at most `capacity` - 1 bytes into a C buffer, cut at a whole
// character.
void copy_out(const std::string& text, char* buffer, size_t capacity) {
    // Without room even for the closing zero the buffer is left untouched.
    if (capacity == 0) return;
    // Whole characters are dropped until the bytes fit. With capacity 4 the six bytes of "ąęć"
    // shrink to four and then to two, so the buffer gets "ą" and the zero.
    std::string t = text;
    while (t.size() > capacity - 1) t = utf8::substr(t, 0, utf8::length(t) - 1);
    std::memcpy(buffer, t.data(), t.size());
    buffer[t.size()] = '\0';
}

// The library's texts and the windows' own: the letters as the setting says,
// once it is read (the library may open a window before that).
std::string library_text(std::string_view text) { return polish_letters_once_known(text); }

void framed(int top, int left, int bottom, int right, std::string_view caption) {
    Screen& s = current();
    // The blank added after the frame characters fills the inside, wiping what was on the screen
    // there.
    s.box(top, left, bottom, right, std::string(screen::kBoxDouble) + " ");
    const std::string title = " " + library_text(caption) + " ";
    const int width = static_cast<int>(utf8::length(title));
    // The title is centred over the full width: in columns 10 to 69 a title of 20 characters
    // starts (60 - 20) / 2 = 20 further right, in column 30. One too long for the box starts right
    // after the corner and is not cut here.
    s.write(top, left + std::max(1, (right - left + 1 - width) / 2), title, s.standard());
}

// A secret's field (the password, the API key): typed characters are shown
// as "*".  Enter, Tab, Up and Down leave it; Esc leaves it as it was.
void masked_entry(int row, int col, int width, std::string& password) {
    Screen& s = current();
    // Keys change only this copy. The caller's text is replaced on a leaving key, so Esc needs no
    // undo, and the F2 handler of the form sees the password last accepted, not one still being
    // typed.
    std::string typed = password;
    const auto show = [&] {
        // Characters are counted, not bytes, so a Polish letter gives one star. Past the field's
        // width the stars stop growing although typing still goes in.
        const int stars = std::min(width, static_cast<int>(utf8::length(typed)));
        s.write(row, col, PADR(std::string(static_cast<size_t>(stars), '*'), width), s.enhanced());
        s.set_cursor(row, col + stars);
    };
    for (;;) {
        show();
        const int key = s.read_key();
        if (key == screen::K_ESC) break;
        if (key == screen::K_ENTER || key == screen::K_TAB || key == screen::K_DOWN || key == screen::K_UP ||
            key == screen::K_SH_TAB) {
            password = typed;
            if (key == screen::K_UP || key == screen::K_SH_TAB) s.push_front(key);
            break;
        }
        if (key == screen::K_BS) {
            // Removes a whole character; cutting one byte could leave half a letter behind.
            if (!typed.empty()) typed = utf8::substr(typed, 0, utf8::length(typed) - 1);
            continue;
        }
        if (key == screen::K_CTRL_Y) {
            typed.clear();
            continue;
        }
        const std::string ch = screen::key_char(key);
        // Keys that stand for no character give an empty text and are ignored. The limit counts
        // bytes and keeps one for the closing zero.
        if (!ch.empty() && typed.size() + ch.size() < TVX_FORM_TEXT) typed += ch;
    }
    // Drawn from the caller's text and not from the copy, so after Esc the number of stars matches
    // the value that was kept.
    const int stars = std::min(width, static_cast<int>(utf8::length(password)));
    s.write(row, col, PADR(std::string(static_cast<size_t>(stars), '*'), width), s.standard());
}

bool yes_no(Get& g) { return VALIDTAKNIE(g.value().text(), g.row(), g.col()); }

// Works on local values and writes them to the form only when the reading ends without Esc: the
// answer is then 1. On Esc it is 0 and no setting has been stored. Captions and fields are placed
// by separate numbers, so moving a caption means moving its field further down as well.
int32_t settings_form(void*, const char* caption, TvxSettingsForm* form) {
    Screen& s = current();
    auto saved = ScopedRegion::whole_screen();
    ScopedColour old(COLDLG());
    constexpr int kTop = 2, kLeft = 3, kBottom = 22, kRight = 76;
    framed(kTop, kLeft, kBottom, kRight, caption);
    s.say(3, 5, library_text("Aktualizacje"), s.enhanced());
    s.say(4, 7, library_text("Sprawdź dostępność aktualizacji przy uruchomieniu programu:"));
    s.say(6, 5, library_text("Konto klienta"), s.enhanced());
    s.say(7, 7, library_text("Login:"));
    s.say(8, 7, library_text("Hasło:"));
    s.say(9, 7, library_text("F2 - Testuj połączenie      F3 - Resetowanie hasła"));
    s.say(10, 7, library_text(form->password_place != nullptr ? form->password_place : ""));
    s.say(12, 5, library_text("Usługa REGON"), s.enhanced());
    s.say(13, 7, library_text("Pobieranie danych kontrahenta z bazy REGON:"));
    s.say(14, 7, library_text("Aktualizuj dane strasze niż "));
    s.say(14, 40, library_text("dni"));
    s.say(16, 5, library_text("SaldeoSMART"), s.enhanced());
    s.say(17, 7, library_text("Klucz API:"));
    s.say(18, 7, library_text("Nazwa użytkownika:"));
    s.say(19, 7, library_text("Program ID:"));
    s.say(19, 27, form->program_id != nullptr ? form->program_id : "", s.enhanced());
    s.say(20, 7, library_text("Serwer testowy SaldeoSMART:"));
    s.say(kBottom, 20, library_text(" PgDn - OK   Esc - Anuluj "));

    // The form's flags are numbers, the fields hold "T" or "N". On the way back only "T" becomes
    // 1.
    const auto flag = [](int32_t v) { return Value(v != 0 ? "T" : "N"); };
    Value check = flag(form->check_at_start), regon = flag(form->regon_lookup),
          test = flag(form->document_service_test);
    // Padding to the full length leaves room to type behind the present text; RTRIM takes it off
    // again before the value is used.
    Value login = PADR(form->login, TVX_FORM_TEXT - 1);
    // The limits match the four-digit picture of the field, so a negative number shows as 0 and
    // 12000 as 9999. The same limits are applied to the number typed.
    Value days = Decimal(std::clamp(form->regon_days, 0, 9999));
    Value user = PADR(form->document_service_user, TVX_FORM_TEXT - 1);
    // The password and the API key are secrets alike: both show as "*".
    std::string password = form->password, key = form->document_service_key;
    const int masked_col = 27, masked_width = 40;
    // The stars have to be drawn here because the fields of both secrets hold only empty slots,
    // and masked_entry draws a secret only once its field is reached.
    for (const auto& [row, text] : {std::pair<int, const std::string*>{8, &password}, {17, &key}})
        s.write(row, masked_col,
                PADR(std::string(std::min<size_t>(utf8::length(*text), masked_width), '*'), masked_width),
                s.standard());

    GetList gets;
    gets.add(4, 68, check, "!").valid(yes_no);
    // The picture shows 40 columns and scrolls a longer text within them.
    Get& login_field = gets.add(7, 27, login, "@S40");
    Value password_slot(""), key_slot("");
    // The empty slot only gives the secret its place in the order of fields. Reaching it runs the
    // condition, in which masked_entry does the whole entry; the answer false keeps the reader
    // from editing the slot itself.
    gets.add(8, masked_col, password_slot).when([&](Get&) {
        masked_entry(8, masked_col, masked_width, password);
        return false;
    });
    gets.add(13, 51, regon, "!").valid(yes_no);
    gets.add(14, 35, days, "9999");
    gets.add(17, masked_col, key_slot).when([&](Get&) {
        masked_entry(17, masked_col, masked_width, key);
        return false;
    });
    gets.add(18, 27, user, "@S40");
    gets.add(20, 35, test, "!").valid(yes_no);

    // The form's buttons: the login as it is being typed.
    const auto login_now = [&] { return RTRIM(login_field.value().text()); };
    // The login is taken from its field at the moment of the key press, without padding. Its text
    // is a temporary that lives only for the call, so the callee must copy it to keep it.
    screen::ScopedKey f2(s, screen::K_F2, [&] {
        if (form->test_connection) form->test_connection(form->library, login_now().c_str(), password.c_str());
    });
    screen::ScopedKey f3(s, screen::K_F3, [&] {
        if (form->reset_password) form->reset_password(form->library);
    });
    const screen::ReadResult r = screen::read(gets);
    // Colours and screen go back before the result is looked at, so both ways out leave the same
    // picture.
    old.restore();
    saved.restore();
    if (r.escaped) {
        std::fill(password.begin(), password.end(), '\0');
        std::fill(key.begin(), key.end(), '\0');
        return 0;
    }
    form->check_at_start = RTRIM(check.text()) == "T" ? 1 : 0;
    form->regon_lookup = RTRIM(regon.text()) == "T" ? 1 : 0;
    form->document_service_test = RTRIM(test.text()) == "T" ? 1 : 0;
    form->regon_days = std::clamp(static_cast<int32_t>(days.number().to_int()), 0, 9999);
    // sizeof gives the length of each array in the form. Were a member turned into a pointer, it
    // would give the size of the pointer and cut the text.
    copy_out(RTRIM(login.text()), form->login, sizeof form->login);
    copy_out(password, form->password, sizeof form->password);
    copy_out(key, form->document_service_key, sizeof form->document_service_key);
    copy_out(RTRIM(user.text()), form->document_service_user, sizeof form->document_service_user);
    std::fill(password.begin(), password.end(), '\0');
    std::fill(key.begin(), key.end(), '\0');
    return 1;
}

// Enter and Esc close the window alike, and the tick is stored in both cases. Without a place to
// store it the box can still be ticked on the screen, but the answer is dropped.
void text_viewer(void*, const char* caption, const char* text, const char* check_caption, int32_t* checked,
                 const char* close_caption) {
    Screen& s = current();
    auto saved = ScopedRegion::whole_screen();
    ScopedColour old(COLDLG());
    constexpr int kTop = 1, kLeft = 1, kBottom = 23, kRight = 78;
    // The text gets rows 2 to 20 and 74 columns, 3 to 76. Row 21 stays blank and row 22 holds the
    // tick box and the key line.
    constexpr int kFirst = kTop + 1, kLast = kBottom - 3, kWidth = kRight - kLeft - 3;
    framed(kTop, kLeft, kBottom, kRight, caption);
    const std::vector<std::string> lines = text_lines(text != nullptr ? text : "", kWidth);
    const int shown = kLast - kFirst + 1;
    // The furthest first line, chosen so that the last page is full: 30 lines in 19 rows give 11.
    // A text that fits gives 0 and cannot scroll.
    const int most = std::max(0, static_cast<int>(lines.size()) - shown);
    int first = 0;
    bool ticked = checked != nullptr && *checked != 0;
    for (;;) {
        for (int i = 0; i < shown; ++i) {
            const size_t n = static_cast<size_t>(first + i);
            s.write(kFirst + i, kLeft + 2, PADR(n < lines.size() ? lines[n] : std::string(), kWidth), s.standard());
        }
        s.write(
            kBottom - 1, kLeft + 2,
            PADR(std::string(ticked ? "[X] " : "[ ] ") + library_text(check_caption != nullptr ? check_caption : ""),
                 40),
            s.enhanced());
        s.write(kBottom - 1, kRight - 35,
                PADR(library_text("Spacja - zaznacz  Enter - ") +
                         library_text(close_caption != nullptr ? close_caption : ""),
                     34),
                s.standard());
        const int key = s.read_key();
        if (key == screen::K_ENTER || key == screen::K_ESC) break;
        if (key == screen::K_SPACE || key == screen::K_INS) ticked = !ticked;
        if (key == screen::K_DOWN) first = std::min(most, first + 1);
        if (key == screen::K_UP) first = std::max(0, first - 1);
        if (key == screen::K_PGDN) first = std::min(most, first + shown);
        if (key == screen::K_PGUP) first = std::max(0, first - shown);
        if (key == screen::K_HOME) first = 0;
        if (key == screen::K_END) first = most;
    }
    if (checked != nullptr) *checked = ticked ? 1 : 0;
}

// The order of the first two members matters: the screen is saved before the colours change, and
// destruction runs backwards, colours first and screen last. Between the calls the dialog colours
// stay in force, which is why progress_update can use the standard and enhanced ones directly.
struct ProgressBox {
    ScopedRegion saved = ScopedRegion::whole_screen();
    ScopedColour old_colour{COLDLG()};
    std::vector<std::string> steps;
    std::string cancel;
    int turn = 0;  // of the bar without a known end
};

constexpr int kBoxTop = 7, kBoxLeft = 10, kBoxRight = 69;

// The captions are copied, so the library's texts are needed only during this call. The returned
// object belongs to the caller until progress_close gets it.
void* progress_open(void*, const char* caption, const char* const* steps, int32_t count, const char* cancel) {
    Screen& s = current();
    auto* box = new ProgressBox;
    for (int32_t i = 0; i < count; ++i) box->steps.push_back(library_text(steps[i] != nullptr ? steps[i] : ""));
    box->cancel = library_text(cancel != nullptr ? cancel : "");
    // With three steps the border is on row 7, the steps on 8 to 10, a blank row on 11, the bar on
    // 12, the line of text on 13, the button on 14 and the lower border on 15. progress_update
    // counts its rows by the same offsets.
    const int bottom = kBoxTop + count + 5;
    framed(kBoxTop, kBoxLeft, bottom, kBoxRight, caption != nullptr ? caption : "");
    s.flush();
    return box;
}

int32_t progress_update(void*, void* handle, const int32_t* states, const char* line, int64_t done, int64_t total,
                        int32_t cancel_enabled) {
    Screen& s = current();
    auto* box = static_cast<ProgressBox*>(handle);
    if (box == nullptr) return 0;
    const int count = static_cast<int>(box->steps.size());
    for (int i = 0; i < count; ++i) {
        static constexpr std::string_view kMarks[] = {"[ ]", "[>]", "[+]", "[x]"};
        // The state picks the mark by its position, so the marks must stay in the order of the
        // step constants. Limiting it keeps an unknown state from reading past the table.
        const int32_t st = std::clamp<int32_t>(states[i], TVX_STEP_PENDING, TVX_STEP_FAILED);
        s.write(kBoxTop + 1 + i, kBoxLeft + 2, std::string(kMarks[st]) + " " + PADR(box->steps[size_t(i)], 50),
                st == TVX_STEP_ACTIVE ? s.enhanced() : s.standard());
    }
    // 69 - 10 - 5 = 54 cells, the same width as a step's mark, blank and 50-column caption.
    constexpr int kBar = kBoxRight - kBoxLeft - 5;
    std::string bar;
    if (total > 0) {
        // Multiplying before dividing keeps the fraction: 50 of 200 gives 50 * 54 / 200 = 13
        // cells, where 50 / 200 alone would be 0. The minimum stops the bar at its end when more
        // arrives than was announced.
        const int full = static_cast<int>(std::min<int64_t>(kBar, done * kBar / total));
        for (int i = 0; i < kBar; ++i) bar += i < full ? "█" : "░";
    } else {
        // Without a known total a block of six cells moves one cell right with each update. Near
        // the end it is cut, at 50 to cells 50 to 53, and after 53 it starts again at 0.
        box->turn = (box->turn + 1) % kBar;
        for (int i = 0; i < kBar; ++i) bar += (i >= box->turn && i < box->turn + 6) ? "█" : "░";
    }
    s.write(kBoxTop + count + 2, kBoxLeft + 2, bar, s.standard());
    s.write(kBoxTop + count + 3, kBoxLeft + 2, PADR(library_text(line != nullptr ? line : ""), kBar), s.standard());
    const std::string button = "< " + box->cancel + " >";
    s.write(kBoxTop + count + 4, kBoxLeft + (kBoxRight - kBoxLeft + 1 - static_cast<int>(utf8::length(button))) / 2,
            button, cancel_enabled != 0 ? s.enhanced() : s.standard());
    s.flush();
    // With the button disabled the call ends before any key is read, so it cannot report a cancel.
    if (cancel_enabled == 0) return 0;
    // A key typed while the download runs: Esc or Enter press the button.
    const int key = s.inkey();
    return key == screen::K_ESC || key == screen::K_ENTER ? 1 : 0;
}

// Deleting the object is what restores the colours and the screen; the handle must not be used
// afterwards.
void progress_close(void*, void* handle) {
    auto* box = static_cast<ProgressBox*>(handle);
    if (box == nullptr) return;
    delete box;
}

// Answers 1 only with the complete path in the buffer. No dialogs, no choice and a path that does
// not fit all give 0.
int32_t open_file(void*, const char* title, const char* filter, char* path, int32_t capacity) {
    Dialogs* d = dialogs();
    if (d == nullptr || path == nullptr || capacity <= 0) return 0;
    OpenFileRequest request;
    request.title = title != nullptr ? title : "";
    const std::string f = filter != nullptr ? filter : "";
    std::vector<std::string> parts;
    // Splits the filter at the bars and keeps empty parts: "XML|*.xml|" gives "XML", "*.xml" and
    // "".
    for (size_t start = 0;;) {
        const size_t bar = f.find('|', start);
        parts.push_back(f.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    // Parts are taken in pairs, so "XML|*.xml" makes one filter. A part left over is ignored, and
    // an empty filter, being a single part, makes none.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) request.filters.push_back({parts[i], parts[i + 1]});
    auto saved = ScopedRegion::whole_screen();
    const std::string chosen = d->open_file(request);
    saved.restore();
    // A shortened path would name another file, so one that does not fit is refused. A path of
    // exactly `capacity` bytes is already too long, as the closing zero needs one.
    if (chosen.empty() || chosen.size() >= static_cast<size_t>(capacity)) return 0;
    copy_out(chosen, path, static_cast<size_t>(capacity));
    return 1;
}

void message_box(void*, const char* text, int32_t kind) {
    auto saved = ScopedRegion::whole_screen();
    const std::string t = text != nullptr ? text : "";
    (void)kind;  // the box looks the same for both
    ALERT(t, {"OK"});
}

}  // namespace

const TvxHostDialogs* online_dialogs() {
    // The entries are matched by position, so their order has to follow the members of
    // TvxHostDialogs.
    static const TvxHostDialogs table = {
        TVX_HOST_DIALOGS_VERSION, nullptr,        settings_form, text_viewer, progress_open,
        progress_update,          progress_close, open_file,     message_box};
    return &table;
}

}  // namespace tvx::shell
