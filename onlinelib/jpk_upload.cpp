/*
 * Keeps the three stages of a SAF-T upload apart, so that only files on disk and the service's
 * reference link them. prepare_upload encrypts every listed file with one fresh key and gathers
 * prepare_file's fragments into an envelope named after the first file. send_upload works from
 * that envelope and looks for the encrypted files in its folder, so the inputs must share a folder
 * and their encrypted copies must stay there until sent. The reference it returns is what
 * fetch_upload_receipt asks about. Addresses and replacement certificates come from the shared
 * service settings.
 */
#include "onlinelib/jpk_upload.h"

#include "base/files.h"
#include "onlinelib/frame.h"
#include "onlinelib/http.h"
#include "onlinelib/log.h"
#include "onlinelib/xml_util.h"
#include "onlinelib/zip_writer.h"

#include <curl/curl.h>
#include <libxml/xmlreader.h>
#include <nlohmann/json.hpp>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstdio>
#include <future>
#include <set>
#include <vector>

namespace tvx::online {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Goes before errors found here in an answer or a receipt; request_failed passes the service's own
// text on without it.
constexpr const char* kSendFailure = "Błąd podczas wysyłania: ";

// Built on first use, so a source can be set at any point of start-up. It is read without a lock:
// set it before a preparation begins.
RandomSource& random_source() {
    static RandomSource source;
    return source;
}

// An empty std::function counts as false, so with no source set the bytes come from OpenSSL, where
// only 1 means success.
bool random_bytes(unsigned char* out, size_t n) {
    if (random_source()) return random_source()(out, n);
    return RAND_bytes(out, static_cast<int>(n)) == 1;
}

std::string as_text(const unsigned char* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

// The raw hash goes out as Base64, the encoding the envelope declares: SHA-256's 32 bytes become
// 44 characters, MD5's 16 become 24. On failure the thread's OpenSSL error queue is emptied, so
// that a later failure does not log this one's code.
std::optional<std::string> digest(const EVP_MD* md, std::string_view bytes) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), out, &n, md, nullptr) != 1) {
        ERR_clear_error();
        return std::nullopt;
    }
    return base64(as_text(out, n));
}

// The key must hold 32 bytes and the IV 16, since OpenSSL reads that many without being told a
// length. PKCS#7 padding is OpenSSL's default and adds 1 to 16 bytes, hence the 16 spare ones: 20
// bytes of input give n1 = 16 and n2 = 16, 32 in all, within a buffer of 36.
std::optional<std::string> aes_cbc(const std::string& key, const std::string& iv, std::string_view plain) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    std::optional<std::string> out;
    std::string buffer(plain.size() + 16, '\0');
    int n1 = 0, n2 = 0;
    if (ctx != nullptr &&
        EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                           reinterpret_cast<const unsigned char*>(iv.data())) == 1 &&
        EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(buffer.data()), &n1,
                          reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size())) == 1 &&
        EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(buffer.data()) + n1, &n2) == 1) {
        buffer.resize(static_cast<size_t>(n1 + n2));
        out = std::move(buffer);
    } else {
        // The code is read before the queue is cleared below; the other way round the log would
        // show 0.
        log().writef("Error [x%lx]: AES-256-CBC failed.", ERR_peek_last_error());
    }
    EVP_CIPHER_CTX_free(ctx);
    ERR_clear_error();
    return out;
}

// The service's certificate of the environment: the user's replacement when
// the settings name one, else the built-in one.
std::string upload_certificate(bool test) {
    const ServiceSettings& s = state().services;
    const std::string& own = test ? s.upload_certificate_test : s.upload_certificate_production;
    if (!own.empty()) {
        if (auto text = read_file(own)) return *text;
        // A replacement that cannot be read gives empty text and not the built-in certificate.
        // wrap_key then fails, and the user learns of it instead of getting an envelope locked for
        // a different key.
        return {};
    }
    return test ? kJpkTestPem : kJpkProductionPem;
}

// Encrypts the AES key with the certificate's RSA key and returns it as Base64, or nothing. Each
// object is made only if the one before it exists, and the OpenSSL free functions accept null, so
// a failure at any step runs through the same clean-up.
std::optional<std::string> wrap_key(const std::string& key, bool test) {
    const std::string pem = upload_certificate(test);
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* cert = bio != nullptr ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
    // The parsed certificate is a copy of its own, so the buffer can go now. X509_get_pubkey
    // likewise gives a reference that has to be freed apart from the certificate.
    BIO_free(bio);
    EVP_PKEY* pub = cert != nullptr ? X509_get_pubkey(cert) : nullptr;
    EVP_PKEY_CTX* ctx = pub != nullptr ? EVP_PKEY_CTX_new(pub, nullptr) : nullptr;
    std::optional<std::string> out;
    size_t n = 0;
    if (ctx != nullptr && EVP_PKEY_encrypt_init(ctx) == 1 &&
        EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
        EVP_PKEY_encrypt(ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(key.data()), key.size()) == 1) {
        // The call above, with a null output, only asked for the largest size; the second one
        // encrypts and sets n to the real length. A 2048-bit key gives 256 bytes, 344 characters
        // in Base64.
        std::string wrapped(n, '\0');
        if (EVP_PKEY_encrypt(ctx, reinterpret_cast<unsigned char*>(wrapped.data()), &n,
                             reinterpret_cast<const unsigned char*>(key.data()), key.size()) == 1) {
            wrapped.resize(n);
            out = base64(wrapped);
        }
    }
    if (!out) {
        char reason[256];
        ERR_error_string_n(ERR_peek_last_error(), reason, sizeof reason);
        log().writef("Error [x%lx]: %s failed.\r\n%s", ERR_peek_last_error(), "RSA encryption", reason);
    }
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(pub);
    X509_free(cert);
    ERR_clear_error();
    return out;
}

// What the envelope's FormCode element needs: two attributes and the text of the file's
// KodFormularza.
struct FormCode {
    std::string system_code, schema_version, code;
};

// The first element named KodFormularza, read without building the whole
// document (SAF-T files are large).
std::optional<FormCode> form_code(const std::string& bytes) {
    // The reader works on the caller's bytes, which must outlive it. XML_PARSE_NONET keeps a
    // document from making the parser fetch something over the network.
    xmlTextReaderPtr reader = xmlReaderForMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                                                 XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (reader == nullptr) return std::nullopt;
    // Swallows the parser's messages; a malformed file shows only as a form code that was not
    // found.
    xmlTextReaderSetStructuredErrorHandler(
        reader, [](void*, xmlErrorPtr) {}, nullptr);
    std::optional<FormCode> found;
    const auto take = [&](const char* name) -> std::optional<std::string> {
        xmlChar* v = xmlTextReaderGetAttribute(reader, reinterpret_cast<const xmlChar*>(name));
        if (v == nullptr) return std::nullopt;
        std::string s(reinterpret_cast<const char*>(v));
        xmlFree(v);
        return s;
    };
    while (xmlTextReaderRead(reader) == 1) {
        if (xmlTextReaderNodeType(reader) != XML_READER_TYPE_ELEMENT) continue;
        const xmlChar* local = xmlTextReaderConstLocalName(reader);
        // Compared by local name, so the element is found whatever namespace prefix the file uses.
        if (local == nullptr || std::string_view(reinterpret_cast<const char*>(local)) != "KodFormularza") continue;
        auto system_code = take("kodSystemowy");
        auto version = take("wersjaSchemy");
        xmlChar* text = xmlTextReaderReadString(reader);
        // The search ends at the first such element even when an attribute is missing; the result
        // is then empty and the preparation fails.
        if (system_code && version && text != nullptr)
            found = FormCode{*system_code, *version, reinterpret_cast<const char*>(text)};
        xmlFree(text);
        break;
    }
    xmlFreeTextReader(reader);
    return found;
}

// Empty entries are dropped and blanks kept: "a;;b;" gives "a" and "b". The loop runs once more
// with start equal to the size, where find returns npos and min turns it into the end of the list,
// so a last entry without ";" is taken too.
std::vector<std::string> split_list(const std::string& list) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= list.size()) {
        const size_t end = std::min(list.find(';', start), list.size());
        if (end > start) out.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Two upper-case hex digits for the file's position: 10 gives "0A", 255 gives "FF", and 256 comes
// round to "00".
std::string hex2(size_t i) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02zX", i & 0xFF);
    return buf;
}

Error failed(int code, const char* text) { return Error(code, text); }

// One file zipped and encrypted beside itself, and its Document fragment.
Result<std::string> prepare_file(const std::string& name, size_t position, const std::string& key, std::string& iv) {
    auto bytes = read_file(name);
    if (!bytes) return failed(1, "Nie udalo sie wyliczyc skrutu pliku");
    // The digest runs beside the compression, which takes the longest.
    std::future<std::optional<std::string>> hashing =
        std::async(std::launch::async, [&bytes] { return digest(EVP_sha256(), *bytes); });
    const fs::path source(name);
    // For "a.xml" at position 0 this gives "a.xml.00.zip", and below it "a.xml.00.zip.aes".
    const std::string zip_name = name + "." + hex2(position) + ".zip";
    const std::string encrypted_name = zip_name + ".aes";
    std::error_code ec;
    const auto modified = fs::last_write_time(source, ec);
    // The entry carries the source's modification time; when that cannot be read, the current time
    // stands in, since a missing time is no reason to stop.
    const std::time_t when =
        ec ? std::time(nullptr)
           : std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::system_clock::duration>(
                 std::chrono::file_clock::to_sys(modified)));
    auto zip = zip_single_entry(source.filename().string(), *bytes, when);
    // Waits for the hash before any return below. The future is also declared after the bytes it
    // reads and its destructor waits for the task, so the bytes outlive the task even if the
    // compression throws.
    const auto hash = hashing.get();
    if (!hash) return failed(1, "Nie udalo sie wyliczyc skrutu pliku");
    if (!zip || !write_file_atomic(zip_name, *zip)) return failed(1, "Nie udalo sie skompresowac pliku");
    // All files share one key, so each needs its own random IV: with a repeated one, equal
    // beginnings would encrypt to equal blocks. The caller gets it through the reference
    // parameter.
    iv.assign(16, '\0');
    if (!random_bytes(reinterpret_cast<unsigned char*>(iv.data()), iv.size()))
        return failed(1, "Nie udalo sie zaszyfrowac plikow");
    const auto encrypted = aes_cbc(key, iv, *zip);
    if (!encrypted || !write_file_atomic(encrypted_name, *encrypted))
        return failed(1, "Nie udalo sie zaszyfrowac plikow");
    // Taken over the encrypted bytes, as they will be uploaded, while the SHA-256 above covers the
    // untouched source.
    const auto encrypted_hash = digest(EVP_md5(), *encrypted);
    if (!encrypted_hash) return failed(1, "Nie udalo sie zaszyfrowac plikow");
    const auto code = form_code(*bytes);
    if (!code) return failed(1, "Nie udalo sie wczytac kodu formularza");

    const std::string crlf = "\r\n";
    std::string f;
    // Two sizes and two hashes go in: first those of the source file, then, under FileSignature,
    // those of the encrypted one. Names and form codes are escaped because they come from outside;
    // Base64 has no character that XML needs escaped.
    f += "        <Document>" + crlf;
    f += "            <FormCode schemaVersion=\"" + xml_escape_attribute(code->schema_version) + "\" systemCode=\"" +
         xml_escape_attribute(code->system_code) + "\">" + xml_escape(code->code) + "</FormCode>" + crlf;
    f += "            <FileName>" + xml_escape(source.filename().string()) + "</FileName>" + crlf;
    f += "            <ContentLength>" + std::to_string(bytes->size()) + "</ContentLength>" + crlf;
    f += "            <HashValue algorithm=\"SHA-256\" encoding=\"Base64\">" + *hash + "</HashValue>" + crlf;
    f += "            <FileSignatureList filesNumber=\"1\">" + crlf;
    f += "                <Packaging>" + crlf;
    f += "                    <SplitZip mode=\"zip\" type=\"split\"/>" + crlf;
    f += "                </Packaging>" + crlf;
    f += "                <Encryption>" + crlf;
    // These attributes describe what aes_cbc does; a change of cipher, mode or padding there has
    // to be made here too.
    f += "                    <AES block=\"16\" mode=\"CBC\" padding=\"PKCS#7\" size=\"256\">" + crlf;
    f += "                        <IV bytes=\"16\" encoding=\"Base64\">" + base64(iv) + "</IV>" + crlf;
    f += "                    </AES>" + crlf;
    f += "                </Encryption>" + crlf;
    f += "                <FileSignature>" + crlf;
    f += "                    <OrdinalNumber>1</OrdinalNumber>" + crlf;
    // Only the bare name, without its folder. listed_files reads it back from here, and
    // send_upload joins it to the envelope's folder.
    f += "                    <FileName>" + xml_escape(fs::path(encrypted_name).filename().string()) + "</FileName>" +
         crlf;
    f += "                    <ContentLength>" + std::to_string(encrypted->size()) + "</ContentLength>" + crlf;
    f += "                    <HashValue algorithm=\"MD5\" encoding=\"Base64\">" + *encrypted_hash + "</HashValue>" +
         crlf;
    f += "                </FileSignature>" + crlf;
    f += "            </FileSignatureList>" + crlf;
    f += "        </Document>" + crlf;
    return f;
}

// The plain XML that prepare_upload encrypts into AuthData. Each value is escaped, and the
// elements keep this fixed order.
std::string authorisation_document(const AuthorisationData& d) {
    const std::string crlf = "\r\n";
    const auto line = [&](const char* name, const std::string& value) {
        return std::string("  <") + name + ">" + xml_escape(value) + "</" + name + ">" + crlf;
    };
    return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><DaneAutoryzujace xmlns=\"") +
           kAuthorisationNamespace + "\">" + crlf + line("NIP", d.nip) + line("ImiePierwsze", d.first_name) +
           line("Nazwisko", d.surname) + line("DataUrodzenia", d.birth_date) + line("Kwota", d.amount) +
           "</DaneAutoryzujace>";
}

std::string service_base(bool test) {
    const ServiceSettings& s = state().services;
    // Callers append paths that begin with "/", so slashes at the end of the setting are cut to
    // avoid doubling them.
    std::string base = test ? s.upload_test : s.upload_production;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

// The encrypted files an envelope lists: the only files the service may ask for.
std::set<std::string> listed_files(const std::string& envelope) {
    std::set<std::string> names;
    const XmlDoc doc = parse_xml(envelope);
    // An envelope that does not parse gives an empty set, and send_upload then refuses whatever
    // the service asks for.
    if (!doc) return names;
    // Goes through siblings in the loop and children by recursion, so the entries are found at any
    // depth, also when a signature wraps the envelope.
    std::function<void(const xmlNode*)> walk = [&](const xmlNode* n) {
        for (; n != nullptr; n = n->next) {
            if (n->type != XML_ELEMENT_NODE) continue;
            // The FileName directly under Document names the unencrypted source and is left out;
            // only the one inside FileSignature may be sent.
            if (std::string_view(reinterpret_cast<const char*>(n->name)) == "FileSignature")
                if (const xmlNode* f = child_element(n, "FileName")) names.insert(node_text(f));
            walk(n->children);
        }
    };
    walk(xmlDocGetRootElement(doc.get()));
    return names;
}

// A failed request: its status as the result, the answer (or the
// transport's message when nothing answered) as the text.
Error request_failed(const HttpResponse& r) {
    return Error(static_cast<int>(r.status), r.status == 0 ? r.error : r.body);
}

// Cuts at the first colon, so a value that itself contains colons is hidden whole: "a:b:c" keeps
// only "a" before the mask.
std::string masked_headers(const std::vector<std::string>& headers) {
    std::string out;
    for (const std::string& h : headers) {
        if (!out.empty()) out += "; ";
        out += h.substr(0, h.find(':')) + ":" + std::string(kMasked);
    }
    return out;
}

// The answer for the log: storage addresses without their queries (access
// tokens) and header values masked.
std::string masked_answer(json reply) {
    // The answer is taken by value: the masking changes this copy, while send_upload goes on using
    // the real addresses and headers. The log's own masking goes by the name in front of a value,
    // and "Value" or "Url" is not one it knows.
    if (reply.is_object() && reply.contains("RequestToUploadFileList") && reply["RequestToUploadFileList"].is_array())
        for (json& item : reply["RequestToUploadFileList"]) {
            if (!item.is_object()) continue;
            if (item.contains("Url") && item["Url"].is_string())
                item["Url"] = address_for_log(item["Url"].get<std::string>());
            if (item.contains("HeaderList") && item["HeaderList"].is_array())
                for (json& h : item["HeaderList"])
                    if (h.is_object() && h.contains("Value")) h["Value"] = kMasked;
        }
    return reply.dump();
}

// One upload the service asked for, collected and checked before sending. The file is the name on
// disk beside the envelope; the blob is the service's name for it, handed back when finishing.
struct Part {
    std::string method, url, file, blob;
    std::vector<std::string> headers;
};

}  // namespace

void set_random_source(RandomSource source) { random_source() = std::move(source); }

Result<int32_t> prepare_upload(const UploadPreparation& r, const certstore::PasswordPrompt& prompt) {
    const std::vector<std::string> files = split_list(r.files);
    if (files.empty()) return failed(1, "Pusta lista plików do przetworzenia.");
    // 32 bytes make an AES-256 key. It serves all the files and the authorisation data, and leaves
    // this function only wrapped by the certificate.
    std::string key(32, '\0');
    if (!random_bytes(reinterpret_cast<unsigned char*>(key.data()), key.size()))
        return failed(1, "Nie udalo sie zaszyfrowac plikow");
    std::string fragments, first_iv;
    for (size_t i = 0; i < files.size(); ++i) {
        std::string iv;
        fragments += TRY(prepare_file(files[i], i, key, iv));
        // The authorisation data are encrypted with the first file's IV, because AuthData has no
        // IV element of its own.
        if (i == 0) first_iv = iv;
    }
    // Has to come before the key is wiped further down.
    const auto wrapped = wrap_key(key, r.test);
    if (!wrapped) return failed(3, "Nie udalo sie zaszyfrowac klucza");

    const std::string crlf = "\r\n";
    std::string envelope = std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><InitUpload xmlns=\"") +
                           kInitUploadNamespace + "\">" + crlf;
    envelope += std::string("    <DocumentType>") + (r.on_request ? "JPKAH" : "JPK") + "</DocumentType>" + crlf;
    envelope += "    <Version>01.02.01.20160617</Version>" + crlf;
    // The attributes restate the RSA padding that wrap_key sets; the two must change together.
    envelope += "    <EncryptionKey algorithm=\"RSA\" encoding=\"Base64\" mode=\"ECB\" padding=\"PKCS#1\">" + *wrapped +
                "</EncryptionKey>" + crlf;
    envelope += "    <DocumentList>" + crlf + fragments + "    </DocumentList>" + crlf;
    if (r.authorisation) {
        const auto data = aes_cbc(key, first_iv, authorisation_document(*r.authorisation));
        // Wiped as soon as the last encryption is over and before its result is checked, so the
        // failing return is covered too.
        OPENSSL_cleanse(key.data(), key.size());
        if (!data) return Error(3, "Nie udalo sie zaszyfrowac danych autoryzujacych: AES-256-CBC");
        envelope += "    <AuthData>" + base64(*data) + "</AuthData>" + crlf;
    }
    OPENSSL_cleanse(key.data(), key.size());
    envelope += "</InitUpload>";

    const std::string first = files.front();
    // Authorisation data take the place of a signature, so the envelope goes straight to
    // ".env.sig". Otherwise ".env.xml" is written first as the input for signing, and both ways
    // aim at the same final name: "a.xml" leads to "a.xml.env.sig".
    if (r.authorisation) {
        if (Status s = write_file_atomic(first + ".env.sig", envelope); !s) return Error(1, s.error().message);
        return 0;
    }
    if (Status s = write_file_atomic(first + ".env.xml", envelope); !s) return Error(1, s.error().message);
    SigningRequest sign;
    sign.input = first + ".env.xml";
    sign.output = first + ".env.sig";
    sign.certificate_index = r.certificate_index;
    sign.certificate_serial = r.certificate_serial;
    sign.hash = state().sha256 ? SignatureHash::Sha256 : SignatureHash::Sha1;
    return sign_document(sign, prompt);
}

// Announces the envelope, uploads the parts one after another, then reports them finished. A
// failure at any step returns at once, so FinishUpload is called only when each part was stored.
Result<UploadSent> send_upload(const fs::path& envelope_file, bool test) {
    auto envelope = read_file(envelope_file);
    if (!envelope) return Error(2, "Nie udało się wczytać pliku \"" + envelope_file.string() + "\"");
    const std::string base = service_base(test);

    HttpRequest init;
    init.method = "POST";
    init.address = base + "/api/Storage/InitUploadSigned";
    // Asks the test service, and never the production one, to skip the check for a qualified
    // signature.
    if (test) init.address += "?enableValidateQualifiedSignature=false";
    init.content_type = "application/xml";
    init.body = *envelope;
    log().writef("JPKInitUpload - wywolanie AAdres: %s", init.address.c_str());
    const HttpResponse answer = http_request(init);
    // With false as the last argument a bad body gives a discarded value instead of an exception;
    // it is logged as it came, and refused below if the status was 200.
    const json reply = json::parse(answer.body, nullptr, false);
    log().writef("JPKInitUpload - wyjscie: %ld, AOdpowiedz: %s", answer.status,
                 reply.is_discarded() ? answer.body.c_str() : masked_answer(reply).c_str());
    if (answer.status != 200) return request_failed(answer);

    // Everything the answer asks for is checked before the first byte goes.
    if (!reply.is_object()) return Error(3, std::string(kSendFailure) + "nieczytelna odpowiedź usługi: " + answer.body);
    const auto ref = reply.find("ReferenceNumber");
    if (ref == reply.end() || !ref->is_string() || ref->get<std::string>().empty())
        return Error(3, std::string(kSendFailure) + "odpowiedź usługi nie ma numeru referencyjnego");
    const auto list = reply.find("RequestToUploadFileList");
    if (list == reply.end() || !list->is_array() || list->empty())
        return Error(3, std::string(kSendFailure) + "odpowiedź usługi nie wskazuje plików do wysłania");
    const std::set<std::string> allowed = listed_files(*envelope);
    std::vector<Part> parts;
    for (const json& item : *list) {
        Part p;
        // A missing field, one that is not a string, or an item that is no object all read as
        // empty text, so the checks below handle them alike.
        const auto text = [&](const char* name) {
            const auto it = item.is_object() ? item.find(name) : item.end();
            return it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
        };
        p.method = text("Method");
        p.url = text("Url");
        p.file = text("FileName");
        p.blob = text("BlobName");
        if (item.is_object() && item.contains("HeaderList") && item["HeaderList"].is_array())
            for (const json& h : item["HeaderList"])
                if (h.is_object() && h.value("Key", json()).is_string() && h.value("Value", json()).is_string())
                    p.headers.push_back(h["Key"].get<std::string>() + ":" + h["Value"].get<std::string>());
        // The name is joined to the envelope's folder later, so the match also keeps an answer
        // from naming some other file on the disk.
        if (allowed.count(p.file) == 0)
            return Error(
                3, std::string(kSendFailure) + "usługa prosi o plik \"" + p.file + "\", którego koperta nie wymienia");
        if (p.method.empty() || p.url.empty())
            return Error(3, std::string(kSendFailure) + "odpowiedź usługi nie podaje adresu pliku " + p.file);
        parts.push_back(std::move(p));
    }

    // The blob names are added below one by one, each after its upload returned 201, in the order
    // the service listed the files.
    json finish = {{"ReferenceNumber", ref->get<std::string>()}, {"AzureBlobNameList", json::array()}};
    for (const Part& p : parts) {
        const fs::path file = envelope_file.parent_path() / p.file;
        auto bytes = read_file(file);
        if (!bytes) return Error(2, "Nie udało się wczytać pliku \"" + file.string() + "\"");
        HttpRequest put;
        put.method = p.method;
        put.address = p.url;
        put.content_type = "application/json";
        put.headers = p.headers;
        put.body = std::move(*bytes);
        put.long_transfer = true;
        log().writef("JPKPutBlob - wywolanie: AAdres: \"%s\", APlik: \"%s\", AMetoda: \"%s\", ANaglowki: \"%s\"",
                     address_for_log(p.url).c_str(), file.c_str(), p.method.c_str(), masked_headers(p.headers).c_str());
        const HttpResponse r = http_request(put);
        log().writef("JPKPutBlob - wyjscie: %ld, AResponse: \"%s\"", r.status, r.body.c_str());
        // Only 201 means stored; a 200 must not pass for it.
        if (r.status == 200) return Error(3, kSendFailure + r.body);
        if (r.status != 201) return request_failed(r);
        finish["AzureBlobNameList"].push_back(p.blob);
    }

    HttpRequest done;
    done.method = "POST";
    done.address = base + "/api/Storage/FinishUpload";
    done.content_type = "application/json";
    done.body = finish.dump();
    log().writef("JPKFinishUpload - wywolanie - AAdres: \"%s\"", done.address.c_str());
    const HttpResponse r = http_request(done);
    log().writef("JPKFinishUpload - wyjscie: %ld, AResp: \"%s\"", r.status, r.body.c_str());
    if (r.status != 200) return request_failed(r);
    return UploadSent{200, ref->get<std::string>()};
}

// Asks once for the state of an upload. The returned number is the Code inside the answer, not the
// HTTP status: HTTP 200 with Code 300 returns 300 and writes no receipt.
Result<int32_t> fetch_upload_receipt(const std::string& reference, const fs::path& receipt_file, bool test) {
    std::string trimmed = reference;
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
    while (!trimmed.empty() && trimmed.front() == ' ') trimmed.erase(0, 1);
    // Escaping keeps the reference a single path segment: "a/b" becomes "a%2Fb". The buffer
    // belongs to curl, hence curl_free.
    char* escaped = curl_easy_escape(nullptr, trimmed.c_str(), static_cast<int>(trimmed.size()));
    HttpRequest get;
    get.address = service_base(test) + "/api/Storage/Status/" + (escaped != nullptr ? escaped : "");
    curl_free(escaped);
    const HttpResponse r = http_request(get);
    log().writef("jpkPobierzUPO - status code: %ld", r.status);
    if (r.status != 200) return request_failed(r);
    const json reply = json::parse(r.body, nullptr, false);
    if (!reply.is_object() || !reply.contains("Code") || !reply["Code"].is_number_integer())
        return Error(2, std::string(kSendFailure) + "nieczytelna odpowiedź usługi: " + r.body);
    const auto code = reply["Code"].get<int32_t>();
    const auto description = reply.value("Description", json());
    // Set even when the answer has no description, so that the text of an earlier call does not
    // linger.
    set_last_error(description.is_string() ? description.get<std::string>() : std::string());
    // A receipt is written only with Code 200 and only after receipt_refusal returned no
    // objection. If the answer has no Upo text, 200 is still returned but no file is made.
    if (code == 200) {
        const auto upo = reply.value("Upo", json());
        if (upo.is_string()) {
            if (std::string refused = receipt_refusal(upo.get<std::string>()); !refused.empty())
                return Error(2, kSendFailure + refused);
            if (Status s = write_file_atomic(receipt_file, upo.get<std::string>()); !s)
                return Error(2, kSendFailure + s.error().message);
        }
    }
    return code;
}

}  // namespace tvx::online
