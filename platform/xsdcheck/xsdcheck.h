// The schema check of a generated document.  The schema is found from the
// namespace the document's root declares; it and everything it imports are
// read only from the program's own copy of the official schemas (a folder
// "xsd"), through its XML catalog and the table of SAF-T namespaces.
// Nothing is downloaded, and no address or path the document itself names
// is ever opened.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/files.h"
#include "base/result.h"

namespace tvx::xsdcheck {

// Results of the check: 0 valid, 1 the check could not be made, 2 invalid;
// every failure carries its Polish text.
inline constexpr int32_t kVerifyNotChecked = 1;
inline constexpr int32_t kVerifyInvalid = 2;

// Where the first error stands: its element, and the row it belongs to
// (the root's child above it and its place among the children of that name).
struct SchemaFinding {
    std::string element;
    std::string row_element;
    int row = 0;
};

// Checks a document's bytes against its schema taken from `schemas`, as the
// parser reads them, without the document's tree (which a document with a
// DOCTYPE, or a schema that types ids, still gets).
// libxml2's process-wide hooks are replaced for this one call, under a
// lock, and put back as they were, so the host's own XML work sees no change.
Result<int32_t> verify_text(std::string_view bytes, const std::filesystem::path& schemas,
                            SchemaFinding* first = nullptr);
// The same for a file, read a part at a time: a file of any size is checked
// in little more memory than its schema takes.  "Brak pliku" when there is
// no such file.
Result<int32_t> verify_file(const std::filesystem::path& file, const std::filesystem::path& schemas,
                            SchemaFinding* first = nullptr);

// The check of a file while its writer is still writing it, on a thread of
// its own: it reads what is in the file so far and waits for the rest, so
// that the answer is ready about when the file is.  The writer tells how far
// the file is written (`written`, bytes that are in the file, not in a
// buffer of its own) and that it is whole (`finish`) or given up
// (`abandon`).  `result` waits for the answer (the verify_file one); a check
// nobody asks for is stopped at its next read when the object goes.
class CheckAsWritten {
public:
    // Starts the check of `file`, which its writer has made.
    static std::unique_ptr<CheckAsWritten> start(const std::filesystem::path& file,
                                                 const std::filesystem::path& schemas);
    ~CheckAsWritten();
    CheckAsWritten(const CheckAsWritten&) = delete;
    CheckAsWritten& operator=(const CheckAsWritten&) = delete;

    void written(uint64_t bytes);
    void finish();
    void abandon();
    Result<int32_t> result(SchemaFinding* first = nullptr);

    struct Progress;

private:
    CheckAsWritten() = default;
    std::shared_ptr<Progress> m_progress;
    std::thread m_thread;
    std::optional<Result<int32_t>> m_result;
    SchemaFinding m_first;
};

// The check as written, for a writer that tells a FileFollower of its file
// (a SAF-T writer): started when the writer has made the file.
class CheckBesideWriter final : public FileFollower {
public:
    explicit CheckBesideWriter(std::filesystem::path schemas) : m_schemas(std::move(schemas)) {}
    void started(const std::filesystem::path& file) override { m_check = CheckAsWritten::start(file, m_schemas); }
    void written(uint64_t bytes) override {
        if (m_check) m_check->written(bytes);
    }
    void ended(bool whole) override;
    // CheckAsWritten::result; not checked when no file was ever made.
    Result<int32_t> result(SchemaFinding* first = nullptr);
    // Not wanted after all: the check stops at its next read.
    void drop() { m_check.reset(); }

private:
    std::filesystem::path m_schemas;
    std::unique_ptr<CheckAsWritten> m_check;
};

// The same against a named schema of the folder (`schema_file` relative to
// it), for documents whose namespace names no schema file of its own.
Result<int32_t> verify_text_against(std::string_view bytes, const std::filesystem::path& schemas,
                                    std::string_view schema_file, SchemaFinding* first = nullptr);

}  // namespace tvx::xsdcheck
