#include "screenqt/box_glyphs.h"

#include <algorithm>

namespace tvx::screenqt {
namespace {

// The arms of a line character: 0 none, 1 single, 2 double.
struct Arms {
    int up, down, left, right;
};

// U+2500 to U+256C: the single and double lines of the PC code pages.
bool arms_of(char32_t ch, Arms& a) {
    switch (ch) {
        case U'─': a = {0, 0, 1, 1}; return true;
        case U'│': a = {1, 1, 0, 0}; return true;
        case U'┌': a = {0, 1, 0, 1}; return true;
        case U'┐': a = {0, 1, 1, 0}; return true;
        case U'└': a = {1, 0, 0, 1}; return true;
        case U'┘': a = {1, 0, 1, 0}; return true;
        case U'├': a = {1, 1, 0, 1}; return true;
        case U'┤': a = {1, 1, 1, 0}; return true;
        case U'┬': a = {0, 1, 1, 1}; return true;
        case U'┴': a = {1, 0, 1, 1}; return true;
        case U'┼': a = {1, 1, 1, 1}; return true;
        case U'═': a = {0, 0, 2, 2}; return true;
        case U'║': a = {2, 2, 0, 0}; return true;
        case U'╒': a = {0, 1, 0, 2}; return true;
        case U'╓': a = {0, 2, 0, 1}; return true;
        case U'╔': a = {0, 2, 0, 2}; return true;
        case U'╕': a = {0, 1, 2, 0}; return true;
        case U'╖': a = {0, 2, 1, 0}; return true;
        case U'╗': a = {0, 2, 2, 0}; return true;
        case U'╘': a = {1, 0, 0, 2}; return true;
        case U'╙': a = {2, 0, 0, 1}; return true;
        case U'╚': a = {2, 0, 0, 2}; return true;
        case U'╛': a = {1, 0, 2, 0}; return true;
        case U'╜': a = {2, 0, 1, 0}; return true;
        case U'╝': a = {2, 0, 2, 0}; return true;
        case U'╞': a = {1, 1, 0, 2}; return true;
        case U'╟': a = {2, 2, 0, 1}; return true;
        case U'╠': a = {2, 2, 0, 2}; return true;
        case U'╡': a = {1, 1, 2, 0}; return true;
        case U'╢': a = {2, 2, 1, 0}; return true;
        case U'╣': a = {2, 2, 2, 0}; return true;
        case U'╤': a = {0, 1, 2, 2}; return true;
        case U'╥': a = {0, 2, 1, 1}; return true;
        case U'╦': a = {0, 2, 2, 2}; return true;
        case U'╧': a = {1, 0, 2, 2}; return true;
        case U'╨': a = {2, 0, 1, 1}; return true;
        case U'╩': a = {2, 0, 2, 2}; return true;
        case U'╪': a = {1, 1, 2, 2}; return true;
        case U'╫': a = {2, 2, 1, 1}; return true;
        case U'╬': a = {2, 2, 2, 2}; return true;
        default: return false;
    }
}

// Where a line running towards the centre stops.  `facing` is the arm on the
// side the line faces, `opposite` the arm on the other side; `d` the half gap
// of a double line.  A result is an offset from the centre stroke.
int double_stop(int facing, int opposite, int d) {
    if (facing == 2) return d;      // stops at the near stroke of a double line
    if (facing == 1) return 0;      // meets a single line at the centre
    return opposite == 2 ? -d : 0;  // turns a double corner on the outside
}

int single_stop(int side_a, int side_b, int d) {
    if (side_a == 2 && side_b == 2) return d;   // stops at a double line passing through
    if (side_a == 2 || side_b == 2) return -d;  // reaches the far stroke of a double corner
    return 0;
}

class Lines {
public:
    Lines(QPainter& p, const QRect& cell, const QColor& fg) : m_p(p), m_cell(cell), m_fg(fg) {
        m_t = std::max(1, (cell.height() + 9) / 20);
        m_d = std::max(m_t + 1, cell.width() / 5);
        m_cx = cell.left() + (cell.width() - m_t) / 2;
        m_cy = cell.top() + (cell.height() - m_t) / 2;
    }

    void draw(const Arms& a) {
        // Right and left arms.
        if (a.right == 1) hline(m_cx + single_stop(a.up, a.down, m_d), m_cell.right(), m_cy, false);
        if (a.right == 2) {
            hline(m_cx + double_stop(a.up, a.down, m_d), m_cell.right(), m_cy - m_d, false);
            hline(m_cx + double_stop(a.down, a.up, m_d), m_cell.right(), m_cy + m_d, false);
        }
        if (a.left == 1) hline(m_cell.left(), m_cx - single_stop(a.up, a.down, m_d), m_cy, true);
        if (a.left == 2) {
            hline(m_cell.left(), m_cx - double_stop(a.up, a.down, m_d), m_cy - m_d, true);
            hline(m_cell.left(), m_cx - double_stop(a.down, a.up, m_d), m_cy + m_d, true);
        }
        // Down and up arms.
        if (a.down == 1) vline(m_cy + single_stop(a.left, a.right, m_d), m_cell.bottom(), m_cx, false);
        if (a.down == 2) {
            vline(m_cy + double_stop(a.left, a.right, m_d), m_cell.bottom(), m_cx - m_d, false);
            vline(m_cy + double_stop(a.right, a.left, m_d), m_cell.bottom(), m_cx + m_d, false);
        }
        if (a.up == 1) vline(m_cell.top(), m_cy - single_stop(a.left, a.right, m_d), m_cx, true);
        if (a.up == 2) {
            vline(m_cell.top(), m_cy - double_stop(a.left, a.right, m_d), m_cx - m_d, true);
            vline(m_cell.top(), m_cy - double_stop(a.right, a.left, m_d), m_cx + m_d, true);
        }
    }

private:
    // A horizontal stroke at `y` from x0 to x1; with `x1_is_stroke` the end
    // is a stroke position, covered over the stroke's width, not the edge.
    void hline(int x0, int x1, int y, bool x1_is_stroke) {
        if (x1_is_stroke) x1 += m_t - 1;
        m_p.fillRect(QRect(QPoint(x0, y), QPoint(x1, y + m_t - 1)), m_fg);
    }
    void vline(int y0, int y1, int x, bool y1_is_stroke) {
        if (y1_is_stroke) y1 += m_t - 1;
        m_p.fillRect(QRect(QPoint(x, y0), QPoint(x + m_t - 1, y1)), m_fg);
    }

    QPainter& m_p;
    QRect m_cell;
    QColor m_fg;
    int m_t, m_d, m_cx, m_cy;
};

QColor mix(const QColor& bg, const QColor& fg, int percent) {
    auto part = [&](int b, int f) { return b + (f - b) * percent / 100; };
    return QColor(part(bg.red(), fg.red()), part(bg.green(), fg.green()), part(bg.blue(), fg.blue()));
}

}  // namespace

bool draw_box_glyph(QPainter& painter, const QRect& cell, char32_t ch, const QColor& fg, const QColor& bg) {
    Arms arms{};
    if (arms_of(ch, arms)) {
        Lines(painter, cell, fg).draw(arms);
        return true;
    }
    const int half_h = cell.height() / 2, half_w = cell.width() / 2;
    switch (ch) {
        case U'█': painter.fillRect(cell, fg); return true;
        case U'▀': painter.fillRect(QRect(cell.left(), cell.top(), cell.width(), half_h), fg); return true;
        case U'▄':
            painter.fillRect(QRect(cell.left(), cell.top() + half_h, cell.width(), cell.height() - half_h), fg);
            return true;
        case U'▌': painter.fillRect(QRect(cell.left(), cell.top(), half_w, cell.height()), fg); return true;
        case U'▐':
            painter.fillRect(QRect(cell.left() + half_w, cell.top(), cell.width() - half_w, cell.height()), fg);
            return true;
        // Shades as a blend: a dot pattern flickers and moirés when scaled.
        case U'░': painter.fillRect(cell, mix(bg, fg, 25)); return true;
        case U'▒': painter.fillRect(cell, mix(bg, fg, 50)); return true;
        case U'▓': painter.fillRect(cell, mix(bg, fg, 75)); return true;
        default: return false;
    }
}

}  // namespace tvx::screenqt
