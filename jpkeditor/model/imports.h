// The rows a JPK_VAT document takes from elsewhere: another JPK_VAT file,
// a JPK_VAT CSV file and the DBF files of KS-Hurt 2000.  Each import is
// whole or nothing: a value that is not one, or a field the files lack,
// stops it naming file, line and column, and no row is kept.
#pragma once

#include <filesystem>
#include <functional>

#include "base/result.h"
#include "model/kinds.h"

namespace tvx::jpkeditor {

struct ImportChoice {
    std::filesystem::path source;  // a file, or the folder of KS-Hurt
    bool sales = true;
    bool purchases = true;
    bool update_sums = false;  // KS-Hurt: "Aktualizuj sumy kontrolne"
};

// "Import danych z innego pliku JPK VAT XML": the rows of a JPK_VAT (2) or
// (3) file appended; its header and control values are not taken.
Status import_xml(EditorDocument& document, const ImportChoice& choice);
// "Import danych z pliku JPK VAT CSV": UTF-8 (a byte-order mark allowed),
// ";" between the columns, quotes around a column that holds one, the first
// line naming the columns; dates "yyyy-mm-dd" or "dd.mm.yyyy".
Status import_csv(EditorDocument& document, const ImportChoice& choice);

// The progress of the KS-Hurt import: the file and the record of it.
using ImportProgress = std::function<void(int file, int files, int record, int records)>;
// "Import z programu KS-Hurt 2000": every "*.dbf" (any letter case)
// directly in the folder, read-only; `TYPD` "?S" a sale, "?Z" a purchase.
Status import_kshurt(EditorDocument& document, const ImportChoice& choice, const ImportProgress& progress = {});

// The text of the KS-Hurt tables: the Mazovia code page (its Polish letters,
// the other positions as in code page 437) into UTF-8, trimmed.
std::string mazovia_text(std::string_view bytes);

}  // namespace tvx::jpkeditor
