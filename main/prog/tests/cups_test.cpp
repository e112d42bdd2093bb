// The program with a print system: a cupsd of the test's own whose one raw
// queue is the default printer.
#include "cups_server.h"
#include "prog_fixture.h"

namespace tvx::prog::testing {
namespace {

using printer::testing::CupsServer;
using printer::testing::RawPrinter;

TEST_F(ProgTest, WithThePrintSystemStartUpGoesOnWithoutAnAlert) {
    RawPrinter device;
    CupsServer cups;
    TVX_START_RAW_QUEUE(device, cups);
    use_print_server(cups.address());
    make_folder();
    const ProgRun r = run("dump splash\nkeys ENTER\ndump menu\nkeys ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("splash").has("ver.24.0")) << "the first wait is the splash\n" << r.dump("splash").text();
    for (const auto& [label, d] : r.dumps) EXPECT_FALSE(d.has("libwinprint.dll")) << label << "\n" << d.text();
    EXPECT_TRUE(r.dump("menu").has("Z - Zakończenie pracy programu")) << r.dump("menu").text();
    EXPECT_EQ(profile_printers(), std::vector<std::string>{"tvxraw"})
        << "the first profile takes the system's default printer\n"
        << cups.log();
}

}  // namespace
}  // namespace tvx::prog::testing
