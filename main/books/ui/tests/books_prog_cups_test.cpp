// A transfer typed in the real program and printed to a raw printer queue
// of a cupsd of the test's own.
#include "books_prog_fixture.h"
#include "cups_server.h"

namespace tvx::prog::testing {
namespace {

using printer::testing::CupsServer;
using printer::testing::RawPrinter;

// Follows one transfer from the keyboard to the bytes the queue delivers, checking the list, the
// printed mark and the job in turn.
TEST_F(BooksProgTest, ATransferTypedAndPrintedReachesTheRawQueue) {
    // Declared before the server, so the device is destroyed after it and is there for as long as
    // the server runs.
    RawPrinter device;
    CupsServer cups;
    TVX_START_RAW_QUEUE(device, cups);
    use_print_server(cups.address());
    make_folder();
    add_company("ALFA");
    // The printer row's PUNKT equals the "BIURO1" given to the run below, and its DRUKARKA names
    // the queue.
    append("drukarka.dbf", Record{{"PUNKT", "BIURO1"},
                                  {"NAZWA", "Igłowa"},
                                  {"DOMYSLNY", true},
                                  {"DRUKARKA", "tvxraw"},
                                  {"STEROWNIK", "EPS"},
                                  {"SZERCAL", 10}});
    // The first account is typed with blanks and a dash, the second as 26 bare digits; the checks
    // on the job expect both regrouped.
    const std::string entry =
        "text HURTOWNIA BETA\nkeys ENTER\ntext DLUGA 5\nkeys ENTER\ntext WARSZAWA\nkeys ENTER\ntext PKO BP\nkeys "
        "ENTER\n"
        "text 12 1020-3017 0000 1234 5678 9012\n"
        "text ALFA SP J\nkeys ENTER\ntext KROTKA 1\nkeys ENTER\ntext KRAKOW\nkeys ENTER\ntext MBANK\nkeys ENTER\n"
        "text 98765432109876543210987654\nkeys ENTER\nkeys ENTER\ntext 250.5\nkeys ENTER\ntext FAKTURA 7\nkeys ENTER\n";
    // The splash only: with a print system there is no alert to dismiss.
    const ProgRun r =
        run(to_item(7) + entry + "dump list\nkeys 'L'\nkeys ENTER 'D' ESC ESC\ndump printed\n" + kLeave, {"BIURO1"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("list").has("HURTOWNIA BETA                   │   250.50│FAKTURA 7")) << r.dump("list").text();
    EXPECT_TRUE(r.dump("printed").has("*** drukowano PRZELEW ")) << r.dump("printed").text();
    auto jobs = device.wait_for(1);
    // Must stop the test on failure, since jobs[0] is read next.
    ASSERT_EQ(jobs.size(), 1u) << cups.log();
    EXPECT_NE(jobs[0].find(" 12 1020 3017 0000 1     HURTOWNIA BETA DLUGA 5 WARSZAWA"), std::string::npos) << jobs[0];
    // The payer's 98765432109... comes out as 98, 7654, 3210, spread by blanks.
    EXPECT_NE(jobs[0].find(" **250.50" + std::string(16, ' ') + "98   7654    3210"), std::string::npos) << jobs[0];
}

}  // namespace
}  // namespace tvx::prog::testing
