// The PIT-4R of March printed on its form from the real program to a raw
// queue of a cupsd of the test's own, and the form read back from the PDF.
#include "cups_server.h"
#include "payroll/ui/tests/payroll_prog_fixture.h"
#include "printer/tests/pdf_text.h"

namespace tvx::prog::testing {
namespace {

using printer::testing::CupsServer;
using printer::testing::RawPrinter;

TEST_F(PayrollProg, ThePit4RPrintedOnItsFormCarriesTheTaxTheScreenShowed) {
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext is not installed";
    RawPrinter device;
    ASSERT_TRUE(device.listening());
    CupsServer cups;
    if (!cups.start()) GTEST_SKIP() << "cupsd cannot run here: " << cups.why();
    ASSERT_TRUE(cups.add_queue("tvxraw", device.uri(), true)) << cups.why();
    use_print_server(cups.address());
    payer_with_march();
    // The form's template as the installation puts it in the data folder.
    fs::create_directories(dir() / "frf");
    fs::copy_file(fs::path(TVX_SOURCE_DIR) / "frf" / "pit4r_w13.frf", dir() / "frf" / "pit4r_w13.frf");
    // March: "I - Informacje o...", "W - podatku od wypłat" past the editor; then "D - Deklaracje",
    // "4 - PIT-4R", "K - Czyste kartki": the flags, the signer, [ Drukarka ].
    // With a print system there is no alert to dismiss.
    const ProgRun r = run(std::string("keys ENTER\n") + kToCompanyMenu +
                          "keys HOME ENTER '3' ENTER 'I' 'W'\nkeys ESC\ndump info\nkeys ESC ESC\n"
                          "keys 'D' '4'\nkeys 'K'\nkeys ESC\n" + enters(12) + "dump signer\n" + enters(5) +
                          "dump output\nkeys RIGHT ENTER\ndump printed\n"
                          "keys ESC ESC ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Dump& info = r.dump("info");
    EXPECT_TRUE(info.has("C.13 - kwota podatku do wpłaty                                         376.00")) << info.text();
    EXPECT_TRUE(r.dump("signer").has("Drukowac na deklar.? (Tak/Nie):")) << r.dump("signer").text();
    EXPECT_TRUE(r.dump("output").has("[ Drukarka ]")) << r.dump("output").text();
    auto jobs = device.wait_for(1);
    ASSERT_EQ(jobs.size(), 1u) << r.dump("printed").text() << cups.log();
    const std::string text = printer::testing::pdf_text(jobs[0]);
    EXPECT_NE(text.find("PIT-4R (13)"), std::string::npos) << text;
    EXPECT_NE(text.find("URZĄD SKARBOWY W GORLICACH"), std::string::npos) << text;
    // The tax to pay, 376 in March's box 148 under its heading, in whole złoty as the box holds it.
    const size_t box148 = text.find("148 III"), next_row = text.find("171 I");
    ASSERT_NE(box148, std::string::npos) << text;
    ASSERT_NE(next_row, std::string::npos) << text;
    EXPECT_NE(text.substr(box148, next_row - box148).find(" 376 "), std::string::npos) << text;
    EXPECT_EQ(text.find("376.00"), std::string::npos) << text;
    EXPECT_NE(text.find("291"), std::string::npos) << text;
}

}  // namespace
}  // namespace tvx::prog::testing
