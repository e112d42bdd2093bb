// The program's report templates laid into a data folder: what is laid,
// what is kept, and a folder that has them all left untouched.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

#include "base/tests/testing.h"
#include "data/folder.h"

namespace tvx::data {
namespace {

namespace fs = std::filesystem;

// The files of a folder with their contents, by name.
std::map<std::string, std::string> contents(const fs::path& folder) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        out[e.path().filename().string()] = tvx::testing::file_bytes(e.path());
    return out;
}

TEST(ReportTemplates, OnlyTheMissingAndTheEmptyAreLaid) {
    tvx::testing::TempFolder program{"tvx-frf"};
    fs::create_directories(program / "frf");
    for (const char* name : {"ewid.frf", "fv.frf", "pit4r.frf"})
        std::ofstream(program / "frf" / name) << "<" << name << "/>";
    using Files = std::map<std::string, std::string>;
    struct Case {
        const char* name;
        const char* folder;  // the data folder's templates folder; nullptr none
        Files before, after;
    };
    const Case cases[] = {
        {"no folder",
         nullptr,
         {},
         {{"ewid.frf", "<ewid.frf/>"}, {"fv.frf", "<fv.frf/>"}, {"pit4r.frf", "<pit4r.frf/>"}}},
        {"one edited under other letters, one left empty",
         "FRF",
         {{"EWID.FRF", "<mine/>"}, {"fv.frf", ""}},
         {{"EWID.FRF", "<mine/>"}, {"fv.frf", "<fv.frf/>"}, {"pit4r.frf", "<pit4r.frf/>"}}},
        {"all there",
         "frf",
         {{"ewid.frf", "<a/>"}, {"Fv.frf", "<b/>"}, {"pit4r.frf", "<c/>"}, {"notatka.txt", ""}},
         {{"ewid.frf", "<a/>"}, {"Fv.frf", "<b/>"}, {"pit4r.frf", "<c/>"}, {"notatka.txt", ""}}},
    };
    // All of them at once, or one by one at their use.
    for (const bool one_by_one : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (one_by_one ? ", one by one" : ""));
            tvx::testing::TempFolder data{"tvx-data"};
            const fs::path target = data / (c.folder ? c.folder : "frf");
            if (c.folder) fs::create_directories(target);
            for (const auto& [name, text] : c.before) std::ofstream(target / name) << text;
            if (!one_by_one) {
                ASSERT_TRUE(lay_report_templates(program / "frf", data.path()).ok());
            } else {
                for (const char* name : {"ewid.frf", "fv.frf", "pit4r.frf", "brak.frf", "../fv.frf", ""})
                    ASSERT_TRUE(lay_report_template(program / "frf", data.path(), name).ok()) << name;
            }
            EXPECT_EQ(contents(target), c.after);
            EXPECT_EQ(std::distance(fs::directory_iterator(data.path()), fs::directory_iterator()), 1)
                << "one folder of templates";
        }
}

// A template laid out as a part of another brings that one with it, when
// the folder lacks it or holds it empty.
TEST(ReportTemplates, APartBringsTheTemplateItExtends) {
    tvx::testing::TempFolder program{"tvx-frf"};
    fs::create_directories(program / "frf");
    std::ofstream(program / "frf" / "czesc.frf") << "<report extends=\"calosc.frf\" part=\"1\"/>";
    std::ofstream(program / "frf" / "calosc.frf") << "<report/>";
    std::ofstream(program / "frf" / "obca.frf") << "<report extends=\"../calosc.frf\"/>";
    for (const char* there : {"", "calosc.frf"}) {
        SCOPED_TRACE(*there ? "the whole left empty" : "none there");
        tvx::testing::TempFolder data{"tvx-data"};
        fs::create_directories(data / "frf");
        if (*there) std::ofstream(data / "frf" / there).flush();
        ASSERT_TRUE(lay_report_template(program / "frf", data.path(), "czesc.frf").ok());
        EXPECT_EQ(contents(data / "frf"),
                  (std::map<std::string, std::string>{{"calosc.frf", "<report/>"},
                                                      {"czesc.frf", "<report extends=\"calosc.frf\" part=\"1\"/>"}}));
        // A base named outside the folder is nobody's to lay.
        ASSERT_TRUE(lay_report_template(program / "frf", data.path(), "obca.frf").ok());
        EXPECT_EQ(contents(data / "frf").size(), 3u);
    }
}

// The program's folder as an installer may leave it: a template that is a
// link is laid as the file it names; a folder, a name that is only the
// extension and another kind of file are no templates.
TEST(ReportTemplates, ALinkIsLaidAsItsTemplateOtherEntriesAreNot) {
    tvx::testing::TempFolder program{"tvx-frf"};
    const fs::path frf = program / "frf";
    fs::create_directories(frf / "stare.frf");
    std::ofstream(frf / "fv.frf") << "<fv/>";
    std::ofstream(frf / ".frf") << "<none/>";
    std::ofstream(frf / "notatka.txt") << "";
    fs::create_symlink(frf / "fv.frf", frf / "Kopia.FRF");
    tvx::testing::TempFolder data{"tvx-data"};
    ASSERT_TRUE(lay_report_templates(frf, data.path()).ok());
    EXPECT_EQ(contents(data / "frf"),
              (std::map<std::string, std::string>{{"Kopia.FRF", "<fv/>"}, {"fv.frf", "<fv/>"}}));
    EXPECT_FALSE(fs::is_symlink(data / "frf" / "Kopia.FRF")) << "the template itself, not the link";
}

}  // namespace
}  // namespace tvx::data
