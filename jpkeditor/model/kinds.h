// The SAF-T editor's model, without widgets: the kinds of document it
// opens, recognised by their form code, variant and system code, and the
// document read into the JPK data hash that the program's writers write.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/value.h"

namespace tvx::jpkeditor {

// One kind of document the editor opens (the editor's kind registry, in
// its order of registration).
struct EditorKind {
    std::string_view Kod;          // KodFormularza
    std::string_view Wariant;      // WariantFormularza
    std::string_view description;  // the "Nowy" menu's text
    std::string_view system_code;  // kodSystemowy
    std::string_view writer_code;  // the program's writer ("" when none: view and print only)
};
std::span<const EditorKind> editor_kinds();

// Error codes of the model (Error::code); the messages are Polish.
enum EditorError : int {
    kErrUnknownFormat = 1901,  // "Nieznany format pliku"
    kErrUnsupported = 1902,    // a SAF-T kind the editor does not edit, named
    kErrValue = 1903,          // a value that is not one, naming element, row and value
    kErrViewOnly = 1904,       // a kind without a writer cannot be saved
    kErrWrite = 1905,          // the file could not be written
};

// A document open in the editor: its kind and its JPK data hash.
struct EditorDocument {
    const EditorKind* kind = nullptr;
    Record hash;
    // The footer sums already computed, by list and column (sheet.h).
    mutable std::map<std::string, Decimal> sums;
};

// Opens a file: the kind from /JPK/Naglowek/KodFormularza (and its
// kodSystemowy) and WariantFormularza, matched by local names; then the
// header, the subject, the rows and the control values.  Without the form
// code or variant "Nieznany format pliku"; a kind the editor does not edit
// is named; an unreadable value refuses the file naming element, row and
// value.  The file is never changed.
Result<EditorDocument> open_document(const std::filesystem::path& file);
// The same for a text in memory.
Result<EditorDocument> read_document(std::string_view text);

// The document's text through the program's writer, its control sums
// recomputed from its rows; a kind without a writer is refused.
Result<std::string> document_text(const EditorDocument& document);
// Writes a text to a temporary name beside `file` and renames it into place.
Status save_text(const std::string& text, const std::filesystem::path& file);
// The document's text written so.
Status save_document(const EditorDocument& document, const std::filesystem::path& file);

// The question to ask before a text the schema rejects is written, naming
// the first error's row and element; nothing when the text is valid.
// `schemas` is the program's folder "xsd".
std::optional<std::string> schema_question(const std::string& text, const std::filesystem::path& schemas);

}  // namespace tvx::jpkeditor
