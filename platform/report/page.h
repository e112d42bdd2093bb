// The laid-out document: pages of positioned text runs, lines and boxes in
// millimetres from the page's top-left corner.  Layout produces it, the PDF
// renderer draws it, and tests read it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tvx::report {

struct Font {
    std::string family = "DejaVu Sans";
    double size = 8;  // points
    bool bold = false;
    bool italic = false;
    friend bool operator==(const Font&, const Font&) = default;
};

enum class Align { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };
// How text that is wider than its box is drawn: cut at the box, or shrunk.
enum class Fit { Clip, Shrink };

struct TextRun {
    double x = 0, y = 0, w = 0, h = 0;
    std::string text;
    std::string object;  // the template object's name ("" when unnamed)
    int font = 0;        // index into Document::fonts
    Align align = Align::Left;
    VAlign valign = VAlign::Middle;
    bool wrap = false;
    Fit fit = Fit::Clip;
};

struct LineRun {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double width = 0.2;  // mm
};

struct BoxRun {
    double x = 0, y = 0, w = 0, h = 0;
    double width = 0.2;  // border width in mm, 0 for none
    double fill = -1;    // grey level 0 (black) .. 1 (white), negative for none
};

struct Page {
    double width = 210, height = 297;  // mm
    int number = 1;                    // page number as printed (PAGE)
    int part = 1;                      // part of a wide printout (1 when not split)
    std::vector<BoxRun> boxes;
    std::vector<LineRun> lines;
    std::vector<TextRun> texts;

    // Runs of one template object on this page, top to bottom.
    std::vector<const TextRun*> runs_of(std::string_view object) const;
    // The first run whose text equals `text`, or nullptr.
    const TextRun* find_text(std::string_view text) const;
};

struct Document {
    std::vector<Font> fonts;
    std::vector<Page> pages;
    std::string title;
};

}  // namespace tvx::report
