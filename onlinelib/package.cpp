/*
 * Turns a signed update package held in memory into a staging folder of new files. The caller
 * gathers the keys, checks the signature over the raw bytes and only then unpacks, because the
 * unpacking itself never looks at a signature. The archive is read front to back in one pass: each
 * entry's name and kind are checked before anything is created for it, and one running byte total
 * is shared by the files written to disk. Once the staging folder is made, a refusal removes it
 * whole, so no half-unpacked package stays behind.
 */
#include "onlinelib/package.h"

#include "base/files.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sstream>

namespace tvx::online {

namespace fs = std::filesystem;

// The key the maker's packages are signed with, when the build names one.
extern const char* const kBuiltInUpdateKey;

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct ArchiveFree {
    void operator()(archive* a) const { archive_read_free(a); }
};

// The BIO reads `pem` in place and is freed before returning; the key does not depend on it. Text
// that is no public key gives null, and the parse errors are cleared so that later OpenSSL calls
// do not find them in the thread's queue.
std::unique_ptr<EVP_PKEY, KeyFree> public_key(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (bio == nullptr) return nullptr;
    EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    ERR_clear_error();
    return std::unique_ptr<EVP_PKEY, KeyFree>(key);
}

// A name of the package as a path below the staging folder: relative, no
// "." or ".." parts, no empty parts.
std::optional<fs::path> safe_name(std::string name) {
    while (name.rfind("./", 0) == 0) name.erase(0, 2);
    while (!name.empty() && name.back() == '/') name.pop_back();
    // The leading "/" is tested after the "./" prefixes are gone: ".//etc/x" becomes "/etc/x" and
    // is refused here, while "./bin/app/" becomes "bin/app" and passes.
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos) return std::nullopt;
    std::stringstream parts(name);
    fs::path out;
    for (std::string part; std::getline(parts, part, '/');) {
        if (part.empty() || part == "." || part == "..") return std::nullopt;
        out /= part;
    }
    return out;
}

// "." or "./" (any number of them): the folder the package was made of.
bool top_folder(std::string name) {
    while (name.rfind("./", 0) == 0) name.erase(0, 2);
    // "././" is stripped to nothing and "./." to ".", so both spellings count as the top folder.
    return name.empty() || name == ".";
}

Error refused(std::string why) { return Error(1, "Pakiet aktualizacji odrzucony: " + why); }

// Needs two numbers parted by white space: "24001 2" gives version 24001, release 2, while "24001"
// alone is refused. Text after the second number is not looked at.
Result<PackageVersion> parse_version(const std::string& text) {
    std::istringstream in(text);
    PackageVersion v;
    if (!(in >> v.version >> v.release) || v.version <= 0 || v.release < 0)
        return refused("nieczytelny plik \"wersja\"");
    return v;
}

// Writes the current entry's data to `target`. `total` runs on across calls, so the limit holds
// for the files together and not for each one. A failure may leave a partial file, which the
// caller removes with the staging folder.
Status write_entry(archive* a, const fs::path& target, bool executable, unsigned long long& total) {
    // O_EXCL makes a second entry of the same name fail instead of overwriting the first, and
    // O_NOFOLLOW keeps the open from going through a link.
    const int fd =
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, executable ? 0755 : 0644);
    if (fd < 0) return refused("nie można zapisać " + target.filename().string() + ": " + std::strerror(errno));
    char block[65536];
    Status result;
    for (;;) {
        const la_ssize_t n = archive_read_data(a, block, sizeof block);
        if (n == 0) break;
        if (n < 0) {
            result = refused(archive_error_string(a) != nullptr ? archive_error_string(a) : "uszkodzone dane");
            break;
        }
        // Counts the bytes really unpacked, not the size the entry's header claims, and does so
        // before the block is written. A total of exactly 1073741824 still passes; one byte more
        // is refused.
        total += static_cast<unsigned long long>(n);
        if (total > kMaxUnpackedBytes) {
            result = refused("za duży po rozpakowaniu");
            break;
        }
        if (::write(fd, block, static_cast<size_t>(n)) != n) {
            result = refused(std::string("nie można zapisać pliku: ") + std::strerror(errno));
            break;
        }
    }
    // Each file is on the disk before the helper renames it into place.
    if (result && ::fsync(fd) != 0) result = refused(std::string("nie można zapisać pliku: ") + std::strerror(errno));
    ::close(fd);
    return result;
}

}  // namespace

std::vector<std::string> trusted_update_keys(const fs::path& program_folder) {
    std::vector<std::string> keys;
    if (kBuiltInUpdateKey != nullptr && kBuiltInUpdateKey[0] != '\0') keys.emplace_back(kBuiltInUpdateKey);
    std::vector<fs::path> files;
    std::error_code ec;
    // A missing "klucze" folder sets `ec`, so the loop is not entered and only the built-in key,
    // if there is one, remains.
    for (fs::directory_iterator it(program_folder / "klucze", ec), end; !ec && it != end; it.increment(ec)) {
        std::string ext = it->path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (ext == ".pem" && it->is_regular_file(ec)) files.push_back(it->path());
    }
    // Directory iteration has no defined order; sorting gives the promised name order.
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files)
        if (auto text = read_file(f)) keys.push_back(std::move(*text));
    return keys;
}

Status verify_package(const std::string& package, const std::string& signature, const std::vector<std::string>& keys) {
    if (keys.empty())
        return Error(1, "Brak klucza do sprawdzenia podpisu pakietu aktualizacji (folder \"klucze\" programu)");
    // An Ed25519 signature has exactly 64 bytes, so any other length is refused before a key is
    // tried.
    if (signature.size() != 64) return Error(1, "Pakiet aktualizacji nie ma poprawnego podpisu");
    for (const std::string& pem : keys) {
        const auto key = public_key(pem);
        // A text that does not parse or holds another kind of key is passed over, so one odd file
        // does not stop the remaining keys from being tried.
        if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519) continue;
        std::unique_ptr<EVP_MD_CTX, MdFree> ctx(EVP_MD_CTX_new());
        // Ed25519 takes the message whole and hashes it itself: the digest argument must stay
        // null, and the one-shot EVP_DigestVerify is needed in place of update and final steps.
        const bool ok =
            ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
            EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                             reinterpret_cast<const unsigned char*>(package.data()), package.size()) == 1;
        ERR_clear_error();
        if (ok) return {};
    }
    return Error(1, "Podpis pakietu aktualizacji jest nieprawidłowy");
}

Result<PackageVersion> unpack_package(const std::string& package, const fs::path& staging) {
    std::error_code ec;
    fs::remove_all(staging, ec);
    // create_directory also returns false when the folder still exists, so leftovers that could
    // not be removed lead to a refusal and never mix with the new files.
    if (!fs::create_directory(staging, ec)) return refused("nie można utworzyć folderu " + staging.string());
    const auto fail = [&](Error e) -> Result<PackageVersion> {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        return e;
    };

    std::unique_ptr<archive, ArchiveFree> a(archive_read_new());
    // libarchive reads straight from `package` without copying it, so the string must stay
    // unchanged until the loop ends. Only xz and tar are enabled; other formats fail here or at
    // the first header.
    if (!a || archive_read_support_filter_xz(a.get()) != ARCHIVE_OK ||
        archive_read_support_format_tar(a.get()) != ARCHIVE_OK ||
        archive_read_open_memory(a.get(), package.data(), package.size()) != ARCHIVE_OK)
        return fail(refused("to nie jest archiwum tar.xz"));

    std::optional<PackageVersion> version;
    unsigned long long total = 0;
    size_t files = 0;
    for (;;) {
        archive_entry* entry = nullptr;
        const int r = archive_read_next_header(a.get(), &entry);
        if (r == ARCHIVE_EOF) break;
        // Even ARCHIVE_WARN counts as a refusal here.
        if (r != ARCHIVE_OK) return fail(refused("to nie jest poprawne archiwum tar.xz"));
        const char* raw = archive_entry_pathname(entry);
        const mode_t type = archive_entry_filetype(entry);
        // The package's own top folder ("./", as `tar -C dir -cJf p .`
        // makes it) is the staging folder itself.
        if (type == AE_IFDIR && top_folder(raw != nullptr ? raw : "")) continue;
        const std::optional<fs::path> name = safe_name(raw != nullptr ? raw : "");
        if (!name) return fail(refused("niedozwolona nazwa \"" + std::string(raw != nullptr ? raw : "") + "\""));
        // Links are refused before the type is looked at, since a hard link entry can otherwise
        // pass for a regular file.
        if (archive_entry_hardlink(entry) != nullptr || archive_entry_symlink(entry) != nullptr)
            return fail(refused("dowiązanie \"" + name->string() + "\""));
        if (type == AE_IFDIR) {
            fs::create_directories(staging / *name, ec);
            if (ec) return fail(refused("nie można utworzyć folderu " + name->string()));
            continue;
        }
        if (type != AE_IFREG) return fail(refused("\"" + name->string() + "\" nie jest zwykłym plikiem"));
        if (++files > 100000) return fail(refused("za dużo plików"));
        // The name is compared after cleaning, so "./wersja" matches too, while "x/wersja" is
        // unpacked like any other file.
        if (*name == "wersja") {
            std::string text(64, '\0');
            const la_ssize_t n = archive_read_data(a.get(), text.data(), text.size());
            if (n < 0) return fail(refused("nieczytelny plik \"wersja\""));
            text.resize(static_cast<size_t>(n));
            Result<PackageVersion> v = parse_version(text);
            if (!v) return fail(v.error());
            version = *v;
            continue;
        }
        // A tar may list a file without an entry for its folder, so the parents are made here when
        // needed.
        if (name->has_parent_path()) {
            fs::create_directories(staging / name->parent_path(), ec);
            if (ec) return fail(refused("nie można utworzyć folderu " + name->parent_path().string()));
        }
        // One execute bit of the three is enough: 0744 & 0111 is 0100, so the file gets 0755,
        // while 0640 gives 0644. The archive's other mode bits are dropped.
        const bool executable = (archive_entry_perm(entry) & 0111) != 0;
        if (Status s = write_entry(a.get(), staging / *name, executable, total); !s) return fail(s.error());
    }
    if (!version) return fail(refused("brak pliku \"wersja\""));
    return *version;
}

}  // namespace tvx::online
