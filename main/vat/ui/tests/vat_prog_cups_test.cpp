// The VAT information printed on its form from the real program to a raw
// queue of a cupsd of the test's own, the form read back box by box.
#include <fstream>

#include "cups_server.h"
#include "declprint/tests/pdf_words.h"
#include "vat/ui/tests/vat_prog_fixture.h"
#include "printer/tests/pdf_text.h"

namespace tvx::prog::testing {
namespace {

using printer::testing::CupsServer;
using printer::testing::RawPrinter;

TEST_F(VatProg, TheInformationPrintedOnItsFormCarriesTheReturnsBoxes) {
    TVX_NEEDS_PDFTOTEXT();
    RawPrinter device;
    CupsServer cups;
    TVX_START_RAW_QUEUE(device, cups);
    use_print_server(cups.address());
    company();
    // The form's template as the installation puts it in the data folder.
    copy_template("vatinfo.frf");
    const fs::path form = fs::path(TVX_SOURCE_DIR) / "frf" / "vatinfo.frf";
    // With a print system there is no alert to dismiss.  May's information
    // screen, "I" prints it on its form, "[ Drukarka ]".
    const ProgRun r =
        run("keys ENTER\nkeys HOME ENTER\nkeys ENTER\nkeys HOME ENTER '5' ENTER 'I' 'V'\n"
            "keys ENTER ENTER\ntext 50\n" +
            enters(10) +
            "keys ENTER\ndump info\nkeys 'I'\ndump output\n"
            "keys RIGHT ENTER\nkeys ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("info").has(" kraj         23%       1 000        230")) << r.dump("info").text();
    EXPECT_TRUE(r.dump("output").has("[ Monitor ]")) << r.dump("output").text();
    auto jobs = device.wait_for(1);
    ASSERT_EQ(jobs.size(), 1u) << cups.log();
    const fs::path pdf = root() / "vatinfo.pdf";
    std::ofstream(pdf, std::ios::binary) << jobs[0];
    const auto words = declprint::testing::pdf_words(pdf);
    const std::string frf = read_file(form).value_or("");
    // The rate-A sale of 1000.00 with 230.00 of tax in boxes 19 and 20, whole złoty.
    for (const auto& [key, value] : {std::pair{"P_19", "1 000"}, {"P_20", "230"}, {"P_5", "2024"}, {"P_54", "180"}}) {
        const auto p = declprint::testing::place_in_form(frf, key);
        const std::string shown = declprint::testing::words_in(words, 1, p.x, p.y, p.w, p.h);
        EXPECT_NE(shown.find(key), std::string::npos) << key << ": " << shown;
        EXPECT_NE(shown.find(value), std::string::npos) << key << ": " << shown;
        EXPECT_EQ(shown.find(".00"), std::string::npos) << key << ": " << shown;
    }
}

}  // namespace
}  // namespace tvx::prog::testing
