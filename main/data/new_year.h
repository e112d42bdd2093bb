// The new year's copy of a data folder (ZAMROK's file work, no screen): the
// year's files into the subfolder "OLD" + year, then the folder's tax year
// one on.
//
// The copy is made in a temporary folder and renamed to "OLD" + year only
// when whole; an existing "OLD" + year is never written over; the report
// buffers of running programs ("_??????_" tables) stay out.  The year is
// taken whole: every table of the folder is held exclusively from before
// the copy until the folder's year has moved on, so it waits (or is given
// up) while another workstation has the year open, and a workstation that
// opens the year afterwards finds the new year in "param.mem" (the postings
// check it, folder_year).  A failure names the file, leaves no partial copy
// and keeps the year.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/vars.h"

namespace tvx::data {

enum NewYearError : int {
    kErrOldYearExists = 160,  // "Folder OLD2024 już istnieje"
    kErrNewYearCopy = 161,    // "Nie udało się skopiować pliku ...: ..."
    kErrNewYearLock = 162,    // a table could not be held
};

struct NewYearHooks {
    // Called while another workstation has a table of the year open; false
    // gives up.
    std::function<bool(const std::string& table)> wait;
    // The copy of one file (a test fails it); by default a byte copy.
    std::function<Status(const std::filesystem::path& from, const std::filesystem::path& to)> copy;
};

// True for the files of a running program's report buffer ("_??????_"
// tables), which belong to no year.
bool report_buffer(std::string_view name);
// True when the name is one the new year copies from the folder itself.
bool copied_to_old_year(std::string_view name);

// Copies `folder`'s year into `folder`/"OLD" + `old_year`; `then`, when
// given, runs after the copy while the year is still held (the year's move
// on), and its failure takes the copy away again.
Status copy_year(const std::filesystem::path& folder, std::string_view old_year, const NewYearHooks& hooks = {},
                 const std::function<Status()>& then = {});

// The tax year the folder's "param.mem" holds now (PARAM_ROK), nothing when
// the folder has none: what a workstation that stayed in a year compares
// its own year with before it posts.
std::optional<std::string> folder_year(const std::filesystem::path& folder);

// ZAMROK's file work: the copy, then PARAM_ROK one on and "param.mem"
// written with every "param_*" variable.  The new year, or the error.
Result<std::string> new_year(VarStore& store, const std::filesystem::path& folder, const NewYearHooks& hooks = {});

}  // namespace tvx::data
