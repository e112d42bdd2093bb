// tvx_mkdata FOLDER: makes a data folder for a first start, as the
// installer leaves it: the folder, every table of the dictionary (tables
// already there are kept), the report templates beside the program (those
// there are kept) and the screen's Polish letters.
#include <filesystem>
#include <iostream>

#include "base/codec.h"
#include "base/files.h"
#include "base/os_errors.h"
#include "base/vars.h"
#include "data/dictionary.h"
#include "data/folder.h"
#include "data/table_maintenance.h"
#include "shell/letters.h"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (argc != 2) {
        std::cerr << "użycie: tvx_mkdata FOLDER\n";
        return 2;
    }
    const fs::path folder = argv[1];
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        std::cerr << "Nie można utworzyć folderu " << folder << ": " << tvx::os_error_text(ec) << '\n';
        return 1;
    }
    if (auto r = tvx::data::recover_interrupted_upgrade(folder); !r) {
        std::cerr << r.error().message << '\n';
        return 1;
    }
    if (auto r = tvx::data::DBFUTWORZWSZYSTKO(folder); !r) {
        std::cerr << r.error().message << '\n';
        return 1;
    }
    const auto self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        if (auto r = tvx::data::lay_report_templates(self.parent_path() / "frf", folder); !r)
            std::cerr << r.error().message << '\n';
    }
    if (!fs::exists(tvx::find_nocase(folder / "POLZNAK.DEF"), ec)) {
        auto w =
            tvx::write_file_atomic(folder / "POLZNAK.DEF", tvx::from_utf8(tvx::shell::kLetters, tvx::CodePage::Cp852));
        if (!w) std::cerr << w.error().message << '\n';
    }
    if (!fs::exists(tvx::find_nocase(folder / "POLSKA.mem"), ec)) {
        tvx::VarStore vars;
        vars.set("POLSKA_1", true);
        vars.set("POLSKA_2", false);
        vars.set("POLSKA_3", "0");
        vars.set("POLSKA_D", "N");
        if (auto w = vars.save(folder / "POLSKA.mem", "POLSKA_"); !w) std::cerr << w.error().message << '\n';
    }
    return 0;
}
