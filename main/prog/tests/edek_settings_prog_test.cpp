// "E - Parametry eDeklaracji" in the real program: the digest and the schema
// checker saved there reach the online-services library at once, and again
// at the next start.
#include "prog_fixture.h"

namespace tvx::prog::testing {
namespace {

TEST_F(ProgTest, TheSavedDigestAndCheckerReachTheLibraryAtOnceAndAtTheNextStart) {
    const fs::path bin = use_program_copy();
    fs::copy_file(TVX_KVR_RECORDER_SO, bin / "libtalvorex.so", fs::copy_options::overwrite_existing);
    const fs::path record = root() / "kvrinicjuj.txt";
    setenv("TVX_KVR_RECORD", record.c_str(), 1);
    make_folder();
    // The library starts in the first idle moment (at the main menu here).
    // Parameters menu, its tenth item; the edit: the method as it is, the
    // checker "M", the SAF-T method and gateway as they are, SHA-256.
    const ProgRun first = run(std::string(kDismissPrintAlert) +
                              "keys ENTER\npause 200\nkeys HOME DOWN ENTER\n"
                              "keys HOME DOWN DOWN DOWN DOWN DOWN DOWN DOWN DOWN DOWN ENTER\ndump screen\n"
                              "keys 'M' ENTER 'm' ENTER ENTER '2' ENTER ENTER\ndump saved\n"
                              "keys ESC ESC ESC\nkeys ENTER\n");
    ASSERT_EQ(first.exit_code, 0) << first.err;
    EXPECT_TRUE(first.dump("screen").has(" Rodzaj SHA (1 - SHA1, 2 - SHA256):")) << first.dump("screen").text();
    const Dump& saved = first.dump("saved");
    EXPECT_EQ(saved.at(18, 78, 1), "M") << saved.text();
    EXPECT_EQ(saved.at(21, 78, 1), "2") << saved.text();
    write("start", "");
    const ProgRun second = run(std::string(kDismissPrintAlert) + "keys ENTER\npause 200\nkeys ESC ENTER\n");
    ASSERT_EQ(second.exit_code, 0) << second.err;
    unsetenv("TVX_KVR_RECORD");
    std::ifstream in(record);
    std::vector<std::string> calls;
    for (std::string line; std::getline(in, line);) calls.push_back(line);
    // Version, transport, digest, checker (1 for libxml2): the defaults at
    // the start, the saved ones right after the edit, and at the next start.
    EXPECT_EQ(calls, (std::vector<std::string>{"240000 1 1 1", "240000 1 2 0", "240000 1 2 0"}));
}

}  // namespace
}  // namespace tvx::prog::testing
