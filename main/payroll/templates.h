// The contract, bill and payout-note templates of the data folder
// ("UMOW*.TXT", "RACH*.TXT", "WYPL*.TXT"): free text with placeholders, "@"
// or "#" followed by a name, "@" the value as stored (padded), "#" the value
// trimmed.  Filling is one pass over the text, so a value that holds "@" or
// "#" is printed as typed.  No screen.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/date.h"
#include "base/result.h"
#include "base/value.h"

namespace tvx::payroll {

struct Contract;

// The names in the order the placeholders are tried, each with its value
// as stored.
using Placeholders = std::vector<std::pair<std::string, std::string>>;

// The values of a contract, its person (the PRAC row's fields as stored)
// and the company (its FIRMA row: NAZWA, ULICA, NR_DOMU, NR_MIESZK, MIEJSC)
// on `today`.
Placeholders contract_placeholders(const Contract& c, const Record& person, const Record& company, const Date& today);
// The names of every placeholder, "@" and "#" each ("@DZISIAJ", "#DZISIAJ", ...).
std::vector<std::string> placeholder_names();

// The text with every placeholder replaced: at an "@" or "#" the first name
// of the list that follows it; the inserted value is never scanned again.
std::string fill_template(std::string_view text, const Placeholders& values);

// The template files of the folder whose name begins with `prefix` and
// ends in ".TXT" (letter case ignored), in alphabetical order.
std::vector<std::string> template_files(const std::filesystem::path& folder, std::string_view prefix);
// The path of a template named by the user: a plain file name of the data
// folder; a name with a folder part (or ".."), an empty one, or one that is
// not a ".txt" file is refused.
Result<std::filesystem::path> template_path(const std::filesystem::path& folder, std::string_view name);
// A template's text (CP852 on the disk) and its writing (CP852, under a
// temporary name and renamed into place).  A missing file reads as "".
Result<std::string> read_template(const std::filesystem::path& file);
Status write_template(const std::filesystem::path& file, std::string_view text);

}  // namespace tvx::payroll
