/*
 * Runs the key loop of a small table editor. Each pass shows the list or an empty window, passes
 * the key to one of the screen's callbacks, tells a failure and has the frame redrawn.
 */
#include "shell/table_edit.h"

#include "dbf/dbf.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/common.h"

namespace tvx::shell {

using namespace screen;

void edit_table(dbf::Table& t, ListScreen& ls, const TableEditKeys& keys) {
    Screen& s = current();
    (void)t.go_top();
    int row = ls.ROW_G;
    for (;;) {
        ls.DISP = true;
        // A callback may leave the table past either end, so it goes to the top first; end of file
        // after that means no rows.
        if (t.eof() || t.bof()) (void)t.go_top();
        const bool empty = t.eof();
        int key;
        if (empty) {
            s.clear(ls.ROW_G, ls.COL_L, ls.ROW_D, ls.COL_P);
            key = s.inkey(kWaitForever);
            if (key != K_ESC && key != K_F1 && key != 'D' && key != 'd') key = K_INS;
        } else {
            row = WYBOR(ls, row);
            key = s.last_key();
        }
        // Record 0 stands for no row and keeps M and Del from running.
        const uint32_t current_recno = empty ? 0 : t.recno();
        Status result;
        if (key == K_ESC) break;
        if (key == K_F1) {
            keys.help();
        } else if (key == K_INS || key == '0') {
            result = keys.add(row);
        } else if ((key == 'M' || key == 'm') && current_recno) {
            result = keys.change(current_recno, row);
        } else if ((key == K_DEL || key == '.') && current_recno) {
            result = keys.remove(current_recno);
        } else if (key == 'D' || key == 'd') {
            result = keys.defaults();
            (void)t.go_top();
            // The rows are new, so the old list position no longer applies.
            row = ls.ROW_G;
        }
        if (!result.ok()) refuse(result.error());
        keys.redraw();
    }
}

}  // namespace tvx::shell
