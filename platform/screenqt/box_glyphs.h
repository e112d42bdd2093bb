// Line and block characters drawn as shapes instead of font glyphs, so that
// frames join without gaps at every cell size.
#pragma once

#include <QColor>
#include <QPainter>
#include <QRect>

namespace tvx::screenqt {

// Draws `ch` over the cell (its background already painted) and returns
// true, or returns false for a character the font draws.
bool draw_box_glyph(QPainter& painter, const QRect& cell, char32_t ch, const QColor& fg, const QColor& bg);

}  // namespace tvx::screenqt
