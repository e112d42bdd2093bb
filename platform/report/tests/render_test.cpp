// Renders the reference templates to PDF and reads the PDF back with
// poppler's pdftotext and pdfinfo.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "rejz_sample.h"
#include "report/format.h"
#include "test_support.h"

using namespace tvx;
using namespace tvx::report;
using namespace tvx::report::test;
namespace fs = std::filesystem;

namespace {

std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

fs::path out_dir() {
    fs::path d = fs::path(TVX_BINARY_DIR) / "test-output" / "report";
    fs::create_directories(d);
    return d;
}

fs::path frf(const char* name) { return fs::path(TVX_SOURCE_DIR) / "frf" / name; }

int pdf_pages(const fs::path& pdf) {
    std::string info = run("pdfinfo '" + pdf.string() + "' 2>&1");
    auto at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

// Text of the PDF with runs of blanks squeezed, so layout spacing does not matter.
std::string pdf_text(const fs::path& pdf) {
    std::string raw = run("pdftotext -layout '" + pdf.string() + "' - 2>&1");
    std::string out;
    for (char c : raw) {
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        out += c;
    }
    return out;
}

// A PDF's words where pdftotext puts them, gathered into lines (words whose
// tops lie within a point of each other), in the order the file holds them;
// `bbox` keeps pdftotext's output for the messages.
struct Word {
    double x1, x2, y;
    std::string text;
};
std::vector<std::vector<Word>> pdf_lines(const fs::path& pdf, std::string& bbox) {
    bbox = run("pdftotext -bbox '" + pdf.string() + "' - 2>&1");
    auto number = [&](size_t from, const char* name) {
        const size_t at = bbox.find(name, from) + std::strlen(name);
        return std::stod(bbox.substr(at, bbox.find('"', at) - at));
    };
    std::vector<std::vector<Word>> lines;
    for (size_t at = bbox.find("<word "); at != std::string::npos; at = bbox.find("<word ", at + 1)) {
        const size_t open = bbox.find('>', at) + 1;
        const Word w{number(at, "xMin=\""), number(at, "xMax=\""), number(at, "yMin=\""),
                     bbox.substr(open, bbox.find("</word>", open) - open)};
        if (lines.empty() || std::abs(lines.back().front().y - w.y) > 1) lines.emplace_back();
        lines.back().push_back(w);
    }
    return lines;
}

Report rejz_report(int rows) {
    Report r;
    EXPECT_TRUE(r.load_from_file(frf("rejz.frf")).ok());
    for (const auto& [k, v] : sample::rejz_values()) EXPECT_TRUE(r.add_value(k, v).ok());
    r.add_dataset("pozycje");
    for (int i = 1; i <= rows; ++i)
        for (const auto& [k, v] : sample::rejz_row(i))
            EXPECT_TRUE(r.add_value("pozycje:" + std::to_string(i - 1) + ":" + k, v).ok());
    return r;
}

}  // namespace

TEST(Render, PurchaseRegisterToPdf) {
    Report r = rejz_report(60);
    r.set_title("Rejestr zakupów");
    ASSERT_TRUE(r.prepare().ok());
    const int pages = r.page_count();
    ASSERT_GE(pages, 3);
    const fs::path pdf = out_dir() / "rejz.pdf";
    ASSERT_TRUE(r.save_pdf(pdf).ok());
    EXPECT_EQ(pdf_pages(pdf), pages);

    const std::string text = pdf_text(pdf);
    for (const char* expected :
         {"REJESTR ZAKUPÓW VAT - POZOSTAŁE ZAKUPY", "za miesiąc MARZEC 2024",
          "Żabka Łucja Śliwińska, Gdańsk ul. Długa 5/2", "Zakład Usług Ślusarskich Józef Łęcki",
          "Przedsiębiorstwo Handlowe „Żółw” Sp. z o.o.", "Suma strony do przeniesienia",
          "Przeniesienie z poprzedniej strony", "Razem", "Strona 1 z ", "Struktura sprzedaży: 80 %"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    EXPECT_NE(text.find("Strona " + std::to_string(pages) + " z " + std::to_string(pages)), std::string::npos);

    // The month's total of net amounts, as the last footer prints it.
    Decimal total;
    for (int i = 1; i <= 60; ++i) total += sample::rejz_row(i).get("wartosc_netto").number();
    EXPECT_NE(text.find(format_amount(total, 2)), std::string::npos) << format_amount(total, 2);
    EXPECT_EQ(text_of(r.document().pages.back(), "ogolem_razem"), format_amount(total, 2));
}

TEST(Render, PlainTextPrintout) {
    Report r;
    ASSERT_TRUE(r.load_from_file(frf("drukprosty.frf")).ok());
    std::string body;
    for (int i = 1; i <= 150; ++i) body += "Wiersz " + std::to_string(i) + "   zażółć gęślą jaźń ZAŻÓŁĆ GĘŚLĄ JAŹŃ\n";
    body += std::string(200, '=') + "\n";
    ASSERT_TRUE(r.add_value("Tytul", Value("Wydruk próbny")).ok());
    ASSERT_TRUE(r.add_value("Tresc", Value(body)).ok());
    ASSERT_TRUE(r.prepare().ok());
    const fs::path pdf = out_dir() / "drukprosty.pdf";
    ASSERT_TRUE(r.save_pdf(pdf).ok());
    EXPECT_EQ(pdf_pages(pdf), 3);
    const std::string text = pdf_text(pdf);
    EXPECT_NE(text.find("Wydruk próbny"), std::string::npos);
    EXPECT_NE(text.find("Wiersz 150 zażółć gęślą jaźń ZAŻÓŁĆ GĘŚLĄ JAŹŃ"), std::string::npos);
    EXPECT_NE(text.find(std::string(200, '=')), std::string::npos) << "a wide line is shrunk, not cut";
    EXPECT_NE(text.find("Strona 3 z 3"), std::string::npos);
}

// Texts are drawn as glyphs gathered by font; those that need pango's own
// drawing (right to left, several lines, wrapped, shrunk, cut at the box)
// are drawn apart.  Every kind must still be read back from the PDF.
TEST(Render, EveryKindOfTextIsReadBack) {
    auto t = tpl(R"(<report font="DejaVu Sans" size="8"><page><summary height="60">
        <text x="0" y="0" w="80" h="5">Zażółć gęślą jaźń</text>
        <text x="100" y="0" w="80" h="5" bold="true" align="right">Zażółć gęślą jaźń</text>
        <text x="0" y="6" w="80" h="5">[rtl]</text>
        <text x="0" y="12" w="80" h="10" valign="top">[lines]</text>
        <text x="0" y="24" w="30" h="10" wrap="true">Pierwsze słowo, drugie słowo, trzecie słowo</text>
        <text x="40" y="24" w="20" h="5" fit="shrink">Ściśnięty bardzo długi napis</text>
        <text x="0" y="36" w="12" h="5">Uciętyxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx</text>
        <text x="0" y="42" w="80" h="5" italic="true">[tab]</text>
      </summary></page></report>)");
    DataStore data;
    ASSERT_TRUE(data.add_value("rtl", Value("שלום עולם")).ok());
    ASSERT_TRUE(data.add_value("lines", Value("Wiersz pierwszy\nWiersz drugi")).ok());
    ASSERT_TRUE(data.add_value("tab", Value("Przed\tpo tabulatorze")).ok());
    const fs::path pdf = out_dir() / "rodzaje.pdf";
    ASSERT_TRUE(render_pdf(lay(*t, data), pdf).ok());
    const std::string text = run("pdftotext -raw '" + pdf.string() + "' - 2>&1");
    for (const char* expected : {"Zażółć gęślą jaźń", "Wiersz pierwszy", "Wiersz drugi", "Pierwsze", "trzecie słowo",
                                 "Ściśnięty bardzo długi napis", "Ucięty", "Przed", "po tabulatorze"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    EXPECT_EQ(text.find("Zażółć gęślą jaźń"),
              text.rfind("Zażółć gęślą jaźń") - std::string("Zażółć gęślą jaźń").size() - 1)
        << "both copies, next to each other on one line\n"
        << text;
    for (const char* letter : {"ש", "ל", "ו", "ם", "ע"}) EXPECT_NE(text.find(letter), std::string::npos) << letter;
}

// A text made of characters met before is put together from their glyphs
// and the kerning of each pair instead of being shaped again; it must land
// where pango's own layout puts it.  Each text is printed twice: once as a
// single line (put together) and once wrapped in a box wide enough for one
// line (laid out by pango), and the words' boxes must agree.
TEST(Render, TextsPutTogetherFromGlyphsLandWherePangoPutsThem) {
    const char* texts[] = {"1 234 567,89",        "-0,05",          "2024.03.15",         "FV/123/03/2024",
                           "AVATAR Tomasz Łyżwa", "Żółć 100% LTA.", "WAWA Yyy office fl", "P.P.H.U. „Kowalski” T.Y."};
    std::string xml = R"(<report font="DejaVu Sans Condensed" size="9"><page><summary height="200">)";
    double y = 0;
    for (const char* t : texts) {
        for (const char* wrap : {"false", "true"}) {
            xml += "<text x=\"0\" y=\"" + std::to_string(y) + "\" w=\"150\" h=\"5\" wrap=\"" + wrap + "\">" + t +
                   "</text>";
            y += 6;
        }
    }
    xml += "</summary></page></report>";
    auto t = tpl(xml);
    const fs::path pdf = out_dir() / "sklejone.pdf";
    ASSERT_TRUE(render_pdf(lay(*t, DataStore{}), pdf).ok());
    // Lines come in pairs: the put together one, then pango's.
    std::string bbox;
    const auto lines = pdf_lines(pdf, bbox);
    ASSERT_EQ(lines.size(), 2 * std::size(texts)) << bbox;
    for (size_t i = 0; i < lines.size(); i += 2) {
        ASSERT_EQ(lines[i].size(), lines[i + 1].size()) << texts[i / 2];
        for (size_t k = 0; k < lines[i].size(); ++k) {
            const Word &a = lines[i][k], &b = lines[i + 1][k];
            EXPECT_EQ(a.text, b.text);
            EXPECT_NEAR(a.x1, b.x1, 0.02) << texts[i / 2] << ": " << a.text;
            EXPECT_NEAR(a.x2, b.x2, 0.02) << texts[i / 2] << ": " << a.text;
        }
    }
}

// A text too wide for its box is shrunk until it fits, and no further than
// a small step below; the same text in the same box shrinks alike each time
// (the second row takes what the first made).  Read back from the words'
// boxes pdftotext finds, in points.
TEST(Render, ShrunkTextsFillTheirBoxesAndNoMore) {
    struct Case {
        const char* text;
        double w;  // mm
    };
    const Case cases[] = {
        {"Przedsiębiorstwo Handlowe „Żółw” Sp. z o.o.", 30},
        {"Przedsiębiorstwo Handlowe „Żółw” Sp. z o.o.", 30},
        {"ul. Długa 15, 00-950 Warszawa", 20},
        {"Zakład Usług Ślusarskich Józef Łęcki", 45},
        {"FV/12345/03/2024", 8},
    };
    std::string xml = R"(<report font="DejaVu Sans Condensed" size="8"><page margins="0 0 0 0"><summary height="200">)";
    for (size_t i = 0; i < std::size(cases); ++i)
        xml += "<text x=\"10\" y=\"" + std::to_string(10 * i) + "\" w=\"" + std::to_string(cases[i].w) +
               "\" h=\"5\" fit=\"shrink\">" + cases[i].text + "</text>";
    xml += "</summary></page></report>";
    auto t = tpl(xml);
    const fs::path pdf = out_dir() / "sciesnione.pdf";
    ASSERT_TRUE(render_pdf(lay(*t, DataStore{}), pdf).ok());
    const std::string bbox = run("pdftotext -bbox '" + pdf.string() + "' - 2>&1");
    auto number = [&](size_t from, const char* name) {
        const size_t at = bbox.find(name, from) + std::strlen(name);
        return std::stod(bbox.substr(at, bbox.find('"', at) - at));
    };
    struct Line {
        double left = 1e9, right = -1e9, y = 0;
        std::string text;
    };
    std::vector<Line> lines;
    for (size_t at = bbox.find("<word "); at != std::string::npos; at = bbox.find("<word ", at + 1)) {
        const double y = number(at, "yMin=\"");
        if (lines.empty() || std::abs(lines.back().y - y) > 5) lines.push_back(Line{1e9, -1e9, y, ""});
        Line& l = lines.back();
        l.left = std::min(l.left, number(at, "xMin=\""));
        l.right = std::max(l.right, number(at, "xMax=\""));
        const size_t open = bbox.find('>', at) + 1;
        l.text += (l.text.empty() ? "" : " ") + bbox.substr(open, bbox.find("</word>", open) - open);
    }
    ASSERT_EQ(lines.size(), std::size(cases)) << bbox;
    constexpr double kPt = 72.0 / 25.4;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Line& l = lines[i];
        const double box_left = (10 + 0.5) * kPt, box_right = (10 + cases[i].w - 0.5) * kPt;
        EXPECT_NE(l.text.find(std::string(cases[i].text).substr(0, 5)), std::string::npos) << l.text;
        EXPECT_GE(l.left, box_left - 0.3) << cases[i].text;
        EXPECT_LE(l.right, box_right + 0.3) << cases[i].text;
        EXPECT_GE(l.right - l.left, 0.9 * (box_right - box_left)) << cases[i].text << " shrunk too far";
    }
    EXPECT_DOUBLE_EQ(lines[0].right - lines[0].left, lines[1].right - lines[1].left);
}

// A wrapped text's lines are drawn as their glyphs with the page's other
// texts; each line must land where pango puts it.  The references: the same
// lines as single-line texts of the same alignment and width, and for lines
// that start at the left, the lines split by a line break, which pango draws
// itself.  Word boxes read back in points.
TEST(Render, WrappedLinesLandWherePangoPutsThem) {
    const char* aligns[] = {"left", "center", "right"};
    std::string xml = R"(<report font="DejaVu Sans Condensed" size="9"><page margins="0 0 0 0"><summary height="200">)";
    double y = 0;
    for (const char* align : aligns) {
        const std::string at = "\" x=\"10\" w=\"30\" align=\"" + std::string(align) + "\" valign=\"top\"";
        xml += "<text y=\"" + std::to_string(y) + at + " h=\"10\" wrap=\"true\">Pierwsze słowo, drugie słowo</text>";
        xml += "<text y=\"" + std::to_string(y + 12) + at + " h=\"4\">Pierwsze słowo,</text>";
        xml += "<text y=\"" + std::to_string(y + 24) + at + " h=\"4\">drugie słowo</text>";
        y += 40;
    }
    xml += "<text x=\"10\" y=\"" + std::to_string(y) +
           "\" w=\"30\" h=\"10\" valign=\"top\">[lines]</text></summary></page></report>";
    auto t = tpl(xml);
    DataStore data;
    ASSERT_TRUE(data.add_value("lines", Value("Pierwsze słowo,\ndrugie słowo")).ok());
    const fs::path pdf = out_dir() / "zawiniete.pdf";
    ASSERT_TRUE(render_pdf(lay(*t, data), pdf).ok());
    std::string bbox;
    const auto lines = pdf_lines(pdf, bbox);
    // Per alignment: the wrapped text's two lines, then the two single lines;
    // last the lines pango drew.
    ASSERT_EQ(lines.size(), 4 * std::size(aligns) + 2) << bbox;
    auto same = [](const std::vector<Word>& a, const std::vector<Word>& b, double dy, const std::string& what) {
        ASSERT_EQ(a.size(), b.size()) << what;
        for (size_t k = 0; k < a.size(); ++k) {
            EXPECT_EQ(a[k].text, b[k].text) << what;
            EXPECT_NEAR(a[k].x1, b[k].x1, 0.02) << what << ": " << a[k].text;
            EXPECT_NEAR(a[k].x2, b[k].x2, 0.02) << what << ": " << a[k].text;
            if (dy >= 0) {
                EXPECT_NEAR(a[k].y + dy, b[k].y, 0.02) << what << ": " << a[k].text;
            }
        }
    };
    constexpr double kPt = 72.0 / 25.4;
    for (size_t i = 0; i < std::size(aligns); ++i) {
        const std::vector<Word>* l = &lines[4 * i];
        ASSERT_EQ(l[0].front().text, "Pierwsze") << bbox;
        ASSERT_EQ(l[1].front().text, "drugie") << bbox;
        same(l[0], l[2], -1, std::string(aligns[i]) + ", first line");
        same(l[1], l[3], -1, std::string(aligns[i]) + ", second line");
    }
    const double below = 3 * 40 * kPt;
    same(lines[0], lines[4 * std::size(aligns)], below, "as pango draws the first line");
    same(lines[1], lines[4 * std::size(aligns) + 1], below, "as pango draws the second line");
}

TEST(Render, FailureLeavesNoFile) {
    Report r;
    EXPECT_EQ(r.save_pdf(out_dir() / "nic.pdf").error().code, kErrNotPrepared);
    Document empty;
    EXPECT_FALSE(render_pdf(empty, out_dir() / "nic.pdf").ok());
    auto t = tpl("<report><page><summary height=\"5\"><text w=\"5\" h=\"5\">x</text></summary></page></report>");
    Document doc = lay(*t, DataStore{});
    EXPECT_FALSE(render_pdf(doc, out_dir() / "brak-folderu" / "x.pdf").ok());
    EXPECT_FALSE(fs::exists(out_dir() / "brak-folderu"));
}
