// tvxaktualizuj: replaces the program's files with those of an unpacked
// update, all or nothing (see rizuzi/update_install.h).  "instart.bat" names
// it, and the launcher runs it after the program has ended:
//   tvxaktualizuj <program folder>/.aktualizacja <signed package>
// With the package, the folder is unpacked from it anew once its signature
// checks, so that only a signed package is ever installed.
#include <iostream>

#include "rizuzi/update_install.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::cerr << "Użycie: tvxaktualizuj FOLDER_AKTUALIZACJI [PAKIET]\n";
        return 2;
    }
    const tvx::rizuzi::InstallResult r =
        argc == 3 ? tvx::rizuzi::install_package(argv[1], argv[2]) : tvx::rizuzi::install_update(argv[1]);
    std::cout << r.message << std::endl;
    return r.outcome == tvx::rizuzi::InstallOutcome::Installed ? 0 : 1;
}
