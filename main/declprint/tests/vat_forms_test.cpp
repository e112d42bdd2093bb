// The VAT returns on their forms: the mappers of every edition over the
// working values the VAT return computation leaves (made by the VAT room
// itself, so a value it does not leave fails here), golden key lists of
// the current editions, the forms the generator made and the current
// editions laid out, rendered and read back with the boxes' positions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "base/tests/testing.h"
#include "declprint/declprint.h"
#include "declprint/tests/form_keys.h"
#include "declprint/tests/pdf_words.h"
#include "declprint/vat_forms.h"
#include "report/report.h"
#include "vat/vat_return.h"
#include "xml/xml.h"

namespace tvx::declprint {
namespace {

namespace fs = std::filesystem;

// A quarter's figures with every value its own, so a value in the wrong
// box shows; a partnership in Warsaw filing a declaration.
vat::ReturnFigures figures() {
    vat::ReturnFigures f;
    Decimal* all[] = {&f.P61,     &f.P62,        &f.P61A,       &f.P62A,      &f.P64,        &f.P64EXP,    &f.P64EXPUE,
                      &f.P65,     &f.P65UE,      &f.P67,        &f.P67ART129, &f.P69,        &f.P70,       &f.P71,
                      &f.P72,     &f.SEK_CV7NET, &f.SEK_CV7VAT, &f.PP12,      &f.ART111U6,   &f.ZNOWYTRAN, &f.ZKOL39,
                      &f.P45DEK,  &f.P46DEK,     &f.P49DEK,     &f.P50DEK,    &f.ZKOREKST,   &f.ZKOREKPOZ, &f.ART89B1,
                      &f.ART89B4, &f.P75,        &f.P76,        &f.P79,       &f.carry,      &f.P98A,      &f.waived,
                      &f.P98B,    &f.P98DOZAP,   &f.P98ROZN,    &f.P99A,      &f.P99,        &f.P99C,      &f.P99ABC,
                      &f.P99AB,   &f.P99B,       &f.P99D,       &f.advances,  &f.overpayment};
    // One counter runs through all the figures: P61 gets 101, P62 102, P71 114, and the last
    // single amount, the overpayment, 147. The groups go on from 148 (UE net) and 149 (UE tax), so
    // a wrong number found in a box leads straight back to its source.
    int n = 101;
    for (Decimal* d : all) *d = Decimal(n++);
    vat::Group* groups[] = {&f.UE, &f.IT, &f.US, &f.USUE, &f.WE};
    for (vat::Group* g : groups) {
        g->net = Decimal(n++);
        g->tax = Decimal(n++);
    }
    return f;
}

vat::ReturnIdentity identity() {
    // P6A is a tax office code that the mapper turns into the office's name for P_6, and P8 and
    // P11 are joined into the one box P_9.
    vat::ReturnIdentity id;
    id.legal = true;
    id.P4 = "526-025-02-74";
    id.P6A = "1471";
    id.P8 = "ALFA SPÓŁKA JAWNA";
    id.P11 = "123456789";
    return id;
}

Record values(const vat::ReturnFigures& f = figures(), const std::string& email = "biuro@alfa.pl") {
    // The telephone has blanks around it on purpose: some editions print it as it stands and
    // others trimmed, and the cases below tell the two apart. The e-mail is a parameter so that a
    // test can leave it blank.
    vat::ReturnChoices c;
    c.inputs.F3 = "T";
    c.inputs.ZWRRAVAT = Decimal(7);
    vat::ReturnPeriod period = vat::return_period("7 ", 3);
    return vat::working_values(f, identity(), c, period, "2024", {"NOWAK", "EWA", " 22 123 45 67 ", email}, "", "N",
                               Decimal(0));
}

class VatForms : public ::testing::Test {
protected:
    // Runs once before the first test of the suite; without it find_mapper would have none of
    // these mappers to give.
    static void SetUpTestSuite() { register_vat_mappers(); }
    // Gives the mapper's own result, errors included, for the tests that expect a failure. The
    // code must be a known one, since the result of find_code is used unchecked.
    static Result<Record> map(std::string_view code, const Record& in) {
        const Mapper* mapper = find_mapper(find_code(code)->mapper);
        if (mapper == nullptr) return Error(1, "no mapper for " + std::string(code));
        return (*mapper)(in);
    }
    // For inputs that should map: a failure is recorded with its message and the test goes on with
    // an empty record.
    static Record mapped(std::string_view code, const Record& in) {
        auto r = map(code, in);
        EXPECT_TRUE(r.ok()) << code << ": " << (r.ok() ? "" : r.error().message);
        return r.ok() ? *r : Record{};
    }
};

// "vat7_w17" of "frf/vat7_w17.frf".
std::string stem_of(std::string_view code) {
    return fs::path(std::string(find_code(code)->template_file)).stem().string();
}

std::string text_of(const Value& v) { return v.is_number() ? v.number().to_string() : v.text(); }

// The VAT-8 or VAT-9M record with the working values, as DEKLARDRUKUJ hands it on.
Record with_record(const Record& record, Record working) {
    // The record's boxes are set last, so they win over working values of the same name. The
    // working values come in by value, which leaves the caller's own untouched.
    for (const auto& [key, value] : record) working.set(key, value);
    return working;
}

// Each record is written out as "key = value" lines, in the record's own order, and compared with
// a stored list. The list is named after the template, so frf/vat7_w17.frf belongs to
// golden/vat7_w17.txt. VAT-8 and VAT-9M need their declaration record laid over the working
// values, as their mappers copy boxes from it.
TEST_F(VatForms, TheCurrentEditionsMatchTheirGoldenLists) {
    const vat::ReturnFigures f = figures();
    const std::pair<std::string, Record> cases[] = {{"VAT7-17", values()},
                                                    {"VAT7-20", values()},
                                                    {"VAT7K-14", values()},
                                                    {"VAT7D-8", values()},
                                                    {"VAT8-11", with_record(vat::VAT8_DANEDEK(f), values())},
                                                    {"VAT9M-10", with_record(vat::VAT9M_DANEDEK(f), values())}};
    for (const auto& [code, in] : cases) {
        const Record out = mapped(code, in);
        std::ostringstream text;
        for (const auto& [key, value] : out) text << key << " = " << text_of(value) << "\n";
        const fs::path golden = fs::path(TVX_SOURCE_DIR) / "main/declprint/tests/golden" / (stem_of(code) + ".txt");
        SCOPED_TRACE(code);
        tvx::testing::expect_golden(golden, text.str());
    }
}

TEST_F(VatForms, TheEditionsPutEachValueWhereTheirBoxesAre) {
    vat::ReturnFigures f = figures();
    // These values separate rules that whole positive figures would not: 1234.99 shows whether an
    // edition rounds, and -5 whether a box lets a negative amount through (P_62 of VAT7-18) or
    // holds it at 0 (P_62 of VAT7-19).
    f.P71 = *Decimal::parse("1234.99");
    f.P99D = Decimal(-5);
    f.LSPLITPAYMENT = true;
    Record in = values(f);
    in.set("KORDEK", "K");
    struct Case {
        std::string code, key, value;
    };
    // The same key can hold different values from one edition to the next, so each case names its
    // edition. ZNOWYTRAN, 120 in these figures, belongs in P_37 of VAT7-15 but in P_38 of VAT7-16,
    // where P_37 must be 0. The blanks in " 3" and in P_PODPIS_TEL are expected too: those boxes
    // take the text untrimmed.
    const Case cases[] = {
        // Whole złoty half away from zero, as the return's box and the JPK_V7.
        {"VAT7-17", "P_19", "1235"},
        {"VATINFO", "P_19", "1235"},
        {"VAT7D-8", "P_19", "1235"},
        {"VAT7-20", "P_19", "1235"},
        {"VAT7-15", "P_19", "1234.99"},
        {"VAT7-17", "P_7_1", "0"},
        {"VAT7-17", "P_7_2", "1"},
        {"VAT7-17", "P_63", "1"},
        {"VAT7-17", "P_62", "0"},
        {"VAT7-17", "P_1", "526-025-02-74"},
        {"VAT7-17", "P_4", " 3"},
        {"VAT7-17", "P_5", "2024"},
        {"VAT7-17", "P_6", "PIERWSZY MAZOWIECKI URZĄD SKARBOWY W WARSZAWIE"},
        {"VAT7-17", "P_8_1", "1"},
        {"VAT7-17", "P_9", "ALFA SPÓŁKA JAWNA,     123456789"},
        {"VAT7-17", "P_PODPIS_NAZWISKO", "NOWAK"},
        {"VAT7-17", "P_PODPIS_TEL", " 22 123 45 67 "},
        {"VAT7-17", "P_PODPIS_DATA", ""},
        {"VAT7-17", "P_66_2", "0"},
        {"VAT7-15", "P_37", text_of(Value(f.ZNOWYTRAN))},
        {"VAT7-15", "P_47", "0"},
        {"VAT7-16", "P_38", text_of(Value(f.ZNOWYTRAN))},
        {"VAT7-16", "P_37", "0"},
        {"VAT7-18", "P_68", "1"},
        {"VAT7-18", "P_67", "0"},
        {"VAT7-18", "P_39", text_of(Value(f.ZKOL39))},
        {"VAT7-18", "P_58", "7"},
        {"VAT7-18", "P_62", "-5"},
        {"VAT7-18", "P_74", "biuro@alfa.pl"},
        {"VAT7-19", "P_62", "0"},
        {"VAT7-19", "P_73", "22 123 45 67"},
        {"VAT7-19", "P_69_1", "0"},
        {"VAT7-20", "P_69", "1"},
        {"VAT7-20", "P_74", "22 123 45 67"},
        {"VAT7K-14", "P_69", "1"},
        {"VAT7K-9", "P_37", text_of(Value(f.ZNOWYTRAN))},
        {"VAT7D-6", "P_56_1", "0"},
        {"VAT7D-6", "P_56_2", "1"},
        {"VAT7D-6", "P_52", text_of(Value(f.advances))},
        {"VAT7D-6", "P_64", "-5"},
        {"VAT7D-7", "P_57_2", "1"},
        {"VAT7D-8", "P_59_2", "1"},
        {"VAT7D-8", "P_55", text_of(Value(f.advances))},
    };
    for (const Case& c : cases) {
        const Record out = mapped(c.code, in);
        // Stops the test when the key is absent, so that a box left unset is not mistaken for one
        // with a wrong value.
        ASSERT_TRUE(out.has(c.key)) << c.code << " " << c.key;
        EXPECT_EQ(text_of(out.get(c.key)), c.value) << c.code << " " << c.key;
    }
    EXPECT_FALSE(mapped("VAT7-15", in).has("P_PODPIS_IMIE")) << "(15) has no signer";
    EXPECT_FALSE(mapped("VAT7D-6", in).has("P_PODPIS_IMIE"));
    EXPECT_TRUE(mapped("VAT7D-7", in).has("P_PODPIS_IMIE"));
    // The cases above had P_56_1 "0" and P_56_2 "1"; a "T" here must move the tick to the first
    // box of the pair.
    in.set("P98TAKNIE", "T");
    EXPECT_EQ(mapped("VAT7D-6", in).get("P_56_1").text(), "1");
    in.set("KORDEK", "D");
    // Any KORDEK other than "K" ticks P_7_1, so the two boxes read together give "10".
    EXPECT_EQ(mapped("VAT7-17", in).get("P_7_1").text() + mapped("VAT7-17", in).get("P_7_2").text(), "10");
}

TEST_F(VatForms, Vat8AndVat9mCompleteTheirRecord) {
    const vat::ReturnFigures f = figures();
    const Record record = vat::VAT8_DANEDEK(f);
    const Record before = record;
    // The blank e-mail must come out as an empty text and not as an error: a value that is there
    // but empty is allowed.
    const Record out = mapped("VAT8-11", with_record(record, values(f, "")));
    EXPECT_EQ(out.get("P_28").text(), "") << "no e-mail";
    EXPECT_EQ(out.get("P_29").text(), "22 123 45 67");
    EXPECT_EQ(text_of(out.get("P_25")), "0");
    EXPECT_EQ(text_of(out.get("P_30")), "0");
    // Each box of the declaration record must reach the form unchanged, whatever the header and
    // the other steps add around it.
    for (const auto& [key, value] : record) EXPECT_EQ(text_of(out.get(key)), text_of(value)) << key;
    EXPECT_EQ(record.size(), before.size()) << "the record given stays as it was";
    const Record nine = mapped("VAT9M-10", with_record(vat::VAT9M_DANEDEK(f), values(f)));
    EXPECT_EQ(text_of(nine.get("P_19")), "0");
    EXPECT_EQ(nine.get("P_22").text(), "biuro@alfa.pl");
    EXPECT_EQ(text_of(nine.get("P_24")), "0");
    EXPECT_EQ(text_of(nine.get("P_18")), text_of(vat::VAT9M_DANEDEK(f).get("P_18")));

    // A value the computation did not leave, or a box the record lacks, is
    // an error naming it.
    Record partial = values(f);
    // Erasing the name differs from leaving it blank: the mapper stops at the first name it cannot
    // find and puts it in the message together with the mapper's own name.
    partial.erase("ZF4");
    auto failed = map("VAT7-17", partial);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message, "Brak wartości ZF4 (DANEDEK_VAT7W17)");
    // The working values alone, without the VAT-8 record laid over them, fail at P_10, the first
    // box the mapper looks for in that record.
    failed = map("VAT8-11", values(f));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message, "Brak wartości P_10 (DANEDEK_VAT8W11)");
}

using testing::keys_read;

fs::path frf_of(std::string_view code) {
    return fs::path(TVX_SOURCE_DIR) / std::string(find_code(code)->template_file);
}

std::vector<std::string> vat_codes() {
    std::vector<std::string> out;
    // The codes come from the table itself, so an edition added there is tested without a change
    // here; VATINFO is added by hand.
    for (const VatForm& f : vat_forms()) out.emplace_back(f.code);
    out.emplace_back("VATINFO");
    return out;
}

Record input_of(std::string_view code) {
    const vat::ReturnFigures f = figures();
    // These two editions print boxes of their own declaration record; the rest are mapped from the
    // working values alone.
    if (code == "VAT8-11") return with_record(vat::VAT8_DANEDEK(f), values(f));
    if (code == "VAT9M-10") return with_record(vat::VAT9M_DANEDEK(f), values(f));
    return values(f);
}

TEST_F(VatForms, EveryFormReadsExactlyTheKeysItsMapperSets) {
    for (const std::string& code : vat_codes()) {
        const fs::path file = frf_of(code);
        // Loaded first so that a template that cannot be read stops the test with its own message,
        // instead of showing up as a difference between key sets.
        auto tpl = report::load_template(file);
        ASSERT_TRUE(tpl.ok()) << file << ": " << (tpl.ok() ? "" : tpl.error().message);
        const Record out = mapped(code, input_of(code));
        std::set<std::string> set;
        for (const auto& [key, value] : out) set.insert(key);
        // Equality checks both directions: a key the form reads but the mapper does not set fails,
        // and so does a key set that the form has no place for.
        EXPECT_EQ(keys_read(file), set) << code;
    }
}

TEST_F(VatForms, TheFormsAreWhatTheGeneratorMakes) {
    // The generator runs with --check and must end with status 0. The whole command goes into the
    // failure message, so it can be run again by hand.
    const std::string command = "python3 " + (fs::path(TVX_SOURCE_DIR) / "main/declprint/gen_vat_forms.py").string() +
                                " " + TVX_SOURCE_DIR + " " + TVX_XSD_DIR + " --check";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

TEST_F(VatForms, TheCurrentEditionsPrintEveryValueInItsBox) {
    vat::ReturnFigures f = figures();
    // Nine digits, 240 wide capitals and a 120-letter e-mail strain the boxes: the text has to
    // shrink to fit, not be cut.
    f.P71 = Decimal(999999999);
    Record widest = values(f);
    widest.set("P8", Value(std::string(240, 'W')));
    widest.set("ZADREMAIL", Value(std::string(120, 'm')));
    const fs::path out_dir = fs::path(TVX_BINARY_DIR) / "test-output" / "declprint";
    fs::create_directories(out_dir);
    for (const char* code : {"VAT7-17", "VATINFO", "VAT8-11", "VAT9M-10", "VAT7-20", "VAT7K-14", "VAT7D-8"}) {
        SCOPED_TRACE(code);
        Record in = input_of(code);
        // Only the three extreme values are taken over; copying all of them would replace boxes
        // that input_of took from the VAT-8 or VAT-9M record.
        for (const auto& [key, value] : widest)
            if (key == "P8" || key == "ZADREMAIL" || key == "P71") in.set(key, value);
        const Record out = mapped(code, in);
        report::Report r;
        ASSERT_TRUE(r.load_from_file(frf_of(code)).ok());
        // The values have to be in the report before prepare, which lays out the pages read below.
        for (const auto& [key, value] : out) ASSERT_TRUE(r.add_value(key, value).ok()) << key;
        ASSERT_TRUE(r.prepare().ok());
        // Every key prints once, never cut; a blank text and an unticked box print nothing.
        int found = 0, printing = 0;
        for (const auto& page : r.document().pages)
            for (const auto& run : page.texts)
                if (!run.object.empty()) {
                    // Only runs that carry an object name are counted; runs without one are not
                    // matched to a key.
                    ++found;
                    EXPECT_EQ(run.fit, report::Fit::Shrink) << run.object;
                }
        // The two choices of a box are check boxes: 0 in them prints nothing.
        for (const auto& [key, value] : out)
            printing += (value.is_number() && std::count(key.begin(), key.end(), '_') < 2) ||
                        (value.text() != "" && value.text() != "0");
        // A number counts even when it is 0, so an amount of 0 in P_19 has to print. Keys with two
        // underscores, such as P_7_1, are ticks, and their "0" is not counted.
        EXPECT_EQ(found, printing);

        const std::string stem = stem_of(code);
        const fs::path pdf = out_dir / (stem + ".pdf");
        ASSERT_TRUE(r.save_pdf(pdf).ok());
        const std::vector<testing::Word> words = testing::pdf_words(pdf);
        // An empty word list is taken to mean that the tool is not installed. The skip leaves the
        // whole test, so the codes after this one are not tried.
        if (words.empty()) GTEST_SKIP() << "pdftotext (poppler-utils) is missing";
        // Each value's first word lies inside its box.
        for (const auto& page : r.document().pages)
            for (const auto& run : page.texts) {
                if (run.object.empty() || run.text.empty()) continue;
                // Cut at the first blank, or the whole text when it has none. A text that begins
                // with a blank, such as " 3", gives an empty first word, which matches any word,
                // so for it only the position counts.
                const std::string first = run.text.substr(0, run.text.find(' '));
                bool inside = false;
                // The texts match when the shorter is the start of the longer, so a word that
                // pdftotext splits or joins differently is still found. Its centre must lie in the
                // run's box on the same page, with 0.5 mm to spare on each side.
                for (const testing::Word& w : words)
                    inside = inside ||
                             (w.page == page.number &&
                              w.text.substr(0, first.size()) == first.substr(0, w.text.size()) && w.x >= run.x - 0.5 &&
                              w.x <= run.x + run.w + 0.5 && w.y >= run.y - 0.5 && w.y <= run.y + run.h + 0.5);
                EXPECT_TRUE(inside) << run.object << " \"" << run.text << "\" not found in its box";
            }
        // The pictures are an extra check: when pdftoppm is not there or fails, this part is
        // passed over without an error.
        if (std::system(
                ("pdftoppm -r 60 -png " + pdf.string() + " " + (out_dir / stem).string() + " 2>/dev/null").c_str()) ==
            0)
            for (int page = 1; page <= r.page_count(); ++page) {
                // pdftoppm pads page numbers to the width of the highest one, so page 3 may be in
                // "-3.png" or, in a document of ten pages or more, in "-03.png"; both names are
                // tried.
                fs::path png = out_dir / (stem + "-" + std::to_string(page) + ".png");
                if (!fs::exists(png))
                    png = out_dir / (stem + "-" + std::string(page < 10 ? "0" : "") + std::to_string(page) + ".png");
                // The size is a rough sign that something was drawn on the page. When neither name
                // exists, file_size throws and the test fails.
                EXPECT_GT(fs::file_size(png), 4000u) << png;
            }
    }
}

}  // namespace
}  // namespace tvx::declprint
