// The graphic window on the offscreen platform, driven through the screen
// layer as the program drives it.
#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/codec.h"
#include "screen/screen.h"
#include "screenqt/grid_window.h"
#include "screenqt/qt_backend.h"
#include "screenqt/tone.h"

namespace tvx::screen {
namespace {

using screenqt::GridWindow;

// The backend does not hand out its window, so the tests look for it among Qt's top-level widgets.
// The first match wins, which is clear only while one backend is open.
GridWindow* find_window() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* g = dynamic_cast<GridWindow*>(w)) return g;
    return nullptr;
}

// QImage::pixel() carries alpha in the top byte; the mask leaves 0xRRGGBB, the form the expected
// colours are written in.
uint32_t rgb_at(const QImage& image, QPoint p) { return image.pixel(p) & 0xFFFFFF; }

// Each test gets a fresh window at a fixed font size, driven through Screen like the program, with
// the widget itself at hand for sending events and measuring cells.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto backend = make_qt_backend({.font_pixel_size = 16});
        ASSERT_TRUE(backend) << backend.error().message;
        s = std::make_unique<Screen>(std::move(*backend));
        // The window is shown at the first present, so this flush comes before any test sends it
        // events.
        s->flush();
        window = find_window();
        ASSERT_NE(window, nullptr);
    }

    // Flushes first, so that what the test has just written is in the window before it is grabbed.
    QImage picture() {
        s->flush();
        return window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // Every key read without waiting, in order.
    std::vector<int> keys() {
        // inkey() without a wait returns 0 when nothing is queued, which ends the loop and leaves
        // the queue empty for the next check.
        std::vector<int> out;
        while (int k = s->inkey()) out.push_back(k);
        return out;
    }

    std::unique_ptr<Screen> s;
    // Belongs to the backend inside s and is valid only as long as s is.
    GridWindow* window = nullptr;
};

// One key press as Qt delivers it (key, modifiers and the UTF-8 text it produces) and the inkey
// code the program must see.
struct KeyCase {
    const char* name;
    int qt_key;
    Qt::KeyboardModifiers modifiers;
    const char* text;
    int code;  // 0: no key reaches the program
};

const Qt::KeyboardModifiers kNone = Qt::NoModifier;
const Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
const Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
const Qt::KeyboardModifiers kAlt = Qt::AltModifier;

// F1 stands apart as 28, while F2 to F10 run from -1 to -9. With a modifier the ten keys run on
// from a base: Shift from -10, Ctrl from -20, Alt from -30, so Alt+F8 is -30 - 7 = -37. F11 and
// F12 have their own codes from -40 to -47. Ctrl with a letter gives its place in the alphabet, W
// being 23. Ctrl+Alt that produces a character counts as that character and not as an Alt key, or
// Polish letters typed through AltGr would be lost.
const KeyCase kKeys[] = {
    {"Enter", Qt::Key_Return, kNone, "\r", K_ENTER},
    {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, "\r", K_ENTER},
    {"Ctrl+Enter", Qt::Key_Return, kCtrl, "", K_CTRL_ENTER},
    {"Esc", Qt::Key_Escape, kNone, "\x1b", K_ESC},
    {"F1", Qt::Key_F1, kNone, "", 28},
    {"F2", Qt::Key_F2, kNone, "", -1},
    {"F10", Qt::Key_F10, kNone, "", -9},
    {"F11", Qt::Key_F11, kNone, "", -40},
    {"F12", Qt::Key_F12, kNone, "", -41},
    {"Shift+F1", Qt::Key_F1, kShift, "", -10},
    {"Shift+F10", Qt::Key_F10, kShift, "", -19},
    {"Shift+F12", Qt::Key_F12, kShift, "", -43},
    {"Ctrl+F1", Qt::Key_F1, kCtrl, "", -20},
    {"Ctrl+F10", Qt::Key_F10, kCtrl, "", -29},
    {"Ctrl+F12", Qt::Key_F12, kCtrl, "", -45},
    {"Alt+F1", Qt::Key_F1, kAlt, "", -30},
    {"Alt+F8", Qt::Key_F8, kAlt, "", -37},
    {"Alt+F10", Qt::Key_F10, kAlt, "", -39},
    {"Alt+F11", Qt::Key_F11, kAlt, "", -46},
    {"Alt+F12", Qt::Key_F12, kAlt, "", -47},
    {"Alt+Shift+F2 (Alt wins)", Qt::Key_F2, kAlt | kShift, "", -31},
    {"Alt+A", Qt::Key_A, kAlt, "a", K_ALT_A},
    {"Alt+K", Qt::Key_K, kAlt, "k", K_ALT_K},
    {"Alt+N", Qt::Key_N, kAlt, "n", K_ALT_N},
    {"Alt+S", Qt::Key_S, kAlt, "s", K_ALT_S},
    {"Alt+Shift+Q", Qt::Key_Q, kAlt | kShift, "Q", K_ALT_Q},
    {"Alt+1", Qt::Key_1, kAlt, "1", 376},
    {"Up", Qt::Key_Up, kNone, "", K_UP},
    {"Down", Qt::Key_Down, kNone, "", K_DOWN},
    {"Shift+Down", Qt::Key_Down, kShift, "", K_DOWN},
    {"Left", Qt::Key_Left, kNone, "", K_LEFT},
    {"Right", Qt::Key_Right, kNone, "", K_RIGHT},
    {"PgUp", Qt::Key_PageUp, kNone, "", K_PGUP},
    {"PgDn", Qt::Key_PageDown, kNone, "", K_PGDN},
    {"Home", Qt::Key_Home, kNone, "", K_HOME},
    {"End", Qt::Key_End, kNone, "", K_END},
    {"Ins", Qt::Key_Insert, kNone, "", 22},
    {"Del", Qt::Key_Delete, kNone, "", 7},
    {"Ctrl+Left", Qt::Key_Left, kCtrl, "", K_CTRL_LEFT},
    {"Ctrl+Right", Qt::Key_Right, kCtrl, "", K_CTRL_RIGHT},
    {"Ctrl+Home", Qt::Key_Home, kCtrl, "", K_CTRL_HOME},
    {"Ctrl+End", Qt::Key_End, kCtrl, "", K_CTRL_END},
    {"Ctrl+PgUp", Qt::Key_PageUp, kCtrl, "", K_CTRL_PGUP},
    {"Ctrl+PgDn", Qt::Key_PageDown, kCtrl, "", K_CTRL_PGDN},
    {"Ctrl+Up", Qt::Key_Up, kCtrl, "", K_CTRL_UP},
    {"Alt+Up", Qt::Key_Up, kAlt, "", 408},
    {"Tab", Qt::Key_Tab, kNone, "\t", K_TAB},
    {"Shift+Tab", Qt::Key_Backtab, kShift, "", K_SH_TAB},
    {"Backspace", Qt::Key_Backspace, kNone, "\b", K_BS},
    {"Ctrl+Backspace", Qt::Key_Backspace, kCtrl, "", K_CTRL_BS},
    {"a", Qt::Key_A, kNone, "a", 'a'},
    {"Shift+A", Qt::Key_A, kShift, "A", 'A'},
    {"space", Qt::Key_Space, kNone, " ", ' '},
    {"keypad 5", Qt::Key_5, Qt::KeypadModifier, "5", '5'},
    {"Ctrl+A", Qt::Key_A, kCtrl, "\x01", 1},
    {"Ctrl+Shift+W", Qt::Key_W, kCtrl | kShift, "\x17", 23},
    // Polish letters arrive as their CP852 codes.
    {"ą", 0x0105, kNone, "ą", 165},
    {"Ż", 0x017B, kShift, "Ż", 189},
    {"ł through AltGr as Ctrl+Alt", Qt::Key_L, kCtrl | kAlt, "ł", 136},
    {"ó", 0x00F3, kNone, "ó", 162},
    {"Shift alone", Qt::Key_Shift, kShift, "", 0},
    {"AltGr alone", Qt::Key_AltGr, kNone, "", 0},
    {"Alt alone", Qt::Key_Alt, kAlt, "", 0},
};

TEST_F(WindowTest, KeysSentToTheWindowArriveAsInkeyCodes) {
    for (const KeyCase& c : kKeys) {
        // Click sends a press and a release; as one code at most is expected, the release must add
        // nothing.
        QTest::sendKeyEvent(QTest::Click, window, static_cast<Qt::Key>(c.qt_key), QString::fromUtf8(c.text),
                            c.modifiers);
        // Reading all that is queued catches a surplus code and keeps it from spilling into the
        // next case.
        std::vector<int> got = keys();
        std::vector<int> want;
        // For a code of 0 the expected list stays empty: modifiers pressed alone must not wake the
        // program.
        if (c.code) want.push_back(c.code);
        EXPECT_EQ(got, want) << c.name;
    }
}

TEST_F(WindowTest, TheBlockingKeyWaitWakesForKeysTypedWhileItWaits) {
    // The timer can fire only if the wait below processes Qt's events; otherwise inkey() would
    // never return.
    QTimer::singleShot(30, window, [this] { QTest::keyClick(window, Qt::Key_F5); });
    // F2 is -1, so F5 is -4.
    EXPECT_EQ(s->inkey(kWaitForever), -4);
    // A wait with a limit ends empty; keys typed before it are kept in order.
    EXPECT_EQ(s->inkey(20), 0);
    QTest::keyClick(window, Qt::Key_Down);
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(s->inkey(1000), K_DOWN);
    EXPECT_EQ(s->inkey(1000), K_ENTER);
    // CLEAR TYPEAHEAD drops what was typed but not read.
    QTest::keyClick(window, Qt::Key_Escape);
    s->clear_typeahead();
    EXPECT_EQ(s->inkey(), 0);
}

// Checks which events a click, a double click, the wheel and a move turn into, and the cell they
// report.
TEST_F(WindowTest, MouseClicksDoubleClicksAndTheWheelArriveAsTheLayersEvents) {
    const QPoint at_5_10 = window->cell_rect(5, 10).center();
    // Through the window system, which makes the double click of two presses.
    QWindow* handle = window->windowHandle();
    QTest::mouseClick(handle, Qt::LeftButton, {}, at_5_10);
    EXPECT_TRUE(keys().empty()) << "mouse events come only once the program turns them on";

    s->enable_mouse(true);
    QTest::mouseDClick(handle, Qt::LeftButton, {}, at_5_10);
    std::vector<int> got;
    // The position is checked right after its own key is read, before another inkey() can change
    // it.
    while (int k = s->inkey()) {
        got.push_back(k);
        if (k == K_LDBLCLK) {
            EXPECT_EQ(s->mouse_row(), 5);
            EXPECT_EQ(s->mouse_col(), 10);
        }
    }
    // The second press arrives as K_LDBLCLK in place of a second K_LBUTTONDOWN, and both releases
    // are still reported.
    EXPECT_EQ(got, (std::vector<int>{K_LBUTTONDOWN, K_LBUTTONUP, K_LDBLCLK, K_LBUTTONUP}));

    // Rows and columns count from 0, so this is the last cell of the 25x80 grid.
    QTest::mouseClick(handle, Qt::RightButton, {}, window->cell_rect(24, 79).center());
    // The pointer's way to the cell comes first.
    EXPECT_EQ(keys(), (std::vector<int>{K_MOUSEMOVE, K_RBUTTONDOWN, K_RBUTTONUP}));
    EXPECT_EQ(s->mouse_row(), 24);
    EXPECT_EQ(s->mouse_col(), 79);

    // Sends a wheel turn straight to the widget; Qt counts 120 units for one notch, and a negative
    // delta turns backward.
    auto wheel = [&](int delta) {
        const QPointF p = window->cell_rect(12, 40).center();
        QWheelEvent e(p, window->mapToGlobal(p), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(window, &e);
    };
    wheel(120);
    // Two notches in one event must give two keys.
    wheel(-240);
    wheel(60);  // half a notch waits for the other half
    EXPECT_EQ(keys(), (std::vector<int>{K_MWFORWARD, K_MWBACKWARD, K_MWBACKWARD}));
    // The 60 kept from before and this 60 make 120, one full notch.
    wheel(60);
    EXPECT_EQ(keys(), (std::vector<int>{K_MWFORWARD}));

    // Moves report the cell once per cell; unread ones collapse into the last.
    const QPoint path[] = {window->cell_rect(3, 3).center(), window->cell_rect(3, 3).topLeft(),
                           window->cell_rect(4, 7).center()};
    for (QPoint p : path) {
        QMouseEvent e(QEvent::MouseMove, p, window->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(window, &e);
    }
    EXPECT_EQ(keys(), (std::vector<int>{K_MOUSEMOVE}));
    EXPECT_EQ(s->mouse_row(), 4);
    EXPECT_EQ(s->mouse_col(), 7);
}

// close() sends the same close event as the button. The window has to refuse it and queue the key
// instead, leaving the decision to the program.
TEST_F(WindowTest, TheCloseButtonIsAKeyForTheProgramAndTheWindowStays) {
    window->close();
    EXPECT_EQ(s->inkey(1000), K_CLOSE);
    EXPECT_TRUE(window->isVisible());
}

// Compares pixels of the grabbed window with the standard palette, both for plain backgrounds and
// for characters.
TEST_F(WindowTest, CellsAreDrawnInTheirColoursWithTheTextVisible) {
    s->say(2, 3, "Zażółć", Attr(kYellow, kBlue));
    s->fill(4, 0, 4, 9, U' ', Attr(kWhite, kRed));
    s->fill(5, 0, 5, 9, U' ', Attr(kBlack, kBrightRed));  // "*": a bright background in the window
    s->put(6, 5, U'─', Attr(kBrightGreen, kBlack));
    s->put(7, 5, U'█', Attr(kCyan, kBlack));
    QImage image = picture();

    // Counts the pixels of a cell that have exactly this colour; each comparison adds 0 or 1.
    // Blended edge pixels of a letter do not count.
    auto count = [&](int row, int col, uint32_t rgb) {
        int n = 0;
        const QRect r = window->cell_rect(row, col);
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) n += rgb_at(image, {x, y}) == rgb;
        return n;
    };
    // Every pixel of one cell. A count equal to it proves that the fill reaches all four edges, so
    // neighbouring cells leave no seam.
    const int area = window->cell_size().width() * window->cell_size().height();
    // The six letters of "Zażółć" take columns 3 to 8. The top left pixel of each cell is outside
    // the letter and shows the background.
    for (int col = 3; col < 9; ++col) {
        EXPECT_EQ(rgb_at(image, window->cell_rect(2, col).topLeft()), 0x000080u) << col;
        EXPECT_GT(count(2, col, 0xFFFF00), 0) << "the letter in column " << col << " is drawn";
    }
    // The cell after the word holds no yellow, so the last letter does not spill over.
    EXPECT_EQ(count(2, 9, 0xFFFF00), 0);
    EXPECT_EQ(count(4, 4, 0x800000), area);
    EXPECT_EQ(count(5, 4, 0xFF0000), area);
    // The full block covers its cell with the foreground colour, just as a space does with the
    // background.
    EXPECT_EQ(count(7, 5, 0x008080), area);
    // A line character: a stroke across the whole cell and black above it.
    const QRect line = window->cell_rect(6, 5);
    int stroke_rows = 0;
    for (int y = line.top(); y <= line.bottom(); ++y) {
        int lit = 0;
        for (int x = line.left(); x <= line.right(); ++x) lit += rgb_at(image, {x, y}) == 0x00FF00;
        if (lit) {
            // A row of the stroke is lit from edge to edge or not at all; a shorter one would
            // leave a gap to the next cell.
            EXPECT_EQ(lit, line.width()) << "row " << y;
            ++stroke_rows;
        }
    }
    EXPECT_GE(stroke_rows, 1);
    EXPECT_LE(stroke_rows, 3);

    // The palette the program sets is the one drawn.
    Palette p = standard_palette();
    p[kBlue] = 0x123456;
    // Nothing is written again after this, so the new colour can show only if cells already on the
    // screen are redrawn with the new palette.
    s->set_palette(p);
    image = picture();
    EXPECT_EQ(rgb_at(image, window->cell_rect(2, 3).topLeft()), 0x123456u);
}

// The lit pixels of one pixel column (or row) of a cell, as offsets in the cell.
std::vector<int> lit_column(const QImage& image, const QRect& cell, int x, uint32_t rgb) {
    // Offsets are counted from the top of the cell, so cells in different places can be compared
    // directly. A stroke two pixels thick could give {7, 8}.
    std::vector<int> out;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        if (rgb_at(image, {x, y}) == rgb) out.push_back(y - cell.top());
    return out;
}
std::vector<int> lit_row(const QImage& image, const QRect& cell, int y, uint32_t rgb) {
    // The same for one pixel row, with offsets from the left edge.
    std::vector<int> out;
    for (int x = cell.left(); x <= cell.right(); ++x)
        if (rgb_at(image, {x, y}) == rgb) out.push_back(x - cell.left());
    return out;
}

// Takes one pixel column of the top border and one pixel row of the left border as samples and
// demands the same pattern all along the border, so a break at any cell edge checked here fails.
TEST_F(WindowTest, FramesJoinWithoutGapsBetweenCells) {
    s->set_colour("W+/B");
    s->clear_all();
    s->box(8, 10, 12, 30, kBoxDouble, Attr(kWhite, kBlue));
    s->box(14, 10, 18, 30, kBoxSingle, Attr(kWhite, kBlue));
    QImage image = picture();
    // The top rows of the two frames: the double one starts at row 8, the single one at row 14.
    for (int top : {8, 14}) {
        SCOPED_TRACE(top == 8 ? "double frame" : "single frame");
        const size_t strokes = top == 8 ? 2 : 1;
        // Every pixel column of the top border shows the same strokes.
        const QRect first = window->cell_rect(top, 11);
        const std::vector<int> across = lit_column(image, first, first.left(), 0xFFFFFF);
        ASSERT_FALSE(across.empty());
        // The corners stand in columns 10 and 30, so columns 11 to 29 hold only the horizontal
        // line.
        for (int col = 11; col < 30; ++col) {
            const QRect r = window->cell_rect(top, col);
            for (int x = r.left(); x <= r.right(); ++x) ASSERT_EQ(lit_column(image, r, x, 0xFFFFFF), across) << col;
        }
        // Every pixel row of the left border the same, and the corner meets both.
        const QRect side = window->cell_rect(top + 1, 10);
        const std::vector<int> down = lit_row(image, side, side.top(), 0xFFFFFF);
        ASSERT_FALSE(down.empty());
        for (int y = side.top(); y <= side.bottom(); ++y) ASSERT_EQ(lit_row(image, side, y, 0xFFFFFF), down);
        // The corner must leave its cell on the right as the horizontal line and at the bottom as
        // the vertical one, or the frame would break at its first neighbour.
        const QRect corner = window->cell_rect(top, 10);
        EXPECT_EQ(lit_column(image, corner, corner.right(), 0xFFFFFF), across);
        EXPECT_EQ(lit_row(image, corner, corner.bottom(), 0xFFFFFF), down);
        // Counts where strokes begin: a lit offset whose predecessor is not lit. For {5, 6, 10,
        // 11} those are 5 and 10, which makes two strokes whatever their thickness.
        EXPECT_EQ(std::count_if(across.begin(), across.end(),
                                [&](int y) { return std::find(across.begin(), across.end(), y - 1) == across.end(); }),
                  static_cast<long>(strokes));
    }
}

TEST_F(WindowTest, TheFontHasEveryCharacterTheScreenUses) {
    const QFont& font = window->grid_font();
    // QFontInfo tells the font really in use, not the one asked for, so a silent substitute is
    // noticed.
    EXPECT_EQ(QFontInfo(font).family(), "DejaVu Sans Mono");
    EXPECT_TRUE(QFontInfo(font).fixedPitch());
    QFontMetrics fm(font);
    std::u32string chars;
    // Printable ASCII ends at 126. The upper half of CP852 follows, and then the frame, block,
    // arrow and quote characters.
    for (char32_t c = 32; c < 127; ++c) chars += c;
    for (int b = 128; b < 256; ++b) chars += decode_byte(static_cast<unsigned char>(b), CodePage::Cp852);
    std::string extra = std::string(kBoxSingle) + std::string(kBoxDouble) + std::string(kBoxSingleDouble) +
                        std::string(kBoxDoubleSingle) + "░▒▓█▀▄▌▐■►◄▲▼↑↓←→–„”";
    // The loop has no step of its own, because utf8::next() moves pos past the character it
    // decodes.
    for (size_t pos = 0; pos < extra.size();) chars += utf8::next(extra, pos);
    for (char32_t c : chars)
        EXPECT_TRUE(fm.inFontUcs4(static_cast<uint>(c))) << "U+" << std::hex << static_cast<uint32_t>(c);
}

TEST_F(WindowTest, TitleClipboardFullScreenAndTones) {
    s->set_title("Biuro Rachunkowe - Talvorex 24.0");
    EXPECT_EQ(window->windowTitle(), "Biuro Rachunkowe - Talvorex 24.0");

    s->set_clipboard("Komunikat został skopiowany\nżółć");
    EXPECT_EQ(s->clipboard(), "Komunikat został skopiowany\nżółć");
    // Read back through Qt as well, which shows that the text is on the real clipboard with its
    // Polish letters and line break, not merely kept by the screen layer.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("Komunikat został skopiowany\nżółć"));

    // The font follows the window: larger cells in a larger window, the grid centred.
    const QSize small = window->cell_size();
    window->resize(1600, 1000);
    // The short wait processes the resize, so the cells measured below belong to the new size.
    EXPECT_EQ(s->inkey(20), 0);
    QSize big = window->cell_size();
    EXPECT_GT(big.width(), small.width());
    EXPECT_LE(big.width() * kCols, 1600);
    EXPECT_LE(big.height() * kRows, 1000);
    // The first and the last cell together span the whole grid.
    const QRect grid = window->cell_rect(0, 0) | window->cell_rect(kRows - 1, kCols - 1);
    // QRect::right() is the last pixel inside, hence the extra 1. An odd remainder cannot be
    // halved: 5 spare pixels split into 2 and 3, so a difference of one is allowed.
    EXPECT_LE(std::abs(grid.left() - (1600 - grid.right() - 1)), 1);

    s->set_fullscreen(true);
    // As after the resize, the wait lets the window take its new state before it is checked.
    EXPECT_EQ(s->inkey(20), 0);
    EXPECT_TRUE(window->isFullScreen());
    EXPECT_LE(window->cell_size().width() * kCols, window->width());
    s->set_fullscreen(false);
    EXPECT_EQ(s->inkey(20), 0);
    EXPECT_FALSE(window->isFullScreen());

    // A tone returns when it has sounded (or the bell rang without a sound card).
    s->tone(510, 1.0);
}

// Half a second at 44100 samples per second is 22050 samples. It holds 220 periods of 440 Hz, each
// with two changes of sign, so about 440 crossings; the margin of 3 allows for the two ends.
TEST(WindowTone, SamplesHaveTheAskedPitchAndLength) {
    const auto samples = screenqt::tone_samples(440, 500, 44100);
    ASSERT_EQ(samples.size(), 22050u);
    int crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i) crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    EXPECT_NEAR(crossings, 440, 3);
    EXPECT_EQ(samples.front(), 0);  // faded in and out, so tones join without a click
    EXPECT_EQ(samples.back(), 0);
    // No duration gives no samples, not a single silent one.
    EXPECT_TRUE(screenqt::tone_samples(440, 0, 44100).empty());
}

// Draws a menu screen with frames, Polish text and block characters and saves it as a PNG that
// stays after the run. One pixel of it is checked here.
TEST(WindowPicture, ASampleScreenIsKeptAsAPicture) {
    auto backend = make_qt_backend({.font_pixel_size = 18});
    ASSERT_TRUE(backend);
    Screen s(std::move(*backend));
    // The cursor is hidden so that it does not show up in the picture.
    s.set_cursor_shape(CursorShape::Hidden);
    s.set_colour("W/B");
    s.clear_all();
    s.write(0, 0, std::string(80, ' '), Attr(kBlack, kCyan));
    s.write(0, 1, "Talvorex 24.0   Przedsiębiorstwo Handlowo-Usługowe „Łączność” s.c.", Attr(kBlack, kCyan));
    s.write(1, 47, "[F1]-pomoc", Attr(kYellow, kBlue));
    s.box(3, 22, 13, 57, std::string(kBoxDouble) + " ", Attr(kWhite, kBlue));
    s.write(3, 32, " Menu główne ", Attr(kYellow, kBlue));
    const char* items[] = {" 1. Księga przychodów/rozchodów ", " 2. Rejestry zakupu i sprzedaży ",
                           " 3. Środki trwałe i wyposażenie ", " 4. Płace i umowy zlecenia     ",
                           " 5. Deklaracje i JPK           ",  " 6. Parametry programu        ",
                           " 0. Zakończenie pracy          "};
    // Item 1 is the highlighted one and lands on row 5 + 1 = 6, the row whose colour is checked
    // below.
    for (int i = 0; i < 7; ++i) s.write(5 + i, 24, items[i], i == 1 ? Attr(kBlack, kLightGrey) : Attr(kWhite, kBlue));
    s.box(15, 10, 19, 69, kBoxSingle, Attr(kYellow, kBlue));
    s.write(16, 12, "Zażółć gęślą jaźń  ĄĆĘŁŃÓŚŹŻ ąćęłńóśźż", Attr(kYellow, kBlue));
    s.write(17, 12, "░▒▓█ ╔═╦═╗ ╓─╥─╖ ╒═╤═╕ ┌─┬─┐  ► ◄ ↑ ↓ ■", Attr(kBrightCyan, kBlue));
    s.write(18, 12, "Kwota: 1 234 567,89 zł", Attr(kBrightGreen, kBlue));
    std::string frame;
    // The square takes several bytes in UTF-8, so the row is built by appending and not with the
    // string's repeat constructor.
    for (int i = 0; i < 80; ++i) frame += "■";
    s.write(23, 0, frame, Attr(kLightGrey, kBlue));
    s.write(23, 28, " M E N U   G Ł Ó W N E ", Attr(kBlack, kLightGrey));
    s.write(24, 0, std::string(80, ' '), Attr(kLightGrey, kBlack));
    s.write(24, 1, "Enter - wybór | Esc - wyjście | ↑/↓ - przewiń", Attr(kLightGrey, kBlack));
    s.flush();

    GridWindow* window = find_window();
    ASSERT_NE(window, nullptr);
    QImage image = window->grab().toImage();
    // Column 25 is inside the item that starts at column 24, and the top left pixel of the cell is
    // background.
    EXPECT_EQ(rgb_at(image, window->cell_rect(6, 25).topLeft()), 0xC0C0C0u);  // the light bar
    const std::filesystem::path artifact =
        std::filesystem::path(TVX_BINARY_DIR) / "platform" / "screenqt" / "okno_gtwvt.png";
    // QImage::save() does not create missing folders.
    std::filesystem::create_directories(artifact.parent_path());
    EXPECT_TRUE(image.save(QString::fromStdString(artifact.string())));
}

}  // namespace
}  // namespace tvx::screen

int main(int argc, char** argv) {
    // Must precede the QApplication, which chooses its platform while being constructed. A value
    // from the environment wins, so the tests can also run on a real display.
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Lives until the last test has ended; each backend opened in between uses it.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
