/*
 * Lays out small inline templates over generated rows and compares the resulting pages with
 * positions and sums worked out by hand. Most tests parse a template with tpl, fill a DataStore
 * and call lay, then look up text runs by object name on each page. Those concerned with total
 * page counts and composite reports go through Report instead, where prepare must succeed before
 * the document is read. The register template is shared by several tests, so a change to its
 * heights or margins moves their row counts, page breaks and coordinates together.
 */
#include <gtest/gtest.h>

#include "report/format.h"
#include "test_support.h"

using namespace tvx;
using namespace tvx::report;
using namespace tvx::report::test;

namespace {

// 257 mm of body under a 10 mm page header: 51 rows of 5 mm per page.
const char* kRegister = R"(<report name="t" double-pass="true">
  <page size="A4" margins="10 10 10 10">
    <page-header height="10">
      <text name="przen_label" x="0" y="0" w="100" h="5" visible="PAGE > 1">Przeniesienie z poprzedniej strony</text>
      <text name="przen" x="100" y="0" w="40" h="5" visible="PAGE > 1" format="num:2" value="kw_carried"/>
    </page-header>
    <data dataset="pozycje">
      <sum name="kw" value="kwota"/>
      <row height="5">
        <text name="lp" x="0" y="0" w="10" h="5" value="LINE"/>
        <text name="kwota" x="100" y="0" w="40" h="5" align="right" format="num:2z" value="kwota"/>
      </row>
    </data>
    <summary height="5"><text name="ogolem" x="100" y="0" w="40" h="5" format="num:2" value="kw"/></summary>
    <page-footer height="10">
      <text name="strony" x="100" y="0" w="40" h="5" format="num:2" value="kw_page"/>
      <text name="etykieta" x="0" y="5" w="100" h="5">[iif(FINAL, 'Razem', 'Suma strony do przeniesienia')]</text>
      <text name="razem" x="100" y="5" w="40" h="5" format="num:2" value="kw"/>
      <text name="strona" x="150" y="5" w="40" h="5">Strona [PAGE] z [PAGES]</text>
    </page-footer>
  </page>
</report>)";

// Row i holds i.37, so row 1 is 1.37 and row 51 is 51.37. The amounts differ from row to row,
// which makes a row counted twice or put on the wrong page show up in the sums. With n = 0 the
// dataset is added without rows.
DataStore register_rows(int n) {
    DataStore d;
    List rows;
    for (int i = 1; i <= n; ++i) rows.push_back(Value(Record{{"kwota", Value(Decimal::from_cents(i * 100 + 37))}}));
    add_rows(d, "pozycje", rows);
    return d;
}

// Both ends are included, and the amount formula must stay the same as in register_rows. For 1 to
// 51 it gives 1326 + 51 * 0.37 = 1344.87.
Decimal sum_of(int from, int to) {
    Decimal s;
    for (int i = from; i <= to; ++i) s += Decimal::from_cents(i * 100 + 37);
    return s;
}

}  // namespace

TEST(Layout, PageSumsAndCarriedSumsAcrossAPageBreak) {
    auto t = tpl(kRegister);
    Document doc = lay(*t, register_rows(60));
    ASSERT_EQ(doc.pages.size(), 2u);
    const Page& p1 = doc.pages[0];
    const Page& p2 = doc.pages[1];

    auto rows1 = p1.runs_of("lp");
    ASSERT_EQ(rows1.size(), 51u);
    EXPECT_EQ(rows1.back()->text, "51");
    // The body starts at 20, after the 10 mm margin and the 10 mm page header. Row 51 starts at 20
    // + 50 * 5 = 270 and ends at 275; one more row would end at 280, past the footer's top at 277.
    EXPECT_DOUBLE_EQ(rows1.front()->y, 20.0);
    EXPECT_DOUBLE_EQ(rows1.back()->y, 270.0);
    auto rows2 = p2.runs_of("lp");
    ASSERT_EQ(rows2.size(), 9u);
    // LINE counts through the dataset and does not restart on a new page.
    EXPECT_EQ(rows2.front()->text, "52");
    EXPECT_DOUBLE_EQ(rows2.front()->y, 20.0);

    // Page 1: its own sum, carried nothing in, carries its sum out.
    EXPECT_TRUE(p1.runs_of("przen").empty());
    // On the first page the page sum and the running total are equal, so "strony" and "razem"
    // print the same amount. They part on page 2, where kw_page covers rows 52 to 60 (507.33)
    // while kw covers all 60 (1852.20).
    EXPECT_EQ(text_of(p1, "strony"), format_amount(sum_of(1, 51), 2));
    EXPECT_EQ(text_of(p1, "strony"), "1 344,87");
    EXPECT_EQ(text_of(p1, "etykieta"), "Suma strony do przeniesienia");
    EXPECT_EQ(text_of(p1, "razem"), "1 344,87");
    EXPECT_DOUBLE_EQ(p1.runs_of("strony").front()->y, 297.0 - 10 - 10);

    // Page 2 takes the carried sum over and ends with the grand total.
    EXPECT_EQ(text_of(p2, "przen_label"), "Przeniesienie z poprzedniej strony");
    EXPECT_EQ(text_of(p2, "przen"), "1 344,87");
    EXPECT_EQ(text_of(p2, "strony"), format_amount(sum_of(52, 60), 2));
    EXPECT_EQ(text_of(p2, "etykieta"), "Razem");
    EXPECT_EQ(text_of(p2, "razem"), format_amount(sum_of(1, 60), 2));
    EXPECT_EQ(text_of(p2, "razem"), "1 852,20");
    EXPECT_EQ(text_of(p2, "ogolem"), "1 852,20");
    // The summary follows directly after the last row, here nine rows below the body's top, and is
    // not pushed down to the footer.
    EXPECT_DOUBLE_EQ(p2.runs_of("ogolem").front()->y, 20.0 + 9 * 5);
}

// After 51 rows 2 mm of the body are left and the summary needs 5, so it moves to a page without
// rows. That page still takes the carried sum over, while its own page sum starts again from zero.
TEST(Layout, ExactlyFullPageBreaksOnlyForTheSummary) {
    auto t = tpl(kRegister);
    Document doc = lay(*t, register_rows(51));
    ASSERT_EQ(doc.pages.size(), 2u);  // 51 rows fill page 1; the summary goes over
    EXPECT_EQ(doc.pages[0].runs_of("lp").size(), 51u);
    EXPECT_TRUE(doc.pages[1].runs_of("lp").empty());
    EXPECT_EQ(text_of(doc.pages[1], "przen"), "1 344,87");
    EXPECT_EQ(text_of(doc.pages[1], "strony"), "0,00");
    EXPECT_EQ(text_of(doc.pages[1], "ogolem"), "1 344,87");

    // A dataset without rows still yields one page, and the sum prints as zero, not as blank.
    Document empty = lay(*t, register_rows(0));
    ASSERT_EQ(empty.pages.size(), 1u);
    EXPECT_EQ(text_of(empty.pages[0], "ogolem"), "0,00");
}

// 120 rows take 51 + 51 + 18, three pages. Calling lay directly makes one pass, even though the
// template asks for two, and PAGES prints as 0. Report::prepare honours the template's setting and
// fills in the count.
TEST(Layout, PageXOfYNeedsTheDoublePass) {
    auto t = tpl(kRegister);
    DataStore d = register_rows(120);
    // A single pass cannot know the count.
    Document single = lay(*t, d);
    ASSERT_EQ(single.pages.size(), 3u);
    EXPECT_EQ(text_of(single.pages[1], "strona"), "Strona 2 z 0");

    Report r;
    r.set_template(t);
    for (int i = 0; i < 120; ++i) {
        // Declaring the dataset again before each row must keep the rows already there; the total
        // of 120,00 at the end depends on it.
        r.add_dataset("pozycje");
        ASSERT_TRUE(r.add_value("pozycje:" + std::to_string(i) + ":kwota", Value(Decimal(1))).ok());
    }
    ASSERT_TRUE(r.prepare().ok());  // the template asks for the double pass
    ASSERT_EQ(r.page_count(), 3);
    EXPECT_EQ(text_of(r.document().pages[0], "strona"), "Strona 1 z 3");
    EXPECT_EQ(text_of(r.document().pages[2], "strona"), "Strona 3 z 3");
    EXPECT_EQ(text_of(r.document().pages[2], "ogolem"), "120,00");
}

// The first part takes two pages for its 60 rows and the second one page for its 10, so both print
// "z 3" and the second part's page is number 3. Sums don't run through: the last page shows 10 * 2
// = 20,00, not 140,00.
TEST(Layout, CompositeReportsNumberPagesThrough) {
    auto make = [](int n) {
        auto r = std::make_shared<Report>();
        r->set_template(tpl(kRegister));
        for (int i = 0; i < n; ++i) {
            r->add_dataset("pozycje");
            EXPECT_TRUE(r->add_value("pozycje:" + std::to_string(i) + ":kwota", Value(Decimal(2))).ok());
        }
        return r;
    };
    Report all(true);
    ASSERT_TRUE(all.add_report(make(60)).ok());
    ASSERT_TRUE(all.add_report(make(10)).ok());
    // A composite can't be nested in another composite, and a plain report takes no parts, as the
    // last check shows.
    EXPECT_FALSE(all.add_report(std::make_shared<Report>(true)).ok());
    ASSERT_TRUE(all.prepare().ok());
    ASSERT_EQ(all.page_count(), 3);
    EXPECT_EQ(text_of(all.document().pages[0], "strona"), "Strona 1 z 3");
    EXPECT_EQ(text_of(all.document().pages[2], "strona"), "Strona 3 z 3");
    // Each part keeps its own sums.
    EXPECT_EQ(text_of(all.document().pages[2], "ogolem"), "20,00");
    EXPECT_FALSE(Report().add_report(make(1)).ok());
}

// Lays the same rows out once for each part and checks that page breaks and row positions agree,
// so that the two sheets can be put side by side. Objects marked with one part must be missing
// from the other, but the height of their bands still counts in both.
TEST(Layout, TwoPartsPaginateIdentically) {
    auto t = tpl(R"(<report name="w" double-pass="true">
      <page size="A4" orientation="landscape" margins="10 10 10 10" parts="2">
        <page-header height="8">
          <text name="lewa" x="0" y="0" w="100" h="8" part="1">Część lewa</text>
          <text name="prawa" x="0" y="0" w="100" h="8" part="2">Część prawa</text>
        </page-header>
        <data dataset="pozycje">
          <row height="6">
            <text name="l" x="0" y="0" w="20" h="6" part="1" value="LINE"/>
            <text name="r" x="0" y="0" w="20" h="6" part="2" format="num:2" value="kwota"/>
          </row>
          <data dataset="pod"><row height="4"><text name="pod" x="20" y="0" w="50" h="4" value="nazwa"/></row></data>
        </data>
        <page-footer height="6"><text name="strona" x="0" y="0" w="60" h="6">Strona [PAGE] z [PAGES]</text></page-footer>
      </page>
    </report>)");
    DataStore d;
    List rows;
    for (int i = 0; i < 90; ++i) {
        List sub;
        // Rows get 0 to 3 detail rows in turn, so the space each takes varies between 6 and 18 mm
        // and page breaks don't fall at a regular row count.
        for (int k = 0; k < i % 4; ++k) sub.push_back(Value(Record{{"nazwa", Value("poz " + std::to_string(k))}}));
        rows.push_back(Value(Record{{"kwota", Value(Decimal(i))}, {"pod", Value(sub)}}));
    }
    add_rows(d, "pozycje", rows);
    LayoutOptions o;
    o.total_pages = 0;
    Document doc = lay(*t, d, o);
    ASSERT_GT(doc.pages.size(), 4u);
    ASSERT_EQ(doc.pages.size() % 2, 0u);
    // The pages of part 1 all come first, followed by those of part 2, so page k on the left pairs
    // with page n + k. Both carry the same page number.
    const size_t n = doc.pages.size() / 2;
    for (size_t k = 0; k < n; ++k) {
        const Page& left = doc.pages[k];
        const Page& right = doc.pages[n + k];
        EXPECT_EQ(left.part, 1);
        EXPECT_EQ(right.part, 2);
        EXPECT_EQ(left.number, right.number);
        EXPECT_EQ(text_of(left, "lewa"), "Część lewa");
        EXPECT_TRUE(left.runs_of("prawa").empty());
        EXPECT_EQ(text_of(right, "prawa"), "Część prawa");
        // A text of no part stands whole on each part's page.
        EXPECT_EQ(text_of(left, "strona"),
                  "Strona " + std::to_string(left.number) + " z " + std::to_string(o.total_pages));
        EXPECT_EQ(text_of(right, "strona"), text_of(left, "strona"));
        auto l = left.runs_of("l");
        auto r = right.runs_of("r");
        ASSERT_EQ(l.size(), r.size()) << "page " << k + 1;
        for (size_t i = 0; i < l.size(); ++i) {
            EXPECT_DOUBLE_EQ(l[i]->y, r[i]->y);
            // Row LINE on the left is the row whose amount is LINE-1 on the right.
            EXPECT_EQ(format_amount(Decimal(std::stoi(l[i]->text) - 1), 2), r[i]->text);
        }
        EXPECT_EQ(left.runs_of("pod").size(), right.runs_of("pod").size());
    }
    // Asking for one part gives just its n pages, broken at the same rows as when both parts are
    // laid out.
    o.part = 2;
    Document right_only = lay(*t, d, o);
    ASSERT_EQ(right_only.pages.size(), n);
    for (size_t k = 0; k < n; ++k)
        EXPECT_EQ(right_only.pages[k].runs_of("r").size(), doc.pages[n + k].runs_of("r").size());
}

// Traces one page with a group, two levels of details and two variables. LINE restarts for each
// enclosing row, so the details count 1, 2 under the first row and 1 again under the third. A set
// runs before its row's texts: FP7 starts at 100 and the first row already prints 101.
TEST(Layout, GroupsNestedDetailsAndTemplateVariables) {
    auto t = tpl(R"(<report name="g">
      <variable name="licznik" value="0"/>
      <page size="A4" margins="10 10 10 10">
        <data dataset="pozycje">
          <sum name="s" value="kwota"/>
          <group by="grupa">
            <header height="5"><text name="gh" x="0" y="0" w="50" h="5">Grupa [grupa]</text></header>
            <footer height="5"><text name="gf" x="0" y="0" w="50" h="5">[grupa]: [s_group]</text></footer>
          </group>
          <row height="5">
            <set var="FP7" value="FP7 + kwota"/>
            <text name="row" x="0" y="0" w="50" h="5">[LINE]. [kwota] / [FP7]</text>
          </row>
          <data dataset="pod">
            <row height="4">
              <set var="licznik" value="licznik + 1"/>
              <text name="pod" x="10" y="0" w="80" h="4">[LINE] [nazwa] z [grupa] ([licznik])</text>
            </row>
            <data dataset="pod2"><row height="4"><text name="pod2" x="20" y="0" w="80" h="4">[x]-[nazwa]-[kwota]</text></row></data>
          </data>
        </data>
        <summary height="5"><text name="sum" x="0" y="0" w="80" h="5">[s] [FP7] [licznik]</text></summary>
      </page>
    </report>)");
    DataStore d;
    // The third argument makes FP7 a variable that a template may assign.
    ASSERT_TRUE(d.add_value("FP7", Value(Decimal(100)), true).ok());
    // The innermost row has only x. Its text "g-a-1" takes nazwa from the pod row around it and
    // kwota from the pozycje row above that. The second pozycje row has no pod at all and simply
    // prints no details.
    List pod0{Value(Record{{"nazwa", Value("a")}, {"pod2", Value(List{Value(Record{{"x", Value("g")}})})}}),
              Value(Record{{"nazwa", Value("b")}})};
    add_rows(d, "pozycje",
             List{Value(Record{{"grupa", Value("A")}, {"kwota", Value(Decimal(1))}, {"pod", Value(pod0)}}),
                  Value(Record{{"grupa", Value("A")}, {"kwota", Value(Decimal(2))}}),
                  Value(Record{{"grupa", Value("B")},
                               {"kwota", Value(Decimal(4))},
                               {"pod", Value(List{Value(Record{{"nazwa", Value("c")}})})}})});
    Document doc = lay(*t, d);
    ASSERT_EQ(doc.pages.size(), 1u);
    std::vector<std::string> order;
    std::vector<const TextRun*> all;
    for (const auto& r : doc.pages[0].texts) all.push_back(&r);
    // Puts the runs in reading order by their height on the page, so the check doesn't rest on the
    // order in which bands were stored; runs at equal height keep their stored order.
    std::stable_sort(all.begin(), all.end(), [](auto a, auto b) { return a->y < b->y; });
    for (auto r : all) order.push_back(r->text);
    const std::vector<std::string> expected = {"Grupa A",     "1. 1 / 101",  "1 a z A (1)", "g-a-1",
                                               "2 b z A (2)", "2. 2 / 103",  "A: 3",        "Grupa B",
                                               "3. 4 / 107",  "1 c z B (3)", "B: 4",        "7 107 3"};
    EXPECT_EQ(order, expected);
}

// The value is added without the flag used for FP7 above, so the set action fails the layout. The
// message must name the value. lay_out is called directly because the failure itself is what is
// examined.
TEST(Layout, OnlyVariablesMayBeAssigned) {
    auto t = tpl(
        R"(<report><page><data dataset="p"><row height="5"><set var="stala" value="1"/></row></data></page></report>)");
    DataStore d;
    ASSERT_TRUE(d.add_value("stala", Value(Decimal(5))).ok());
    add_rows(d, "p", List{Value(Record{{"a", Value("x")}})});
    auto doc = lay_out(*t, d);
    ASSERT_FALSE(doc.ok());
    EXPECT_NE(doc.error().message.find("stala"), std::string::npos);
}

// The text splits into five lines at both kinds of line end, and leading blanks are kept. The 20
// mm header and four rows of 100 mm fill the 420 mm page exactly, which must not cause an early
// break. The empty third line takes up a row but leaves no run, hence three runs on page 1 and "5"
// on page 2.
TEST(Layout, TextLinesAsRowsAndFormsWithAbsentBoxes) {
    auto t = tpl(R"(<report>
      <page size="A3" margins="0 0 0 0">
        <report-header height="20">
          <text name="p10" x="0" y="0" w="30" h="5" format="num:2" value="P_10"/>
          <text name="p11" x="0" y="5" w="30" h="5" format="num:2" value="P_11"/>
          <text name="p6_1" x="40" y="0" w="5" h="5" format="check" value="P_6_1"/>
          <text name="p6_2" x="40" y="5" w="5" h="5" format="check" value="P_6_2"/>
        </report-header>
        <data lines="Tresc"><row height="100"><text name="linia" x="0" y="0" w="100" h="10" value="linia"/></row></data>
      </page>
    </report>)");
    DataStore d;
    ASSERT_TRUE(d.add_value("P_10", Value("1234.5"_dec)).ok());
    ASSERT_TRUE(d.add_value("P_6_1", Value("1")).ok());
    ASSERT_TRUE(d.add_value("P_6_2", Value("0")).ok());
    ASSERT_TRUE(d.add_value("Tresc", Value("pierwsza\r\n  druga\n\n4\n5")).ok());
    Document doc = lay(*t, d);
    ASSERT_EQ(doc.pages.size(), 2u);  // 420 mm: header and four lines of 100 mm
    EXPECT_DOUBLE_EQ(doc.pages[0].width, 297);
    EXPECT_DOUBLE_EQ(doc.pages[0].height, 420);
    EXPECT_EQ(text_of(doc.pages[0], "p10"), "1 234,50");
    // An absent value prints nothing, where a zero would print 0,00; an unchecked box leaves no
    // run either.
    EXPECT_TRUE(doc.pages[0].runs_of("p11").empty());
    EXPECT_EQ(text_of(doc.pages[0], "p6_1"), "X");
    EXPECT_TRUE(doc.pages[0].runs_of("p6_2").empty());
    auto lines = doc.pages[0].runs_of("linia");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]->text, "pierwsza");
    EXPECT_EQ(lines[1]->text, "  druga");
    EXPECT_EQ(text_of(doc.pages[1], "linia"), "5");
}

// A name such as "pozycje:0:kwota" means dataset, row index from 0 and field. Writing to the next
// index adds the row. The dataset has to be declared first, as the undeclared "inne" shows: its
// whole name becomes the key of a plain value.
TEST(Layout, DataArrivesAsNamedValues) {
    DataStore d;
    d.add_dataset("pozycje");
    EXPECT_EQ(d.row_count("pozycje"), 0);
    // No value means the dataset was never declared, unlike 0 for one declared but still empty.
    EXPECT_EQ(d.row_count("brak"), std::nullopt);
    ASSERT_TRUE(d.add_value("pozycje:0:lp", Value(Decimal(1))).ok());
    ASSERT_TRUE(d.add_value("pozycje:0:kwota", Value("12.5"_dec)).ok());
    EXPECT_EQ(d.row_count("pozycje"), 1);
    ASSERT_TRUE(d.add_value("pozycje:1:lp", Value(Decimal(2))).ok());
    EXPECT_EQ(d.row_count("pozycje"), 2);
    d.add_dataset("pozycje:1:pod");
    ASSERT_TRUE(d.add_value("pozycje:1:pod:0:x", Value("y")).ok());
    EXPECT_EQ(d.row_count("pozycje:1:pod"), 1);
    // Dataset and field names are found in any letter case.
    EXPECT_EQ(d.dataset("POZYCJE")->rows[0].get("KWOTA"), Value("12.5"_dec));
    // Names of undeclared datasets are plain values.
    ASSERT_TRUE(d.add_value("inne:0:x", Value("z")).ok());
    EXPECT_EQ(*d.value("inne:0:x"), Value("z"));
    // Nil and lists are refused as plain values.
    EXPECT_FALSE(d.add_value("zle", Value()).ok());
    EXPECT_FALSE(d.add_value("lista", Value(List{})).ok());
}
