// The engine's error messages, in one table: tests compare the codes of
// dbf.h, users read these texts.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

#include "base/result.h"
#include "dbf/dbf.h"

namespace tvx::dbf {

using Loc = std::source_location;

// errno of a failed system call, as text, with the file named.
Error io_error(std::string_view file, int err, Loc where = Loc::current());
Error corrupt(std::string_view file, std::string_view detail, Loc where = Loc::current());
Error busy(std::string_view file, Loc where = Loc::current());
Error no_field(std::string_view what, Loc where = Loc::current());
Error wrong_type(std::string_view field, Loc where = Loc::current());
Error not_open(std::string_view what, Loc where = Loc::current());
Error read_only(std::string_view file, Loc where = Loc::current());
Error exists(std::string_view file, Loc where = Loc::current());
Error limits(std::string_view what, Loc where = Loc::current());
Error not_locked(std::string_view file, uint32_t recno, Loc where = Loc::current());
// A posting whose write into the tables failed after the journal took it whole.
Error finished_later(const Error& why);

}  // namespace tvx::dbf
