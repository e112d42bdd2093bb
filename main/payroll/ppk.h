// TPPK, the employee capital plan (PPK) files handed to the plan's
// financial institution: the company and its participants loaded from the
// tables (with the month's contribution sums for the contribution files),
// the choice of persons, the XML text of each kind, its default file name
// and writing it whole.  No screen.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/result.h"
#include "base/value.h"

namespace tvx::dbf {
class Table;
}

namespace tvx::payroll {

// The kinds of file, numbered as the menus run them.
enum class PpkKind { Registration = 1, Contribution = 2, Correction = 3, Declarations = 4, Leaving = 5 };

// "REJESTRACJA UCZESTNIKA PPK", "SKŁADKA PPK", ...
std::string ppk_kind_title(PpkKind kind);

struct PpkCompany {
    int64_t id = 0;
    std::string nip;                                                // without hyphens
    std::string regon;                                              // nine digits from the third character of NR_REGON
    bool exp_id = false, exp_id_eppk = false, exp_id_pzif = false;  // PPKEIDKADR, PPKEIDEPPK, PPKEIDPZIF are "T"
};
// The company's part of the FIRMA row (field name -> value).
PpkCompany ppk_company(const Record& firma);

struct PpkPerson {
    bool wybrany = false;
    std::string id;  // PPKIDKADR trimmed, or the person number
    std::string imie, imie2, nazwisko, plec, pesel;
    Date data_urodzenia;
    std::string rodzaj_dowodu, numer_dowodu, kraj, kod_pocztowy, poczta, miejscowosc, ulica, nr_domu, nr_mieszkania;
    Decimal pracodawca_dod_proc;
    Date data_dek;
    bool rezygnacja = false, wznowienie = false, wznowienie4 = false, zmiana_pod = false, zmiana_dod = false;
    Decimal zmiana_pod_stawka, zmiana_dod_stawka;
    bool zwolnienie = false;
    Date data_zwolnienia;
    std::string id_eppk, id_pzif;
    // The contribution kinds: something of the month carried PPK.
    bool ppk = false;
    std::string okres;  // "YYYY-MM"
    Decimal wart_podst_pracownika, wart_dodat_pracownika, wart_podst_pracodawcy, wart_dodat_pracodawcy;

    bool any_declaration() const { return rezygnacja || wznowienie || wznowienie4 || zmiana_pod || zmiana_dod; }
};

struct TPPK {
    PpkCompany aFirma;
    std::vector<PpkPerson> aPracownicy;
    std::string cMiesiac;  // " 3" for the contribution kinds, "" otherwise

    // The live persons of the company in name order: PPK "T" for kinds 1 to
    // 4; for kind 5 PPK blank or "N" with a leaving date.  For kinds 2 and 3
    // the month's card with PPK "T" and every contract paid in the month add
    // their four PPK amounts.  `today` is the declarations' date.
    Status WczytajDane(dbf::Table& prac, dbf::Table& etaty, dbf::Table& umowy, std::string_view company, PpkKind kind,
                       int month, int year, const Date& today);
    // Choosing a person; in the leaving file the choice is the leaving.
    void wybierz(size_t person, bool chosen, PpkKind kind);
    bool any_chosen() const;
    // The whole document, each line ending in CR LF; `clock` gives GENERACJA.
    std::string XMLGeneruj(PpkKind kind, const Date& today, const DateTime& clock) const;
};

// "PPK_" + the symbol made file-name-safe + "_REJESTRACJA.xml",
// "_SKLADKA_2024_03.xml", "_KOREKTA_2024_03.xml", "_DEKLARACJE.xml" or
// "_ZWOLNIENIE.xml".
std::string ppk_file_name(std::string_view symbol, PpkKind kind, int month, int year);

// The document written under a temporary name and renamed; an error names
// the file.
Status ppk_write(const std::filesystem::path& file, std::string_view text);

// The columns of the choice list: "Tak"/"Nie"; the declarations set
// ("Rezygnacja Wznowienie ...").
std::string ppk_declarations_text(const PpkPerson& p);

}  // namespace tvx::payroll
