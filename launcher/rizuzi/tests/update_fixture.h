// An update as the program leaves it for the launcher, for the launcher's
// tests: the maker's key and a stand-in of the update helper (it notes its
// arguments) in the program folder, a package signed with that key in a
// download folder of the program's kind, and "instart.bat" naming them.
#pragma once

#include <filesystem>
#include <string>

#include "fixture.h"
#include "onlinelib/install_script.h"
#include "onlinelib/tests/packages.h"

namespace tvx::rizuzi::testing {

struct SignedUpdate {
    fs::path downloads;  // the download's private folder
    fs::path package;    // in it, with its ".sig"
    std::string bytes;   // the package's
    std::string script;  // "instart.bat" as the program writes it
};

inline SignedUpdate signed_update(const fs::path& program, const fs::path& downloads, const fs::path& helper_log,
                                  const online::testing::SigningKey& maker) {
    fs::create_directories(program / "klucze");
    put(program / "klucze" / "maker.pem", maker.public_pem());
    make_script(program / "tvxaktualizuj", "echo \"$@\" > '" + helper_log.string() + "'\n");
    SignedUpdate u;
    u.downloads = downloads;
    u.package = downloads / "aktualizacja-24.1b.tar.xz";
    u.bytes = online::testing::tar_xz({{"wersja", "24001 2"}, {"prog", "nowy"}});
    put(u.package, u.bytes);
    put(u.package.string() + ".sig", maker.sign(u.bytes));
    u.script = online::install_script({program / "tvxaktualizuj", program / ".aktualizacja", u.package, downloads});
    return u;
}

}  // namespace tvx::rizuzi::testing
