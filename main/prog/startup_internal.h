// Routines of the start-up and the menu shared between the program's files.
#pragma once

#include <filesystem>
#include <string>

namespace tvx::prog {

// The hand-over markers that skip the crash check and the splash.
bool handover_marker_present();
// INDEKS: every index rebuilt with INDEKS_POSTEP on row 24.
void INDEKS();
// RIZUZI_PRZENUMERUJ of the ledger room, called by name.
void RIZUZI_PRZENUMERUJ();
// The ledgers numbered again in the book's order when they keep their
// ordinals (PARAM_LP "T"); a ledger kept without them (PARAM_LP "N") keeps
// the ones it holds, a restored copy's among them, as they are.
void renumber_kept_ordinals();
// The tables of the dictionary that the data folder lacks are created
// (after an interrupted structure upgrade is finished, so a table being
// swapped is never taken for a missing one).
// The folder's repair after a workstation that stopped in the middle of a
// posting (its journal), before any table is opened.
void repair_folder();
void create_missing_tables();
// The report templates beside the program laid into a data folder without
// its "frf", so that a folder made by a first start prints (a folder that
// has one gets a template it lacks, or holds empty, at its printout).
void lay_report_templates(const std::filesystem::path& program_folder);
// The crash check of step 21: rebuilds the indexes of a fresh folder or
// after an interrupted rebuild, guarded by "install.mem".
void crash_check();
// The splash screen.
void splash();
// HASLO: reads the password without echo; true when it matches.
bool HASLO();
// Step 21.4: false when the user left with Esc.
bool start_password();

// The report buffer of this run (step 22) and its removal.
void create_report_buffer();
void delete_report_buffer_files();

// The local time of day as six digits, HHMMSS.
std::string time_hhmmss();

// MENU_: the menu engine, until the quit item.
void MENU_();
// Looks for the hand-over marker the main menu will act on now, while
// start-up has the folder's reading at hand; else MENU_ looks itself.
void find_handover_marker();

// Row 3 of the main screen: "Rok ewidencyjny: " and PARAM_ROK.
void show_year();

// Shows the cursor and frees the libraries (every early way out).
void release_for_exit();

}  // namespace tvx::prog
