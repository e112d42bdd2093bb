// The window that draws the grid: cells in the layer's palette and a
// monospace font, key presses and mouse actions queued as input events.
// Private to the room; the tests reach it to send it keys and grab it.
#pragma once

#include <QFont>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <optional>

#include "screen/backend.h"

namespace tvx::screenqt {

class GridWindow final : public QWidget {
public:
    // `pixel_size` 0 picks the font that lets the window fill most of the screen.
    explicit GridWindow(int pixel_size);

    void show_grid(const screen::Grid& grid, int cursor_row, int cursor_col, screen::CursorShape shape);
    void set_colours(const screen::Palette& palette);
    void set_mouse(bool on);

    std::optional<screen::InputEvent> take();
    void drop_input();
    // Called after an event is queued, so that a waiting poll wakes up.
    void set_waker(std::function<void()> waker) { m_waker = std::move(waker); }

    const QFont& grid_font() const { return m_font; }
    QSize cell_size() const { return {m_cell_w, m_cell_h}; }
    QRect cell_rect(int row, int col) const;
    // The cell under a point of the window (the nearest one in the margins).
    std::pair<int, int> cell_at(QPointF pos) const;

    static constexpr size_t kQueueLimit = 256;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Tab and Shift+Tab are keys of the program, not focus moves.
    bool focusNextPrevChild(bool) override { return false; }

private:
    void use_font(int pixel_size);
    void fit_font(QSize area);
    void queue(screen::InputEvent event);
    void mouse_event(QMouseEvent* event, int left_code, int right_code);
    void paint_cell(QPainter& painter, int row, int col, bool inverted);
    QColor colour(int index) const;
    QRect cursor_rect() const;

    screen::Grid m_grid{};
    screen::Palette m_palette;
    int m_cursor_row = 0, m_cursor_col = 0;
    screen::CursorShape m_shape = screen::CursorShape::Hidden;
    bool m_cursor_on = true;
    QTimer m_blink;

    QFont m_font;
    int m_pixel_size = 0;
    int m_cell_w = 8, m_cell_h = 16, m_ascent = 12;
    QPoint m_origin{0, 0};

    std::deque<screen::InputEvent> m_events;
    std::function<void()> m_waker;
    bool m_mouse = false;
    int m_last_row = -1, m_last_col = -1;
    int m_wheel = 0;
};

}  // namespace tvx::screenqt
