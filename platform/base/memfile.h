// Memory-variable files (".mem"): the settings files of the data folder, in
// the dBASE layout so that files of an existing data folder read unchanged.
//
// Layout: a sequence of variables, then the byte 0x1A.  Each variable is a
// 32-byte header followed by its value:
//   0..10  name, upper case, at most 10 characters, NUL-padded
//   11     type with the high bit set: 0xC3 'C', 0xCE 'N', 0xC4 'D', 0xCC 'L'
//   12..15 zero
//   16     C: low byte of the value's length (text + closing NUL);
//          N: total width (integer places + decimals + 1 when decimals);
//          D: 1;  L: 1
//   17     C: high byte of the length;  N: decimals;  D, L: 0
//   18..31 zero
// Values: C the CP852 text and a NUL (at most 65535 bytes); N an 8-byte
// little-endian IEEE double; D a double holding the Julian day number (0 for
// the empty date); L one byte, 1 or 0.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "base/value.h"

namespace tvx {

using MemVar = std::pair<std::string, Value>;
using MemVars = std::vector<MemVar>;

// The bytes of a .mem file.  Only text, number, date and logical values can
// be stored; other values (nil, timestamps, lists, records) are left out, as
// the run time's SAVE leaves them out.  Names are upper-cased and cut to 10
// characters; texts longer than 65534 bytes in CP852 are cut.
std::string encode_mem(const MemVars& vars);
// Reads the bytes of a .mem file; a truncated or unknown entry is an error
// (nothing half-read is returned).  Numbers keep the decimals the file gives.
Result<MemVars> decode_mem(std::string_view bytes);

// File forms.  The name is matched whatever its letter case; writing goes to
// a temporary file renamed into place, replacing the existing file of any case.
Result<MemVars> read_mem_file(const std::filesystem::path& file);
Status write_mem_file(const std::filesystem::path& file, const MemVars& vars);

}  // namespace tvx
