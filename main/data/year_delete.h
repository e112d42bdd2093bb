// KASOW's file work (no screen): the year's documents emptied out of a data
// folder while the companies, people, catalogues and settings stay.
//
// It takes the year whole, as a restore does: while another workstation has
// any table of the folder open it waits (or gives up) with nothing changed,
// and every table it changes is held exclusively before the first change,
// all of them or none (a busy one lets the others go for the wait), so a
// workstation opening the year meanwhile never waits on a half-held year.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tvx::data {

enum YearDeleteError : int {
    kErrYearDeleteTable = 165,  // a table missing, damaged or held elsewhere
    kErrYearDeleteFile = 166,   // a stored document's file that stays
};

struct YearDeleteHooks {
    // Called while another workstation has a table of the year open; false
    // gives up.
    std::function<bool(const std::string& table)> wait;
};

// The tables in their treatment order: emptied, or their rows reset (month
// totals and pay cards of live rows, the counters of every company, the
// owners' shares, the owners' monthly data, the descriptions' amounts).
Status delete_year_tables(const std::filesystem::path& folder, const YearDeleteHooks& hooks = {});

// The month-1 share of an owner after the reset: the share in force at the
// year's end, that of the latest of months 12 down to 2 holding one, else
// month 1 as it is.  `shares` are UDZIAL1 ... UDZIAL12.
std::string share_carried_into_january(const std::array<std::string, 12>& shares);

// The stored documents' files ("XML" of the folder); a file that cannot be
// deleted is named in the error, the others are deleted all the same.
Status delete_stored_files(const std::filesystem::path& folder);

}  // namespace tvx::data
