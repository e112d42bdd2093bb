// The EU sales list of a month printed on its form from the real program
// ("D - Deklaracje", "U - VAT-UE (5)", its graphic print, [ Drukarka ]) to a
// raw queue of a cupsd of the test's own, and the form read back.
#include "cups_server.h"
#include "printer/tests/pdf_text.h"
#include "prog/tests/prog_fixture.h"

namespace tvx::prog::testing {
namespace {

using printer::testing::CupsServer;
using printer::testing::RawPrinter;

using EuPrintProg = ProgTest;

TEST_F(EuPrintProg, TheVatUeOfMayPrintsItsSupplyRoundedOnItsForm) {
    TVX_NEEDS_PDFTOTEXT();
    RawPrinter device;
    CupsServer cups;
    TVX_START_RAW_QUEUE(device, cups);
    use_print_server(cups.address());
    make_folder();
    const std::string key = add_company("ALFA", false, "T", "7 ");
    append("urzedy.dbf", {{"DEL", "+"}, {"URZAD", "US KRAKÓW"}, {"MIEJSC_US", "KRAKÓW"}, {"KODURZEDU", "1206"}});
    append("spolka.dbf", {{"DEL", "+"},
                          {"FIRMA", key},
                          {"NAZ_IMIE", "KOWALSKI JAN"},
                          {"PESEL", "80010112345"},
                          {"DATA_UR", *Date::from_ymd(1980, 1, 1)}});
    {
        auto firma = dbf::Table::open(file("firma.dbf"));
        ASSERT_TRUE(firma.ok() && (*firma)->go_to(1).ok() && (*firma)->lock_record(1));
        for (const auto& [name, value] :
             Record{{"NAZWISKO", "KOWALSKI JAN"}, {"SKARB", Decimal(1)}, {"NIP", "123-456-32-18"}})
            ASSERT_TRUE((*firma)->put(name, value).ok());
        ASSERT_TRUE((*firma)->flush().ok());
        (*firma)->unlock_all();
    }
    append("rejs.dbf", {{"DEL", "+"},
                        {"FIRMA", key},
                        {"MC", " 5"},
                        {"DZIEN", " 7"},
                        {"NUMER", "FV/2"},
                        {"UE", "T"},
                        {"KRAJ", "DE"},
                        {"NR_IDENT", "DE-123456789"},
                        {"WART00", *Decimal::parse("2500.50")}});
    copy_template("vatue_w5.frf");
    // May, "D - Deklaracje...", "U - VAT-UE (5)", "D", "druk graficzny", [ Drukarka ]; with a
    // print system there is no alert to dismiss.
    const ProgRun r = run(std::string("keys ENTER\nkeys HOME ENTER\nkeys ENTER\n") +
                          "keys HOME ENTER '5' ENTER 'D' 'U'\nkeys ENTER\nkeys ENTER\ndump output\nkeys RIGHT ENTER\n"
                          "dump printed\nkeys ESC ESC ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("output").has("[ Drukarka ]")) << r.dump("output").text();
    auto jobs = device.wait_for(1);
    ASSERT_EQ(jobs.size(), 1u) << r.dump("printed").text() << cups.log();
    const std::string text = printer::testing::pdf_text(jobs[0]);
    EXPECT_NE(text.find("VAT-UE (5)"), std::string::npos) << text;
    EXPECT_NE(text.find("KOWALSKI, JAN"), std::string::npos) << text;
    EXPECT_NE(text.find("123456789"), std::string::npos) << "the VAT number without its country: " << text;
    EXPECT_NE(text.find("2 501"), std::string::npos) << "the supply in whole złoty, rounded: " << text;
    EXPECT_NE(text.find("123-456-32-18"), std::string::npos) << text;
}

}  // namespace
}  // namespace tvx::prog::testing
