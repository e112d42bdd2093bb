// Stored documents printed through their mappers: the code table, the
// attachments after the form, and the files that cannot be read.
#include <gtest/gtest.h>

#include <fstream>

#include "declprint/tests/recording_engine.h"
#include "screen/keys.h"
#include "shell/routine_registry.h"
#include "shell/tests/fixture.h"
#include "xmlprint/xmlprint.h"

namespace tvx::xmlprint {
namespace {

namespace fs = std::filesystem;
using declprint::testing::entry_engines;
using declprint::testing::open_previews;
using declprint::testing::RecordingFactory;

TEST(StoredDispatchTable, HoldsEveryCodeWithItsMapperAndForm) {
    std::vector<std::array<std::string, 3>> expected;
    auto add = [&](std::string code, std::string mapper, std::string file) {
        // An empty file name stays empty, without folder or extension, to stand for a code that
        // has no single template.
        expected.push_back({std::move(code), std::move(mapper), file.empty() ? "" : "frf/" + file + ".frf"});
    };
    // Both ends are included. Form "PIT4R" with file "pit4r" from 8 to 13 gives six entries, the
    // first being PIT4R-8 with DANEXML_PIT4RW8 and frf/pit4r_w8.frf. Variant 7 is not expected,
    // hence two calls for that form.
    auto range = [&](const std::string& form, const std::string& file, int from, int to) {
        for (int v = from; v <= to; ++v)
            add(form + "-" + std::to_string(v), "DANEXML_" + form + "W" + std::to_string(v),
                file + "_w" + std::to_string(v));
    };
    range("PIT4R", "pit4r", 6, 6);
    range("PIT4R", "pit4r", 8, 13);
    range("PIT8AR", "pit8ar", 6, 13);
    range("PIT11", "pit11", 22, 25);
    // This variant reuses the mapper of 25 but has its own template, which range cannot express
    // because it derives both from one number.
    add("PIT11-26", "DANEXML_PIT11W25", "pit11_w26");
    range("PIT11", "pit11", 27, 27);
    range("PIT11", "pit11", 29, 29);
    range("VAT7", "vat7", 15, 20);
    range("VAT7K", "vat7k", 9, 14);
    range("VAT7D", "vat7d", 6, 8);
    add("VAT8-11", "DANEXML_VAT8W11", "vat8_w11");
    add("VAT9M-10", "DANEXML_VAT9MW10", "vat9m_w10");
    range("VATUE", "vatue", 3, 5);
    range("VATUEK", "vatuek", 4, 5);
    add("VIUDO-1", "DANEXML_VIUDOW1", "viudo_w1");
    add("VAT27-1", "DANEXML_VAT27W1", "vat27_w1");
    add("VAT27K-1", "DANEXML_VAT27W1", "vat27_w1");
    add("VAT27-2", "DANEXML_VAT27W2", "vat27_w2");
    // The nesting fixes the order: IFT1-13, IFT1R-13, IFT1-15 and so on. Swapping the loops would
    // break the comparison by position, although the same entries would be there.
    for (int v : {13, 15, 16})
        for (const char* f : {"IFT1", "IFT1R"})
            add(f + ("-" + std::to_string(v)), "DANEXML_IFT1W" + std::to_string(v), "ift1_w" + std::to_string(v));
    // Both variants go through the W9 mapper, while the template still follows the variant.
    for (int v : {9, 10})
        for (const char* f : {"IFT2", "IFT2R"})
            add(f + ("-" + std::to_string(v)), "DANEXML_IFT2W9", "ift2_w" + std::to_string(v));
    for (const char* c : {"JPKV7M-1", "JPKV7K-1"}) add(c, "DANEXML_JPKV7W1", "");
    for (const char* c : {"JPKV7M-2", "JPKV7K-2"}) add(c, "DANEXML_JPKV7W2", "");
    range("JPKVAT", "jpkvat", 2, 3);
    add("JPKKPR-2", "DANEXML_JPKPKPIRW2", "jpkpkpir_w2");
    range("JPKEWP", "jpkewp", 1, 3);
    range("JPKFA", "jpkfa", 3, 4);
    add("UPO", "DANEXML_UPO", "upo_w6");

    // These must stop the test on a mismatch, since the loop below uses one index for both lists.
    ASSERT_EQ(expected.size(), 71u);
    ASSERT_EQ(dispatch_table().size(), 71u);
    for (size_t i = 0; i < expected.size(); ++i) {
        const DispatchEntry& e = dispatch_table()[i];
        EXPECT_EQ(e.code, expected[i][0]);
        EXPECT_EQ(e.mapper, expected[i][1]) << e.code;
        EXPECT_EQ(e.template_file, expected[i][2]) << e.code;
    }
    // Being positional does not cover this flag, so it is checked by code on both sides of the
    // change: VAT7-17 has it, VAT7-16 does not.
    for (const char* w3 : {"VAT7-17", "VAT7-18", "VAT7-19", "VAT7-20", "VAT8-11", "VAT9M-10"})
        EXPECT_TRUE(find_code(w3)->ordzu_w3) << w3;
    for (const char* w2 : {"VAT7-16", "VAT7K-14", "VAT7D-8", "PIT4R-13", "PIT11-29"})
        EXPECT_FALSE(find_code(w2)->ordzu_w3) << w2;
    EXPECT_EQ(find_code("VATINFO"), nullptr) << "never stored";
    // The table holds "UPO", so this shows that the lookup minds the case of letters.
    EXPECT_EQ(find_code("upo"), nullptr);
}

// Gives each test its own data folder, screen script, log and notices. Stub templates are enough
// because the checks look at which files the engine was told to load, not at their content.
class StoredPrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        shell::testing::start_screen_settings();
        reports.engine = std::make_unique<RecordingFactory>(log);
        reports.data_folder = folder.path();
        reports.preview_folder = folder.path() / "podglad";
        reports.open_viewer = [](const fs::path&) { return true; };
        reports.notice = [this](const std::string& t) { notices.push_back(t); };
        fs::create_directories(folder.path() / "frf");
        for (const char* f : {"vat7_w20.frf", "vat7k_w14.frf", "ordzu_w2.frf", "ordzu_w3.frf", "vatzd_w1.frf",
                              "vatzz_w5.frf", "pit4r_w13.frf", "jpkv7n_w2.frf", "jpkv7j_w2.frf"})
            std::ofstream(folder.path() / "frf" / f) << "<report/>";
        std::ofstream(stored) << "<Deklaracja><Naglowek><CelZlozenia>2</CelZlozenia></Naglowek></Deklaracja>";
    }
    void TearDown() override {
        for (const char* m : {"DANEXML_VAT7W20", "DANEXML_VAT7KW14", "DANEXML_PIT4RW13", "DANEXML_JPKV7W2"})
            register_mapper(m, nullptr);
        VarStore::global().clear();
    }

    // A stand-in mapper giving the hash with its attachments.
    static Mapper with(Record attachments) {
        // The attachments are captured by value because the mapper runs after the temporary record
        // passed to with() is gone. They are set after P_1 and P_2 and would replace those keys.
        return [attachments](const xml::Document&, const Value& reference) -> Result<Record> {
            Record hash{{"P_1", "5250000000"}, {"P_2", reference.is_text() ? reference : Value("")}};
            for (const auto& [k, v] : attachments) hash.set(k, v);
            return hash;
        };
    }
    std::vector<std::string> printed() {
        t.keys({screen::K_ENTER});  // [ Monitor ]
        return log;
    }

    // Members are built in this order and destroyed in reverse. The stored path needs the folder,
    // and the engine held by reports writes to log, so folder and log must stay ahead of them.
    shell::testing::DataFolder folder;
    screen::TestScreen t;
    std::vector<std::string> log, notices;
    print::GraphicReports reports;
    const std::string stored = (folder.path() / "000001.xml").string();
};

TEST_F(StoredPrintTest, TheAttachmentsPrintAfterTheFormInOneComposite) {
    const Record ordzu{{"ORDZU_13", "Korekta"}};
    // The rob value decides here: VATZZ has it false and must not appear in the log although its
    // template exists, while VATZD has it true and must be printed.
    register_mapper("DANEXML_VAT7W20", with(Record{{"ORDZU", Value(ordzu)},
                                                   {"VATZZ", Value(Record{{"rob", false}})},
                                                   {"VATZD", Value(Record{{"rob", true}, {"P_1", "x"}})}}));
    // The guard takes only a document of the code's form and variant.
    auto document_of = [&](const char* name, const char* form, const char* variant) {
        // For "VAT-7" and "20" the header carries the system code "VAT-7 (20)" and the variant 20,
        // matching the code VAT7-20.
        const std::string file = (folder.path() / name).string();
        std::ofstream(file) << "<Deklaracja><Naglowek><KodFormularza kodSystemowy=\"" << form << " (" << variant
                            << ")\">X</KodFormularza><WariantFormularza>" << variant << "</WariantFormularza>"
                            << "<CelZlozenia>2</CelZlozenia></Naglowek></Deklaracja>";
        return file;
    };
    // The call waits on the print dialog, so the key that answers it has to be queued first.
    t.keys({screen::K_ENTER});
    ASSERT_TRUE(DRUKUJ_DEKLARXML(reports, document_of("000004.xml", "VAT-7", "20"), "VAT7-20", Value("REF")).ok());
    // All templates are loaded before the composite is made and added in the same order. The
    // double pass and the preparation then happen once, for the whole. ORD-ZU uses its w3 template
    // because VAT7-20 has that flag set.
    EXPECT_EQ(log, (std::vector<std::string>{"LOAD vat7_w20.frf", "LOAD ordzu_w3.frf", "LOAD vatzd_w1.frf", "COMPOSITE",
                                             "ADD vat7_w20.frf", "ADD ordzu_w3.frf", "ADD vatzd_w1.frf",
                                             "DOUBLE composite", "PREPARE", "PDF"}));
    // The engines come as composite, form, ORD-ZU and VAT-ZD, so index 1 is the form and index 2
    // the correction.
    auto parts = entry_engines(reports.ALISTARAPORTOW().back());
    ASSERT_EQ(parts.size(), 4u) << "the composite and its three parts";
    EXPECT_EQ(parts[2]->values, (std::vector<std::pair<std::string, std::string>>{{"ORDZU_13", "Korekta"}}));
    const auto& main_values = parts[1]->values;
    EXPECT_NE(std::find(main_values.begin(), main_values.end(), std::pair<std::string, std::string>("P_2", "REF")),
              main_values.end());

    // Clearing restarts the count: log[0] is now the form's own load and log[1] the correction's,
    // which is w2 since VAT7K-14 lacks the w3 flag.
    log.clear();
    register_mapper("DANEXML_VAT7KW14", with(Record{{"ORDZU", Value(ordzu)}}));
    t.keys({screen::K_ENTER});
    ASSERT_TRUE(DRUKUJ_DEKLARXML(reports, document_of("000005.xml", "VAT-7K", "14"), "VAT7K-14").ok());
    EXPECT_EQ(log[1], "LOAD ordzu_w2.frf");

    // One report alone is still prepared in double pass.
    log.clear();
    // An empty record adds no attachments, so the expected log has no composite steps.
    register_mapper("DANEXML_PIT4RW13", with(Record{}));
    const std::string pit4r = (folder.path() / "000003.xml").string();
    std::ofstream(pit4r) << "<Deklaracja><Naglowek><KodFormularza kodSystemowy=\"PIT-4R (13)\">PIT-4R</KodFormularza>"
                            "<WariantFormularza>13</WariantFormularza></Naglowek></Deklaracja>";
    t.keys({screen::K_ENTER});
    ASSERT_TRUE(DRUKUJ_DEKLARXML(reports, pit4r, "PIT4R-13").ok());
    EXPECT_EQ(log, (std::vector<std::string>{"LOAD pit4r_w13.frf", "DOUBLE pit4r_w13.frf", "PREPARE", "PDF"}));

    // A SAF-T file of registers only: the header-only form, then the registers.
    log.clear();
    register_mapper("DANEXML_JPKV7W2", with(Record{{"JestSprzedaz", true}}));
    // The name was used by the first print above; opening the stream truncates that file, which is
    // no longer needed.
    const std::string saft = (folder.path() / "000004.xml").string();
    std::ofstream(saft) << "<JPK><Naglowek><KodFormularza kodSystemowy=\"JPK_V7M (2)\">JPK_VAT</KodFormularza>"
                           "<WariantFormularza>2</WariantFormularza></Naglowek></JPK>";
    t.keys({screen::K_ENTER});
    ASSERT_TRUE(DRUKUJ_DEKLARXML(reports, saft, "JPKV7M-2").ok());
    EXPECT_EQ(log,
              (std::vector<std::string>{"LOAD jpkv7n_w2.frf", "LOAD jpkv7j_w2.frf", "COMPOSITE", "ADD jpkv7n_w2.frf",
                                        "ADD jpkv7j_w2.frf", "DOUBLE composite", "PREPARE", "PDF"}));
    EXPECT_TRUE(notices.empty());
}

TEST_F(StoredPrintTest, FilesAndCodesThatCannotPrintSaySo) {
    // The routine reaches this fixture's reports through the captured pointer, so it must not stay
    // registered once the test ends.
    register_xmlprint_routines([this] { return &reports; });
    // The elements are never closed, so the file exists but does not parse, while "brak.xml" is
    // never created. Both cases must give the same notice, each with its own path.
    const std::string broken = (folder.path() / "000002.xml").string();
    std::ofstream(broken) << "<Deklaracja><Naglowek>";
    (void)shell::call_routine("DRUKUJ_DEKLARXML",
                              List{Value((folder.path() / "brak.xml").string()), Value("PIT4R-13")});
    (void)shell::call_routine("DRUKUJ_DEKLARXML", List{Value(broken), Value("PIT4R-13")});
    EXPECT_EQ(notices, (std::vector<std::string>{"Nie można odczytać pliku: " + (folder.path() / "brak.xml").string(),
                                                 "Nie można odczytać pliku: " + broken}));
    // The check is queued ahead of Enter so that it looks at the screen while the message is still
    // shown.
    t.then([&] { EXPECT_TRUE(t.find("Brak szablonu wydruku dla tej deklaracji - VATINFO")); });
    t.keys({screen::K_ENTER});
    (void)shell::call_routine("DRUKUJ_DEKLARXML", List{Value(stored), Value("VATINFO")});
    // This code is in the table, so the message names its mapper, the one IFT1-16 shares.
    t.then([&] { EXPECT_TRUE(t.find("(DANEXML_IFT1W16)")); });
    t.keys({screen::K_ENTER});
    (void)shell::call_routine("DRUKUJ_DEKLARXML", List{Value(stored), Value("IFT1R-16")});
    // Covers all four calls: none of them got as far as loading a template or leaving a preview
    // open.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(open_previews(reports), 0);
    shell::register_routine("DRUKUJ_DEKLARXML", {});
}

}  // namespace
}  // namespace tvx::xmlprint
