// Preparing SAF-T files for the upload service: the envelope byte for byte
// with a fixed key and fixed IVs, its parts opened by independent tools
// (python3's zipfile, openssl enc), and the failures of a preparation.
#include "base/tests/testing.h"
#include "base/utf16.h"
#include "onlinelib/certificates.h"
#include "onlinelib/frame.h"
#include "onlinelib/jpk_upload.h"
#include "onlinelib/talvorex.h"
#include "onlinelib/tests/pki.h"
#include "onlinelib/tests/sandbox.h"
#include "onlinelib/tests/tls_server.h"
#include "onlinelib/tests/xmlsec_check.h"

#include <cstdlib>
#include <regex>

using namespace tvx::online;
using namespace tvx::online::testing;
namespace fs = std::filesystem;

namespace {

const fs::path kData = fs::path(TVX_SOURCE_DIR) / "onlinelib/tests/data";

std::string last_error() { return tvx::utf16::to_utf8(state().last_error); }

// Gives two lowercase digits per byte, so 0xAF becomes af. The loop variable is unsigned because a
// negative char would index outside the digits.
std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Returns what the command writes to standard output, and its exit status is not looked at, so a
// tool that fails shows up as output that doesn't match. The bytes are appended by count because
// decrypted archives contain zero bytes.
std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
    return out;
}

// Returns an empty string when the opening text is absent. When only the closing text is absent,
// everything after the opening comes back, because substr clips the oversized length.
std::string between(const std::string& text, const std::string& open, const std::string& close, size_t from = 0) {
    const size_t a = text.find(open, from);
    if (a == std::string::npos) return {};
    const size_t b = text.find(close, a + open.size());
    return text.substr(a + open.size(), b - a - open.size());
}

// Every byte the preparation draws: the key, then one IV per file.
std::string g_drawn;
// Each byte is its own position in the whole stream drawn so far. The first 32 bytes are 0 to 31,
// the first IV is 32 to 47 and the second 48 to 63, so the key and the IVs all differ and yet
// repeat on every run.
bool fixed_bytes(unsigned char* out, size_t n) {
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(g_drawn.size() + i);
    g_drawn.append(reinterpret_cast<char*>(out), n);
    return true;
}

// Fixes whatever could change the envelope from run to run: the time zone, the random bytes, the
// certificate and the sources with their file times. It also keeps the drawn bytes, from which the
// tests derive the key and IVs.
class JpkPrepare : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        // The offsets in key() and iv() count from the start of this string, so it must be empty
        // before a preparation begins.
        g_drawn.clear();
        set_random_source(fixed_bytes);
        // The test's own key pair stands in for the service's certificate.
        Sandbox::write(box.root / "usluga.pem", pem(TestAuthority::get().server.get()));
        state().services.upload_certificate_test = (box.root / "usluga.pem").string();
        state().services.upload_certificate_production = (box.root / "usluga.pem").string();
        const std::string vat = read(kData / "jpk_vat3.xml");
        source("a.xml", vat);
        source("b.xml", std::regex_replace(vat, std::regex("Firma Testowa"), "Druga & Spółka"));
    }
    // The random source, the settings and the time zone belong to the whole process and would
    // otherwise carry over into later tests.
    void TearDown() override {
        set_random_source(nullptr);
        state().services = ServiceSettings{};
        unsetenv("TZ");
        tzset();
        forget_certificate_list();
    }
    // Gives every source the same modification time, 10 February 2024 at 10:00 UTC, so a value
    // taken from the file's time can't vary between runs. The file clock has its own epoch, hence
    // the conversion from system time.
    void source(const std::string& name, const std::string& text) {
        Sandbox::write(box.data / name, text);
        fs::last_write_time(box.data / name, fs::file_time_type::clock::from_sys(
                                                 std::chrono::system_clock::from_time_t(utc(2024, 2, 10, 10))));
    }
    std::string key() const { return g_drawn.substr(0, 32); }
    // Relies on the order of drawing, key first and then the IVs in file order. File 1 starts at
    // 32 + 16 = 48. Only the first preparation of a test lines up with these offsets.
    std::string iv(size_t file) const { return g_drawn.substr(32 + 16 * file, 16); }

    Sandbox box;
};

}  // namespace

TEST_F(JpkPrepare, TwoFilesMakeOneEnvelopeByteForByteWithAuthorisationData) {
    ASSERT_EQ(jpkPodpiszAut(u"a.xml;b.xml", 1, 0, u"1234563218", u"A&B", u"Kowalski", u"1980-01-02", u"100.00"), 0)
        << last_error();
    ASSERT_EQ(g_drawn.size(), 32u + 2 * 16u) << "one key for the envelope and one IV per file";
    EXPECT_FALSE(fs::exists(box.data / "a.xml.env.xml")) << "no signature is made";
    const std::string envelope = read(box.data / "a.xml.env.sig");

    // The wrapped key opens with the service's private key; RSA padding is
    // random, so the golden file holds a placeholder in its place.
    const std::string wrapped = between(envelope, "padding=\"PKCS#1\">", "</EncryptionKey>");
    EXPECT_EQ(rsa_decrypt(TestAuthority::get().server_key.get(), unbase64(wrapped)), key());
    std::string comparable = envelope;
    // The placeholder goes in only after the wrapped key has been opened and compared, so the
    // golden comparison loses no coverage.
    comparable.replace(comparable.find(wrapped), wrapped.size(), "KLUCZ");
    const fs::path golden = kData / "jpk_envelope.golden";
    tvx::testing::expect_golden(golden, comparable);

    // Each part: the ZIP python reads, the encryption openssl opens.
    for (size_t i = 0; i < 2; ++i) {
        const std::string name = i == 0 ? "a.xml" : "b.xml";
        // The number in the name is the file's position in the list, 00 for a.xml and 01 for
        // b.xml, while the envelope is named after the first file alone.
        const fs::path zip = box.data / (name + (i == 0 ? ".00.zip" : ".01.zip"));
        const fs::path aes = fs::path(zip.string() + ".aes");
        const std::string zip_bytes = read(zip), aes_bytes = read(aes);
        // CBC padding adds 1 to 16 bytes, even to a length that already fits. A ZIP of 100 bytes
        // becomes 112, and one of 96 bytes also becomes 112.
        EXPECT_EQ(aes_bytes.size(), (zip_bytes.size() / 16 + 1) * 16) << "a whole padding block at most";
        // Python prints the first entry's name, the number of entries and whether the content
        // equals the source, so a single string proves all three.
        EXPECT_EQ(run("python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); n=z.namelist(); "
                      "sys.stdout.write(n[0]+'|'+str(len(n))+'|'+str(z.read(n[0])==open(sys.argv[2],'rb').read()))\" " +
                      zip.string() + " " + (box.data / name).string()),
                  name + "|1|True");
        EXPECT_EQ(run("openssl enc -d -aes-256-cbc -K " + hex(key()) + " -iv " + hex(iv(i)) + " -in " + aes.string()),
                  zip_bytes);
    }

    // The authorisation data open with the key and the first file's IV.
    const std::string auth = aes_cbc_decrypt(key(), iv(0), unbase64(between(envelope, "<AuthData>", "</AuthData>")));
    // Compared as a whole, so the line endings and the indentation count too. The A&B passed in
    // must come out escaped.
    EXPECT_EQ(auth,
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><DaneAutoryzujace "
              "xmlns=\"http://e-deklaracje.mf.gov.pl/Repozytorium/Definicje/Podpis/\">\r\n"
              "  <NIP>1234563218</NIP>\r\n  <ImiePierwsze>A&amp;B</ImiePierwsze>\r\n  <Nazwisko>Kowalski</Nazwisko>\r\n"
              "  <DataUrodzenia>1980-01-02</DataUrodzenia>\r\n  <Kwota>100.00</Kwota>\r\n</DaneAutoryzujace>");
}

// Here the unsigned envelope is written as .env.xml and the signed one as .env.sig. The test above
// gets its unsigned envelope under the .env.sig name and no .env.xml at all.
TEST_F(JpkPrepare, WithACertificateTheUnsignedEnvelopeStaysBesideTheSignedOne) {
    const Key key = key_from_pem(read(kData / "signer.key"));
    const Cert cert = cert_from_pem(read(kData / "signer.crt"));
    Sandbox::write(box.root / "share/talvorex/certyfikaty/staly.p12", pkcs12(key.get(), cert.get(), {}, "", "", false));
    forget_certificate_list();
    state().sha256 = true;
    ASSERT_EQ(jpkPodpisz2(u"a.xml", 0, 0, 1, nullptr), 0) << last_error();
    const std::string unsigned_envelope = read(box.data / "a.xml.env.xml");
    EXPECT_NE(unsigned_envelope.find("<DocumentType>JPKAH</DocumentType>"), std::string::npos);
    const std::string signed_envelope = read(box.data / "a.xml.env.sig");
    // Verified against the certificate read from the test data, so a signature made with another
    // key would fail.
    EXPECT_TRUE(xmlsec_verifies(signed_envelope, cert.get()));
    EXPECT_NE(signed_envelope.find("<FileName>a.xml.00.zip.aes</FileName>"), std::string::npos);
    // This flag is global and TearDown resets only the service settings, so the test turns it off
    // itself.
    state().sha256 = false;
}

TEST_F(JpkPrepare, AFailedPreparationSaysWhy) {
    Sandbox::write(box.data / "bez_kodu.xml", "<JPK><Naglowek/></JPK>");
    Sandbox::write(box.root / "zly.pem", "to nie certyfikat");
    struct Case {
        const char16_t* files;
        bool bad_certificate;
        int32_t code;
        const char* text;
    };
    // A lone separator counts as an empty list. In the fourth row one bad file fails the whole
    // list, although a.xml is good.
    const Case cases[] = {
        {u"", false, 1, "Pusta lista plików do przetworzenia."},
        {u";", false, 1, "Pusta lista plików do przetworzenia."},
        {u"brak.xml", false, 1, "Nie udalo sie wyliczyc skrutu pliku"},
        {u"a.xml;bez_kodu.xml", false, 1, "Nie udalo sie wczytac kodu formularza"},
        {u"a.xml", true, 3, "Nie udalo sie zaszyfrowac klucza"},
    };
    for (const Case& c : cases) {
        // The second argument below is 0, which selects the production certificate. The setting is
        // not put back inside the loop, so a row with a bad certificate has to come last.
        if (c.bad_certificate) state().services.upload_certificate_production = (box.root / "zly.pem").string();
        EXPECT_EQ(jpkPodpiszAut(c.files, 0, 0, u"", u"", u"", u"", u""), c.code) << c.text;
        EXPECT_EQ(last_error(), c.text);
    }
    // The last two rows start with a.xml, so their envelope would have this name if a failed
    // preparation left one.
    EXPECT_FALSE(fs::exists(box.data / "a.xml.env.sig"));
}
