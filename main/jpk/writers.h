// The SAF-T (JPK) writers: each turns one JPK data hash (the keyed record a
// collector fills, keyed by the schema's element names) into the complete
// XML text of one document, which the caller hands to the document store.
// Pure functions without I/O; the form facts (codes, variant, namespaces)
// come from one table, saft_kinds().
#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/date.h"
#include "base/files.h"
#include "base/packed_record.h"
#include "base/result.h"
#include "base/value.h"

namespace tvx::jpk {

// Error codes of the SAF-T room (Error::code); the messages are Polish.
enum JpkErrorCode : int {
    kErrJpkTables = 1801,    // a register or company table could not be opened or read
    kErrJpkCompany = 1802,   // the company data are incomplete (record, tax office, owner)
    kErrJpkData = 1803,      // a value the document needs is missing or not one
    kErrJpkCounter = 1804,   // the next submission number could not be stored
    kErrJpkNoSchema = 1805,  // the kind's schema is not at hand: no file of it can pass its check
};

// The facts of one SAF-T document variant the program writes.
struct SaftKind {
    std::string_view code;            // declaration type code of the store ("JPKV7M-2")
    std::string_view system_code;     // kodSystemowy ("JPK_V7M (2)")
    std::string_view schema_version;  // wersjaSchemy ("1-0E")
    std::string_view form_code;       // the content of KodFormularza ("JPK_VAT")
    int variant = 0;                  // WariantFormularza
    std::string_view ns;              // the default namespace, from the published schema
    std::string_view etd;             // the shared definition types of the variant's edition
    std::string_view kck;             // country codes ("" when the variant does not bind them)
    bool binds_xsi = false;           // xmlns:xsi at the root
    bool binds_tns = false;           // xmlns:tns bound to the default namespace
    bool purpose_one_only = false;    // the schema allows CelZlozenia 1 only
    std::string_view schema_file;     // below the official schemas' folder; "" when none is at hand
};
std::span<const SaftKind> saft_kinds();
// The kind of a declaration type code (exact), nullptr for another code.
const SaftKind* saft_kind(std::string_view code);
// kErrJpkNoSchema, naming the kind and its version, when the kind has no
// schema at hand: asked before anything else, since no file of it would
// pass the check that keeps a file.
Status saft_schema_at_hand(const SaftKind& kind);

// "YYYY-MM-DD" of a year, a month and a day given as texts (the day is
// trimmed and read as a number), all zero-padded.
std::string JPKDATA(std::string_view year, std::string_view month, std::string_view day);
// "brak" for a text that is empty once trimmed, else STR2SXML of the trimmed text.
std::string JPKSTRND(std::string_view text);

// JPK_V7M (2) and JPK_V7K (2) with the VAT-7 (22) / VAT-7K (16) part.
Result<std::string> JPK_V7M_2(const Record& hash);
Result<std::string> JPK_V7K_2(const Record& hash);
// JPK_VAT (3) and JPK_VAT (2).
Result<std::string> JPK_VAT3(const Record& hash);
Result<std::string> JPK_VAT(const Record& hash);
// JPK_FA (4): refuses an invoice line without a rate mark, naming the invoice.
Result<std::string> JPK_FA4(const Record& hash);
// JPK_PKPIR (2).
Result<std::string> JPK_PKPIR(const Record& hash);
// JPK_EWP (3).
Result<std::string> JPK_EWP_3(const Record& hash);

// The writer of a declaration type code, nullptr for another code.
using Writer = Result<std::string> (*)(const Record&);
Writer writer_of(std::string_view code);

// ---- writing as the text is made --------------------------------------------------

// Where a writer puts its text, a part at a time.
using TextOut = std::function<Status(std::string_view part)>;

// The rows of one list of a document kept elsewhere than in the hash (the
// packed rows of a large run), handed to the writer one at a time.
class PackedRows;
class RowSource {
public:
    virtual ~RowSource() = default;
    virtual size_t size() const = 0;
    // Each row in order; the first error ends the walk and is returned.
    virtual Status each(const std::function<Status(const Record& row)>& row) const = 0;
    // The rows as packed bytes, when the source keeps them so: a writer
    // may then read them where they lie instead of as records.
    virtual const PackedRows* packed() const { return nullptr; }
};
// Rows kept packed (a tenth of what the hash's lists take), each with the
// date the list is ordered by.  The rows' bytes stand one after another in
// large blocks, never moved: a year's rows cost no allocation each, and
// sorting them moves only their places.
class PackedRows : public RowSource {
public:
    void push(const Record& row, Date order = {});
    // A row packed already (PackedRecord::append_packed, PackedRecord::Appender).
    void push_packed(std::string_view bytes, Date order = {});
    // Ascending by their dates, rows of one date in the order they came.
    void sort();
    size_t size() const override { return m_at.size(); }
    Status each(const std::function<Status(const Record& row)>& row) const override;
    const PackedRows* packed() const override { return this; }
    // Each row's packed bytes in order (read with PackedRecord::Items).
    Status each_packed(const std::function<Status(std::string_view bytes)>& row) const;

private:
    struct Place {
        uint32_t block = 0, offset = 0, size = 0;
        int32_t order = 0;
    };
    std::vector<std::string> m_blocks;
    std::vector<Place> m_at;
};

// The lists taken from sources instead of the hash, by their keys ("sprzedaz").
using RowSources = std::vector<std::pair<std::string_view, const RowSource*>>;

// The document of the code as writer_of's writer makes it, byte for byte,
// put to `out` as it is made, so that no more than a part of it is ever
// held; kErrJpkData for a code without a writer.
Status write_document(std::string_view code, const Record& hash, const RowSources& rows, const TextOut& out);
// The same into a staged file of `folder`, finished and ready to be checked
// where it lies and moved into place; `follower`, when given, is told of the
// file as it grows (a check that reads it while it is written).
Result<StagedFile> write_document_file(std::string_view code, const Record& hash, const RowSources& rows,
                                       const std::filesystem::path& folder, FileFollower* follower = nullptr);

}  // namespace tvx::jpk
