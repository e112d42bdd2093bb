#include "screenqt/key_map.h"

#include <QList>

#include "screen/keys.h"

namespace tvx::screenqt {
namespace {

using namespace tvx::screen;

// xBase codes of modified keys that the layer's key list does not name; the
// program may compare against them, so they arrive as the run time sends them.
constexpr int kAltUp = 408, kAltDown = 416, kAltLeft = 411, kAltRight = 413;
constexpr int kAltHome = 407, kAltEnd = 415, kAltPgUp = 409, kAltPgDn = 417;
constexpr int kCtrlIns = 402, kCtrlDel = 403, kAltIns = 418, kAltDel = 419;
constexpr int kCtrlTab = 404, kAltTab = 421, kAltBs = 270, kAltEnter = 284, kAltEsc = 257;
constexpr int kAltDigit[10] = {385, 376, 377, 378, 379, 380, 381, 382, 383, 384};

struct Special {
    int qt_key;
    int plain;
    int ctrl;
    int alt;
};

// Shift leaves these keys as they are.
constexpr Special kSpecial[] = {
    {Qt::Key_Up, K_UP, K_CTRL_UP, kAltUp},
    {Qt::Key_Down, K_DOWN, K_CTRL_DOWN, kAltDown},
    {Qt::Key_Left, K_LEFT, K_CTRL_LEFT, kAltLeft},
    {Qt::Key_Right, K_RIGHT, K_CTRL_RIGHT, kAltRight},
    {Qt::Key_Home, K_HOME, K_CTRL_HOME, kAltHome},
    {Qt::Key_End, K_END, K_CTRL_END, kAltEnd},
    {Qt::Key_PageUp, K_PGUP, K_CTRL_PGUP, kAltPgUp},
    {Qt::Key_PageDown, K_PGDN, K_CTRL_PGDN, kAltPgDn},
    {Qt::Key_Insert, K_INS, kCtrlIns, kAltIns},
    {Qt::Key_Delete, K_DEL, kCtrlDel, kAltDel},
    {Qt::Key_Tab, K_TAB, kCtrlTab, kAltTab},
    {Qt::Key_Backtab, K_SH_TAB, K_SH_TAB, K_SH_TAB},
    {Qt::Key_Backspace, K_BS, K_CTRL_BS, kAltBs},
    {Qt::Key_Return, K_ENTER, K_CTRL_ENTER, kAltEnter},
    {Qt::Key_Enter, K_ENTER, K_CTRL_ENTER, kAltEnter},
    {Qt::Key_Escape, K_ESC, K_ESC, kAltEsc},
};

}  // namespace

int inkey_code(int qt_key, Qt::KeyboardModifiers modifiers, const QString& text) {
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);

    if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F12) {
        int n = qt_key - Qt::Key_F1 + 1;
        if (alt) return alt_f_key(n);
        if (ctrl) return ctrl_f_key(n);
        if (shift) return shift_f_key(n);
        return f_key(n);
    }
    for (const Special& s : kSpecial) {
        if (s.qt_key != qt_key) continue;
        if (qt_key == Qt::Key_Tab && shift && !alt && !ctrl) return K_SH_TAB;
        return alt ? s.alt : ctrl ? s.ctrl : s.plain;
    }

    // The character typed, when there is one (AltGr letters come as text
    // with no Alt, or with both Ctrl and Alt on some keyboards).
    const auto chars = text.toUcs4();
    const char32_t ch = chars.size() == 1 ? chars[0] : 0;
    const bool printable = ch >= 32 && ch != 127;
    const bool altgr = alt && ctrl;
    if (printable && (altgr || (!alt && !ctrl))) return char_key(ch);

    if (alt && qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z)
        return alt_letter(static_cast<char>('a' + qt_key - Qt::Key_A));
    if (alt && qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) return kAltDigit[qt_key - Qt::Key_0];
    if (ctrl && qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) return qt_key - Qt::Key_A + 1;
    return 0;
}

}  // namespace tvx::screenqt
