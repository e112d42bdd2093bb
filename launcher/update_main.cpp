// tvxaktualizuj: replaces the program's files with those of an unpacked
// update, all or nothing (see rizuzi/update_install.h).  "instart.bat" runs
// it after the program has ended: tvxaktualizuj <program folder>/.aktualizacja
#include <iostream>

#include "rizuzi/update_install.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "Użycie: tvxaktualizuj FOLDER_AKTUALIZACJI\n";
        return 2;
    }
    const tvx::rizuzi::InstallResult r = tvx::rizuzi::install_update(argv[1]);
    std::cout << r.message << std::endl;
    return r.outcome == tvx::rizuzi::InstallOutcome::Installed ? 0 : 1;
}
