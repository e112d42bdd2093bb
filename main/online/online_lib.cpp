/*
 * Binds the program to a shared library opened at run time: one table holds the handle and a
 * pointer for each export, and the KVR wrappers turn UTF-8 arguments into what an export takes and
 * bring buffers back as UTF-8. A wrapper reaches the table through `lib()`, which first carries
 * out a start put off by `defer_online_library`, so the first wrapper call may load, initialise
 * and even free the library before its own check of the pointer. Loading, the version handshake
 * and freeing share that table and the pending start, both function-local statics without locking.
 */
#include "online/online_lib.h"

#include "base/utf16.h"
#include "onlinelib/talvorex.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

namespace tvx {

namespace {

// The exports the wrappers call; a missing one gives its wrapper's fixed
// result like a missing library.
// clang-format off
#define TVX_ONLINE_EXPORTS(X)                                                                   \
    X(kvrInicjuj) X(kliProcessMessages) X(edekBladTekst) X(edekCertyfikatIlosc)                 \
    X(edekCertyfikatDane) X(edekCertyfikatPokaz) X(edekPodpisz) X(edekPodpiszAut) X(edekWyslij) \
    X(edekPobierzUPO) X(edekWeryfikuj) X(jpkPodpisz) X(jpkPodpisz2) X(jpkPodpiszAut)            \
    X(jpkWyslij) X(jpkPobierzUPO) X(jpkMicroPodpisz) X(jpkMicroWyslij) X(jpkMicroPobierzUPO)    \
    X(viesCheckVat) X(mfSprawdzVAT) X(kvrRest) X(kvrRestResponse) X(uslRegonNip)                \
    X(kvrWeryfikujNIP) X(kvrZnajdzPokazProces) X(salGet) X(salPost) X(salGotowe)                \
    X(salPobProgID) X(kliSprawdzAktualizacje) X(kliAktualizuj) X(kliKonfiguracja)
// clang-format on

struct Library {
    void* handle = nullptr;
    std::filesystem::path folder;
    // What kvrInicjuj was last given and answered with the program's version.
    std::optional<OnlineInitArgs> started;
// Each name in the export list becomes a pointer member typed from its declaration in the
// library's header, so a new export needs only that declaration and one entry in the list. The
// null default is what the wrappers test.
#define TVX_MEMBER(name) decltype(&::name) name = nullptr;
    TVX_ONLINE_EXPORTS(TVX_MEMBER)
#undef TVX_MEMBER
};

// The single table for the process, built on first use. It has no destructor that closes the
// handle, so the library stays mapped until KVRDLLZAKONCZ is called. Code that must look at the
// state without setting off a pending start uses this instead of `lib()`.
Library& loaded() {
    static Library l;
    return l;
}

// The start put off until the first use.
struct DeferredStart {
    // True only between `defer_online_library` answering Deferred and the first wrapper call or
    // KVRDLLZAKONCZ. The other fields mean something only while it is set.
    bool armed = false;
    OnlineInitArgs args;
    std::filesystem::path folder;
    // May be empty; it is tested before the call.
    std::function<void()> stop;
};

DeferredStart& deferred() {
    static DeferredStart d;
    return d;
}

// Runs at most once per arming. Only Stop is passed on to the caller's function; after
// WithoutLibrary the user has already seen the alert, and the wrapper that came here finds null
// pointers and returns its fixed result.
void run_deferred_start() {
    if (!deferred().armed) return;
    // Taken out first: the start itself goes through the wrappers, and a
    // library freed on the way forgets the deferred start.
    DeferredStart d = std::exchange(deferred(), DeferredStart{});
    // The start takes its arguments by reference, so they must lie in the local copy: on a version
    // mismatch KVRDLLZAKONCZ resets the shared one while they are still in use. `stop` runs after
    // the library is freed; if it returns, the interrupted wrapper goes on with null pointers.
    if (start_online_library(d.args, d.folder) == OnlineStart::Stop && d.stop) d.stop();
}

// Every wrapper's way to the library: the first one makes the start.
Library& lib() {
    run_deferred_start();
    return loaded();
}

// Used while no screen is plugged in. It drops button labels and row 24 texts, since neither has a
// meaning on a stream.
class StderrUi final : public OnlineUi {
public:
    void alert(std::string_view text, std::string_view) override { print(text); }
    void notice(std::string_view text) override { print(text); }
    void info_line(std::string_view) override {}

private:
    static void print(std::string_view text) {
        std::string lines(text);
        // The alerts' line separator becomes a real line break: "a;b" prints as two lines.
        std::replace(lines.begin(), lines.end(), ';', '\n');
        std::fprintf(stderr, "%s\n", lines.c_str());
    }
};

// Borrowed pointer: whoever sets it must keep the object alive until it is replaced or set back to
// nullptr.
OnlineUi* g_ui = nullptr;

OnlineUi& ui() {
    static StderrUi fallback;
    return g_ui != nullptr ? *g_ui : fallback;
}

// The result is a temporary that lives to the end of the full expression, so `wide(x).c_str()` may
// be passed straight into a call but must not be kept in a pointer variable beyond it.
std::u16string wide(std::string_view text) { return utf16::from_utf8(text); }

// A UTF-8 argument needs its own zero.
std::string narrow(std::string_view text) { return std::string(text); }

int32_t flag(bool b) { return b ? 1 : 0; }

// The first `length` characters of a buffer, whatever length the library
// wrote back.
std::string cut(const std::u16string& buffer, int32_t length) {
    // A negative length counts as 0 and one past the end as the whole buffer: with 128 characters,
    // -1 gives "" and 200 gives all 128. The length counts UTF-16 units, so the cut has to come
    // before the conversion to UTF-8.
    const auto n = static_cast<size_t>(std::clamp<int32_t>(length, 0, static_cast<int32_t>(buffer.size())));
    return utf16::to_utf8(std::u16string_view(buffer).substr(0, n));
}

// STR(n, 10): right-aligned in 10 columns.
std::string str10(uint32_t n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%10u", n);
    return buf;
}

constexpr std::string_view kMissingAlert =
    "Nie znaleziono pliku \"talvorex.dll\".;Program działa z ograniczoną funkcjonalnością.";

// A library that refused to initialise is freed after the alert `why`, and
// the program goes on as without it, so no wrapper ever calls into a
// library left half set up.
void give_up_library(const std::string& why) {
    // The caller's text may already hold ";" line breaks; this adds the closing line that tells
    // the user the program goes on.
    ui().alert(why + ";Program działa z ograniczoną funkcjonalnością.", "OK");
    KVRDLLZAKONCZ();
}

// Capacities in UTF-16 units. They size the buffers and also go in as the starting value of the
// length arguments, so the two must stay the same number.
constexpr uint32_t kReferenceChars = 128;
constexpr uint32_t kStatusTextChars = 4000;
constexpr uint32_t kMicroTextChars = 4048;
constexpr uint32_t kCertificateChars = 1024;

}  // namespace

void set_online_ui(OnlineUi* ui) { g_ui = ui; }

std::filesystem::path program_folder() {
    // The error code form keeps a failed read from throwing. The empty path returned then is
    // refused by `load_online_library`, so the failure ends as a missing library.
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
}

// --- loading ---------------------------------------------------------------------

bool load_online_library(const std::filesystem::path& folder) {
    Library& l = loaded();
    // Once a library is loaded the folder argument is ignored: a call with another folder still
    // answers true and keeps the first one. KVRDLLZAKONCZ has to come between to switch.
    if (l.handle != nullptr) return true;
    // A relative name would send dlopen down the search path.
    if (folder.empty() || !folder.is_absolute()) return false;
    const std::filesystem::path file = folder / kOnlineLibraryFile;
    // RTLD_NOW makes a library with unresolved functions fail here, where it can be reported,
    // rather than at some later call. RTLD_LOCAL keeps its symbols out of the lookup for libraries
    // loaded afterwards.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return false;
    l.handle = handle;
    l.folder = folder;
// `dlsym` gives null for an export the library does not have. That does not fail the load; only
// the wrapper of that export falls back to its fixed result.
#define TVX_RESOLVE(name) l.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));
    TVX_ONLINE_EXPORTS(TVX_RESOLVE)
#undef TVX_RESOLVE
    return true;
}

bool KVRDLLZALADUJ() { return load_online_library(program_folder()); }

// May be called at any time, also twice or with nothing loaded. Clearing the pending start first
// means that a later wrapper call cannot load the library again.
void KVRDLLZAKONCZ() {
    deferred() = DeferredStart{};
    Library& l = loaded();
    if (l.handle != nullptr) dlclose(l.handle);
    // Resets the handle, the folder, the remembered start arguments and all export pointers
    // together, so none is left pointing into the unmapped library.
    l = Library{};
}

// Does not set off a pending start, so it stays nullptr while the start is put off.
void* KVRDLLH() { return loaded().handle; }

OnlineStart defer_online_library(const OnlineInitArgs& args, const std::filesystem::path& folder,
                                 std::function<void()> stop) {
    std::error_code ec;
    // Only the file's presence is tested, with the error code form so that an unreadable folder
    // counts as missing. A file that is there but cannot be loaded is noticed at the first wrapper
    // call, with the same alert shown then.
    if (folder.empty() || !folder.is_absolute() || !std::filesystem::is_regular_file(folder / kOnlineLibraryFile, ec)) {
        ui().alert(kMissingAlert, "OK");
        return OnlineStart::WithoutLibrary;
    }
    deferred() = DeferredStart{true, args, folder, std::move(stop)};
    return OnlineStart::Deferred;
}

// The answer decides among three ways. With version 120 wanted, 120 gives Ready, 0 frees the
// library and lets the program go on, and any other number, say 119, frees it and gives Stop.
OnlineStart start_online_library(const OnlineInitArgs& a, const std::filesystem::path& folder) {
    if (!load_online_library(folder)) {
        ui().alert(kMissingAlert, "OK");
        return OnlineStart::WithoutLibrary;
    }
    const uint32_t answered = KVRINICJUJ(a.version, a.window, a.transport, a.sha_kind, a.verification_kind);
    if (answered == a.version) {
        // Remembered only after the library accepted them; `online_signing_settings_changed`
        // repeats them when it initialises again.
        loaded().started = a;
        return OnlineStart::Ready;
    }
    // Zero is also what KVRINICJUJ returns when the export is missing, so a library without it is
    // given up in the same way.
    if (answered == 0) {
        give_up_library("Niezgodnosc wersji biblioteki \"talvorex.dll\".;Wymagana: " + str10(a.version) +
                        ";Odczytana: " + str10(answered));
        return OnlineStart::WithoutLibrary;
    }
    // The button text differs from the other alerts because the program is to end after this one.
    ui().alert("Niezgodnosc wersji biblioteki \"talvorex.dll\".;Wymagana: " + str10(a.version) +
                   ";Odczytana: " + str10(answered),
               "Zamknij");
    KVRDLLZAKONCZ();
    return OnlineStart::Stop;
}

void online_signing_settings_changed(uint32_t sha_kind, uint32_t verification_kind) {
    // Changing the pending arguments is enough here, and it must not go through a wrapper, which
    // would start the library just to tell it a setting.
    if (deferred().armed) {
        deferred().args.sha_kind = sha_kind;
        deferred().args.verification_kind = verification_kind;
        return;
    }
    Library& l = loaded();
    // Nothing is done when no library was initialised, or when both values are what it already
    // has, so saving unchanged settings costs no new initialisation.
    if (!l.started || (l.started->sha_kind == sha_kind && l.started->verification_kind == verification_kind)) return;
    // The library takes both only from kvrInicjuj: it is initialised again
    // with everything else as at start.
    OnlineInitArgs a = *l.started;
    a.sha_kind = sha_kind;
    a.verification_kind = verification_kind;
    // The new values replace the remembered ones only on acceptance. On refusal the whole library
    // is freed rather than put back to the old settings.
    if (KVRINICJUJ(a.version, a.window, a.transport, a.sha_kind, a.verification_kind) == a.version) {
        l.started = a;
        return;
    }
    give_up_library(
        "Biblioteka \"talvorex.dll\" nie przyjęła nowych ustawień eDeklaracji (Rodzaj SHA, "
        "Sp.weryfikacji).");
}

// --- wrappers ----------------------------------------------------------------------

uint32_t KVRINICJUJ(uint32_t version, std::uintptr_t window, uint32_t transport, uint32_t sha_kind,
                    uint32_t verification_kind) {
    // Pattern of the wrappers: the first `lib()` may carry out the pending start and so decides
    // whether the pointer exists; the second finds nothing pending and just reads the table.
    // During the start itself this is reached with the pending state already cleared, so it does
    // not recurse.
    if (!lib().kvrInicjuj) return 0;
    return lib().kvrInicjuj(version, window, transport, sha_kind, verification_kind);
}

int KVRZNAJDZPOKAZPROCES(std::string_view program) {
    if (!lib().kvrZnajdzPokazProces) return 0;
    return lib().kvrZnajdzPokazProces(wide(program).c_str());
}

int KVREDEKCERTYFIKATILOSC() {
    if (!lib().edekCertyfikatIlosc) return 0;
    return lib().edekCertyfikatIlosc();
}

std::string KVREDEKCERTYFIKATDANE(int index, int kind) {
    // An empty string stands both for a missing export and for a certificate field the library
    // copied nothing for.
    if (!lib().edekCertyfikatDane) return "";
    // The library takes the capacity by value and answers the number it
    // copied, which is all the wrapper keeps.
    std::u16string buffer(kCertificateChars, u' ');
    const int32_t copied = lib().edekCertyfikatDane(index, kind, buffer.data(), kCertificateChars);
    return cut(buffer, copied);
}

void KVREDEKCERTYFIKATPOKAZ(int index) {
    if (lib().edekCertyfikatPokaz) lib().edekCertyfikatPokaz(index);
}

int KVREDEKPODPISZ(std::string_view input_file, std::string_view output_file, int certificate_index,
                   std::string_view certificate_serial) {
    if (!lib().edekPodpisz) return 1;
    const int r = lib().edekPodpisz(wide(input_file).c_str(), wide(output_file).c_str(), certificate_index,
                                    wide(certificate_serial).c_str());
    // Called whatever the result, since a failed or cancelled signing may have drawn over the
    // screen too. The result is kept first, so the redraw cannot change it.
    ui().after_outside_dialog();
    return r;
}

// Signs with the person's data instead of a certificate, and unlike KVREDEKPODPISZ asks for no
// redraw afterwards.
int KVREDEKPODPISZAUT(std::string_view input_file, std::string_view output_file, std::string_view nip,
                      std::string_view first_name, std::string_view surname, std::string_view birth_date,
                      std::string_view amount) {
    if (!lib().edekPodpiszAut) return 1;
    return lib().edekPodpiszAut(wide(input_file).c_str(), wide(output_file).c_str(), wide(nip).c_str(),
                                wide(first_name).c_str(), wide(surname).c_str(), wide(birth_date).c_str(),
                                wide(amount).c_str());
}

std::string KVREDEKBLADTEKST() {
    if (!lib().edekBladTekst) return std::string(kOnlineLibraryMissingText);
    int32_t length = 0;
    // Two calls: with a null buffer the library only reports the length, then it fills a buffer of
    // that size. Nothing of the library may be called between them, as that could change the text
    // the length belongs to.
    lib().edekBladTekst(nullptr, &length);
    if (length <= 0) return "";
    // Blanks up to the string's own zero: the library copies over them.
    std::u16string buffer(static_cast<size_t>(length), u' ');
    // Goes in as the capacity and comes back as the number copied; a separate variable leaves
    // `length` as the size asked for.
    int32_t copied = length;
    lib().edekBladTekst(buffer.data(), &copied);
    return cut(buffer, copied);
}

int KVREDEKWYSLIJ(std::string_view file, bool test_gateway, bool is_signed, std::string& reference, int& status,
                  std::string& status_text) {
    // The outputs are emptied before the export is checked, so each failing way out leaves them
    // blank and no caller sees values of an earlier call.
    reference.clear();
    status = 0;
    status_text.clear();
    if (!lib().edekWyslij) return 1;
    std::u16string ref(kReferenceChars, u' ');
    std::u16string text(kStatusTextChars, u' ');
    int32_t ref_length = kReferenceChars, text_length = kStatusTextChars, st = 0;
    const int r = lib().edekWyslij(wide(file).c_str(), flag(test_gateway), flag(is_signed), ref.data(), &ref_length,
                                   &st, text.data(), &text_length);
    // The local buffers and status are handed over only on 0; on another result whatever the
    // library wrote in them is dropped, and the reason is to be read with KVREDEKBLADTEKST.
    if (r == 0) {
        reference = cut(ref, ref_length);
        status = st;
        status_text = cut(text, text_length);
    }
    return r;
}

std::filesystem::path online_library_folder() {
    // Where the library lies is no reason to start it.
    if (deferred().armed) return deferred().folder;
    const Library& l = loaded();
    // Tied to the checking export, not to the handle: a loaded library that lacks it has no use
    // for the schemas, so the answer is empty as if none were loaded.
    return l.edekWeryfikuj != nullptr ? l.folder : std::filesystem::path();
}

int KVREDEKWERYFIKUJ(std::string_view file) {
    if (!lib().edekWeryfikuj) return 1;
    return lib().edekWeryfikuj(wide(file).c_str());
}

// `reference` is only read here and names the sending asked about. Status and text follow the same
// rule as in KVREDEKWYSLIJ: blank unless the result is 0.
int KVREDEKPOBIERZUPO(std::string_view reference, bool test_gateway, std::string_view receipt_file, int& status,
                      std::string& status_text) {
    status = 0;
    status_text.clear();
    if (!lib().edekPobierzUPO) return 1;
    std::u16string text(kStatusTextChars, u' ');
    int32_t text_length = kStatusTextChars, st = 0;
    const int r = lib().edekPobierzUPO(wide(reference).c_str(), flag(test_gateway), wide(receipt_file).c_str(), &st,
                                       text.data(), &text_length);
    if (r == 0) {
        status = st;
        status_text = cut(text, text_length);
    }
    return r;
}

int KVRJPKPODPISZ(std::string_view file, int certificate_index, bool test, std::string_view certificate_serial) {
    if (!lib().jpkPodpisz) return 1;
    const int r = lib().jpkPodpisz(wide(file).c_str(), certificate_index, flag(test), wide(certificate_serial).c_str());
    ui().after_outside_dialog();
    return r;
}

int KVRJPKPODPISZ2(std::string_view file, int certificate_index, bool test, bool ad_hoc,
                   std::string_view certificate_serial) {
    if (!lib().jpkPodpisz2) return 1;
    const int r = lib().jpkPodpisz2(wide(file).c_str(), certificate_index, flag(test), flag(ad_hoc),
                                    wide(certificate_serial).c_str());
    ui().after_outside_dialog();
    return r;
}

int KVRJPKPODPISZAUT(std::string_view file, bool test, bool ad_hoc, std::string_view nip, std::string_view first_name,
                     std::string_view surname, std::string_view birth_date, std::string_view amount) {
    if (!lib().jpkPodpiszAut) return 1;
    return lib().jpkPodpiszAut(wide(file).c_str(), flag(test), flag(ad_hoc), wide(nip).c_str(),
                               wide(first_name).c_str(), wide(surname).c_str(), wide(birth_date).c_str(),
                               wide(amount).c_str());
}

// Without the export `reference` and `length` stay as the caller had them. With it both are
// rewritten whatever the result, unlike KVREDEKWYSLIJ, so the caller has to look at the result
// before using them.
int KVRJPKWYSLIJ(std::string_view file, bool test, std::string& reference, int& length) {
    if (!lib().jpkWyslij) return 1;
    // The library sizes the buffer by its content, up to the first zero.
    std::u16string buffer = reference.empty() ? std::u16string(kReferenceChars, u' ') : wide(reference);
    // The capacity is the buffer's real size: 128 for an empty reference, otherwise the length of
    // the text passed in, so a 40-character reference leaves room for 40.
    int32_t written = static_cast<int32_t>(buffer.size());
    const int r = lib().jpkWyslij(wide(file).c_str(), flag(test), buffer.data(), &written);
    reference = utf16::to_utf8(buffer);
    // Held within the buffer because the caller cuts by it. It counts UTF-16 units, which equal
    // the bytes of `reference` as long as the text is plain ASCII.
    length = std::clamp<int32_t>(written, 0, static_cast<int32_t>(buffer.size()));
    return r;
}

int KVRJPKPOBIERZUPO(std::string_view reference, std::string_view output_file, bool test) {
    if (!lib().jpkPobierzUPO) return 1;
    return lib().jpkPobierzUPO(wide(reference).c_str(), wide(output_file).c_str(), flag(test));
}

int KVRSPRAWDZNIPVAT(std::string_view nip) {
    // 5 rather than 1 stands for a missing export here, as in the update and configuration
    // wrappers.
    if (!lib().mfSprawdzVAT) return 5;
    return lib().mfSprawdzVAT(wide(nip).c_str());
}

int KVRJPKMICROPODPISZ(std::string_view input_file, std::string_view output_file, std::string_view nip,
                       std::string_view first_name, std::string_view surname, std::string_view birth_date,
                       std::string_view amount, std::string_view email) {
    if (!lib().jpkMicroPodpisz) return 1;
    return lib().jpkMicroPodpisz(wide(input_file).c_str(), wide(output_file).c_str(), wide(nip).c_str(),
                                 wide(first_name).c_str(), wide(surname).c_str(), wide(birth_date).c_str(),
                                 wide(amount).c_str(), wide(email).c_str());
}

// Works like KVREDEKWYSLIJ, but with the larger text buffer of 4048 characters and without a
// signed flag.
int KVRJPKMICROWYSLIJ(std::string_view file, bool test, std::string& reference, int& status, std::string& status_text) {
    reference.clear();
    status = 0;
    status_text.clear();
    if (!lib().jpkMicroWyslij) return 1;
    std::u16string ref(kReferenceChars, u' ');
    std::u16string text(kMicroTextChars, u' ');
    int32_t ref_length = kReferenceChars, text_length = kMicroTextChars, st = 0;
    const int r =
        lib().jpkMicroWyslij(wide(file).c_str(), flag(test), ref.data(), &ref_length, &st, text.data(), &text_length);
    if (r == 0) {
        reference = cut(ref, ref_length);
        status = st;
        status_text = cut(text, text_length);
    }
    return r;
}

// The receipt file comes before the reference, the other way round from KVREDEKPOBIERZUPO; both
// are string views, so the compiler does not notice a swap.
int KVRJPKMICROPOBIERZUPO(std::string_view receipt_file, std::string_view reference, bool test, int& status,
                          std::string& status_text) {
    status = 0;
    status_text.clear();
    if (!lib().jpkMicroPobierzUPO) return 1;
    std::u16string text(kStatusTextChars, u' ');
    int32_t text_length = kStatusTextChars, st = 0;
    const int r = lib().jpkMicroPobierzUPO(wide(receipt_file).c_str(), wide(reference).c_str(), flag(test), &st,
                                           text.data(), &text_length);
    if (r == 0) {
        status = st;
        status_text = cut(text, text_length);
    }
    return r;
}

int KVRSPRAWDZAKTUALIZACJE(bool wait) {
    if (!lib().kliSprawdzAktualizacje) return 5;
    return lib().kliSprawdzAktualizacje(flag(wait));
}

void KVRPROCESSMESSAGES() {
    if (lib().kliProcessMessages) lib().kliProcessMessages();
}

int KVRKLIENTKONFIG(bool& check_at_start, bool& regon_lookup, int& regon_days) {
    if (!lib().kliKonfiguracja) return 5;
    // The settings go in as the current values and come back as the edited ones, through int32_t
    // copies because the library writes integers, not bools. They are written back whatever the
    // result; without the export the caller's values are untouched.
    int32_t check = flag(check_at_start), regon = flag(regon_lookup), days = regon_days;
    const int r = lib().kliKonfiguracja(&check, &regon, &days);
    // The library hands flags back as -1 (true) or 0.
    check_at_start = check != 0;
    regon_lookup = regon != 0;
    regon_days = days;
    return r;
}

int KVRAKTUALIZUJ(bool automatic) {
    if (!lib().kliAktualizuj) return 5;
    return lib().kliAktualizuj(flag(automatic));
}

// From here to KVRSALPOBPROGID the text arguments go to the library as zero-terminated UTF-8, not
// UTF-16, hence `narrow` in place of `wide`.
int KVRREST(std::string_view address, std::string_view content_type, std::string_view request, std::string_view method,
            std::string_view headers) {
    if (!lib().kvrRest) return 1;
    return lib().kvrRest(narrow(address).c_str(), narrow(content_type).c_str(), narrow(request).c_str(),
                         narrow(method).c_str(), narrow(headers).c_str());
}

// nullopt means there is no such export, while an empty string means the library had no text. The
// answer is copied, so it does not depend on the library's memory after the return.
std::optional<std::string> KVRRESTRESPONSE() {
    if (!lib().kvrRestResponse) return std::nullopt;
    const char* text = lib().kvrRestResponse();
    return std::string(text == nullptr ? "" : text);
}

// The optional keeps a missing export apart from any number the library may answer; the same holds
// for the wrappers below that return one.
std::optional<int> KVRREGONNIP(std::string_view nip, int kind) {
    if (!lib().uslRegonNip) return std::nullopt;
    return lib().uslRegonNip(narrow(nip).c_str(), kind);
}

std::optional<int> KVRWERYFIKUJNIP(std::string_view nip) {
    if (!lib().kvrWeryfikujNIP) return std::nullopt;
    return lib().kvrWeryfikujNIP(narrow(nip).c_str());
}

std::optional<int> KVRVIESCHECKVAT(std::string_view country, std::string_view nip) {
    if (!lib().viesCheckVat) return std::nullopt;
    return lib().viesCheckVat(narrow(country).c_str(), narrow(nip).c_str());
}

std::optional<int> KVRSALGET(std::string_view action, std::string_view parameters) {
    if (!lib().salGet) return std::nullopt;
    return lib().salGet(narrow(action).c_str(), narrow(parameters).c_str());
}

std::optional<int> KVRSALPOST(std::string_view action, std::string_view parameters, std::string_view data) {
    if (!lib().salPost) return std::nullopt;
    return lib().salPost(narrow(action).c_str(), narrow(parameters).c_str(), narrow(data).c_str());
}

std::optional<int> KVRSALGOTOWE() {
    if (!lib().salGotowe) return std::nullopt;
    return lib().salGotowe();
}

std::optional<std::string> KVRSALPOBPROGID() {
    if (!lib().salPobProgID) return std::nullopt;
    const char* id = lib().salPobProgID();
    return std::string(id == nullptr ? "" : id);
}

void SPRAWDZAKTUALIZACJE(bool wait) {
    // Written before the call because the check runs to its end inside it; the line is cleared
    // once the result has been told.
    if (wait) ui().info_line("Sprawdzanie dostępności aktualizacji...");
    const int r = KVRSPRAWDZAKTUALIZACJE(wait);
    if (!wait) return;
    // Results other than 1 and 2, including 5 for a missing export, show no notice here and only
    // clear the line.
    if (r == 1) {
        ui().notice("Brak aktualizacji");
    } else if (r == 2) {
        ui().notice("Błąd: " + KVREDEKBLADTEKST());
    }
    ui().info_line("");
}

void show_online_failure(int result, OnlineCancel cancel) {
    if (result == 0) return;
    // Must be read before any other call that can fail, since the library keeps just its last
    // error. An empty text shows nothing rather than an empty notice.
    const std::string text = KVREDEKBLADTEKST();
    if (text.empty()) return;
    // A cancel leaves the text of an earlier failure behind: only the
    // library's answer that the service is not there is told then.
    if (cancel == OnlineCancel::ResultOne && result == 1 &&
        text.find(kOnlineServiceUnavailableText) == std::string::npos)
        return;
    ui().notice(text);
}

}  // namespace tvx
