// Update packages: a tar.xz of the program folder's new files with a file
// "wersja" ("<version number> <release>", as 24001 2 for 24.1b), and beside
// it a detached Ed25519 signature of the package's bytes (64 bytes, the
// package's name + ".sig").  A package is opened only after its signature
// checks against a key the program trusts: the one built in, or a PEM public
// key in the program folder's "klucze".  Nothing of the data folder or of
// the user's settings can add a key.
#pragma once

#include "base/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tvx::online {

inline constexpr const char* kStagingFolder = ".aktualizacja";
inline constexpr const char* kUpdateHelper = "tvxaktualizuj";
// The helper's journal in the program folder while it replaces files.
inline constexpr const char* kJournalFile = ".aktualizacja.dziennik";
// The most a package may hold once unpacked, and its own greatest size.
inline constexpr unsigned long long kMaxUnpackedBytes = 1ull << 30;
inline constexpr unsigned long long kMaxPackageBytes = 512ull << 20;

struct PackageVersion {
    long long version = 0;  // major x 1000 + minor
    long long release = 0;
    bool newer_than(long long v, long long r) const { return version > v || (version == v && release > r); }
};

// The trusted public keys (PEM): the built-in one, then "klucze/*.pem" of
// the program folder in name order.
std::vector<std::string> trusted_update_keys(const std::filesystem::path& program_folder);

// An Error saying why when no trusted key verifies `signature` over `package`.
Status verify_package(const std::string& package, const std::string& signature, const std::vector<std::string>& keys);

// Unpacks a verified package into `staging` (made afresh): regular files
// and folders only, relative names without "..", within the size limits.
// The package's "wersja" is read, not unpacked.  On any refusal `staging`
// is removed and the Error says why.
Result<PackageVersion> unpack_package(const std::string& package, const std::filesystem::path& staging);

}  // namespace tvx::online
