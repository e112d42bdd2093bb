// Salted one-way hashes for the passwords the settings and company rows
// keep (the start-up password, the company password): the stored text never
// holds the password itself.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace tvx::data {

// PBKDF2-HMAC-SHA256 with a fresh random salt, as printable ASCII text:
// "PBKDF2$<iterations>$<salt base64>$<hash base64>" (about 80 characters).
// An empty password is refused: an empty stored text means "no password".
Result<std::string> password_hash(std::string_view password);

// True when `stored` is a hash made by password_hash (and not, say, a
// password an older settings file kept in clear).
bool password_is_hash(std::string_view stored);

// True when `password` hashes, with the stored salt, to `stored`; the
// comparison takes the same time wherever the texts differ.  A stored text
// that is not a hash never matches.
bool password_matches(std::string_view password, std::string_view stored);

}  // namespace tvx::data
