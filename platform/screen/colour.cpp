#include "screen/colour.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace tvx::screen {
namespace {

constexpr std::string_view kNames[8] = {"N", "B", "G", "BG", "R", "RB", "GR", "W"};

// One side of a pair ("GR", "BG", "7", "N+"): colour number 0..7 plus the
// flags found on that side; the flags are pooled for the whole pair.  Read
// without making a text: colours are set many times on the way to the menu.
bool parse_side(std::string_view s, int& colour, bool& plus, bool& star) {
    char letters[3];
    size_t letter_count = 0;
    bool too_many_letters = false;  // no colour name has more than three
    int number = -1;                // the digits' value, kept above 15 once past it
    for (char ch : s) {
        if (ch == '+') plus = true;
        else if (ch == '*') star = true;
        else if (ch == ' ') continue;
        else if (std::isdigit(static_cast<unsigned char>(ch)))
            number = std::min(std::max(number, 0), 100) * 10 + (ch - '0');
        else if (std::isalpha(static_cast<unsigned char>(ch))) {
            if (letter_count < std::size(letters))
                letters[letter_count++] = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            else too_many_letters = true;
        } else return false;
    }
    if (number >= 0) {
        if (letter_count > 0 || too_many_letters || number > 15) return false;
        colour = number;
        return true;
    }
    if (too_many_letters) return false;
    std::string_view name(letters, letter_count);
    if (name.empty() || name == "X") {  // "X" is the blank colour: black
        colour = 0;
        return true;
    }
    // "U" (underline) and "I" (inverse) appear in monochrome specs; they map
    // to the colours a monochrome screen shows.
    if (name == "U") {
        colour = 1;
        return true;
    }
    if (name == "I") {
        colour = 7;
        return true;
    }
    // The run time accepts the letters in either order ("GR" or "RG").
    if (name == "RG") name = "GR";
    else if (name == "GB") name = "BG";
    else if (name == "BR") name = "RB";
    for (int i = 0; i < 8; ++i)
        if (kNames[i] == name) {
            colour = i;
            return true;
        }
    return false;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

void append_pair(std::string& out, Attr a) {
    out += kNames[a.fg() & 7];
    if (a.fg() >= 8) out += '+';
    out += '/';
    out += kNames[a.bg() & 7];
    if (a.bg() >= 8) out += '*';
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

void ColourSpec::apply(std::string_view spec) {
    size_t start = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        const size_t comma = spec.find(',', start);
        const std::string_view e = trim(spec.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (!e.empty())
            if (auto a = parse_pair(e)) parts[i] = *a;
        if (comma == std::string_view::npos) return;
        start = comma + 1;
    }
}

std::string pair_text(Attr a) {
    std::string out;
    append_pair(out, a);
    return out;
}

std::string ColourSpec::text() const {
    std::string out;
    out.reserve(parts.size() * 7);
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += ',';
        append_pair(out, parts[i]);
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
