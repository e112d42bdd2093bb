// JPK_V7 printed from the run's data hash: the header and declaration keys,
// the register rows renumbered and flagged, the forms the generator made
// (each reads only keys the mapper sets and prints every one it shows),
// the registers' totals to the grosz and the forms rendered.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "base/tests/testing.h"
#include "declprint/declprint.h"
#include "declprint/jpk_forms.h"
#include "declprint/tests/jpk_v7_hash.h"
#include "declprint/tests/report_of.h"
#include "printer/tests/pdf_text.h"
#include "report/format.h"
#include "report/report.h"
#include "xml/xml.h"

namespace tvx::declprint {
namespace {

namespace fs = std::filesystem;
using testing::dec;
using testing::v7_hash;

// Resolves a form code in two steps, code to mapper name and name to function, then runs the
// mapper on the hash. Only the second step is checked, so the code has to be one that find_code
// knows; a mapper that is not registered comes back as an Error.
Result<Record> map(std::string_view code, const Record& in) {
    const Mapper* mapper = find_mapper(find_code(code)->mapper);
    if (mapper == nullptr) return Error(1, "no mapper");
    return (*mapper)(in);
}

// The row is a reference into the mapped hash, so the hash must outlive it, and the index has to
// lie within the list.
const Record& row(const Record& out, std::string_view dataset, size_t i) { return out.get(dataset).list()[i].record(); }

// Brings numbers and texts to one string form, so that a single table of strings can state the
// expected value of keys of either type. Logicals are read with logical() instead.
std::string shown(const Value& v) { return v.is_number() ? v.number().to_string() : v.text(); }

class JpkV7Forms : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The tests find their mappers by name, so
    // registration has to come first.
    static void SetUpTestSuite() { register_jpk_mappers(); }
};

// The hash has registers but no declaration, which is the state of a quarterly firm in a month
// that does not close its quarter. The header and registers forms are chosen and the declaration
// form is not.
TEST_F(JpkV7Forms, AQuarterlyFirmOutsideTheQuartersLastMonthPrintsHeaderAndRegisters) {
    Record in = v7_hash(true, false, true, true);
    // The hash builder puts a quarterly return in month 6. February with quarter 1 replaces that,
    // so that month and quarter agree and the month is not the quarter's last.
    in.set("Miesiac", Value(2));
    in.set("Kwartal", Value(1));
    auto out = map("JPKV7K-2", in);
    ASSERT_TRUE(out.ok()) << out.error().message;
    // CelZlozenia arrives as the single value "1" and leaves as two tick boxes, 1 and 0. The firm
    // is a legal person, so its name fills P_8_N while the personal P_9 keys are present but
    // empty.
    const std::map<std::string, std::string> expected = {
        {"KodFormularza", "JPK_V7K"},
        {"WariantFormularza", "2"},
        {"KodFormularzaDekl", "VAT-7K"},
        {"WariantFormularzaDekl", "16"},
        {"Kwartal", "1"},
        {"Miesiac", "2"},
        {"Rok", "2024"},
        {"NazwaSystemu", "Talvorex"},
        {"UrzadSkarbowy", "PIERWSZY MAZOWIECKI URZĄD SKARBOWY W WARSZAWIE"},
        {"CelZlozenia1", "1"},
        {"CelZlozenia2", "0"},
        {"PodmiotSpolka", "1"},
        {"PodmiotOsoba", "0"},
        {"PodmiotNazwa", "ALFA & Syn Sp. z o.o."},
        {"P_8_N", "ALFA & Syn Sp. z o.o."},
        {"P_8_R", "5260001246"},
        {"P_9_N", ""},
        {"P_9_D", ""},
        {"NrRef", ""},
        {"Email", ""}};
    for (const auto& [key, value] : expected) EXPECT_EQ(shown(out->get(key)), value) << key;
    EXPECT_FALSE(out->get("JestDeklaracja").logical());
    EXPECT_TRUE(out->get("JestSprzedaz").logical());
    EXPECT_TRUE(out->get("JestZakup").logical());
    EXPECT_FALSE(out->has("P_10")) << "no declaration part";
    EXPECT_EQ(jpk_v7_templates(2, *out), (std::vector<std::string>{"frf/jpkv7n_w2.frf", "frf/jpkv7j_w2.frf"}));

    // A monthly firm prints no quarter whatever the hash holds.
    in.set("Kwartalnie", Value(false));
    // Kwartal is still 1 in the hash here; clearing Kwartalnie alone is what turns the printed
    // quarter into 0.
    EXPECT_EQ(shown(map("JPKV7M-2", in)->get("Kwartal")), "0");
    EXPECT_EQ(map("JPKV7M-2", in)->get("KodFormularza").text(), "JPK_V7M");
}

// Row indexes follow the order in which v7_rows adds its sales: 0 is the plain sale, 1 the receipt
// invoice, 2 the margin sale with a negative base, 3 the one with only its tax negative.
TEST_F(JpkV7Forms, SalesRowsAreNumberedRenumberedAndFlaggedForTheTotals) {
    Record in = v7_hash(true, false, true);
    auto out = map("JPKV7M-2", in);
    ASSERT_TRUE(out.ok()) << out.error().message;
    const Record& first = row(*out, "Sprzedaz", 0);
    EXPECT_EQ(shown(first.get("LpSprzedazy")), "1");
    EXPECT_EQ(first.get("DataWystawienia").text(), "2024-05-10");
    EXPECT_EQ(first.get("DataSprzedazy").text(), "2024-05-09");
    EXPECT_EQ(first.get("TerminPlatnosci").text(), "");
    EXPECT_EQ(first.get("KorektaPodstawyOpodt").text(), "0");
    EXPECT_EQ(first.get("Procedura").text(), "");
    EXPECT_EQ(shown(first.get("K_14")), "0") << "an absent box is 0";
    EXPECT_EQ(shown(first.get("Sumuj")), "1");

    // The reverse charge goes to box 32, the register's 36 to 39 to 33 to 36.
    const Record& moved = row(*out, "Sprzedaz", 1);
    // The row came in with K_32V 3.5 and K_36 50, and with no K_37 or K_39. So 3.5 lands in K_32
    // and 50 in K_33, while K_34 and K_36 are filled with 0. The incoming K_36 must not stay in
    // the box of the same number.
    EXPECT_EQ(shown(moved.get("K_32")), "3.5");
    EXPECT_EQ(shown(moved.get("K_33")), "50");
    EXPECT_EQ(shown(moved.get("K_34")), "0");
    EXPECT_EQ(shown(moved.get("K_36")), "0") << "no K_39 in the row";
    // MPP is a separate logical in the incoming row, and the printed text joins it to the
    // procedure: "TP" with MPP true gives "TP MPP".
    EXPECT_EQ(moved.get("Procedura").text(), "TP MPP");
    EXPECT_EQ(shown(moved.get("Sumuj")), "0") << "TypDokumentu FP";

    const Record& margin = row(*out, "Sprzedaz", 2);
    // Sumuj says whether the row counts towards the register's totals. For an MR_UZ row the sign
    // of the base decides: K_19 of -100 gives 0, while the next row, with K_19 of 100 and K_20 of
    // -5, gives 1.
    EXPECT_EQ(shown(margin.get("Sumuj")), "0") << "MR_UZ with a negative K_19";
    EXPECT_EQ(margin.get("KorektaPodstawyOpodt").text(), "1");
    EXPECT_EQ(margin.get("TerminPlatnosci").text(), "2024-05-30");
    EXPECT_EQ(shown(row(*out, "Sprzedaz", 3).get("Sumuj")), "1") << "MR_UZ with only the tax negative";

    // Purchase boxes move down by three: the import's K_45 of 10 becomes K_42 and its K_46 of 2.3
    // becomes K_43. The row had its DataWplywu erased, and the mapper answers with an empty text,
    // not with an error.
    const Record& bought = row(*out, "Zakup", 1);
    EXPECT_EQ(shown(bought.get("LpZakupu")), "2");
    EXPECT_EQ(shown(bought.get("K_42")), "10") << "the register's 45";
    EXPECT_EQ(shown(bought.get("K_43")), "2.3");
    EXPECT_EQ(shown(bought.get("K_47")), "0");
    EXPECT_EQ(bought.get("IMP").text(), "1");
    EXPECT_EQ(bought.get("DataWplywu").text(), "");
    EXPECT_EQ(bought.get("DokumentZakupu").text(), "VAT_RR");
    EXPECT_FALSE(map("JPKV7M-2", v7_hash(true, true, false))->has("Sprzedaz")) << "declaration only";
}

// The same keys with other values: numbers, texts, dates and logicals all changed.
Value other(const Value& v) {
    // Doubling and adding one changes a zero box too: 0 becomes 1 and 100 becomes 201, while -100
    // becomes -199 and so keeps its sign.
    if (v.is_number()) return Value(v.number() * dec("2") + dec("1"));
    if (v.is_logical()) return Value(!v.logical());
    if (v.is_date()) return Value(v.date().add_days(1));
    if (v.is_text()) return Value(v.text() + "7");
    return v;
}

// The same values as texts, the way a run's row may hold its boxes and dates.
Value as_text(const Value& v) {
    if (v.is_number()) return Value(v.number().to_string());
    // The leading space makes the mapper meet a date text that is not trimmed.
    if (v.is_date()) return Value(" " + v.date().dtos());
    if (v.is_logical()) return Value(v.logical() ? "1" : "0");
    return v;
}

// A register's rows of the same keys one after another are made alike;
// each must come out as it does alone, whatever the rows before it held,
// the rows of other keys between them included: other values, other types
// of value and the same keys in another order.
TEST_F(JpkV7Forms, ARegistersRowsEachComeOutAsTheyDoAlone) {
    // Maps a long list in one call, then maps its rows singly, and compares the results. Anything
    // the mapper keeps from one row to the next, such as key positions or value types, would show
    // as a difference.
    const Record in = v7_hash(true, false, true);
    struct Register {
        const char* in;
        const char* out;
        const char* lp;
    };
    for (const Register& reg :
         {Register{"sprzedaz", "Sprzedaz", "LpSprzedazy"}, Register{"zakup", "Zakup", "LpZakupu"}}) {
        List rows;
        for (const Value& v : in.get(reg.in).list()) {
            Record changed, texts, reversed;
            for (const auto& [key, value] : v.record()) {
                changed.set(key, other(value));
                texts.set(key, as_text(value));
            }
            // Walks the record backwards. The iterator is moved before it is read because end()
            // itself has no element.
            for (auto it = v.record().end(); it != v.record().begin();) {
                --it;
                reversed.set(it->first, it->second);
            }
            // The original row returns after the changed and text rows and again after the
            // reversed one, so whatever a variant leaves behind meets the original values next.
            // Six rows come from one: 24 for the four sales and 12 for the two purchases.
            for (const Value& r : {v, Value(changed), Value(texts), v, Value(reversed), v}) rows.push_back(r);
        }
        Record many = in;
        many.set(reg.in, Value(rows));
        auto out = map("JPKV7M-2", many);
        ASSERT_TRUE(out.ok()) << out.error().message;
        ASSERT_EQ(out->get(reg.out).list().size(), rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            // The text variant is compared with its own lone result, not with the typed row, so
            // the test does not demand that the two print alike.
            Record one = in;
            one.set(reg.in, Value(List{rows[i]}));
            auto alone = map("JPKV7M-2", one);
            ASSERT_TRUE(alone.ok()) << alone.error().message;
            Record expected = row(*alone, reg.out, 0);
            // A row mapped alone is numbered 1, so its number is replaced by its place in the long
            // list before the whole records are compared. The row at index 7, for example, must
            // carry 8.
            expected.set(reg.lp, Value(static_cast<long long>(i + 1)));
            EXPECT_EQ(row(*out, reg.out, i), expected) << reg.out << " row " << i;
        }
    }
}

// Covers a correction by a natural person with no registers, so the declaration form is the only
// template. The later steps alter the same hash one after another, and their order matters because
// no change is undone.
TEST_F(JpkV7Forms, TheDeclarationTakesItsBoxesMarksAndJustification) {
    Record in = v7_hash(false, true, false);
    auto out = map("JPKV7M-2", in);
    ASSERT_TRUE(out.ok()) << out.error().message;
    EXPECT_TRUE(out->get("JestDeklaracja").logical());
    EXPECT_FALSE(out->get("JestSprzedaz").logical());
    EXPECT_EQ(jpk_v7_templates(2, *out), std::vector<std::string>{"frf/jpkv7d_w2.frf"});
    // Logical marks come out as 1 or 0. Here the person's P_9 keys are filled and the P_8 keys are
    // empty, the reverse of a legal person's hash, and the purpose "2" ticks the second box.
    const std::map<std::string, std::string> expected = {{"P_10", "100"},
                                                         {"P_46", "-46"},
                                                         {"P_54", "100"},
                                                         {"P_540", "0"},
                                                         {"P_55", "1"},
                                                         {"P_560", "0"},
                                                         {"P_59", "1"},
                                                         {"P_60", "50"},
                                                         {"P_61", "podatek dochodowy"},
                                                         {"P_62", "10"},
                                                         {"P_63", "1"},
                                                         {"P_660", "0"},
                                                         {"P_67", "0"},
                                                         {"P_68", "-5"},
                                                         {"P_69", "-1"},
                                                         {"P_ORDZU", ""},
                                                         {"CelZlozenia1", "0"},
                                                         {"CelZlozenia2", "1"},
                                                         {"PodmiotOsoba", "1"},
                                                         {"PodmiotNazwa", "Nowak, Anna"},
                                                         {"P_9_N", "Nowak"},
                                                         {"P_9_I", "Anna"},
                                                         {"P_9_D", "1980-02-03"},
                                                         {"P_8_N", ""},
                                                         {"P_8_R", ""}};
    for (const auto& [key, value] : expected) EXPECT_EQ(shown(out->get(key)), value) << key;

    // This is a copy of the declaration record, so it has to be set back into the hash after every
    // edit before mapping again.
    Record d = in.get("DekV7").record();
    d.set("ORDZU", Value("  Pomyłka w kwocie  "));
    in.set("DekV7", Value(d));
    EXPECT_EQ(map("JPKV7M-2", in)->get("P_ORDZU").text(), "Pomyłka w kwocie");
    // Only the declaration record's own Korekta is cleared. The hash's Korekta stays true and the
    // ORDZU text is still there, yet the justification is left blank.
    d.set("Korekta", Value(false));
    in.set("DekV7", Value(d));
    EXPECT_EQ(map("JPKV7M-2", in)->get("P_ORDZU").text(), "") << "a declaration has no justification";

    // The first edition: its variants, no boxes 540, 560 and 660.
    out = map("JPKV7M-1", in);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out->get("WariantFormularza").text(), "1");
    EXPECT_EQ(out->get("WariantFormularzaDekl").text(), "21");
    for (const char* key : {"P_540", "P_560", "P_660"}) EXPECT_FALSE(out->has(key)) << key;
    // The quarterly flag and the quarterly code change together, and the declaration variant goes
    // from 21 to 15.
    in.set("Kwartalnie", Value(true));
    EXPECT_EQ(map("JPKV7K-1", in)->get("WariantFormularzaDekl").text(), "15");

    // A value the run did not leave is an error naming it.
    d.erase("P_33");
    in.set("DekV7", Value(d));
    auto failed = map("JPKV7M-2", in);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message, "Brak wartości P_33 (DANEDEK_JPKV7W2)");
    // The hash still has no P_33 either, but the message names Spolka. Its ending shows which
    // edition's mapper refused the hash.
    in.erase("Spolka");
    EXPECT_EQ(map("JPKV7M-1", in).error().message, "Brak wartości Spolka (DANEDEK_JPKV7W1)");
}

// The keys a form reads: its value objects, those of its rows by dataset,
// and the keys its texts name in brackets (a title's "[Tytul]").
struct FormKeys {
    std::set<std::string> scalars;
    std::map<std::string, std::set<std::string>> rows;
};
// A form that cannot be parsed records a failure and gives empty sets, so the caller goes on to
// its other comparisons.
FormKeys keys_read(const fs::path& frf) {
    FormKeys out;
    auto d = xml::Document::parse_file(frf);
    EXPECT_TRUE(d.ok()) << frf;
    if (!d.ok()) return out;
    for (xml::Element e : d->elements()) {
        if (e.name() == "text" && e.attribute("value").empty()) {
            const std::string t = e.text();
            // Collects the names between brackets: for "[Tytul]" the opening is at 0 and the end
            // at 6, so five characters from position 1 are taken. A bracket that is not closed
            // ends the scan.
            for (size_t at = t.find('['); at != std::string::npos; at = t.find('[', at + 1)) {
                const size_t end = t.find(']', at);
                if (end == std::string::npos) break;
                const std::string key = t.substr(at + 1, end - at - 1);
                // The page counters are no keys of the mapper's hash, and the exact comparison of
                // sets would fail if they were counted.
                if (key != "PAGE" && key != "PAGES") out.scalars.insert(key);
            }
        }
        if (e.name() != "text" || e.attribute("value").empty()) continue;
        // The climb goes on to the root without stopping at the first match, so with nested data
        // elements the outermost one gives the dataset. A value with no data element above it
        // counts as a scalar.
        std::string dataset;
        for (xml::Element p = e.parent(); p; p = p.parent())
            if (p.name() == "data") dataset = p.attribute("dataset");
        bool sum = false;
        for (xml::Element p = e.parent(); p; p = p.parent())
            sum = sum || p.name() == "footer" || p.name() == "page-footer";
        if (sum) continue;  // the totals of the rows
        if (dataset.empty()) out.scalars.insert(e.attribute("value"));
        else out.rows[dataset].insert(e.attribute("value"));
    }
    return out;
}

// Forms are read from the source tree, so the tests see the files as they stand there.
fs::path frf(std::string_view name) { return fs::path(TVX_SOURCE_DIR) / "frf" / name; }

TEST_F(JpkV7Forms, EachFormReadsOnlyWhatTheMapperSetsAndShowsAllOfIt) {
    // These logicals tell which parts are present and are not printed, so they are taken out
    // before the keys are compared with those of a form.
    const char* const flags[] = {"JestDeklaracja", "JestSprzedaz", "JestZakup"};
    for (int variant : {1, 2}) {
        const std::string w = "_w" + std::to_string(variant) + ".frf";
        const auto out = map(variant == 1 ? "JPKV7M-1" : "JPKV7M-2", v7_hash(true, true, true));
        ASSERT_TRUE(out.ok());
        std::set<std::string> scalars, header;
        for (const auto& [key, value] : *out)
            if (!value.is_list() && std::find(std::begin(flags), std::end(flags), key) == std::end(flags))
                scalars.insert(key);
        // A hash without a declaration leaves only the header's scalars. They are taken from the
        // second edition for both variants, which holds the two editions to the same header keys.
        const auto registers_only = map("JPKV7M-2", v7_hash(true, false, true));
        for (const auto& [key, value] : *registers_only)
            if (!value.is_list() && std::find(std::begin(flags), std::end(flags), key) == std::end(flags))
                header.insert(key);
        // Equality works in both directions: a key the form reads but the mapper does not set
        // fails, and so does a mapped value the form does not show. The registers form is only
        // held to reading known keys, since it repeats just part of the header.
        EXPECT_EQ(keys_read(frf("jpkv7d" + w)).scalars, scalars) << variant;
        EXPECT_EQ(keys_read(frf("jpkv7n" + w)).scalars, header) << variant;
        const FormKeys registers = keys_read(frf("jpkv7j" + w));
        for (const auto& key : registers.scalars) EXPECT_TRUE(header.count(key)) << key;
        for (const char* dataset : {"Sprzedaz", "Zakup"}) {
            ASSERT_TRUE(registers.rows.count(dataset)) << dataset;
            std::set<std::string> set;
            // The keys are gathered over all rows of the register, so a key need only occur in one
            // of them.
            for (const Value& r : out->get(dataset).list())
                for (const auto& [key, value] : r.record()) set.insert(key);
            for (const auto& key : registers.rows.at(dataset)) EXPECT_TRUE(set.count(key)) << dataset << " " << key;
        }
        for (const char* name : {"jpkv7n", "jpkv7d", "jpkv7j"})
            EXPECT_TRUE(report::load_template(frf(name + w)).ok()) << name << w;
    }
}

// DEKLARDRUKUJ hands the registers' rows over from the packed ones, one at
// a time: every edition's forms come out as from the hash with its rows.
TEST_F(JpkV7Forms, RowsKeptPackedPrintAsTheHashWithItsRows) {
    // One monthly and one quarterly code are used, so both editions and both periods pass through
    // the packed mapper.
    for (const auto& [code, variant] : {std::pair{"JPKV7M-1", 1}, std::pair{"JPKV7K-2", 2}}) {
        // Rows of the same keys one after another, one without a key the
        // rows before it have: each row of the form is its own row's.
        Record in = v7_hash(false, true, true, variant == 2);
        List sales = in.get("sprzedaz").list();
        // Adds FV/10 to FV/13 with bases of 1.00 to 1.03, copied from the plain sale. FV/12 has no
        // buyer name and stands between two rows that have one, so a name carried over from a
        // neighbour would be noticed.
        for (int i = 0; i < 4; ++i) {
            Record r = sales[0].record();
            r.set("DowodSprzedazy", Value("FV/1" + std::to_string(i)));
            r.set("K_19", Value(Decimal::from_cents(100 + i)));
            if (i == 2) r.erase("NazwaKontrahenta");
            sales.push_back(Value(std::move(r)));
        }
        in.set("sprzedaz", Value(sales));
        const PackedMapper* packed = find_packed_mapper(find_code(code)->mapper);
        ASSERT_NE(packed, nullptr) << code;
        auto form = (*packed)(in);
        auto whole = map(code, in);
        ASSERT_TRUE(form.ok() && whole.ok()) << code;
        // There is one set of packed rows for sales and one for purchases.
        ASSERT_EQ(form->rows.size(), 2u);
        EXPECT_EQ(form->hash.get("Sprzedaz").list().size(), 0u) << "the rows are beside the hash, not in it";
        // Putting the rows back into the hash has to give the same record as the ordinary mapper.
        EXPECT_EQ(with_rows(form->hash, form->rows), *whole) << code;
        // Agreement between the two paths would not reveal a mistake they share, so the mapped
        // rows are also checked against the rows that went in.
        const List& mapped = whole->get("Sprzedaz").list();
        ASSERT_EQ(mapped.size(), sales.size());
        for (size_t i = 0; i < sales.size(); ++i) {
            const Record& was = sales[i].record();
            const Record& is = mapped[i].record();
            EXPECT_EQ(is.get("DowodSprzedazy"), was.get("DowodSprzedazy")) << i;
            EXPECT_EQ(is.get("K_19").number(), was.get("K_19").number()) << i;
            EXPECT_EQ(is.has("NazwaKontrahenta"), was.has("NazwaKontrahenta")) << i;
            EXPECT_EQ(is.get("LpSprzedazy").number(), Decimal(static_cast<long long>(i + 1)));
        }
        for (const std::string& file : jpk_v7_templates(variant, *whole)) {
            // The same template is filled once from the packed rows and once from the full hash.
            // Page counts and run counts are asserted before the texts are compared by index.
            auto from_rows = testing::report_of(fs::path(TVX_SOURCE_DIR) / file, *form);
            auto from_hash = testing::report_of(fs::path(TVX_SOURCE_DIR) / file, *whole);
            ASSERT_TRUE(from_rows->prepare().ok() && from_hash->prepare().ok()) << file;
            const auto& a = from_rows->document().pages;
            const auto& b = from_hash->document().pages;
            ASSERT_EQ(a.size(), b.size()) << file;
            // Counts the compared texts, so that two equally empty documents do not pass.
            size_t runs = 0;
            for (size_t p = 0; p < a.size(); ++p) {
                ASSERT_EQ(a[p].texts.size(), b[p].texts.size()) << file << " page " << p;
                for (size_t t = 0; t < a[p].texts.size(); ++t, ++runs)
                    EXPECT_EQ(a[p].texts[t].text, b[p].texts[t].text) << file << " " << a[p].texts[t].object;
            }
            EXPECT_GT(runs, 0u) << file;
        }
    }
}

// Runs the generator in its check mode and needs python3 on the path. Exit code 0 is the only
// result that passes.
TEST_F(JpkV7Forms, TheFormsAreWhatTheGeneratorMakes) {
    const std::string command = "python3 " + (fs::path(TVX_SOURCE_DIR) / "main/declprint/gen_jpk_forms.py").string() +
                                " " + TVX_SOURCE_DIR + " " + TVX_XSD_DIR + " --check";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

TEST_F(JpkV7Forms, TheDeclarationAndRegistersPrintEveryValueAndTheTotalsToTheGrosz) {
    Record in = v7_hash(true, true, true);
    // Rows enough for three register pages, one widest name.
    List sales = in.get("sprzedaz").list();
    // The copies carry bases of 123.45 to 123.84 and keep the tax of 23, which brings the register
    // to 44 rows. The name of 240 letters tests the fitting of a long text in its cell.
    for (int i = 0; i < 40; ++i) {
        Record r = sales[0].record();
        r.set("K_19", Value(Decimal::from_cents(12345 + i)));
        r.set("NazwaKontrahenta", Value(std::string(i == 0 ? 240 : 10, 'W')));
        sales.push_back(Value(r));
    }
    in.set("sprzedaz", Value(sales));
    auto out = map("JPKV7M-2", in);
    ASSERT_TRUE(out.ok());
    // The expected totals are added up exactly, from the rows flagged with Sumuj alone. Of the 44
    // rows 42 count, which makes 5145.80 for K_19 and 938 for K_20.
    Decimal k19, k20;
    for (const Value& r : out->get("Sprzedaz").list())
        if (r.record().get("Sumuj").number() == Decimal(1)) {
            k19 += r.record().get("K_19").number();
            k20 += r.record().get("K_20").number();
        }

    // Declaration and registers are joined into one document, so the checks below look at both at
    // once. The reports have to be added before prepare() lays out the pages.
    report::Report composite(true);
    const auto files = jpk_v7_templates(2, *out);
    ASSERT_EQ(files.size(), 2u);
    for (const std::string& file : files)
        ASSERT_TRUE(composite.add_report(testing::report_of(fs::path(TVX_SOURCE_DIR) / file, *out)).ok());
    composite.set_double_pass(true);
    ASSERT_TRUE(composite.prepare().ok());
    const report::Document& doc = composite.document();
    ASSERT_GE(doc.pages.size(), 5u) << "two declaration pages and three of registers";
    // Gathers the runs of a named object from every page, which lets a check count how often it
    // was printed. The pointers lead into the composite's document and are good only while that
    // stands.
    auto runs = [&](std::string_view name) {
        std::vector<const report::TextRun*> all;
        for (const auto& page : doc.pages)
            for (const auto* r : page.runs_of(name)) all.push_back(r);
        return all;
    };
    // Exactly one run is expected: the total is printed once for the register, not on every page
    // it spans.
    ASSERT_EQ(runs("s_sprzedaz_k_19_razem").size(), 1u);
    EXPECT_EQ(runs("s_sprzedaz_k_19_razem")[0]->text, report::format_amount(k19, 2));
    EXPECT_EQ(runs("s_sprzedaz_k_20_razem")[0]->text, report::format_amount(k20, 2));
    EXPECT_EQ(k20, Decimal(41 * 23 - 5))
        << "the margin sale with a negative base left out, the one with only its tax negative in";
    // The two purchases hold 50 and 10 in the register's K_45, which is printed as K_42, hence 60.
    EXPECT_EQ(runs("s_zakup_k_42_razem")[0]->text, "60,00");
    EXPECT_EQ(runs("P_10")[0]->text, "100");
    // A set mark is printed as an X, and one that is not set leaves no run at all.
    EXPECT_EQ(runs("P_55")[0]->text, "X");
    EXPECT_TRUE(runs("P_56").empty()) << "not ticked";
    EXPECT_EQ(runs("Sprzedaz.LpSprzedazy").size(), out->get("Sprzedaz").list().size());
    // Only the receipt invoice has an amount in this box, so 44 rows give a single run.
    ASSERT_EQ(runs("Sprzedaz.K_33").size(), 1u) << "a row's zero boxes stay blank";
    EXPECT_EQ(runs("Sprzedaz.K_33")[0]->text, "50,00");
    // A monthly file has no quarter: the box stays blank on the declaration
    // and on the registers alike.
    ASSERT_EQ(out->get("Kwartal").number(), Decimal(0));
    for (const auto* r : runs("Kwartal")) EXPECT_EQ(r->text, "");
    for (const auto& page : doc.pages) {
        for (const auto& run : page.texts) {
            // Only runs with an object name are held to this, and the name identifies the culprit
            // in the message.
            if (!run.object.empty()) {
                EXPECT_NE(run.fit, report::Fit::Clip) << run.object << " is never cut";
            }
        }
    }

    const fs::path out_dir = fs::path(TVX_BINARY_DIR) / "test-output" / "declprint";
    fs::create_directories(out_dir);
    const fs::path pdf = out_dir / "jpkv7m_w2.pdf";
    ASSERT_TRUE(composite.save_pdf(pdf).ok());
    std::ifstream f(pdf, std::ios::binary);
    const std::string text = printer::testing::pdf_text(std::string(std::istreambuf_iterator<char>(f), {}));
    // An empty text is taken to mean that the tool is absent. The skip leaves the test here, so
    // the page images are not checked either, but the checks above have already run.
    if (text.empty()) GTEST_SKIP() << "pdftotext (poppler-utils) is missing";
    for (const char* expected : {"JPK_V7M (2) / VAT-7 (22)", "Ewidencja sprzedaży", "Ewidencja zakupów",
                                 "ALFA & Syn Sp. z o.o.", "podatek dochodowy", "FV/1", "Strona 1 z"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    const std::string png = (out_dir / "jpkv7m_w2").string();
    // The images are optional: if pdftoppm is absent or fails, the block is passed over without a
    // message.
    if (std::system(("pdftoppm -r 50 -png " + pdf.string() + " " + png + " 2>/dev/null").c_str()) == 0) {
        for (size_t page = 1; page <= doc.pages.size(); ++page) {
            // pdftoppm pads page numbers with zeros once a document reaches ten pages, so these
            // names fit a document of up to nine.
            EXPECT_GT(fs::file_size(png + "-" + std::to_string(page) + ".png"), 3000u) << page;
        }
    }
}

}  // namespace
}  // namespace tvx::declprint
