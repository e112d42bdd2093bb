/*
 * Turns text, amounts and boxes into what the 80-column screen can show. Texts meet the width in
 * one of two ways: box_lines and text_lines wrap them over several rows, while fit_row and
 * shorten_paths squeeze them into one by putting "…" in place of what they drop. Centred texts
 * pass through fit_row on their way to the screen, and hint_line is built on CENTER. The drawing
 * routines write to the current screen object, so one must exist before they are called. Widths
 * are counted in characters, not UTF-8 bytes, since Polish letters take more than one byte.
 */
#include "shell/drawing.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "base/codec.h"
#include "base/helpers.h"
#include "base/xbase.h"
#include "screen/screen.h"
#include "screen/keys.h"
#include "shell/colours.h"
#include "shell/letters.h"
#include "shell/messages.h"
#include "shell/screen_guards.h"

namespace tvx::shell {

namespace {

// A line too long for the box, in pieces that fit: broken at the last blank
// that fits, so that words stay whole, and cut only where a word is wider
// than the box.
void wrap_line(std::string line, size_t width, std::vector<std::string>& out) {
    // Each turn must take something off the line, so `width` has to be at least 1. With width 4,
    // "ab cd ef" has "d" just past the edge, so it breaks at the blank at 2 and gives "ab", "cd",
    // "ef".
    while (utf8::length(line) > width) {
        size_t cut = width;
        // A blank just past the edge means the first `width` characters already end on a whole
        // word.
        if (utf8::substr(line, width, 1) != " ") {
            const std::string head = utf8::substr(line, 0, width);
            const size_t blank = head.rfind(' ');
            // `rfind` gives a byte position, turned here into a count of characters. A blank at
            // position 0 is passed over, as breaking there would give an empty piece.
            if (blank != std::string::npos && blank > 0) cut = utf8::length(std::string_view(head).substr(0, blank));
        }
        out.push_back(utf8::substr(line, 0, cut));
        line = utf8::substr(line, cut);
        // Only the one blank at the break is dropped; further blanks stay as the next piece's
        // indent.
        if (!line.empty() && line.front() == ' ') line.erase(0, 1);
    }
    out.push_back(std::move(line));
}

// The text's lines, split at `end`, each wrapped to `width`; a "\r" before a
// "\n" is dropped.
std::vector<std::string> wrapped_lines(std::string_view text, char end, int width) {
    std::vector<std::string> out;
    size_t start = 0;
    // Empty lines are kept: an empty text gives one empty line, and a text ending in the separator
    // gives an empty last one.
    for (;;) {
        const size_t at = text.find(end, start);
        std::string_view line = text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
        if (end == '\n' && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        wrap_line(std::string(line), static_cast<size_t>(width), out);
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return out;
}

}  // namespace

std::vector<std::string> box_lines(std::string_view text, int width) { return wrapped_lines(text, ';', width); }

std::vector<std::string> text_lines(std::string_view text, int width) { return wrapped_lines(text, '\n', width); }

using screen::current;

namespace {

// One element per character, so that the code below can index and cut without splitting a UTF-8
// sequence.
std::u32string decoded(std::string_view s) {
    std::u32string out;
    for (size_t pos = 0; pos < s.size();) out.push_back(utf8::next(s, pos));
    return out;
}

std::string encoded(std::u32string_view s) {
    std::string out;
    for (char32_t c : s) utf8::append(out, c);
    return out;
}

bool digit(char32_t c) { return c >= U'0' && c <= U'9'; }

constexpr char32_t kEllipsis = U'…';
// A path keeps at least so many characters after its "…".
constexpr size_t kPathTail = 8;

// The longest run of non-blanks that holds a folder separator: [start, end).
std::pair<size_t, size_t> longest_path(std::u32string_view t) {
    // {0, 0} stands for "no path". A blank ends a run, so a path with a blank in its folder name
    // counts as two; of equally long runs the first wins.
    std::pair<size_t, size_t> best{0, 0};
    for (size_t i = 0; i < t.size();) {
        if (t[i] == U' ') {
            ++i;
            continue;
        }
        size_t j = i;
        bool path = false;
        for (; j < t.size() && t[j] != U' '; ++j) path = path || t[j] == U'/' || t[j] == U'\\';
        if (path && j - i > best.second - best.first) best = {i, j};
        i = j;
    }
    return best;
}

// The paths first, the longest each time, down to their ends.
void shorten_paths_of(std::u32string& t, size_t room) {
    while (t.size() > room) {
        const auto [start, end] = longest_path(t);
        const size_t length = end - start;
        // Keeps just enough of the path's end to reach `room`, the extra 1 paying for the "…". For
        // a text of 90 in a room of 80, a path of 30 keeps 30 - 10 - 1 = 19 characters, which with
        // the "…" makes 20.
        const size_t keep = std::max(kPathTail, length > t.size() - room + 1 ? length - (t.size() - room) - 1 : 0);
        // Stops when the replacement would be no shorter. This also ends the loop when no path is
        // left (length 0), or when the longest is down to "…" and its 8 characters.
        if (keep + 1 >= length) break;
        t = t.substr(0, start) + kEllipsis + t.substr(end - keep);
    }
}

}  // namespace

std::string shorten_paths(std::string_view text, int width) {
    if (width <= 0 || utf8::length(text) <= static_cast<size_t>(width)) return std::string(text);
    std::u32string t = decoded(text);
    shorten_paths_of(t, static_cast<size_t>(width));
    return encoded(t);
}

std::string fit_row(std::string_view text, int width) {
    if (width <= 0 || utf8::length(text) <= static_cast<size_t>(width)) return std::string(text);
    const size_t room = static_cast<size_t>(width);
    std::u32string t = decoded(text);
    shorten_paths_of(t, room);
    if (t.size() <= room) return encoded(t);
    // Then a stretch without figures, as near the middle as there is one,
    // with a character of the text kept at either end.
    const size_t cut = t.size() - (room - 1);
    // Running count of digits: equal counts at both ends of a stretch mean that it holds no digit,
    // which saves scanning each candidate.
    std::vector<size_t> digits_before(t.size() + 1, 0);
    for (size_t i = 0; i < t.size(); ++i) digits_before[i + 1] = digits_before[i] + (digit(t[i]) ? 1 : 0);
    std::optional<size_t> best;
    const auto distance = [&](size_t s) {
        const long long middle = static_cast<long long>(t.size()) / 2, at = static_cast<long long>(s + cut / 2);
        return middle > at ? middle - at : at - middle;
    };
    for (size_t s = 1; s + cut < t.size(); ++s)
        if (digits_before[s + cut] == digits_before[s] && (!best || distance(s) < distance(*best))) best = s;
    // With no digit-free stretch the cut is centred, even through a figure: 100 characters losing
    // 21 are cut from 39 to 60.
    size_t from = best.value_or((t.size() - cut) / 2), to = from + cut;
    return encoded(t.substr(0, from) + kEllipsis + t.substr(to));
}

void CENTER(int row, std::string_view text) { detail::center_as_shown(row, polish_letters(text)); }

void detail::center_as_shown(int row, std::string_view shown) {
    // Fitting first keeps the column from going negative; an odd remainder leaves the extra blank
    // on the right.
    const std::string fitted = fit_row(shown, screen::kCols);
    int col = (screen::kCols - static_cast<int>(utf8::length(fitted))) / 2;
    current().say(row, col, fitted);
}

void hint_line(std::string_view text) {
    ScopedColour old(COLINF());
    current().clear(24, 0, 24, screen::kCols - 1);
    CENTER(24, text);
}

void CLS(int top, int left, int bottom, int right, std::string_view ch) {
    auto& s = current();
    size_t pos = 0;
    char32_t fill = ch.empty() ? U' ' : utf8::next(ch, pos);
    const int height = bottom - top + 1, width = right - left + 1;
    if (height <= 0 || width <= 0) return;
    // The box opens from the centre line along the longer side, one row
    // (or column) on each side per frame.
    const bool wide = width >= height;
    const int mid = wide ? (top + bottom) / 2 : (left + right) / 2;
    // Enough frames to reach both edges, also for an even side: rows 10 to 13 have their middle at
    // 11 and take 3 frames (11, 10-12, 10-13), `max` and `min` holding them inside the box.
    const int steps = (wide ? height : width) / 2 + 1;
    for (int i = 0; i < steps; ++i) {
        if (wide) s.fill(std::max(top, mid - i), left, std::min(bottom, mid + i), right, fill, s.standard());
        else s.fill(top, std::max(left, mid - i), bottom, std::min(right, mid + i), fill, s.standard());
        s.flush();  // each frame is shown: the terminal's own pace is the animation's delay
    }
    s.fill(top, left, bottom, right, fill, s.standard());
}

void PAUSE(double seconds) {
    auto& s = current();
    // Keys pressed earlier would otherwise end the pause at once.
    s.clear_typeahead();
    s.inkey(seconds <= 0 ? screen::kWaitForever : static_cast<int>(seconds * 1000));
}

std::string PROGRESSBAR(const Decimal& value, const Decimal& maximum, int width, std::string_view characters) {
    size_t pos = 0;
    std::string empty_ch = "░", full_ch = "▓";
    if (!characters.empty()) {
        char32_t a = utf8::next(characters, pos);
        empty_ch = utf8::encode(a);
        // A single character given serves for both parts of the bar.
        full_ch = pos < characters.size() ? utf8::encode(utf8::next(characters, pos)) : empty_ch;
    }
    width = std::max(width, 0);
    int filled = 0;
    if (maximum.sign() > 0 && value.sign() > 0) {
        // Multiplied before dividing, then rounded: 3 of 8 at width 10 is 30 / 8 = 3.75, so 4
        // places. Rounding can fill the bar early: 96 of 100 gives 9.6, so 10.
        if (value >= maximum) filled = width;
        else filled = static_cast<int>((Decimal(width) * value / maximum).round(0).to_int());
    }
    filled = std::clamp(filled, 0, width);
    std::string out;
    for (int i = 0; i < filled; ++i) out += full_ch;
    for (int i = filled; i < width; ++i) out += empty_ch;
    return out;
}

std::string screen_amount(const Decimal& value, int width, int decimals) {
    return shown_amount(value, width, decimals);
}

bool VALIDTAKNIE(std::string_view value, int row, int col) {
    auto& s = current();
    std::string v(value.substr(0, 1));
    if (v != "T" && v != "N") return false;
    screen::Attr bright(screen::kWhite, s.standard().bg());
    // The letter itself stands at `col`, so the rest completes it to "Tak" or "Nie". Lower-case
    // letters and an empty value were refused above.
    s.write(row, col + 1, v == "T" ? "ak" : "ie", bright);
    return true;
}

bool fits_number_field(const Decimal& value, int width, int decimals) {
    // Measured on the rounded text, sign and point included: at width 8 with 2 decimals -9999.99
    // fits, while 99999.999 becomes 100000.00 and does not.
    if (static_cast<int>(value.round(decimals).to_string(decimals).size()) <= width) return true;
    // The point and the decimals take their places from the width: 8 with 2 decimals leaves 5
    // digits, so the message names 99999.99.
    const int digits = width - (decimals > 0 ? decimals + 1 : 0);
    std::string largest(static_cast<size_t>(std::max(digits, 1)), '9');
    if (decimals > 0) largest += "." + std::string(static_cast<size_t>(decimals), '9');
    KOM(3, 0, " Wartość nie mieści się w polu - najwyżej " + largest + " ");
    return false;
}

void PRINTTEXTEX(int row, int col, std::string_view text) {
    auto& s = current();
    const std::string old = s.colours().text();
    int c = col;
    size_t i = 0;
    std::string segment;
    auto flush = [&] {
        s.say(row, c, segment);
        // Moves on by characters shown, so colour marks take up no columns: in "ab{W}cd" the "cd"
        // starts at `col` + 2.
        c += static_cast<int>(utf8::length(segment));
        segment.clear();
    };
    while (i < text.size()) {
        if (text[i] == '{') {
            size_t close = text.find('}', i);
            if (close != std::string_view::npos) {
                // What was gathered so far must be written before the colour changes, or it would
                // appear in the new one. A "{" with no "}" after it is written as ordinary text.
                flush();
                s.set_colour(text.substr(i + 1, close - i - 1));
                i = close + 1;
                continue;
            }
        }
        segment += text[i++];
    }
    flush();
    s.set_colour(old);
}

}  // namespace tvx::shell
