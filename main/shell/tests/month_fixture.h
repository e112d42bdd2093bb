// Shared by the monthly menu, month routine and document buffer tests.
#pragma once

#include "fixture.h"

namespace tvx::shell::testing {

// Polish letters on screen, as a user with the letter file sees them.
inline void polish_letters_on(screen::TestScreen& t) {
    t.keys({screen::K_ESC});
    POLSKA1();
    letters_start();
}

}  // namespace tvx::shell::testing
