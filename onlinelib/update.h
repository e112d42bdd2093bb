// The program update: the version list of the client server, the
// information window about new versions (on request, or after a check in
// the background), and the preparation of an installation from a signed
// package, which "instart.bat" then hands to the helper program.
#pragma once

#include "base/result.h"
#include "onlinelib/install_script.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tvx::online {

// Installed: 24.0 release 0, from the interface version.
inline constexpr long long kInstalledVersion = 24000;
inline constexpr long long kInstalledRelease = 0;

struct VersionEntry {
    long long version = 0, release = 0;
    long long min_version = 0, min_release = 0;
    std::string version_shown;  // "wersja_str"
    std::string address;        // "akt_url"
    long long released = 0;     // "data_wydania": days since 1899-12-30
    std::string changes;        // "opis"
};

struct VersionList {
    bool listed = false;  // "wersje" is an array with entries
    std::vector<VersionEntry> entries;
};

VersionList parse_version_list(const nlohmann::json& answer);

// "24.1b": the version number in 6 digits, its first 3 and last 3 as
// numbers, and the release's letter ("a" to "k" for 1 to 11, then on
// through the alphabet).
std::string version_text(long long version, long long release);

// The entry applies to the installed version (its minimum is below it).
bool applies(const VersionEntry& e, long long version = kInstalledVersion, long long release = kInstalledRelease);
// The last applicable entry with an address that is newer than the
// installed version.
std::optional<VersionEntry> update_to_install(const VersionList& list, long long version = kInstalledVersion,
                                              long long release = kInstalledRelease);

// The information window's text: the heading, then for each entry its
// version, release date and changes.  The changes come as HTML and are
// shown as plain text: tags are dropped, nothing is fetched.
std::string information_page(const VersionList& list);
std::string plain_text(std::string_view html);

// "infower.ini" of the user's settings folder, section "Wersja".
std::filesystem::path notice_file();
// Nothing is shown when the newest release was marked as read less than 30
// whole days before `now`.
bool notice_suppressed(const std::filesystem::path& file, long long newest, std::time_t now);
Status mark_notice_read(const std::filesystem::path& file, long long newest, std::time_t now);

// kliSprawdzAktualizacje: 0 started or shown, 1 nothing to show or busy.
Result<int32_t> check_for_updates(bool wait);
// kliAktualizuj: 0 when "instart.bat" was written, else 1.
Result<int32_t> prepare_update(bool automatic);
// kvrInicjuj forgets the kept list; the background check is waited for.
void forget_version_list();

}  // namespace tvx::online
