// The document store without its screens: rows and files of stored
// documents, external files and correction texts, on a real data folder.
#include "edecl/store.h"

#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "base/files.h"
#include "base/tests/testing.h"
#include "base/vars.h"
#include "data/company.h"
#include "dbf/dbf.h"
#include "data/dictionary.h"
#include "data/table_maintenance.h"
#include "tables/table_access.h"
#include "tables/tests/answering_notices.h"

namespace tvx::edecl {
namespace {

namespace fs = std::filesystem;
using tvx::testing::file_bytes;

// Each test gets its own temporary folder with freshly made edeklar and tresckor tables. The
// tables are closed in TearDown, which runs before the folder member is destroyed, so nothing is
// still open when the files go.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Variables and open tables are shared by the whole process, so whatever an earlier test
        // left is dropped before the data folder changes.
        VarStore::global().clear();
        tables::CLOSE_();
        tables::set_data_folder(folder.path());
        for (const char* alias : {"edeklar", "tresckor"})
            ASSERT_OKS(data::DBFUTWORZTABELE(alias, folder / (std::string(alias) + ".dbf")));
        // The company number is three characters wide, right-aligned; the first test expects FIRMA
        // to come back in exactly this spelling.
        data::IDENT_FIR.set("  1");
    }
    void TearDown() override {
        tables::CLOSE_();
        tables::set_data_folder({});
        VarStore::global().clear();
    }
    // Opens a handle of its own on the file, apart from the one the store uses. EXPECT is used
    // since ASSERT cannot return from a function that has a result.
    std::unique_ptr<dbf::Table> edeklar() {
        auto t = dbf::Table::open(folder / "edeklar.dbf");
        EXPECT_TRUE(t.ok());
        return t.ok() ? std::move(t).value() : nullptr;
    }

    tvx::testing::TempFolder folder{"tvx-edecl", tvx::testing::TempFolder::Enter::Yes};
    // Two processes storing at once wait for each other's locks.
    tables::AnsweringNotices notices;
};

// CRLF line ends and Polish letters in UTF-8 are here so that a newline translation or a change of
// code page would break the byte comparison.
constexpr std::string_view kDocument =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Deklaracja>\r\n  <P_1>Zażółć</P_1>\r\n</Deklaracja>";

TEST_F(StoreTest, TheFirstDocumentCreatesTheFolderAndItsFileByteForByte) {
    ASSERT_FALSE(fs::exists(folder / "XML"));
    // The braces hold the kind, the correction mark, the month and the person, as the columns read
    // back below show.
    auto id = store_document(kDocument, {"PIT4R-13", false, 0, 0});
    ASSERT_OKS(id);
    EXPECT_EQ(*id, 1u);
    EXPECT_TRUE(fs::is_directory(folder / "XML"));
    // The number returned is the row's number and also the file's name, padded to six digits: 1
    // gives 000001.xml.
    EXPECT_EQ(file_bytes(folder / "XML" / "000001.xml"), kDocument);
    EXPECT_EQ(EDEKNAZWAPLIKU(1, ".upo.xml"), folder / "XML" / "000001.upo.xml");

    auto t = edeklar();
    ASSERT_OKS(t->go_to(1));
    EXPECT_EQ(t->get("FIRMA").text(), "  1");
    EXPECT_EQ(t->text("RODZAJ"), "PIT4R-13");
    // Month and person 0 stay blank.
    EXPECT_EQ(t->get("MIESIAC").text(), "  ");
    EXPECT_EQ(t->get("OSOBA").text(), "     ");
    EXPECT_FALSE(t->logical("KOREKTA"));
    // Storing stamps the creation time only; the sending time stays empty because nothing has been
    // sent.
    EXPECT_FALSE(t->get("UTWORZONO").datetime().empty());
    EXPECT_TRUE(t->get("WYSLANO").datetime().empty());
}

TEST_F(StoreTest, MonthAndPersonAreRightAlignedAndLargeEmployeeNumbersKept) {
    ASSERT_OKS(store_document(kDocument, {"PIT11-29", true, 3, 1234}));
    // A folder that came from a case-insensitive system is found as it is spelled.
    fs::rename(folder / "XML", folder / "xml");
    ASSERT_OKS(store_document(kDocument, {"VIUDO-1", false, 12, 7}));
    EXPECT_TRUE(fs::exists(folder / "xml" / "000002.xml"));
    // A store that insisted on its own spelling would have made a second folder beside the renamed
    // one.
    EXPECT_FALSE(fs::exists(folder / "XML"));
    auto t = edeklar();
    ASSERT_OKS(t->go_to(1));
    EXPECT_EQ(t->get("MIESIAC").text(), " 3");
    // The column is five wide: 1234 gets one blank in front, 7 gets four.
    EXPECT_EQ(t->get("OSOBA").text(), " 1234");
    EXPECT_TRUE(t->logical("KOREKTA"));
    ASSERT_OKS(t->go_to(2));
    EXPECT_EQ(t->get("MIESIAC").text(), "12");
    EXPECT_EQ(t->get("OSOBA").text(), "    7");
}

TEST_F(StoreTest, ADocumentWhoseFileCannotBeWrittenLeavesNoLiveRow) {
    // "XML" is a file: the folder cannot be made.
    write_file_atomic(folder / "XML", "x").ok();
    auto failed = store_document(kDocument, {"VAT8-11", false, 1, 0});
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().code, kErrStoreFolder);
    // The file's place is taken by a folder: the file cannot be written.
    fs::remove(folder / "XML");
    // The first failure has already used up row 1, so the second attempt takes number 2, and that
    // is the name to block.
    fs::create_directories(folder / "XML" / "000002.xml");
    failed = store_document(kDocument, {"VAT8-11", false, 1, 0});
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().code, kErrStoreFile);

    auto t = edeklar();
    // The count includes deleted rows: each of the two failures appended one and then marked it
    // deleted.
    EXPECT_EQ(t->reccount(), 2u);
    // The filter is a setting outside this handle, so it is switched on again below, both for the
    // go_top check and for later tests.
    dbf::set_deleted_filter(false);
    for (uint32_t n = 1; n <= 2; ++n) {
        ASSERT_OKS(t->go_to(n));
        EXPECT_TRUE(t->deleted()) << n;
    }
    dbf::set_deleted_filter(true);
    ASSERT_OKS(t->go_top());
    EXPECT_TRUE(t->eof());
    // The next document gets a number of its own, as a new row always does.
    fs::remove_all(folder / "XML");
    // Deleted rows 1 and 2 keep their numbers, so the next is 3; a failed store would show here as
    // 0.
    EXPECT_EQ(store_document(kDocument, {"VAT8-11", false, 1, 0}).value_or(0), 3u);
}

TEST_F(StoreTest, TwoProcessesStoringAtOnceGetDistinctNumbersAndFiles) {
    constexpr int kEach = 25;
    auto child = [&](char who) {
        const pid_t pid = fork();
        if (pid == 0) {
            // The count of failures becomes the exit status; it is at most 25, which fits the
            // eight bits a status has.
            int bad = 0;
            for (int i = 0; i < kEach; ++i)
                bad += store_document(std::string(1, who) + std::to_string(i), {"JPKV7M-2", false, 1, 0}).ok() ? 0 : 1;
            tables::CLOSE_();
            // _exit runs no destructors, so the child does not remove the folder its parent still
            // uses; this is why the tables are closed by hand first.
            _exit(bad);
        }
        return pid;
    };
    // Both children are started before either is waited for, otherwise they would not store at the
    // same time.
    const pid_t a = child('A'), b = child('B');
    for (pid_t pid : {a, b}) {
        int status = 0;
        // A failed fork gives -1, and waitpid would then wait for any child and return another
        // number, which this catches.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto tb = edeklar();
    ASSERT_EQ(tb->reccount(), 2u * kEach);
    std::set<std::string> texts;
    std::set<int64_t> ids;
    for ((void)tb->go_top(); !tb->eof(); (void)tb->skip(1)) {
        const int64_t id = tb->number("ID").to_int();
        ids.insert(id);
        // The file is looked up by the row's ID. Had one process overwritten the other's file, two
        // rows would read the same text and the set would hold fewer than 50.
        texts.insert(file_bytes(EDEKNAZWAPLIKU(static_cast<uint32_t>(id))));
    }
    EXPECT_EQ(ids.size(), 2u * kEach);
    EXPECT_EQ(texts.size(), 2u * kEach) << "every row has its own document";
    EXPECT_EQ(texts.count("A0") + texts.count("B24"), 2u);
}

TEST_F(StoreTest, ExternalFilesAreWrittenWholeIntoAFolderMadeForThem) {
    // The folder name loses its outer blanks, its backslash becomes a slash, and the result lies
    // under the test's folder.
    const fs::path out = external_folder(" edek\\deklaracje ");
    EXPECT_EQ(out, folder.path() / "edek/deklaracje");
    ASSERT_OKS(save_external_declaration(out, " PIT4R_2024 ", "stara treść, dłuższa niż nowa"));
    ASSERT_OKS(save_external_declaration(out, "PIT4R_2024", kDocument));
    EXPECT_EQ(file_bytes(out / "PIT4R_2024.xml"), kDocument);
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1) << "no temporary file is left";

    // Refused are names that are empty once trimmed and names with a separator of either kind,
    // which could lead out of the folder.
    for (const char* name : {"", "   ", "../poza", "a/b", "a\\b"}) {
        const Status s = save_external_declaration(out, name, kDocument);
        ASSERT_FALSE(s.ok()) << name;
        EXPECT_EQ(s.error().code, kErrStoreName) << name;
    }
    write_file_atomic(folder / "plik", "x").ok();
    const Status s = save_external_declaration(folder / "plik" / "pod", "x", kDocument);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().message, kMsgNoFolder);
}

TEST_F(StoreTest, CorrectionTextsAreKeptPerSymbolAndKeys) {
    EXPECT_EQ(tresckor_key("VAT-7", 1, 3),
              "VAT-7           "
              "     1"
              "     3");
    // A text never stored reads as an empty success; the question mark would appear only on an
    // error.
    EXPECT_EQ(EDEKWCZYTAJTRESCKOR("VAT-7", 1, 3).value_or("?"), "");
    ASSERT_OKS(EDEKZAPISZTRESCKOR("VAT-7", 1, 3, "Pierwsza wersja"));
    ASSERT_OKS(EDEKZAPISZTRESCKOR("PIT-11", 1, 3, "Inny formularz"));
    ASSERT_OKS(EDEKZAPISZTRESCKOR("VAT-7", 1, 3, "Druga wersja\r\nz drugą linią"));
    EXPECT_EQ(EDEKWCZYTAJTRESCKOR("VAT-7", 1, 3).value_or("?"), "Druga wersja\r\nz drugą linią");
    EXPECT_EQ(EDEKWCZYTAJTRESCKOR("PIT-11", 1, 3).value_or("?"), "Inny formularz");
    // Only the last number differs from a stored key, so the whole key has to match. The rewritten
    // VAT-7 text replaced its row, hence two rows below, not three.
    EXPECT_EQ(EDEKWCZYTAJTRESCKOR("VAT-7", 1, 4).value_or("?"), "");
    auto t = dbf::Table::open(folder / "tresckor.dbf");
    ASSERT_TRUE(t.ok());
    EXPECT_EQ((*t)->reccount(), 2u);
}

TEST(StoreUpgrade, TheNarrowPersonFieldIsWidenedWithItsNumbersRightAligned) {
    tvx::testing::TempFolder dir("tvx-edecl-up");
    dbf::Structure narrow = data::AEDEKLARDBF();
    for (auto& f : narrow)
        if (f.name == "OSOBA") f.width = 3;
    ASSERT_OKS(dbf::Table::create(dir / "edeklar.dbf", narrow));
    {
        // The inner braces end this exclusive handle before upgrade_structure needs the file.
        auto t = dbf::Table::open(dir / "edeklar.dbf", {dbf::Share::Exclusive});
        ASSERT_TRUE(t.ok());
        // One number with a blank in front, one filling the old width, and a blank one, which must
        // stay blank and not turn into 0.
        for (const char* person : {" 12", "999", "   "}) {
            ASSERT_OKS((*t)->append_blank());
            ASSERT_OKS((*t)->put("OSOBA", Value(person)));
            ASSERT_OKS((*t)->put("RODZAJ", Value("PIT11-29")));
        }
        ASSERT_OKS((*t)->commit());
    }
    ASSERT_OKS(data::upgrade_structure(dir.path()));
    auto t = dbf::Table::open(dir / "edeklar.dbf");
    ASSERT_TRUE(t.ok());
    std::vector<std::string> persons;
    for ((void)(*t)->go_top(); !(*t)->eof(); (void)(*t)->skip(1)) persons.push_back((*t)->get("OSOBA").text());
    EXPECT_EQ(persons, (std::vector<std::string>{"   12", "  999", "     "}));
}

TEST(StoreCodes, SaftAndAdHocKinds) {
    // The kind is recognised by its beginning in either case of letters, while only some of the
    // JPK kinds count as ad hoc.
    EXPECT_TRUE(is_saft("JPKV7M-2"));
    EXPECT_TRUE(is_saft("jpkfa-4"));
    EXPECT_FALSE(is_saft("PIT4R-13"));
    EXPECT_TRUE(EDEKCZYDORAZNIE("JPKKPR-2"));
    EXPECT_TRUE(EDEKCZYDORAZNIE("JPKEWP-3"));
    EXPECT_FALSE(EDEKCZYDORAZNIE("JPKV7M-2"));
}

}  // namespace
}  // namespace tvx::edecl
