// MAIN: the main program from its first step to its exit code.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "screen/backend.h"

namespace tvx::dbf {
class Table;
}

namespace tvx::prog {

struct ProgramOptions {
    std::vector<std::string> args;  // the command line without the program's name
    // The screen's backend; empty: the one the command line asks for
    // (the graphic window for "//GTWVT", else the terminal).
    std::unique_ptr<screen::Backend> backend;
    // Where the online library is loaded from; empty: the program's folder.
    std::filesystem::path program_folder;
};

// Exit codes: 0 for a normal end and every refusal at start-up, 1 after a
// run-time error (that one ends the process from the error handler).
int MAIN(ProgramOptions options);

// The report buffer of this run (fields LINIA_L and LINIA_P, in memory),
// named RAPTEMP; made at its first use, nullptr before start-up names it
// and after shutdown.
dbf::Table* report_buffer();

// ZAMROK: " @ - NOWY ROK " of the menu "D - Porządkowanie zbiorów...": the
// warnings and questions, the copy into "OLD" + year and the next year.
void ZAMROK();
// KASOW: "K - Kasowanie obrotów roku": the warnings and questions, then the
// year's documents emptied, the indexes rebuilt and the stored files deleted.
void KASOW();
// ODTW: "O - Odtwarzanie danych": the copy chosen and handed to the launcher
// (first phase), the restore finished after it (second phase).
void ODTW();

}  // namespace tvx::prog
