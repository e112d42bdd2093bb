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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tvx::testing::TempFolder data{"tvx-data"};
        const fs::path target = data / (c.folder ? c.folder : "frf");
        if (c.folder) fs::create_directories(target);
        for (const auto& [name, text] : c.before) std::ofstream(target / name) << text;
        ASSERT_TRUE(lay_report_templates(program / "frf", data.path()).ok());
        EXPECT_EQ(contents(target), c.after);
        EXPECT_EQ(std::distance(fs::directory_iterator(data.path()), fs::directory_iterator()), 1)
            << "one folder of templates";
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
