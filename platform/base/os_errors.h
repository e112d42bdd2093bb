// The system's error numbers as a user reads them: one Polish text for each
// kind a user can act on, with what to do.  The system's own English text is
// for the error log only.
#pragma once

#include <string>
#include <system_error>

namespace tvx {

// "brak miejsca na dysku (zwolnij miejsce na dysku i spróbuj ponownie)".
std::string os_error_text(int err);
// The same of a std::filesystem error (the system's number where it carries one).
std::string os_error_text(const std::error_code& ec);

}  // namespace tvx
