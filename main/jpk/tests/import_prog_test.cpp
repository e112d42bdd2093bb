// The SAF-T import through the real program: key I in the sales register,
// the file picked in the open dialog, the summary, the import and its
// report, and the imported rows in the register.
#include "base/xbase.h"
#include "prog/tests/prog_fixture.h"

namespace tvx::prog::testing {
namespace {

const std::string kToChooser =
    std::string(kDismissPrintAlert) + "keys ENTER\nkeys HOME ENTER\nkeys ENTER\nkeys HOME ENTER\n";

std::string file_text() {
    auto row = [](const std::string& number, const std::string& net, const std::string& tax) {
        return "<SprzedazWiersz><LpSprzedazy>1</LpSprzedazy><NrKontrahenta>5260001246</NrKontrahenta>"
               "<NazwaKontrahenta>ODBIORCA</NazwaKontrahenta><AdresKontrahenta>Polna 1</AdresKontrahenta>"
               "<DowodSprzedazy>" + number + "</DowodSprzedazy><DataWystawienia>2024-01-10</DataWystawienia>"
               "<K_19>" + net + "</K_19><K_20>" + tax + "</K_20></SprzedazWiersz>";
    };
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><JPK xmlns=\"http://jpk.mf.gov.pl/wzor/2017/11/13/1113/\">"
           "<Naglowek><KodFormularza kodSystemowy=\"JPK_VAT (3)\" wersjaSchemy=\"1-1\">JPK_VAT</KodFormularza>"
           "<WariantFormularza>3</WariantFormularza><CelZlozenia>0</CelZlozenia>"
           "<DataWytworzeniaJPK>2024-02-01T10:00:00</DataWytworzeniaJPK><DataOd>2024-01-01</DataOd>"
           "<DataDo>2024-01-31</DataDo></Naglowek><Podmiot1><NIP>5260001246</NIP><PelnaNazwa>ALFA</PelnaNazwa>"
           "</Podmiot1>" + row("FV/1/2024", "100.00", "23.00") + row("FV/2/2024", "50.00", "11.50") + "</JPK>";
}

TEST_F(ProgTest, KeyIImportsASalesFileIntoTheRegister) {
    make_folder();
    add_company("ALFA");
    {
        auto firma = dbf::Table::open(file("firma.dbf"));
        ASSERT_TRUE(firma.ok());
        ASSERT_TRUE((*firma)->go_to(1).ok());
        ASSERT_TRUE((*firma)->lock_record(1));
        ASSERT_TRUE((*firma)->put("NIP", Value("526-000-12-46")).ok());
        ASSERT_TRUE((*firma)->commit().ok());
        (*firma)->unlock_all();
    }
    write("sprzedaz.xml", file_text());
    const ProgRun r = run(kToChooser +
                          "keys '1' ENTER 'K' RIGHT ENTER\n"
                          "keys 'I'\n"
                          "dump dialog\n"
                          "keys TAB\ntext sprzedaz.xml\nkeys ENTER\n"
                          "keys 'N'\n"
                          "dump summary\n"
                          "keys ENTER 'T'\n"
                          "dump report\n"
                          "keys ESC\n"
                          "dump register\n"
                          "keys ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("dialog").has("sprzedaz.xml")) << r.dump("dialog").text();
    const Dump& summary = r.dump("summary");
    EXPECT_TRUE(summary.has("IMPORT SPRZEDAŻY Z PLIKU JPK")) << summary.text();
    EXPECT_TRUE(summary.has("Rodzaj pliku JPK: JPK_VAT (3)"));
    EXPECT_TRUE(summary.has("Liczba pozycji sprzedaży w pliku JPK: 2"));
    EXPECT_TRUE(summary.has("Suma podatku należnego w pliku JPK: 34.50"));
    EXPECT_TRUE(summary.has("Liczba importowanych pozycji: 2"));
    EXPECT_TRUE(summary.has("[ Wykonaj import ]"));
    const Dump& report = r.dump("report");
    EXPECT_TRUE(report.has("IMPORT ZAKOŃCZONY")) << report.text();
    EXPECT_TRUE(report.has("Liczba zaimportowanych pozycji: 2"));
    EXPECT_TRUE(r.dump("register").has("FV/2/2024")) << r.dump("register").text();

    auto rejs = dbf::Table::open(file("rejs.dbf"));
    ASSERT_TRUE(rejs.ok());
    Decimal net, tax;
    int rows = 0;
    for ((void)(*rejs)->go_top(); !(*rejs)->eof(); (void)(*rejs)->skip(1)) {
        if ((*rejs)->text("DEL") != "+") continue;
        ++rows;
        net += (*rejs)->number("WART22");
        tax += (*rejs)->number("VAT22");
    }
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(net, Decimal(150));
    EXPECT_EQ(tax, *Decimal::parse("34.50"));
}

}  // namespace
}  // namespace tvx::prog::testing
