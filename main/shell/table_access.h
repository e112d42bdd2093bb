// The table routines of main/tables as the screens use them: named as the
// shell's own (shell::DOSTEP, shell::OpenTable), with the entry screen of
// the table-bound forms and the notices the routines show on the screen.
#pragma once

#include "screen/get.h"
#include "tables/table_access.h"

namespace tvx::shell {

using namespace tables;

// An entry screen with the cursor shown; PgUp and PgDn do not end it.  The
// cursor is hidden afterwards.
screen::ReadResult READ_(screen::GetList& gets);

// Installs the notices of the table routines on the program's screen (KOMUN
// while waiting, any key but Esc tries again; KOM for their message), as
// start-up does.  They are shown while a screen is installed.
void install_table_notices();

}  // namespace tvx::shell
