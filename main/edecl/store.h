// The document store without a screen: one row of EDEKLAR per generated
// declaration or SAF-T file and, in the data folder's "XML", the files of
// the row ("000042.xml", ".xml.sig", ".xml.env.sig", ".upo.xml"); the
// correction justifications of TRESCKOR; the plain files of external mode.
//
// A file is written under a temporary name and renamed into place, so a
// reader never meets half a document.  A change of a stored row is one
// operation under that row's lock, committed at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tvx::dbf {
class Table;
}
namespace tvx {
class StagedFile;
}

namespace tvx::edecl {

enum StoreErrorCode : int {
    kErrStoreCancelled = 1501,  // the user gave up waiting for the table
    kErrStoreFolder = 1502,     // "XML" (or the external folder) cannot be made
    kErrStoreFile = 1503,       // a document's file cannot be written or removed
    kErrStoreName = 1504,       // a blank file name or one that names a folder
    kErrStoreRow = 1505,        // the row cannot be written
};

// The notice of a folder of external mode that cannot be made.
inline constexpr std::string_view kMsgNoFolder = "Nie udało się utworzyć katalogu. Sprawdź konfigurację eDeklaracji.";

// A SAF-T file: the first three characters of the code in upper case are "JPK".
bool is_saft(std::string_view code);
// The ad-hoc SAF-T kinds, signed for the on-request service: "JPKKPR...", "JPKEWP...".
bool EDEKCZYDORAZNIE(std::string_view code);

// The data folder's "XML" as it is spelled there ("XML" when missing).
std::filesystem::path documents_folder();
// EDEKNAZWAPLIKU: the file of the stored document `id` with the extension
// (".xml", ".xml.sig", ".xml.env.sig", ".upo.xml"), found whatever its case.
std::filesystem::path EDEKNAZWAPLIKU(uint32_t id, std::string_view extension = ".xml");

// What the new row of a stored document holds besides its text.
struct NewDocument {
    std::string code;         // declaration type code ("PIT4R-13", "JPKV7M-2")
    bool correction = false;  // KOREKTA
    int month = 0;            // 1-12 (a quarter for VIU-DO), 0 none
    int person = 0;           // employee ID, 0 none
};

// The store's own part of EDEKZAPISZWEWN after the document was verified:
// appends a row for the current company (a plain append, never a reused
// row), creates "XML" when missing and writes the text unchanged to the
// file of the new ID.  Returns the ID; when the file cannot be written the
// new row is marked deleted again and the error says why.
Result<uint32_t> store_document(std::string_view xml, const NewDocument& document);
// The same for a document written to a staged file (a large SAF-T file),
// which is moved into place rather than copied.
Result<uint32_t> store_document(StagedFile& xml, const NewDocument& document);

// External mode: writes `xml` to `folder`/`name`.xml, creating the folder
// first and replacing an existing file whole.  A blank name, or one with a
// folder in it, is refused.
Status save_external_declaration(const std::filesystem::path& folder, std::string_view name, std::string_view xml);
// PARAM_EDKA as a folder: trimmed, "\" as "/", relative to the data folder.
std::filesystem::path external_folder(std::string_view setting);

// ---- correction justifications (TRESCKOR) ------------------------------------

// The index key: the symbol padded to 16, both numbers as STR(n, 6).
std::string tresckor_key(std::string_view symbol, int64_t first, int64_t second);
// EDEKWCZYTAJTRESCKOR: the stored text, "" when there is none.
Result<std::string> EDEKWCZYTAJTRESCKOR(std::string_view symbol, int64_t first = 0, int64_t second = 0);
// EDEKZAPISZTRESCKOR: replaces the text of the key or adds a row for it.
Status EDEKZAPISZTRESCKOR(std::string_view symbol, int64_t first, int64_t second, std::string_view text);

// ---- changes of the current row of an open EDEKLAR ---------------------------
// Each locks the row (waiting with the program's notice), writes, commits
// and unlocks.

// Signed with a certificate or with authorisation data; `saft_test` marks a
// SAF-T file signed for the test service.
Status mark_signed(dbf::Table& edeklar, bool with_certificate, bool saft_test);
// A declaration the gateway accepted: WYSLANO now, SKROT, STATUS (a
// six-character number), STATOPIS and the gateway in TEST.
Status record_declaration_sent(dbf::Table& edeklar, std::string_view reference, int status,
                               std::string_view description, bool test_gateway);
// A SAF-T file whose upload finished: WYSLANO now, SKROT, "Dokument został wysłany".
Status record_saft_sent(dbf::Table& edeklar, std::string_view reference);
// The gateway's answer to a receipt request; `receipt` sets JEST_UPO.
Status record_answer(dbf::Table& edeklar, int status, std::string_view description, bool receipt);
// Removes the row; with `remove_files` first its ".xml" and ".xml.sig".
Status delete_document(dbf::Table& edeklar, bool remove_files);

// Why a fetched receipt is not the receipt of the row's document, "" when it
// is: its reference number must be the row's `reference`; where it carries
// them, its tax number (NIP1) must be the document's subject's and its form
// (KodFormularza's kodSystemowy, else the NazwaStrukturyLogicznej) the
// row's `code`.  A receipt that is no XML document, or has a DOCTYPE, is
// refused too.
std::string receipt_mismatch(const std::filesystem::path& receipt, const std::filesystem::path& document,
                             std::string_view reference, std::string_view code);

// The six-character right-aligned status a row keeps.
std::string status_text(int status);

}  // namespace tvx::edecl
