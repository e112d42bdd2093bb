// The system's error numbers as a user reads them: one Polish text for each
// kind a user can act on, with what to do.  The system's own English text is
// for the error log only.
#pragma once

#include <string>

namespace tvx {

// "brak miejsca na dysku (zwolnij miejsce na dysku i spróbuj ponownie)".
std::string os_error_text(int err);

}  // namespace tvx
