// Key presses of the window as the xBase INKEY codes.
#pragma once

#include <QString>
#include <Qt>

namespace tvx::screenqt {

// The INKEY code of one key press; 0 for a key the program has no code for
// (a modifier alone, a dead key).  Alt takes precedence over Ctrl and Ctrl
// over Shift, as on the PC keyboard; Ctrl+Alt with a character is AltGr.
int inkey_code(int qt_key, Qt::KeyboardModifiers modifiers, const QString& text);

}  // namespace tvx::screenqt
