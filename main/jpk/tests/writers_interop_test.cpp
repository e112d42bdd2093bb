// Every SAF-T writer's document validated against its official schema,
// offline through the catalog.  A kind whose schema is not at hand is
// skipped naming the missing file, so adding the file turns the check on.
#include <gtest/gtest.h>

#include "jpk/writers.h"
#include "sample_hashes.h"
#include "schema_validation.h"

namespace tvx::jpk::testing {
namespace {

// Runs each sample record through the writer its code names and checks the resulting text with
// validate() against the schema file that saft_kind() gives for the same code. The code is
// therefore the one link between sample, writer and schema. A writer that returns an error stops
// the test at once, while schema errors are reported and the loop goes on to the next sample.
struct Sample {
    const char* name;
    const char* code;
    Record hash;
};

TEST(WritersInterop, EachDocumentValidatesAgainstItsSchema) {
    const std::vector<Sample> samples = {
        {"JPK_V7M, a company, declaration and registers", "JPKV7M-2", v7_hash(true, true, true)},
        {"JPK_V7M, a natural person, registers only", "JPKV7M-2", v7_hash(false, false, true)},
        {"JPK_V7K, a natural person, declaration only", "JPKV7K-2", v7_hash(false, true, false, true)},
        {"JPK_V7K, a company, both parts", "JPKV7K-2", v7_hash(true, true, true, true)},
        {"JPK_VAT (3)", "JPKVAT-3", vat_hash()},
        {"JPK_VAT (2)", "JPKVAT-2", vat_hash()},
        {"JPK_FA (4)", "JPKFA-4", fa_hash()},
        {"JPK_PKPIR (2)", "JPKKPR-2", pkpir_hash()},
        {"JPK_EWP (3)", "JPKEWP-3", ewp_hash()},
    };
    std::vector<std::string> skipped;
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.name);
        const SaftKind* kind = saft_kind(s.code);
        ASSERT_NE(kind, nullptr);
        auto xml = writer_of(s.code)(s.hash);
        ASSERT_TRUE(xml.ok()) << xml.error().message;
        // Tested only after the writer has run, so a kind without a schema still has to produce
        // its document.
        if (kind->schema_file.empty() || !fs::exists(kXsd / std::string(kind->schema_file))) {
            skipped.push_back(std::string(s.code) + ": " +
                              (kind->schema_file.empty()
                                   ? std::string("no schema file of JPK_EWP (3) in ") + kXsd.string()
                                   : (kXsd / std::string(kind->schema_file)).string()));
            continue;
        }
        const auto errors = validate(*xml, std::string(kind->schema_file));
        EXPECT_TRUE(errors.empty()) << joined(errors) << *xml;
    }
    // Filled while schemas are compiled and documents checked, so it is read after the loop; one
    // refused import fails the test even if the documents themselves passed.
    EXPECT_TRUE(unresolved_urls().empty()) << ::testing::PrintToString(unresolved_urls());
    // Stands last because GTEST_SKIP leaves the test: inside the loop, one missing file would keep
    // the later samples from being checked.
    if (!skipped.empty()) GTEST_SKIP() << "not validated (schema missing): " << joined(skipped);
}

}  // namespace
}  // namespace tvx::jpk::testing
