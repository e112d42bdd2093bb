// The system's error numbers as a user reads them: one Polish text for each
// kind a user can act on, with what to do.  The system's own English text is
// for the error log only.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace tvx {

// "brak miejsca na dysku (zwolnij miejsce na dysku i spróbuj ponownie)".
std::string os_error_text(int err);
// The same of a std::filesystem error (the system's number where it carries one).
std::string os_error_text(const std::error_code& ec);

// The error log's line of a failed call on `file`, in the system's own
// words; empty where there is no fault to keep (a file looked for and not
// there, one made already, a call to be tried again).
std::string system_error_line(std::string_view file, int err);
// Where the base file routines hand those lines: the program's error log,
// the one the table engine's go to.  Nowhere until the program sets it.
void set_system_error_log(std::function<void(const std::string& line)> log);
// os_error_text(err) for the user, the system's words of the failed call
// on `file` handed to the error log.
std::string os_error_logged(std::string_view file, int err);
// The same with the words handed to `log` (a room with an error log of its own).
std::string os_error_logged(std::string_view file, int err, const std::function<void(const std::string& line)>& log);

}  // namespace tvx
