// The EU sales lists, VAT-27, VIU-DO, IFT-1 and IFT-2 on their forms: the
// mappers on the values their screens leave, the forms the generator made
// (each reads what its mapper sets, rows and all) and one printout of each
// family laid out, rendered and read back.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "base/tests/testing.h"
#include "declprint/declprint.h"
#include "declprint/tests/eu_fixtures.h"
#include "printer/tests/pdf_text.h"
#include "report/report.h"
#include "xml/xml.h"

namespace tvx::declprint {
namespace {

namespace fs = std::filesystem;

using namespace declprint::testing;

// Runs the mappers over the fixture records and follows the resulting hashes to the forms. Boxes
// and rows are compared by path, the names a form reads are matched with the names its mapper
// sets, and one form of each family is filled, laid out and read back from its PDF. This helper
// finds a mapper by form code through the dispatch table and returns an empty Record after a
// failure, so the caller carries on with its checks. The mappers must be registered first, which
// the fixture does for the suite. Some tests also start python3, pdftotext and pdftoppm.
Record map(std::string_view code, const Record& in) {
    const DispatchEntry* entry = find_code(code);
    EXPECT_NE(entry, nullptr) << code;
    const Mapper* mapper = entry ? find_mapper(entry->mapper) : nullptr;
    EXPECT_NE(mapper, nullptr) << code;
    if (mapper == nullptr) return {};
    auto out = (*mapper)(in);
    EXPECT_TRUE(out.ok()) << code << ": " << (out.ok() ? "" : out.error().message);
    return out.ok() ? *out : Record{};
}

// Numbers keep their decimals, so 19.00 does not become 19, and dates come out as 19850304. An
// empty date gives an empty string, which lets a test expect "" for a blank date box.
std::string text_of(const Value& v) {
    if (v.is_number()) return v.number().to_string();
    if (v.is_date()) return v.date().empty() ? "" : v.date().dtos();
    return v.text();
}

// "Grupa1[0].P_Dc" for a row's field, the key itself for a box.
std::string at(const Record& hash, std::string_view path) {
    // A path without a bracket is a box. A key that is not there gives "<absent>", so a box the
    // mapper left out cannot pass for one it set to an empty text.
    const size_t open = path.find('[');
    if (open == std::string_view::npos) return hash.has(path) ? text_of(hash.get(path)) : "<absent>";
    const List& rows = hash.get(path.substr(0, open)).list();
    // stoul stops at the closing bracket, so "0].P_Dc" reads as row 0.
    const size_t row = std::stoul(std::string(path.substr(open + 1)));
    // Returns a marker instead of failing, so a test can state that a list ends: Grupa3[1].pusty
    // is expected to be "<no row>".
    if (row >= rows.size()) return "<no row>";
    const Record& r = rows[row].record();
    const std::string_view field = path.substr(path.find('.') + 1);
    return r.has(field) ? text_of(r.get(field)) : "<absent>";
}

class EuForms : public ::testing::Test {
protected:
    // Runs once for the suite rather than before each test, since the registrations stay in place
    // between tests.
    static void SetUpTestSuite() { register_eu_mappers(); }
};

TEST_F(EuForms, TheMappersPutEachValueInItsBoxOrRow) {
    Record viudo_natural = viudo_record();
    Record ift2_annual = ift2_record(true), ift2_period = ift2_record(false);
    // Each expected pair is a path in the form that at() reads, followed by the text it must give.
    struct Case {
        std::string code;
        Record in;
        std::vector<std::pair<std::string, std::string>> expected;
    };
    // (13) reads one more amount than the screen of (16) leaves.
    Record ift1_13 = ift1_record(false);
    // In edition 13 this amount takes box P_74 and moves the two dates to P_75 and P_76; edition
    // 16 prints the dates in P_74 and P_75.
    ift1_13["Dane"].record().set("P_74", Value(money("1.50")));
    // In VATUE-5 a list with rows is followed by one blank row, marked by pusty = 1: two supplies
    // give a third row with an empty amount and marks at 0. A list without rows gives that blank
    // row alone. VATUEK-5 adds the blank row just for an empty list. A yes or no answer appears
    // twice, as a code 1 or 2 (P_Dd) and as a mark 0 or 1 (P_Dd1). Edition 5 rounds 2000.99 to
    // 2001, while edition 4 cuts it to 2000.
    const Case cases[] = {
        {"VATUE-5",
         vat_ue_values(),
         {{"P_1", "526-025-02-74"},
          {"P_2", ""},
          {"P_4", "3"},
          {"P_6", "2024"},
          {"P_7", kOffice},
          {"P_8_1", "1"},
          {"P_8_2", "0"},
          {"P_9", "ALFA SP. Z O.O.,      123456789"},
          {"Grupa1[0].P_Da", "DE"},
          // Without spaces and without the code of the row's country.
          {"Grupa1[0].P_Db", "123456789"},
          {"Grupa1[0].P_Dc", "101"},
          {"Grupa1[0].P_Dd", "1"},
          {"Grupa1[0].P_Dd1", "0"},
          {"Grupa1[0].pusty", "0"},
          {"Grupa1[1].P_Dc", "99"},
          {"Grupa1[1].P_Dd", "2"},
          {"Grupa1[1].P_Dd1", "1"},
          {"Grupa1[2].pusty", "1"},
          {"Grupa1[2].P_Dc", ""},
          {"Grupa1[2].P_Dd", "0"},
          {"Grupa2[0].P_Nc", "2001"},
          {"Grupa2[1].pusty", "1"},
          {"Grupa3[0].pusty", "1"},
          {"Grupa3[0].P_Ua", ""},
          {"Grupa3[1].pusty", "<no row>"},
          {"Grupa4[0].P_Cb", "999"},
          {"Grupa4[0].P_Cd", "2"},
          {"Grupa4[0].P_Cdl", "1"},
          {"Grupa4[1].pusty", "1"},
          {"Grupa4[1].P_Cd", "1"},
          {"Grupa4[1].P_Cdl", "0"}}},
        {"VATUE-4",
         vat_ue_values(),
         {{"Grupa1[0].P_Dc", "100"}, {"Grupa1[1].P_Dc", "99"}, {"Grupa2[0].P_Nc", "2000"}, {"Grupa4", "<absent>"}}},
        {"VATUEK-5",
         vat_uek_record(),
         {{"P_1", "5260250274"},
          {"P_9", "Kowalska, Anna,      1980.05.06"},
          {"P_8_2", "1"},
          {"Grupa1[0].P_DBc", "11"},
          {"Grupa1[0].P_DJc", "20"},
          {"Grupa1[0].P_DBd1", "0"},
          {"Grupa1[0].P_DJd", "2"},
          {"Grupa1[0].P_DJd1", "1"},
          {"Grupa1[1].pusty", "<no row>"},
          {"Grupa2[0].pusty", "1"},
          {"Grupa2[0].P_NBd", "0"},
          {"Grupa2[0].P_NJa", ""},
          {"Grupa3[0].pusty", "1"},
          {"Grupa4[0].pusty", "1"},
          {"Grupa4[0].P_CJdl", "0"}}},
        {"VATUEK-4", vat_uek_record(), {{"Grupa1[0].P_DBc", "10"}, {"Grupa1[0].P_DJd1", "0"}, {"Grupa4", "<absent>"}}},
        {"VIUDO-1",
         viudo_natural,
         {{"P_1", "5260250274"},
          {"P_4", "2"},
          {"P_5", "2024"},
          {"P_6", kOffice},
          {"P_7_1", "1"},
          {"P_7_2", "0"},
          {"P_8", "2024-07-10"},
          {"P_9_1", "0"},
          {"P_9_2", "1"},
          {"P_10", "Kowalska    Anna"},
          {"P_11", ""},
          {"SekcjaC2[0].kraj", "Niemcy"},
          {"SekcjaC2[0].rodzaj", "Świadczenie usług"},
          {"SekcjaC2[0].stawkard", "Podstawowa"},
          {"SekcjaC2[0].stawka", "19.00"},
          {"SekcjaC2[1].rodzaj", "Dostawa towarów"},
          {"SekcjaC2[1].stawkard", "Obniżona"},
          {"P_13", "19.00"},
          {"P_14", "0.70"},
          {"SekcjaC3[0].kraj", "Francja"},
          {"SekcjaC3[0].krajdz", "Niemcy"},
          {"SekcjaC3[0].nr_idvat", "DE123"},
          {"P_15", "0"},
          {"P_16", "10.00"},
          {"P_17", "29.70"},
          {"SekcjaC5[0].kwota", "-40.00"},
          {"SekcjaC5[0].kwartal", "1"},
          {"SekcjaC6[1].kwota", "-30.00"},
          {"P_18", "100.00"}}},
        {"VAT27-2",
         vat27_record(),
         {{"P_1", "5260250274"},
          {"P_4", "4"},
          {"P_5", "2024"},
          {"P_7", kOffice},
          {"P_8_1", "1"},
          {"P_9_1", "1"},
          {"P_10", "ALFA SP. Z O.O.,      123456789"},
          {"P_PODPIS_NAZWISKO", "Nowak"},
          {"P_PODPIS_DATA", ""},
          {"Grupa1[0].P_C1", "1"},
          {"Grupa1[1].P_C4", "250"},
          {"Grupa1[2].pusty", "1"},
          {"Grupa1[2].P_C4", "0"},
          {"Grupa1Sum", "1750"},
          {"Grupa2[0].pusty", "1"},
          {"Grupa2Sum", "0"}}},
        {"IFT1-16",
         ift1_record(true),
         {{"ROCZNY", "1"},
          {"P_1", "5260250274"},
          {"P_4", "20240101"},
          {"P_7_1", "1"},
          {"P_8_2", "1"},
          {"P_9", "Kowalski, Jan, 1970.01.02"},
          {"P_10", "POLSKA"},
          {"P_18", "00-001"},
          {"P_19", "Müller"},
          {"P_23", "19850304"},
          {"P_25", "X123"},
          {"P_27", "DE"},
          {"P_28", "DE"},
          {"P_31", "Hauptstraße"},
          {"P_70", "0"},
          {"P_71", "12345.67"},
          {"P_73", "2469.13"},
          {"P_74", "20250120"},
          {"P_75", "20250121"}}},
        {"IFT1-13",
         ift1_13,
         {{"ROCZNY", "0"},
          {"P_19", "FirmaPoczta"},
          {"P_20", "Müller"},
          {"P_24", "19850304"},
          {"P_28", "DE"},
          {"P_29", "DE"},
          {"P_34", ""},
          {"P_71", "0"},
          {"P_72", "20"},
          {"P_74", "1.50"},
          {"P_75", "20250120"},
          {"P_76", "20250121"}}},
        {"IFT2R-10",
         ift2_annual,
         {{"ROCZNY", "1"},
          {"P_9", "ALFA SP. Z O.O."},
          {"P_16", "2"},
          {"P_19", ""},
          {"P_20", "Foreign Ltd & Co"},
          {"P_22", ""},
          {"P_23_1", "1"},
          {"P_23_2", "0"},
          {"P_32", "1000"},
          {"P_34", "20"},
          {"P_35", "200"},
          {"P_70", "1000"},
          {"P_76", "200"},
          {"P_109", "1000"},
          {"P_115", "200"},
          {"P_116", "12"},
          {"P_117", ""},
          {"P_118", "20250115"}}},
        {"IFT2-10", ift2_period, {{"ROCZNY", "0"}, {"P_116", ""}, {"P_117", "20240601"}, {"P_7_1", "1"}}},
    };
    for (const Case& c : cases) {
        const Record out = map(c.code, c.in);
        // Every path is checked with EXPECT, so one wrong box does not hide the others, and the
        // code and path in the message tell which it was.
        for (const auto& [path, value] : c.expected) EXPECT_EQ(at(out, path), value) << c.code << " " << path;
    }
    // Each mapper builds a new hash: the record it was given is unchanged.
    const Record before = vat_uek_record();
    Record in = before;
    (void)map("VATUEK-5", in);
    EXPECT_EQ(in, before);
    // An empty record is accepted here, where other mappers report a missing value: this one reads
    // no input and sets no box. The same holds for the mapper of VAT27-1 in the next check.
    EXPECT_TRUE((*find_mapper("DANEDEK_VATUEW3"))(Record{})->empty()) << "VAT-UE (3) prints blank";
    EXPECT_TRUE((*find_mapper("DANEDEK_VAT27W1"))(Record{})->empty());
}

TEST_F(EuForms, AValueTheScreenDidNotLeaveIsAnErrorNamingIt) {
    struct Case {
        std::string mapper;
        Record in;
        std::string erase, message;
    };
    // OsobaNrId lies inside Dane, out of reach of the loop, which erases top-level keys. It is
    // taken out here, and its case leaves the key to erase empty.
    Record ift1 = ift1_record(false);
    ift1["Dane"].record().erase("OsobaNrId");
    const Case cases[] = {
        {"DANEDEK_VATUEW5", vat_ue_values(), "ASEKCJAF", "Brak wartości ASEKCJAF (DANEDEK_VATUEW5)"},
        {"DANEDEK_VATUEKW5", vat_uek_record(), "kod_urzedu", "Brak wartości kod_urzedu (DANEDEK_VATUEKW5)"},
        {"DANEDEK_VIUDOW1", viudo_record(), "sekcja_c6", "Brak wartości sekcja_c6 (DANEDEK_VIUDOW1)"},
        {"DANEDEK_IFT1W16", ift1, "", "Brak wartości OsobaNrId (DANEDEK_IFT1W16)"},
        {"DANEDEK_IFT2W9", ift2_record(true), "miesiace", "Brak wartości miesiace (DANEDEK_IFT2W9)"},
        {"DANEDEK_VAT27W2", vat27_record(), "PARAM_ROK", "Brak wartości PARAM_ROK (DANEDEK_VAT27W2)"},
    };
    for (const Case& c : cases) {
        Record in = c.in;
        if (!c.erase.empty()) in.erase(c.erase);
        // Calls the mapper directly by name, since map() would count the expected error as a
        // failure.
        auto out = (*find_mapper(c.mapper))(in);
        ASSERT_FALSE(out.ok()) << c.mapper;
        // The whole text is compared, because the key and the mapper's name in it are what lead
        // back to the value that was not left.
        EXPECT_EQ(out.error().message, c.message);
    }
}

// The code must be in the table, as the result of the lookup is dereferenced at once. The table's
// path starts with frf/, so it is joined to the source root.
fs::path frf_of(std::string_view code) {
    return fs::path(TVX_SOURCE_DIR) / std::string(find_code(code)->template_file);
}

// What a form reads: its value objects ("Grupa1.P_Da" inside a dataset) and
// the names its visible conditions test.
struct FormKeys {
    // Kept apart because a steer may never be printed itself: P_Dd is tested by a condition, and
    // what appears on paper is an X.
    std::set<std::string> values, steers;
};
// Reads the form as plain XML, not through the report engine, so the names come from the file as
// written. A file that does not parse fails the test and gives empty sets.
FormKeys keys_read(const fs::path& frf) {
    auto d = xml::Document::parse_file(frf);
    EXPECT_TRUE(d.ok()) << frf;
    FormKeys out;
    if (!d.ok()) return out;
    for (xml::Element e : d->elements()) {
        // A row's objects read its fields; a dataset's footer reads boxes.
        std::string dataset;
        // The prefix is added only to objects whose parent is a row band, and it comes from the
        // band's own parent. A text with P_Da in a row of Grupa1 is thus kept as Grupa1.P_Da, the
        // same spelling that keys_set() builds from a hash.
        if (const xml::Element band = e.parent(); band && band.name() == "row")
            dataset = band.parent().attribute("dataset") + ".";
        // Texts without a value attribute have no name to compare, so they are passed over.
        if (e.name() == "text" && !e.attribute("value").empty()) out.values.insert(dataset + e.attribute("value"));
        // Each comparison of a condition ("pusty = \"0\" .AND. P_Dd = \"2\"") steers by its name.
        std::string v = e.attribute("visible");
        // Walks the condition from one .AND. to the next and ends when no more is found. For the
        // example above the first turn takes pusty and the second P_Dd, each name ending at the
        // first space. A condition joined in another way would give its first name alone.
        for (size_t at = 0; !v.empty() && at != std::string::npos;) {
            const std::string part = v.substr(at, v.find(" .AND. ", at) - at);
            out.steers.insert(dataset + part.substr(0, part.find(' ')));
            at = v.find(" .AND. ", at);
            // Seven is the length of " .AND. " with both spaces, so the next part starts right at
            // its name.
            if (at != std::string::npos) at += 7;
        }
    }
    return out;
}

// What a hash sets, the same way: boxes, and each dataset's row fields.
std::set<std::string> keys_set(const Record& hash) {
    // Fields of all rows go into one set, so repeated names fold together. A list without rows
    // would add no names at all; the blank row that mappers give an empty section keeps its fields
    // in the set.
    std::set<std::string> out;
    for (const auto& [key, value] : hash) {
        if (!value.is_list()) {
            out.insert(key);
            continue;
        }
        for (const Value& row : value.list())
            for (const auto& [field, v] : row.record()) out.insert(key + "." + field);
    }
    return out;
}

TEST_F(EuForms, EveryFormReadsExactlyWhatItsMapperSets) {
    // Only names are compared in this test, so the amount may be zero; edition 13 would report an
    // error without the key.
    Record ift1_13 = ift1_record(false);
    ift1_13["Dane"].record().set("P_74", Value(Decimal(0)));
    Record vat27 = vat27_record();
    // The fixture leaves this second list empty. With a copy of the first one its names are
    // gathered from filled rows.
    vat27.set("pozycje_u", vat27.get("pozycje"));
    const std::pair<std::string, Record> cases[] = {
        {"VATUE-4", vat_ue_values()},   {"VATUE-5", vat_ue_values()},    {"VATUEK-4", vat_uek_record()},
        {"VATUEK-5", vat_uek_record()}, {"VIUDO-1", viudo_record()},     {"VAT27-2", vat27},
        {"IFT1-13", ift1_13},           {"IFT1-15", ift1_record(false)}, {"IFT1-16", ift1_record(true)},
        {"IFT2-9", ift2_record(false)}, {"IFT2R-10", ift2_record(true)},
    };
    for (const auto& [code, in] : cases) {
        const fs::path file = frf_of(code);
        // The report engine has to accept the form before its names are worth comparing, and a
        // form that fails to load ends the test.
        auto tpl = report::load_template(file);
        ASSERT_TRUE(tpl.ok()) << file << ": " << (tpl.ok() ? "" : tpl.error().message);
        const FormKeys read = keys_read(file);
        // The two sets are built from opposite ends, one from the mapper's output and the other
        // from the form's file.
        std::set<std::string> set = keys_set(map(code, in)), printed = read.values;
        // The steers are read by the conditions, not printed.
        for (const std::string& steer : read.steers) {
            // Checked one by one before the comparison, because a condition on a name that no
            // mapper sets deserves its own message.
            EXPECT_TRUE(set.count(steer)) << code << " tests " << steer << ", which its mapper does not set";
            printed.insert(steer);
        }
        // The equality works both ways: a box the mapper sets but the form ignores fails, and so
        // does a name the form reads but the mapper does not set. A new box therefore has to be
        // added to both in one change.
        EXPECT_EQ(printed, set) << code;
    }
    // The mappers of these two return an empty hash, so there are no names to match and loading is
    // what can be checked.
    for (const char* code : {"VATUE-3", "VAT27-1"}) EXPECT_TRUE(report::load_template(frf_of(code)).ok()) << code;
}

TEST_F(EuForms, TheFormsAreWhatTheGeneratorMakes) {
    // The generator gets the source tree and the schema folder as arguments, and with --check its
    // exit status is the answer. Editing a form by hand without changing the generator is what
    // this test is there to catch.
    const std::string command = "python3 " + (fs::path(TVX_SOURCE_DIR) / "main/declprint/gen_eu_forms.py").string() +
                                " " + TVX_SOURCE_DIR + " " + TVX_XSD_DIR + " --check";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    // The columns of the current editions are captioned by their schemas.
    const std::string vatue = tvx::testing::file_bytes(frf_of("VATUE-5"));
    // Searched in the raw bytes of the file, so the captions must be stored as readable UTF-8 and
    // not as character references.
    for (const char* caption : {"Informacja o wewnątrzwspólnotowych dostawach towarów",
                                "Łączna wartość transakcji w zł", "Numer identyfikacyjny VAT kontrahenta zastąpionego"})
        EXPECT_NE(vatue.find(caption), std::string::npos) << caption;
    // A correction form shows each column twice, so its captions carry BYŁO for the old side and
    // JEST for the new one.
    const std::string vatuek = tvx::testing::file_bytes(frf_of("VATUEK-5"));
    EXPECT_NE(vatuek.find("Kod kraju kontrahenta (nabywcy towaru) (BYŁO)"), std::string::npos);
    // The marks' columns are captioned by their choice, never by a key's name.
    EXPECT_NE(vatue.find(">Określenie, czy pozycja dotyczy transakcji trójstronnych<"), std::string::npos);
    EXPECT_NE(vatue.find(">Określenie, czy pozycja dotyczy powrotnego przemieszczenia<"), std::string::npos);
    EXPECT_NE(vatuek.find(">Określenie, czy pozycja dotyczy transakcji trójstronnych (JEST)<"), std::string::npos);
    // The angle brackets limit the search to text between tags. The same names stay in the files
    // as attribute values, which must not count as captions.
    for (const std::string* form : {&vatue, &vatuek})
        for (const char* raw : {">P_Dd1<", ">P_Nd1<", ">P_Cdl<", ">P_DBd1<", ">P_DJd1<", ">P_CBdl<", ">P_CJdl<"})
            EXPECT_EQ(form->find(raw), std::string::npos) << raw;
}

// Hands a hash to a report as the bridge does: boxes as values, lists as
// datasets of their rows.
void fill(report::Report& r, const Record& hash) {
    // A box goes in under its own key, a row's field as dataset, row and field: Grupa1:0:P_Dc is
    // the amount in the first row.
    for (const auto& [key, value] : hash) {
        if (value.is_record()) continue;
        if (!value.is_list()) {
            // A failed ASSERT leaves this helper alone, not the test that called it, which goes on
            // with a partly filled report.
            ASSERT_TRUE(r.add_value(key, value).ok()) << key;
            continue;
        }
        // Added before its values and even for a list without rows, so the report knows the
        // dataset that its bands refer to.
        r.add_dataset(key);
        for (size_t i = 0; i < value.list().size(); ++i)
            for (const auto& [field, v] : value.list()[i].record())
                ASSERT_TRUE(r.add_value(key + ":" + std::to_string(i) + ":" + field, v).ok()) << key << field;
    }
}

TEST_F(EuForms, EachFamilyPrintsItsValuesInTheirBoxes) {
    Record wide = vat_ue_values();
    // A name of 200 wide letters does not fit its box at normal size, which gives the check
    // against cut texts below something to work on.
    wide.set("P8N", Value(std::string(200, 'W')));
    struct Case {
        std::string code, stem;
        Record in;
        std::vector<std::pair<std::string, std::string>> runs;  // object, printed text
        std::vector<std::string> texts;                         // read back from the PDF
    };
    // The printed text differs from the hash: 2001 becomes "2 001", 100.00 becomes "100,00", the
    // date 20240601 becomes "2024.06.01", and a mark set to 1 becomes an X. The runs are found by
    // object name in the laid out pages, the texts in the finished PDF.
    const Case cases[] = {
        {"VATUE-5",
         "vatue_w5",
         wide,
         {{"P_Dc", "101"}, {"P_Dd1", "X"}, {"P_Cdl", "X"}, {"P_8_1", "X"}},
         {"VAT-UE (5)", "123456789", "2 001", kOffice}},
        {"VATUEK-5", "vatuek_w5", vat_uek_record(), {{"P_DBc", "11"}, {"P_DJc", "20"}}, {"VAT-UEK (5)", "Kowalska"}},
        {"VIUDO-1",
         "viudo_w1",
         viudo_record(),
         {{"P_18", "100,00"}, {"vateur", "19,00"}, {"P_17", "29,70"}},
         {"VIU-DO (1)", "Świadczenie usług", "Niemcy", "Kowalska"}},
        {"VAT27-2", "vat27_w2", vat27_record(), {{"Grupa1Sum", "1 750"}, {"P_C1", "X"}}, {"VAT-27 (2)", "Gamma"}},
        {"IFT1-16",
         "ift1_w16",
         ift1_record(true),
         {{"P_71", "12 345,67"}, {"P_23", "1985.03.04"}},
         {"IFT-1R (16)", "Hauptstraße", "2 469,13"}},
        {"IFT2-10",
         "ift2_w10",
         ift2_record(false),
         {{"P_32", "1 000"}, {"P_34", "20,00"}, {"P_117", "2024.06.01"}},
         {"IFT-2 (10)", "Foreign Ltd & Co"}},
    };
    // The PDFs are written below the build folder and stay there, so a failed layout can be opened
    // and looked at.
    const fs::path out_dir = fs::path(TVX_BINARY_DIR) / "test-output" / "declprint";
    fs::create_directories(out_dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const Record hash = map(c.code, c.in);
        report::Report r;
        // The order is fixed: the form is loaded, then given its values, then prepared, and only
        // after that does document() hold the pages read below.
        ASSERT_TRUE(r.load_from_file(frf_of(c.code)).ok());
        fill(r, hash);
        ASSERT_TRUE(r.prepare().ok());
        // One object can print several times, once for each row, so its texts are collected in a
        // list.
        std::map<std::string, std::vector<std::string>> printed;
        for (const auto& page : r.document().pages)
            for (const auto& run : page.texts) {
                if (run.object.empty()) continue;
                // Shrink makes a long text smaller instead of cutting it off, so each named object
                // has to use it, not just the one that holds the long name.
                EXPECT_EQ(run.fit, report::Fit::Shrink) << run.object << " is never cut";
                printed[run.object].push_back(run.text);
            }
        for (const auto& [object, text] : c.runs) {
            // One match anywhere among the rows is enough, because the position of a row is not
            // what this check is about.
            const auto& all = printed[object];
            EXPECT_NE(std::find(all.begin(), all.end(), text), all.end()) << object << " " << text;
        }
        // Nothing of an empty row prints; a mark prints once, as its X, never
        // beside its code 1/2.
        if (c.code == "VATUE-5") {
            // Grupa4 has one filled row and one blank one, so exactly one X is expected. The hash
            // also holds the code 2 in P_Cd for the filled row, which steers the print and must
            // not appear itself.
            EXPECT_EQ(printed["P_Cdl"], std::vector<std::string>{"X"});
            EXPECT_EQ(printed["P_Cd"], std::vector<std::string>{});
            EXPECT_EQ(printed["P_Dd"], std::vector<std::string>{});
            // An object that printed nothing is missing from the map; the index operator then
            // creates an empty list, which is what is compared.
            EXPECT_EQ(printed["P_Ua"], std::vector<std::string>{}) << "the services' empty row";
        }
        const fs::path pdf = out_dir / (c.stem + ".pdf");
        ASSERT_TRUE(r.save_pdf(pdf).ok());
        const std::string text = printer::testing::pdf_text(tvx::testing::file_bytes(pdf));
        // An empty text is taken to mean that the tool is not installed. The skip ends the whole
        // test, so the families after this one are not checked either.
        if (text.empty()) GTEST_SKIP() << "pdftotext (poppler-utils) is missing";
        for (const std::string& expected : c.texts) EXPECT_NE(text.find(expected), std::string::npos) << expected;
        const std::string png = (out_dir / c.stem).string();
        // Runs when pdftoppm succeeds; a failing command leaves out the picture check and the test
        // still passes.
        if (std::system(("pdftoppm -r 60 -png " + pdf.string() + " " + png + " 2>/dev/null").c_str()) == 0) {
            // pdftoppm adds the page number to the name, "-1" being the first page of a document
            // with fewer than ten. At 60 dpi a page with real content takes more than 4000 bytes,
            // so an almost blank picture fails here.
            EXPECT_GT(fs::file_size(png + "-1.png"), 4000u);
        }
    }
}

}  // namespace
}  // namespace tvx::declprint
