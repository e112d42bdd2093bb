/*
 * Feeds template XML through parsing, loading and layout, and checks the outcome or the Polish
 * error text. Malformed templates go to parse_template as strings. The tests of loading by path
 * write files into a TempDir, load them through Report, add rows if the template needs them, and
 * call prepare before reading pages. The last test instead loads the templates of the source tree,
 * without laying them out.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "test_support.h"

using namespace tvx;
using namespace tvx::report;
using namespace tvx::report::test;
namespace fs = std::filesystem;

namespace {

struct TempDir {
    fs::path path;
    TempDir() {
        // Needs a running test: current_test_info() is null outside one. The test's name keeps
        // tests apart in the shared temporary directory.
        path = fs::temp_directory_path() /
               ("tvx_report_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The seed can repeat between runs, so files left by an interrupted run are cleared before
        // the directory is made.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
    void write(const std::string& name, const std::string& text) const {
        fs::create_directories((path / name).parent_path());
        // The unnamed stream closes at the end of this statement, so the text is on disk before a
        // test loads it.
        std::ofstream(path / name) << text;
    }
};

}  // namespace

TEST(Template, ErrorsNameTheFileAndLine) {
    struct Case {
        const char* xml;
        const char* says;
    };
    const Case cases[] = {
        {"<report><page>", "wiersz 1"},
        {"<raport/>", "<report>"},
        {"<report/>", "nie ma żadnej strony"},
        {"<report>\n<page>\n<summary height=\"5\"><text x=\"0\" w=\"5\" h=\"5\" "
         "colour=\"red\"/></summary></page></report>",
         "wiersz 3: nieznany atrybut \"colour\""},
        {"<report><page><summary height=\"5\"><text w=\"5\" h=\"5\">[kwota +]</text></summary></page></report>",
         "Błąd składni wyrażenia"},
        {"<report><page><summary height=\"5\"><text w=\"5\" h=\"5\">[kwota</text></summary></page></report>",
         "brak \"]\""},
        {"<report><page><summary height=\"5\"><text w=\"5\" h=\"5\" "
         "format=\"money\">x</text></summary></page></report>",
         "Nieznany format"},
        {"<report><page><data dataset=\"p\"/></page></report>", "<row>"},
        {"<report><page size=\"A5\"/></report>", "A4 albo A3"},
        {"<report><page><data dataset=\"p\"><row height=\"1\"/><sum name=\"s\" value=\"a\"/><sum name=\"s\" "
         "value=\"b\"/></data></page></report>",
         "już zdefiniowana"},
        {"<report><page><page-footer height=\"300\"/></page></report>", "nie mieszczą się"},
        {"<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><report>&x;</report>", "nie ma żadnej strony"},
    };
    for (const auto& c : cases) {
        auto t = parse_template(c.xml, "zly.frf");
        // Stops the whole test if a template parses, since the checks below read the error.
        ASSERT_FALSE(t.ok()) << c.xml;
        EXPECT_EQ(t.error().code, kErrTemplate) << c.xml;
        EXPECT_NE(t.error().message.find("zly.frf"), std::string::npos) << t.error().message;
        EXPECT_NE(t.error().message.find(c.says), std::string::npos) << t.error().message;
        EXPECT_EQ(t.error().message.find("root:"), std::string::npos) << "no outside entity is read";
    }
}

TEST(Template, LoadsByPathWhateverTheLetterCase) {
    TempDir dir;
    dir.write("FRF/Rejz.FRF",
              "<report><page><summary height=\"5\"><text w=\"50\" h=\"5\">Zażółć gęślą "
              "jaźń</text></summary></page></report>");
    Report r;
    ASSERT_TRUE(r.load_from_file(dir.path / "frf" / "rejz.frf").ok());
    ASSERT_TRUE(r.prepare().ok());
    EXPECT_NE(r.document().pages[0].find_text("Zażółć gęślą jaźń"), nullptr);

    // The folder still matches despite its case; only the file is absent.
    auto missing = r.load_from_file(dir.path / "frf" / "brak.frf");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code, kErrNoTemplate);
    // rfind with position 0 tests for a prefix, so the message has to begin with this text.
    EXPECT_EQ(missing.error().message.rfind("Brak pliku wydruku: ", 0), 0u);
    // This path loaded above, so the failure comes from the constructor argument and not from a
    // missing file.
    EXPECT_FALSE(Report(true).load_from_file(dir.path / "frf" / "rejz.frf").ok());
}

TEST(Template, ExtendsPrintsOnePartOfAWideTemplate) {
    TempDir dir;
    dir.write("frf/szeroki.frf", R"(<report double-pass="true"><page parts="2" orientation="landscape">
        <data dataset="p"><row height="50">
          <text name="l" w="10" h="5" part="1" value="a"/><text name="r" w="10" h="5" part="2" value="a"/>
        </row></data>
        <page-footer height="5"><text name="s" w="30" h="5">[PAGE]/[PAGES]</text></page-footer>
      </page></report>)");
    dir.write("frf/lewa.frf", R"(<report extends="szeroki.frf" part="1"/>)");
    dir.write("frf/prawa.frf", R"(<report extends="SZEROKI.frf" part="2"/>)");
    // The path leads back to an existing file, so the load must fail over how extends is written,
    // not over a missing base.
    dir.write("frf/zla.frf", R"(<report extends="../frf/szeroki.frf" part="2"/>)");
    for (const char* name : {"lewa.frf", "prawa.frf"}) {
        Report r;
        ASSERT_TRUE(r.load_from_file(dir.path / "frf" / name).ok()) << name;
        // add_dataset runs again before each value, so the counts below also rely on a repeated
        // call keeping the earlier rows.
        for (int i = 0; i < 7; ++i)
            ASSERT_TRUE((r.add_dataset("p"), r.add_value("p:" + std::to_string(i) + ":a", Value("x"))).ok());
        ASSERT_TRUE(r.prepare().ok());
        // Three 50 mm rows take 150 mm and a fourth would need 200, so seven rows split 3, 3 and
        // 1. The assertion also guards the pages[1] accesses below.
        ASSERT_EQ(r.page_count(), 3) << name;  // 185 mm body: three rows a page
        const bool left = std::string(name) == "lewa.frf";
        EXPECT_EQ(r.document().pages[1].runs_of(left ? "l" : "r").size(), 3u);
        EXPECT_TRUE(r.document().pages[1].runs_of(left ? "r" : "l").empty());
        // The footer text has no part attribute, so it appears in both the left and the right
        // printout.
        EXPECT_EQ(text_of(r.document().pages[1], "s"), "2/3") << "7 rows: pages of three";
    }
    Report bad;
    auto st = bad.load_from_file(dir.path / "frf" / "zla.frf");
    ASSERT_FALSE(st.ok());
    EXPECT_NE(st.error().message.find("extends"), std::string::npos);
}

// Every expression is parsed whole when its template is read, so a shipped
// template with a fault anywhere in an expression fails here, not when a
// user prints it.
TEST(Template, EveryShippedTemplateLoads) {
    int loaded = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(TVX_SOURCE_DIR) / "frf")) {
        if (entry.path().extension() != ".frf") continue;
        auto t = load_template(entry.path());
        EXPECT_TRUE(t.ok()) << entry.path() << ": " << (t.ok() ? "" : t.error().message);
        ++loaded;
    }
    // Without this, a folder with no matching files would pass with nothing checked.
    EXPECT_GT(loaded, 0);
}
