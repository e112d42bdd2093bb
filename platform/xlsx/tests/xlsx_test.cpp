/*
 * Writes workbooks through the public classes and reads the files back with Python scripts, which
 * print one line per cell, width or height. The tests compare those lines, so they check the
 * finished file and not the writer's memory. Rows and columns are counted from 0 in the calls and
 * from 1, or with letters, in the printed lines: cell (3, 1) appears as B4. Each test also looks
 * for temporary files left behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "xlsx/xlsx.h"

using namespace tvx;
using namespace tvx::xlsx;
namespace fs = std::filesystem;

namespace {

// A folder of the running test's own: ctest runs the tests of this file at
// once, and one test's temporary file must not count as another's leftover.
fs::path out_dir() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    fs::path d = fs::path(TVX_BINARY_DIR) / "test-output" / "xlsx" / (test ? test->name() : "other");
    // Does nothing if the folder exists. It is not emptied, so files of an earlier run stay until
    // they are overwritten.
    fs::create_directories(d);
    return d;
}

// The cells as a spreadsheet reader sees them (tests/read_xlsx.py, or
// tests/read_ods.py, which unzips the file and reads its content.xml).
std::string read_back(const fs::path& file, std::string_view reader = "read_xlsx.py", std::string_view options = "") {
    // The paths are quoted for the shell because they may contain blanks. The script's error
    // output joins its normal output, so a Python failure shows up in the text that the assertions
    // print.
    std::string cmd = "/usr/bin/python3 '" + std::string(TVX_SOURCE_DIR) + "/platform/xlsx/tests/" +
                      std::string(reader) + "' " + std::string(options) + " '" + file.string() + "' 2>&1";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    size_t n;
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // The exit status is not looked at: a script that fails, or a pipe that does not open, shows
    // only through the missing lines.
    if (p) pclose(p);
    return out;
}

// A name beginning with a dot counts as a temporary file of the writer. rfind() with position 0
// can match only at the start, so a dot before an extension does not count.
bool leftovers(const fs::path& dir) {
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind(".", 0) == 0) return true;
    return false;
}

}  // namespace

TEST(Xlsx, WritesWhatASpreadsheetReadsBack) {
    TsWorkbook wb;
    TsWorksheet ws = wb.AddWorksheet("Rejestr zakupów");
    ws.WriteColWidth(0, 10);
    ws.WriteColWidth(1, 25);
    ws.WriteRowHeight(3, 30);
    ws.WriteText(0, 0, "Rejestr zakupów - POZOSTAŁE ZAKUPY (** - WSZYSTKIE REJESTRY RAZEM)");
    ws.WriteText(1, 0, "Żabka Łucja Śliwińska, Gdańsk ul. Długa 5/2");
    ws.WriteText(3, 1, "Nazwa dostawcy");
    ws.WriteDate(4, 0, *Date::from_ymd(2024, 3, 5));
    // An empty date at F5, checked below to leave no cell.
    ws.WriteDate(4, 5, Date());
    ws.WriteNumber(4, 2, Decimal(17));
    ws.WriteCurrency(4, 3, "1234567.89"_dec);
    ws.WriteCurrency(4, 4, "-0.01"_dec);
    ws.WriteText(5, 1, "a & <b> \"c\"");
    // Sheet names must be unique in a workbook, so this one is expected to come back as "Rejestr
    // zakupów (2)".
    TsWorksheet second = wb.AddWorksheet("Rejestr zakupów");  // the same name again
    second.WriteText(0, 0, "druga");
    wb.AddWorksheet("a/b:c*d?[e]").WriteText(0, 0, "z");

    const fs::path file = out_dir() / "rejestr.xlsx";
    ASSERT_TRUE(wb.WriteToFile(file).ok());
    const std::string cells = read_back(file);
    // The last field is the number format, empty for text and plain numbers. The added newline
    // makes each line match up to its end, so an unexpected format fails too. A width of 10 reads
    // back as 10.7109375 because the library adds 5 pixels of margin to 7 per character: 75 / 7,
    // cut down to a multiple of 1/256.
    for (const char* line : {
             "Rejestr zakupów!A1\tRejestr zakupów - POZOSTAŁE ZAKUPY (** - WSZYSTKIE REJESTRY RAZEM)\t",
             "Rejestr zakupów!A2\tŻabka Łucja Śliwińska, Gdańsk ul. Długa 5/2\t",
             "Rejestr zakupów!B4\tNazwa dostawcy\t",
             "Rejestr zakupów!A5\t45356\tyyyy\\.mm\\.dd",  // 2024-03-05 as a serial day
             "Rejestr zakupów!C5\t17\t",
             "Rejestr zakupów!D5\t1234567.89\t#,##0.00\\ \"zł\"",
             "Rejestr zakupów!E5\t-0.01\t#,##0.00\\ \"zł\"",
             "Rejestr zakupów!B6\ta & <b> \"c\"\t",
             "Rejestr zakupów!col1\twidth\t10.7109375",
             "Rejestr zakupów!col2\twidth\t25.7109375",
             "Rejestr zakupów!row4\theight\t30",
             "Rejestr zakupów (2)!A1\tdruga\t",
         })
        EXPECT_NE(cells.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << cells;
    EXPECT_EQ(cells.find("!F5"), std::string::npos) << "an empty date leaves the cell empty";
    // Each of the characters / : * ? [ ] has become an underscore.
    EXPECT_NE(cells.find("a_b_c_d__e_!"), std::string::npos) << cells;
    EXPECT_FALSE(leftovers(out_dir()));
}

TEST(Xlsx, RefusesFormatsItCannotWrite) {
    TsWorkbook wb;
    wb.AddWorksheet("PKPiR").WriteText(0, 0, "x");
    // The upper-case .XLS must reach the branch for the old format, while the other two, one
    // without any extension, are unknown formats. Both messages have to name the formats that do
    // work.
    for (const char* name : {"ksiega.XLS", "ksiega.csv", "ksiega"}) {
        const fs::path file = out_dir() / name;
        auto st = wb.WriteToFile(file);
        ASSERT_FALSE(st.ok()) << name;
        EXPECT_EQ(st.error().code, kErrFormat);
        EXPECT_NE(st.error().message.find(".xlsx"), std::string::npos) << st.error().message;
        EXPECT_NE(st.error().message.find(".ods"), std::string::npos) << st.error().message;
        EXPECT_FALSE(fs::exists(file)) << name;
    }
    // The extension is fine here but the folder "brak" does not exist, so the failure comes from
    // writing and carries the other code.
    auto st = wb.WriteToFile(out_dir() / "brak" / "x.xlsx");
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().code, kErrWrite);
    EXPECT_FALSE(leftovers(out_dir()));
}

// One workbook written as .xlsx and as .ods: both files read back cell for
// cell alike, with the kinds, widths and heights the program gave them.
TEST(Xlsx, OdsHoldsTheSameCellsAsXlsx) {
    TsWorkbook wb;
    TsWorksheet ws = wb.AddWorksheet("PKPiR");
    ws.WriteColWidth(0, 5);
    ws.WriteColWidth(1, 10);
    // Column 2 gets no width, which separates the widths before it from the equal pair in columns
    // 3 and 4 that the .ods stores as one repeated column.
    ws.WriteColWidth(3, 25);
    ws.WriteColWidth(4, 25);
    ws.WriteRowHeight(2, 12.5);  // a row with a height and no cells
    ws.WriteRowHeight(3, 30);
    ws.WriteText(0, 0, "Zażółć gęślą jaźń - ŁÓDŹ");
    ws.WriteText(1, 0, "Miesiąc: Styczeń 2024");
    ws.WriteText(3, 1, "Nr  dowodu   księgowego");  // runs of blanks are kept
    ws.WriteText(3, 3, " z blankiem na początku i końcu ");
    // The line break makes two paragraphs in the .ods; the readers print it as a backslash and an
    // n, so the cell stays on one line of output.
    ws.WriteText(3, 4, "a & <b> \"c\"\ndrugi wiersz");
    ws.WriteNumber(4, 0, Decimal(1));
    ws.WriteDate(4, 1, *Date::from_ymd(2024, 1, 31));
    ws.WriteCurrency(4, 6, "1234567.89"_dec);
    ws.WriteCurrency(4, 7, "-0.01"_dec);
    ws.WriteNumber(4, 8, "12.50"_dec);
    ws.WriteNumber(7, 12, "-3"_dec);  // rows and columns skipped before it
    ws.WriteDate(8, 1, *Date::from_ymd(1999, 12, 1));
    wb.AddWorksheet("Ewidencja przychodów").WriteCurrency(0, 0, "0.00"_dec);

    const fs::path xlsx = out_dir() / "ksiega.xlsx";
    const fs::path ods = out_dir() / "ksiega.ods";
    ASSERT_TRUE(wb.WriteToFile(xlsx).ok());
    ASSERT_TRUE(wb.WriteToFile(ods).ok());
    // Sorted, so that the order in which each reader prints its lines does not matter.
    auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);) out.push_back(l);
        std::sort(out.begin(), out.end());
        return out;
    };
    // With --typed the script prints the kind of each cell in place of its number format, the form
    // the .ods reader uses.
    const auto from_xlsx = lines(read_back(xlsx, "read_xlsx.py", "--typed"));
    const auto from_ods = lines(read_back(ods, "read_ods.py"));
    EXPECT_EQ(from_ods, from_xlsx);
    // Equality alone would also hold if both outputs were empty or wrong in the same way, so the
    // important lines are spelled out. Trailing zeros are gone on both sides: 12.50 reads as 12.5
    // and 0.00 as 0.
    for (const char* line : {
             "PKPiR!A1\ttext\tZażółć gęślą jaźń - ŁÓDŹ",
             "PKPiR!B4\ttext\tNr  dowodu   księgowego",
             "PKPiR!D4\ttext\t z blankiem na początku i końcu ",
             "PKPiR!E4\ttext\ta & <b> \"c\"\\ndrugi wiersz",
             "PKPiR!A5\tnumber\t1",
             "PKPiR!B5\tdate\t2024-01-31",
             "PKPiR!G5\tcurrency\t1234567.89",
             "PKPiR!H5\tcurrency\t-0.01",
             "PKPiR!I5\tnumber\t12.5",
             "PKPiR!M8\tnumber\t-3",
             "PKPiR!B9\tdate\t1999-12-01",
             "PKPiR!col1\twidth\t5.0",
             "PKPiR!col4\twidth\t25.0",
             "PKPiR!row3\theight\t12.5",
             "PKPiR!row4\theight\t30.0",
             "Ewidencja przychodów!A1\tcurrency\t0",
         })
        EXPECT_NE(std::find(from_ods.begin(), from_ods.end(), line), from_ods.end()) << line;
    EXPECT_FALSE(leftovers(out_dir()));
}
