// Update packages as the maker would build them, made by the tests: tar.xz
// archives written with libarchive, signed with an Ed25519 key of the test.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <string>
#include <vector>

namespace tvx::online::testing {

// Content is used for File entries only, link for the two link kinds, and mode for everything but
// a Folder, which gets 0755.
struct PackageEntry {
    std::string name;
    std::string content;
    enum Kind { File, Folder, Symlink, Hardlink } kind = File;
    int mode = 0644;
    std::string link;  // for links
};

// Writes the entries in the order given and passes names and link targets on unchecked, so a test
// can build any layout it needs. The compressed archive has to fit into the 1 MiB buffer.
inline std::string tar_xz(const std::vector<PackageEntry>& entries) {
    std::string out(1 << 20, '\0');
    size_t used = 0;
    archive* a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    archive_write_add_filter_xz(a);
    archive_write_open_memory(a, out.data(), out.size(), &used);
    for (const PackageEntry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        switch (e.kind) {
            case PackageEntry::File:
                archive_entry_set_filetype(entry, AE_IFREG);
                // A tar header carries the size ahead of the data, so it must be known before the
                // header is written.
                archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
                break;
            case PackageEntry::Folder: archive_entry_set_filetype(entry, AE_IFDIR); break;
            case PackageEntry::Symlink:
                archive_entry_set_filetype(entry, AE_IFLNK);
                archive_entry_set_symlink(entry, e.link.c_str());
                break;
            case PackageEntry::Hardlink:
                // A hard link is a regular file entry that names its target, and it gets neither
                // size nor data here.
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_set_hardlink(entry, e.link.c_str());
                break;
        }
        archive_entry_set_perm(entry, static_cast<mode_t>(e.kind == PackageEntry::Folder ? 0755 : e.mode));
        archive_write_header(a, entry);
        if (e.kind == PackageEntry::File && !e.content.empty())
            archive_write_data(a, e.content.data(), e.content.size());
        archive_entry_free(entry);
    }
    // Closing flushes what the xz filter still holds, so the used count is final only after this.
    archive_write_close(a);
    archive_write_free(a);
    out.resize(used);
    return out;
}

// Every object generates its own key pair, so a signature from one does not verify with the public
// key of another.
struct SigningKey {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"),
                                                            EVP_PKEY_free};
    std::string public_pem() const {
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PUBKEY(bio, key.get());
        char* data = nullptr;
        const long n = BIO_get_mem_data(bio, &data);
        // The pointer leads into the BIO's own memory, so the text is copied before the BIO is
        // freed.
        std::string pem(data, static_cast<size_t>(n));
        BIO_free(bio);
        return pem;
    }
    std::string sign(const std::string& bytes) const {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        std::string sig(64, '\0');
        size_t n = sig.size();
        // Ed25519 takes no separate digest, hence the null arguments, and it signs the whole
        // message in one call without update steps.
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key.get());
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &n,
                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        EVP_MD_CTX_free(ctx);
        sig.resize(n);
        return sig;
    }
};

}  // namespace tvx::online::testing
