// Storing a generated document, with its dialogs: the computing screens ask
// the purpose of a document (EDEKCZYKOREKTA, EDEKRODZAJKOREKTY and the
// justification of a correction, EDEKORDZUTRESCPOBIERZ), call the form's
// writer and hand its text to EDEKZAPISZXML, which verifies it and puts it
// into the document store or, in external mode, into a plain file for an
// outside sending program, as the e-declaration settings say.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/value.h"
#include "base/vars.h"

namespace tvx {
class StagedFile;
}
namespace tvx::xsdcheck {
class CheckBesideWriter;
}

namespace tvx::edecl::ui {

// The working values of the e-declaration road (program-wide).
inline const LogVar CZY_EDEKLARACJA{"CZY_EDEKLARACJA"};
inline const LogVar ROB_EDEKLARACJA{"ROB_EDEKLARACJA"};
inline const LogVar WYS_EDEKLARACJA{"WYS_EDEKLARACJA"};
inline const TextVar EDEKLARACJA_PLIK{"EDEKLARACJA_PLIK"};
// Start: CZY true, ROB false, WYS true exactly when PARAM_EDPW is "T", PLIK "".
void EDEKINICJUJ();
// End: all false, PLIK "".
void EDEKKONCZ();

// "Deklaracja czy korekta? (D/K): ": 1 declaration, 2 correction, 0 Esc.
int EDEKCZYKOREKTA(int row = 10, int col = 22);
// The kind of a correction, 1 or 2; 0 Esc.
int EDEKRODZAJKOREKTY(int row = 10, int col = 22);
// The justification of a correction edited in a box, starting from the text
// stored for the key; a text that is not blank is stored again.  Nothing
// when the user abandoned it (callers then store nothing).
std::optional<std::string> EDEKORDZUTRESCPOBIERZ(std::string_view symbol, int64_t first = 0, int64_t second = 0);

// The third choice of the verification's failure dialog: the default one
// "Zapisz plik mimo błędu", another name, or none ("").
inline constexpr std::string_view kSaveDespiteError = "Zapisz plik mimo błędu";
enum class Content { Text, File };
// The schema check of a SAF-T file of `code` made while its writer writes
// it, so that its answer is ready about when the file is: handed to
// EDEKZAPISZXML, which takes that answer instead of checking the file
// again, or drops it when the user wants the file unchecked.  Nothing when
// the settings never have such a file checked, or no online library is
// there to check it.
std::unique_ptr<xsdcheck::CheckBesideWriter> early_check(std::string_view code);

// EDEKWERYFIKUJ: 0 valid, 1 Esc, 2 "Przerwij", 4 the third choice; with
// `early`, its answer stands for the check of the file.
int EDEKWERYFIKUJ(std::string_view content, std::string_view code, Content kind = Content::Text,
                  std::string_view option = kSaveDespiteError, bool show_success = true,
                  xsdcheck::CheckBesideWriter* early = nullptr);

// EDEKZAPISZWEWN: verified and stored; then the offer to open the list.
bool EDEKZAPISZWEWN(std::string_view xml, std::string_view code, bool correction = false, int month = 0,
                    int person = 0);
// EDEKZAPISZXML: the store or an external file by the settings; `file_name`
// (without extension) is used in external mode only; `send` is not used.
bool EDEKZAPISZXML(std::string_view xml, std::string_view file_name, bool send, std::string_view code,
                   bool correction = false, int month = 0, int person = 0);
// The same for a document its writer put into a staged file (a large SAF-T
// file), checked where it lies (or by `early`, made while it was written)
// and moved into place.
bool EDEKZAPISZWEWN(StagedFile& xml, std::string_view code, bool correction = false, int month = 0, int person = 0,
                    xsdcheck::CheckBesideWriter* early = nullptr);
bool EDEKZAPISZXML(StagedFile& xml, std::string_view file_name, bool send, std::string_view code,
                   bool correction = false, int month = 0, int person = 0,
                   xsdcheck::CheckBesideWriter* early = nullptr);

}  // namespace tvx::edecl::ui
