/*
 * Signs XML documents in two ways: with an RSA certificate, giving an XAdES signature that
 * encloses the document, or by inserting the taxpayer's authorising data into it. In the first,
 * Signer canonicalises the document, digests it and the certificate's properties, puts both
 * digests into SignedInfo and signs that text. The pieces are built as strings already in
 * canonical form and hashed as they are, so the file must carry the same bytes. The SHA-1 and
 * SHA-256 roads share the code but differ in algorithms, in the order of early steps and in error
 * texts. The Base64 helpers here also serve other code.
 */
#include "onlinelib/signing.h"

#include "base/files.h"
#include "onlinelib/certificates.h"
#include "onlinelib/frame.h"
#include "onlinelib/log.h"
#include "onlinelib/schema_check.h"
#include "onlinelib/x509_text.h"
#include "onlinelib/xml_util.h"

#include <libxml/c14n.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "xsdcheck/xsdcheck.h"

namespace tvx::online {

namespace fs = std::filesystem;

namespace {

// These identifiers are written into the signed text. A change in any character changes the bytes
// that are hashed and what a verifier is told to do.
constexpr const char* kDs = "http://www.w3.org/2000/09/xmldsig#";
constexpr const char* kXades = "http://uri.etsi.org/01903/v1.3.2#";
constexpr const char* kC14n = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
constexpr const char* kSignedPropertiesType = "http://uri.etsi.org/01903#SignedProperties";
constexpr const char* kPodpis = "http://e-deklaracje.mf.gov.pl/Repozytorium/Definicje/Podpis/";

// The two identifiers and the digest function belong together: the file announces the first two,
// the code computes with the third, and a verifier needs them to agree.
struct Algorithms {
    const char* digest;
    const char* signature;
    const EVP_MD* md;
};

// Any value other than Sha256 selects SHA-1.
Algorithms algorithms(SignatureHash hash) {
    if (hash == SignatureHash::Sha256)
        return {"http://www.w3.org/2001/04/xmlenc#sha256", "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256",
                EVP_sha256()};
    return {"http://www.w3.org/2000/09/xmldsig#sha1", "http://www.w3.org/2000/09/xmldsig#rsa-sha1", EVP_sha1()};
}

// Code 1 marks a failure; open_key uses 2 for a password prompt the user cancelled.
Error failed(std::string text) { return Error(1, std::move(text)); }

// Returns the digest as Base64 of its raw bytes, not of hexadecimal text: 32 bytes of SHA-256 give
// 44 characters, 20 bytes of SHA-1 give 28.
std::optional<std::string> digest(const EVP_MD* md, std::string_view bytes) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), out, &n, md, nullptr) != 1) {
        // OpenSSL's error queue belongs to the thread; an entry left here could be taken for the
        // failure of a later call.
        ERR_clear_error();
        return std::nullopt;
    }
    return base64(std::string_view(reinterpret_cast<const char*>(out), n));
}

// Hashes the text and signs the hash, returning Base64. Other key types are refused, since both
// signature identifiers announce RSA.
std::optional<std::string> rsa_signature(EVP_PKEY* key, const EVP_MD* md, std::string_view bytes) {
    if (key == nullptr || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) return std::nullopt;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    std::optional<std::string> out;
    size_t n = 0;
    // PKCS#1 v1.5 is the default padding of an RSA key.
    if (ctx != nullptr && EVP_DigestSignInit(ctx, nullptr, md, nullptr, key) == 1 &&
        EVP_DigestSign(ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) == 1) {
        // The call above with a null buffer only reported the size needed, 256 bytes for a
        // 2048-bit key. The second call signs and sets n to the length really written.
        std::string sig(n, '\0');
        if (EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &n,
                           reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) == 1) {
            sig.resize(n);
            out = base64(sig);
        }
    }
    EVP_MD_CTX_free(ctx);
    // Cleared after success and failure alike, so that nothing of this signature stays in the
    // queue.
    ERR_clear_error();
    return out;
}

// The document in canonical form without comments: XML 1.1 through a
// temporary file "kvr..." of the user's temporary folder on the SHA-1 road,
// XML 1.0 in memory otherwise.
std::optional<std::string> canonical(const fs::path& input, int mode, bool through_file) {
    auto bytes = read_file(input);
    if (!bytes) return std::nullopt;
    // The text is parsed and written out anew, so input that is not well-formed XML is refused
    // here, before anything is hashed.
    const XmlDoc doc = parse_xml(*bytes);
    if (!doc) return std::nullopt;
    if (!through_file) {
        xmlChar* out = nullptr;
        // The null node set means the whole document. The buffer comes from libxml2 and has to go
        // back through xmlFree, hence the copy.
        const int n = xmlC14NDocDumpMemory(doc.get(), nullptr, mode, nullptr, 0, &out);
        if (n < 0 || out == nullptr) return std::nullopt;
        std::string text(reinterpret_cast<char*>(out), static_cast<size_t>(n));
        xmlFree(out);
        return text;
    }
    std::error_code ec;
    // mkstemp replaces the six X in place, so tmpl then holds the name of a file that is ours
    // alone. The descriptor is closed because libxml2 opens the file by name.
    std::string tmpl = (fs::temp_directory_path(ec) / "kvrXXXXXX").string();
    const int fd = mkstemp(tmpl.data());
    if (fd < 0) return std::nullopt;
    ::close(fd);
    std::optional<std::string> text;
    if (xmlC14NDocSave(doc.get(), nullptr, mode, nullptr, 0, tmpl.c_str(), 0) >= 0) {
        if (auto back = read_file(tmpl)) text = std::move(*back);
    }
    // Removed whether or not the save worked; the error code keeps a failed removal from throwing.
    fs::remove(tmpl, ec);
    return text;
}

// Inserts the content unchanged, so a caller with free text must escape it first. It always writes
// a separate end tag: empty content gives <a></a>, as canonical form demands, and not <a/>.
std::string element(std::string_view name, std::string_view content) {
    return "<" + std::string(name) + ">" + std::string(content) + "</" + std::string(name) + ">";
}

// The text is hashed directly, so it must already look as a verifier's canonicalisation would
// render it: no white space between elements, separate end tags and both namespaces declared on
// the element itself. The enclosing elements of the finished file declare them too, but the
// fragment is digested on its own. The issuer is escaped because a name may contain '&' or '<'.
std::string signed_properties(const Algorithms& a, const std::string& cert_digest, const std::string& issuer,
                              const std::string& serial) {
    return std::string("<xades:SignedProperties xmlns:ds=\"") + kDs + "\" xmlns:xades=\"" + kXades +
           "\" Id=\"SignedProperties\"><xades:SignedSignatureProperties><xades:SigningCertificate>"
           "<xades:Cert><xades:CertDigest><ds:DigestMethod Algorithm=\"" +
           a.digest + "\"></ds:DigestMethod>" + element("ds:DigestValue", cert_digest) +
           "</xades:CertDigest><xades:IssuerSerial>" + element("ds:X509IssuerName", xml_escape(issuer)) +
           element("ds:X509SerialNumber", serial) +
           "</xades:IssuerSerial></xades:Cert></xades:SigningCertificate></xades:SignedSignatureProperties>"
           "</xades:SignedProperties>";
}

// Canonical form has no XML declaration, which is why the document can stand inside another
// element. This text, wrapper included, is what the "#Doc" reference digests.
std::string document_object(const std::string& canonical_document) {
    return std::string("<ds:Object xmlns:ds=\"") + kDs + "\" Id=\"Doc\">" + canonical_document + "</ds:Object>";
}

std::string reference_digest(const Algorithms& a, const std::string& value) {
    return std::string("<ds:DigestMethod Algorithm=\"") + a.digest + "\"></ds:DigestMethod>" +
           element("ds:DigestValue", value);
}

// The attributes of a reference stand in the order Id, Type, URI, since canonical form sorts them.
// The URIs must match the Id values written by signed_properties and document_object, or a
// verifier does not find the parts.
std::string signed_info(const Algorithms& a, const std::string& properties_digest, const std::string& doc_digest) {
    return std::string("<ds:SignedInfo xmlns:ds=\"") + kDs +
           "\" Id=\"SignedInfo\"><ds:CanonicalizationMethod Algorithm=\"" + kC14n +
           "\"></ds:CanonicalizationMethod><ds:SignatureMethod Algorithm=\"" + a.signature +
           "\"></ds:SignatureMethod><ds:Reference Id=\"SignedProperties-Ref\" Type=\"" + kSignedPropertiesType +
           "\" URI=\"#SignedProperties\">" + reference_digest(a, properties_digest) +
           "</ds:Reference><ds:Reference URI=\"#Doc\">" + reference_digest(a, doc_digest) +
           "</ds:Reference></ds:SignedInfo>";
}

// Puts the finished pieces together without altering them. Indentation or a line break added
// inside info, properties or object would break the signature or a digest.
std::string signature_file(const std::string& info, const std::string& value, const std::string& certificate,
                           const std::string& properties, const std::string& object) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ds:Signature xmlns:ds=\"") + kDs +
           "\" Id=\"Signature\">" + info + "<ds:SignatureValue Id=\"SignatureValue\">" + value +
           "</ds:SignatureValue><ds:KeyInfo Id=\"KeyInfo\"><ds:X509Data>" + element("ds:X509Certificate", certificate) +
           "</ds:X509Data></ds:KeyInfo><ds:Object><xades:QualifyingProperties xmlns:xades=\"" + kXades +
           "\" Target=\"#Signature\">" + properties + "</xades:QualifyingProperties></ds:Object>" + object +
           "</ds:Signature>";
}

// The entry the signature uses: the first whose serial equals the given
// text, else the one at the index, both of the list the user was shown.
Result<const CertificateEntry*> choose(const SigningRequest& r) {
    if (!certstore::default_folder()) return failed("Nie udalo sie otowrzyc magazynu certyfikatow: 2");
    const auto& list = certificate_list();
    if (r.certificate_serial) {
        // An entry whose certificate bytes are empty is passed over here and can be chosen only by
        // its index. The result points into the list, so the list must stay unchanged while the
        // entry is in use.
        for (const CertificateEntry& e : list)
            if (!e.stored.der.empty() && e.serial == *r.certificate_serial) return &e;
    }
    // The sign is tested before the cast to an unsigned type. The index is also what counts when a
    // serial was given but matched no entry.
    if (r.certificate_index >= 0 && static_cast<size_t>(r.certificate_index) < list.size())
        return &list[static_cast<size_t>(r.certificate_index)];
    return failed("Nie znaleziono certyfikatu (indeks: " + std::to_string(r.certificate_index) +
                  ", nr ser.: " + r.certificate_serial.value_or("<nil>") + ")");
}

// A key that was opened, with the text and code of a failure to open it.
Result<certstore::UnlockedCertificate> open_key(const CertificateEntry& e, const certstore::PasswordPrompt& prompt,
                                                const char* unusable_key) {
    auto u = certstore::unlock(e.stored, prompt);
    if (!u) {
        const Error& err = u.error();
        // A cancelled prompt gets its own code, so callers can tell a user who gave up from a
        // failure. An unreadable key takes the caller's text, which differs between the roads.
        if (err.code == certstore::kCancelled) return Error(2, "Anulowano");
        if (err.code == certstore::kUnreadable) return failed(unusable_key);
        return failed("Wyjatek podczas komunikacji z kluczem: " + err.message);
    }
    return u;
}

// Keeps to the order of the steps of each road, so the first failing step
// names the failure.
class Signer {
public:
    // Keeps references to the request and the prompt, so both must outlive the object;
    // sign_document uses it up within one expression.
    Signer(const SigningRequest& r, const certstore::PasswordPrompt& prompt)
        : m_r(r), m_prompt(prompt), m_a(algorithms(r.hash)) {}

    // Carries a request from the input file to the written signature and returns 0 on success. TRY
    // and TRYV leave at the first failure, so the order of the lines decides which message the
    // user gets. The output is written only at the end, so an earlier failure leaves it as it was.
    Result<int32_t> run() {
        const bool sha256 = m_r.hash == SignatureHash::Sha256;
        std::error_code ec;
        if (!fs::is_regular_file(m_r.input, ec)) return failed("Nie znaleziono pliku wejsciowego");
        const CertificateEntry* e = TRY(choose(m_r));
        m_entry = e;
        std::string canonical_doc;
        // SHA-256 canonicalises before reading the certificate, SHA-1 after its digest. With both
        // a malformed document and an unreadable certificate, the first road reports the document
        // and the second the certificate.
        if (sha256) canonical_doc = TRY(canonical_document());
        TRYV(certificate_texts());
        log().writef("edekPodpisz - wczytano dane certyfikatu: Issuer: \"%s\", SerialNo: \"%s\"", m_issuer.c_str(),
                     m_serial.c_str());
        const std::string cert_digest =
            TRY(hashed(m_der, sha256 ? "Nie udalo sie wyliczyc skrotu certyfikatu: BCObliczSHA: EVP_Digest : 0"
                                     : "Nie udalo sie wyliczyc skrotu certyfikatu"));
        log().write("edekPodpisz - ObliczSHA certyfikatu: " + cert_digest);
        const std::string text1 = signed_properties(m_a, cert_digest, m_issuer, m_serial);
        if (!sha256) canonical_doc = TRY(canonical_document());
        // From here each text depends on the one before: the wrapped document and the properties
        // are digested, SignedInfo carries both digests, and the key signs SignedInfo alone. That
        // covers the other two parts through their digests.
        const std::string text2 = document_object(canonical_doc);
        const std::string doc_digest = TRY(hashed(text2, "Nie udalo sie wyliczyc skrotu dokumentu"));
        log().write("edekPodpisz - ObliczSHA dokumentu: " + doc_digest);
        const std::string properties_digest = TRY(hashed(text1, "Nie udalo sie wyliczyc skrotu wlasciwosci podpisu"));
        log().write("edekPodpisz - ObliczSHA wlasciwosci podpisu: " + properties_digest);
        const std::string text3 = signed_info(m_a, properties_digest, doc_digest);
        const std::string value = TRY(signature(text3));
        // The same text1, text2 and text3 that were hashed or signed go into the file; building
        // them again with other data would make it invalid.
        const std::string text4 = signature_file(text3, value, base64(m_der), text1, text2);
        if (!write_file_atomic(m_r.output, text4))
            return failed("Wyjatek podczas komunikacji z kluczem: nie można zapisać pliku " +
                          m_r.output.filename().string());
        log().write("edekPodpisz - ok");
        return 0;
    }

private:
    const char* unusable_key() const {
        return m_r.hash == SignatureHash::Sha256 ? "Nie udalo sie podpisac kluczem prywatnym certyfikatu"
                                                 : "Nie udalo sie polaczyc z kluczem certyfikatu";
    }

    Result<std::string> canonical_document() const {
        const bool sha256 = m_r.hash == SignatureHash::Sha256;
        auto text = canonical(m_r.input, sha256 ? XML_C14N_1_0 : XML_C14N_1_1, !sha256);
        if (!text) return failed("Nie udala sie kanonizacja pliku XML");
        return std::move(*text);
    }

    // The certificate value, the issuer and the serial.  A certificate kept
    // in the encrypted part of its file is read by opening the key here.
    Status certificate_texts() {
        // Most of the work needs only the public certificate. When its bytes are not at hand the
        // key is opened already here, and m_key keeps it so that signature does not ask for the
        // password again.
        m_der = m_entry->stored.der;
        if (m_der.empty()) {
            m_key = TRY(open_key(*m_entry, m_prompt, unusable_key()));
            m_der = m_key->der;
        }
        const X509Ptr x = parse_certificate(m_der);
        if (!x) return failed("Nie udalo sie pobrac nazwy certyfikatu");
        m_issuer = x500_name(X509_get_issuer_name(x.get()));
        // An empty issuer is refused, because the signature would then name a certificate that
        // nobody can identify.
        if (m_issuer.empty()) return failed("Nie udalo sie pobrac nazwy certyfikatu");
        m_serial = decimal_serial(serial_bytes(x.get()));
        return {};
    }

    // Digests with the algorithm of the chosen road; the caller supplies the text that names the
    // failed step.
    Result<std::string> hashed(std::string_view bytes, const char* failure) const {
        auto d = digest(m_a.md, bytes);
        if (!d) return failed(failure);
        return std::move(*d);
    }

    // The key is opened (its password asked) only now, after every text
    // that needs no key was built.
    Result<std::string> signature(const std::string& signed_info_text) {
        // Skipped when certificate_texts had to open the key.
        if (!m_key) m_key = TRY(open_key(*m_entry, m_prompt, unusable_key()));
        const char* failure = m_r.hash == SignatureHash::Sha256 ? "Nie udalo sie podpisac kluczem prywatnym certyfikatu"
                                                                : "Nie udalo sie podpisac skrotu";
        const X509Ptr x = parse_certificate(m_der);
        // The certificate goes into the file as the one to verify with, so a key that does not
        // belong to it would yield a signature no verifier accepts. A mismatch leaves entries in
        // OpenSSL's queue, which are cleared before the result is used.
        const bool matches = x && X509_check_private_key(x.get(), m_key->key.get()) == 1;
        ERR_clear_error();
        if (!matches)
            return failed(std::string("Wyjatek podczas komunikacji z kluczem: klucz pliku ") +
                          m_entry->stored.file.filename().string() + " nie pasuje do certyfikatu");
        auto value = rsa_signature(m_key->key.get(), m_a.md, signed_info_text);
        if (!value) return failed(failure);
        return std::move(*value);
    }

    const SigningRequest& m_r;
    const certstore::PasswordPrompt& m_prompt;
    Algorithms m_a;
    const CertificateEntry* m_entry = nullptr;
    // Empty until the key is opened; it then lives as long as the Signer, that is, for one
    // signature.
    std::optional<certstore::UnlockedCertificate> m_key;
    std::string m_der, m_issuer, m_serial;
};

}  // namespace

// Gives one line without breaks. EVP_EncodeBlock also writes a closing zero byte, hence the extra
// place: for 32 bytes the buffer has 4 * 11 + 1 = 45, and the result is cut to 44. Empty input
// gives an empty text.
std::string base64(std::string_view bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return out;
}

// Spaces, tabs and line ends are dropped wherever they stand, so wrapped text is accepted. What
// remains must be a multiple of 4 characters. Empty text is a valid empty result, different from
// the nothing returned for bad text.
std::optional<std::string> unbase64(std::string_view text) {
    std::string clean;
    for (char c : text)
        if (c != ' ' && c != '\r' && c != '\n' && c != '\t') clean.push_back(c);
    if (clean.size() % 4 != 0) return std::nullopt;
    if (clean.empty()) return std::string();
    std::string out(clean.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(clean.data()), static_cast<int>(clean.size()));
    if (n < 0) return std::nullopt;
    // EVP_DecodeBlock counts the padding as bytes.
    size_t size = static_cast<size_t>(n);
    // "YQ==" decodes to 3 counted bytes; its two padding characters take off one each and leave
    // the single byte "a".
    if (clean.back() == '=') --size;
    if (clean.size() > 1 && clean[clean.size() - 2] == '=') --size;
    out.resize(size);
    return out;
}

Result<int32_t> sign_document(const SigningRequest& request, const certstore::PasswordPrompt& prompt) {
    return Signer(request, prompt).run();
}

// The program is taken from the state at each call, so settings loaded later apply to the next
// prompt.
certstore::PasswordPrompt signing_prompt() {
    return certstore::pinentry(state().services.pinentry_program, "Podpis dokumentu");
}

namespace {

// The element with its names under `prefix` ("podp:"), or in the default
// namespace (""), which is how the schema check finds its schema.
std::string authorisation_element(const AuthorisationData& d, std::string_view prefix) {
    const std::string p(prefix);
    // The declaration drops the colon of the prefix: "podp:" gives xmlns:podp, and an empty prefix
    // gives plain xmlns. Both forms have the same names and namespace, so checking one against the
    // schema speaks for the other. The values are escaped because they are free text.
    const std::string declared = p.empty() ? "xmlns" : "xmlns:" + p.substr(0, p.size() - 1);
    return "<" + p + "DaneAutoryzujace " + declared + "=\"" + kPodpis + "\">" + element(p + "NIP", xml_escape(d.nip)) +
           element(p + "ImiePierwsze", xml_escape(d.first_name)) + element(p + "Nazwisko", xml_escape(d.surname)) +
           element(p + "DataUrodzenia", xml_escape(d.birth_date)) + element(p + "Kwota", xml_escape(d.amount)) + "</" +
           p + "DaneAutoryzujace>";
}

}  // namespace

std::string authorisation_fragment(const AuthorisationData& d) { return authorisation_element(d, "podp:"); }

// Needs no certificate: the person's data inside the document take the place of a signature. The
// data are checked against the schema before the output is written, and only the prefixed form
// goes into the document.
Result<int32_t> sign_with_authorisation(const fs::path& input, const fs::path& output, const AuthorisationData& data) {
    std::error_code ec;
    if (!fs::is_regular_file(input, ec)) return failed("Nie znaleziono pliku wejsciowego");
    // Canonical form also makes the text search below dependable, as it writes end tags without
    // inner white space.
    auto text = canonical(input, XML_C14N_1_0, false);
    if (!text) return failed("Nie udalo sie utworzycz kanoonicznej wersji pliku XML");
    const std::string fragment = authorisation_fragment(data);
    // Data the gateway would refuse leave no signed file to be sent.
    auto checked = xsdcheck::verify_text_against(authorisation_element(data, ""), schema_folder(),
                                                 "DaneAutoryzujace/sig-2008_v2-0.xsd");
    // Both a check that could not run and one that found errors stop here. Removing the output
    // also clears a file left by an earlier run, which could otherwise be taken for the new one.
    if (!checked.ok() || *checked != 0) {
        fs::remove(output, ec);
        return failed("Dane autoryzujace nie przeszly sprawdzenia ze schematem" +
                      (checked.ok() ? std::string() : ": " + checked.error().message) + "; plik nie zostal podpisany");
    }
    // The fragment goes directly before the first such end tag and so becomes the last child of
    // that element. Without the tag it is appended to the text.
    const size_t at = text->find("</Deklaracja>");
    if (at == std::string::npos) {
        *text += fragment;
    } else {
        text->insert(at, fragment);
    }
    if (Status s = write_file_atomic(output, *text); !s) return failed(s.error().message);
    return 0;
}

}  // namespace tvx::online
