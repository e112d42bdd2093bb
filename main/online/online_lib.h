// The main program's binding of the online-services library libtalvorex.so.
// The library is loaded once from the program's own folder (at its first
// use, see defer_online_library) and reached only through these wrappers, one per export, named after it with
// the prefix KVR.  Every wrapper first checks that the library (and its
// export) is there and otherwise returns its fixed result at once, so the
// program keeps running without online services.  Texts are UTF-8 here and
// converted to what the library takes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tvx {

// What the binding shows on the screen; the screen framework plugs in its
// alert box, KOMUN and row 24.  Until it does, alerts go to stderr.
class OnlineUi {
public:
    virtual ~OnlineUi() = default;
    // An alert box with one button; ";" splits the text into lines.
    virtual void alert(std::string_view text, std::string_view button) = 0;
    // KOMUN: a notice until a key.
    virtual void notice(std::string_view text) = 0;
    // Row 24: the text centred in the information colours; "" clears it.
    virtual void info_line(std::string_view text) = 0;
    // After a call that may have shown an outside dialog on the terminal
    // (the key's password): the screen is drawn whole again.
    virtual void after_outside_dialog() {}
};

// Not owned; nullptr restores the fallback.
void set_online_ui(OnlineUi* ui);

inline constexpr std::string_view kOnlineLibraryFile = "libtalvorex.so";
// KVREDEKBLADTEKST without the library, as users have always read it.
inline constexpr std::string_view kOnlineLibraryMissingText = "Biblotega talvorex.dll nie została załadowana";

// The folder of the running program (/proc/self/exe), the only place the
// library is loaded from.
std::filesystem::path program_folder();

// --- loading ---------------------------------------------------------------------

// Loads the library from the program's folder by its absolute path, never
// through the search path or the data folder; true when loaded.
bool KVRDLLZALADUJ();
// The same from another absolute folder (the tests' stand-in for the
// program's folder).
bool load_online_library(const std::filesystem::path& folder);
// Frees the library when loaded; called on every way out of the program.
void KVRDLLZAKONCZ();
// The handle of the loaded library; nullptr when none is loaded.
void* KVRDLLH();

struct OnlineInitArgs {
    uint32_t version = 0;            // WERSJAPROGRAMU
    std::uintptr_t window = 0;       // the program's main window
    uint32_t transport = 1;          // EDEK_TRANSPORT
    uint32_t sha_kind = 1;           // PARAM_EDSH as a number
    uint32_t verification_kind = 1;  // 1 when PARAM_EDRV is "L", else 0
};

enum class OnlineStart {
    Ready,           // loaded and initialised
    WithoutLibrary,  // not found: the alert was shown; start-up goes on
    Stop,            // another interface version: alert shown, library freed;
                     // the program ends with exit code 0
    Deferred,        // beside the program; loaded at its first use
};

// The start-up step: load, initialise, and act on the version the library
// answers.  A library that refuses the program's version (answers 0) is
// freed after an alert and the program goes on as without it.
OnlineStart start_online_library(const OnlineInitArgs& args, const std::filesystem::path& folder = program_folder());

// The start-up step with the loading put off, as the program starts it:
// only whether the library is beside the program is asked now (missing: the
// alert, and WithoutLibrary).  Otherwise Deferred, and the first wrapper
// called later (the idle task included) does start_online_library with these
// arguments, then calls `stop` when that answers Stop.  KVRDLLZAKONCZ drops
// a start not yet made.
OnlineStart defer_online_library(const OnlineInitArgs& args, const std::filesystem::path& folder,
                                 std::function<void()> stop);

// The e-declaration settings changed the signature hash (PARAM_EDSH as a
// number) or the schema checker (1 for libxml2): a library already started
// is initialised again with them, a start put off takes them; without a
// library nothing happens.  A library that refuses them is freed after an
// alert, as at start-up, and the program goes on without online services.
void online_signing_settings_changed(uint32_t sha_kind, uint32_t verification_kind);

// --- wrappers ----------------------------------------------------------------------

uint32_t KVRINICJUJ(uint32_t version, std::uintptr_t window, uint32_t transport = 1, uint32_t sha_kind = 1,
                    uint32_t verification_kind = 1);
int KVRZNAJDZPOKAZPROCES(std::string_view program);
int KVREDEKCERTYFIKATILOSC();
// The first as many characters as the library reports; "" without it.
std::string KVREDEKCERTYFIKATDANE(int index, int kind);
void KVREDEKCERTYFIKATPOKAZ(int index);
int KVREDEKPODPISZ(std::string_view input_file, std::string_view output_file, int certificate_index,
                   std::string_view certificate_serial);
int KVREDEKPODPISZAUT(std::string_view input_file, std::string_view output_file, std::string_view nip,
                      std::string_view first_name, std::string_view surname, std::string_view birth_date,
                      std::string_view amount);
// The library's last-error text; kOnlineLibraryMissingText without it.
std::string KVREDEKBLADTEKST();
// On 0 the reference and status text cut to the lengths the library gave;
// on any other result (1 without the library) reference "", status 0, text "".
int KVREDEKWYSLIJ(std::string_view file, bool test_gateway, bool is_signed, std::string& reference, int& status,
                  std::string& status_text);
int KVREDEKWERYFIKUJ(std::string_view file);
// The folder the library was loaded from, or is to be loaded from when its
// start is put off (asking does not start it, so whether that library will
// start and check is not known yet), whose "xsd" holds the schemas its check
// reads; empty when there is no library.
std::filesystem::path online_library_folder();
int KVREDEKPOBIERZUPO(std::string_view reference, bool test_gateway, std::string_view receipt_file, int& status,
                      std::string& status_text);
int KVRJPKPODPISZ(std::string_view file, int certificate_index, bool test, std::string_view certificate_serial);
int KVRJPKPODPISZ2(std::string_view file, int certificate_index, bool test, bool ad_hoc,
                   std::string_view certificate_serial);
int KVRJPKPODPISZAUT(std::string_view file, bool test, bool ad_hoc, std::string_view nip, std::string_view first_name,
                     std::string_view surname, std::string_view birth_date, std::string_view amount);
// `reference` goes in as the buffer (128 blanks when empty) and comes back as
// the library filled it; `length` is the number of characters it wrote, to
// which the caller cuts the reference.
int KVRJPKWYSLIJ(std::string_view file, bool test, std::string& reference, int& length);
int KVRJPKPOBIERZUPO(std::string_view reference, std::string_view output_file, bool test);
int KVRSPRAWDZNIPVAT(std::string_view nip);
int KVRJPKMICROPODPISZ(std::string_view input_file, std::string_view output_file, std::string_view nip,
                       std::string_view first_name, std::string_view surname, std::string_view birth_date,
                       std::string_view amount, std::string_view email);
int KVRJPKMICROWYSLIJ(std::string_view file, bool test, std::string& reference, int& status, std::string& status_text);
int KVRJPKMICROPOBIERZUPO(std::string_view receipt_file, std::string_view reference, bool test, int& status,
                          std::string& status_text);
int KVRSPRAWDZAKTUALIZACJE(bool wait);
void KVRPROCESSMESSAGES();
int KVRKLIENTKONFIG(bool& check_at_start, bool& regon_lookup, int& regon_days);
int KVRAKTUALIZUJ(bool automatic);
int KVRREST(std::string_view address, std::string_view content_type = "", std::string_view request = "",
            std::string_view method = "GET", std::string_view headers = "");
std::optional<std::string> KVRRESTRESPONSE();
std::optional<int> KVRREGONNIP(std::string_view nip, int kind);
std::optional<int> KVRWERYFIKUJNIP(std::string_view nip);
std::optional<int> KVRVIESCHECKVAT(std::string_view country, std::string_view nip);
std::optional<int> KVRSALGET(std::string_view action, std::string_view parameters);
std::optional<int> KVRSALPOST(std::string_view action, std::string_view parameters, std::string_view data);
std::optional<int> KVRSALGOTOWE();
std::optional<std::string> KVRSALPOBPROGID();

// The update check: with `wait`, "Sprawdzanie dostępności aktualizacji..." on
// row 24 while it runs, then "Brak aktualizacji" or "Błąd: " and the
// library's error; without it (start-up) nothing is shown.
void SPRAWDZAKTUALIZACJE(bool wait);

// The library's answer when a service is not part of it yet.
inline constexpr std::string_view kOnlineServiceUnavailableText = "Ta usługa nie jest jeszcze dostępna";

// After a call of the library that did not succeed (result other than 0):
// its last-error text as a notice until a key, so no failed call passes
// silently.  With OnlineCancel::ResultOne the result 1 is the user's cancel
// and shows the text only when it says the service is not available.
enum class OnlineCancel { None, ResultOne };
void show_online_failure(int result, OnlineCancel cancel = OnlineCancel::None);

// WCZYTAJPARAMINI: reads "talvorex.ini" of the data folder when present;
// its section "opcje", key "wersja4" sets WERSJA4 (true for "t", false for
// any other value).  Without the file or the key WERSJA4 stays as it is.
void WCZYTAJPARAMINI(const std::filesystem::path& folder);

}  // namespace tvx
