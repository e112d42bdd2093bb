// "instart.bat": what the program leaves in the data folder for the launcher
// once it has prepared an update (the package checked and unpacked beside
// the program), and the launcher's reading of it.  The launcher runs no
// shell on it: it takes the file as data, in exactly the form written here,
// so that a file someone planted in the shared folder runs nothing.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tvx::online {

// A path as one word of /bin/sh: in single quotes, a quote inside as '\''.
std::string shell_quote(std::string_view text);

struct InstallScript {
    std::filesystem::path helper;   // the program folder's "tvxaktualizuj"
    std::filesystem::path staging;  // the program folder's ".aktualizacja"
    std::filesystem::path package;  // the signed package it was unpacked from (its ".sig" beside it)
    std::optional<std::filesystem::path> download_folder;  // the download's private folder, removed after
    friend bool operator==(const InstallScript&, const InstallScript&) = default;
};

// LF line ends: "clear", the notice, the helper on the staging folder and
// the package, and for a download the removal of its private folder.
std::string install_script(const InstallScript& s);

// The script back, when `text` is exactly what install_script writes for
// absolute paths; nothing for any other text.
std::optional<InstallScript> read_install_script(std::string_view text);

}  // namespace tvx::online
