#include "base/os_errors.h"

#include <cerrno>

namespace tvx {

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
    if (ec.category() == std::generic_category() || ec.category() == std::system_category())
        return os_error_text(ec.value());
    return ec.message();
}

}  // namespace tvx
