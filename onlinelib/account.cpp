/*
 * Keeps the client account and turns it into the day's access token. The login comes from the ini
 * file and the password from the secret store; current_account holds the pair in one slot, and
 * access_token passes it to check_account and holds the server's reply in a second slot. Replacing
 * or forgetting the account empties the token slot as well, so a token obtained for one account is
 * not handed out for the next.
 */
#include "onlinelib/account.h"

#include "base/files.h"
#include "base/ini.h"
#include "onlinelib/frame.h"
#include "onlinelib/http.h"
#include "onlinelib/log.h"
#include "onlinelib/secrets.h"

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <optional>

namespace tvx::online {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Only the maker's client server sees the identifier, and it must not be
// the machine's own identifier (systemd asks for that).
constexpr std::string_view kWorkstationKey = "Talvorex: identyfikator stanowiska";

struct Token {
    std::string value;
    std::string day;  // "yyyy-mm-dd", local time
};

// An empty slot means "not read yet", which differs from an account that was read and has blank
// fields.
std::optional<Account>& account_slot() {
    static std::optional<Account> a;
    return a;
}

std::optional<Token>& token_slot() {
    static std::optional<Token> t;
    return t;
}

std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &local);
    return buf;
}

// Cuts only the end of the text: "abc\r\n" becomes "abc", so the machine identifier is the same
// with or without a final line break.
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

// The first file with non-blank content wins. The host name is the last resort, and an identifier
// made from it changes when the machine is renamed.
std::string machine_identity() {
    for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"})
        if (auto bytes = read_file(file); bytes && !trimmed(*bytes).empty()) return trimmed(*bytes);
    // The zeroed array and the size less one keep the name terminated even when it is cut to fit.
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0) return host;
    return {};
}

std::string ini_text(const fs::path& data_folder) {
    const auto file = find_any_case(data_folder, kAccountIni);
    if (!file) return {};
    return read_file(*file).value_or("");
}

// Gives the existing file in whatever letter case it has, so a write replaces it instead of making
// a second one beside it; the plain name is used only when none is found.
fs::path ini_path(const fs::path& data_folder) {
    return find_any_case(data_folder, kAccountIni).value_or(data_folder / kAccountIni);
}

}  // namespace

std::string form_encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The byte is taken unsigned because kHex is indexed with its upper half: "ł" in UTF-8 is C5
    // 82 and becomes "%C5%82", while a negative char would index before the table.
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

Account read_account(const fs::path& data_folder, const fs::path& program_folder) {
    Account a;
    const std::string text = ini_text(data_folder);
    const IniFile ini = IniFile::parse(text);
    a.login = ini.text("Klient", "Login").value_or("");
    a.password = secrets().read(kAccountPassword).value_or("");
    if (const auto old = ini.text("Klient", "Haslo"); old && !old->empty()) {
        std::string moved = legacy_password(*old, program_folder);
        // An empty result leaves the old entry in the file. The entry is also removed only after
        // the store has accepted the password, so a failed store write loses nothing and the next
        // read tries again.
        if (!moved.empty()) {
            // The clear-text road of the old file ends here: the secret goes
            // to the store, and the file keeps the login only.
            if (secrets().write(kAccountPassword, moved)) {
                (void)write_file_atomic(ini_path(data_folder), ini_with(text, "Klient", "Haslo", std::nullopt));
                log().write("Haslo konta przeniesione do magazynu hasel");
            }
            if (a.password.empty()) a.password = moved;
        }
        OPENSSL_cleanse(moved.data(), moved.size());
    }
    return a;
}

// The file comes first: when it cannot be written, the function returns before the password in the
// store is touched. The account held by current_account is not changed here; set_current_account
// does that.
Status save_account(const fs::path& data_folder, const Account& account) {
    const std::string text = ini_text(data_folder);
    std::string updated = ini_with(text, "Klient", "Login", account.login);
    if (IniFile::parse(text).text("Klient", "Haslo")) updated = ini_with(updated, "Klient", "Haslo", std::nullopt);
    // No file is made for an account that is not there.
    if (updated != text && !(text.empty() && account.login.empty())) {
        if (Status s = write_file_atomic(ini_path(data_folder), updated); !s)
            return Error(1, "Nie udało się zapisać pliku " + std::string(kAccountIni) + ": " + s.error().message);
    }
    // A missing entry reads as an empty password, so an account without a password adds no entry
    // to the store.
    if (secrets().read(kAccountPassword).value_or("") != account.password)
        TRYV(secrets().write(kAccountPassword, account.password));
    return {};
}

// The working directory at the first call serves as the data folder; a later change of directory
// has no effect until forget_account. That call also ends the life of the returned reference.
const Account& current_account() {
    auto& a = account_slot();
    if (!a) {
        std::error_code ec;
        a = read_account(fs::current_path(ec), program_folder());
    }
    return *a;
}

void set_current_account(Account account) {
    account_slot() = std::move(account);
    token_slot().reset();
}

void forget_account() {
    account_slot().reset();
    token_slot().reset();
}

const std::string& workstation_id() {
    // Computed once per process. The 32 bytes of the HMAC become 64 hexadecimal digits; a failed
    // HMAC gives an empty identifier.
    static const std::string id = [] {
        const std::string identity = machine_identity();
        unsigned char mac[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        if (HMAC(EVP_sha256(), kWorkstationKey.data(), static_cast<int>(kWorkstationKey.size()),
                 reinterpret_cast<const unsigned char*>(identity.data()), identity.size(), mac, &n) == nullptr)
            return std::string();
        static constexpr char kHex[] = "0123456789abcdef";
        std::string out;
        for (unsigned int i = 0; i < n; ++i) {
            out.push_back(kHex[mac[i] >> 4]);
            out.push_back(kHex[mac[i] & 15]);
        }
        return out;
    }();
    return id;
}

Result<std::string> client_address(std::string_view path) {
    std::string base = state().services.client_server;
    if (base.empty())
        return Error(1, "Nie ustawiono adresu serwera klienta (talvorex.dll.ini użytkownika, [Adresy] SerwerKlienta)");
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + std::string(path);
}

Status secret_may_go_to(std::string_view address, std::string_view what, std::string_view setting) {
    constexpr std::string_view kScheme = "https://";
    const auto same = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
    };
    if (address.size() > kScheme.size() && std::equal(kScheme.begin(), kScheme.end(), address.begin(), same)) return {};
    return Error(1, std::string(what) + ": adres " + std::string(address) +
                        " nie jest szyfrowany; proszę podać adres https:// (talvorex.dll.ini użytkownika, [Adresy] " +
                        std::string(setting) + ")");
}

Result<std::string> check_account(const Account& account) {
    if (state().services.account_check.empty())
        return Error(1, "Nie ustawiono adresu sprawdzania konta (talvorex.dll.ini użytkownika, [Adresy] KontoKlienta)");
    if (!account.complete()) return Error(1, "Brak nazwy użytkownika lub hasła konta klienta");
    HttpRequest r;
    r.method = "POST";
    r.address = TRY(client_address(state().services.account_check));
    // This test stands before the body is built, so the password is not even copied into a request
    // for an unencrypted address.
    TRYV(secret_may_go_to(r.address, "Hasło konta klienta nie zostało wysłane", "SerwerKlienta"));
    r.content_type = "application/x-www-form-urlencoded";
    r.body = "login=" + form_encode(account.login) + "&haslo=" + form_encode(account.password) +
             "&stanowisko=" + form_encode(workstation_id());
    const HttpResponse answer = http_request(r);
    // The body holds the password in clear text, so it is wiped as soon as the request is done,
    // before any of the returns below.
    OPENSSL_cleanse(r.body.data(), r.body.size());
    log().writef("SprawdzKonto - wyjscie: %ld", answer.status);
    if (answer.status == 0) return Error(1, answer.error);
    // With exceptions turned off, a reply that is not JSON gives a discarded value; is_object is
    // false for it, and the function ends at the general HTTP error.
    const json reply = json::parse(answer.body, nullptr, false);
    if (answer.status == 200 && reply.is_object()) {
        const auto t = reply.find("token");
        if (t != reply.end() && t->is_string() && !t->get<std::string>().empty()) return t->get<std::string>();
    }
    if (reply.is_object()) {
        const auto m = reply.find("komunikat");
        if (m != reply.end() && m->is_string()) return Error(1, m->get<std::string>());
    }
    return Error(1, "Serwer klienta nie przyjął danych logowania (HTTP " + std::to_string(answer.status) + ")");
}

// A failed check is not remembered, so the next call asks the server again.
Result<std::string> access_token() {
    auto& t = token_slot();
    // The day is taken before the request: a token fetched across midnight carries the earlier
    // date and is simply asked for again.
    const std::string day = today();
    if (t && t->day == day) return t->value;
    const Account& a = current_account();
    if (!a.complete())
        return Error(1, "Brak konta klienta: proszę wprowadzić nazwę użytkownika i hasło w konfiguracji usług on-line");
    std::string value = TRY(check_account(a));
    t = Token{value, day};
    return value;
}

}  // namespace tvx::online
