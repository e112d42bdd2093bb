// Certificates of the user's store and the signatures made with them: the
// store is a folder of PKCS#12 files the test makes, the password comes from
// a stand-in pinentry, and the signatures are checked by libxmlsec1.
#include "base/tests/testing.h"
#include "base/utf16.h"
#include "onlinelib/certificates.h"
#include "onlinelib/frame.h"
#include "onlinelib/signing.h"
#include "onlinelib/talvorex.h"
#include "onlinelib/tests/pki.h"
#include "onlinelib/tests/sandbox.h"
#include "onlinelib/tests/xmlsec_check.h"
#include "onlinelib/schema_check.h"
#include "onlinelib/x509_text.h"
#include "xsdcheck/xsdcheck.h"

#include <libxml/c14n.h>
#include <libxml/parser.h>

#include <cstdlib>

using namespace tvx::online;
using namespace tvx::online::testing;
namespace fs = std::filesystem;

namespace {

const fs::path kData = fs::path(TVX_SOURCE_DIR) / "onlinelib/tests/data";
constexpr const char* kPassword = "tajne-haslo";

std::u16string w(const std::string& s) { return tvx::utf16::from_utf8(s); }
std::u16string w(const fs::path& p) { return w(p.string()); }
std::string last_error() { return tvx::utf16::to_utf8(state().last_error); }

// The keys take a while to make, so the whole run shares them.
struct Pki {
    // The keys are member initialisers, so they are ready before the constructor body uses them.
    Key ca_key = rsa_key(), jan_key = rsa_key(), anna_key = rsa_key();
    Cert ca, jan, anna;
    // The CA comes first because the other two certificates are signed with its key and carry its
    // name as their issuer.
    Pki() {
        ca = make_cert({{{"C", "PL"},
                         {"O", "Biuro, Rachunkowe"},
                         {"organizationIdentifier", "VATPL-1234563218"},
                         {"CN", "Talvorex Test CA"}},
                        std::string("\x01", 1),
                        0,
                        0,
                        true},
                       ca_key.get(), nullptr, nullptr);
        // The serial number is the two bytes 01 00, that is 1 * 256 + 0 = 256. The explicit length
        // keeps the zero byte, at which a plain C string would end.
        jan = make_cert({{{"C", "PL"}, {"CN", "Jan Kowalski"}}, std::string("\x01\x00", 2)}, jan_key.get(), ca.get(),
                        ca_key.get());
        // The end of validity is 23:30 UTC on 31 December 2024. One time zone further east that is
        // already 1 January 2025, so the expected 20241231 holds there only if dates are written
        // in UTC.
        anna = make_cert({{{"CN", "Anna Nowak"}, {"SN", "Nowak"}, {"G", "Anna"}},
                          std::string("\x05", 1),
                          utc(2023, 1, 1, 22, 30),
                          utc(2024, 12, 31, 23, 30)},
                         anna_key.get(), ca.get(), ca_key.get());
    }
};
Pki& pki() {
    // Made on first use and kept until the process ends, so the tests may hold plain pointers into
    // it but must not change it.
    static Pki p;
    return p;
}

// The pinentry stand-in answers GETPIN from a file, one line each ("CANCEL"
// cancels), and writes every command it got to a log.
class StandInPinentry {
public:
    explicit StandInPinentry(const Sandbox& box) : m_answers(box.root / "answers"), m_log(box.root / "pinentry.log") {
        m_program = box.root / "pinentry-test";
        // For each GETPIN the script takes the first line of the answers file and deletes it, so
        // repeated prompts get successive answers. Other commands get a plain OK, and the log is
        // written before the answer, so a command is on record by the time the caller goes on.
        Sandbox::write(m_program,
                       "#!/bin/sh\n"
                       "echo 'OK Pleased to meet you'\n"
                       "while IFS= read -r line; do\n"
                       "  echo \"$line\" >> '" +
                           m_log.string() +
                           "'\n"
                           "  case \"$line\" in\n"
                           "    GETPIN) a=$(head -n 1 '" +
                           m_answers.string() + "'); sed -i 1d '" + m_answers.string() +
                           "'\n"
                           "      if [ \"$a\" = CANCEL ]; then echo 'ERR 83886179 Operation cancelled <Pinentry>';\n"
                           "      else printf 'D %s\\nOK\\n' \"$a\"; fi ;;\n"
                           "    BYE) echo OK; exit 0 ;;\n"
                           "    *) echo OK ;;\n"
                           "  esac\n"
                           "done\n");
        // The program is started as an executable, and a freshly written file has no execute
        // right.
        fs::permissions(m_program, fs::perms::owner_all);
        Sandbox::write(m_answers, "");
        state().services.pinentry_program = m_program.string();
    }
    ~StandInPinentry() { state().services.pinentry_program.clear(); }
    // Replaces what is left in the file, so answers an earlier case did not use up cannot slip
    // into the next one.
    void answer(const std::string& lines) { Sandbox::write(m_answers, lines); }
    // Picks the lines that begin with the prefix, in the order they were sent. If the log does not
    // exist, because no dialog ran, the result is empty.
    std::vector<std::string> commands(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& l : Sandbox::lines(m_log))
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }

private:
    fs::path m_answers, m_log, m_program;
};

class Signing : public ::testing::Test {
protected:
    // The number at the front of each file name fixes the order, so Jan has index 0 and Anna index
    // 1. The upper-case PFX ending has to be accepted and the text file passed over. The list is
    // forgotten last, since it is read once and would otherwise still describe the previous test's
    // folder.
    void SetUp() override {
        store = box.root / "share/talvorex/certyfikaty";
        fs::create_directories(store);
        Pki& p = pki();
        Sandbox::write(store / "01-jan.p12",
                       pkcs12(p.jan_key.get(), p.jan.get(), {p.ca.get()}, kPassword, "Podpis Jana", false));
        Sandbox::write(store / "02-anna.PFX", pkcs12(p.anna_key.get(), p.anna.get(), {}, kPassword, "", false));
        Sandbox::write(store / "notatka.txt", "nie certyfikat");
        forget_certificate_list();
        state().sha256 = false;
    }
    void TearDown() override { forget_certificate_list(); }

    std::filesystem::path declaration() {
        const fs::path f = box.data / "000001.xml";
        Sandbox::write(f, read(kData / "deklaracja.xml"));
        return f;
    }

    Sandbox box;
    // Declared after the box because its constructor writes files there; members are destroyed in
    // reverse, so it is also gone before the folder is deleted.
    StandInPinentry pinentry{box};
    fs::path store;
};

// The buffer starts full of # and only the returned number of characters is kept, so a count that
// is too large shows up as # signs in the comparison.
std::string cert_data(int index, int kind, int capacity = 1024) {
    std::u16string buffer(static_cast<size_t>(capacity), u'#');
    const int32_t n = edekCertyfikatDane(index, kind, buffer.data(), capacity);
    return tvx::utf16::to_utf8(std::u16string_view(buffer).substr(0, static_cast<size_t>(n)));
}

// Given a null pointer, i2d_X509 allocates the buffer itself and the caller has to free it. The
// string is built with its length because DER may contain zero bytes.
std::string der(const X509* x) {
    unsigned char* out = nullptr;
    const int n = i2d_X509(x, &out);
    std::string d(reinterpret_cast<char*>(out), static_cast<size_t>(n));
    OPENSSL_free(out);
    return d;
}

// Gives libxml2's own canonical form, without comments, as an independent yardstick for the text
// inside a signature.
std::string c14n(const fs::path& file, int mode) {
    xmlDocPtr doc = xmlReadFile(file.c_str(), nullptr, 0);
    xmlChar* out = nullptr;
    const int n = xmlC14NDocDumpMemory(doc, nullptr, mode, nullptr, 0, &out);
    std::string text(reinterpret_cast<char*>(out), static_cast<size_t>(n));
    xmlFree(out);
    xmlFreeDoc(doc);
    return text;
}

// Takes the text from the first opening mark to the first closing mark after it, and gives an
// empty string if either is missing.
std::string between(const std::string& text, const std::string& open, const std::string& close) {
    const size_t a = text.find(open);
    if (a == std::string::npos) return {};
    const size_t b = text.find(close, a + open.size());
    return b == std::string::npos ? std::string() : text.substr(a + open.size(), b - a - open.size());
}

}  // namespace

TEST_F(Signing, TheListShowsEachFilesCertificateOnceReadAndCutToTheCallersBuffer) {
    // A file that keeps its certificate encrypted: listed by its name, or by
    // the certificate file beside it.
    Pki& p = pki();
    Sandbox::write(store / "03-zaszyfrowany.p12", pkcs12(p.jan_key.get(), p.jan.get(), {}, kPassword, "", true));
    Sandbox::write(store / "04-obok.p12", pkcs12(p.anna_key.get(), p.anna.get(), {}, kPassword, "", true));
    Sandbox::write(store / "04-obok.crt", pem(p.anna.get()));

    // The two files of SetUp and the two added here. The .crt beside 04-obok only supplies that
    // entry's data and is not counted by itself.
    EXPECT_EQ(edekCertyfikatIlosc(), 4);
    struct Case {
        int index, kind;
        std::string expected;
    };
    // Kind 1 is the name, 2 and 3 are the first and last day of validity, 4 is the serial number.
    // Jan's file carries a friendly name and that wins; Anna's is empty, so her common name is
    // used. An unknown kind or an index outside the list gives an empty text.
    const Case cases[] = {
        {0, 1, "Podpis Jana"},
        {0, 4, "256"},
        {1, 1, "Anna Nowak"},
        {1, 2, "20230101"},
        {1, 3, "20241231"},
        {1, 4, "5"},
        {2, 1, "03-zaszyfrowany"},
        {2, 4, ""},
        {3, 1, "Anna Nowak"},
        {3, 3, "20241231"},
        {0, 5, ""},
        {0, 0, ""},
        {-1, 1, ""},
        {4, 1, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(cert_data(c.index, c.kind), c.expected) << c.index << "/" << c.kind;
    EXPECT_EQ(cert_data(0, 1, 5), "Podpi");
    char16_t guard[3] = {u'#', u'#', u'#'};
    // The serial is 256 and the function is told there is room for 2, so it writes 25 and returns
    // 2. The third element has to keep its # sign.
    EXPECT_EQ(edekCertyfikatDane(0, 4, guard, 2), 2);
    EXPECT_EQ(std::u16string(guard, 3), u"25#") << "no terminating zero";

    // A certificate added later is not counted: the list stays as first read.
    Sandbox::write(store / "00-nowy.p12", pkcs12(p.anna_key.get(), p.anna.get(), {}, kPassword, "", false));
    EXPECT_EQ(edekCertyfikatIlosc(), 4);
    EXPECT_EQ(cert_data(0, 1), "Podpis Jana");
}

TEST_F(Signing, IssuerAndSerialAreWrittenAsTheWindowsFunctionsWriteThem) {
    // A value with a comma in it is put in quotation marks, and the organisation identifier is
    // written by its number with OID in front. The parts keep the order they have in the
    // certificate.
    EXPECT_EQ(x500_name(X509_get_subject_name(pki().ca.get())),
              "C=PL, O=\"Biuro, Rachunkowe\", OID.2.5.4.97=VATPL-1234563218, CN=Talvorex Test CA");
    EXPECT_EQ(decimal_serial(std::string("\x01\x00", 2)), "256");
    // The bytes are read with the highest first. The leading zero only keeps the number positive;
    // the eight ff bytes after it make 2^64 - 1, one more bit than a signed 64-bit number can
    // hold.
    EXPECT_EQ(decimal_serial(std::string("\x00\xff\xff\xff\xff\xff\xff\xff\xff", 9)), "18446744073709551615");
    EXPECT_EQ(decimal_serial(""), "0");
}

TEST_F(Signing, BothRoadsMakeSignaturesThatLibxmlsecVerifies) {
    const fs::path input = declaration();
    for (const bool sha256 : {false, true}) {
        SCOPED_TRACE(sha256 ? "SHA-256" : "SHA-1");
        state().sha256 = sha256;
        pinentry.answer(std::string(kPassword) + "\n");
        const fs::path output = box.data / (sha256 ? "b.sig" : "a.sig");
        ASSERT_EQ(edekPodpisz(w(input).c_str(), w(output).c_str(), 0, nullptr), 0) << last_error();
        const std::string sig = read(output);
        EXPECT_TRUE(xmlsec_verifies(sig, pki().jan.get()));
        // The document inside is the libxml2 canonical form of the input.
        EXPECT_EQ(between(sig, "Id=\"Doc\">", "</ds:Object></ds:Signature>"),
                  c14n(input, sha256 ? XML_C14N_1_0 : XML_C14N_1_1));
        EXPECT_NE(sig.find(sha256 ? "xmldsig-more#rsa-sha256" : "xmldsig#rsa-sha1"), std::string::npos);
        EXPECT_NE(sig.find("<ds:X509IssuerName>C=PL, O=\"Biuro, Rachunkowe\", OID.2.5.4.97=VATPL-1234563218, "
                           "CN=Talvorex Test CA</ds:X509IssuerName><ds:X509SerialNumber>256</ds:X509SerialNumber>"),
                  std::string::npos);
        // A tampered document no longer verifies.
        std::string tampered = sig;
        // One digit changes and the length stays the same, so the XML is still well formed and
        // only the cryptographic check can refuse it.
        tampered.replace(tampered.find("1234563218"), 10, "1234563219");
        EXPECT_FALSE(xmlsec_verifies(tampered, pki().jan.get()));
    }
    EXPECT_TRUE(fs::is_empty(box.root / "tmp")) << "the canonical copy \"kvr...\" is deleted";
}

// The RSA signatures used here give the same bytes for the same key and input, so whole files can
// be compared with stored ones as long as nothing in them depends on the time or on chance.
TEST_F(Signing, SignatureFilesAreByteExactForAFixedKeyAndCertificate) {
    const Key key = key_from_pem(read(kData / "signer.key"));
    const Cert cert = cert_from_pem(read(kData / "signer.crt"));
    fs::remove_all(store);
    fs::create_directories(store);
    Sandbox::write(store / "staly.p12", pkcs12(key.get(), cert.get(), {}, "", "", false));
    forget_certificate_list();
    const fs::path input = declaration();
    for (const bool sha256 : {false, true}) {
        state().sha256 = sha256;
        const fs::path output = box.data / "out.sig";
        ASSERT_EQ(edekPodpisz(w(input).c_str(), w(output).c_str(), 0, nullptr), 0) << last_error();
        const fs::path golden = kData / (sha256 ? "deklaracja.sha256.sig" : "deklaracja.sha1.sig");
        tvx::testing::expect_golden(golden, read(output));
        EXPECT_TRUE(xmlsec_verifies(read(output), cert.get()));
    }
}

TEST_F(Signing, TheCertificateIsChosenBySerialFirstThenByIndex) {
    const fs::path input = declaration();
    state().sha256 = true;
    struct Case {
        int index;
        const char16_t* serial;
        const X509* expected;  // nullptr: no certificate
    };
    // Jan has serial 256 at index 0 and Anna serial 5 at index 1. The first case asks for index 0
    // with serial 5 and gets Anna; the second finds no serial 999 and takes index 1, also Anna.
    const Case cases[] = {
        {0, u"5", pki().anna.get()},    // the serial decides before the index
        {1, u"999", pki().anna.get()},  // an unknown serial falls back to the index
        {0, u"", pki().jan.get()},      // "" is compared like any text
        {0, nullptr, pki().jan.get()}, {5, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        pinentry.answer(std::string(kPassword) + "\n");
        const fs::path output = box.data / "wybor.sig";
        // The output of the case before is removed, so that the file found afterwards, or its
        // absence, belongs to this case.
        fs::remove(output);
        const int32_t r = edekPodpisz(w(input).c_str(), w(output).c_str(), c.index, c.serial);
        if (c.expected == nullptr) {
            EXPECT_EQ(r, 1);
            EXPECT_EQ(last_error(), "Nie znaleziono certyfikatu (indeks: 5, nr ser.: <nil>)");
            EXPECT_FALSE(fs::exists(output));
            continue;
        }
        ASSERT_EQ(r, 0) << last_error();
        // The certificate embedded in the signature shows which one was really used; a return code
        // of 0 would not tell.
        EXPECT_EQ(between(read(output), "<ds:X509Certificate>", "</ds:X509Certificate>"), base64(der(c.expected)));
    }
    EXPECT_EQ(edekPodpisz(u"brak.xml", u"x.sig", 0, nullptr), 1);
    EXPECT_EQ(last_error(), "Nie znaleziono pliku wejsciowego");
}

TEST_F(Signing, ThePasswordIsAskedUntilRightCancelledOrWrongThreeTimes) {
    const fs::path input = declaration();
    const fs::path output = box.data / "haslo.sig";
    struct Case {
        const char* answers;
        int32_t result;
        const char* error;
        size_t error_lines;  // SETERROR lines the dialog showed
    };
    // An error line is shown only when the dialog is opened again after a wrong answer. Three
    // wrong answers therefore give two lines, at the second and third prompt, and the right
    // password queued as the fourth answer is never asked for.
    const Case cases[] = {
        {"CANCEL\n", 2, "Anulowano", 0},
        {"zle\ntajne-haslo\n", 0, "", 1},
        {"zle\nzle2\nzle3\ntajne-haslo\n", 1,
         "Wyjatek podczas komunikacji z kluczem: nieprawidłowe hasło do klucza prywatnego", 2},
    };
    for (const bool sha256 : {false, true}) {
        state().sha256 = sha256;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.answers);
            // The script appends to its log, so without this the error lines of earlier cases
            // would be counted again.
            fs::remove(box.root / "pinentry.log");
            fs::remove(output);
            pinentry.answer(c.answers);
            set_last_error("");
            EXPECT_EQ(edekPodpisz(w(input).c_str(), w(output).c_str(), 0, nullptr), c.result);
            EXPECT_EQ(last_error(), c.error);
            EXPECT_EQ(fs::exists(output), c.result == 0);
            EXPECT_EQ(pinentry.commands("SETERROR").size(), c.error_lines);
        }
    }
    // The dialog named the file whose key it opens; no password reached the log.
    EXPECT_NE(pinentry.commands("SETDESC").at(0).find("01-jan.p12"), std::string::npos);
}

TEST_F(Signing, AuthorisationDataGoBeforeTheFirstDeclarationEndOrAtTheEnd) {
    const std::string fragment_start =
        "<podp:DaneAutoryzujace xmlns:podp=\"http://e-deklaracje.mf.gov.pl/Repozytorium/Definicje/Podpis/\">";
    const std::string fragment =
        fragment_start +
        "<podp:NIP>1234563218</podp:NIP><podp:ImiePierwsze>A&amp;B</podp:ImiePierwsze>"
        "<podp:Nazwisko>Kowalska-&lt;Nowak&gt;</podp:Nazwisko><podp:DataUrodzenia>1980-01-02</podp:DataUrodzenia>"
        "<podp:Kwota>12345.67</podp:Kwota></podp:DaneAutoryzujace>";
    struct Case {
        std::string input, expected;
    };
    // With Deklaracja as the root the fragment goes inside, just before the closing tag; with
    // another root it follows the whole document. The rest is in canonical form: the empty A
    // element gets a closing tag, and the XML declaration and the comment are gone.
    const Case cases[] = {
        {"<Deklaracja xmlns=\"urn:d\"><A/></Deklaracja>",
         "<Deklaracja xmlns=\"urn:d\"><A></A>" + fragment + "</Deklaracja>"},
        {"<?xml version=\"1.0\"?>\n<!-- c --><JPK><A/></JPK>", "<JPK><A></A></JPK>" + fragment},
    };
    for (const Case& c : cases) {
        Sandbox::write(box.data / "in.xml", c.input);
        const fs::path out = box.data / "in.xml.sig";
        ASSERT_EQ(edekPodpiszAut(w(box.data / "in.xml").c_str(), w(out).c_str(), u"1234563218", u"A&B",
                                 u"Kowalska-<Nowak>", u"1980-01-02", u"12345.67"),
                  0);
        EXPECT_EQ(read(out), c.expected);
    }
    EXPECT_EQ(edekPodpiszAut(u"brak.xml", u"x", u"", u"", u"", u"", u""), 1);
    EXPECT_EQ(last_error(), "Nie znaleziono pliku wejsciowego");
    // The element is never closed, so the file exists but cannot be parsed, which gives a
    // different message from the missing file above.
    Sandbox::write(box.data / "zly.xml", "<a>");
    EXPECT_EQ(edekPodpiszAut(w(box.data / "zly.xml").c_str(), u"x", u"", u"", u"", u"", u""), 1);
    EXPECT_EQ(last_error(), "Nie udalo sie utworzycz kanoonicznej wersji pliku XML");
}

// Authorisation data their schema refuses leave no signed file (an earlier
// one removed), so nothing goes to the gateway on them; a PIT-4R signed with
// good data keeps the element last, and without it is the declaration its
// schema takes.
TEST_F(Signing, AuthorisationDataAreCheckedBeforeTheFileIsSigned) {
    Sandbox::write(box.data / "pit.xml", read(fs::path(TVX_SOURCE_DIR) / "main/edecl/tests/golden/PIT4R-13.xml"));
    const fs::path out = box.data / "pit.xml.sig";
    struct Case {
        const char16_t* nip;
        const char16_t* amount;
        bool taken;
    };
    // The first case is good; the second breaks the tax number and the third leaves the amount
    // empty, so each refusal has a single cause.
    for (const Case& c :
         {Case{u"1234563218", u"0.00", true}, Case{u"123-456", u"0.00", false}, Case{u"1234563218", u"", false}}) {
        SCOPED_TRACE(tvx::utf16::to_utf8(c.nip) + " " + tvx::utf16::to_utf8(c.amount));
        // An older file stands at the output path, so its absence after a refusal shows that it
        // was removed and not merely left unwritten.
        Sandbox::write(out, "wcześniejszy plik");
        EXPECT_EQ(edekPodpiszAut(w(box.data / "pit.xml").c_str(), w(out).c_str(), c.nip, u"JAN", u"KOWALSKI",
                                 u"1980-01-02", c.amount),
                  c.taken ? 0 : 1)
            << last_error();
        EXPECT_EQ(fs::exists(out), c.taken);
        if (!c.taken) {
            EXPECT_EQ(last_error().rfind("Dane autoryzujace nie przeszly sprawdzenia ze schematem", 0), 0u)
                << last_error();
            continue;
        }
        std::string text = read(out);
        const size_t from = text.find("<podp:DaneAutoryzujace"), to = text.find("</podp:DaneAutoryzujace>");
        ASSERT_NE(from, std::string::npos);
        ASSERT_NE(to, std::string::npos);
        // The position of the closing tag plus its length is the first character after the
        // fragment, from which only the root's closing tag may follow.
        const size_t end = to + std::string_view("</podp:DaneAutoryzujace>").size();
        EXPECT_EQ(text.substr(end), "</Deklaracja>");
        text.erase(from, end - from);
        // With the fragment cut out the signed text has to pass the declaration's own schema,
        // where a result of 0 means valid. This shows that signing altered nothing the schema
        // cares about.
        auto valid = tvx::xsdcheck::verify_text(text, schema_folder());
        EXPECT_TRUE(valid.ok() && *valid == 0) << (valid.ok() ? "" : valid.error().message);
    }
}

TEST_F(Signing, ShowingACertificateOpensACopyOfTheOneShownInTheList) {
    // This also reads the list, which the file added further down must not change.
    ASSERT_EQ(edekCertyfikatIlosc(), 2);
    // Both variables have to be missing for the call to see no graphical session; having either
    // one could be enough.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    set_last_error("");
    edekCertyfikatPokaz(1);
    EXPECT_EQ(last_error(), "Nie można pokazać certyfikatu: brak środowiska graficznego");

    // A stand-in xdg-open copies what it is given; the copy appears whole
    // (renamed into place), so the wait below never reads it half written.
    const fs::path bin = box.root / "bin";
    const std::string shown = (box.root / "pokazany.crt").string();
    Sandbox::write(bin / "xdg-open",
                   "#!/bin/sh\ncp \"$1\" '" + shown + ".tmp' && mv '" + shown + ".tmp' '" + shown + "'\n");
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const std::string old_path = std::getenv("PATH");
    setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);
    setenv("DISPLAY", ":99", 1);
    // A file added in front of the others after the list was read changes
    // nothing: index 1 is still the certificate the user saw there.
    Sandbox::write(store / "00-nowy.p12", pkcs12(pki().jan_key.get(), pki().jan.get(), {}, kPassword, "", false));
    set_last_error("");
    edekCertyfikatPokaz(1);
    EXPECT_EQ(last_error(), "");
    // The viewer may still be running when the call returns, so the test waits for its copy, up to
    // 3000 times 10 ms, about 30 seconds.
    for (int i = 0; i < 3000 && !fs::exists(box.root / "pokazany.crt"); ++i) usleep(10000);
    EXPECT_EQ(read(box.root / "pokazany.crt"), pem(pki().anna.get()));
    edekCertyfikatPokaz(7);  // no such entry: nothing happens
    EXPECT_EQ(last_error(), "");
    // The environment belongs to the process, so later tests would otherwise look for programs in
    // a deleted folder.
    setenv("PATH", old_path.c_str(), 1);
    unsetenv("DISPLAY");
}
