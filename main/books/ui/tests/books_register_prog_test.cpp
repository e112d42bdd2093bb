// The printouts of the books through the real program: the sales register
// of the monthly menu as text to a file, the other purchases as a
// spreadsheet read back by an independent reader, and the month totals of
// the company menu as text to a file.
#include <fstream>
#include <sstream>

#include "books_prog_fixture.h"

namespace tvx::prog::testing {
namespace {

// The print alert, the first company, "P" and March: the monthly menu.
const std::string kToMarch =
    std::string(kDismissPrintAlert) + "keys ENTER\nkeys HOME ENTER\nkeys ENTER\nkeys HOME ENTER\nkeys '3' ENTER\n";

std::string file_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(BooksProgTest, TheSalesRegisterPrintedAsTextToAFile) {
    make_folder();
    const std::string key = add_company("ALFA");
    append("rejs.dbf", march_sale(key));
    const ProgRun r = run(kToMarch +
                          "keys 'R'\ndump registers\nkeys '5'\nkeys ENTER ENTER ENTER ENTER\ndump form\n"
                          "keys ENTER\ndump filter\nkeys ENTER\nkeys ENTER\nkeys ENTER\nkeys ENTER\nkeys ENTER\ndump "
                          "halves\nkeys ENTER\npause 50\ndump output\n"
                          "keys RIGHT RIGHT ENTER\ndump dialog\nkeys ENTER\npause 50\ndump done\n" +
                          kLeave);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("form").has("T - Druk tekstowy")) << r.dump("form").text();
    EXPECT_TRUE(r.dump("halves").has("[ Wszystkie ]   [ Lewe ]    [ Prawe ]")) << r.dump("halves").text();
    // The file holds one pass of the whole width.
    const std::string text = file_text(file("raport.txt"));
    EXPECT_NE(text.find("REJESTR SPRZEDAZY (ewidencja sprzedazy dla KPIR) za miesiac MARZEC 2024"), std::string::npos)
        << text;
    EXPECT_NE(text.find("|   1|07.03|"), std::string::npos) << text;
    EXPECT_NE(text.find("2 000,00|     460,00|"), std::string::npos) << text;
    EXPECT_NE(text.find("stawka A          100.00%    100.00%"), std::string::npos) << text;
}

// The spreadsheet library is missing when the sheet is first written (a
// broken file where the loader looks first): the dialog names it, and once
// it is installed "Ponów" goes on with the name and the answers typed, the
// file written whole.
TEST_F(BooksProgTest, AMissingSpreadsheetLibraryIsTakenOnceInstalled) {
    make_folder();
    const std::string key = add_company("ALFA");
    append("rejz.dbf", Record{{"DEL", "+"},
                              {"FIRMA", key},
                              {"MC", " 3"},
                              {"DZIEN", " 5"},
                              {"RACH", "F"},
                              {"KOREKTA", "N"},
                              {"SYMB_REJ", "ZA"},
                              {"NAZWA", "HURTOWNIA BETA"},
                              {"NUMER", "FZ/9"},
                              {"WART22", Decimal(1000)},
                              {"VAT22", Decimal(230)},
                              {"SP22", "P"},
                              {"ZOM22", "O"}});
    const std::filesystem::path libs = root() / "lib";
    std::filesystem::create_directories(libs);
    std::ofstream(libs / "libxlsxwriter.so.4") << "";
    libraries_first_from(libs);
    const ProgRun r =
        run_meanwhile(kToMarch +
                          "keys 'R'\nkeys '2'\nkeys ENTER ENTER ENTER\nkeys 'Z'\npause 50\ntext rejestr2\n"
                          "keys ENTER\npause 50\nkeys ENTER ENTER\ndump missing\nwait " +
                          (libs / "installed").string() +
                          "\nkeys RIGHT ENTER\npause 50\n"
                          "dump done\nkeys ENTER\n" +
                          kLeave,
                      [&] {
                          // Installed while the dialog waits (its picture of the screen is
                          // there): the loader then finds the system's.
                          for (int i = 0; i < 6000 && !exists("ekran.htm"); ++i) usleep(10000);
                          std::filesystem::remove(libs / "libxlsxwriter.so.4");
                          std::ofstream(libs / "installed") << "";
                      });
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Dump& d = r.dump("missing");
    EXPECT_TRUE(d.has("Nie udało się załadować biblioteki libxlsxwriter.so.4")) << d.text();
    EXPECT_TRUE(d.has("Zainstaluj")) << d.text();
    EXPECT_TRUE(r.dump("done").has("Plik został utworzony")) << r.dump("done").text();
    EXPECT_TRUE(std::filesystem::exists(file("rejestr2.xlsx")));
    EXPECT_FALSE(exists("blad.txt"));
}

TEST_F(BooksProgTest, TheOtherPurchasesSavedAsASpreadsheet) {
    make_folder();
    const std::string key = add_company("ALFA");
    append("rejz.dbf", Record{{"DEL", "+"},
                              {"FIRMA", key},
                              {"MC", " 3"},
                              {"DZIEN", " 5"},
                              {"RACH", "F"},
                              {"KOREKTA", "N"},
                              {"SYMB_REJ", "ZA"},
                              {"NAZWA", "HURTOWNIA BETA"},
                              {"NUMER", "FZ/9"},
                              {"WART22", Decimal(1000)},
                              {"VAT22", Decimal(230)},
                              {"SP22", "P"},
                              {"ZOM22", "O"}});
    const ProgRun r = run(kToMarch +
                          "keys 'R'\nkeys '2'\nkeys ENTER ENTER ENTER\nkeys 'Z'\npause 50\ndump dialog\ntext rejestr2\n"
                          "keys ENTER\npause 50\ndump variants\nkeys ENTER ENTER\npause 50\ndump done\nkeys ENTER\n" +
                          kLeave);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("variants").has("RACHUNKI (T/N) ?")) << r.dump("variants").text();
    EXPECT_TRUE(r.dump("done").has("Plik został utworzony")) << r.dump("done").text();
    // The workbook read back by an independent reader.
    const auto xlsx = file("rejestr2.xlsx");
    ASSERT_TRUE(std::filesystem::exists(xlsx));
    const std::string cmd = "/usr/bin/python3 '" + std::string(TVX_SOURCE_DIR) +
                            "/platform/xlsx/tests/read_xlsx.py' --typed '" + xlsx.string() + "' > '" +
                            file("rejestr2.txt").string() + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string text = file_text(file("rejestr2.txt"));
    EXPECT_NE(text.find("HURTOWNIA BETA"), std::string::npos) << text;
    EXPECT_NE(text.find("FZ/9"), std::string::npos) << text;
    EXPECT_NE(text.find("1000"), std::string::npos) << text;
}

TEST_F(BooksProgTest, TheMonthTotalsPrintedAsTextToAFile) {
    make_folder();
    const std::string key = add_company("ALFA");
    append("suma_mc.dbf", Record{{"DEL", "+"},
                                 {"FIRMA", key},
                                 {"MC", " 3"},
                                 {"WYR_TOW", Decimal(1000)},
                                 {"ZAKUP", Decimal(400)},
                                 {"WYDATKI", Decimal(100)}});
    // "Z - Zestawienie sum miesięcznych", the text form, months 1 to 12, the file.
    const ProgRun r = run(std::string(kDismissPrintAlert) +
                          "keys ENTER\nkeys HOME ENTER\nkeys ENTER\n"
                          "keys HOME DOWN ENTER\npause 50\ndump form\nkeys DOWN ENTER\npause 50\ndump range\n"
                          "keys ENTER ENTER\npause 50\ndump output\nkeys RIGHT RIGHT ENTER\npause 50\nkeys ENTER\n"
                          "pause 50\ndump done\n" +
                          kLeave);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("form").has("[ Graficzny ]  [ Tekstowy ]")) << r.dump("form").text();
    EXPECT_TRUE(r.dump("range").has("Od m-ca  1          Do m-ca 12")) << r.dump("range").text();
    const std::string text = file_text(file("raport.txt"));
    EXPECT_NE(text.find("Marzec"), std::string::npos) << text;
    EXPECT_NE(text.find("=    500,00"), std::string::npos) << text;
}

}  // namespace
}  // namespace tvx::prog::testing
