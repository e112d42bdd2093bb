/*
 * Turns system error numbers into Polish messages for the user and, separately, into a line for a
 * log. os_error_logged joins the two: it builds the line, passes it to the log if there is one,
 * and returns the message either way. The log is one program-wide function, empty until
 * set_system_error_log installs it.
 */
#include "base/os_errors.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace tvx {

namespace {
std::function<void(const std::string&)>& system_error_log() {
    static std::function<void(const std::string&)> log;
    return log;
}
}  // namespace

std::string os_error_text(int err) {
    switch (err) {
        case ENOSPC:
        case EDQUOT: return "brak miejsca na dysku (zwolnij miejsce na dysku i spróbuj ponownie)";
        case EROFS: return "folder jest tylko do odczytu (sprawdź uprawnienia do folderu danych)";
        case EACCES:
        case EPERM: return "brak uprawnień do pliku (sprawdź uprawnienia do folderu danych)";
        case EIO: return "błąd odczytu lub zapisu dysku (sprawdź dysk lub połączenie z folderem sieciowym)";
        case ENOENT: return "brak pliku lub folderu";
        case EEXIST: return "plik już istnieje";
        case EISDIR:
        case ENOTDIR: return "zła ścieżka (folder zamiast pliku lub plik zamiast folderu)";
        case ENAMETOOLONG: return "za długa nazwa pliku";
        case EMFILE:
        case ENFILE: return "za dużo otwartych plików";
        case EBUSY:
        case ETXTBSY:
        case EAGAIN: return "plik jest chwilowo zajęty (spróbuj ponownie)";
        case ENOMEM: return "brak pamięci";
        case EFBIG: return "plik przekroczył największy dozwolony rozmiar";
        default: return "błąd systemu nr " + std::to_string(err);
    }
}

std::string os_error_text(const std::error_code& ec) {
    // Just these two categories carry errno numbers here; the same value in another category means
    // something else, so its own message is used.
    if (ec.category() == std::generic_category() || ec.category() == std::system_category())
        return os_error_text(ec.value());
    return ec.message();
}

std::string system_error_line(std::string_view file, int err) {
    // An empty line tells os_error_logged to log nothing; the user's message is still returned, as
    // "brak pliku lub folderu" for ENOENT.
    if (err == ENOENT || err == EEXIST || err == EAGAIN || err == EINTR) return {};
    std::string line = "Błąd systemu przy pliku ";
    line += file;
    line += ": ";
    line += std::strerror(err);
    return line;
}

void set_system_error_log(std::function<void(const std::string& line)> log) { system_error_log() = std::move(log); }

std::string os_error_logged(std::string_view file, int err) { return os_error_logged(file, err, system_error_log()); }

// err is a copy, so a log that changes errno while writing does not alter the message returned.
std::string os_error_logged(std::string_view file, int err, const std::function<void(const std::string& line)>& log) {
    if (const std::string line = system_error_line(file, err); !line.empty() && log) log(line);
    return os_error_text(err);
}

}  // namespace tvx
