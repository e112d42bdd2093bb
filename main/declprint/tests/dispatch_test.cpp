// The dispatch of the computed forms: the code table, the mappers plugged in
// by name, the JPK_V7 forms chosen by their flags and the choice on row 24,
// on the headless screen with an engine that records what it is asked.
#include <gtest/gtest.h>

#include <fstream>

#include "declprint/declprint.h"
#include "declprint/jpk_forms.h"
#include "declprint/tests/jpk_v7_hash.h"
#include "recording_engine.h"
#include "screen/keys.h"
#include "shell/routine_registry.h"
#include "shell/tests/fixture.h"

namespace tvx::declprint {
namespace {

namespace fs = std::filesystem;
using testing::entry_engines;
using testing::open_previews;
using testing::RecordingFactory;

struct Row {
    std::string code, mapper, file;
};

// The table as the forms' editions give it, ranges expanded.
std::vector<Row> expected_table() {
    std::vector<Row> t;
    // An empty file name stays empty instead of turning into "frf/.frf". The JPKV7 rows rely on
    // this: their forms are picked from the mapper's flags, so the table holds no file for them.
    auto add = [&](std::string code, std::string mapper, std::string file) {
        t.push_back({std::move(code), std::move(mapper), file.empty() ? "" : "frf/" + file + ".frf"});
    };
    // Both ends are included. With PIT4R, 8 and 13 it adds six rows, the first being PIT4R-8,
    // DANEDEK_PIT4RW8 and frf/pit4r_w8.frf.
    auto range = [&](const std::string& form, const std::string& mapper, const std::string& file, int from, int to) {
        for (int v = from; v <= to; ++v) {
            const std::string n = std::to_string(v);
            add(form + "-" + n, "DANEDEK_" + mapper + "W" + n, file + "_w" + n);
        }
    };
    range("PIT4R", "PIT4R", "pit4r", 6, 6);
    // Edition 7 is left out between the two PIT4R ranges, and the table test later expects PIT4R-7
    // to be unknown.
    range("PIT4R", "PIT4R", "pit4r", 8, 13);
    range("PIT8AR", "PIT8AR", "pit8ar", 6, 13);
    range("PIT11", "PIT11", "pit11", 22, 25);
    // Written out by hand because the form is edition 26 while the mapper is still that of 25;
    // range would ask for DANEDEK_PIT11W26.
    add("PIT11-26", "DANEDEK_PIT11W25", "pit11_w26");
    range("PIT11", "PIT11", "pit11", 27, 27);
    range("PIT11", "PIT11", "pit11", 29, 29);
    range("VAT7", "VAT7", "vat7", 15, 20);
    range("VAT7K", "VAT7K", "vat7k", 9, 14);
    range("VAT7D", "VAT7D", "vat7d", 6, 8);
    // This code has no edition number and borrows the mapper of VAT7-17, with a form of its own.
    add("VATINFO", "DANEDEK_VAT7W17", "vatinfo");
    add("VAT8-11", "DANEDEK_VAT8W11", "vat8_w11");
    add("VAT9M-10", "DANEDEK_VAT9MW10", "vat9m_w10");
    range("VATUE", "VATUE", "vatue", 3, 5);
    range("VATUEK", "VATUEK", "vatuek", 4, 5);
    add("VIUDO-1", "DANEDEK_VIUDOW1", "viudo_w1");
    add("VAT27-1", "DANEDEK_VAT27W1", "vat27_w1");
    add("VAT27K-1", "DANEDEK_VAT27W1", "vat27_w1");
    add("VAT27-2", "DANEDEK_VAT27W2", "vat27_w2");
    add("IFT1-13", "DANEDEK_IFT1W13", "ift1_w13");
    add("IFT1-15", "DANEDEK_IFT1W15", "ift1_w15");
    add("IFT1-16", "DANEDEK_IFT1W16", "ift1_w16");
    for (const char* c : {"IFT2-9", "IFT2R-9"}) add(c, "DANEDEK_IFT2W9", "ift2_w9");
    // Edition 10 has its own form but keeps the mapper of edition 9, so a change to DANEDEK_IFT2W9
    // reaches four codes.
    for (const char* c : {"IFT2-10", "IFT2R-10"}) add(c, "DANEDEK_IFT2W9", "ift2_w10");
    for (const char* c : {"JPKV7M-1", "JPKV7K-1"}) add(c, "DANEDEK_JPKV7W1", "");
    for (const char* c : {"JPKV7M-2", "JPKV7K-2"}) add(c, "DANEDEK_JPKV7W2", "");
    return t;
}

TEST(DispatchTable, HoldsEveryCodeWithItsMapperAndForm) {
    const auto expected = expected_table();
    // Both sizes are asserted before the loop because it indexes the two tables with the same i; a
    // shorter table would be read past its end.
    ASSERT_EQ(dispatch_table().size(), 60u);
    ASSERT_EQ(expected.size(), 60u);
    for (size_t i = 0; i < expected.size(); ++i) {
        const DispatchEntry& e = dispatch_table()[i];
        EXPECT_EQ(e.code, expected[i].code);
        EXPECT_EQ(e.mapper, expected[i].mapper) << e.code;
        EXPECT_EQ(e.template_file, expected[i].file) << e.code;
        // Compares addresses, not contents: the lookup must return the entry inside the table. A
        // code entered twice would fail here, since one lookup cannot return two addresses.
        EXPECT_EQ(find_code(expected[i].code), &e);
    }
    // The variant follows the edition number, not the M or K in the code.
    EXPECT_EQ(find_code("JPKV7M-2")->jpk_variant, 2);
    EXPECT_EQ(find_code("JPKV7K-1")->jpk_variant, 1);
    // The match is exact, so lower case, a skipped edition and a trailing space each give a null
    // pointer.
    for (const char* unknown : {"jpkv7m-2", "PIT4R-7", "UPO", "JPKVAT-3", "IFT1R-16", "PIT4R-13 "})
        EXPECT_EQ(find_code(unknown), nullptr) << unknown;
}

class DeklarDrukujTest : public ::testing::Test {
protected:
    void SetUp() override {
        shell::testing::start_screen_settings();
        reports.engine = std::make_unique<RecordingFactory>(log);
        reports.data_folder = folder.path();
        reports.preview_folder = folder.path() / "podglad";
        reports.open_viewer = [](const fs::path&) { return true; };
        // A job is kept as printer|pages|copies, so "biuro||1" means printer biuro, an empty page
        // selection and one copy.
        reports.print = [this](const fs::path&, const std::string& printer, std::string_view pages, int copies) {
            jobs.push_back(printer + "|" + std::string(pages) + "|" + std::to_string(copies));
            return Status{};
        };
        reports.notice = [this](const std::string& t) { notices.push_back(t); };
        fs::create_directories(folder.path() / "frf");
        // These forms need only exist, as the engine just records its calls. The name in capitals
        // must come back in the same spelling in the LOAD entries, and a form not listed here,
        // such as vatue_w3.frf, ends in a notice.
        for (const char* f : {"jpkv7d_w2.frf", "jpkv7n_w2.frf", "JPKV7J_W2.FRF", "pit4r_w13.frf"})
            std::ofstream(folder.path() / "frf" / f) << "<report/>";
    }
    void TearDown() override {
        // The registered routine holds a callback to this fixture's reports, so it is replaced by
        // an empty one before the fixture goes away.
        shell::register_routine("DEKLARDRUKUJ", {});
        // Some of these mappers are lambdas that capture a test's local variables by reference and
        // must not stay registered after the test ends.
        for (const char* m : {"DANEDEK_JPKV7W2", "DANEDEK_PIT4RW13"}) register_mapper(m, nullptr);
        VarStore::global().clear();
    }

    // Needed just by the tests that go through shell::call_routine, where an error Status becomes
    // a message on the screen; the others call DEKLARDRUKUJ directly and look at the Status.
    void register_routine_once() {
        register_declprint_routines([this] { return &reports; });
    }

    shell::testing::DataFolder folder;
    screen::TestScreen t;
    std::vector<std::string> log, jobs, notices;
    // Declared last, so it is destroyed first, while the log, the job list and the folder that its
    // hooks were given still exist.
    print::GraphicReports reports;
};

TEST_F(DeklarDrukujTest, TheJpkV7FlagsChooseItsForms) {
    struct Case {
        bool declaration, sales, purchases;
        std::vector<std::string> loaded;
    };
    // The declaration flag chooses between jpkv7d and jpkv7n, and either register flag adds JPKV7J
    // as a second part. With no flag set, jpkv7n is still printed alone.
    const Case cases[] = {
        {true, true, false, {"jpkv7d_w2.frf", "JPKV7J_W2.FRF"}},
        {false, false, true, {"jpkv7n_w2.frf", "JPKV7J_W2.FRF"}},
        {true, false, false, {"jpkv7d_w2.frf"}},
        {false, false, false, {"jpkv7n_w2.frf"}},
    };
    for (const Case& c : cases) {
        // Registered anew for each case because the flags are the mapper's answer. P_1 is copied
        // from the input NIP, so finding it in the parts proves that the caller's record went
        // through the mapper.
        register_mapper("DANEDEK_JPKV7W2", [&](const Record& in) -> Result<Record> {
            return Record{{"P_1", in.get("NIP")},
                          {"JestDeklaracja", c.declaration},
                          {"JestSprzedaz", c.sales},
                          {"JestZakup", c.purchases}};
        });
        log.clear();
        t.keys({screen::K_ENTER});  // [ Monitor ]
        ASSERT_TRUE(DEKLARDRUKUJ(reports, "JPKV7K-2", Record{{"NIP", "5250000000"}}).ok());
        // For the first case this gives LOAD of jpkv7d_w2.frf and JPKV7J_W2.FRF, COMPOSITE, ADD of
        // both in the same order, DOUBLE composite, PREPARE and PDF. A single form goes through a
        // composite too.
        std::vector<std::string> expected{"LOAD " + c.loaded[0]};
        for (size_t i = 1; i < c.loaded.size(); ++i) expected.push_back("LOAD " + c.loaded[i]);
        expected.push_back("COMPOSITE");
        for (const auto& f : c.loaded) expected.push_back("ADD " + f);
        expected.push_back("DOUBLE composite");
        expected.push_back("PREPARE");
        expected.push_back("PDF");
        EXPECT_EQ(log, expected) << c.declaration << c.sales << c.purchases;
        // The open preview keeps the composite and all its parts, each part
        // with the same hash.
        auto parts = entry_engines(reports.ALISTARAPORTOW().back());
        // The extra engine is the composite itself, at index 0, which is why the loop over the
        // parts starts at 1.
        ASSERT_EQ(parts.size(), c.loaded.size() + 1);
        for (size_t i = 1; i < parts.size(); ++i)
            EXPECT_NE(std::find(parts[i]->values.begin(), parts[i]->values.end(),
                                std::pair<std::string, std::string>("P_1", "5250000000")),
                      parts[i]->values.end());
    }
    // Each of the four passes chose the monitor and none closed its preview, so they add up.
    EXPECT_EQ(open_previews(reports), 4);
}

// The forms' own mapper keeps the registers' rows packed: each form's
// report still gets every row, in order, with what the mapper made of it.
TEST_F(DeklarDrukujTest, TheJpkV7RegistersReachEveryFormRowByRow) {
    register_jpk_mappers();
    t.keys({screen::K_ENTER});  // [ Monitor ]
    ASSERT_TRUE(DEKLARDRUKUJ(reports, "JPKV7M-2", testing::v7_hash(true, false, true)).ok());
    auto parts = entry_engines(reports.ALISTARAPORTOW().back());
    ASSERT_EQ(parts.size(), 3u) << "the composite, the header-only form and the registers";
    for (size_t i = 1; i < parts.size(); ++i) {
        // The engine logs name and value pairs in the order they arrive. The row number in these
        // names stays 0 while the rows pass one after another, so gathering the values of one name
        // gives the whole column in row order.
        auto column = [&](std::string_view name) {
            std::vector<std::string> out;
            for (const auto& [n, v] : parts[i]->values)
                if (n == name) out.push_back(v);
            return out;
        };
        EXPECT_EQ(column("Sprzedaz:0:LpSprzedazy"), (std::vector<std::string>{"1", "2", "3", "4"})) << i;
        EXPECT_EQ(column("Sprzedaz:0:Sumuj"), (std::vector<std::string>{"1", "0", "0", "1"})) << i;
        EXPECT_EQ(column("Zakup:0:LpZakupu"), (std::vector<std::string>{"1", "2"})) << i;
        // The first purchase has an empty document type, and that empty value must still arrive;
        // otherwise the second row's VAT_RR would slide up to the first.
        EXPECT_EQ(column("Zakup:0:DokumentZakupu"), (std::vector<std::string>{"", "VAT_RR"})) << i;
        EXPECT_EQ(column("JestSprzedaz"), std::vector<std::string>{"T"}) << i;
    }
}

TEST_F(DeklarDrukujTest, TheBarOffersTheDesignerOnlyInServiceMode) {
    register_mapper("DANEDEK_PIT4RW13", [](const Record&) -> Result<Record> { return Record{{"P_1", "1"}}; });
    // Queued ahead of the key, so it looks at the bar while it still waits for a choice.
    t.then([&] {
        EXPECT_EQ(t.at(24, 26, 11), "[ Monitor ]");
        EXPECT_EQ(t.at(24, 44, 12), "[ Drukarka ]");
        EXPECT_FALSE(t.find("[ Edytor ]"));
    });
    t.keys({screen::K_ESC});
    ASSERT_TRUE(DEKLARDRUKUJ(reports, "PIT4R-13").ok());
    // The form is loaded before the bar appears, but Esc comes before PREPARE. A lone report has
    // no COMPOSITE and no DOUBLE entry.
    EXPECT_EQ(log, (std::vector<std::string>{"LOAD pit4r_w13.frf"})) << "one report, single pass";
    EXPECT_EQ(open_previews(reports), 0) << "Esc keeps nothing";
    EXPECT_EQ(t.line(24), std::string(80, ' '));

    reports.service_mode = true;
    t.then([&] { EXPECT_EQ(t.at(24, 70, 10), "[ Edytor ]"); });
    // Monitor is selected at the start, so one step right reaches the printer.
    t.keys({screen::K_RIGHT, screen::K_ENTER});  // [ Drukarka ]
    // The printer comes from the user's profile, and the spaces around the name must be trimmed: "
    // biuro " becomes the job "biuro||1".
    VarStore::global().set("HPROFILUZYTKOWNIKA", Value(Record{{"drukarka", " biuro "}}));
    log.clear();
    ASSERT_TRUE(DEKLARDRUKUJ(reports, "PIT4R-13").ok());
    EXPECT_EQ(log, (std::vector<std::string>{"LOAD pit4r_w13.frf", "PREPARE", "PDF"}));
    EXPECT_EQ(jobs, (std::vector<std::string>{"biuro||1"}));
    EXPECT_EQ(open_previews(reports), 0) << "a printed report leaves the list";
}

TEST_F(DeklarDrukujTest, CodesThatCannotPrintSaySoAndPrintNothing) {
    register_routine_once();
    // A code of the table whose mapper is not registered.
    register_mapper("DANEDEK_VAT7W20", nullptr);
    // The routine shows the mapper's name in brackets with its message, so the user can tell which
    // one is wanted.
    t.then([&] { EXPECT_TRUE(t.find("jeszcze dost") && t.find("(DANEDEK_VAT7W20)")); });
    t.keys({screen::K_ENTER});
    (void)shell::call_routine("DEKLARDRUKUJ", {Value("VAT7-20"), Value(Record{})});
    register_vat_mappers();
    // A mapper that exists, its form not yet in "frf".
    ASSERT_TRUE(DEKLARDRUKUJ(reports, "VATUE-3").ok());
    // A missing form is told through the notice hook and the call still returns ok, unlike the
    // cases around it, whose errors reach the screen through the routine.
    EXPECT_EQ(notices, (std::vector<std::string>{"Brak pliku wydruku: frf/vatue_w3.frf"}));
    // An unknown code, letter case counting.
    t.then([&] { EXPECT_TRUE(t.find("Brak szablonu wydruku dla tej deklaracji - jpkv7m-2")); });
    t.keys({screen::K_ENTER});
    (void)shell::call_routine("DEKLARDRUKUJ", {Value("jpkv7m-2")});
    // A mapper missing a value: its error, nothing made.
    register_mapper("DANEDEK_PIT4RW13",
                    [](const Record&) -> Result<Record> { return missing_value("P4R", "DANEDEK_PIT4RW13"); });
    t.then([&] { EXPECT_TRUE(t.find("Brak warto") && t.find("P4R (DANEDEK_PIT4RW13)")); });
    t.keys({screen::K_ENTER});
    (void)shell::call_routine("DEKLARDRUKUJ", {Value("PIT4R-13")});
    // Not even a LOAD was recorded in the four cases, so each refusal comes before the engine is
    // asked for anything.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(open_previews(reports), 0);
}

}  // namespace
}  // namespace tvx::declprint
