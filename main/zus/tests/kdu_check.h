// A structural check of a 1.3 document, which has no DTD here: the three
// declaration lines, every tag closed in order, and each block's field
// lines as many and as wide as its layout says.  Empty when it is sound.
#pragma once

#include <string>
#include <vector>

#include "base/codec.h"
#include "zus/blocks.h"

namespace tvx::zus::testing {

inline std::vector<std::string> kdu_problems(const std::string& bytes) {
    std::vector<std::string> problems;
    // The last line must end without a break. The split below would turn such a break into one
    // more, empty line.
    if (bytes.size() >= 2 && bytes.substr(bytes.size() - 2) == "\r\n") problems.push_back("a line break at the end");
    std::vector<std::string> lines;
    for (size_t pos = 0;;) {
        const size_t end = bytes.find("\r\n", pos);
        // Lines are decoded to UTF-8 so that widths can be counted in characters; the rest after
        // the last break is taken whole.
        lines.push_back(
            to_utf8(bytes.substr(pos, end == std::string::npos ? std::string::npos : end - pos), CodePage::Iso88592));
        if (end == std::string::npos) break;
        pos = end + 2;
    }
    // Later checks rely on the three declaration lines, so a wrong start ends the check at once.
    // Only the first of them is compared.
    if (lines.size() < 3 || lines[0] != "<!DOCTYPE KEDU PUBLIC '-//ZUS//DTD KEDU 1.3//PL'[") {
        problems.push_back("no DOCTYPE");
        return problems;
    }
    std::vector<std::string> open;
    const auto names = block_names();
    // Starts after the declarations. Messages count lines from 1, hence i + 1.
    for (size_t i = 3; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        // A line with a blank in it is taken as a value, even when it begins and ends with angle
        // brackets.
        const bool tag = l.size() > 2 && l.front() == '<' && l.back() == '>' && l.find(' ') == std::string::npos;
        if (!tag) {
            // Header and footer blanks of the envelope.
            if (open.empty() || (open.back() != "naglowek.KEDU" && open.back() != "naglowek.DP"))
                problems.push_back("line " + std::to_string(i + 1) + " outside a block: \"" + l + "\"");
            continue;
        }
        if (l[1] == '/') {
            const std::string name = l.substr(2, l.size() - 3);
            if (open.empty() || open.back() != name) problems.push_back("line " + std::to_string(i + 1) + ": " + l);
            else open.pop_back();
            continue;
        }
        const std::string name = l.substr(1, l.size() - 2);
        // Names without a layout are envelope elements: they go on the stack and wait for their
        // closing tag, while a block is checked whole right here.
        const auto widths = block_line_widths(name);
        if (!widths) {
            open.push_back(name);
            continue;
        }
        size_t j = i + 1;
        for (int w : *widths) {
            if (j >= lines.size()) break;
            // A negative width means that the field's length is not checked.
            if (w >= 0 && static_cast<int>(utf8::length(lines[j])) != w)
                problems.push_back(name + " line " + std::to_string(j - i) + " has " +
                                   std::to_string(utf8::length(lines[j])) + " characters, not " + std::to_string(w));
            ++j;
        }
        // The closing tag must follow the last field directly. With three fields and the opening
        // tag at 10 it is expected at 14, so a missing or surplus field shows up here.
        if (j >= lines.size() || lines[j] != "</" + name + ">")
            problems.push_back(name + " does not close after its " + std::to_string(widths->size()) + " fields");
        // Resumes after the line where the closing tag was expected, so the block's fields are not
        // examined again as envelope lines.
        i = j;
    }
    // Names just the innermost element left open.
    if (!open.empty()) problems.push_back("unclosed " + open.back());
    return problems;
}

}  // namespace tvx::zus::testing
