// The document service's account as this installation keeps it: the
// program identifier of "saldeo.ini" (data folder, [Saldeo] ProgID), the
// user name and test flag of the user's file "ss_" + identifier + ".ini"
// ([Saldeo] User, Test), and the API key in the user's secret store.
#pragma once

#include "base/result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::online {

struct DocumentServiceAccount {
    std::string program_id;
    std::string key;
    std::string user;
    bool test = false;
};

// What the data folder and the user's files hold; an API key an older
// installation left in the user's file ("Key") moves to the secret store.
DocumentServiceAccount read_document_service(const std::filesystem::path& data_folder);

// The program identifier of "saldeo.ini" in the data folder; when there is
// none, 8 upper-case hexadecimal digits of 4 random bytes are written there.
// The file is made exclusively, so two workstations starting at once keep
// one identifier.  Empty when the folder cannot be written.
std::string ensure_program_id(const std::filesystem::path& data_folder);

// Writes the user name and test flag to the user's file (its folder made
// when missing) and the key to the secret store.  Needs a program id.
Status save_document_service(const DocumentServiceAccount& account);

// --- the signed requests (salGet, salPost) ----------------------------------

// "yyyymmddhhnnsszzz" of the local time; a test may put its own clock in.
using RequestClock = std::function<std::string()>;
void set_request_clock(RequestClock clock);  // empty: the real clock
// The next request identifier: the clock and the 4-digit counter, which goes
// from 9999 back to 0000.  The counter starts at 0 when the library loads.
std::string next_request_id();
void reset_request_counter();  // for the tests

// Form-URL encoding of the signature and the query: a blank is "+";
// letters, digits, "*", "-", ".", "_" stay; every other byte is "%XX".
std::string form_url_encode(std::string_view text);

// The items of a signed request in the order they are sent: the parameters
// ("name=value" joined by "&"), req_id, username and, with data, command,
// sorted without regard to letter case; req_sig (MD5 of the encoded joined
// items and the key) last.
std::vector<std::string> signed_items(std::string_view parameters, const std::string& user, const std::string& key,
                                      const std::string& request_id, const std::optional<std::string>& command);

// salGet (no data) and salPost: the HTTP status, -2 without a key or user,
// an Error (-1) on a failure; the answer (inflated when it came as gzip) is
// the last-response text.
Result<int32_t> document_service_request(std::string_view action, std::string_view parameters,
                                         const std::optional<std::string_view>& data);

}  // namespace tvx::online
