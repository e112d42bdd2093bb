// The imports of the JPK_VAT page: whole or nothing, from a JPK_VAT file,
// a CSV file and the KS-Hurt tables.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/files.h"
#include "dbf/dbf.h"
#include "dbf/io.h"
#include "jpk/tests/sample_hashes.h"
#include "jpk/writers.h"
#include "model/imports.h"
#include "model/sheet.h"

namespace tvx::jpkeditor {
namespace {

namespace fs = std::filesystem;

bool has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// Each test gets an empty directory of its own, with the process id in its name so that test
// processes running side by side do not share files, and a new document to import into. The tests
// write a source file there, import it into doc and look at the two row lists.
class EditorImport : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("qxjpk_import_" + std::to_string(::getpid()));
        // A directory left by an earlier process with the same id is cleared first, since a
        // leftover file would be imported as if the test had written it.
        fs::remove_all(dir);
        fs::create_directories(dir);
        doc = new_document(editor_kinds()[2]);  // JPK_VAT (3)
    }
    void TearDown() override { fs::remove_all(dir); }
    // This reads through doc on each call, so it follows when a test replaces doc. A reference
    // kept from before an import or a new document must not be used after it.
    const List& sales() { return doc.hash.get("sprzedaz").list(); }
    const List& purchases() { return doc.hash.get("zakup").list(); }

    fs::path dir;
    EditorDocument doc;
};

TEST_F(EditorImport, CsvLinesGiveSalesAndPurchasesOrNothing) {
    const fs::path csv = dir / "jpk.csv";
    // One CSV line can carry a sale and a purchase, and a number of 0 means that side is absent:
    // the first data line is a sale only, the second a purchase only. The text also starts with a
    // byte order mark, ends its lines with CR LF and has a semicolon inside quotes, which must not
    // split the name.
    ASSERT_TRUE(write_file_atomic(csv,
                                  "\xEF\xBB\xBFLpSprzedazy;NrKontrahenta;NazwaKontrahenta;DataWystawienia;K_19;K_20;"
                                  "LpZakupu;NrDostawcy;DataZakupu;K_45;K_46\r\n"
                                  "1;PL 123-456-32-18;\"Firma; sp. z o.o.\";2024-05-07;100.00;23.00;0;;;;\r\n"
                                  "0;;;;;;5;526-000-12-46;2024-05-08;10.00;2.30\r\n")
                    .ok());
    ASSERT_TRUE(import_csv(doc, {csv, true, true}).ok());
    ASSERT_EQ(sales().size(), 1u);
    ASSERT_EQ(purchases().size(), 1u) << "LpSprzedazy 0 with LpZakupu 5: a purchase only";
    const Record& s = sales()[0].record();
    // Spaces and dashes go and the country prefix stays: "PL 123-456-32-18" becomes
    // "PL1234563218".
    EXPECT_EQ(s.get("NrKontrahenta").text(), "PL1234563218");
    EXPECT_EQ(s.get("NazwaKontrahenta").text(), "Firma; sp. z o.o.");
    EXPECT_EQ(s.get("DataWystawienia").date(), *Date::from_ymd(2024, 5, 7));
    EXPECT_EQ(s.get("K_20").number(), *Decimal::parse("23"));
    EXPECT_EQ(purchases()[0].record().get("LpZakupu").number().to_int(), 5);
    EXPECT_EQ(purchases()[0].record().get("NrDostawcy").text(), "5260001246");

    // A bad amount on line 3 keeps nothing of the file.
    ASSERT_TRUE(write_file_atomic(csv, "LpSprzedazy;K_19\n1;5.00\n2;5,00x\n").ok());
    const Status bad = import_csv(doc, {csv, true, true});
    ASSERT_FALSE(bad.ok());
    EXPECT_TRUE(has(bad.error().message, "Błąd podczas importu danych:\n")) << bad.error().message;
    EXPECT_TRUE(has(bad.error().message, "wiersz 3, kolumna K_19")) << bad.error().message;
    // The one sale is the first import's. The good row "1;5.00" before the bad one was not added,
    // and the sale already there was not dropped.
    EXPECT_EQ(sales().size(), 1u);

    // An empty name and a name with no file behind it get different messages, so the empty one has
    // to be told apart before the file is looked for.
    EXPECT_EQ(import_csv(doc, {"", true, true}).error().message, "Proszę wprowadzić nazwę pliku źródłowego.");
    EXPECT_EQ(import_csv(doc, {dir / "brak.csv", true, true}).error().message, "Plik źródłowy nie istnieje.");
}

// The file's amounts, dates and numbers only in the schema's form, as the XML
// import reads them: anything else refuses the file naming line and column,
// never rounds or reads another day.
TEST_F(EditorImport, CsvValuesOnlyInTheSchemasForm) {
    const fs::path csv = dir / "v.csv";
    // One value put in one column of an otherwise good line, and whether the import must take it.
    struct Case {
        const char* column;
        const char* text;
        bool read;
    };
    // A whole number may have a sign ("+1") but no decimal part, not even "1.0". An amount has a
    // point and no grouping, and "100.005" is refused for its third place. The first date has a
    // letter O in place of a zero.
    const std::vector<Case> cases = {
        {"K_19", "100.005", false},
        {"K_19", "1 234.00", false},
        {"K_19", "12,50", false},
        {"K_19", "1e3", false},
        {"K_19", "100.50", true},
        {"K_19", "-0.5", true},
        {"DataWystawienia", "2O24-01-10", false},
        {"DataWystawienia", "2024-01-10junk", false},
        {"DataWystawienia", "2024-1a-10", false},
        {"DataWystawienia", "2024- 1-10", false},
        {"DataWystawienia", "10.01.2024", false},
        {"DataWystawienia", "2024-01-10", true},
        {"LpSprzedazy", "1.0", false},
        {"LpSprzedazy", "1 0", false},
        {"LpSprzedazy", "+1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " " + c.text);
        // A new document for each case, so that the count of one row or none below belongs to this
        // case alone.
        doc = new_document(editor_kinds()[2]);
        const std::string header = "LpSprzedazy;DataWystawienia;K_19";
        const std::vector<std::string> names = {"LpSprzedazy", "DataWystawienia", "K_19"};
        // Good values for all three columns. The loop replaces just the tested one, so a refusal
        // can come from nothing else: for K_19 and "12,50" the line is "1;2024-01-10;12,50".
        std::vector<std::string> values = {"1", "2024-01-10", "1.00"};
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == c.column) values[i] = c.text;
        ASSERT_TRUE(write_file_atomic(csv, header + "\n" + values[0] + ";" + values[1] + ";" + values[2] + "\n").ok());
        const Status s = import_csv(doc, {csv, true, true});
        if (c.read) {
            ASSERT_TRUE(s.ok()) << s.error().message;
            EXPECT_EQ(sales().size(), 1u);
        } else {
            ASSERT_FALSE(s.ok());
            EXPECT_TRUE(has(s.error().message,
                            "wiersz 2, kolumna " + std::string(c.column) + ": niepoprawna wartość \"" + c.text + "\""))
                << s.error().message;
            EXPECT_TRUE(sales().empty());
        }
    }
}

TEST_F(EditorImport, XmlTakesTheRowsOfJpkVatOnly) {
    const fs::path v2 = dir / "v2.xml", v7 = dir / "v7.xml";
    ASSERT_TRUE(write_file_atomic(v2, *jpk::JPK_VAT(jpk::testing::vat_hash())).ok());
    ASSERT_TRUE(write_file_atomic(v7, *jpk::JPK_V7M_2(jpk::testing::v7_hash(true, false, true))).ok());
    // The flags after the path choose sales and purchases, here sales only. The source is a
    // JPK_VAT (2) file and the document a JPK_VAT (3): the rows are taken across the variants.
    ASSERT_TRUE(import_xml(doc, {v2, true, false}).ok());
    EXPECT_EQ(sales().size(), jpk::testing::vat_hash().get("sprzedaz").list().size());
    EXPECT_TRUE(purchases().empty());
    EXPECT_FALSE(doc.hash.has("NIP")) << "the header is not taken";
    const Status refused = import_xml(doc, {v7, true, true});
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(has(refused.error().message, "JPK_V7M (2)")) << refused.error().message;
}

TEST_F(EditorImport, KsHurtTablesGiveSalesAndPurchases) {
    // The space between the letters is kept and the one at the end is dropped.
    EXPECT_EQ(mazovia_text("\x86\x8D\x91\x92\xA4\xA2\x9E\xA6\xA7\x8F\x95\x90\x9C\xA5\xA3\x98\xA0\xA1 \x80 "),
              "ąćęłńóśźżĄĆĘŁŃÓŚŹŻ Ç");
    const fs::path folder = dir / "kshurt";
    fs::create_directories(folder);
    dbf::Structure st = {{"TYPD", dbf::FieldType::Char, 2},  {"NDOK", dbf::FieldType::Char, 20},
                         {"NIPK", dbf::FieldType::Char, 16}, {"NZWK", dbf::FieldType::Char, 40},
                         {"ADRK", dbf::FieldType::Char, 40}, {"DTA2", dbf::FieldType::Date, 8},
                         {"DTA3", dbf::FieldType::Date, 8}};
    for (const char* f : {"P51", "P52", "P53", "P54", "P55", "P61", "P62", "P63"})
        st.push_back({f, dbf::FieldType::Numeric, 12, 2});
    const fs::path file = folder / "FAKTURY.DBF";
    ASSERT_TRUE(dbf::Table::create(file, st).ok());
    {
        // The table is open only within this block, so that its handle is gone before the import
        // opens the same file.
        auto t = dbf::Table::open(file, {dbf::Share::Exclusive, dbf::Access::ReadWrite});
        ASSERT_TRUE(t.ok());
        // A failed ASSERT in here leaves the lambda, not the test; the test goes on with the next
        // row.
        auto row = [&](const char* typd, const char* name, const char* p51, const char* p61, const char* p52) {
            ASSERT_TRUE((*t)->append_blank().ok());
            ASSERT_TRUE((*t)->put("TYPD", Value(std::string(typd))).ok());
            ASSERT_TRUE((*t)->put("NDOK", Value(std::string("FV/1"))).ok());
            ASSERT_TRUE((*t)->put("NIPK", Value(std::string("526-000-12-46"))).ok());
            // The name is given as the table's own bytes, so it is stored raw. A raw value has to
            // fill the field, hence the padding to its 40 bytes; a name must not be longer than
            // that.
            ASSERT_TRUE((*t)->put_raw((*t)->field_index("NZWK"),
                                      std::string(name) + std::string(40 - std::string(name).size(), ' '))
                            .ok());
            ASSERT_TRUE((*t)->put("DTA2", Value(*Date::from_ymd(2024, 5, 7))).ok());
            ASSERT_TRUE((*t)->put("P51", Value(*Decimal::parse(p51))).ok());
            ASSERT_TRUE((*t)->put("P61", Value(*Decimal::parse(p61))).ok());
            ASSERT_TRUE((*t)->put("P52", Value(*Decimal::parse(p52))).ok());
        };
        // The document type decides the side: "1S" becomes a sale, "SZ" a purchase, and "1X" is
        // passed over.
        row("1S", "Sp\xA2\x92ka \x8F\x80", "100", "23", "0");
        row("SZ", "Dostawca", "50", "11.5", "10");
        row("1X", "Inny", "1", "1", "1");
        ASSERT_TRUE((*t)->sync().ok());
    }
    int last_record = 0;
    ASSERT_TRUE(import_kshurt(doc, {folder, true, true, true}, [&](int, int, int r, int) { last_record = r; }).ok());
    // The progress call counts the records read, the passed over "1X" among them, not the rows
    // taken.
    EXPECT_EQ(last_record, 3);
    ASSERT_EQ(sales().size(), 1u);
    ASSERT_EQ(purchases().size(), 1u);
    const Record& s = sales()[0].record();
    EXPECT_EQ(s.get("NazwaKontrahenta").text(), "Spółka ĄÇ");
    EXPECT_EQ(s.get("NrKontrahenta").text(), "5260001246");
    EXPECT_EQ(s.get("K_19").number(), *Decimal::parse("100"));
    EXPECT_EQ(s.get("K_20").number(), *Decimal::parse("23"));
    EXPECT_FALSE(s.has("K_17")) << "a zero amount is not taken";
    const Record& p = purchases()[0].record();
    // Two net amounts of the record are added up: 50 from P51 and 10 from P52 give 60.
    EXPECT_EQ(p.get("K_45").number(), *Decimal::parse("60"));
    EXPECT_EQ(p.get("K_46").number(), *Decimal::parse("11.5"));
    // Purchases are numbered by themselves: this one is the table's second record but the first
    // purchase.
    EXPECT_EQ(p.get("LpZakupu").number().to_int(), 1);
    // The test never asks for the control sums, so the import has to bring them up to date itself.
    EXPECT_EQ(doc.hash.get("ZakupCtrl").record().get("PodatekNaliczony").number(), *Decimal::parse("11.5"));
    // The written file holds no raw byte.
    const std::string text = *document_text(doc);
    EXPECT_TRUE(has(text, "Spółka ĄÇ"));
}

// A record of a KS-Hurt table that cannot be read ends the import with an
// error naming the file, whichever read fails; the rows before it are not
// taken as if the file ended there.
TEST_F(EditorImport, AReadErrorOfAKsHurtTableIsReportedNamingTheFile) {
    const fs::path folder = dir / "kshurt";
    fs::create_directories(folder);
    const fs::path file = folder / "FAKTURY.DBF";
    // The two wide texts make a record about 550 bytes and the 60 rows about 33 KB, so that the
    // table is not read in one or two goes.
    dbf::Structure st = {{"TYPD", dbf::FieldType::Char, 2},   {"NDOK", dbf::FieldType::Char, 20},
                         {"NIPK", dbf::FieldType::Char, 16},  {"NZWK", dbf::FieldType::Char, 200},
                         {"ADRK", dbf::FieldType::Char, 200}, {"DTA2", dbf::FieldType::Date, 8},
                         {"DTA3", dbf::FieldType::Date, 8}};
    for (const char* f : {"P51", "P52", "P53", "P54", "P55", "P61", "P62", "P63"})
        st.push_back({f, dbf::FieldType::Numeric, 12, 2});
    ASSERT_TRUE(dbf::Table::create(file, st).ok());
    constexpr int kRows = 60;
    {
        auto t = dbf::Table::open(file, {dbf::Share::Exclusive, dbf::Access::ReadWrite});
        ASSERT_TRUE(t.ok());
        for (int i = 0; i < kRows; ++i) {
            ASSERT_TRUE((*t)->append_blank().ok());
            ASSERT_TRUE((*t)->put("TYPD", Value(std::string("1S"))).ok());
            ASSERT_TRUE((*t)->put("NDOK", Value("FV/" + std::to_string(i + 1))).ok());
            ASSERT_TRUE((*t)->put("P51", Value(Decimal(10))).ok());
        }
        ASSERT_TRUE((*t)->sync().ok());
    }
    dbf::FaultyFileSystem faulty(dbf::posix_file_system());
    // Set only now, after the table is written, so that the faults can hit nothing but the import.
    // The setting holds for the whole dbf library, not for one table.
    dbf::set_file_system(&faulty);
    // Puts the usual file system back even when an ASSERT leaves the test early. It is declared
    // after faulty and so destroyed before it, and the library never holds a pointer to a dead
    // object.
    struct Back {
        ~Back() { dbf::set_file_system(nullptr); }
    } back;
    // A run without faults counts how many reads an import makes. The loop then repeats the
    // import, with a different one of these reads failing each time.
    const int before = faulty.calls(dbf::FaultyFileSystem::Op::Read);
    ASSERT_TRUE(import_kshurt(doc, {folder, true, true, false}, {}).ok());
    const int reads = faulty.calls(dbf::FaultyFileSystem::Op::Read) - before;
    ASSERT_EQ(sales().size(), static_cast<size_t>(kRows));
    ASSERT_GT(reads, 2);
    int errors = 0;
    for (int nth = 1; nth <= reads; ++nth) {
        SCOPED_TRACE("read " + std::to_string(nth));
        doc = new_document(editor_kinds()[2]);
        faulty.fail_at(dbf::FaultyFileSystem::Op::Read, nth, dbf::FaultyFileSystem::Fault::Error);
        const Status s = import_kshurt(doc, {folder, true, true, false}, {});
        // The fault is cleared before the checks, so that it cannot reach into the next round.
        faulty.reset();
        // The import may get over a failed read, but then all 60 rows must be there. Success with
        // fewer rows is the case this test is after.
        if (s.ok()) {
            EXPECT_EQ(sales().size(), static_cast<size_t>(kRows)) << "rows lost without a word";
            continue;
        }
        ++errors;
        EXPECT_TRUE(has(s.error().message, "Błąd podczas importu danych:\n" + file.string() + ": "))
            << s.error().message;
        EXPECT_TRUE(sales().empty()) << "whole or nothing";
    }
    // Without this the test would pass even if no failed read were ever reported.
    EXPECT_GT(errors, 0);
}

}  // namespace
}  // namespace tvx::jpkeditor
