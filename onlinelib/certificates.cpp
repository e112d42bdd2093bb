/*
 * Reads the user's certificates into one cached list and serves its fields, or a copy for the
 * desktop's viewer, by index. certificate_list fills the cache through describe, and both
 * certificate_data and show_certificate look entries up there. An index therefore keeps its
 * meaning until forget_certificate_list empties the cache.
 */
#include "onlinelib/certificates.h"

#include "base/files.h"
#include "base/utf16.h"
#include "onlinelib/frame.h"
#include "onlinelib/private_files.h"
#include "onlinelib/x509_text.h"

#include <openssl/pem.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

namespace tvx::online {

namespace fs = std::filesystem;

namespace {

// Counted in UTF-16 units, not in bytes of the UTF-8 text.
constexpr size_t kNameChars = 512;

// The optional tells a list not read yet from one that was read and is empty.
std::optional<std::vector<CertificateEntry>>& cached() {
    static std::optional<std::vector<CertificateEntry>> list;
    return list;
}

// The copies handed to the desktop's viewer, removed with the library.
class ViewerCopies {
public:
    // Removal errors go into ec, because an exception must not leave a destructor.
    ~ViewerCopies() {
        std::error_code ec;
        if (!m_folder.empty()) fs::remove_all(m_folder, ec);
    }
    Result<fs::path> folder() {
        if (m_folder.empty()) {
            // mkdtemp replaces the six X characters in place and creates the folder for this user
            // only; later calls reuse it.
            std::string tmpl = (fs::temp_directory_path() / "talvorex-cert-XXXXXX").string();
            if (mkdtemp(tmpl.data()) == nullptr) return Error(1, "Nie udało się utworzyć folderu tymczasowego");
            m_folder = tmpl;
        }
        return m_folder;
    }

private:
    fs::path m_folder;
};

}  // namespace

// Takes the bits from the highest down, each step making the value twice itself plus the bit. Byte
// 0x0D (1101) passes through 1, 3, 6 and 13, held as "31" and reversed at the end. Leading zero
// bytes add no digits, and empty input gives "0".
std::string decimal_serial(std::string_view big_endian) {
    std::string digits = "0";  // least significant digit first
    for (unsigned char byte : big_endian) {
        for (int bit = 7; bit >= 0; --bit) {
            int carry = (byte >> bit) & 1;
            for (char& d : digits) {
                // At most 9 * 2 + 1 = 19, so the carry is 0 or 1 and one extra digit per bit is
                // enough.
                const int v = (d - '0') * 2 + carry;
                d = static_cast<char>('0' + v % 10);
                carry = v / 10;
            }
            if (carry != 0) digits.push_back(static_cast<char>('0' + carry));
        }
    }
    return std::string(digits.rbegin(), digits.rend());
}

CertificateEntry describe(certstore::StoredCertificate stored) {
    CertificateEntry e;
    if (const X509Ptr x = parse_certificate(stored.der)) {
        e.name = stored.friendly_name.empty() ? common_name(x.get()) : stored.friendly_name;
        e.valid_from = time_yyyymmdd(X509_get0_notBefore(x.get()));
        e.valid_to = time_yyyymmdd(X509_get0_notAfter(x.get()));
        e.serial = decimal_serial(serial_bytes(x.get()));
    } else {
        // The certificate is inside the file's encrypted part: the file's
        // name stands for it until its key is opened.
        e.name = stored.friendly_name.empty() ? stored.file.stem().string() : stored.friendly_name;
    }
    std::u16string wide = utf16::from_utf8(e.name);
    if (wide.size() > kNameChars) e.name = utf16::to_utf8(std::u16string_view(wide).substr(0, kNameChars));
    // Moved last, since the name, dates and serial above are all read from it.
    e.stored = std::move(stored);
    return e;
}

const std::vector<CertificateEntry>& certificate_list() {
    auto& list = cached();
    if (!list) {
        // The list exists before the folder is looked for, so a missing folder is cached as an
        // empty list and not searched for on each call.
        list.emplace();
        if (const auto folder = certstore::default_folder())
            for (certstore::StoredCertificate& c : certstore::list(*folder)) list->push_back(describe(std::move(c)));
    }
    return *list;
}

void forget_certificate_list() { cached().reset(); }

// An index outside the list or an unknown kind gives 0 and leaves the buffer untouched.
int32_t certificate_data(int32_t index, int32_t kind, char16_t* buffer, int32_t capacity) {
    const auto& list = certificate_list();
    if (index < 0 || static_cast<size_t>(index) >= list.size()) return 0;
    const CertificateEntry& e = list[static_cast<size_t>(index)];
    const std::string* text = nullptr;
    switch (kind) {
        case 1: text = &e.name; break;
        case 2: text = &e.valid_from; break;
        case 3: text = &e.valid_to; break;
        case 4: text = &e.serial; break;
        default: return 0;
    }
    return copy_to_buffer(utf16::from_utf8(*text), buffer, capacity);
}

Status show_certificate(int32_t index) {
    const auto& list = certificate_list();
    if (!certstore::default_folder()) return Error(1, "Nie udalo sie otowrzyc certyfikatow");
    // An index outside the list shows nothing and counts as success; a missing store folder has
    // already been reported above.
    if (index < 0 || static_cast<size_t>(index) >= list.size()) return {};
    const CertificateEntry& e = list[static_cast<size_t>(index)];
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
        return Error(1, "Nie można pokazać certyfikatu: brak środowiska graficznego");
    const X509Ptr x = parse_certificate(e.stored.der);
    if (!x)
        return Error(
            1, "Nie można pokazać certyfikatu: jest w zaszyfrowanej części pliku " + e.stored.file.filename().string());
    // Static because the viewer runs detached and may open the file after this function has
    // returned; the folder has to outlive the call.
    static ViewerCopies copies;
    const fs::path folder = TRY(copies.folder());
    std::string pem;
    if (BIO* bio = BIO_new(BIO_s_mem())) {
        PEM_write_bio_X509(bio, x.get());
        char* data = nullptr;
        const long n = BIO_get_mem_data(bio, &data);
        // The data pointer belongs to the BIO, so the text is copied out before BIO_free.
        pem.assign(data, static_cast<size_t>(n));
        BIO_free(bio);
    }
    // Named by index, so showing the same certificate again replaces its copy.
    const fs::path copy = folder / (std::to_string(index) + ".crt");
    TRYV(write_file_atomic(copy, pem));
    if (!start_detached("xdg-open", copy.string()))
        return Error(1, "Nie można pokazać certyfikatu: nie udało się uruchomić xdg-open");
    return {};
}

}  // namespace tvx::online
