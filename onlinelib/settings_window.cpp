/*
 * Runs the settings dialog: it loads the stored settings, fills a fixed-size form, lets the host
 * show it and saves what the user confirmed. The host calls the two button callbacks while the
 * form is open, and they find its dialog table through g_open_with, which is set only for that
 * time. Saving stops at the first failure, and the account used by the running library is switched
 * only after the saves have succeeded. The secrets in the form are wiped however the function
 * ends.
 */
#include "onlinelib/settings_window.h"

#include "base/files.h"
#include "base/ini.h"
#include "onlinelib/account.h"
#include "onlinelib/document_service.h"
#include "onlinelib/frame.h"
#include "onlinelib/host_dialogs.h"
#include "onlinelib/private_files.h"
#include "onlinelib/secrets.h"
#include "onlinelib/settings.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

namespace tvx::online {

namespace fs = std::filesystem;

namespace {

// Copies at most TVX_FORM_TEXT - 1 bytes and ends the text with a zero byte; a longer value is
// cut.
void put(char (&field)[TVX_FORM_TEXT], const std::string& value) {
    const size_t n = std::min(value.size(), sizeof field - 1);
    std::memcpy(field, value.data(), n);
    field[n] = '\0';
}

// The length is bounded by the field, so a field the host filled to its last byte is still read
// within its limits.
std::string take(const char (&field)[TVX_FORM_TEXT]) { return std::string(field, strnlen(field, sizeof field)); }

const TvxHostDialogs* g_open_with = nullptr;  // the host's table while the form is open

// Checks the login and password as typed in the form, before anything is saved; null counts as
// empty. The local copy of the password is wiped as soon as the check returns.
void test_connection(void*, const char* login, const char* password) {
    const TvxHostDialogs* d = g_open_with;
    if (d == nullptr) return;
    Account a{login != nullptr ? login : "", password != nullptr ? password : ""};
    const Result<std::string> token = check_account(a);
    OPENSSL_cleanse(a.password.data(), a.password.size());
    if (token) d->message_box(d->host, "Połączenie oraz dane logowania zostały sprawdzone poprawnie.", 0);
    else d->message_box(d->host, token.error().message.c_str(), 1);
}

void reset_password(void*) {
    const TvxHostDialogs* d = g_open_with;
    if (d == nullptr) return;
    // The address comes from the loaded service settings and has no default, so an empty one is
    // answered with the name of the setting to fill in.
    const std::string page = state().services.password_reset;
    if (page.empty()) {
        d->message_box(
            d->host,
            "Nie ustawiono adresu strony resetowania hasła (talvorex.dll.ini użytkownika, [Adresy] ResetHasla)", 1);
        return;
    }
    if (!start_detached("xdg-open", page)) d->message_box(d->host, "Nie udało się otworzyć przeglądarki.", 1);
}

// The CEIDG key of "talvorex.ini" in the data folder, written back only when
// it changed, every other line of the file kept.
Status save_ceidg_key(const fs::path& data_folder, const std::string& key) {
    const auto file = find_any_case(data_folder, kLibraryIni);
    const std::string text = file ? read_file(*file).value_or("") : std::string();
    // An absent key compares as empty, so an empty key does not create a file.
    if (IniFile::parse(text).text("CEIDG", "KluczAPI").value_or("") == key) return {};
    return write_file_atomic(file.value_or(data_folder / kLibraryIni), ini_with(text, "CEIDG", "KluczAPI", key));
}

}  // namespace

// Each of the three pointers may be null: the form then starts with 0 for that value, and nothing
// is written back for it.
Result<int32_t> settings_window(int32_t* check_at_start, int32_t* regon_lookup, int32_t* regon_days) {
    const TvxHostDialogs* d = host_dialogs();
    if (d == nullptr) return 1;
    std::error_code ec;
    const fs::path data_folder = fs::current_path(ec);

    // 1. The settings as the files hold them now.
    const FrameSettings frame = read_frame_settings(SettingsPlaces::current());
    // The library's state takes the key from the file even if the user cancels later.
    state().ceidg_key = frame.ceidg_key;
    Account account = read_account(data_folder, program_folder());
    const DocumentServiceAccount service = read_document_service(data_folder);

    // 2. The form.
    TvxSettingsForm form{};
    form.check_at_start = check_at_start != nullptr && *check_at_start != 0 ? 1 : 0;
    form.regon_lookup = regon_lookup != nullptr && *regon_lookup != 0 ? 1 : 0;
    // Values outside the range are pulled to its ends: 20000 is shown as 9999 and -5 as 0.
    form.regon_days = regon_days != nullptr ? std::clamp(*regon_days, 0, 9999) : 0;
    put(form.login, account.login);
    put(form.password, account.password);
    // The form now has its own copy, so this one need not wait through the dialog.
    OPENSSL_cleanse(account.password.data(), account.password.size());
    put(form.document_service_key, service.key);
    put(form.document_service_user, service.user);
    form.document_service_test = service.test ? 1 : 0;
    // The form holds bare pointers into place and service, so both must live until settings_form
    // returns.
    const std::string place = secrets().describe();
    form.program_id = service.program_id.c_str();
    form.password_place = place.c_str();
    form.test_connection = test_connection;
    form.reset_password = reset_password;

    // Set just round the call: a button callback that runs at another time finds null and does
    // nothing.
    g_open_with = d;
    const int32_t confirmed = d->settings_form(d->host, "Parametry usług on-line", &form);
    g_open_with = nullptr;
    // Works from its destructor, so the cancelled return and the early returns of TRYV are covered
    // too. It is declared after the form and therefore destroyed before it.
    struct Wipe {
        TvxSettingsForm& f;
        ~Wipe() {
            OPENSSL_cleanse(f.password, sizeof f.password);
            OPENSSL_cleanse(f.document_service_key, sizeof f.document_service_key);
        }
    } wipe{form};
    // 3. Cancelled: nothing is written.
    if (confirmed == 0) return 1;

    // 4. Confirmed.
    if (check_at_start != nullptr) *check_at_start = form.check_at_start != 0 ? -1 : 0;
    if (regon_lookup != nullptr) *regon_lookup = form.regon_lookup != 0 ? -1 : 0;
    // Clamped a second time, as the number comes back from the host's form.
    if (regon_days != nullptr) *regon_days = std::clamp(form.regon_days, 0, 9999);
    Account entered{take(form.login), take(form.password)};
    // A failure returns here with the host's values already written back but the document service
    // untouched.
    TRYV(save_account(data_folder, entered));
    // Starts as a copy so that program_id, which the form cannot change, is kept.
    DocumentServiceAccount changed = service;
    changed.key = take(form.document_service_key);
    changed.user = take(form.document_service_user);
    changed.test = form.document_service_test != 0;
    // Without a program id, or with all three fields unchanged, nothing is saved. The running
    // state follows only after the save succeeded, so it does not get ahead of what is stored.
    if (!service.program_id.empty() &&
        (changed.key != service.key || changed.user != service.user || changed.test != service.test)) {
        TRYV(save_document_service(changed));
        state().document_service_key = changed.key;
        state().document_service_user = changed.user;
        state().document_service_test = changed.test;
    }
    OPENSSL_cleanse(changed.key.data(), changed.key.size());
    TRYV(save_ceidg_key(data_folder, state().ceidg_key));
    // Comes last: after a failed save the library goes on with the account it had.
    set_current_account(std::move(entered));
    return 0;
}

}  // namespace tvx::online
