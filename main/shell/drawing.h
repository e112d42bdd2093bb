// Small drawing helpers of the program's screens.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/decimal.h"
#include "shell/say.h"

namespace tvx::shell {

// Writes a program text at column (80 - length) / 2 in the current colour,
// its letters as the letter settings say (shell/say.h); a text longer than
// the row is fitted to it first (fit_row).
void CENTER(int row, std::string_view text);
// The same for a line of the program's words and data, in its pieces as
// `line` takes them (a caption before a name): only the `Words` are shown
// as the letter settings say, the data as stored.
namespace detail {
void center_as_shown(int row, std::string_view shown);
}
template <typename First, typename Second, typename... Rest>
void CENTER(int row, const First& first, const Second& second, const Rest&... rest) {
    detail::center_as_shown(row, line(first, second, rest...));
}
// The hint of a field on row 24: the row cleared and the text (its Polish
// letters as the settings say) centred in the information colour.
void hint_line(std::string_view text);
// A message in at most `width` characters, so that a row shows it whole:
// a longer one loses first the middle of its file paths (each keeps its
// end, the file's name, after "…"), then a stretch of text without
// figures; a figure is never cut, and the text is cut through one only
// when nothing else is left.
std::string fit_row(std::string_view text, int width);
// Its first step alone: the text with its paths shortened so (each to its
// file's name at the least) until it fits `width`, or wider when they do
// not make room enough.
std::string shorten_paths(std::string_view text, int width);
// The text's lines (";" splits them), each in pieces of at most `width`
// characters: broken at the last blank that fits, so that words stay
// whole, and cut only where a word is wider than that.
std::vector<std::string> box_lines(std::string_view text, int width);
// The same for a text of lines ended by "\n" (a "\r" before it dropped),
// as the text windows show it: no line is cut at the window's edge.
std::vector<std::string> text_lines(std::string_view text, int width);
// Clears a window with an opening animation: a box filled with the
// character grows from the centre line outwards.
void CLS(int top, int left, int bottom, int right, std::string_view ch = " ");
// Clears the typeahead and waits the seconds or for a key (0: for a key).
void PAUSE(double seconds);
// A bar of `width` characters: round(width / maximum * value) times the
// second character, the first one for the rest.  A maximum of 0 (or less)
// gives an empty bar and a value over the maximum a full one.
std::string PROGRESSBAR(const Decimal& value, const Decimal& maximum, int width = 10,
                        std::string_view characters = "░▓");
// Entry validation of a "T"/"N" field: writes "ak" or "ie" after the letter
// in bright white; false for another letter.
bool VALIDTAKNIE(std::string_view value, int row, int col);
// Entry validation of a number whose picture is wider than the N(width,
// decimals) field it fills: false, after a message naming the largest
// value the field holds, when the number would not fit.
bool fits_number_field(const Decimal& value, int width, int decimals);
// An amount as the screens show it where no picture of its own is given:
// digits grouped in threes with a blank, a comma before the decimals,
// right-aligned in `width` as "@E 999 999 999.99" writes it; closed up (no
// blanks between groups) when only so it fits, else returned whole.
std::string screen_amount(const Decimal& value, int width, int decimals = 2);
// Writes a text in which "{colour spec}" switches the colour for what
// follows; the previous colour is back at the end.
void PRINTTEXTEX(int row, int col, std::string_view text);

}  // namespace tvx::shell
