// A ZIP archive of one deflated entry, the packing the SAF-T upload asks for.
#pragma once

#include "base/result.h"

#include <ctime>
#include <string>
#include <string_view>

namespace tvx::online {

// The archive's bytes; `modified` becomes the entry's DOS date and time
// (local time).  Entries of 4 GB or more are refused.
Result<std::string> zip_single_entry(std::string_view entry_name, std::string_view data, std::time_t modified);

}  // namespace tvx::online
