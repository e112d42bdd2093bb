// Printer profiles of a workstation, kept in table DRUKARKA: which printer,
// which driver ("IBM", "EPS", "PCL" raw codes; "WIN" and "WN2" rendered
// pages), font, page geometry and page splitting.  Every workstation has at
// least one profile and exactly one default.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/decimal.h"
#include "base/result.h"
#include "base/value.h"
#include "base/vars.h"
#include "data/workstation.h"

namespace tvx::dbf {
class Table;
}

namespace tvx::print {

// The workstation's name (the program-wide CPUNKTLOGOWANIA).
using data::CPUNKTLOGOWANIA;

struct PrinterProfile {
    std::string nazwa;              // NAZWA C24
    bool domyslny = false;          // DOMYSLNY
    std::string drukarka;           // DRUKARKA C100: the printer (CUPS queue)
    std::string sterownik = "WIN";  // STEROWNIK C3
    std::string czcionka = "Courier New";
    int czcionrozm = 12;             // font size, points
    int lininastr = 0;               // lines per page (0: as many as fit)
    int lininacal = 6;               // lines per inch
    Decimal marginl{9}, marginp{9};  // margins in mm
    Decimal marging = Decimal::from_raw(127, 1), margind = Decimal::from_raw(127, 1);
    int szercal = 10;             // carriage width in inches, 10 or 15
    bool podzialstr = false;      // every page a print job of its own
    int cpi10z = 10, cpi10c = 1;  // 10 cpi: characters per inches
    int cpi12z = 12, cpi12c = 1;
    int cpi17z = 17, cpi17c = 1;
    Decimal lpi6l{6};  // 6 lpi: lines per inch used
    int lpi6z = 10;    //        and the font size with it
    Decimal lpi8l{8};
    int lpi8z = 8;

    uint32_t recno = 0;  // the row in DRUKARKA; 0 when not stored

    // The keyed record of the profile list ("nazwa", "drukarka", ... "lpi8z").
    Record to_record() const;
    static PrinterProfile from_record(const Record& r);
};

// The built-in values of a new profile; the printer is the system's default.
PrinterProfile builtin_profile();

// The profiles of this workstation, program-wide.
struct ProfileSet {
    std::vector<PrinterProfile> APROFILEDRUKAREK;
    int NDOMPROFILDRUKARKIIDX = 0;  // the default's position, from 1; 0 none
    int NWYBPROFILDRUKARKIIDX = 0;  // the profile chosen for printing in this run; 0 not yet
    // ADOMPROFILDRUKARKI: the default profile (built-in values when there is none).
    PrinterProfile ADOMPROFILDRUKARKI() const;
    // The default profile in the list; nullptr when there is none.
    const PrinterProfile* default_profile() const;
};
ProfileSet& profiles();

// The profile printing uses: the chosen one, else the default one, else
// the built-in values.
PrinterProfile profile_in_use();

// WCZYTAJPROFILEDRUKAREK: (re)loads this workstation's profiles from
// "drukarka.dbf" in `folder` (the current directory when empty).  A
// workstation seen for the first time gets the profile "Domyślny", built
// from "paramdrk.mem" when present, and marked default.  A table that cannot
// be opened leaves the list empty.
Status WCZYTAJPROFILEDRUKAREK(const std::filesystem::path& folder = {});
// The same over an open DRUKARKA table (shared or exclusive).
Status load_profiles(dbf::Table& table, std::string_view workstation, const std::filesystem::path& folder);

// The editor's changes to DRUKARKA.  Record numbers count from 1; each
// change locks what it writes and unlocks it after.
// The record numbers of this workstation's profiles, in table order.
Result<std::vector<uint32_t>> workstation_rows(dbf::Table& table, std::string_view workstation);
// Stores a profile: appended when its recno is 0 (a new profile is never
// the default), else written over its row.  Returns the row.
Result<uint32_t> save_profile(dbf::Table& table, const PrinterProfile& p, std::string_view workstation);
// Makes a row the workstation's only default: every default row of this
// workstation is cleared, then the row is set.  Other workstations' rows stay.
Status make_default(dbf::Table& table, std::string_view workstation, uint32_t recno);
// Marks the row deleted.
Status delete_profile(dbf::Table& table, uint32_t recno);

// The fields of a profile row; writing needs the row locked (or the table
// exclusive).
PrinterProfile read_profile(const dbf::Table& table);
Status write_profile(dbf::Table& table, const PrinterProfile& p, std::string_view workstation);

}  // namespace tvx::print
