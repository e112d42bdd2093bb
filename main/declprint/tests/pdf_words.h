// The words of a PDF with their places, as pdftotext -bbox (poppler-utils)
// finds them: the tests read a printed form back box by box.
#pragma once

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace tvx::declprint::testing {

// The words pdftotext -bbox finds on a PDF's pages: text and centre in mm.
struct Word {
    int page;
    double x, y;
    std::string text;
};
inline std::vector<Word> pdf_words(const std::filesystem::path& pdf) {
    std::vector<Word> out;
    FILE* p = popen(("pdftotext -bbox " + pdf.string() + " - 2>/dev/null").c_str(), "r");
    if (p == nullptr) return out;
    std::string html;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) html.append(buf, n);
    pclose(p);
    const std::regex word(
        R"re(<page |<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    int page = 0;
    const double mm = 25.4 / 72;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        if (!m[1].matched) {
            ++page;
            continue;
        }
        out.push_back(
            {page, (std::stod(m[1]) + std::stod(m[3])) / 2 * mm, (std::stod(m[2]) + std::stod(m[4])) / 2 * mm, m[5]});
    }
    return out;
}

// The text of the words whose centres lie in a box (mm from the page's
// corner) of a page, joined by blanks.
inline std::string words_in(const std::vector<Word>& words, int page, double x, double y, double w, double h) {
    std::string out;
    for (const Word& word : words)
        if (word.page == page && word.x >= x && word.x <= x + w && word.y >= y && word.y <= y + h)
            out += (out.empty() ? "" : " ") + word.text;
    return out;
}

// Where a form's report-header object named `name` lies on the page (mm,
// the template's margins of 15 added); all 0 when the form has none.
struct Place {
    double x = 0, y = 0, w = 0, h = 0;
};
inline Place place_in_form(const std::string& frf_text, const std::string& name, double margin = 15) {
    std::smatch tag;
    if (!std::regex_search(frf_text, tag, std::regex("<text [^>]*name=\"" + name + "\"[^>]*>"))) return {};
    const std::string t = tag.str();
    auto attribute = [&](const char* a) {
        std::smatch m;
        return std::regex_search(t, m, std::regex(std::string(" ") + a + "=\"([0-9.]+)\"")) ? std::stod(m[1]) : 0.0;
    };
    return {attribute("x") + margin, attribute("y") + margin, attribute("w"), attribute("h")};
}

}  // namespace tvx::declprint::testing
