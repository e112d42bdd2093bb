/*
 * Builds the engine's Error values: the builders join fixed Polish text with the caller's details
 * through one helper, pair it with a kErr code and pass on a source location, by default the
 * caller's own. An I/O failure also sends a line to the recovery report on the way. A broken
 * invariant takes another path: it returns no Error but ends the process.
 */
#include "dbf/errors.h"

#include <cstdio>
#include <cstdlib>

#include "base/os_errors.h"
#include "dbf/checks.h"
#include "dbf/journal.h"

namespace tvx::dbf {
namespace {
// The views are copied into the result before it returns, so temporaries such as
// std::to_string(recno) need to live only through the call.
std::string cat(std::initializer_list<std::string_view> parts) {
    std::string s;
    for (auto p : parts) s += p;
    return s;
}
}  // namespace

Error io_error(std::string_view file, int err, Loc where) {
    // The system's own words go to the engine's error log; what to do, to the user.
    const std::string told = os_error_logged(file, err, [](const std::string& line) { report_recovery(line); });
    return Error(kErrIo, cat({"Błąd operacji na pliku ", file, ": ", told}), where);
}
Error corrupt(std::string_view file, std::string_view detail, Loc where) {
    return Error(kErrCorrupt, cat({"Plik ", file, " jest uszkodzony lub ma nieznany format (", detail, ")"}), where);
}
Error busy(std::string_view file, Loc where) {
    return Error(kErrBusy, cat({"Zbiór ", file, " jest chwilowo niedostępny (używa go inny użytkownik)"}), where);
}
Error no_field(std::string_view what, Loc where) { return Error(kErrNoField, cat({"Nie ma pola ", what}), where); }
Error wrong_type(std::string_view field, Loc where) {
    return Error(kErrType, cat({"Wartość niewłaściwego typu dla pola ", field}), where);
}
Error not_open(std::string_view what, Loc where) {
    return Error(kErrNotOpen, cat({"Brak otwartego zbioru lub indeksu: ", what}), where);
}
Error read_only(std::string_view file, Loc where) {
    return Error(kErrReadOnly, cat({"Zbiór ", file, " jest otwarty tylko do odczytu"}), where);
}
Error exists(std::string_view file, Loc where) {
    return Error(kErrExists, cat({"Plik ", file, " już istnieje"}), where);
}
Error limits(std::string_view what, Loc where) { return Error(kErrLimits, cat({"Przekroczony limit: ", what}), where); }
Error not_locked(std::string_view file, uint32_t recno, Loc where) {
    return Error(kErrNotLocked, cat({"Zmiana niezablokowanego rekordu ", std::to_string(recno), " zbioru ", file}),
                 where);
}
void invariant_broken(int number, const char* what, const char* file, int line) {
    std::fprintf(stderr, "Silnik zbiorów: naruszony niezmiennik %d (%s) w %s:%d\n", number, what, file, line);
    // abort() need not flush stdio streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

// The old message stays in front and the location stays that of the first failure, but the
// original code is dropped: callers comparing codes see kErrFinishedLater.
Error finished_later(const Error& why) {
    return Error(kErrFinishedLater,
                 cat({why.message, ". Zmiany są zapisane w dzienniku i zostaną dopisane do zbiorów, ",
                      "gdy zapis znów będzie możliwy"}),
                 why.where);
}

}  // namespace tvx::dbf
