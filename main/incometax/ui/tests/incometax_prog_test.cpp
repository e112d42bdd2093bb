// The owners' income tax typed through the real program: the tax scale
// restored in its editor, an owner added, January's contributions typed in
// the monthly data and the advance read off the information screen.
#include "base/helpers.h"
#include "base/xbase.h"
#include "data/settings.h"
#include "data/settings_defaults.h"
#include "incometax/advance.h"
#include "incometax/owners.h"
#include "prog/tests/prog_fixture.h"

namespace tvx::prog::testing {
namespace {

// These tests drive the whole program with a script of keys and typed text, take named dumps of
// the screen on the way, and afterwards reopen the tables to see what was stored. Each one makes a
// folder, seeds it through the table functions or from the script itself, runs the script, checks
// the exit code and then the dumps. A script is strictly in order: enters(n) steps through n
// fields or notices, so a field added to or taken from a form shifts every later key of that run.
// This opening part leads through the company list to the company's menu.
const std::string kToCompanyMenu = std::string(kDismissPrintAlert) + "keys ENTER\nkeys HOME ENTER\nkeys ENTER\n";

class IncomeTaxProg : public ProgTest {
protected:
    // A company whose contributions are deducted in their own month, with
    // January's ledger: revenue 60000.00, costs 20000.00.
    std::string company_with_january() {
        // The folder comes first, as the calls below write into its tables.
        make_folder();
        // The owner's form picks its tax office from this catalogue.
        add_tax_office();
        const std::string key = add_company("ALFA");
        // These values go straight into the company's row. The accident rate must equal the
        // start-up PARAP_FWW, from which the first test works out the expected contributions.
        change("firma.dbf", 1, {{"ZUSSKLMIE", "B"}, {"PARAP_FWW", *Decimal::parse("1.62")}});
        // One loop writes both entries, and the column decides what each is: WYR_TOW makes it
        // revenue, ZAKUP a cost. Together they give the income of 40000.00 that the expected
        // advance starts from.
        for (auto [numer, column, amount] : {std::tuple{"FV/1", "WYR_TOW", "60000.00"}, {"FZ/1", "ZAKUP", "20000.00"}})
            append("oper.dbf", {{"DEL", "+"},
                                {"FIRMA", key},
                                {"MC", " 1"},
                                {"DZIEN", " 5"},
                                {"NUMER", numer},
                                {column, *Decimal::parse(amount)}});
        return key;
    }

    // Finds the live January row and copies the listed fields out, so the table is closed again on
    // return. It expects a single owner: with more, the last matching row would win.
    Record january_row() {
        auto dane = dbf::Table::open(file("dane_mc.dbf"));
        Record r;
        // An unopened table yields an empty record, and the comparisons made by the caller then
        // fail.
        if (!dane.ok()) return r;
        for ((void)(*dane)->go_top(); !(*dane)->eof(); (void)(*dane)->skip(1))
            if ((*dane)->text("DEL") == "+" && (*dane)->text("MC") == " 1")
                for (const char* f : {"SKLADKI", "WAR_WUE", "WAR5_WUE", "MC_WUE", "ZALICZKAP", "PODSTZDR", "WAR_WUZ"})
                    r.set(f, (*dane)->get(f));
        return r;
    }
};

// A start-up setting of the program.
Decimal startup(const char* name) { return data::builtin_settings().startup.get(name).number(); }

// Plain two-decimal text without grouping, as in the contributions line of the monthly screen; the
// information screen groups its amounts and needs TRANSFORM instead.
std::string money(const Decimal& v) { return v.to_string(2); }

// Only the company and its ledger are seeded; the scale, the owner and the contributions all come
// in through the keys. This ties the entry forms, the calculation and the stored row together in
// one run.
TEST_F(IncomeTaxProg, AnOwnersJanuaryAdvanceWithItsContributions) {
    company_with_january();
    // In the scale editor D asks for the defaults, T agrees and END takes the last item offered.
    // Later the share digits 001001 fill January's field, which moves on by itself, so no Enter
    // follows them.
    const ProgRun r = run(std::string(kDismissPrintAlert) +
                          // Parameters, "T - Tabela podatku dochodowego", "T": the scale of 2022 restored.
                          "keys ENTER 'P' 'T' 'T' 'D' 'T' END ENTER\ndump scale\nkeys ESC ESC ESC ESC\n"
                          // The company, "F - Parametry firmy", "W": the first owner's entry opens at once.
                          "keys HOME ENTER\nkeys ENTER\nkeys 'F' 'W'\ndump owner\n"
                          "text KOWALSKI JAN\n" +
                          enters(24) +          // through the tax form, left as "P"
                          enters(3) +           // the tax-free amount's box
                          enters(3) +           // the three deduction names
                          "keys ENTER ENTER\n"  // the office: the picker, Enter on the catalogue's office
                          "keys '0' '0' '1' '0' '0' '1'\n" +
                          enters(12) +  // 1/1 from January (a full field moves on)
                          "dump shares\nkeys ENTER\ndump saved\nkeys ESC\ndump left\nkeys ESC\n"
                          // January, "I - Informacje o...", "D - podatku dochodowym", the owner.
                          "keys HOME ENTER '1' ENTER 'I' 'D'\ndump picker\nkeys ENTER\ndump monthly\n"
                          "keys 'S' ENTER\ndump contributions\n" +
                          enters(32) +
                          "dump back\n"
                          "keys 'I'\ndump info\nkeys ESC ESC\n"
                          "keys ESC ESC ESC ESC ESC ESC ENTER\n");
    // Checked before any dump: after a failed run the screens would only mislead, and r.err tells
    // more.
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // This bound with its June start date appears only if the scale was really restored, as
    // nothing else in the test writes the table.
    EXPECT_TRUE(r.dump("scale").has("120 000,01│  32.00  │2022.06.01│")) << r.dump("scale").text();
    EXPECT_TRUE(r.dump("owner").has("I N F O R M A C J E   O   W Ł A Ś C I C I E L U")) << r.dump("owner").text();
    EXPECT_TRUE(r.dump("shares").has("  1:   1/1  ")) << r.dump("shares").text();
    // at() takes row, column and length, so this pins the picker's place on the screen as well as
    // its title.
    EXPECT_EQ(r.dump("picker").at(8, 44, 34), "╔══════════ Podatnik: ═══════════╗") << r.dump("picker").text();
    EXPECT_TRUE(r.dump("picker").has("KOWALSKI JAN"));
    EXPECT_TRUE(r.dump("monthly").has("INFORMACJA O PODATKU DOCHODOWYM")) << r.dump("monthly").text();
    EXPECT_TRUE(r.dump("contributions").has("Emerytalna")) << r.dump("contributions").text();
    // The start-up base and rates, all deducted in January; the base at
    // 12 % less the tax-free amount in force in 2024 is the advance.
    const Decimal base = startup("PARAP_P51");
    // Each contribution adds the two rates of its pair and is rounded to the grosz before it joins
    // the sum. Rounding only the total could differ by a grosz from the program's figure.
    Decimal social;
    for (auto [p, f] : {std::pair{"PARAP_PUE", "PARAP_FUE"},
                        {"PARAP_PUR", "PARAP_FUR"},
                        {"PARAP_PUC", "PARAP_FUC"},
                        {"PARAP_PUW", "PARAP_FWW"}})
        social += (base * (startup(p) + startup(f)) / Decimal(100)).round(2);
    // The two funds are kept apart from social: they show in the FP/G part of the line but do not
    // lower the income in the advance below.
    const Decimal funds = (base * (startup("PARAP_PFP") + startup("PARAP_FFP")) / Decimal(100)).round(2) +
                          (base * (startup("PARAP_PFG") + startup("PARAP_FFG")) / Decimal(100)).round(2);
    // Rounded twice to whole zlotys, first the base and then the result. Contributions of 1300.40,
    // for example, would leave 38699.60, so 38700, and 12 % of it is 4644.00 before the tax-free
    // amount is taken off.
    const Decimal advance =
        ((Decimal(40000) - social).round(0) * Decimal(12) / Decimal(100) - startup("PARAM_KW2")).round(0);
    // The padding is part of the test: it holds the two amounts to their columns of 7 and 6
    // characters.
    EXPECT_TRUE(r.dump("back").has("Skladki ZUS: " + PADL(money(social), 7) + " FP/G: " + PADL(money(funds), 6)))
        << r.dump("back").text();
    const Dump& info = r.dump("info");
    EXPECT_EQ(info.at(18, 0, 30), "12 Nalezna zaliczka za miesiac") << info.text();
    // The amounts in the program's format: grouped, a comma before the grosze.
    EXPECT_EQ(info.at(18, 66, 13), TRANSFORM(advance, "@E 99 999 999.99")) << info.text();
    // Revenue and costs are compared in one piece, which also fixes the spacing between the two
    // columns.
    EXPECT_EQ(info.at(6, 27, 26), "    60 000,00    20 000,00") << info.text();
    EXPECT_TRUE(info.has("(ZUS narast:" + PADL(TRANSFORM(social, "@E 999 999.99"), 11) + ")")) << info.text();
    EXPECT_EQ(RTRIM(info.at(20, 0, 66)), "14 Nalezny zryczaltowany podatek od dochodu z remanentu likwid.");
    EXPECT_EQ(RTRIM(info.at(21, 0, 66)), "15 Odsetki naliczone za nabycie lub wytworzenie srodkow trwalych");
    const Record jan = january_row();
    EXPECT_EQ(jan.get("SKLADKI").number(), social);
    // WAR_WUE is the first of the four pairs alone, while SKLADKI above holds their sum.
    EXPECT_EQ(jan.get("WAR_WUE").number(),
              (base * (startup("PARAP_PUE") + startup("PARAP_FUE")) / Decimal(100)).round(2));
    // The month of deduction is January itself, which is what makes these contributions count in
    // January's advance.
    EXPECT_EQ(jan.get("MC_WUE").number(), Decimal(1));
    // The advance must be stored in the month's row, not just shown.
    EXPECT_EQ(jan.get("ZALICZKAP").number(), advance);
}

// Covers three refusals in one run: an advance asked for with an empty tax scale, shares that do
// not add up to 1, and a share above 100 %.
TEST_F(IncomeTaxProg, RefusalsOfTheOwnersScreenAndOfAnAdvanceWithoutTaxTable) {
    make_folder();
    {
        // The scale a new folder gets is gone.
        auto tab_doch = dbf::Table::open(file("tab_doch.dbf"), {dbf::Share::Exclusive, dbf::Access::ReadWrite});
        // zap needs the table opened for exclusive use, and the surrounding block closes it before
        // the program opens it again.
        ASSERT_TRUE(tab_doch.ok() && (*tab_doch)->zap().ok());
    }
    add_tax_office();
    const std::string company = add_company("ALFA");
    {
        auto spolka = dbf::Table::open(file("spolka.dbf"));
        auto dane = dbf::Table::open(file("dane_mc.dbf"));
        ASSERT_TRUE(spolka.ok() && dane.ok());
        // In May the shares come to 1/2 + 1/3 = 5/6, which brings up the notice about the sum when
        // the owners' screen is left.
        for (auto [name, share] : {std::pair{"ADAMSKI PIOTR", "  1/2  "}, {"BORECKI JAN", "  1/3  "}}) {
            Record fields{
                {"NAZ_IMIE", name}, {"SPOSOB", "P"}, {"RODZ_DOK", "D"}, {"PLEC", "M"}, {"KOD_TYTU", "051000"}};
            // The other months get the empty mask rather than an empty string, so each share keeps
            // its seven characters.
            for (int m = 1; m <= 12; ++m) fields.set("UDZIAL" + std::to_string(m), Value(m == 5 ? share : "   /   "));
            ASSERT_TRUE(incometax::owner_add(**spolka, **dane, company, fields).ok());
        }
    }
    // The third owner is given 3/2, is refused and is left with Esc. END then stands on the last
    // owner, and four Enters pass January to April, so the six digits land in May and turn 1/3
    // into 1/2.
    const ProgRun r =
        run(kToCompanyMenu +
            // May's income-tax information: the scale is empty.
            "keys HOME ENTER '5' ENTER 'I' 'D'\ndump notax\nkeys ENTER ESC ESC ESC\n"
            "keys 'F' 'W'\ndump card\nkeys ESC\ndump sums\nkeys ENTER\n"
            // A third owner whose share is over 100 %.
            "keys INS\ntext CEGIELSKI ADAM\n" +
            enters(24) + enters(3) + enters(3) + enters(2) +
            "keys '0' '0' '3' '0' '0' '2'\ndump over\nkeys ESC ESC\n"
            // The second partner's May share mended to 1/2.
            "keys END 'M'\n" +
            enters(24) + enters(3) + enters(3) + enters(2) + enters(4) + "keys '0' '0' '1' '0' '0' '2'\n" + enters(8) +
            "dump mended\nkeys ESC\ndump left\nkeys ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.dump("notax").text().find("Brak informacji w tabeli podatku dochodowego"), std::string::npos)
        << r.dump("notax").text();
    EXPECT_TRUE(r.dump("card").has("ADAMSKI PIOTR")) << r.dump("card").text();
    EXPECT_TRUE(r.dump("sums").has("Suma udzialów w każdym z miesięcy powinna wynośic 1")) << r.dump("sums").text();
    // Row 24 is the message line, so the refusal is looked for there and not in the form.
    EXPECT_NE(r.dump("over").row(24).find("Udział nie powinien być większy niż 100%"), std::string::npos)
        << r.dump("over").text();
    EXPECT_TRUE(r.dump("mended").has("  5:   1/2  ")) << r.dump("mended").text();
    // With 1/2 + 1/2 the sum is 1, so this time Esc leaves the owners' screen for good.
    EXPECT_FALSE(r.dump("left").has("I N F O R M A C J E   O   W Ł A Ś C I C I E L U")) << r.dump("left").text();
    auto spolka = dbf::Table::open(file("spolka.dbf"));
    ASSERT_TRUE(spolka.ok());
    int live = 0;
    // Only rows marked + in DEL are counted; the comparison adds 1 for each of them.
    for ((void)(*spolka)->go_top(); !(*spolka)->eof(); (void)(*spolka)->skip(1)) live += (*spolka)->text("DEL") == "+";
    EXPECT_EQ(live, 2);  // the third owner's entry was left with Esc
}

// Starts from an empty scale, so the rows on the screen are just the ones typed here and a missing
// row can be told from a default one.
TEST_F(IncomeTaxProg, TheScaleEditorRefusesARepeatedBound) {
    make_folder();
    {
        // The scale a new folder gets is gone.
        auto tab_doch = dbf::Table::open(file("tab_doch.dbf"), {dbf::Share::Exclusive, dbf::Access::ReadWrite});
        ASSERT_TRUE(tab_doch.ok() && (*tab_doch)->zap().ok());
    }
    // Three lines are typed in one go, since the editor opens the next entry after each stored
    // one. The first two, 0 at 12 and 85528 at 32, are stored; the third repeats the bound 85528
    // with the same blank start date and is refused. HOME then DEL and T removes the line with
    // bound 0.
    const ProgRun r = run(std::string(kDismissPrintAlert) +
                          "keys ENTER 'P' 'T' 'T'\n"
                          // The empty table takes the first key as Ins.
                          "keys ENTER\ntext 0\nkeys ENTER\ntext 12\nkeys ENTER ENTER ENTER\n"
                          "text 85528\nkeys ENTER\ntext 32\nkeys ENTER ENTER ENTER\n"
                          "text 85528\nkeys ENTER\ntext 17\nkeys ENTER ENTER ENTER\ndump repeated\n"
                          "keys ESC ESC\ndump two\n"  // the notice, then the line
                          "keys HOME DEL 'T'\ndump one\nkeys ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.dump("repeated").row(24).find("Takie dane już istnieją"), std::string::npos)
        << r.dump("repeated").text();
    EXPECT_TRUE(r.dump("two").has(" 85 528,00│  32.00  │")) << r.dump("two").text();
    // The rate of 17 was typed only in the refused line, so its absence shows that Esc dropped
    // that line.
    EXPECT_FALSE(r.dump("two").has("17.00"));
    EXPECT_FALSE(r.dump("one").has("      0,00│  12.00")) << r.dump("one").text();
    // The other row must survive, which shows that DEL took the row under the cursor and no more.
    EXPECT_TRUE(r.dump("one").has(" 85 528,00│  32.00  │"));
}

// One owner at 1/1 from January with January's contributions for tax.
std::string one_owner(const fs::path& dir, const std::string& company, const char* sposob) {
    auto spolka = dbf::Table::open(dir / "spolka.dbf");
    auto dane = dbf::Table::open(dir / "dane_mc.dbf");
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and this function
    // has one to return.
    EXPECT_TRUE(spolka.ok() && dane.ok());
    Record fields{{"NAZ_IMIE", "NOWAK ANNA"}, {"SPOSOB", sposob}, {"NIP", "123-456-78-90"}, {"RODZ_DOK", "D"}};
    // Only January is filled in. The calculations for later months in these tests rest on the same
    // 1/1 entry.
    for (int m = 1; m <= 12; ++m) fields.set("UDZIAL" + std::to_string(m), Value(m == 1 ? "  1/1  " : "   /   "));
    const uint32_t owner = *incometax::owner_add(**spolka, **dane, company, fields);
    const incometax::OwnerMonths months = *incometax::gather_owner_months(**dane, owner);
    // months is indexed by month number, so 1 is January. The 1300.00 set here is the deduction
    // used in the expected figures of the flat-rate and health-base tests.
    EXPECT_TRUE(incometax::write_fields(**dane, months[1].recno, Record{{"SKLADKI", *Decimal::parse("1300.00")}}).ok());
    return incometax::owner_ident(owner);
}

// Two companies stand side by side, one on the flat rate and one on the scale, so a single run
// passes through both kinds of information screen and prints a statement at the end.
TEST_F(IncomeTaxProg, TheFlatRateTaxFromJanuaryAndTheScaleStatement) {
    make_folder();
    const std::string flat = add_company("RYCZ", true, "N", "  ");
    const std::string scale = add_company("SKALA");
    one_owner(dir(), flat, "P");
    one_owner(dir(), scale, "P");
    {
        auto sums = dbf::Table::open(file("suma_mc.dbf"));
        ASSERT_TRUE(sums.ok());
        dbf::Table& t = **sums;
        // Walks the monthly sums to the flat-rate company's January; the rows of the other company
        // are left alone.
        for ((void)t.go_top(); !t.eof(); (void)t.skip(1))
            if (t.get("FIRMA").text() == flat && t.text("MC") == " 1") {
                // The record is locked before the puts, and flushed and unlocked after them, all
                // before the program starts.
                ASSERT_TRUE(t.lock_record(t.recno()));
                ASSERT_TRUE(t.put("USLUGI", *Decimal::parse("10000.00")).ok());
                ASSERT_TRUE(t.put("HANDEL", *Decimal::parse("20000.00")).ok());
                ASSERT_TRUE(t.flush().ok());
                t.unlock_all();
            }
        VarStore store;
        data::SettingsContext ctx{store, dir(), {}, nullptr};
        // No question callbacks are set in ctx, and true is passed where the editor passes false.
        // The scale company needs these rows for its tax.
        ASSERT_EQ(*data::DOMPARPRZYWROC_TABDOCH(ctx, true, "2022"), data::RestoreOutcome::Restored);
    }
    // Revenue without any cost, so the whole 50000.00 shows up as income in the statement.
    append("oper.dbf",
           {{"DEL", "+"}, {"FIRMA", scale}, {"MC", " 1"}, {"NUMER", "FV/1"}, {"WYR_TOW", *Decimal::parse("50000.00")}});
    // The flat-rate company was added first, so HOME reaches it and END the scale company. The
    // long run of Esc keys between them closes the month's screens before the second company is
    // chosen.
    const ProgRun r =
        run(std::string(kDismissPrintAlert) +
            // The flat-rate company (the first), January, "I", "D", "N - narastająco".
            "keys ENTER\nkeys HOME ENTER\nkeys ENTER\nkeys HOME ENTER '1' ENTER 'I' 'D' 'N'\n"
            "dump monthly\nkeys 'I'\ndump flat\nkeys ESC ESC ESC ESC ESC\n"
            // The scale company, January, "D - Deklaracje...", "5 - raporty ...".
            "dump company\nkeys ESC\n"
            "keys HOME ENTER\nkeys END ENTER\nkeys HOME ENTER '1' ENTER 'D' '5'\ndump picker\nkeys ENTER 'I'\n"
            "keys ENTER ENTER\npause 1000\ndump statement\n"  // the paper notice, then [ Monitor ]
            "keys ESC ESC ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("monthly").has("INFORMACJA O PODATKU DOCHODOWYM")) << r.dump("monthly").text();
    // 10000.00 at 8.5 % and 20000.00 at 3 % less 1300.00 of deductions split 33.33 / 66.67.
    const Dump& flat_screen = r.dump("flat");
    EXPECT_EQ(flat_screen.at(7, 0, 26), " 1 (5) Wolne zawody   17%│") << flat_screen.text();
    EXPECT_EQ(flat_screen.at(14, 0, 26), " 8 (12) Wynajem pow 12.5%│");
    EXPECT_EQ(flat_screen.at(16, 0, 8), "10 Razem") << flat_screen.text();
    // The deductions split into 433.29 and 866.71. The bases, in whole zlotys, are 9567 and 19133;
    // 8.5 % of the first is 813.195 and 3 % of the second 573.99, together 1387.19 to the grosz.
    EXPECT_EQ(flat_screen.at(16, 70, 10), "  1 387,19");
    EXPECT_EQ(flat_screen.at(21, 0, 21), "15 Podatek do zapłaty");
    // The amount to pay is the same tax rounded to whole zlotys.
    EXPECT_EQ(flat_screen.at(21, 69, 10), "  1 387,00");
    EXPECT_TRUE(r.dump("picker").has("NOWAK ANNA")) << r.dump("picker").text();
    const Dump& st = r.dump("statement");
    EXPECT_TRUE(st.has("ZESTAWIENIE NALEZNEGO PODATKU DOCHODOWEGO OBLICZONEGO PROGRESYWNIE")) << st.text();
    EXPECT_TRUE(st.has("Pozarol.działal.gospodar.  50 000,00"));
}

// Follows the names and the figures of an owner's other sources from one screen to the other, then
// the deductions from income and from tax, and last compares what the tables hold.
TEST_F(IncomeTaxProg, TheMonthsSourcesAndDeductions) {
    make_folder();
    const std::string company = add_company("ALFA");
    one_owner(dir(), company, "P");
    {
        // April's and May's retirement amounts are both deducted in May.
        auto dane = dbf::Table::open(file("dane_mc.dbf"));
        ASSERT_TRUE(dane.ok());
        // The owner added by one_owner is the first row of a new table, hence record 1.
        const incometax::OwnerMonths months = *incometax::gather_owner_months(**dane, 1);
        // April's amount carries 5 as its month of deduction, so it must count in May and not in
        // April.
        ASSERT_TRUE(
            incometax::write_fields(**dane, months[4].recno, Record{{"WAR5_WUE", Decimal(100)}, {"MC_WUE", 5}}).ok());
        ASSERT_TRUE(
            incometax::write_fields(**dane, months[5].recno, Record{{"WAR5_WUE", Decimal(200)}, {"MC_WUE", 5}}).ok());
        VarStore store;
        data::SettingsContext ctx{store, dir(), {}, nullptr};
        ASSERT_EQ(*data::DOMPARPRZYWROC_TABDOCH(ctx, true, "2022"), data::RestoreOutcome::Restored);
    }
    // The business has to be named first, as the month's sources screen lists named ones only. In
    // the share field HOME goes back to the start, so the second set of digits overwrites the
    // first.
    const ProgRun r =
        run(kToCompanyMenu +
            // "Z - Inne zródła przychodów": the first business named.
            "keys 'F' 'Z' 'M'\ntext HANDEL\nkeys ENTER ENTER ENTER\ntext OPOLE\nkeys ENTER\n" + enters(12) +
            "dump named\nkeys ESC ESC\n"
            // May's data.
            "keys HOME ENTER '5' ENTER 'I' 'D' ENTER\n"
            "keys '1' 'M'\ntext 1000\nkeys ENTER\ntext 400\nkeys ENTER '0' '2' '0' '0' '2'\n"
            "dump refused\nkeys HOME '0' '1' '0' '0' '4'\ndump sources\nkeys ESC\n"
            // " 2.Odliczenia od dochodu": the housing line stays shut without its name.
            "keys '2' 'M'\ntext 100\nkeys ENTER\n" +
            enters(11) +
            "dump deductions\n"
            "keys -29\ndump sum\nkeys 'T'\ndump summed\nkeys ENTER ESC\n"
            // " 4.Odliczenia od podatku": the decision and the PIT-5/A lines.
            "keys '4' 'M'\n" +
            enters(5) +
            "text DEC/1\nkeys ENTER ENTER ENTER\ntext 100\nkeys ENTER\n"
            "text 150\nkeys ENTER\ndump pit5a\n" +
            enters(4) +
            "dump saved\nkeys ESC\n"
            "keys ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("named").has("INNE ŹRÓDŁA PRZYCHODÓW OD POCZĄTKU ROKU")) << r.dump("named").text();
    EXPECT_TRUE(r.dump("named").has("1.Rodzaj................ HANDEL"));
    EXPECT_TRUE(r.dump("sources").has("HANDEL")) << r.dump("sources").text();
    // The caption of an edit in progress is gone, so the Enters sent were enough to finish the
    // form and the next keys were not taken as text.
    EXPECT_FALSE(r.dump("deductions").has("M O D Y F I K A C J A")) << r.dump("deductions").text();
    EXPECT_TRUE(r.dump("sum").has("Czy przeliczyć sumę?")) << r.dump("sum").text();
    // April's 100.00 and May's 200.00 are both deducted in May.
    EXPECT_EQ(ALLTRIM(r.dump("summed").at(10, 66, 12)), "300,00") << r.dump("summed").text();
    const Dump& pit5a = r.dump("pit5a");
    // The header rows and the line's own offset, kept apart so that either can be changed alone.
    const int pit_row = 4 + 10;
    EXPECT_EQ(pit5a.at(pit_row, 0, 12), " Dział.gosp.") << pit5a.text();
    EXPECT_EQ(ALLTRIM(pit5a.at(pit_row, 53, 12)), "") << pit5a.text();
    // 150.00 less the 100.00 typed before it.
    EXPECT_EQ(ALLTRIM(pit5a.at(pit_row, 66, 12)), "50,00");

    auto dane = dbf::Table::open(file("dane_mc.dbf"));
    auto spolka = dbf::Table::open(file("spolka.dbf"));
    ASSERT_TRUE(dane.ok() && spolka.ok());
    const incometax::OwnerMonths months = *incometax::gather_owner_months(**dane, 1);
    ASSERT_TRUE((*dane)->go_to(months[5].recno).ok());
    EXPECT_EQ((*dane)->number("G_PRZYCH1"), Decimal(1000));
    // The digits 01004 typed into the mask are stored without their leading zeros and padded to
    // six characters.
    EXPECT_EQ((*dane)->get("G_UDZIAL1").text(), " 1/4  ");
    EXPECT_EQ((*dane)->number("RENTALIM"), Decimal(100));
    // 100.00 from April and 200.00 from May, stored once the question about the sum was answered
    // with T.
    EXPECT_EQ((*dane)->number("SKLADKI"), Decimal(300));
    EXPECT_EQ((*dane)->number("PIT5AGOSK"), Decimal(150));
    ASSERT_TRUE((*spolka)->go_to(1).ok());
    // The decision is kept in the owner's row and not in the month's, so it is read from spolka.
    EXPECT_EQ((*spolka)->text("H384"), "DEC/1");
    EXPECT_EQ((*spolka)->text("G_RODZAJ1"), "HANDEL");
}

// A change and its undoing in one run: the rate goes from 17 to 20 and the defaults bring it back.
TEST_F(IncomeTaxProg, TheFlatRatesAreChangedAndRestored) {
    make_folder();
    // After the first rate is typed, sixteen Enters pass the rest of the form. Then D asks for the
    // defaults, T agrees and END with Enter takes the last item offered.
    const ProgRun r =
        run(std::string(kDismissPrintAlert) + "keys ENTER 'P' 'S'\ndump rates\nkeys 'M' ENTER\ntext 20\nkeys ENTER\n" +
            enters(16) + "dump changed\nkeys 'D' 'T' END ENTER\ndump restored\nkeys ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.dump("rates").has("Kol│   Rodzaj sprzedaży   │ Stawka%")) << r.dump("rates").text();
    EXPECT_TRUE(r.dump("rates").has("  5│ Wolne zawody         │  17.00")) << r.dump("rates").text();
    EXPECT_TRUE(r.dump("changed").has("  5│ Wolne zawody         │  20.00")) << r.dump("changed").text();
    EXPECT_TRUE(r.dump("restored").has("  5│ Wolne zawody         │  17.00")) << r.dump("restored").text();
    // A store of its own, filled from the saved file, shows that the restored rate reached the
    // disk and not only the screen.
    VarStore saved;
    ASSERT_TRUE(saved.restore(file("tab_rycz.mem")).ok());
    // The file holds a fraction where the screen shows a percentage: 0.17 for 17.00.
    EXPECT_EQ(saved.get("STAW_RY20").number(), *Decimal::parse("0.17"));
}

// A blank "Dochód naliczaj" reads as "N" (cumulative), as the company's
// insurance settings show it: March's health base is the income of January
// and February together.
TEST_F(IncomeTaxProg, ABlankIncomeSwitchTakesTheHealthBaseCumulatively) {
    make_folder();
    const std::string company = add_company("ALFA");
    one_owner(dir(), company, "P");
    // Two equal months make the two ways of counting easy to tell apart: 30000.00 together, or
    // 15000.00 for February alone.
    for (const char* mc : {" 1", " 2"})
        append("oper.dbf", {{"DEL", "+"},
                            {"FIRMA", company},
                            {"MC", mc},
                            {"DZIEN", " 5"},
                            {"NUMER", "FV/1"},
                            {"WYR_TOW", *Decimal::parse("15000.00")}});
    // "F - Parametry firmy", "P": the switch as shown; then March's contributions filled from the settings.
    const ProgRun r = run(kToCompanyMenu +
                          "keys 'F' 'P'\ndump settings\nkeys ESC ESC\n"
                          "keys HOME ENTER '3' ENTER 'I' 'D' ENTER\nkeys 'S' '2'\ndump contributions\n"
                          "keys ESC ESC ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The switch was never set here, so this is how the program itself reads the blank.
    EXPECT_TRUE(r.dump("settings").has(" Dochód naliczaj    Narastająco")) << r.dump("settings").text();
    // 2 x 15000.00 less January's 1300.00 of contributions; February alone would be 15000.00.
    const Dump& c = r.dump("contributions");
    EXPECT_EQ(c.at(14, 32, 11), "   28700.00") << c.text();
    // The same base a second time, in a narrower field higher up on the screen.
    EXPECT_EQ(c.at(6, 32, 9), " 28700.00") << c.text();
}

// A company added in the company list takes the built-in accident rates.
TEST_F(IncomeTaxProg, ANewCompanyTakesTheBuiltInAccidentRates) {
    make_folder();
    // The company list is empty, so the entry form opens by itself and the name is typed with no
    // Ins before it. After it is stored the next entry opens, and Esc gives that one up.
    const ProgRun r = run(std::string(kDismissPrintAlert) +
                          "keys ENTER\nkeys HOME ENTER\ndump list\n"
                          "text ALFA\nkeys ENTER\ntext ALFA SP J\nkeys ENTER\n" +
                          enters(10) +
                          "keys 'N'\nkeys ENTER\n"
                          "dump next\nkeys ESC\ndump added\nkeys ENTER\nkeys 'F' 'P'\ndump rates\n"
                          "keys ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Dump& rates = r.dump("rates");
    // Both accident rates stand one under the other at the right edge, so each is read by its
    // place.
    EXPECT_EQ(rates.at(13, 75, 5), " 1.62") << rates.text();
    EXPECT_EQ(rates.at(14, 75, 5), " 1.62") << rates.text();
    auto firma = dbf::Table::open(file("firma.dbf"));
    // A count of exactly 1 also shows that the entry left with Esc added no row. go_to comes last,
    // as it needs the table open.
    ASSERT_TRUE(firma.ok() && (*firma)->reccount() == 1 && (*firma)->go_to(1).ok());
    // Read from the table as well, since the screen could show a default that was not stored.
    EXPECT_EQ((*firma)->number("PARAP_FWW"), *Decimal::parse("1.62"));
    EXPECT_EQ((*firma)->number("PARAP_FUW"), *Decimal::parse("1.62"));
}

// An owner's PESEL and NIP are checked as an employee's are: a faulty number
// is warned about, may be typed again or kept on "T".
TEST_F(IncomeTaxProg, AnOwnersFaultyPeselAndNipAreWarnedAboutAndMayBeKept) {
    make_folder();
    const std::string company = add_company("ALFA");
    {
        auto spolka = dbf::Table::open(file("spolka.dbf"));
        auto dane = dbf::Table::open(file("dane_mc.dbf"));
        ASSERT_TRUE(spolka.ok() && dane.ok());
        // The owner is seeded with the fields the form needs, so that the run can go straight to
        // PESEL and NIP with M.
        Record fields{{"NAZ_IMIE", "KOWALSKI JAN"}, {"SPOSOB", "P"},       {"RODZ_DOK", "D"}, {"PLEC", "M"},
                      {"KOD_TYTU", "051000"},       {"UDZIAL1", "  1/1  "}};
        ASSERT_TRUE(incometax::owner_add(**spolka, **dane, company, fields).ok());
    }
    // N returns to the field for another try and T keeps the number. Enter follows only the
    // entries too short for their field; eleven digits of PESEL or thirteen characters of NIP fill
    // it and move on.
    const ProgRun r = run(kToCompanyMenu +
                          "keys 'F' 'W'\nkeys 'M' ENTER ENTER\n"
                          "text ABC123456\nkeys ENTER\ndump letters\nkeys 'N'\n"
                          "text 92030734575\ndump digit\nkeys 'T'\n"
                          "text 12345678901\nkeys ENTER\ndump nip\nkeys 'N'\n"
                          "text 123-456-32-19\ndump nipdigit\nkeys 'N'\n"
                          "text 123-456-32-18\ndump sound\nkeys CTRL_W\ndump saved\n"
                          "keys ESC ESC ESC ESC ESC ESC ENTER\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Two faults for each number, a wrong length and a wrong check digit. For the NIP the weighted
    // sum is 118, which leaves 8 when divided by 11, so the ending 19 is refused and 18 passes.
    for (const auto& [dump, question] : {std::pair{"letters", "PESEL: numer musi mieć 11 cyfr. Pozostawić? (T/N)"},
                                         {"digit", "PESEL: błędna cyfra kontrolna. Pozostawić? (T/N)"},
                                         {"nip", "NIP: numer musi mieć 10 cyfr. Pozostawić? (T/N)"},
                                         {"nipdigit", "NIP: błędna cyfra kontrolna. Pozostawić? (T/N)"}})
        EXPECT_NE(r.dump(dump).row(24).find(question), std::string::npos) << r.dump(dump).text();
    // A sound number passes without a question.
    EXPECT_EQ(r.dump("sound").row(24).find("Pozostawić"), std::string::npos) << r.dump("sound").text();
    // The right-hand labels end a blank before their values.
    EXPECT_NE(r.dump("saved").row(6).find("NIP................. 123-456-32-18"), std::string::npos)
        << r.dump("saved").text();
    auto spolka = dbf::Table::open(file("spolka.dbf"));
    ASSERT_TRUE(spolka.ok() && (*spolka)->go_to(1).ok());
    // The weighted sum here calls for a last digit of 4, so the stored 5 is the faulty number
    // exactly as typed.
    EXPECT_EQ((*spolka)->text("PESEL"), "92030734575");  // kept on "T"
    EXPECT_EQ((*spolka)->text("NIP"), "123-456-32-18");
}

}  // namespace
}  // namespace tvx::prog::testing
