// Colours as the xBase run time knows them: an attribute per cell (16
// foreground and 16 background colours, the CGA order), colour specs such as
// "GR+/N" or "W/B,N/W,,,W+/B", and the 16-colour palette.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tvx::screen {

// Colour numbers in CGA order: N B G BG R RB GR W, +8 for the bright ones.
enum Colour : uint8_t {
    kBlack = 0,
    kBlue = 1,
    kGreen = 2,
    kCyan = 3,
    kRed = 4,
    kMagenta = 5,
    kBrown = 6,
    kLightGrey = 7,
    kDarkGrey = 8,
    kBrightBlue = 9,
    kBrightGreen = 10,
    kBrightCyan = 11,
    kBrightRed = 12,
    kBrightMagenta = 13,
    kYellow = 14,
    kWhite = 15,
};

// One cell's colour: low nibble foreground, high nibble background.  A
// background of 8..15 comes from "*": blinking in a terminal, a bright
// background in the window.
struct Attr {
    uint8_t value = 0x07;

    constexpr Attr() = default;
    constexpr explicit Attr(uint8_t v) : value(v) {}
    constexpr Attr(int fg, int bg) : value(static_cast<uint8_t>((bg & 15) << 4 | (fg & 15))) {}
    constexpr int fg() const { return value & 15; }
    constexpr int bg() const { return value >> 4; }
    constexpr bool blink() const { return (value & 0x80) != 0; }
    friend constexpr bool operator==(Attr, Attr) = default;
};

// Parses one "fg/bg" pair ("GR+/N", "N/W*", "W+", "", "7/1"); nothing for bad text.
std::optional<Attr> parse_pair(std::string_view pair);
// The pair text of an attribute, canonical form ("GR+/N", "G*/RB+" -> "G/RB+*"
// is written as the run time would: "+" after the foreground, "*" after the background).
std::string pair_text(Attr a);

// A colour setting of five entries: standard, enhanced, border, background,
// unselected.
struct ColourSpec {
    enum Part { Standard = 0, Enhanced = 1, Border = 2, Background = 3, Unselected = 4 };
    std::array<Attr, 5> parts{Attr(0x07), Attr(0x70), Attr(0x00), Attr(0x00), Attr(0x70)};

    Attr standard() const { return parts[Standard]; }
    Attr enhanced() const { return parts[Enhanced]; }
    Attr border() const { return parts[Border]; }
    Attr background() const { return parts[Background]; }
    Attr unselected() const { return parts[Unselected]; }

    // Applies a spec text over this one: empty entries keep their part, so
    // "W/B,N/W,,,W+/B" leaves border and background as they were.  A bad
    // entry is ignored as the run time ignores it.
    void apply(std::string_view spec);
    std::string text() const;
};

// The default setting of the run time: "W/N,N/W,N/N,N/N,N/W".
ColourSpec default_colours();

// The 16 palette entries as 0xRRGGBB, in CGA order.
using Palette = std::array<uint32_t, 16>;
// The standard CGA colours the program sets at start-up.
const Palette& standard_palette();

}  // namespace tvx::screen
