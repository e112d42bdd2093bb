// EDEKKONFIG ("E - Parametry eDeklaracji"): how e-declarations and SAF-T
// files leave the program, the schema check, the test gateway, the digest
// for signatures and two tax-office codes, kept in "paramedek.mem".  The
// online-services library takes the digest and the checker only at
// start-up, so a change of those applies from the next start.
#pragma once

namespace tvx::company::ui {

// The screen, on the settings-screen pattern; ends with all tables closed.
void EDEKKONFIG();
// The current values of the screen.
void EDEKKONFIGPOKAZ();

}  // namespace tvx::company::ui
