// The SAF-T import through the real program: key I in the sales register,
// the file picked in the open dialog, the summary, the import and its
// report, and the imported rows in the register.
#include "base/xbase.h"
#include "prog/tests/prog_fixture.h"

namespace tvx::prog::testing {
namespace {

// Both runs start with this prefix, and the keys that follow count on the screen it leaves behind.
// An extra or missing ENTER here shifts the later keys of both scripts, so a failure in both tests
// at once points to this line first.
const std::string kToChooser =
    std::string(kDismissPrintAlert) + "keys ENTER\nkeys HOME ENTER\nkeys ENTER\nkeys HOME ENTER\n";

// Builds a JPK_VAT (3) for January 2024 with two sales at 23 %: 100.00 with 23.00 and 50.00 with
// 11.50. The totals 150 and 34.50 expected further down come from these figures. The subject's NIP
// must equal the one put into firma.dbf, or the import refuses the file.
std::string file_text() {
    auto row = [](const std::string& number, const std::string& net, const std::string& tax) {
        return "<SprzedazWiersz><LpSprzedazy>1</LpSprzedazy><NrKontrahenta>5260001246</NrKontrahenta>"
               "<NazwaKontrahenta>ODBIORCA</NazwaKontrahenta><AdresKontrahenta>Polna 1</AdresKontrahenta>"
               "<DowodSprzedazy>" +
               number +
               "</DowodSprzedazy><DataWystawienia>2024-01-10</DataWystawienia>"
               "<K_19>" +
               net + "</K_19><K_20>" + tax + "</K_20></SprzedazWiersz>";
    };
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><JPK xmlns=\"http://jpk.mf.gov.pl/wzor/2017/11/13/1113/\">"
           "<Naglowek><KodFormularza kodSystemowy=\"JPK_VAT (3)\" wersjaSchemy=\"1-1\">JPK_VAT</KodFormularza>"
           "<WariantFormularza>3</WariantFormularza><CelZlozenia>0</CelZlozenia>"
           "<DataWytworzeniaJPK>2024-02-01T10:00:00</DataWytworzeniaJPK><DataOd>2024-01-01</DataOd>"
           "<DataDo>2024-01-31</DataDo></Naglowek><Podmiot1><NIP>5260001246</NIP><PelnaNazwa>ALFA</PelnaNazwa>"
           "</Podmiot1>" +
           row("FV/1/2024", "100.00", "23.00") + row("FV/2/2024", "50.00", "11.50") + "</JPK>";
}

TEST_F(ProgTest, KeyIImportsASalesFileIntoTheRegister) {
    make_folder();
    add_company("ALFA");
    {
        auto firma = dbf::Table::open(file("firma.dbf"));
        ASSERT_TRUE(firma.ok());
        ASSERT_TRUE((*firma)->go_to(1).ok());
        ASSERT_TRUE((*firma)->lock_record(1));
        // The number is stored with dashes while the file carries bare digits, so the run also
        // shows that the two forms compare as equal. The record is locked before the change and
        // committed before the unlock, and the block drops the table handle before the program
        // starts on the same folder.
        ASSERT_TRUE((*firma)->put("NIP", Value("526-000-12-46")).ok());
        ASSERT_TRUE((*firma)->commit().ok());
        (*firma)->unlock_all();
    }
    write("sprzedaz.xml", file_text());
    // One RIGHT in the register menu leads to the sales side; the purchase test below sends two.
    // Each dump keeps the screen as it stands at that point of the script, so the checks can
    // follow after the program has ended.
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

    // The register is opened again after the program has exited, so the sums below test what was
    // stored on disk and not what a screen showed.
    auto rejs = dbf::Table::open(file("rejs.dbf"));
    ASSERT_TRUE(rejs.ok());
    Decimal net, tax;
    int rows = 0;
    for ((void)(*rejs)->go_top(); !(*rejs)->eof(); (void)(*rejs)->skip(1)) {
        // Live rows carry "+" in DEL; anything else is passed over and enters neither the count
        // nor the sums.
        if ((*rejs)->text("DEL") != "+") continue;
        ++rows;
        net += (*rejs)->number("WART22");
        tax += (*rejs)->number("VAT22");
    }
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(net, Decimal(150));
    EXPECT_EQ(tax, *Decimal::parse("34.50"));
}

// "[ Opcje ]" of a purchase import: the default rate is shown as the rate and
// one choice from its list moves on; the summary counts the rows of both lists.
TEST_F(ProgTest, ThePurchaseImportsOptionsShowTheDefaultRate) {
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
    std::string text = file_text();
    // The purchase goes in before the last closing tag, after the two sales rows, so the document
    // stays well formed. The file then holds three rows in two lists, which is the count of 3 the
    // summary has to show.
    text.insert(text.rfind("</JPK>"),
                "<ZakupWiersz><LpZakupu>1</LpZakupu><NrDostawcy>5260250274</NrDostawcy>"
                "<NazwaDostawcy>DOSTAWCA</NazwaDostawcy><AdresDostawcy>Leśna 2</AdresDostawcy>"
                "<DowodZakupu>Z/1</DowodZakupu><DataZakupu>2024-01-12</DataZakupu>"
                "<K_45>200.00</K_45><K_46>46.00</K_46></ZakupWiersz>");
    write("zakupy.xml", text);
    const ProgRun r = run(kToChooser +
                          "keys '1' ENTER 'K' RIGHT RIGHT ENTER\n"
                          "keys 'I'\nkeys TAB\ntext zakupy.xml\nkeys ENTER\n"
                          "keys 'N'\n"
                          "dump summary\n"
                          "keys RIGHT RIGHT ENTER\n"
                          "dump options\n"
                          // The description's picker closed: the rate's list opens.
                          "keys ENTER ENTER ENTER ESC\ndump menu\nkeys DOWN ENTER\ndump chosen\n"
                          "keys ESC ESC\nkeys ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Dump& summary = r.dump("summary");
    EXPECT_TRUE(summary.has("IMPORT ZAKUPÓW Z PLIKU JPK")) << summary.text();
    EXPECT_TRUE(summary.has("Liczba pozycji zakupów w pliku JPK: 3")) << summary.text();
    const Dump& options = r.dump("options");
    // The label is searched for on the 25 screen rows, so the test survives a moved line of the
    // dialog. A label that is not there gives -1, and the assertion below stops the test before
    // that value is used as a row.
    const int at = [&] {
        for (int row = 0; row < 25; ++row)
            if (options.row(row).find("Domyślna stawka VAT") != std::string::npos) return row;
        return -1;
    }();
    ASSERT_GE(at, 0) << options.text();
    EXPECT_EQ(options.at(at, 58, 3), "23%") << options.text();
    EXPECT_TRUE(r.dump("menu").has(" 8%  ")) << r.dump("menu").text();
    const Dump& chosen = r.dump("chosen");
    // Three cells are read, so the shorter rate comes with a trailing blank where "23%" filled the
    // width.
    EXPECT_EQ(chosen.at(at, 58, 3), "8% ") << chosen.text();
    // Choosing from the list also moves the input on: the cursor stands one row below the rate.
    EXPECT_EQ(chosen.cursor_row, at + 1) << chosen.text();
}

}  // namespace
}  // namespace tvx::prog::testing
