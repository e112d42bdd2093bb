/*
 * Keeps a copy of a kRows by kCols character grid, paints it in a Qt widget and collects input for
 * a reader that polls. show_grid stores the cells that changed in m_grid and marks their area; Qt
 * later calls paintEvent, which draws from that copy. Input handlers turn Qt events into
 * InputEvent values and pass them to queue, and take removes them oldest first. Painting and mouse
 * mapping share m_origin and the cell size, which follow the font on each resize. No lock guards
 * this state, so calls belong on the GUI thread.
 */
#include "screenqt/grid_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScreen>
#include <QWheelEvent>

#include <algorithm>

#include "screen/keys.h"
#include "screenqt/box_glyphs.h"
#include "screenqt/key_map.h"

namespace tvx::screenqt {
namespace {

using screen::kCols;
using screen::kRows;

constexpr int kMinPixels = 6;
constexpr int kMaxPixels = 400;
constexpr int kBlinkMs = 530;

QFont font_of(int pixel_size) {
    // DejaVu Sans Mono has every box, block and Polish character of the
    // screen; the desktop's fixed font stands in only where it is missing.
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    // QFontInfo reports the font Qt really matched, so a different family means the requested one
    // is missing.
    if (QFontInfo(f).family() != f.family()) f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setStyleHint(QFont::Monospace);
    f.setFixedPitch(true);
    f.setKerning(false);
    f.setPixelSize(pixel_size);
    return f;
}

struct Metrics {
    int width, height, ascent;
};

Metrics metrics_of(const QFont& f) {
    QFontMetrics fm(f);
    // Width and height are at least 1 because cell_at divides by them.
    return {std::max(1, fm.horizontalAdvance(QChar(u'M'))), std::max(1, fm.height()), fm.ascent()};
}

// The largest font whose grid fits into `area`.
int fitting_size(QSize area) {
    // Binary search in which `lo` is the best size so far. `mid` rounds up so that `lo = mid`
    // makes progress: with lo 10 and hi 11, rounding down would give 10 again and never end. If no
    // size fits, the result is still kMinPixels.
    int lo = kMinPixels, hi = kMaxPixels;
    while (lo < hi) {
        int mid = (lo + hi + 1) / 2;
        Metrics m = metrics_of(font_of(mid));
        if (m.width * kCols <= area.width() && m.height * kRows <= area.height()) lo = mid;
        else hi = mid - 1;
    }
    return lo;
}

}  // namespace

GridWindow::GridWindow(int pixel_size) : m_palette(screen::standard_palette()) {
    // Qt no longer clears the background, so paintEvent must cover every exposed pixel, margins
    // included.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    if (pixel_size <= 0) {
        QSize avail(800, 600);
        if (const QScreen* s = QGuiApplication::primaryScreen()) avail = s->availableGeometry().size();
        pixel_size = std::clamp(fitting_size(avail * 0.85), 10, 24);
    }
    // Must precede resize, which reads the cell size set here.
    use_font(pixel_size);
    resize(m_cell_w * kCols, m_cell_h * kRows);
    setMinimumSize(metrics_of(font_of(kMinPixels)).width * kCols, metrics_of(font_of(kMinPixels)).height * kRows);
    m_blink.setInterval(kBlinkMs);
    QObject::connect(&m_blink, &QTimer::timeout, this, [this] {
        m_cursor_on = !m_cursor_on;
        update(cursor_rect());
    });
}

void GridWindow::use_font(int pixel_size) {
    m_pixel_size = pixel_size;
    m_font = font_of(pixel_size);
    Metrics m = metrics_of(m_font);
    m_cell_w = m.width;
    m_cell_h = m.height;
    m_ascent = m.ascent;
}

void GridWindow::fit_font(QSize area) {
    int size = fitting_size(area);
    if (size != m_pixel_size) use_font(size);
    // Centres the grid: 7 spare pixels give an origin of 3. A grid larger than the area would give
    // a negative origin, which is raised to 0 so that the top left cell stays in view.
    m_origin = QPoint((area.width() - m_cell_w * kCols) / 2, (area.height() - m_cell_h * kRows) / 2);
    m_origin.rx() = std::max(0, m_origin.x());
    m_origin.ry() = std::max(0, m_origin.y());
}

void GridWindow::resizeEvent(QResizeEvent*) {
    fit_font(size());
    update();
}

QRect GridWindow::cell_rect(int row, int col) const {
    return QRect(m_origin.x() + col * m_cell_w, m_origin.y() + row * m_cell_h, m_cell_w, m_cell_h);
}

std::pair<int, int> GridWindow::cell_at(QPointF pos) const {
    // With origin 3 and cell width 8, x = 20 gives 17 / 8, so column 2. Points in the margins fall
    // outside the range and are clamped to the nearest edge cell. The row comes first in the
    // result.
    int col = static_cast<int>((pos.x() - m_origin.x()) / m_cell_w);
    int row = static_cast<int>((pos.y() - m_origin.y()) / m_cell_h);
    return {std::clamp(row, 0, kRows - 1), std::clamp(col, 0, kCols - 1)};
}

QColor GridWindow::colour(int index) const {
    // The mask wraps the index into 0 to 15. An entry holds red in bits 16 to 23, green in 8 to 15
    // and blue in 0 to 7, so 0x0000AA becomes (0, 0, 170).
    uint32_t rgb = m_palette[static_cast<size_t>(index & 15)];
    return QColor(static_cast<int>(rgb >> 16 & 0xFF), static_cast<int>(rgb >> 8 & 0xFF), static_cast<int>(rgb & 0xFF));
}

QRect GridWindow::cursor_rect() const {
    // A cursor outside the grid yields an empty rectangle, which adds nothing to a dirty area and
    // makes paintEvent return before it indexes m_grid with the position.
    if (m_cursor_row < 0 || m_cursor_row >= kRows || m_cursor_col < 0 || m_cursor_col >= kCols) return {};
    return cell_rect(m_cursor_row, m_cursor_col);
}

void GridWindow::show_grid(const screen::Grid& grid, int cursor_row, int cursor_col, screen::CursorShape shape) {
    // One bounding rectangle, not a list: changes in two opposite corners repaint the whole grid.
    QRect dirty;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            size_t i = static_cast<size_t>(r * kCols + c);
            if (grid[i] == m_grid[i]) continue;
            m_grid[i] = grid[i];
            dirty |= cell_rect(r, c);
        }
    // The old position is added before the fields change and the new one after, so the old cursor
    // is erased. A cursor in its dark phase also needs a repaint, since it is switched on below.
    if (cursor_row != m_cursor_row || cursor_col != m_cursor_col || shape != m_shape || !m_cursor_on) {
        dirty |= cursor_rect();
        m_cursor_row = cursor_row;
        m_cursor_col = cursor_col;
        m_shape = shape;
        dirty |= cursor_rect();
    }
    // A cursor that has just moved is shown at once, then blinks.
    m_cursor_on = true;
    // Starting a running timer restarts its interval, so each call gives the cursor a full lit
    // phase.
    if (m_shape == screen::CursorShape::Hidden) m_blink.stop();
    else m_blink.start();
    if (!dirty.isEmpty()) update(dirty);
}

void GridWindow::set_colours(const screen::Palette& palette) {
    m_palette = palette;
    update();
}

void GridWindow::set_mouse(bool on) {
    m_mouse = on;
    setMouseTracking(on);
    // Forgets the last cell, so the first move after a switch is reported wherever it lands.
    m_last_row = m_last_col = -1;
}

void GridWindow::paint_cell(QPainter& p, int row, int col, bool inverted) {
    const screen::Cell& cell = m_grid[static_cast<size_t>(row * kCols + col)];
    QColor fg = colour(cell.attr.fg()), bg = colour(cell.attr.bg());
    if (inverted) std::swap(fg, bg);
    const QRect rect = cell_rect(row, col);
    p.fillRect(rect, bg);
    const char32_t ch = cell.ch ? cell.ch : U' ';
    if (ch == U' ' || draw_box_glyph(p, rect, ch, fg, bg)) return;
    p.setPen(fg);
    p.drawText(QPoint(rect.left(), rect.top() + m_ascent), QString::fromUcs4(&ch, 1));
}

void GridWindow::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setFont(m_font);
    const QRect area = event->rect();
    const QRect grid(m_origin, QSize(m_cell_w * kCols, m_cell_h * kRows));
    // The margins around the grid when the window is not a whole number of cells.
    for (const QRect& r : QRegion(area).subtracted(QRegion(grid))) p.fillRect(r, colour(screen::kBlack));
    // Without this test cell_at would clamp an area lying wholly in the margin to an edge cell and
    // repaint it needlessly.
    const QRect hit = area & grid;
    if (hit.isEmpty()) return;
    auto [top, left] = cell_at(hit.topLeft());
    auto [bottom, right] = cell_at(hit.bottomRight());
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) paint_cell(p, r, c, false);

    const QRect cur = cursor_rect();
    if (m_shape == screen::CursorShape::Hidden || !m_cursor_on || !cur.intersects(area)) return;
    const screen::Cell& cell = m_grid[static_cast<size_t>(m_cursor_row * kCols + m_cursor_col)];
    switch (m_shape) {
        case screen::CursorShape::Block: paint_cell(p, m_cursor_row, m_cursor_col, true); break;
        case screen::CursorShape::Half:
            p.fillRect(cur.adjusted(0, cur.height() / 2, 0, 0), colour(cell.attr.fg()));
            break;
        default: {
            // An underline of an eighth of the cell, at least 2 pixels: height 24 gives 3. The + 1
            // is there because bottom() is the last row inside the rectangle.
            int h = std::max(2, cur.height() / 8);
            p.fillRect(QRect(cur.left(), cur.bottom() - h + 1, cur.width(), h), colour(cell.attr.fg()));
        }
    }
}

// Only a move at the very end of the queue is replaced, so moves before and after a click keep
// their order. The waker runs even when a full queue has dropped the event.
void GridWindow::queue(screen::InputEvent event) {
    // Moves that the program has not read yet are replaced by the newest one.
    if (event.key == screen::K_MOUSEMOVE && !m_events.empty() && m_events.back().key == screen::K_MOUSEMOVE)
        m_events.back() = event;
    else if (m_events.size() < kQueueLimit) m_events.push_back(event);
    else QApplication::beep();  // a full typeahead buffer drops the key, as the keyboard does
    if (m_waker) m_waker();
}

std::optional<screen::InputEvent> GridWindow::take() {
    if (m_events.empty()) return std::nullopt;
    screen::InputEvent e = m_events.front();
    m_events.pop_front();
    return e;
}

void GridWindow::drop_input() { m_events.clear(); }

void GridWindow::keyPressEvent(QKeyEvent* event) {
    if (int code = inkey_code(event->key(), event->modifiers(), event->text())) queue({code});
}

void GridWindow::mouse_event(QMouseEvent* event, int left_code, int right_code) {
    if (!m_mouse) return;
    auto [row, col] = cell_at(event->position());
    if (event->button() == Qt::LeftButton) queue({left_code, row, col});
    else if (event->button() == Qt::RightButton) queue({right_code, row, col});
}

void GridWindow::mousePressEvent(QMouseEvent* event) {
    mouse_event(event, screen::K_LBUTTONDOWN, screen::K_RBUTTONDOWN);
}

void GridWindow::mouseReleaseEvent(QMouseEvent* event) { mouse_event(event, screen::K_LBUTTONUP, screen::K_RBUTTONUP); }

void GridWindow::mouseDoubleClickEvent(QMouseEvent* event) { mouse_event(event, screen::K_LDBLCLK, screen::K_RDBLCLK); }

void GridWindow::mouseMoveEvent(QMouseEvent* event) {
    if (!m_mouse) return;
    auto [row, col] = cell_at(event->position());
    if (row == m_last_row && col == m_last_col) return;
    m_last_row = row;
    m_last_col = col;
    queue({screen::K_MOUSEMOVE, row, col});
}

void GridWindow::wheelEvent(QWheelEvent* event) {
    if (!m_mouse) return;
    auto [row, col] = cell_at(event->position());
    const Qt::KeyboardModifiers held = event->modifiers();
    const unsigned mods = (held & Qt::ShiftModifier ? screen::kModShift : 0u) |
                          (held & Qt::ControlModifier ? screen::kModCtrl : 0u) |
                          (held & Qt::AltModifier ? screen::kModAlt : 0u);
    // A notch is 120; touchpads send smaller steps that add up to notches.
    // With Alt held Qt reports the wheel as horizontal on some platforms.
    m_wheel += event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    // The remainder stays in m_wheel for the next event: 300 queues two forward steps and leaves
    // 60, -150 queues one backward step and leaves -30.
    for (; m_wheel >= 120; m_wheel -= 120) queue({screen::K_MWFORWARD, row, col, mods});
    for (; m_wheel <= -120; m_wheel += 120) queue({screen::K_MWBACKWARD, row, col, mods});
}

void GridWindow::closeEvent(QCloseEvent* event) {
    // The program decides: the close button arrives as a key it may bind.
    event->ignore();
    queue({screen::K_CLOSE});
}

}  // namespace tvx::screenqt
