// The company notes: one NOTES row per company, its memo edited in a window
// (Alt+N) or shown beside the company list.
#include "base/xbase.h"
#include "data/company.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/hot_keys.h"
#include "shell/memo_editor.h"
#include "shell/messages.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"

namespace tvx::shell {

using namespace screen;

namespace {

// Set while a notes call runs; a nested call of NOTES returns at once.
bool g_open = false;

// The company's row made current, created when missing.  The second look
// under the append lock keeps two workstations from adding a row each.
Result<bool> company_row(dbf::Table& t, const std::string& company) {
    // The key is the DEL mark "+" followed by the company; both fields are still compared on the
    // row the seek stops at.
    const std::string key = "+" + company;
    TRYV(t.seek(key, false));
    if (!t.eof() && t.text("DEL") == "+" && t.text("FIRMA") == company) return true;
    TRYV(lock_append_waiting(t));
    TRYV(t.seek(key, false));
    if (!t.eof() && t.text("DEL") == "+" && t.text("FIRMA") == company) {
        t.unlock_all();
        return true;
    }
    // APP and REPL_ are given no table, so they rely on t being the selected work area. The first
    // failure skips the remaining steps.
    Status made = APP();
    if (made.ok()) made = REPL_("FIRMA", Value(company));
    if (made.ok()) made = t.commit();
    const uint32_t recno = t.recno();
    // The locks are released before the outcome is looked at, so a failed append does not keep
    // other workstations waiting.
    t.unlock_all();
    TRYV(made);
    TRYV(t.go_to(recno));
    return true;
}

// The memo's lines cut to the window's width.
std::vector<std::string> shown_lines(const std::string& text, int width) {
    std::vector<std::string> out;
    std::string rest = text;
    for (;;) {
        const size_t end = rest.find("\r\n");
        std::string line = rest.substr(0, end);
        // With width 25 a line of 60 characters becomes pieces of 25, 25 and 10; one of exactly 25
        // stays whole. An empty memo still gives one empty line.
        while (LEN(line) > width) {
            out.push_back(LEFT(line, width));
            line = SUBSTR(line, width + 1);
        }
        out.push_back(line);
        if (end == std::string::npos) break;
        rest = rest.substr(end + 2);
    }
    return out;
}

// Viewing leaves its drawing on the screen for the caller, while editing saves the whole screen
// first and gives it back on return.
Status notes(bool edit, const std::string& company) {
    auto opened = TRY(open_in_new_area("NOTES", "NOTES", {}, "NOTES"));
    if (!opened) return {};
    dbf::Table& t = *opened;
    if (!TRY(company_row(t, company))) return {};
    Screen& s = current();
    const std::string text = t.text("NOTATKA");
    if (!edit) {
        // Beside the company list: its columns 14 to 38 are left to the notes.
        const int left = 13, right = 39;
        s.box(3, left, 22, right, kBoxDouble);
        shell::show(3, left + 2, "NOTATKI", s.standard());
        const std::vector<std::string> lines = shown_lines(text, right - left - 1);
        // There is room for 18 lines and later ones are not shown. Missing lines are written as
        // blanks, which wipes the notes of the company shown before.
        for (int r = 4; r <= 21; ++r) {
            const size_t i = static_cast<size_t>(r - 4);
            s.write(r, left + 1, PADR(i < lines.size() ? lines[i] : "", right - left - 1), s.standard());
        }
        return {};
    }
    auto saved = ScopedRegion::whole_screen();
    // The window takes the half without the cursor: a cursor in column 10 puts it in columns 40 to
    // 79, one in column 50 in columns 0 to 39.
    const int left = s.col() < 40 ? 40 : 0, right = left + 39;
    s.box(3, left, 22, right, kBoxDouble);
    s.fill(4, left + 1, 21, right - 1, U' ', s.standard());
    shell::show(3, left + (40 - 9) / 2, " NOTATKI ", s.standard());
    shell::show(22, left + 2, "CTRL+W-zapis", s.standard());
    shell::show(22, right - 15, "ESC-rezygnacja", s.standard());
    const std::optional<std::string> edited = MEMOEDIT(text, 4, left + 1, 21, right - 1);
    Status st;
    // Giving up returns no text; then, as with an unchanged text, nothing is locked or written.
    if (edited && *edited != text) {
        EditLock lock(t);
        if (lock.held()) {
            st = t.put(t.field_index("NOTATKA"), Value(*edited));
            if (st.ok()) st = t.commit();
        }
    }
    return st;
}

}  // namespace

void NOTES(bool edit, std::string_view company) {
    if (g_open) return;
    const std::string key = company.empty() ? data::IDENT_FIR.get() : std::string(company);
    // Without a company there is nothing to show; company "0" can be viewed but not edited.
    if (ALLTRIM(key).empty() || (edit && ALLTRIM(key) == "0")) return;
    g_open = true;
    // Alt+N gets an empty handler until this function returns.
    ScopedKey no_second(current(), K_ALT_N, {});
    const Status st = notes(edit, key);
    g_open = false;
    if (!st.ok()) KOMUN(st.error().message);
}

}  // namespace tvx::shell
