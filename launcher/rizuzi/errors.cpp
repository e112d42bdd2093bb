/*
 * Holds the Polish text of each error code and fills in its arguments. The error() helper calls
 * message() when an Error is made, so the finished text travels with the code and is not built
 * again where it is shown. Codes whose template is just "{0}" pass on a text that the caller has
 * already composed.
 */
#include "rizuzi/errors.h"

#include <array>
#include <utility>

namespace tvx::rizuzi {

namespace {

// Entries are found by code, so their order is free and need not follow the enum. The array size
// does matter: a new code needs its entry and a size one higher. One entry too many does not
// compile, while a size too large adds blank entries with code 0, which no Err has. A template may
// use its arguments in either order, as CopyRatio does.
constexpr std::array<std::pair<Err, std::string_view>, 32> kMessages{{
    {Err::SettingsRead, "Nie można odczytać pliku ustawień {0}."},
    {Err::SettingsWrite, "Nie można zapisać pliku ustawień {0}."},
    {Err::ProgMissing, "Nie znaleziono programu prog dla folderu {0}."},
    {Err::StartFailed, "Nie można uruchomić programu {0}: {1}"},
    {Err::MarkerWrite, "Nie można utworzyć pliku {0}."},
    {Err::ArchiveFailed, "Kopia danych nie została wykonana (błąd 7-Zip):\n{0}"},
    {Err::ArchiveMissing, "Kopia danych nie została odtworzona: brak pliku kopia.arc w folderze {0}."},
    {Err::ExtractFailed, "Kopia danych nie została odtworzona (błąd 7-Zip), dane pozostały bez zmian:\n{0}"},
    {Err::RestoreIncomplete, "Kopia danych nie została odtworzona, dane pozostały bez zmian:\n{0}"},
    {Err::TaskMissing, "Brak pliku {0} w folderze {1}; zadanie nie zostało wykonane."},
    {Err::TaskFailed, "Zadanie {0} zakończyło się kodem błędu {1}."},
    {Err::JobNotFinished, "Program nie dokończył zadania \"{0}\"; zadanie nie zostanie powtórzone."},
    {Err::InstallFailed, "Nie można uruchomić aktualizacji instart.bat: {0}"},
    {Err::UpdateUnfinished, "Dokończenie przerwanej aktualizacji programu: {0}"},
    {Err::UnsafeCopy,
     "Kopia danych nie została odtworzona, dane pozostały bez zmian: kopia zawiera ścieżkę spoza folderu danych "
     "({0})."},
    {Err::TablesInUse, "Dane nie zostały zmienione, bo zbiory są używane na innym stanowisku: {0}"},
    {Err::LinkInCopy,
     "Kopia danych nie została odtworzona, dane pozostały bez zmian: kopia zawiera dowiązanie twarde ({0})."},
    {Err::SymlinkInCopy,
     "Kopia danych nie została odtworzona, dane pozostały bez zmian: kopia zawiera dowiązanie symboliczne ({0})."},
    {Err::SpecialInCopy,
     "Kopia danych nie została odtworzona, dane pozostały bez zmian: kopia zawiera plik urządzenia, kolejkę lub "
     "gniazdo zamiast zwykłego pliku ({0})."},
    {Err::CopyTooLarge,
     "Kopia danych nie została odtworzona, dane pozostały bez zmian: po rozpakowaniu zajęłaby {0}, a na dysku "
     "folderu danych jest wolne {1}."},
    {Err::CopyRatio,
     "Kopia danych nie została odtworzona, dane pozostały bez zmian: kopia o wielkości {1} rozpakowałaby się do "
     "{0}, czego żadna kopia danych nie robi (kopia uszkodzona lub podrobiona)."},
    {Err::RestoreInterrupted, "Odtwarzanie danych przerwane ({0})."},
    {Err::RestoreUndone,
     "Kopia danych nie została odtworzona, dane pozostały bez zmian: odtwarzanie zostało przerwane (zamknięcie "
     "okna, zatrzymanie programu lub wyłączenie komputera), więc przywrócono dane sprzed odtwarzania."},
    {Err::RestoreFinished, "Przerwane odtwarzanie danych zostało dokończone: dane są danymi kopii."},
    {Err::RestoreRunning,
     "Trwa odtwarzanie kopii danych folderu {0} (na tym lub innym stanowisku); proszę uruchomić program po jego "
     "zakończeniu."},
    {Err::RestoreStuck,
     "Przerwanego odtwarzania danych nie udało się cofnąć, dane w folderze są niepełne; program nie zostanie "
     "uruchomiony: {0}"},
    {Err::InstartRefused,
     "Plik instart.bat nie został wykonany, bo nie jest aktualizacją przygotowaną przez program: {0}"},
    {Err::TerminalFailed, "Nie można otworzyć okna terminala {0}."},
    {Err::ProgEnded, "Program {0} zakończył pracę nieoczekiwanie ({1})."},
    {Err::BackupFailed, "{0}"},
    {Err::RestoreFailed, "{0}"},
    {Err::FileSystem, "{0}"},
}};

}  // namespace

// Builds the text in one pass, and inserted arguments are not scanned again, so a path that
// contains "{1}" comes out unchanged. TaskMissing with "a.bat" and "/srv/dane" gives "Brak pliku
// a.bat w folderze /srv/dane; zadanie nie zostało wykonane." An argument left out is empty, and
// its placeholder simply disappears.
std::string message(Err code, std::string_view a0, std::string_view a1) {
    // Used for a code without an entry: the first argument alone becomes the message.
    std::string_view tmpl = "{0}";
    for (const auto& [c, text] : kMessages)
        if (c == code) tmpl = text;
    std::string out;
    for (size_t i = 0; i < tmpl.size(); ++i) {
        // The length is tested before the two characters after the brace are read. Anything but
        // "{0}" or "{1}" is copied as it stands.
        if (tmpl[i] == '{' && i + 2 < tmpl.size() && tmpl[i + 2] == '}' && (tmpl[i + 1] == '0' || tmpl[i + 1] == '1')) {
            out += tmpl[i + 1] == '0' ? a0 : a1;
            // Skips the digit; together with the loop's own step this passes the closing brace.
            i += 2;
        } else {
            out += tmpl[i];
        }
    }
    return out;
}

}  // namespace tvx::rizuzi
