// The online library as the real program meets it: missing beside the
// program, and answering another interface version.
#include "prog_fixture.h"

namespace tvx::prog::testing {
namespace {

class ProgOnline : public ProgTest {
protected:
    // The copy of the program's folder; its library is changed by each test.
    void SetUp() override {
        ProgTest::SetUp();
        m_bin = use_program_copy();
    }
    fs::path library() const { return m_bin / "libtalvorex.so"; }

    fs::path m_bin;
};

// The update check of the "#" item, then the end: without the library its
// wrapper gives 5 and the check shows nothing; with it and no client server
// set, the list cannot be had now, the library goes on in the background
// and nothing is shown either.
const char* const kUpdateCheck = "keys '#' 'S'\ndump check\n";

TEST_F(ProgOnline, LibraryRenamedAwayGivesTheAlertAndTheProgramGoesOnToItsMenu) {
    make_folder();
    fs::rename(library(), m_bin / "libtalvorex.so.old");
    const ProgRun r = run(std::string("dump alert\nkeys ENTER\n") + kDismissPrintAlert +
                          "dump splash\nkeys ENTER\ndump menu\n" + kUpdateCheck + "keys ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Dump& alert = r.dump("alert");
    EXPECT_TRUE(alert.has("Nie znaleziono pliku \"talvorex.dll\".")) << alert.text();
    EXPECT_TRUE(alert.has("Program działa z ograniczoną funkcjonalnością.")) << alert.text();
    EXPECT_TRUE(alert.has("[ OK ]")) << alert.text();
    EXPECT_FALSE(alert.has("ver.24.0")) << "the alert comes before the splash";
    EXPECT_TRUE(r.dump("splash").has("ver.24.0")) << r.dump("splash").text();
    EXPECT_TRUE(r.dump("menu").has("Z - Zakończenie pracy programu")) << r.dump("menu").text();
    const Dump& check = r.dump("check");
    EXPECT_TRUE(check.has("Z - Zakończenie pracy programu")) << check.text();
    EXPECT_FALSE(check.has("Błąd:")) << check.text();
    EXPECT_FALSE(check.has("Brak aktualizacji")) << check.text();
    EXPECT_FALSE(check.has("Sprawdzanie dostępności")) << "row 24 is cleared after the check\n" << check.text();
}

TEST_F(ProgOnline, TheLibraryBesideTheProgramIsTakenWithoutAnAlert) {
    make_folder();
    const ProgRun r =
        run(std::string(kDismissPrintAlert) + "dump splash\nkeys ENTER\n" + kUpdateCheck + "keys ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("splash").has("ver.24.0")) << r.dump("splash").text();
    EXPECT_FALSE(r.dump("splash").has("talvorex.dll"));
    const Dump& check = r.dump("check");
    EXPECT_TRUE(check.has("Z - Zakończenie pracy programu")) << check.text();
    EXPECT_FALSE(check.has("Błąd:")) << check.text();
    EXPECT_FALSE(check.has("Brak aktualizacji")) << check.text();
}

// The library is loaded when first needed: in the first moment the program
// waits for the user (the splash here), or at the first online call when
// that comes sooner (the update check of the "#" item).  Another interface
// version then gives its alert and ends the program.
TEST_F(ProgOnline, AnotherInterfaceVersionStopsTheProgramAfterTheAlert) {
    fs::copy_file(TVX_TALVOREX_STUB_SO, library(), fs::copy_options::overwrite_existing);
    // After the alert's key the program is gone: the next dump never comes.
    const std::string after = "keys ENTER\ndump after\nkeys ESC ENTER\n";
    const std::string cases[] = {
        std::string(kDismissPrintAlert) + "pause 200\ndump alert\n" + after,
        std::string(kDismissPrintAlert) + "keys ENTER\ndump menu\nkeys '#' 'S'\ndump alert\n" + after,
    };
    for (const std::string& script : cases) {
        SCOPED_TRACE(script);
        make_folder();
        const ProgRun r = run(script);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        const Dump& alert = r.dump("alert");
        EXPECT_TRUE(alert.has("Niezgodnosc wersji biblioteki \"talvorex.dll\".")) << alert.text();
        EXPECT_TRUE(alert.has("Wymagana:     240000")) << alert.text();
        EXPECT_TRUE(alert.has("Odczytana:     250000")) << alert.text();
        EXPECT_TRUE(alert.has("[ Zamknij ]")) << alert.text();
        EXPECT_FALSE(alert.has("ograniczoną funkcjonalnością")) << alert.text();
        EXPECT_EQ(r.count("after"), 0) << "nothing runs after the alert";
    }
}

}  // namespace
}  // namespace tvx::prog::testing
