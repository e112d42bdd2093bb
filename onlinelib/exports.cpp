// The 36 exports.  Each is a thin entry that logs, runs its work inside the
// frame and turns every failure into its result code.  Services this build
// does not carry yet answer with their failure code and the last-error text
// "Ta usługa nie jest jeszcze dostępna".
#include "onlinelib/talvorex.h"

#include "base/utf16.h"
#include "onlinelib/certificates.h"
#include "onlinelib/document_service.h"
#include "onlinelib/frame.h"
#include "onlinelib/gateway.h"
#include "onlinelib/host_calls.h"
#include "onlinelib/initialise.h"
#include "onlinelib/jpk_upload.h"
#include "onlinelib/log.h"
#include "onlinelib/nip.h"
#include "onlinelib/regon.h"
#include "onlinelib/rest.h"
#include "onlinelib/schema_check.h"
#include "onlinelib/settings_window.h"
#include "onlinelib/signing.h"
#include "onlinelib/update.h"
#include "onlinelib/vat_checks.h"

#include <cstdlib>
#include <cstring>

using namespace tvx;
using namespace tvx::online;

namespace {

// Passed with the log arguments that carry authorisation data, API keys, request parameters and
// bodies. A new export taking such values has to pass it for each of them, since LogArg::text
// takes the privacy per argument.
constexpr Privacy kSecret = Privacy::Secret;

// Failure codes and last-error prefixes of the services.
constexpr FailurePolicy kSign{1, "Wyjatek podczas komunikacji z kluczem: "};
// The same code as kSign but without a message prefix of its own.
constexpr FailurePolicy kSignAuth{1};
constexpr FailurePolicy kGateway{3, "Wyjatek podczas wysylania dokumentu: "};
// Shared by both ways of preparing an upload, with a certificate and with authorisation data.
constexpr FailurePolicy kJpkSign{2};
constexpr FailurePolicy kJpkSend{3, "Błąd podczas wysyłania: "};
// The same prefix as kJpkSend, so the message alone does not tell sending from fetching the
// receipt; the code does.
constexpr FailurePolicy kJpkReceipt{2, "Błąd podczas wysyłania: "};
constexpr FailurePolicy kMicroSign{1};
constexpr FailurePolicy kMicro{2};
constexpr FailurePolicy kVies{3};
constexpr FailurePolicy kVatStatus{4};
// Here 0 means failure, not success, so a caller of kvrRest must not treat it as "no error".
constexpr FailurePolicy kRest{0};
constexpr FailurePolicy kRegon{100};
constexpr FailurePolicy kProcess{0};
// Negative, so it cannot be confused with the HTTP status that salGet and salPost return when an
// answer came.
constexpr FailurePolicy kDocumentService{-1};
constexpr FailurePolicy kUpdateCheck{2};
constexpr FailurePolicy kUpdate{1};
constexpr FailurePolicy kSettingsWindow{1};
// 0 is also the count of an empty list, so the result of edekCertyfikatIlosc alone does not tell a
// failure from having no certificates.
constexpr FailurePolicy kCertificates{0};

// Every validator kind takes the libxml2 check: 1 for a check that could
// not be made.
constexpr FailurePolicy kVerification{1};

// A caller buffer with its capacity in the length variable: as many
// characters as fit, no terminating zero, the number copied written back.
void copy_with_length(const std::string& value, char16_t* buffer, int32_t* length) {
    // A caller that does not want this output passes a null length, and then the buffer is not
    // touched either. Counts are UTF-16 units, not UTF-8 bytes: "Błąd" is 6 bytes but counts as 4.
    if (length == nullptr) return;
    *length = copy_to_buffer(utf16::from_utf8(value), buffer, *length);
}

// A null pointer from the host becomes an empty string, so the work functions do not see null.
// Where null and empty must differ, the export tests the pointer itself, as for the certificate
// serial.
std::string text(const char16_t* t) { return t == nullptr ? std::string() : utf16::to_utf8(t); }
// Goes through UTF-8, and null gives an empty path.
std::filesystem::path path(const char16_t* t) { return std::filesystem::path(text(t)); }

}  // namespace

extern "C" {

// --- frame ---------------------------------------------------------------------

uint32_t kvrInicjuj(uint32_t version, TvxWindow window, uint32_t transport, uint32_t hash_kind,
                    uint32_t validator_kind) {
    const int32_t r =
        run_export("kvrInicjuj", {0},
                   {LogArg::number("AWersja", version), LogArg::number("AOkno", static_cast<long long>(window)),
                    LogArg::number("ATransport", transport), LogArg::number("ASkrot", hash_kind),
                    LogArg::number("AWalidator", validator_kind)},
                   [&]() -> Result<int32_t> {
                       // The arguments are gathered inside the lambda, so reading the settings
                       // places also happens within the frame.
                       return static_cast<int32_t>(initialise({version, window, transport, hash_kind, validator_kind},
                                                              SettingsPlaces::current()));
                   });
    // The frame carries signed results. Casting back restores the bits: 80000001 hexadecimal
    // travels as -2147483647 and reaches the host as the unsigned value again.
    return static_cast<uint32_t>(r);
}

// Called directly and not through run_export, so this entry has no failure code.
void kliProcessMessages(void) { run_host_thread_calls(); }

// Meant to be called twice: first with a null buffer to learn the length, then with a buffer
// prepared to that size. A null length makes the call do nothing.
void edekBladTekst(char16_t* buffer, int32_t* length) {
    if (length == nullptr) return;
    const std::u16string& text = state().last_error;
    // The length reported leaves out the terminating zero. For a text of 40 characters the caller
    // gets 40 and needs room for 41, filled with 40 blanks and a zero.
    if (buffer == nullptr) {
        *length = static_cast<int32_t>(text.size());
        return;
    }
    // The caller sized the buffer by filling it with blanks up to a zero.
    copy_over_blanks(text, buffer, length);
}

// An ASCII copy owned by the caller, who hands it back to edekZwolnijTekst. Null when there is no
// memory.
char* edekOstatniBladTekst(void) {
    const std::u16string& text = state().last_error;
    // One byte for each UTF-16 unit and one for the zero; this suffices because the loop below
    // writes exactly one character per unit.
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy == nullptr) return nullptr;
    for (size_t i = 0; i < text.size(); ++i) copy[i] = text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
    copy[text.size()] = '\0';
    return copy;
}

// The memory came from this library's malloc and has to go back to the matching free, which the
// host's own allocator need not be. Null is allowed.
void edekZwolnijTekst(char* text) { std::free(text); }

// --- certificates and signing --------------------------------------------------

int32_t edekCertyfikatIlosc(void) {
    return run_export("edekCertyfikatIlosc", kCertificates, {},
                      []() -> Result<int32_t> { return static_cast<int32_t>(certificate_list().size()); });
}

// The capacity comes by value, unlike the in-out lengths of the gateway exports, so any count for
// the caller can only travel in the return value.
int32_t edekCertyfikatDane(int32_t index, int32_t kind, char16_t* buffer, int32_t capacity) {
    return run_export(
        "edekCertyfikatDane", kCertificates,
        {LogArg::number("AIndeks", index), LogArg::number("ARodzaj", kind), LogArg::number("ADlugosc", capacity)},
        [&]() -> Result<int32_t> { return certificate_data(index, kind, buffer, capacity); });
}

void edekCertyfikatPokaz(int32_t index) {
    // The host gets no result from this entry; a failed Status ends in the frame.
    run_void_export("edekCertyfikatPokaz", kCertificates, {LogArg::number("AIndeks", index)},
                    [&]() -> Status { return show_certificate(index); });
}

int32_t edekPodpisz(const char16_t* input_file, const char16_t* output_file, int32_t certificate_index,
                    const char16_t* certificate_serial) {
    return run_export(
        "edekPodpisz", kSign,
        {LogArg::text("APlikWej", input_file), LogArg::text("APlikWyj", output_file),
         LogArg::number("ACertIdx", certificate_index), LogArg::text("ACertSerialNo", certificate_serial)},
        [&]() -> Result<int32_t> {
            SigningRequest r;
            r.input = path(input_file);
            r.output = path(output_file);
            r.certificate_index = certificate_index;
            // Null leaves the field at its default, while an empty string is still assigned, so
            // the two reach sign_document as different requests.
            if (certificate_serial != nullptr) r.certificate_serial = text(certificate_serial);
            // The hash is a setting of the library state and not an argument, so it applies alike
            // to every call of this export until the state changes.
            r.hash = state().sha256 ? SignatureHash::Sha256 : SignatureHash::Sha1;
            return sign_document(r, signing_prompt());
        });
}

int32_t edekPodpiszAut(const char16_t* input_file, const char16_t* output_file, const char16_t* nip,
                       const char16_t* first_name, const char16_t* surname, const char16_t* birth_date,
                       const char16_t* amount) {
    return run_export("edekPodpiszAut", kSignAuth,
                      {LogArg::text("APlikWej", input_file), LogArg::text("APlikWyj", output_file),
                       LogArg::text("ANIP", nip, kSecret), LogArg::text("AImie", first_name, kSecret),
                       LogArg::text("ANazwisko", surname, kSecret), LogArg::text("ADataUrodzenia", birth_date, kSecret),
                       LogArg::text("AKwota", amount, kSecret)},
                      [&]() -> Result<int32_t> {
                          // The braces fill the authorisation data by position: NIP, first name,
                          // surname, birth date, amount. All five are strings, so a swapped pair
                          // would still compile.
                          return sign_with_authorisation(
                              path(input_file), path(output_file),
                              {text(nip), text(first_name), text(surname), text(birth_date), text(amount)});
                      });
}

// --- e-declaration gateway -----------------------------------------------------

int32_t edekWyslij(const char16_t* file, int32_t test, int32_t is_signed, char16_t* reference,
                   int32_t* reference_length, int32_t* status, char16_t* status_text, int32_t* status_text_length) {
    return run_export(
        "edekWyslij", kGateway,
        {LogArg::text("APlik", file), LogArg::flag("ATestowa", test), LogArg::flag("APodpisany", is_signed)},
        [&]() -> Result<int32_t> {
            // On a failure TRY leaves the lambda here, before any output is written: the
            // reference, status and text keep what the caller put in them. Any non-zero flag
            // counts as true.
            const GatewayAnswer a = TRY(send_to_gateway(path(file), test != 0, is_signed != 0));
            copy_with_length(a.reference, reference, reference_length);
            if (status != nullptr) *status = a.status;
            copy_with_length(a.status_text, status_text, status_text_length);
            // 0 says that the exchange took place. What the gateway thinks of the document is in
            // `status` and its text, which the caller has to look at separately.
            return 0;
        });
}

int32_t edekPobierzUPO(const char16_t* reference, int32_t test, const char16_t* receipt_file, int32_t* status,
                       char16_t* status_text, int32_t* status_text_length) {
    return run_export(
        "edekPobierzUPO", kGateway,
        {LogArg::text("ANrRef", reference), LogArg::flag("ATestowa", test), LogArg::text("APlikUPO", receipt_file)},
        [&]() -> Result<int32_t> {
            // As in edekWyslij, the outputs are written only after the request succeeded, and each
            // may be declined with a null pointer.
            const GatewayAnswer a = TRY(request_receipt(text(reference), test != 0, path(receipt_file)));
            if (status != nullptr) *status = a.status;
            copy_with_length(a.status_text, status_text, status_text_length);
            return 0;
        });
}

int32_t edekWeryfikuj(const char16_t* file) {
    // The result of verify_document is returned unchanged; 1 is also the code for a check that
    // could not be made.
    return run_export("edekWeryfikuj", kVerification, {LogArg::text("APlik", file)},
                      [&]() -> Result<int32_t> { return verify_document(path(file)); });
}

// --- SAF-T upload ----------------------------------------------------------------

int32_t jpkPodpisz(const char16_t* files, int32_t certificate_index, int32_t test, const char16_t* certificate_serial) {
    // The older form of jpkPodpisz2 with `on_request` fixed at 0. It has no frame of its own, so
    // the call is logged once, under the name jpkPodpisz2.
    return jpkPodpisz2(files, certificate_index, test, 0, certificate_serial);
}

int32_t jpkPodpisz2(const char16_t* files, int32_t certificate_index, int32_t test, int32_t on_request,
                    const char16_t* certificate_serial) {
    return run_export("jpkPodpisz2", kJpkSign,
                      {LogArg::text("APlikWej", files), LogArg::number("ACertyfikat", certificate_index),
                       LogArg::flag("ATestowa", test), LogArg::flag("ANaZadanie", on_request),
                       LogArg::text("ACertSerialNo", certificate_serial)},
                      [&]() -> Result<int32_t> {
                          UploadPreparation r;
                          r.files = text(files);
                          r.test = test != 0;
                          r.on_request = on_request != 0;
                          r.certificate_index = certificate_index;
                          // Assigned only when given, as in edekPodpisz, so null and an empty
                          // serial stay distinct.
                          if (certificate_serial != nullptr) r.certificate_serial = text(certificate_serial);
                          return prepare_upload(r, signing_prompt());
                      });
}

int32_t jpkPodpiszAut(const char16_t* files, int32_t test, int32_t on_request, const char16_t* nip,
                      const char16_t* first_name, const char16_t* surname, const char16_t* birth_date,
                      const char16_t* amount) {
    return run_export("jpkPodpiszAut", kJpkSign,
                      {LogArg::text("APlikWej", files), LogArg::flag("ATestowa", test),
                       LogArg::flag("ANaZadanie", on_request), LogArg::text("ANIP", nip, kSecret),
                       LogArg::text("AImie", first_name, kSecret), LogArg::text("ANazwisko", surname, kSecret),
                       LogArg::text("ADataUrodzenia", birth_date, kSecret), LogArg::text("AKwota", amount, kSecret)},
                      [&]() -> Result<int32_t> {
                          UploadPreparation r;
                          r.files = text(files);
                          r.test = test != 0;
                          r.on_request = on_request != 0;
                          // Setting this field is what marks the upload as signed with
                          // authorisation data; the certificate index and serial keep their
                          // defaults. The order of the five values matters here too.
                          r.authorisation = AuthorisationData{text(nip), text(first_name), text(surname),
                                                              text(birth_date), text(amount)};
                          return prepare_upload(r, signing_prompt());
                      });
}

int32_t jpkWyslij(const char16_t* envelope_file, int32_t test, char16_t* reference, int32_t* reference_length) {
    return run_export("jpkWyslij", kJpkSend, {LogArg::text("APlik", envelope_file), LogArg::flag("ATestowa", test)},
                      [&]() -> Result<int32_t> {
                          // A failed sending returns from the lambda here, leaving the caller's
                          // reference buffer as it was.
                          const UploadSent sent = TRY(send_upload(path(envelope_file), test != 0));
                          // Uses the blank-filled buffer convention of edekBladTekst, not the
                          // capacity convention of copy_with_length, so the caller must fill the
                          // buffer with blanks before the call.
                          copy_over_blanks(utf16::from_utf8(sent.reference), reference, reference_length);
                          // Unlike edekWyslij, which returns 0 after any completed exchange, this
                          // passes on the result that came with the reference.
                          return sent.result;
                      });
}

// The receipt file comes before the test flag here, the other way round than in edekPobierzUPO.
int32_t jpkPobierzUPO(const char16_t* reference, const char16_t* receipt_file, int32_t test) {
    return run_export(
        "jpkPobierzUPO", kJpkReceipt,
        {LogArg::text("ANrRef", reference), LogArg::text("APlikWyj", receipt_file), LogArg::flag("ATestowa", test)},
        [&]() -> Result<int32_t> { return fetch_upload_receipt(text(reference), path(receipt_file), test != 0); });
}

int32_t jpkMicroPodpisz(const char16_t* input_file, const char16_t* package_file, const char16_t* nip,
                        const char16_t* first_name, const char16_t* surname, const char16_t* birth_date,
                        const char16_t* amount, const char16_t* email) {
    return run_export("jpkMicroPodpisz", kMicroSign,
                      {LogArg::text("APlikWej", input_file), LogArg::text("APlikWyj", package_file),
                       LogArg::text("ANIP", nip, kSecret), LogArg::text("AImie", first_name, kSecret),
                       LogArg::text("ANazwisko", surname, kSecret), LogArg::text("ADataUrodzenia", birth_date, kSecret),
                       LogArg::text("AKwota", amount, kSecret), LogArg::text("AEmail", email, kSecret)},
                      []() -> Result<int32_t> { return unavailable(kMicroSign); });
}

int32_t jpkMicroWyslij(const char16_t* package_file, int32_t test, char16_t* reference, int32_t* reference_length,
                       int32_t* status, char16_t* text, int32_t* text_length) {
    (void)reference, (void)reference_length, (void)status, (void)text, (void)text_length;
    return run_export("jpkMicroWyslij", kMicro, {LogArg::text("APlik", package_file), LogArg::flag("ATestowa", test)},
                      []() -> Result<int32_t> { return unavailable(kMicro); });
}

int32_t jpkMicroPobierzUPO(const char16_t* receipt_file, const char16_t* reference, int32_t test, int32_t* status,
                           char16_t* text, int32_t* text_length) {
    (void)status, (void)text, (void)text_length;
    return run_export(
        "jpkMicroPobierzUPO", kMicro,
        {LogArg::text("APlikWyj", receipt_file), LogArg::text("ANrRef", reference), LogArg::flag("ATestowa", test)},
        []() -> Result<int32_t> { return unavailable(kMicro); });
}

// --- HTTP, VAT status and VIES ---------------------------------------------------

int32_t viesCheckVat(const char* country_code, const char* vat_number) {
    return run_export("viesCheckVat", kVies, {LogArg::text("AKraj", country_code), LogArg::text("ANumer", vat_number)},
                      [&]() -> Result<int32_t> {
                          // Null is replaced before the call because a C++ string cannot be built
                          // from a null pointer. These narrow arguments are passed on byte for
                          // byte, without conversion.
                          return vies_check(country_code == nullptr ? "" : country_code,
                                            vat_number == nullptr ? "" : vat_number);
                      });
}

int32_t mfSprawdzVAT(const char16_t* nip) {
    return run_export("mfSprawdzVAT", kVatStatus, {LogArg::text("ANIP", nip)},
                      [&]() -> Result<int32_t> { return portal_vat_status(text(nip)); });
}

int32_t kvrRest(const char* address, const char* content_type, const char* body, const char* method,
                const char* header_lines) {
    // Cleared before the frame starts, so after any failure kvrRestResponse gives an empty text
    // and not the answer of an earlier call. This also ends the life of a pointer handed out
    // before.
    state().last_response.clear();
    return run_export("kvrRest", kRest,
                      {LogArg::text("AAdres", address), LogArg::text("AContentType", content_type),
                       LogArg::text("ATresc", body, kSecret), LogArg::text("AMetoda", method),
                       LogArg::text("ANaglowki", header_lines)},
                      [&]() -> Result<int32_t> {
                          // The file's text() helper takes UTF-16, so the narrow arguments need
                          // this null check of their own.
                          const auto t = [](const char* v) { return std::string(v == nullptr ? "" : v); };
                          return rest_call(t(address), t(content_type), t(body), t(method), t(header_lines));
                      });
}

// Points into the library state: the caller must not free it and should copy it before the next
// kvrRest, uslRegonNip, salGet or salPost, each of which clears the same text. Being
// zero-terminated, it reads only up to the first zero byte of an answer.
const char* kvrRestResponse(void) { return state().last_response.c_str(); }

// --- company register, NIP check, process search -------------------------------

int32_t uslRegonNip(const char* nips, int32_t kind) {
    // Shares the response text with the REST and document service calls, so an answer of theirs
    // not yet copied is lost here.
    state().last_response.clear();
    return run_export("uslRegonNip", kRegon, {LogArg::text("ANIP", nips), LogArg::number("ARodzaj", kind)},
                      [&]() -> Result<int32_t> { return regon_lookup(nips == nullptr ? "" : nips, kind); });
}

int32_t kvrWeryfikujNIP(const char* nip) {
    // A null NIP is checked as an empty one and not refused beforehand.
    return run_export("kvrWeryfikujNIP", {1}, {LogArg::text("ANIP", nip)},
                      [&]() -> Result<int32_t> { return static_cast<int32_t>(check_nip(nip == nullptr ? "" : nip)); });
}

int32_t kvrZnajdzPokazProces(const char16_t* executable_name) {
    return run_export("kvrZnajdzPokazProces", kProcess, {LogArg::text("AProgram", executable_name)},
                      [&]() -> Result<int32_t> { return find_and_show_process(text(executable_name)); });
}

// --- document service --------------------------------------------------------------

int32_t salGet(const char* action, const char* parameters) {
    // Emptied outside the frame, so no earlier answer remains even when the call fails before the
    // request is made.
    state().last_response.clear();
    return run_export("salGet", kDocumentService,
                      {LogArg::text("AAkcja", action), LogArg::text("AParametry", parameters, kSecret)},
                      [&]() -> Result<int32_t> {
                          // The absent data selects a GET with everything in the query and no
                          // command item.
                          return document_service_request(action == nullptr ? "" : action,
                                                          parameters == nullptr ? "" : parameters, std::nullopt);
                      });
}

int32_t salPost(const char* action, const char* parameters, const char* data) {
    state().last_response.clear();
    return run_export("salPost", kDocumentService,
                      {LogArg::text("AAkcja", action), LogArg::text("AParametry", parameters, kSecret),
                       LogArg::text("ADane", data, kSecret)},
                      [&]() -> Result<int32_t> {
                          // The data is always present here, even when null was passed: it then
                          // counts as empty text, which is still packed and sent as the command
                          // item of a POST. Passing nullopt instead would turn the call into a
                          // GET.
                          return document_service_request(action == nullptr ? "" : action,
                                                          parameters == nullptr ? "" : parameters,
                                                          std::string_view(data == nullptr ? "" : data));
                      });
}

int32_t salGotowe(void) {
    const LibraryState& st = state();
    // Asks for the program identifier as well, while document_service_request itself checks only
    // the key and the user.
    return !st.document_service_key.empty() && !st.document_service_user.empty() && !st.program_id.empty() ? 1 : 0;
}

// Points into the state, so it is not to be freed and holds only until the identifier changes.
// Without an identifier it is an empty string, not null.
const char* salPobProgID(void) { return state().program_id.c_str(); }

void salUstawKlucz(const char* api_key, const char* user_name) {
    run_void_export("salUstawKlucz", {0},
                    {LogArg::text("AKlucz", api_key, kSecret), LogArg::text("AUzytkownik", user_name, kSecret)},
                    [&]() -> Status {
                        // Changes only the state of the running library; nothing is written to the
                        // user's file or the secret store here. Null clears a value, after which
                        // salGotowe returns 0 and requests are refused.
                        state().document_service_key = api_key == nullptr ? "" : api_key;
                        state().document_service_user = user_name == nullptr ? "" : user_name;
                        return {};
                    });
}

// --- update and settings window ------------------------------------------------------

int32_t kliSprawdzAktualizacje(int32_t wait) {
    // The host's integer flag becomes a bool here: any non-zero value asks to wait.
    return run_export("kliSprawdzAktualizacje", kUpdateCheck, {LogArg::flag("ACzekaj", wait)},
                      [&]() -> Result<int32_t> { return check_for_updates(wait != 0); });
}

int32_t kliAktualizuj(int32_t automatic) {
    return run_export("kliAktualizuj", kUpdate, {LogArg::flag("AAutomatycznie", automatic)},
                      [&]() -> Result<int32_t> { return prepare_update(automatic != 0); });
}

int32_t kliKonfiguracja(int32_t* check_at_start, int32_t* regon_lookup, int32_t* regon_days) {
    // The three pointers are handed over as they came, with no null check at this level. Inside
    // this function `regon_lookup` is the parameter and hides the lookup function that uslRegonNip
    // calls.
    return run_export("kliKonfiguracja", kSettingsWindow, {},
                      [&]() -> Result<int32_t> { return settings_window(check_at_start, regon_lookup, regon_days); });
}
}
