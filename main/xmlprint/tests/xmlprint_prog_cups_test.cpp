// A stored PIT-11 correction printed again from the document manager of the
// real program ("D - eDeklaracje", key D) to a raw queue of a cupsd of the
// test's own: the form, then its justification, read back from the PDF.
#include "cups_server.h"
#include "data/company.h"
#include "edecl/declarations.h"
#include "edecl/store.h"
#include "printer/tests/pdf_text.h"
#include "prog/tests/prog_fixture.h"
#include "shell/table_access.h"
#include "xmlprint/tests/pit11_values.h"

namespace tvx::prog::testing {
namespace {

using printer::testing::CupsServer;
using printer::testing::RawPrinter;

class XmlPrintProg : public ProgTest {};

TEST_F(XmlPrintProg, AStoredPit11CorrectionPrintsWithItsJustificationLast) {
    TVX_NEEDS_PDFTOTEXT();
    RawPrinter device;
    CupsServer cups;
    TVX_START_RAW_QUEUE(device, cups);
    use_print_server(cups.address());
    make_folder();
    add_company("ALFA");
    // The employee's PIT-11 correction kept by the store as the payroll's
    // e-declaration leaves it.
    auto xml = edecl::EDEK_PIT11_29(xmlprint::testing::pit11_values(false), {});
    ASSERT_TRUE(xml.ok()) << xml.error().message;
    shell::set_data_folder(dir());
    data::IDENT_FIR.set("  1");
    auto id = edecl::store_document(*xml, {"PIT11-29", true, 12, 1});
    shell::CLOSE_();
    shell::set_data_folder({});
    ASSERT_TRUE(id.ok()) << id.error().message;
    fs::create_directories(dir() / "frf");
    for (const char* f : {"pit11_w29.frf", "ordzu_w2.frf"})
        fs::copy_file(fs::path(TVX_SOURCE_DIR) / "frf" / f, dir() / "frf" / f);
    // With a print system there is no alert to dismiss.  The company's
    // "D - eDeklaracje", key D on the document, "[ Drukarka ]".
    const ProgRun r =
        run("keys ENTER\nkeys HOME ENTER\nkeys ENTER\nkeys END ENTER\ndump list\nkeys 'D'\ndump output\n"
            "keys RIGHT ENTER\ndump printed\nkeys ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err << r.dump("list").text() << r.dump("output").text() << r.dump("printed").text();
    EXPECT_TRUE(r.dump("list").has("PIT11-29")) << r.dump("list").text();
    EXPECT_TRUE(r.dump("output").has("[ Drukarka ]")) << r.dump("output").text();
    auto jobs = device.wait_for(1);
    ASSERT_EQ(jobs.size(), 1u) << cups.log();
    const std::string text = printer::testing::pdf_text(jobs[0]);
    const size_t title = text.find("PIT-11 (29)"), nip = text.find("7250000026"), name = text.find("Wiśniewska"),
                 amount = text.find("60 000,00"), ordzu = text.find("ORD-ZU"), why = text.find("Zła kwota & <błąd>");
    for (size_t at : {title, nip, name, amount, ordzu, why}) ASSERT_NE(at, std::string::npos) << text;
    EXPECT_LT(std::max({title, nip, name, amount}), ordzu) << "the form first";
    EXPECT_LT(ordzu, why);
    EXPECT_EQ(text.find("Zła kwota", why + 1), std::string::npos) << "the justification once, last";
    EXPECT_NE(text.find("7250000026", ordzu), std::string::npos) << "the payer's NIP on the justification";
}

}  // namespace
}  // namespace tvx::prog::testing
