// The new year's copy of a data folder (ZAMROK's file work, no screen): the
// year's files into the subfolder "OLD" + year, then the folder's tax year
// one on.
//
// The copy is made in a temporary folder and renamed to "OLD" + year only
// when whole; an existing "OLD" + year is never written over; the report
// buffers of running programs ("_??????_" tables) stay out.  While the
// files are read every table of the folder is held with its table lock, so
// other workstations go on reading but their writes wait: the copy never
// holds a half-posted document.  A failure names the file, leaves no
// partial copy and keeps the year.
#pragma once

#include <filesystem>
#include <functional>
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
    // Called while a table is held by another workstation; false gives up.
    std::function<bool(const std::string& table)> wait;
    // The copy of one file (a test fails it); by default a byte copy.
    std::function<Status(const std::filesystem::path& from, const std::filesystem::path& to)> copy;
};

// True when the name is one the new year copies from the folder itself.
bool copied_to_old_year(std::string_view name);

// Copies `folder`'s year into `folder`/"OLD" + `old_year`.
Status copy_year(const std::filesystem::path& folder, std::string_view old_year, const NewYearHooks& hooks = {});

// ZAMROK's file work: the copy, then PARAM_ROK one on and "param.mem"
// written with every "param_*" variable.  The new year, or the error.
Result<std::string> new_year(VarStore& store, const std::filesystem::path& folder, const NewYearHooks& hooks = {});

}  // namespace tvx::data
