// The schema check of a document, read as it goes: what it says of a valid
// and of a faulty document, whether it gets the bytes or the file, and
// where it places the first fault.
#include <gtest/gtest.h>

#include <fstream>

#include "base/files.h"
#include "base/tests/testing.h"
#include "xsdcheck/xsdcheck.h"

namespace tvx::xsdcheck {
namespace {

namespace fs = std::filesystem;

// Schemas and fixture are read from the source tree that TVX_SOURCE_DIR names, so the cases run
// against the schema files kept there.
const fs::path kSchemas = fs::path(TVX_SOURCE_DIR) / "onlinelib/xsd";

// Read anew on each call, so a test may edit its copy freely.
std::string fixture() { return *read_file(fs::path(TVX_SOURCE_DIR) / "onlinelib/tests/data/jpk_vat3.xml"); }

// Changes the first match alone. A `from` that is not there fails the test but returns the text
// unchanged, so a fixture that has drifted is reported by the needle it lost.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The second sales row of the fixture, the same as its first.
std::string two_rows() {
    const std::string doc = fixture();
    // The row is cut from its own indentation up to that of the control element, so a copy put
    // before that element keeps the layout.
    const size_t from = doc.find("  <tns:SprzedazWiersz>"), to = doc.find("  <tns:SprzedazCtrl>");
    // The part up to `to` already holds row 1, and the copy follows it as row 2. The control
    // element stays as it was, since the schema does not compare it with the rows.
    return doc.substr(0, to) + replaced(doc.substr(from, to - from), "<tns:LpSprzedazy>1<", "<tns:LpSprzedazy>2<") +
           doc.substr(to);
}

// The fixture with `n` sales rows, numbered 1 to n: a document that the
// check reads in more than one chunk.
std::string many_rows(int n) {
    const std::string doc = fixture();
    const size_t from = doc.find("  <tns:SprzedazWiersz>"), to = doc.find("  <tns:SprzedazCtrl>");
    const std::string row = doc.substr(from, to - from);
    std::string text = doc.substr(0, to);
    // Starts at 2 because `text` already holds row 1: n = 400 adds 399 copies.
    for (int i = 2; i <= n; ++i)
        text += replaced(row, "<tns:LpSprzedazy>1<", "<tns:LpSprzedazy>" + std::to_string(i) + "<");
    return text + doc.substr(to);
}

// The check of a file that grows as `text` is written into it a little at
// a time, each part told to the check once it is in the file.
Result<int32_t> checked_as_written(const fs::path& file, const std::string& text, SchemaFinding* found) {
    { std::ofstream create(file, std::ios::binary | std::ios::trunc); }
    // The file has to exist by now: the check's thread opens it without creating it, and would
    // answer at once that it cannot be read.
    auto check = CheckAsWritten::start(file, kSchemas);
    std::ofstream out(file, std::ios::binary | std::ios::app);
    // Parts this small end in the middle of tags and values, so the check has to carry on from any
    // byte.
    constexpr size_t kPart = 97;
    for (size_t at = 0; at < text.size(); at += kPart) {
        // The last part is what remains: 200 bytes go out as 97, 97 and 6.
        out.write(text.data() + at, static_cast<std::streamsize>(std::min(kPart, text.size() - at)));
        // Flushed before the check is told: it reads up to the count it was given, and finding no
        // bytes there makes the file unreadable.
        out.flush();
        // Takes the total so far, not the size of the part: 97, 194, 200 for those 200 bytes.
        check->written(std::min(text.size(), at + kPart));
    }
    // Has to come before result(), which treats a file not yet finished as given up.
    check->finish();
    return check->result(found);
}

// Each case goes through all three ways in, which must agree on code, message and place.
TEST(Xsdcheck, FaultsAreNamedWithTheirPlace) {
    const std::string doc = fixture();
    struct Case {
        const char* name;
        std::string text;
        int32_t code;
        std::string message;
        // Element, row element, and the row's number among the root's like-named children. A fault
        // at the root itself has no row, hence "" and 0.
        SchemaFinding finding;
    };
    const std::string ns = "{http://jpk.mf.gov.pl/wzor/2017/11/13/1113/}";
    // The elements the schema allows where the foreign one stands, in the order and spelling
    // libxml2 lists them; a changed schema sequence changes this text.
    const std::string expected_here = "( " + ns + "DataSprzedazy, " + ns + "K_10, " + ns + "K_11, " + ns + "K_12, " +
                                      ns + "K_13, " + ns + "K_14, " + ns + "K_15, " + ns + "K_17, " + ns + "K_19, " +
                                      ns + "K_21 )";
    // Code 0 is valid, 2 is read and found invalid, 1 is not checked. A message of code 2 is
    // libxml2's text without its line end, then ";;Dotyczy /" and one "/name" per open element,
    // which gives "//JPK/...". A document that is not well-formed gets code 1 and an empty finding
    // even when a fault came before the cut.
    const Case cases[] = {
        {"valid", doc, 0, "", {}},
        {"wrong value",
         replaced(doc, "<tns:K_20>23.00<", "<tns:K_20>dużo<"),
         2,
         "Element '" + ns + "K_20': 'dużo' is not a valid value of the atomic type '" + ns +
             "TKwotowy'.;;Dotyczy //JPK/SprzedazWiersz/K_20",
         {"K_20", "SprzedazWiersz", 1}},
        {"wrong value in the second row",
         replaced(two_rows(), "<tns:LpSprzedazy>2</tns:LpSprzedazy>", "<tns:LpSprzedazy>x</tns:LpSprzedazy>"),
         2,
         "Element '" + ns + "LpSprzedazy': 'x' is not a valid value of the atomic type '" + ns +
             "TNaturalnyJPK'.;;Dotyczy //JPK/SprzedazWiersz/LpSprzedazy",
         {"LpSprzedazy", "SprzedazWiersz", 2}},
        {"valid, longer than a chunk read", many_rows(400), 0, "", {}},
        {"wrong value in a row far past the first chunk",
         replaced(many_rows(400), "<tns:LpSprzedazy>399</tns:LpSprzedazy>", "<tns:LpSprzedazy>x</tns:LpSprzedazy>"),
         2,
         "Element '" + ns + "LpSprzedazy': 'x' is not a valid value of the atomic type '" + ns +
             "TNaturalnyJPK'.;;Dotyczy //JPK/SprzedazWiersz/LpSprzedazy",
         {"LpSprzedazy", "SprzedazWiersz", 399}},
        {"missing element",
         replaced(doc, "<tns:NazwaSystemu>Talvorex</tns:NazwaSystemu>", ""),
         2,
         "Element '" + ns + "Naglowek': Missing child element(s). Expected is ( " + ns +
             "NazwaSystemu ).;;Dotyczy //JPK/Naglowek",
         {"Naglowek", "Naglowek", 1}},
        {"unexpected element",
         replaced(doc, "<tns:K_19>", "<tns:Obcy>1</tns:Obcy><tns:K_19>"),
         2,
         "Element '" + ns + "Obcy': This element is not expected. Expected is one of " + expected_here +
             ".;;Dotyczy //JPK/SprzedazWiersz/Obcy",
         {"Obcy", "SprzedazWiersz", 1}},
        {"wrong attribute",
         replaced(doc, "kodSystemowy=\"JPK_VAT (3)\"", "kodSystemowy=\"JPK_VAT (9)\""),
         2,
         "Element '" + ns +
             "KodFormularza', attribute 'kodSystemowy': The value 'JPK_VAT (9)' does not match the "
             "fixed value constraint 'JPK_VAT (3)'.;;Dotyczy //JPK/Naglowek/KodFormularza",
         {"KodFormularza", "Naglowek", 1}},
        {"text among elements",
         replaced(doc, "<tns:K_19>", "tekst<tns:K_19>"),
         2,
         "Element '" + ns +
             "SprzedazWiersz': Character content other than whitespace is not allowed because the "
             "content type is 'element-only'.;;Dotyczy //JPK/SprzedazWiersz",
         {"SprzedazWiersz", "SprzedazWiersz", 1}},
        {"wrong root",
         replaced(replaced(doc, "<tns:JPK ", "<tns:JPKX "), "</tns:JPK>", "</tns:JPKX>"),
         2,
         "Element '" + ns + "JPKX': No matching global declaration available for the validation root.;;Dotyczy //JPKX",
         {"JPKX", "", 0}},
        {"cut short", doc.substr(0, doc.size() - 20), 1, "Nie udało się wczytać pliku", {}},
        {"fault before a cut",
         replaced(doc, "<tns:K_20>23.00<", "<tns:K_20>dużo<").substr(0, doc.size() - 20),
         1,
         "Nie udało się wczytać pliku",
         {}},
        {"no namespace", "<JPK><Naglowek/></JPK>", 1, "Nie można pobrać przestrzeni nazw", {}},
    };
    testing::TempFolder dir("tvx-xsdcheck");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / "doc.xml";
        ASSERT_TRUE(write_file_atomic(file, c.text).ok());
        // The bytes, the file, and the file as it is written.
        for (const int from_file : {0, 1, 2}) {
            // New for each way, so that a place left by one cannot pass for the answer of the
            // next.
            SchemaFinding found;
            const auto r = from_file == 2 ? checked_as_written(dir / "growing.xml", c.text, &found)
                           : from_file    ? verify_file(file, kSchemas, &found)
                                          : verify_text(c.text, kSchemas, &found);
            // Success carries 0 as its value and failure its code in the error, so both compare
            // with one column.
            EXPECT_EQ(r.ok() ? *r : r.error().code, c.code) << from_file;
            EXPECT_EQ(r.ok() ? "" : r.error().message, c.message) << from_file;
            EXPECT_EQ(found.element, c.finding.element) << from_file;
            EXPECT_EQ(found.row_element, c.finding.row_element) << from_file;
            EXPECT_EQ(found.row, c.finding.row) << from_file;
        }
    }
    // A missing file is told apart from an unreadable one before it is opened.
    EXPECT_EQ(verify_file(dir / "none.xml", kSchemas).error().message, "Brak pliku");
}

// A check beside a writer that gives up, or whose answer is asked before the
// file is whole, says it could not check; one nobody asks goes without a
// wait for a file that never ends.
TEST(Xsdcheck, ACheckAsWrittenOfAFileNeverFinishedIsNoAnswer) {
    const std::string doc = fixture();
    testing::TempFolder dir("tvx-xsdcheck");
    const fs::path file = dir / "half.xml";
    // The whole document is on disk from the start, so it is the writer's word alone that holds
    // the check back.
    ASSERT_TRUE(write_file_atomic(file, doc).ok());
    enum class End { Abandoned, AskedEarly, Dropped };
    for (const End end : {End::Abandoned, End::AskedEarly, End::Dropped}) {
        SCOPED_TRACE(static_cast<int>(end));
        auto check = CheckAsWritten::start(file, kSchemas);
        // The check may read the first half and then waits for more.
        check->written(doc.size() / 2);
        if (end == End::Dropped) {
            // The destructor gives the check up before it joins the thread; a join alone would
            // wait forever on a reader still waiting for bytes.
            check.reset();
            continue;
        }
        // AskedEarly makes no call here: result() itself gives up a check that was not finished.
        if (end == End::Abandoned) check->abandon();
        const auto r = check->result();
        ASSERT_FALSE(r.ok());
        // Neither valid nor invalid, although the half that was read holds no fault.
        EXPECT_EQ(r.error().code, kVerifyNotChecked);
        EXPECT_EQ(r.error().message, "Nie udało się wczytać pliku");
    }
    // Needs neither written() nor finish(): the thread fails to open the file and leaves its
    // answer. The words differ from verify_file's "Brak pliku", as nothing looks for the file
    // beforehand.
    EXPECT_EQ(CheckAsWritten::start(dir / "none.xml", kSchemas)->result().error().message,
              "Nie udało się wczytać pliku");
}

}  // namespace
}  // namespace tvx::xsdcheck
