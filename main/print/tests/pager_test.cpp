// Paging of printer and file output: page numbers, ranges, copies, page
// splitting and the paper question, without a screen.
#include <gtest/gtest.h>

#include <functional>

#include "base/codec.h"
#include "base/xbase.h"
#include "print/pager.h"
#include "print/printer_codes.h"

namespace tvx::print {
namespace {

// Checks how report lines become printer jobs or file text, comparing page breaks, page numbers,
// ranges, copies and left and right halves. A printer test fills a Job and passes it to print(),
// which feeds the lines to a PrinterPager and collects what the hooks receive in a Printed;
// sheets() can then reduce the raw bytes to runs of labels that are easy to compare. The pager
// needs start first, then one call for each line, then end. File output goes through file_line()
// instead, with the page count carried in the PrintState.
const std::string kReset = "\x1b@";
// The 2 after the escape byte is spelt \x32 because a hex escape takes in all hex digits that
// follow it: \x1b2 would be read as one number too large for a char.
const std::string kStart = "\x1bP\x0f\x1b\x32\r";  // Epson condensed pitch, 6 lpi, CR

// The letter and the padded number, 'L' and 61 giving "L061", are what sheets() takes apart again
// to find consecutive lines.
std::string label(char prefix, int i) { return std::string(1, prefix) + STRZERO(Decimal(i), 3); }

struct Job {
    int lines = 125;
    ReportVars vars;
    DrukSettings settings;
    bool split = false;
    int szercal = 10;
    int64_t from = 1, to = 99999;
    std::vector<bool> answers;  // to the paper questions, in order (Enter when they run out)
    // Called before line i (from 1) is handed over, for reports that change columns or the counter.
    std::function<void(PrintState&, ReportVars&, int)> before;
    std::function<std::string(int)> text = [](int i) { return label('L', i); };
};

struct Printed {
    std::vector<std::string> jobs;
    int questions = 0;
    Status status;
    PrintState state;
    ReportBuffer buffer;
};

// Takes the Job by value, so changes made by the before hook stay in this run and a test can print
// the same Job again.
std::unique_ptr<Printed> print(Job job) {
    set_printer_codes("EPS");
    auto out = std::make_unique<Printed>();
    out->state.STRONAP = job.from;
    out->state.STRONAK = job.to;
    PrinterPager::Hooks hooks;
    // The hooks keep this plain pointer; the Printed lives on the heap, so its address holds when
    // the unique_ptr is moved out.
    Printed* o = out.get();
    hooks.send = [o](const std::string& t) {
        o->jobs.push_back(t);
        return Status{};
    };
    hooks.change_paper = [o, answers = job.answers]() mutable {
        // The count before the increment is the index of the answer: with {true, false} the first
        // question gets true, the second false and a third true again.
        const size_t n = static_cast<size_t>(o->questions++);
        return n < answers.size() ? answers[n] : true;
    };
    PrinterPager pager(out->state, out->buffer, job.settings, {kReset, "\n\r"}, job.split, job.szercal, hooks);
    pager.start(kStart);
    for (int i = 1; i <= job.lines; ++i) {
        // Runs before the text is made and the line is handed over, so new columns or counters
        // already apply to line i itself.
        if (job.before) job.before(out->state, job.vars, i);
        out->status = pager.line(job.vars, job.text(i));
        // A refused line ends the run without the end call, as a report that unwinds would, and
        // leaves the error in status.
        if (!out->status.ok()) return out;
    }
    out->status = pager.end(job.vars);
    return out;
}

// Keeps empty pieces, so text that ends in the separator yields an empty last piece. The separator
// must not be empty, because pos moves on by its length.
std::vector<std::string> split(std::string_view s, std::string_view sep) {
    std::vector<std::string> out;
    size_t pos = 0;
    for (;;) {
        size_t at = s.find(sep, pos);
        if (at == std::string_view::npos) {
            out.emplace_back(s.substr(pos));
            return out;
        }
        out.emplace_back(s.substr(pos, at - pos));
        pos = at + sep.size();
    }
}

void erase_all(std::string& s, std::string_view what) {
    for (size_t at; (at = s.find(what)) != std::string::npos;) s.erase(at, what.size());
}

// Each sheet as a short description: the page-number line, then the runs
// of consecutive labels ("str. 2 L061-L119"; "L001-L050,L001-L010").
std::vector<std::string> sheets(const std::vector<std::string>& jobs) {
    // Joining the jobs first lets split and unsplit printouts be described in the same way.
    std::string all;
    for (const auto& j : jobs) all += j;
    erase_all(all, kReset + "\r");
    erase_all(all, kStart);
    std::vector<std::string> pages = split(all, "\f\r");
    // A closing form feed leaves one empty piece that is no sheet. Only one is dropped, so a
    // printout of nothing but "\f\r" still counts as one blank sheet, "".
    if (!pages.empty() && pages.back().empty()) pages.pop_back();
    std::vector<std::string> out;
    for (const auto& page : pages) {
        std::string d;
        std::string run_first, run_last;
        auto close_run = [&] {
            if (run_first.empty()) return;
            // The comma separates two runs on one sheet; after "str. 2 " the trailing space
            // already does that.
            if (!d.empty() && d.back() != ' ') d += ",";
            d += run_first + "-" + run_last;
            run_first.clear();
        };
        for (std::string l : split(page, "\n\r")) {
            // Trimming takes off the left margin and the padding that right-aligns a page number.
            l = ALLTRIM(l);
            if (l.empty()) continue;
            if (l.rfind("str. ", 0) == 0) {
                close_run();
                d += l + " ";
                continue;
            }
            // A run goes on only with the same letter and the next number: L050 then L001 starts a
            // new run, as does L100 then R001. The test for an open run comes first because
            // substr(1) throws on the still empty run_last.
            const bool follows = !run_first.empty() && l[0] == run_last[0] &&
                                 std::stoi(l.substr(1)) == std::stoi(run_last.substr(1)) + 1;
            if (!follows) {
                close_run();
                run_first = l;
            }
            run_last = l;
        }
        close_run();
        out.push_back(d);
    }
    return out;
}

// With page numbers on, page 1 holds 60 report lines and later pages hold 59 plus the number line,
// hence L061-L119. Without feed, three copies of 50 lines flow on as 150 lines: sheet one takes 50
// + 10, sheet two 40 + 20, sheet three the last 30.
TEST(Pager, PagesRangesAndCopies) {
    struct Case {
        const char* name;
        int lines;
        bool strona;
        int64_t from, to;
        int copies, feed;
        std::vector<std::string> expected;
    } cases[] = {
        {"125 lines at 60 a page", 125, true, 1, 99999, 1, 1, {"L001-L060", "str. 2 L061-L119", "str. 3 L120-L125"}},
        {"without page numbers", 125, false, 1, 99999, 1, 1, {"L001-L060", "L061-L120", "L121-L125"}},
        // A page of a range holds what it holds in the whole printout, its
        // page-number line included, and starts without a form feed.
        {"range 2-2", 125, true, 2, 2, 1, 1, {"str. 2 L061-L119"}},
        {"range 3-3", 125, true, 3, 3, 1, 1, {"str. 3 L120-L125"}},
        {"range 2-3", 125, true, 2, 3, 1, 1, {"str. 2 L061-L119", "str. 3 L120-L125"}},
        {"range past the end: one blank sheet", 125, true, 5, 9, 1, 1, {""}},
        {"three copies with feed",
         125,
         true,
         1,
         99999,
         3,
         1,
         {"L001-L060", "str. 2 L061-L119", "str. 3 L120-L125", "L001-L060", "str. 2 L061-L119", "str. 3 L120-L125",
          "L001-L060", "str. 2 L061-L119", "str. 3 L120-L125"}},
        // Copies of one page, and of a range ending on the last page, are
        // separated as the copies of longer printouts are.
        {"two copies of one page", 30, false, 1, 99999, 2, 1, {"L001-L030", "L001-L030"}},
        {"two copies of the last page", 125, true, 3, 3, 2, 1, {"str. 3 L120-L125", "str. 3 L120-L125"}},
        {"two copies of page 2 of 3", 125, true, 2, 2, 2, 1, {"str. 2 L061-L119", "str. 2 L061-L119"}},
        // Fan-fold paper without feed: the copies follow each other and the
        // page counter runs on.
        {"three copies without feed",
         50,
         false,
         1,
         99999,
         3,
         2,
         {"L001-L050,L001-L010", "L011-L050,L001-L020", "L021-L050"}},
    };
    for (const auto& c : cases) {
        Job job;
        job.lines = c.lines;
        job.vars.STRONA = c.strona;
        job.from = c.from;
        job.to = c.to;
        job.settings.copies = c.copies;
        job.settings.feed = c.feed;
        auto p = print(job);
        ASSERT_TRUE(p->status.ok()) << c.name;
        ASSERT_EQ(p->jobs.size(), 1u) << c.name << ": without page splitting the printout is one job";
        EXPECT_EQ(sheets(p->jobs), c.expected) << c.name;
        const std::string& j = p->jobs[0];
        EXPECT_EQ(j.rfind(kReset + "\r" + kStart, 0), 0u) << c.name;
        // With feed the job ends by ejecting the sheet; without it the paper stays where it is and
        // only the reset follows.
        if (c.feed == 1) EXPECT_EQ(j.substr(j.size() - 2), "\f\r") << c.name;
        else EXPECT_EQ(j.substr(j.size() - 3), kReset + "\r") << c.name;
        EXPECT_TRUE(p->buffer.empty()) << c.name;
    }
}

TEST(Pager, APageNumberLineIsRightAlignedInThePrintedWidth) {
    Job job;
    job.vars.STRONA = true;
    job.lines = 61;
    job.settings.margin = 3;
    auto p = print(job);
    ASSERT_TRUE(p->status.ok());
    const std::string& j = p->jobs[0];
    // The 74 spaces and the 6 characters of "str. 2" make 80 columns; the margin of 3 comes in
    // front and is not counted in them.
    EXPECT_NE(j.find("\f\r   " + std::string(74, ' ') + "str. 2\n\r   L061\n\r"), std::string::npos);
}

TEST(Pager, ALongLineIsKeptInTwoFieldsAndPrintedWhole) {
    Job job;
    job.lines = 1;
    job.settings.copies = 2;
    job.vars.PRAWA = 253;
    std::string line;
    // The running alphabet makes a character lost or repeated at the cut after 190 show up in the
    // comparison.
    for (int i = 0; i < 253; ++i) line += static_cast<char>('a' + i % 26);
    job.text = [&](int) { return line; };
    // The buffer holds the line as 190 + 63 characters until the end call.
    ReportBuffer rb;
    rb.append(line);
    EXPECT_EQ(utf8::length(rb.record(0).LINIA_L), 190u);
    EXPECT_EQ(utf8::length(rb.record(0).LINIA_P), 63u);
    EXPECT_EQ(rb.line(0), line);
    auto p = print(job);
    ASSERT_TRUE(p->status.ok());
    // The start codes appear once, ahead of the first copy; the copies are separated by the form
    // feed alone.
    EXPECT_EQ(p->jobs[0], kReset + "\r" + kStart + line + "\n\r\f\r" + line + "\n\r\f\r");
}

TEST(Pager, TheRightHalfOfAWideReportIsNumberedFromItsOwnFirstPage) {
    Job job;
    job.lines = 200;
    job.vars.STRONA = true;
    job.vars.PRAWA = 130;
    job.text = [](int i) {
        const int row = i <= 100 ? i : i - 100;
        return PADR(label('L', row), 130) + PADR(label('R', row), 47);
    };
    job.before = [&](PrintState& st, ReportVars& v, int i) {
        if (i != 101) return;
        // What the report does between the halves.
        st.CZESC = 2;
        st.BUFORDRUKU += std::string(KOD_EJECT) + st.KODSTARTDRUKU;
        v.LEWA = 131;
        v.PRAWA = 177;
        st.WIERSZ = 60;
    };
    auto p = print(job);
    ASSERT_TRUE(p->status.ok());
    EXPECT_EQ(sheets(p->jobs),
              (std::vector<std::string>{"L001-L060", "str. 2 L061-L100", "R001-R060", "str. 2 R061-R100"}));
    EXPECT_NE(p->jobs[0].find("\f\r" + std::string(41, ' ') + "str. 2\n\rR061"), std::string::npos)
        << "the page number of columns 131-177 is right-aligned within 47 columns";
    // On a 15-inch carriage the halves share one numbering.
    EXPECT_EQ(page_number(PrintState{.WIERSZ = 60, .CZESC = 2}, 60, kPrinter, 15), 2);
    // WIERSZ 60 at 60 lines a page is where a second page begins, so a shared count gives 2. For
    // part 2 on the narrow printer it gives 1, which is why the sheet R001-R060 carries no number.
    EXPECT_EQ(page_number(PrintState{.WIERSZ = 60, .CZESC = 2}, 60, kPrinter, 10), 1);
    EXPECT_EQ(page_number(PrintState{.WIERSZ = 60, .CZESC = 2}, 60, kFile, 10), 2);
}

TEST(Pager, SplitPagesGoOutOneByOneWithThePaperQuestionOnSingleSheets) {
    Job job;
    job.vars.STRONA = true;
    job.split = true;
    auto p = print(job);
    ASSERT_TRUE(p->status.ok());
    ASSERT_EQ(p->jobs.size(), 3u);
    // Three pages raise two questions because the first sheet is taken to be in place already.
    EXPECT_EQ(p->questions, 2);
    EXPECT_EQ(p->jobs[0].rfind(kReset + "\r" + kStart + "L001\n\r", 0), 0u);
    // Later jobs open with the start codes but no reset; that belongs to the first job.
    EXPECT_EQ(p->jobs[1].rfind(kStart + std::string(74, ' ') + "str. 2\n\rL061", 0), 0u);
    for (const auto& j : p->jobs) EXPECT_EQ(j.substr(j.size() - 2), "\f\r");

    job.settings.paper = 2;  // fan-fold paper needs no question
    EXPECT_EQ(print(job)->questions, 0);
}

TEST(Pager, EscAtThePaperQuestionUnwindsTheReport) {
    Job job;
    job.split = true;
    job.settings.copies = 2;
    // Page 2 is allowed and page 3 refused, so two jobs have gone out when the report is
    // abandoned.
    job.answers = {true, false};
    auto p = print(job);
    ASSERT_FALSE(p->status.ok());
    EXPECT_EQ(p->status.error().code, kAbandoned);
    EXPECT_EQ(p->jobs.size(), 2u) << "what was sent stays sent";
    EXPECT_TRUE(p->buffer.empty());
}

TEST(Pager, EscAtThePaperQuestionOfACopyEndsOnlyTheCopies) {
    Job job;
    job.split = true;
    job.settings.copies = 3;
    job.answers = {true, true, false};  // pages 2 and 3, then page 2 of the second copy
    auto p = print(job);
    // Unlike a refusal during the first printout, this one is no error: the report has been
    // printed whole once, and only the remaining copies are dropped.
    ASSERT_TRUE(p->status.ok());
    EXPECT_EQ(p->questions, 3);
    // Pages 1 to 3, the second copy's page 1, and the start codes with the final feed.
    ASSERT_EQ(p->jobs.size(), 5u);
    EXPECT_EQ(p->jobs[3].rfind(kStart + "L001\n\r", 0), 0u);
    EXPECT_EQ(p->jobs[4], kStart + "\f\r");
}

TEST(Pager, FastPrintingReplacesBoxDrawing) {
    EXPECT_EQ(fast_print("┌─┬─┐│├┼┤└┴┘═ Zażółć"), "-----||||---= Zażółć");
    // The mixed corners of the old box set, also at their code page 852 places.
    EXPECT_EQ(fast_print("╞╡╒╘╕╪╤╧"), "========");
    EXPECT_EQ(fast_print(to_utf8("\xC6\xB5\xD5\xD4\xB8\xD8\xD1\xCF")), "========");
    Job job;
    job.lines = 1;
    job.text = [](int) { return std::string("│ a │"); };
    EXPECT_NE(print(job)->jobs[0].find("| a |\n\r"), std::string::npos);
    // Quality 1 turns the replacement off; the run above used the default, which prints box lines
    // as plain characters.
    job.settings.quality = 1;
    EXPECT_NE(print(job)->jobs[0].find("│ a │\n\r"), std::string::npos);
}

TEST(Pager, FileOutputStartsWithTheFirstPageNumber) {
    PrintState st;
    DrukSettings s;
    ReportVars v;
    v.STRONA = true;
    std::string file;
    // The same PrintState is passed for each line, since the position on the page has to carry
    // over from call to call.
    for (int i = 1; i <= 125; ++i) file += file_line(st, s, v, label('L', i));
    const std::string n1 = PADL("str. 1", 80), n2 = PADL("str. 2", 80), n3 = PADL("str. 3", 80);
    EXPECT_EQ(file.rfind(n1 + "\r\nL001\r\nL002\r\n", 0), 0u);
    // Unlike on the printer, page 1 is numbered too, so it holds 59 report lines and page 2 starts
    // at L060 instead of L061.
    EXPECT_NE(file.find("L059\r\n\f" + n2 + "\r\nL060\r\n"), std::string::npos);
    EXPECT_NE(file.find("L118\r\n\f" + n3 + "\r\nL119\r\n"), std::string::npos);
    EXPECT_EQ(file.substr(file.size() - 6), "L125\r\n");
    // The form feed stands before a new page's number, so three pages have two and the file does
    // not end in one.
    EXPECT_EQ(std::count(file.begin(), file.end(), '\f'), 2);

    PrintState plain;
    v.STRONA = false;
    EXPECT_EQ(file_line(plain, s, v, "│x"), "|x\r\n");
}

TEST(Pager, SettingsOutOfRangeTakeTheirDefaults) {
    default_settings_to_store();
    DRUK_2.set(0);
    DRUK_7.set(150);
    // Text where the pitch should be a number falls back to the default just as a number out of
    // range does.
    DRUK_8.set_value(Value("x"));
    DrukSettings s = DrukSettings::from_store();
    EXPECT_EQ(s.lines, 60);
    EXPECT_EQ(s.copies, 1);
    EXPECT_EQ(s.pitch, 1);
}

}  // namespace
}  // namespace tvx::print
