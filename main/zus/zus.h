// main/zus: the social-insurance transfer files (KEDU) for the payer
// program "Płatnik": the monthly DRA, RCA and RZA documents and the
// registration documents ZUA, ZCZA, ZCNA, ZPA and ZFA, in version 1.3
// (fixed-width lines, ISO 8859-2) or KEDU 5.4 (UTF-8 XML of the published
// schema).  No screen: a document model in, the file's name and bytes out;
// the dialogs live in ui/.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tvx::zus {

// PARAZ_WER: 1 KEDU 1.3, 2 KEDU 5.4.
enum class Version { Kedu13 = 1, Kedu54 = 2 };

// KEDU 5.4 is written to the published schema the program carries
// (onlinelib/xsd/ZUS_KEDU); its namespace and file name live here only.
inline constexpr std::string_view kKeduNamespace = "http://www.zus.pl/2021/KEDU_5_4";
inline constexpr std::string_view kKeduSchemaFile = "kedu_5_4.xsd";
inline constexpr std::string_view kKeduSchemaPath = "ZUS_KEDU/kedu_5_4.xsd";

enum class Form { ZUA, ZCZA, ZCNA, ZPA, ZFA, RNA, RCA, DRA, RZA };
// "ZUA" ... "RZA".
std::string_view form_name(Form f);
// The form code of the file name: "1" ZUA ... "9" DRA, "A" RZA.
char form_code(Form f);

// The subject of a document, position 6 of the file name.
enum class Subject : char { Owner = 'W', Employee = 'P', Company = 'F', Family = 'R' };

// The 8.3 name: last digit of the year, the month as one digit ("A" to "C"
// for 10 to 12, "0" for a registration document), the company number and
// the subject number in two base-35 digits each, the form code, the
// subject; ".xml" for a KEDU 5.4 DRA or RCA, ".kdu" otherwise.  kErrBase35 when
// a number is above 1224.
Result<std::string> kedu_file_name(int year, int month, int company, Form form, Subject subject, int subject_number,
                                   Version version);

// The export folder as PARAZ_CEL holds it ("./" when blank), ending in "/".
std::string export_folder(std::string_view paraz_cel);
// True when the folder exists and is a directory.
bool export_folder_ok(const std::filesystem::path& folder);
// The document written whole into the folder under its name (a temporary
// name renamed into place), replacing a file of that name.
Status write_document(const std::filesystem::path& folder, std::string_view name, std::string_view bytes);
// A KEDU 5.4 document checked against the schema in `schemas` (the
// program's "xsd" folder) before its file is kept; a 1.3 document passes.
// The failure names the schema's first objection, in lines separated by ";".
Status check_document(std::string_view bytes, Version version, const std::filesystem::path& schemas);

}  // namespace tvx::zus
