// The client account at the maker's client server: its login (in
// "kvrlic.ini" of the data folder, section "Klient", key "Login"), its
// password (in the user's secret store, never in that file), the
// workstation's identifier and the day's access token the company-register
// gateway takes.
#pragma once

#include "base/result.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace tvx::online {

inline constexpr const char* kAccountIni = "kvrlic.ini";

struct Account {
    std::string login;
    std::string password;
    bool complete() const { return !login.empty() && !password.empty(); }
};

// The account as the data folder and the secret store hold it.  A password
// an older installation left in "kvrlic.ini" ("Haslo") is read with the
// deployment's key (legacy_password), moved into the secret store and
// removed from the file.
Account read_account(const std::filesystem::path& data_folder, const std::filesystem::path& program_folder);

// Writes "Login" into "kvrlic.ini" (removing any "Haslo") and the password
// into the secret store.  Nothing is written when both are as they were.
Status save_account(const std::filesystem::path& data_folder, const Account& account);

// The account of the running library: read on first use, replaced by the
// settings window, forgotten by kvrInicjuj.
const Account& current_account();
void set_current_account(Account account);
void forget_account();

// An opaque identifier of this workstation: HMAC-SHA256 of the machine's
// identifier (/etc/machine-id) under a key of the program, in hexadecimal.
const std::string& workstation_id();

// The address of `path` on the client server; an Error naming the setting
// when the user's settings give no server.
Result<std::string> client_address(std::string_view path);

// A password or key goes only over https: an Error saying so, naming the
// setting ("SerwerKlienta"), for any other address.  `what` says what was
// not sent ("Hasło konta klienta nie zostało wysłane").
Status secret_may_go_to(std::string_view address, std::string_view what, std::string_view setting);

// The account check: the login and password POSTed to the client server;
// its answer 200 carries the access token ({"token": "..."}).  An Error with
// the server's "komunikat", or the transport's failure, otherwise.
Result<std::string> check_account(const Account& account);

// The access token of today, asked for at most once a day.
Result<std::string> access_token();

// Percent-encoding of a form value (everything but letters, digits and
// "-._~").
std::string form_encode(std::string_view text);

}  // namespace tvx::online
