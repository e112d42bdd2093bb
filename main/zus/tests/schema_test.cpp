// The XML DRA and RCA of every variant checked offline against the KEDU
// schema the project keeps, through the schemas' catalog.
#include "jpk/tests/schema_validation.h"
#include "zus/tests/scenario.h"

namespace tvx::zus::testing {
namespace {

TEST(KeduSchema, XmlDraAndRcaAreValid) {
    const std::string schema = "ZUS_KEDU/" + std::string(kKeduSchemaFile);
    if (!std::filesystem::exists(jpk::testing::kXsd / schema)) GTEST_SKIP() << "missing " << schema;
    for (bool partnership : {false, true}) {
        Company c;
        fill_scenario(c, partnership);
        const Data d = c.data(3);
        const Options o{Version::Kedu54, ymd(2024, 4, 10), "24.00"};
        const std::pair<const char*, Result<Document>> docs[] = {
            {"DRA 1", ZUSDRA(d, 1, o)}, {"DRA 2", ZUSDRA(d, 2, o, 1)}, {"DRA 3", ZUSDRA(d, 3, o)},
            {"RCA 1", ZUSRCA(d, 1, o)}, {"RCA 2", ZUSRCA(d, 2, o)},
        };
        for (const auto& [what, doc] : docs) {
            ASSERT_TRUE(doc.ok()) << what << ": " << doc.error().message;
            const auto errors = jpk::testing::validate(doc->bytes, schema);
            EXPECT_TRUE(errors.empty()) << what << (partnership ? " (partnership)" : "") << "\n"
                                        << jpk::testing::joined(errors) << doc->bytes;
        }
    }
    // The check itself rejects a DRA without its required first section.
    Company c;
    fill_scenario(c);
    std::string dra = ZUSDRA(c.data(3), 1, {Version::Kedu54, ymd(2024, 4, 10), "24.00"})->bytes;
    const size_t first = dra.find("  <I>");
    dra.erase(first, dra.find("\r\n", first) + 2 - first);
    EXPECT_FALSE(jpk::testing::validate(dra, schema).empty());
}

}  // namespace
}  // namespace tvx::zus::testing
