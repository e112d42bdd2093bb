/*
 * Runs a list screen whose data and actions come from callbacks, and a picker that returns one
 * record number. Both fill a RecordList and browse it through the same ListScreen set-up. In the
 * editor a key ends the browsing, the matching callback acts on the current record, and the rows
 * are then read again, so the callbacks need not update the list themselves. The picker works on
 * the rows it is given and restores the screen when it returns.
 */
#include "assets/ui/list_editor.h"

#include <algorithm>

#include "assets/ui/screen_common.h"
#include "base/xbase.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/messages.h"
#include "shell/screen_guards.h"

namespace tvx::assets::ui {

using namespace screen;

namespace {

// Handled like K_F10, and listed as 247 among the keys that end the browsing in run.
constexpr int K_F10_ALT = 247;

std::string invers() { return shell::CCOLINV.get().empty() ? "N/W" : shell::CCOLINV.get(); }

// The browser over a record list in a window, its lines from `line`.
shell::ListScreen browser(RecordList& list, const std::function<std::string(uint32_t)>& line, int top, int left,
                          int bottom, int right, std::string esc) {
    shell::ListScreen ls;
    ls.ROW_G = top;
    ls.ROW_D = bottom;
    ls.COL_L = left;
    ls.COL_P = right;
    ls.INVERS = invers();
    ls.ESC = std::move(esc);
    // Saves the window's area as it is now, so the background must be drawn before this call and
    // the rows after it.
    ls.CLS = current().save(top, left, bottom + 1, right);
    ls.source = &list.source();
    // Holds references to list and line, and source points into list, so both must outlive the
    // returned browser. A current record of 0 gives an empty line.
    ls.PROC = [&list, &line] { return list.current() ? line(list.current()) : std::string(); };
    return ls;
}

}  // namespace

void ListEditor::run() {
    auto& s = current();
    RecordList list;
    shell::ListScreen ls = browser(list, line, top, left, bottom, right, "13,27,22,48,77,109,7,46,-9,247,28");
    // Left unset when the caller gave no shown.
    if (shown) ls.PROC_SPE = [&] { shown(list.current()); };
    auto reload = [&](uint32_t keep) {
        // A failed read shows its error and leaves an empty list.
        auto r = rows();
        if (!r.ok()) refuse(r.error());
        list.load(r.ok() ? std::move(*r) : std::vector<uint32_t>{});
        list.go_to_record(keep);
        ls.DISP = true;
    };
    // Repeats the entry on the bottom line until edit returns false. After each written row the
    // list goes to its last position, with 0 in place of size() - 1 when nothing was read.
    auto add = [&] {
        for (;;) {
            caption(spaced_captions ? "W P I S Y W A N I E" : "");
            s.clear(bottom, left, bottom, right);
            const bool written = edit(0, bottom);
            caption("");
            if (!written) return;
            reload(0);
            list.go_to_index(list.size() ? list.size() - 1 : 0);
            DISP(ls, bottom);
        }
    };
    int row = top;
    reload(0);
    for (;;) {
        if (list.empty()) {
            s.clear(top, left, bottom, right);
            // Record 0 tells the callback that there is no current row. If the list is still empty
            // after the entry, the editor ends.
            if (shown) shown(0);
            add();
            reload(0);
            if (list.empty()) break;
            continue;
        }
        row = shell::WYBOR(ls, row);
        const int key = s.last_key();
        const uint32_t recno = list.current();
        if (key == K_ESC) break;
        switch (key) {
            case K_INS:
            case '0': add(); break;
            case 'M':
            case 'm':
                caption(spaced_captions ? "M O D Y F I K A C J A" : "");
                edit(recno, row);
                caption("");
                break;
            case K_DEL:
            case '.': {
                caption("K A S O W A N I E");
                const bool yes = shell::TNESC("   Czy skasować? (T/N)   ");
                caption("");
                if (yes) {
                    if (Status st = remove(recno); !st.ok()) refuse(st.error());
                }
                break;
            }
            case K_F10:
            case K_F10_ALT:
                if (search) {
                    caption("S Z U K A N I E");
                    std::vector<uint32_t> all;
                    // Collects the numbers in list order, which moves the current position; the
                    // reload below sets it to the record found, or back to recno.
                    for (size_t i = 0; i < list.size(); ++i) {
                        list.go_to_index(i);
                        all.push_back(list.current());
                    }
                    const auto found = search(all);
                    caption("");
                    reload(found.value_or(recno));
                    // Skips the common reload at the end of the loop, which would return to recno.
                    continue;
                }
                break;
            case K_ENTER:
                if (print) print(recno);
                if (first_after_print) {
                    reload(0);
                    continue;
                }
                break;
            case K_F1: shell::WYSWIETLPOMOC(help); break;
            default: break;
        }
        // Covers the remaining keys, including a refused delete, and asks for the record that was
        // current before the action.
        reload(recno);
    }
}

std::optional<uint32_t> pick(const std::vector<uint32_t>& rows, const std::function<std::string(uint32_t)>& line,
                             int top, int left, int bottom, int right, uint32_t start) {
    auto& s = current();
    // One row and column beyond the list hold the frame, and the next ones the shadow: with bottom
    // 20, the frame is on 21 and the shadow on 22. top and left must be at least 1.
    shell::ScopedRegion saved(top - 1, left - 1, std::min(bottom + 2, kRows - 1), std::min(right + 2, kCols - 1));
    shell::ScopedColour old(shell::COLDLG());
    s.box(top - 1, left - 1, bottom + 1, right + 1, kBoxSingle);
    s.fill(top, left, bottom, right, U' ', s.standard());
    // The shadow of the window.
    for (int r = top; r <= bottom + 2 && r < kRows; ++r) s.put(r, right + 2, U'░', s.standard());
    for (int c = left; c <= right + 2 && c < kCols; ++c) s.put(bottom + 2, c, U'░', s.standard());
    RecordList list;
    list.load(rows);
    list.go_to_record(start);
    shell::ListScreen ls = browser(list, line, top, left, bottom, right, "13,27,1006");
    std::optional<uint32_t> chosen;
    // An empty list is not browsed and gives nothing, just as Esc does.
    if (!list.empty()) {
        shell::WYBOR(ls, top);
        if (s.last_key() != K_ESC) chosen = list.current();
    }
    return chosen;
}

}  // namespace tvx::assets::ui
