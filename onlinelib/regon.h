// The company-register lookup (uslRegonNip) through the maker's gateway on
// the client server, and the search of a running program by its file name
// (kvrZnajdzPokazProces).
#pragma once

#include "base/result.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tvx::online {

// 0 answered (the answer is the last-response text), 2 no access token,
// 3 empty text, 4 a NIP is invalid, 100 + the gateway's error code.  Kind 1:
// the text is a list of NIPs joined by ",".
Result<int32_t> regon_lookup(const std::string& text, int32_t kind);

// 1 when a process runs whose program's file name is `name` (letter case
// aside); its window is then brought to the front on an X11 desktop.
int32_t find_and_show_process(std::string_view name);

}  // namespace tvx::online
