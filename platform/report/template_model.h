// The parsed form of a template (private to the engine; tests may read it).
// report.h documents the XML it is read from.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "report/expr.h"
#include "report/format.h"
#include "report/page.h"

namespace tvx::report {

using ExprPtr = std::unique_ptr<Expression>;

struct Segment {
    std::string literal;  // printed as is, when expr is empty
    ExprPtr expr;
};

struct Borders {
    bool left = false, top = false, right = false, bottom = false;
    bool any() const { return left || top || right || bottom; }
    bool all() const { return left && top && right && bottom; }
};

struct TextObject {
    std::string name;
    double x = 0, y = 0, w = 0, h = 0;
    std::vector<Segment> segments;
    Format format;
    int font = 0;
    Align align = Align::Left;
    VAlign valign = VAlign::Middle;
    bool wrap = false;
    Fit fit = Fit::Clip;
    Borders border;
    double border_width = 0.2;
    double fill = -1;
    ExprPtr visible;
    int part = 0;  // 0: every part
};

struct LineObject {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0, width = 0.2;
    ExprPtr visible;
    int part = 0;
};

struct BoxObject {
    double x = 0, y = 0, w = 0, h = 0, width = 0.2, fill = -1;
    ExprPtr visible;
    int part = 0;
};

struct SetAction {
    std::string var;
    ExprPtr value;
};

struct Band {
    bool present = false;
    double height = 0;
    ExprPtr visible;
    std::vector<BoxObject> boxes;
    std::vector<LineObject> lines;
    std::vector<TextObject> texts;
    std::vector<SetAction> sets;
};

struct Sum {
    std::string name;
    ExprPtr value;
};

struct Group {
    ExprPtr by;
    Band header, footer;
};

struct DataBand {
    std::string dataset;  // relative to the enclosing row for a nested band
    ExprPtr lines_of;     // or: one row per line of this text (field "line")
    Band header;
    bool repeat_header = false;
    Band row;
    Band footer;
    std::unique_ptr<Group> group;
    std::vector<Sum> sums;
    std::vector<DataBand> details;
};

struct PageDesign {
    double width = 210, height = 297;
    double margin_left = 10, margin_top = 10, margin_right = 10, margin_bottom = 10;
    int parts = 1;
    Band report_header, page_header, page_footer, summary;
    std::vector<DataBand> data;
};

struct VariableDef {
    std::string name;
    ExprPtr init;
};

struct Template {
    std::string name;
    std::filesystem::path file;
    std::vector<Font> fonts;
    std::vector<VariableDef> variables;
    std::vector<PageDesign> pages;
    int only_part = 0;  // a template that extends another may print one part only
    bool double_pass = false;
};

}  // namespace tvx::report
