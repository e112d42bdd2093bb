/*
 * Checks how graphic reports pass their data to a report engine and how printouts are chosen,
 * printed, previewed and remembered. Most tests build a Host, whose recording engine turns calls
 * into log lines that are compared in order; with Host(false) the real engine runs instead. The
 * Host's callbacks take the place of the screen, the viewer and the printer: the test sets the
 * answer beforehand and reads back what was offered, told and printed. The profile, the company
 * and the PARAM_ZGT setting travel through the global VarStore, so it has to be cleared between
 * tests. The later tests store choices in a real table in a temporary folder, first from two
 * report objects in one process, then from several processes at once.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>

#include "base/tests/testing.h"
#include "base/vars.h"
#include "dbf/dbf.h"
#include "print/graphic_report.h"

using namespace tvx;
using namespace tvx::print;
namespace fs = std::filesystem;

namespace {

// Records every engine call as a line; a dataset's row count grows with the
// rows whose fields arrive, as the real engine's does.
class RecordingEngine final : public ReportEngine {
public:
    explicit RecordingEngine(std::vector<std::string>& log) : m_log(log) {}
    // What prepare() returns; 0 is success. The factory sets it right after creating the engine.
    int prepare_code = 0;

    std::string last_error() const override { return "błąd silnika"; }
    int load_from_file(const fs::path& f) override { return note("LOAD " + f.filename().string()); }
    int add_value_text(bool flag, std::string_view n, std::string_view t) override {
        return value("C", flag, n, std::string(t));
    }
    // The prefixes tell which engine call was chosen for a number: 3 arrives here as "NI", 12.5
    // arrives at add_value_number as "NF".
    int add_value_integer(bool flag, std::string_view n, int64_t v) override {
        return value("NI", flag, n, std::to_string(v));
    }
    int add_value_number(bool flag, std::string_view n, const Decimal& v) override {
        return value("NF", flag, n, v.to_string());
    }
    int add_value_date(bool flag, std::string_view n, int y, int m, int d) override {
        return value("D", flag, n, std::to_string(y) + "-" + std::to_string(m) + "-" + std::to_string(d));
    }
    int add_value_logical(bool flag, std::string_view n, bool v) override { return value("L", flag, n, v ? "T" : "F"); }
    int add_dataset(std::string_view n) override {
        // try_emplace leaves an existing entry alone, so naming a dataset a second time does not
        // reset its row count.
        m_rows.try_emplace(std::string(n), 0);
        return note("DS " + std::string(n));
    }
    // An unknown dataset gives the failure code and a known one without rows gives 0, so the
    // caller can tell the two apart.
    int row_count(std::string_view n) override {
        auto it = m_rows.find(std::string(n));
        return it == m_rows.end() ? kEngineFailure : it->second;
    }
    int add_report(ReportEngine&) override { return note("ADD"); }
    int set_double_pass(bool on) override { return note(on ? "DOUBLE" : "SINGLE"); }
    // The title is accepted but not logged, so the expected logs in the tests have no line for it.
    int set_title(std::string_view) override { return 0; }
    // The comma keeps the call in the log even when the returned code makes the preparation fail.
    int prepare() override { return note("PREPARE"), prepare_code; }
    int save_pdf(const fs::path& f) override {
        // A real file has to exist afterwards, because the Host's print callback opens it and
        // reads its first four bytes.
        std::ofstream(f) << "%PDF-fake";
        return note("PDF");
    }
    fs::path template_file() const override { return "frf/test.frf"; }

private:
    // Returns 0, the engine's success code, so that a logging call can end its method in one
    // expression.
    int note(std::string s) {
        m_log.push_back(std::move(s));
        return 0;
    }
    // Logs the value and raises the dataset's row count, splitting the name from the right.
    // "pozycje:0:pod:1:x" gives the dataset "pozycje:0:pod" and row 1, so its count becomes at
    // least 2. Splitting from the right lets dataset names contain colons themselves.
    int value(const char* kind, bool flag, std::string_view name, const std::string& v) {
        std::string n(name);
        size_t last = n.rfind(':');
        // With a colon at position 0, last - 1 would wrap round to the largest size_t and the
        // second search would cover the whole name again.
        if (last != std::string::npos && last > 0) {
            size_t mid = n.rfind(':', last - 1);
            if (mid != std::string::npos) {
                // The row number is parsed only after the dataset is found, so a name with two
                // colons but no known dataset never reaches stoi, which throws on text that is not
                // a number.
                auto it = m_rows.find(n.substr(0, mid));
                if (it != m_rows.end())
                    it->second = std::max(it->second, std::stoi(n.substr(mid + 1, last - mid - 1)) + 1);
            }
        }
        // The trailing " !" shows that the caller's flag reached the engine as true.
        return note(std::string(kind) + " " + n + "=" + v + (flag ? " !" : ""));
    }
    // Belongs to the factory, so the engines of one Host write into a single list in call order,
    // and the factory has to outlive them.
    std::vector<std::string>& m_log;
    std::map<std::string, int> m_rows;
};

class RecordingFactory final : public EngineFactory {
public:
    std::vector<std::string> log;
    int prepare_code = 0;
    // Makes create() return null, which the report class is expected to turn into
    // kCannotCreateObject.
    bool fail = false;
    std::unique_ptr<ReportEngine> create(bool composite) override {
        if (fail) return nullptr;
        log.push_back(composite ? "NEW composite" : "NEW");
        auto e = std::make_unique<RecordingEngine>(log);
        // The code is copied at creation, so changing the factory's value affects engines made
        // later, not those already there.
        e->prepare_code = prepare_code;
        return e;
    }
};

struct Host {
    GraphicReports reports;
    // Points into the factory that reports owns. It stays null with Host(false), so log() must not
    // be called there.
    RecordingFactory* factory = nullptr;
    std::vector<std::string> notices;
    // One entry per choice shown: the option texts, followed by "start N" for the preselected
    // place.
    std::vector<std::vector<std::string>> offered;
    // The answer to the next choice, counted from 1; 0 is Esc. For a printout 1 is the monitor, 2
    // the printer and 3 the editor; for the kind of printout 1 is graphic and 2 is text.
    int answer = 1;
    std::vector<std::string> printed;
    fs::path dir;

    // Needs a running test, because the folder takes its name from it; with the process number
    // added, test programs running side by side do not share a folder.
    explicit Host(bool recording = true) {
        VarStore::global().clear();
        dir = fs::temp_directory_path() / ("tvx_print_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        // The folder and the file are written "FRF" and "Test.frf", while the tests ask for
        // "frf/test.frf", so the lookup has to ignore case even on a file system that does not.
        fs::create_directories(dir / "dane" / "FRF");
        // Keeps remembered choices inside the temporary folder instead of the user's own table.
        reports.choices = graftekst_memory(dir / "Talvorex" / "graftekst.dbf");
        std::ofstream(dir / "dane" / "FRF" / "Test.frf")
            << "<report double-pass=\"true\"><page><data dataset=\"pozycje\"><row height=\"5\">"
               "<text name=\"lp\" w=\"20\" h=\"5\" value=\"lp\"/><text name=\"k\" x=\"20\" w=\"40\" h=\"5\" "
               "format=\"num:2\" value=\"kwota\"/>"
               "</row></data><summary height=\"5\"><text w=\"90\" h=\"5\">[firma] Strona [PAGE] z "
               "[PAGES]</text></summary></page></report>";
        reports.data_folder = dir / "dane";
        reports.preview_folder = dir / "podglad";
        if (recording) {
            auto f = std::make_unique<RecordingFactory>();
            // The plain pointer has to be taken before the move, which leaves f empty.
            factory = f.get();
            reports.engine = std::move(f);
        }
        // This callback and the next ones capture this, so a Host must stay where it was built and
        // not be copied or moved.
        reports.notice = [this](const std::string& t) { notices.push_back(t); };
        reports.choose = [this](const std::vector<std::string>& options, int start) {
            offered.push_back(options);
            offered.back().push_back("start " + std::to_string(start));
            return answer;
        };
        // False means that no viewer could be opened; the program then tells the path of the PDF
        // in a notice.
        reports.open_viewer = [](const fs::path&) { return false; };
        reports.print = [this](const fs::path& pdf, const std::string& printer, std::string_view pages,
                               int copies) -> Status {
            // The file is read during the call because it may be removed once printing is over. If
            // it could not be read, the four blanks would show up in the recorded line.
            std::ifstream in(pdf);
            std::string head(4, ' ');
            in.read(head.data(), 4);
            printed.push_back(head + " on '" + printer + "' pages '" + std::string(pages) + "' x" +
                              std::to_string(copies));
            return {};
        };
    }
    ~Host() {
        fs::remove_all(dir);
        VarStore::global().clear();
    }
    std::vector<std::string>& log() { return factory->log; }
    // Counts entries that still hold something. Closing an entry empties it but keeps its place,
    // so after one finished printout the list has size 1 and this gives 0. An entry holding
    // several reports counts once.
    size_t open_entries() const {
        size_t n = 0;
        for (const auto& e : reports.ALISTARAPORTOW()) n += !std::holds_alternative<std::monostate>(e);
        return n;
    }
};

// The two amounts differ on purpose: 12.5 has to travel as a number with decimals and 3 as an
// integer.
Record sample_data() {
    return Record{{"firma", Value("ABC")},
                  {"pozycje", Value(List{Value(Record{{"lp", Value(Decimal(1))}, {"kwota", Value("12.5"_dec)}}),
                                         Value(Record{{"lp", Value(Decimal(2))}, {"kwota", Value(Decimal(3))}})})}};
}

}  // namespace

TEST(DataHash, ValuesAndDatasetsReachTheEngine) {
    Host h;
    auto r = TFreeReport::New(h.reports);
    ASSERT_TRUE(r.ok());
    ASSERT_TRUE(RAPORTUSTAWDANE(**r, sample_data()).ok());
    const std::vector<std::string> expected = {"NEW",
                                               "C firma=ABC",
                                               "DS pozycje",
                                               "NI pozycje:0:lp=1",
                                               "NF pozycje:0:kwota=12.5",
                                               "NI pozycje:1:lp=2",
                                               "NI pozycje:1:kwota=3"};
    // Comparing the whole log also fixes the order: keys go in the order they stand in the record,
    // and a dataset is announced before its rows.
    EXPECT_EQ(h.log(), expected);
}

TEST(DataHash, ReservedSkippedAndNestedKeys) {
    Host h;
    auto r = *TFreeReport::New(h.reports);
    // The keys are not in alphabetical order, so the log below also shows that the record's own
    // order is kept.
    Record data{
        {"FR_Dataset", Value("pusty")},
        {"ORDZU", Value(Record{{"P_1", Value("x")}})},  // an attachment form: not for this report
        {"pozycje",
         Value(List{
             Value("nie wiersz"),
             Value(Record{
                 {"lp", Value(Decimal(1))},
                 {"pod", Value(List{Value(Record{{"x", Value("a")}}),
                                    Value(Record{{"x", Value("b")},
                                                 {"pod2", Value(List{Value(Record{{"y", Value(true)}})})}})})}})})},
        {"data", Value(*Date::from_ymd(2024, 3, 5))},
        {"pusta_data", Value(Date())},
        {"FP7", Value("0.0"_dec)}};
    ASSERT_TRUE(RAPORTUSTAWDANE(*r, data).ok());
    // "nie wiersz" is not a record and takes no row number, so the row after it is still row 0.
    // Nested lists become datasets named after their row: "pod2" sits in row 1 of "pod" in row 0
    // of "pozycje", giving "pozycje:0:pod:1:pod2". The empty date goes as 0-0-0, and 0.0 counts as
    // an integer.
    const std::vector<std::string> expected = {"NEW",
                                               "DS pusty",
                                               "DS pozycje",
                                               "NI pozycje:0:lp=1",
                                               "DS pozycje:0:pod",
                                               "C pozycje:0:pod:0:x=a",
                                               "C pozycje:0:pod:1:x=b",
                                               "DS pozycje:0:pod:1:pod2",
                                               "L pozycje:0:pod:1:pod2:0:y=T",
                                               "D data=2024-3-5",
                                               "D pusta_data=0-0-0",
                                               "NI FP7=0"};
    EXPECT_EQ(h.log(), expected);

    h.log().clear();
    // FR_Dataset also takes a list, one dataset per name and without rows; a colon inside a name
    // is passed on as it is.
    ASSERT_TRUE(RAPORTUSTAWDANE(*r, Record{{"FR_Dataset", Value(List{Value("a"), Value("POZYCJE:LIKWIDACJA")})}}).ok());
    EXPECT_EQ(h.log(), (std::vector<std::string>{"DS a", "DS POZYCJE:LIKWIDACJA"}));

    // The flag passes through; list rows take their keys.
    h.log().clear();
    ASSERT_TRUE(r->AddValue("FS7", Value("1.25"_dec), true).ok());
    ASSERT_TRUE(r->AddDataset("w").ok());
    // The values are paired with the keys by position, and the row gets number 0 because "w" has
    // no rows yet.
    ASSERT_TRUE(r->AddRow("w", Value(List{Value("a"), Value(Decimal(5))}), {"k1", "k2"}).ok());
    EXPECT_EQ(h.log(), (std::vector<std::string>{"NF FS7=1.25 !", "DS w", "C w:0:k1=a", "NI w:0:k2=5"}));
    // A list carries no names of its own, so without keys its values cannot be addressed and the
    // row is refused.
    auto no_keys = r->AddRow("w", Value(List{Value("a")}));
    ASSERT_FALSE(no_keys.ok());
    EXPECT_EQ(no_keys.error().code, kInvalidArgumentType);
}

TEST(DataHash, UnsupportedKindsAreInvalidArgumentType) {
    Host h;
    auto r = *TFreeReport::New(h.reports);
    // An empty value and a date with time have no engine call to go to; a plain Date has one, even
    // when it is empty.
    for (const Value& v : {Value(), Value(DateTime(*Date::from_ymd(2024, 1, 1), 0))}) {
        auto st = RAPORTUSTAWDANE(*r, Record{{"x", v}});
        ASSERT_FALSE(st.ok());
        EXPECT_EQ(st.error().code, kInvalidArgumentType);
        EXPECT_EQ(st.error().message, "Invalid argument type");
    }
    // The same inside a row.
    auto st = RAPORTUSTAWDANE(*r, Record{{"pozycje", Value(List{Value(Record{{"x", Value()}})})}});
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().message, "Invalid argument type");

    // Set after the first report was made, so it concerns just the next creation.
    h.factory->fail = true;
    auto none = TFreeReport::New(h.reports);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().code, kCannotCreateObject);
    EXPECT_EQ(none.error().message, "Can not create report object");
}

TEST(DataHash, RealEngineTakesTheHash) {
    Host h(false);
    auto r = *TFreeReport::New(h.reports);
    ASSERT_TRUE(r->LoadFromFile(h.dir / "dane" / "frf" / "test.frf").ok());
    ASSERT_TRUE(RAPORTUSTAWDANE(*r, sample_data()).ok());
    // The two rows of sample_data are counted from the fields that arrived; no call states the
    // number.
    EXPECT_EQ(*r->RowCount("pozycje"), 2);
    auto missing = r->RowCount("brak");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code, kEngineFailure);
    // The star reads the bool out of the result, so the check is that the report was prepared, not
    // merely that the call came back.
    ASSERT_TRUE(*r->PrepareReport());

    auto bad = *TFreeReport::New(h.reports);
    // The folder exists and the file does not, so this failure comes from loading the template
    // itself.
    auto st = bad->LoadFromFile(h.dir / "dane" / "frf" / "brak.frf");
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().code, kEngineFailure);
    EXPECT_NE(st.error().message.find("Brak pliku wydruku: "), std::string::npos);
    // A part can only join a composite report.
    EXPECT_FALSE(bad->AddReport(r).ok());
    // The second argument makes the report composite; it takes in r, which has already been
    // prepared on its own.
    auto all = *TFreeReport::New(h.reports, true);
    EXPECT_TRUE(all->IsComposite());
    ASSERT_TRUE(all->AddReport(r).ok());
    ASSERT_TRUE(all->SetDoublePass(true).ok());
    ASSERT_TRUE(*all->PrepareReport());
}

TEST(Frdrukuj, MissingTemplateIsANotice) {
    Host h;
    // A missing template is told to the user and the call still succeeds. It is found out before
    // the choice is shown and before an engine is made, hence the empty offer list and log.
    ASSERT_TRUE(h.reports.FRDRUKUJ("frf\\brak.frf", sample_data()).ok());
    EXPECT_EQ(h.notices, (std::vector<std::string>{"Brak pliku wydruku: frf\\brak.frf"}));
    EXPECT_TRUE(h.offered.empty());
    EXPECT_TRUE(h.log().empty());
    // From the data folder this path leads back to the existing Test.frf, yet a name that climbs
    // out of the folder is told missing.
    ASSERT_TRUE(h.reports.FRDRUKUJ("../dane/frf/test.frf", sample_data()).ok());
    EXPECT_EQ(h.notices.back(), "Brak pliku wydruku: ../dane/frf/test.frf");
}

// A template the data folder lacks, or holds empty, comes from the
// program's own at its printout; one edited there is kept, and a name the
// program has no template of is still told missing.
TEST(Frdrukuj, ATemplateTheFolderLacksOrHoldsEmptyIsLaidAtItsPrintout) {
    Host h;
    const fs::path program = h.dir / "program" / "frf";
    fs::create_directories(program);
    const std::string test_template = tvx::testing::file_bytes(h.dir / "dane" / "FRF" / "Test.frf");
    // The three names cover the three cases: "nowy" is absent from the data folder, "pusty" is
    // there with no bytes, and "test" is there already as Test.frf.
    for (const char* name : {"nowy.frf", "pusty.frf", "test.frf"}) std::ofstream(program / name) << test_template;
    std::ofstream(h.dir / "dane" / "FRF" / "pusty.frf").flush();
    h.reports.templates_folder = program;
    for (const char* name : {"frf\\nowy.frf", "frf/pusty.frf", "frf\\test.frf"}) {
        SCOPED_TRACE(name);
        h.notices.clear();
        ASSERT_TRUE(h.reports.FRDRUKUJ(name, sample_data()).ok());
        // The answer is the monitor and no viewer opens, so a notice with the PDF's path is
        // expected; only the text about a missing template counts as a failure.
        for (const std::string& n : h.notices) EXPECT_EQ(n.find("Brak pliku wydruku"), std::string::npos) << n;
    }
    EXPECT_EQ(tvx::testing::file_bytes(h.dir / "dane" / "FRF" / "nowy.frf"), test_template);
    EXPECT_EQ(tvx::testing::file_bytes(h.dir / "dane" / "FRF" / "pusty.frf"), test_template);
    // A second file differing just in case would mean that the folder's own template had been
    // overlooked.
    EXPECT_FALSE(fs::exists(h.dir / "dane" / "FRF" / "test.frf")) << "Test.frf is the folder's own";
    h.notices.clear();
    ASSERT_TRUE(h.reports.FRDRUKUJ("frf\\brak.frf", sample_data()).ok());
    EXPECT_EQ(h.notices, (std::vector<std::string>{"Brak pliku wydruku: frf\\brak.frf"}));
}

TEST(Frdrukuj, ChoicesEscAndServiceMode) {
    Host h;
    h.answer = 0;
    ASSERT_TRUE(h.reports.FRDRUKUJ("frf\\test.frf", sample_data()).ok());
    EXPECT_EQ(h.offered.back(), (std::vector<std::string>{"[ Monitor ]", "[ Drukarka ]", "start 1"}));
    EXPECT_TRUE(h.log().empty()) << "Esc: no report is made";
    // The list has no entry at all, not even an emptied one, because Esc ends the call before a
    // report is made.
    EXPECT_TRUE(h.reports.ALISTARAPORTOW().empty());

    h.reports.service_mode = true;
    // Place 3 exists only in service mode, where "[ Edytor ]" is added after the usual two.
    h.answer = 3;
    fs::path edited;
    h.reports.edit = [&](const fs::path& f) -> Status {
        edited = f;
        return {};
    };
    ASSERT_TRUE(h.reports.FRDRUKUJ("frf/test.frf", sample_data()).ok());
    EXPECT_EQ(h.offered.back(), (std::vector<std::string>{"[ Monitor ]", "[ Drukarka ]", "[ Edytor ]", "start 1"}));
    EXPECT_EQ(edited, "frf/test.frf");
    EXPECT_EQ(h.open_entries(), 0u);
}

TEST(Frdrukuj, PrintsOnlyAPreparedReport) {
    Host h;
    h.answer = 2;
    // The outer spaces have to go and the inner one has to stay: the job is expected on 'Biuro
    // HP'.
    VarStore::global().set("HPROFILUZYTKOWNIKA",
                           Value(Record{{"mysz", Value(true)}, {"drukarka", Value("  Biuro HP  ")}}));
    ASSERT_TRUE(h.reports.FRDRUKUJ("frf/test.frf", sample_data()).ok());
    // The empty page range and the single copy are what FRDRUKUJ passes when nobody has chosen
    // otherwise.
    EXPECT_EQ(h.printed, (std::vector<std::string>{"%PDF on 'Biuro HP' pages '' x1"}));
    EXPECT_EQ(h.log().front(), "NEW");
    // The name is logged as it stands on disk, which shows that the lookup found Test.frf although
    // "test.frf" was asked for.
    EXPECT_EQ(h.log()[1], "LOAD Test.frf");
    ASSERT_EQ(h.reports.ALISTARAPORTOW().size(), 1u);
    EXPECT_EQ(h.open_entries(), 0u) << "a printed report leaves the list";

    // Has to be set before the call, as the engine made inside FRDRUKUJ copies it at creation.
    h.factory->prepare_code = kNotPrepared;
    auto unprepared = h.reports.FRDRUKUJ("frf/test.frf", sample_data());
    ASSERT_FALSE(unprepared.ok()) << "a report that was not prepared is not passed off as printed";
    EXPECT_EQ(unprepared.error().code, kNotPrepared);
    EXPECT_EQ(h.printed.size(), 1u) << "not prepared: nothing is printed";
    EXPECT_EQ(h.open_entries(), 0u);

    // Without a printer in the profile the system's default printer is used.
    VarStore::global().set("HPROFILUZYTKOWNIKA", Value(Record{{"drukarka", Value("   ")}}));
    h.factory->prepare_code = 0;
    ASSERT_TRUE(h.reports.FRDRUKUJ("frf/test.frf", sample_data()).ok());
    EXPECT_EQ(h.printed.back(), "%PDF on '' pages '' x1");

    h.factory->prepare_code = 0;
    // The error of the print callback must come back unchanged, and the report must leave the list
    // just as after a success.
    h.reports.print = [](const fs::path&, const std::string&, std::string_view, int) -> Status {
        return Error(7, "Drukarka nie odpowiada");
    };
    auto st = h.reports.FRDRUKUJ("frf/test.frf", sample_data());
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().message, "Drukarka nie odpowiada");
    EXPECT_EQ(h.open_entries(), 0u);
}

TEST(Frdrukuj, PreviewsStayListedUntilClosed) {
    Host h(false);
    std::vector<fs::path> shown;
    // Returning true means that a viewer has taken the PDF, so the report stays listed until its
    // preview is closed.
    h.reports.open_viewer = [&](const fs::path& pdf) {
        shown.push_back(pdf);
        return true;
    };
    ASSERT_TRUE(h.reports.FRDRUKUJ("frf/test.frf", sample_data()).ok());
    ASSERT_TRUE(h.reports.FRDRUKUJ("frf/test.frf", sample_data()).ok());
    ASSERT_EQ(shown.size(), 2u);
    for (const auto& pdf : shown) {
        std::ifstream in(pdf);
        std::string head(5, ' ');
        in.read(head.data(), 5);
        EXPECT_EQ(head, "%PDF-");
    }
    ASSERT_EQ(h.reports.ALISTARAPORTOW().size(), 2u);
    auto first = std::get<std::shared_ptr<TFreeReport>>(h.reports.ALISTARAPORTOW()[0]);
    auto second = std::get<std::shared_ptr<TFreeReport>>(h.reports.ALISTARAPORTOW()[1]);
    // The closing text carries the report's place in the list, counted from 1, and so names the
    // entry to empty.
    EXPECT_EQ(first->OnClosePreview(), "UsunRaportZListy(1)");
    EXPECT_EQ(second->OnClosePreview(), "UsunRaportZListy(2)");
    EXPECT_FALSE(first->ModalPreview());
    // Closing the first preview leaves an empty place instead of moving the second one up;
    // otherwise the "2" in the second report's closing text would point at nothing.
    ASSERT_TRUE(h.reports.close_preview(*first).ok());
    EXPECT_TRUE(std::holds_alternative<std::monostate>(h.reports.ALISTARAPORTOW()[0]));
    EXPECT_TRUE(std::holds_alternative<std::shared_ptr<TFreeReport>>(h.reports.ALISTARAPORTOW()[1]));
    h.reports.remove_preview_files();
    EXPECT_FALSE(fs::exists(shown[0]));

    // Without a display the PDF is kept and its path shown; nothing stays listed.
    h.reports.open_viewer = [](const fs::path&) { return false; };
    ASSERT_TRUE(h.reports.FRDRUKUJ("frf/test.frf", sample_data()).ok());
    ASSERT_EQ(h.notices.size(), 1u);
    EXPECT_EQ(h.notices[0].rfind("Podgląd wydruku zapisano w pliku: ", 0), 0u);
    // The path is whatever follows the first ": ", hence the step of two characters.
    EXPECT_TRUE(fs::exists(h.notices[0].substr(h.notices[0].find(": ") + 2)));
    // The one open entry is the second preview from above, which was never closed; the printout
    // just made adds none.
    EXPECT_EQ(h.open_entries(), 1u);
}

TEST(PreviewList, ListsAndClosingTexts) {
    Host h;
    auto a = *TFreeReport::New(h.reports, true);
    auto b = *TFreeReport::New(h.reports);
    // A list of reports takes a single entry, so the report added next gets number 2. The same
    // report may stand in several entries.
    EXPECT_EQ(h.reports.DODAJRAPORTDOLISTY(std::vector<std::shared_ptr<TFreeReport>>{a, b}), 1);
    EXPECT_EQ(h.reports.DODAJRAPORTDOLISTY(b), 2);
    EXPECT_EQ(h.reports.USUNRAPORTZLISTY(7), 7);  // no such entry: nothing happens
    // Letter case and spaces do not matter in a closing text.
    ASSERT_TRUE(h.reports.evaluate_close_text(" usunRaportZListy( 1 ) ").ok());
    EXPECT_TRUE(std::holds_alternative<std::monostate>(h.reports.ALISTARAPORTOW()[0]));
    EXPECT_EQ(h.open_entries(), 1u);
    // Nothing but a single UsunRaportZListy call with a number is carried out: a second command, a
    // missing number, another command and a word for the number are refused, and the list stays as
    // it was.
    for (const char* text :
         {"UsunRaportZListy(2);QUIT", "UsunRaportZListy()", "ERASE('param.mem')", "UsunRaportZListy(x)"})
        EXPECT_FALSE(h.reports.evaluate_close_text(text).ok()) << text;
    EXPECT_EQ(h.open_entries(), 1u);
}

TEST(GraphicOrText, RemembersPerCompanyOnlyWhenAsked) {
    struct Memory : ChoiceMemory {
        // The key is company and identifier joined by "|", for example "  1|SumyMC", so a test can
        // look at a stored choice directly.
        std::map<std::string, int> values;
        int read(std::string_view c, std::string_view i, int fallback) override {
            auto it = values.find(std::string(c) + "|" + std::string(i));
            return it == values.end() ? fallback : it->second;
        }
        Status write(std::string_view c, std::string_view i, int v) override {
            values[std::string(c) + "|" + std::string(i)] = v;
            return {};
        }
    };
    Host h;
    auto memory = std::make_unique<Memory>();
    // The plain pointer is taken before reports becomes the owner, so the test can still look
    // inside.
    Memory* m = memory.get();
    h.reports.choices = std::move(memory);
    VarStore::global().set("IDENT_FIR", Value("  1"));
    VarStore::global().set("PARAM_ZGT", Value("N"));
    m->values["  1|SumyMC"] = 2;

    h.answer = 2;
    // With PARAM_ZGT "N" the stored 2 is not consulted: the choice starts at 1.
    EXPECT_EQ(h.reports.GRAFICZNYCZYTEKST("SumyMC"), 2);  // PARAM_ZGT "N"
    EXPECT_EQ(h.offered.back(), (std::vector<std::string>{"[ Graficzny ]", "[ Tekstowy ]", "start 1"}));
    EXPECT_EQ(m->values.size(), 1u);

    VarStore::global().set("PARAM_ZGT", Value("T"));
    h.answer = 1;
    // With "T" the choice starts at the stored 2, and the new answer 1 replaces it.
    EXPECT_EQ(h.reports.GRAFICZNYCZYTEKST("SumyMC"), 1);
    EXPECT_EQ(h.offered.back().back(), "start 2");
    EXPECT_EQ(m->values["  1|SumyMC"], 1);
    h.answer = 0;
    EXPECT_EQ(h.reports.GRAFICZNYCZYTEKST("Srodki"), 0);
    EXPECT_EQ(m->values.count("  1|Srodki"), 0u) << "Esc stores nothing";
    h.answer = 2;
    EXPECT_EQ(h.reports.GRAFICZNYCZYTEKST(""), 2);
    EXPECT_EQ(m->values.size(), 1u) << "no identifier, nothing remembered";
}

TEST(GraphicOrText, TableLivesInThePerUserDataFolder) {
    // The value is copied into a string because setenv may make the pointer from getenv invalid. A
    // null pointer means the variable was not set, and it is then removed again at the end.
    const char* old = std::getenv("LOCALAPPDATA");
    std::string saved = old ? old : "";
    setenv("LOCALAPPDATA", "/home/u/dane", 1);
    EXPECT_EQ(graftekst_path(), fs::path("/home/u/dane/Talvorex/graftekst.dbf"));
    if (old) setenv("LOCALAPPDATA", saved.c_str(), 1);
    else unsetenv("LOCALAPPDATA");
}

namespace {

// Sets an environment variable for the length of a scope and puts the former state back even when
// an ASSERT leaves the test early.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (m_old) setenv(m_name, m_old->c_str(), 1);
        else unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name has to outlive the object; the tests pass string
    // literals.
    const char* m_name;
    // Empty when the variable was not set before, which is different from set to an empty text:
    // the first is removed again, the second restored.
    std::optional<std::string> m_old;
};

// Removes what an earlier run with the same process number may have left, so that a test can rely
// on the table not being there.
fs::path fresh_folder(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("tvx_graftekst_" + std::to_string(getpid()) + "_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// One running program as far as the graphic-or-text choice goes.
struct Program {
    GraphicReports reports;
    // The preselected place at each choice, which shows from outside what was read from the table.
    std::vector<int> starts;
    std::vector<std::string> notices;
    int answer = 1;
    Program() {
        reports.choose = [this](const std::vector<std::string>&, int start) {
            starts.push_back(start);
            return answer;
        };
        reports.notice = [this](const std::string& t) { notices.push_back(t); };
    }
};

// The rows of the table: "FIRMA|IDENT=WARTOSC".
std::vector<std::string> rows_of(const fs::path& table) {
    // Rows come in the table's own order, not sorted. If the table cannot be opened, the error is
    // returned as a row, so a failing comparison prints it.
    std::vector<std::string> out;
    auto t = dbf::Table::open(table, {dbf::Share::Shared, dbf::Access::ReadOnly});
    if (!t.ok()) return {"cannot open: " + t.error().message};
    for (Status s = (*t)->go_top(); s.ok() && !(*t)->eof(); s = (*t)->skip(1))
        out.push_back((*t)->text("FIRMA") + "|" + (*t)->text("IDENT") + "=" + (*t)->number("WARTOSC").to_string());
    return out;
}

}  // namespace

TEST(GraftekstTable, RemembersAChoiceAcrossTwoPrograms) {
    const fs::path home = fresh_folder("two");
    // Has to stand before the programs are built, because they are given no table of their own and
    // use the one in the per-user folder.
    ScopedEnv env("LOCALAPPDATA", home.string());
    VarStore::global().clear();
    VarStore::global().set("PARAM_ZGT", Value("T"));
    VarStore::global().set("IDENT_FIR", Value("  1"));
    const fs::path table = home / "Talvorex" / "graftekst.dbf";

    Program first, second;  // each with the table of the per-user folder
    first.answer = 2;
    // Replaces the usual callback to look at the disk at the first choice: the remembered value
    // has been read by then and nothing has been written, so the folder must not exist yet.
    first.reports.choose = [&](const std::vector<std::string>&, int start) {
        if (first.starts.empty()) {
            EXPECT_FALSE(fs::exists(home / "Talvorex")) << "reading creates nothing";
        }
        first.starts.push_back(start);
        return first.answer;
    };
    EXPECT_EQ(first.reports.GRAFICZNYCZYTEKST("SumyMC"), 2);
    EXPECT_EQ(first.starts.back(), 1);
    ASSERT_TRUE(fs::exists(table));
    EXPECT_TRUE(fs::exists(home / "Talvorex" / "graftekst.cdx"));

    second.answer = 1;
    EXPECT_EQ(second.reports.GRAFICZNYCZYTEKST("SumyMC"), 1);
    EXPECT_EQ(second.starts.back(), 2) << "the choice the other program stored";
    // Esc stores nothing, so this call just shows which place is preselected now.
    first.answer = 0;
    EXPECT_EQ(first.reports.GRAFICZNYCZYTEKST("SumyMC"), 0);
    EXPECT_EQ(first.starts.back(), 1) << "the second program's change is seen";

    // Another company has its own choice; the first one's stays.
    VarStore::global().set("IDENT_FIR", Value("  2"));
    second.answer = 2;
    EXPECT_EQ(second.reports.GRAFICZNYCZYTEKST("SumyMC"), 2);
    // Company "  2" has no row yet, so the choice starts at 1 although company "  1" has stored
    // choices.
    EXPECT_EQ(second.starts.back(), 1);
    VarStore::global().set("IDENT_FIR", Value("  1"));
    EXPECT_EQ(first.reports.GRAFICZNYCZYTEKST("SumyMC"), 0);
    EXPECT_EQ(first.starts.back(), 1);
    EXPECT_TRUE(first.notices.empty() && second.notices.empty());

    // Three choices were stored but there are two rows: the second choice for company "  1"
    // overwrote the first in place.
    EXPECT_EQ(rows_of(table), (std::vector<std::string>{"  1|SumyMC=1", "  2|SumyMC=2"}));
    auto t = dbf::Table::open(table, {dbf::Share::Shared, dbf::Access::ReadOnly});
    ASSERT_TRUE(t.ok());
    const dbf::Structure& st = (*t)->structure();
    ASSERT_EQ(st.size(), 3u);
    // Name, type letter and width are joined into one text: "FIRMAC3" is the field FIRMA, of type
    // C, 3 characters wide.
    EXPECT_EQ(st[0].name + std::string(1, static_cast<char>(st[0].type)) + std::to_string(st[0].width), "FIRMAC3");
    EXPECT_EQ(st[1].name + std::string(1, static_cast<char>(st[1].type)) + std::to_string(st[1].width), "IDENTC64");
    EXPECT_EQ(st[2].name + std::string(1, static_cast<char>(st[2].type)) + std::to_string(st[2].width) + "." +
                  std::to_string(st[2].decimals),
              "WARTOSCN6.0");
    fs::remove_all(home);
}

TEST(GraftekstTable, ReadsWithoutItsIndexAndReportsWhatItCannotStore) {
    const fs::path home = fresh_folder("noindex");
    const fs::path cdx = home / "Talvorex" / "graftekst.cdx";
    auto memory = graftekst_memory(home / "Talvorex" / "graftekst.dbf");
    // The folder does not exist yet, so the first write has to make the folder, the table and its
    // index.
    ASSERT_TRUE(memory->write("  1", "Srodki", 2).ok());
    fs::remove(cdx);
    EXPECT_EQ(memory->read("  1", "Srodki", 1), 2) << "read row by row";
    EXPECT_EQ(memory->read("  1", "Srod", 1), 1) << "a shorter identifier is another printout";
    EXPECT_EQ(memory->read("  2", "Srodki", 1), 1);
    EXPECT_FALSE(fs::exists(cdx)) << "a reader builds no index";
    // Writing builds the index again, and the row list below shows that the existing row was found
    // and changed, not added a second time.
    ASSERT_TRUE(memory->write("  1", "Srodki", 1).ok());
    EXPECT_TRUE(fs::exists(cdx));
    EXPECT_EQ(memory->read("  1", "Srodki", 2), 1);
    EXPECT_EQ(rows_of(home / "Talvorex" / "graftekst.dbf"), (std::vector<std::string>{"  1|Srodki=1"}));

    // A file in the table's place that is not a table: the choice still
    // works, and the failure to store it is said.
    const fs::path bad = fresh_folder("bad");
    fs::create_directories(bad / "Talvorex");
    std::ofstream(bad / "Talvorex" / "graftekst.dbf") << "to nie jest tabela";
    ScopedEnv env("LOCALAPPDATA", bad.string());
    VarStore::global().clear();
    VarStore::global().set("PARAM_ZGT", Value("T"));
    VarStore::global().set("IDENT_FIR", Value("  1"));
    Program p;
    p.answer = 2;
    // The answer is returned even though it could not be stored; the failure shows up in a single
    // notice.
    EXPECT_EQ(p.reports.GRAFICZNYCZYTEKST("Umorz"), 2);
    ASSERT_EQ(p.notices.size(), 1u);
    EXPECT_EQ(p.notices[0].rfind("Nie udało się zapamiętać rodzaju wydruku (graftekst.dbf): ", 0), 0u) << p.notices[0];
    VarStore::global().clear();
    fs::remove_all(home);
    fs::remove_all(bad);
}

TEST(GraftekstTable, ProgramsStoringAtOnceKeepOneRowPerChoice) {
    const fs::path home = fresh_folder("many");
    const fs::path table = home / "Talvorex" / "graftekst.dbf";
    // Each process writes 15 times over 5 identifiers, so it stores each choice three times and
    // they all compete for the same five rows.
    constexpr int kPrograms = 4, kWrites = 15, kIdentifiers = 5;
    std::vector<pid_t> children;
    for (int p = 0; p < kPrograms; ++p) {
        // Real processes are used, not threads, and each opens the table only after the fork, so
        // no handle is shared with the others.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            auto memory = graftekst_memory(table);
            bool ok = true;
            // The write stands before "&& ok", so a failed one does not stop those after it. In
            // process 1, step 2 stores 1 + (1 + 2) % 2 = 2 under "Ident2".
            for (int i = 0; i < kWrites; ++i)
                ok = memory->write("  1", "Ident" + std::to_string(i % kIdentifiers), 1 + (p + i) % 2).ok() && ok;
            // _exit ends the child without running exit handlers or flushing buffers copied from
            // the parent, so the test program's own ending happens once.
            _exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<std::string> rows = rows_of(table);
    // There were 60 writes; more than five rows would mean that two processes had each added a row
    // for the same choice.
    ASSERT_EQ(rows.size(), static_cast<size_t>(kIdentifiers)) << ::testing::PrintToString(rows);
    // The order of the rows depends on which process came first, so they are sorted before being
    // compared by name.
    std::sort(rows.begin(), rows.end());
    for (int i = 0; i < kIdentifiers; ++i) {
        const std::string lead = "  1|Ident" + std::to_string(i) + "=";
        EXPECT_EQ(rows[static_cast<size_t>(i)].rfind(lead, 0), 0u) << rows[static_cast<size_t>(i)];
        const int v = graftekst_memory(table)->read("  1", "Ident" + std::to_string(i), 0);
        // Which process wrote last is open, so either value will do; the fallback 0 would mean
        // that the row could not be read.
        EXPECT_TRUE(v == 1 || v == 2) << v;
    }
    fs::remove_all(home);
}
