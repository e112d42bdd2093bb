#include "screen/colour.h"

#include <cctype>
#include <vector>

namespace tvx::screen {
namespace {

constexpr std::string_view kNames[8] = {"N", "B", "G", "BG", "R", "RB", "GR", "W"};

// One side of a pair ("GR", "BG", "7", "N+"): colour number 0..7 plus the
// flags found on that side; the flags are pooled for the whole pair.
bool parse_side(std::string_view s, int& colour, bool& plus, bool& star) {
    std::string letters;
    std::string digits;
    for (char ch : s) {
        if (ch == '+') plus = true;
        else if (ch == '*') star = true;
        else if (ch == ' ') continue;
        else if (std::isdigit(static_cast<unsigned char>(ch))) digits += ch;
        else if (std::isalpha(static_cast<unsigned char>(ch)))
            letters += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        else return false;
    }
    if (!digits.empty()) {
        if (!letters.empty()) return false;
        int n = std::stoi(digits);
        if (n > 15) return false;
        colour = n;
        return true;
    }
    if (letters.empty() || letters == "X") {  // "X" is the blank colour: black
        colour = 0;
        return true;
    }
    // "U" (underline) and "I" (inverse) appear in monochrome specs; they map
    // to the colours a monochrome screen shows.
    if (letters == "U") {
        colour = 1;
        return true;
    }
    if (letters == "I") {
        colour = 7;
        return true;
    }
    // The run time accepts the letters in either order ("GR" or "RG").
    std::string sorted = letters;
    auto norm = [](std::string t) {
        if (t == "RG") return std::string("GR");
        if (t == "GB") return std::string("BG");
        if (t == "BR") return std::string("RB");
        return t;
    };
    sorted = norm(sorted);
    for (int i = 0; i < 8; ++i)
        if (kNames[i] == sorted) {
            colour = i;
            return true;
        }
    return false;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (;;) {
        size_t p = s.find(sep, start);
        if (p == std::string_view::npos) {
            out.push_back(s.substr(start));
            return out;
        }
        out.push_back(s.substr(start, p - start));
        start = p + 1;
    }
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<Attr> parse_pair(std::string_view pair) {
    pair = trim(pair);
    size_t slash = pair.find('/');
    std::string_view fg_text = slash == std::string_view::npos ? pair : pair.substr(0, slash);
    std::string_view bg_text = slash == std::string_view::npos ? std::string_view{} : pair.substr(slash + 1);
    int fg = 7, bg = 0;
    bool plus = false, star = false;
    if (!parse_side(fg_text, fg, plus, star)) return std::nullopt;
    if (!parse_side(bg_text, bg, plus, star)) return std::nullopt;
    if (fg < 8 && plus) fg += 8;
    if (bg < 8 && star) bg += 8;
    return Attr(fg, bg);
}

std::string pair_text(Attr a) {
    std::string out(kNames[a.fg() & 7]);
    if (a.fg() >= 8) out += '+';
    out += '/';
    out += kNames[a.bg() & 7];
    if (a.bg() >= 8) out += '*';
    return out;
}

void ColourSpec::apply(std::string_view spec) {
    auto entries = split(spec, ',');
    for (size_t i = 0; i < entries.size() && i < parts.size(); ++i) {
        std::string_view e = trim(entries[i]);
        if (e.empty()) continue;
        if (auto a = parse_pair(e)) parts[i] = *a;
    }
}

std::string ColourSpec::text() const {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += ',';
        out += pair_text(parts[i]);
    }
    return out;
}

ColourSpec default_colours() {
    ColourSpec c;
    c.apply("W/N,N/W,N/N,N/N,N/W");
    return c;
}

const Palette& standard_palette() {
    static const Palette p = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
                              0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
    return p;
}

}  // namespace tvx::screen
