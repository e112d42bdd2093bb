// Every KEDU 5.4 document the program writes, checked offline against the
// published schema the program carries: by libxml2 through the schemas'
// catalog, by the program's own check that runs before a file is kept, and
// by xmllint.
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "jpk/tests/schema_validation.h"
#include "zus/errors.h"
#include "zus/tests/scenario.h"

namespace tvx::zus::testing {
namespace {

// Builds KEDU 5.4 documents from the shared scenario and checks both that good ones pass and that
// unsuitable ones are turned down. The first test puts each document through three independent
// validators, the second compares chosen fields with the scenario's rows, and the third covers
// refusals, including a document damaged on purpose. Each test fills its own company, so no data
// passes between them. The options come from this one function, which keeps the format version and
// the date fixed whatever day the tests run.
Options kedu54() { return {Version::Kedu54, ymd(2024, 4, 10), "24.00"}; }

namespace fs = std::filesystem;

// Joined to the schema directory for xmllint and handed as it is to the libxml2 check, so both
// validate against the same schema.
const std::string kSchema(kKeduSchemaPath);

// xmllint's verdict, offline through the catalog; "" when the file validates.
std::string xmllint(const std::string& xml) {
    // The process number keeps test processes running side by side from overwriting each other's
    // file. Calls within one process reuse the name, which works because each call removes the
    // file before it returns.
    const fs::path doc = fs::temp_directory_path() / ("kedu54_" + std::to_string(::getpid()) + ".xml");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before xmllint opens it. Binary mode keeps the document's CRLF bytes as they are.
    std::ofstream(doc, std::ios::binary) << xml;
    const fs::path xsd = jpk::testing::kXsd;
    // xmllint writes its verdict to standard error while popen reads standard output, hence the
    // 2>&1. The single quotes keep paths with spaces in one piece.
    const std::string command = "XML_CATALOG_FILES='" + (xsd / "catalog.xml").string() +
                                "' xmllint --noout --nonet --schema '" + (xsd / kSchema).string() + "' '" +
                                doc.string() + "' 2>&1";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
        pclose(p);
    }
    fs::remove(doc);
    // The whole output must equal the one success line, so a warning printed beside it also comes
    // back as text and fails the caller's comparison.
    return out == doc.string() + " validates\n" ? std::string() : out;
}

// Runs over both kinds of company because the last document depends on it: a partnership gets ZPA,
// any other company its own ZFA. That makes eleven documents a pass.
TEST(KeduSchema, EveryDocumentKindIsValid) {
    for (bool partnership : {false, true}) {
        Company c;
        fill_scenario(c, partnership);
        const Data march = c.data(3), registration = c.data(1);
        const Options o = kedu54();
        // Results are kept unopened, so a document that could not be built is reported below under
        // its own label.
        std::vector<std::pair<std::string, Result<Document>>> docs;
        docs.emplace_back("DRA 1", ZUSDRA(march, 1, o));
        docs.emplace_back("DRA 2", ZUSDRA(march, 2, o, 1));
        docs.emplace_back("DRA 3", ZUSDRA(march, 3, o));
        docs.emplace_back("RCA 1", ZUSRCA(march, 1, o));
        docs.emplace_back("RCA 2", ZUSRCA(march, 2, o));
        docs.emplace_back("ZUA owner", ZUSZUA(registration, 2, 1, o));
        docs.emplace_back("ZUA employee", ZUSZUA(registration, 1, 1, o));
        docs.emplace_back("ZCNA owner", ZUSZCNA(registration, 2, 1, o));
        docs.emplace_back("ZCNA employee", ZUSZCNA(registration, 1, 1, o));
        docs.emplace_back("ZFA owner", ZUSZFA(registration, 2, 1, o));
        if (partnership) docs.emplace_back("ZPA", ZUSZPA(registration, o));
        else docs.emplace_back("ZFA company", ZUSZFA(registration, 1, 0, o));
        for (const auto& [what, doc] : docs) {
            const std::string label = what + (partnership ? " (partnership)" : "");
            // Has to be an ASSERT: the lines below read the document through the result, which
            // holds none after an error.
            ASSERT_TRUE(doc.ok()) << label << ": " << doc.error().message;
            EXPECT_EQ(doc->bytes.find("<!DOCTYPE"), std::string::npos) << label;
            EXPECT_NE(doc->bytes.find("xmlns=\"http://www.zus.pl/2021/KEDU_5_4\""), std::string::npos) << label;
            EXPECT_EQ(jpk::testing::joined(jpk::testing::validate(doc->bytes, kSchema)), "") << label << "\n"
                                                                                             << doc->bytes;
            const Status own = check_document(doc->bytes, Version::Kedu54, jpk::testing::kXsd);
            EXPECT_TRUE(own.ok()) << label << ": " << (own.ok() ? "" : own.error().message);
            EXPECT_EQ(xmllint(doc->bytes), "") << label;
        }
    }
}

TEST(KeduSchema, WhatTheRegistrationDocumentsHoldIn54) {
    Company c;
    fill_scenario(c);
    const Data d = c.data(1);
    auto zua = ZUSZUA(d, 1, 1, kedu54());
    ASSERT_TRUE(zua.ok()) << zua.error().message;
    // The 5.4 registration documents keep the 1.3 file name.
    EXPECT_EQ(zua->name, "40021P01.kdu");
    const auto v = xml_values(zua->bytes);
    auto first_of = [&](const std::string& path) {
        const auto it = v.find(path);
        return it == v.end() ? std::string("<none>") : it->second;
    };
    EXPECT_EQ(first_of("KEDU/ZUSZUA/III/p1"), "90010112345");
    EXPECT_EQ(first_of("KEDU/ZUSZUA/III/p5"), "NOWAK");
    // Searched in the raw bytes because the layout counts too: two-space indents and CRLF. The
    // card's KOD_TYTU 011000 is split into 0110, 0 and 0.
    EXPECT_NE(zua->bytes.find("  <V>\r\n    <p1><p1>0110</p1><p2>0</p2><p3>0</p3></p1>\r\n  </V>"), std::string::npos)
        << zua->bytes;
    EXPECT_EQ(first_of("KEDU/ZUSZUA/VII/p2"), "07R") << "the card's health fund";
    EXPECT_EQ(first_of("KEDU/ZUSZUA/VI/p4"), "true");

    auto zfa = ZUSZFA(d, 1, 0, kedu54());
    ASSERT_TRUE(zfa.ok()) << zfa.error().message;
    const auto f = xml_values(zfa->bytes);
    auto in_zfa = [&](const std::string& path) {
        const auto it = f.find(path);
        return it == f.end() ? std::string("<none>") : it->second;
    };
    EXPECT_EQ(in_zfa("KEDU/ZUSZFA/IV/p5"), "1998-12-31") << "a foundation before 1999";
    // Sections VI and VII take their addresses from different rows, the company's and the owner's,
    // and the postcode loses its dash on the way.
    EXPECT_EQ(in_zfa("KEDU/ZUSZFA/VI/p1"), "00950") << "the company's seat";
    EXPECT_EQ(in_zfa("KEDU/ZUSZFA/VII/p2"), "ŁÓDŹ") << "the owner's home";

    Company p;
    fill_scenario(p, true);
    auto zpa = ZUSZPA(p.data(1), kedu54());
    ASSERT_TRUE(zpa.ok()) << zpa.error().message;
    const auto z = xml_values(zpa->bytes);
    EXPECT_EQ(z.find("KEDU/ZUSZPA/V/p2")->second, "WARSZAWA") << "the seat is section V of ZPA";
    // The account number keeps the spaces it was stored with.
    EXPECT_EQ(z.find("KEDU/ZUSZPA/IV/p1")->second, "12 1020 1234 0000 1111 2222 3333");
}

TEST(KeduSchema, WhatTheSchemaHasNoPlaceForIsRefused) {
    Company c;
    fill_scenario(c);
    // KEDU 5.4 knows neither RZA nor ZCZA.
    for (auto r : {ZUSRZA(c.data(3), 1, kedu54()), ZUSZCZA(c.data(1), 1, 1, kedu54())}) {
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().code, kErrRefused);
        EXPECT_NE(r.error().message.find("nie ma w KEDU 5.4 - wybierz format pliku 1.3"), std::string::npos);
    }
    // A person without a pay card has no insurance title, which 5.4 requires.
    auto untitled = ZUSZUA(c.data(1), 1, 3, kedu54());
    // This person does have three contracts with a KOD_TYTU, so the refusal also shows that a
    // contract's code does not stand in for the card's.
    ASSERT_FALSE(untitled.ok());
    EXPECT_NE(untitled.error().message.find("kod tytułu ubezpieczenia"), std::string::npos) << untitled.error().message;

    // The check itself: a DRA without its required first section is not kept.
    std::string dra = ZUSDRA(c.data(3), 1, kedu54())->bytes;
    // Cuts from the opening tag through the end of its line. With the tag at 100 and the CRLF at
    // 130, the length is 130 + 2 - 100 = 32 bytes, line end included.
    const size_t first = dra.find("  <I>");
    dra.erase(first, dra.find("\r\n", first) + 2 - first);
    // Confirms first that the cut really makes the document invalid, so that the refusal expected
    // next has a cause.
    EXPECT_FALSE(jpk::testing::validate(dra, kSchema).empty());
    const Status refused = check_document(dra, Version::Kedu54, jpk::testing::kXsd);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, kErrSchema);
    EXPECT_NE(refused.error().message.find("Plik nie został zapisany"), std::string::npos);
    // The same damaged bytes pass here, so it is the version argument that decides whether the
    // schema is applied.
    EXPECT_TRUE(check_document(dra, Version::Kedu13, jpk::testing::kXsd).ok()) << "1.3 has no schema";
}

}  // namespace
}  // namespace tvx::zus::testing
