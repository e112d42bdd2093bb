/*
 * Implements the screen Backend on a Qt window, and picks between it and the terminal from the
 * program's arguments. There is no separate GUI thread: Qt events are handled while the program is
 * inside a call such as present, poll, discard_input or tone, so a program that makes none of
 * these leaves the window unresponsive. Output is handed to GridWindow, whose handlers queue the
 * input that poll takes out. make_qt_backend creates the QApplication, or uses one that already
 * exists on the calling thread.
 */
#include "screenqt/qt_backend.h"

#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cstdlib>

#include "qtpolish/qt_polish.h"
#include "screen/terminal.h"
#include "screenqt/grid_window.h"
#include "screenqt/qt_dialogs.h"
#include "screenqt/tone.h"

namespace tvx::screen {
namespace {

using screenqt::GridWindow;

constexpr int kIdleSliceMs = 50;

// The default argument is evaluated at the call, so `where` names the line that reported the
// error, not this function.
Error window_error(WindowErr code, std::source_location where = std::source_location::current()) {
    switch (code) {
        case WindowErr::NoDisplay:
            return Error(static_cast<int>(code),
                         "Brak ekranu graficznego: tryb okienkowy (//GTWVT) wymaga środowiska graficznego.", where);
        case WindowErr::WrongThread:
            return Error(static_cast<int>(code), "Okno programu musi być otwarte w wątku programu.", where);
    }
    return Error(static_cast<int>(code), "Błąd okna programu.", where);
}

bool has_graphic_display() {
    // One variable that is set and not empty is enough; no connection to the display is tried.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* v = std::getenv(name);
        if (v && *v) return true;
    }
    return false;
}

// Runs the window's events until `ms` pass or, with `wake_on_input`, an
// input event arrives.  The program's own thread waits here.
void run_events(GridWindow& window, int ms, bool wake_on_input) {
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(ms);
    // The waker refers to the local `loop`, so it has to be cleared before this function returns.
    // Without it, input that arrives during the wait stays queued for a later poll.
    if (wake_on_input) window.set_waker([&loop] { loop.quit(); });
    loop.exec();
    window.set_waker(nullptr);
}

class QtBackend final : public Backend {
public:
    QtBackend(std::unique_ptr<QApplication> app, const WindowOptions& options)
        : m_app(std::move(app)), m_window(std::make_unique<GridWindow>(options.font_pixel_size)),
          m_dialogs(m_window.get()) {
        m_window->setWindowTitle(QString::fromStdString(options.title));
    }
    ~QtBackend() override {
        m_window.reset();  // before the application it belongs to
        m_app.reset();
    }

    void present(const Grid& grid, int cursor_row, int cursor_col, CursorShape shape) override {
        m_window->show_grid(grid, cursor_row, cursor_col, shape);
        if (!m_window->isVisible()) show_window();
        // Busy screens (progress lines, animations) flush without waiting
        // for keys; the window is painted here so they are seen.
        QCoreApplication::processEvents();
    }

    std::optional<InputEvent> poll(int timeout_ms) override {
        // Pending Qt events are handled first, so input that has already arrived is returned
        // without waiting. An idle poll waits one slice of kIdleSliceMs at most and may return
        // nothing.
        QCoreApplication::processEvents();
        if (auto e = m_window->take()) return e;
        if (timeout_ms == 0) return std::nullopt;
        run_events(*m_window, timeout_ms == kPollIdle ? kIdleSliceMs : timeout_ms, true);
        return m_window->take();
    }

    void discard_input() override {
        // Moves input still waiting inside Qt into the window's queue, so that it is dropped too
        // and does not turn up in the next poll.
        QCoreApplication::processEvents();
        m_window->drop_input();
    }

    int64_t now_ms() override {
        using namespace std::chrono;
        // A steady clock does not jump when the system time is changed; only differences between
        // two results have a meaning.
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }

    // TONE waits until the tone has sounded; the window stays live meanwhile.
    void tone(int frequency_hz, int duration_ms) override {
        if (duration_ms <= 0) return;
        if (frequency_hz >= 20 && frequency_hz <= 20000 &&
            m_tone.play(frequency_hz, duration_ms, [] { QCoreApplication::processEvents(); }))
            return;
        // Reached when the frequency is outside 20 to 20000 or play returned false. Frequency 0
        // makes a silent pause of duration_ms; 25000 beeps and then waits as long.
        if (frequency_hz > 0) QApplication::beep();
        run_events(*m_window, duration_ms, false);
    }

    void set_title(const std::string& title) override { m_window->setWindowTitle(QString::fromStdString(title)); }

    void set_fullscreen(bool on) override {
        // Kept even while the window is hidden; the first present then shows it in this mode.
        m_fullscreen = on;
        if (m_window->isVisible()) show_window();
    }

    void set_palette(const Palette& palette) override { m_window->set_colours(palette); }

    void set_clipboard(const std::string& text) override {
        QGuiApplication::clipboard()->setText(QString::fromStdString(text));
    }
    std::string clipboard() override { return QGuiApplication::clipboard()->text().toStdString(); }

    bool has_colour() const override { return true; }
    void enable_mouse(bool on) override { m_window->set_mouse(on); }
    Dialogs* dialogs() override { return &m_dialogs; }

private:
    void show_window() {
        if (m_fullscreen) m_window->showFullScreen();
        else m_window->showNormal();
        m_window->activateWindow();
    }

    // Declared before the window because members are initialised in this order and a widget needs
    // an existing QApplication. Empty when the application was there before, which then outlives
    // the backend.
    std::unique_ptr<QApplication> m_app;  // when the backend made it
    std::unique_ptr<GridWindow> m_window;
    screenqt::QtDialogs m_dialogs;
    screenqt::ToneOutput m_tone;
    bool m_fullscreen = false;
};

}  // namespace

Result<std::unique_ptr<Backend>> make_qt_backend(const WindowOptions& options) {
    std::unique_ptr<QApplication> app;
    if (QCoreApplication* existing = QCoreApplication::instance()) {
        // Widgets need a full QApplication, so a plain QCoreApplication is refused with the same
        // error as a wrong thread.
        if (!qobject_cast<QApplication*>(existing) || existing->thread() != QThread::currentThread())
            return window_error(WindowErr::WrongThread);
    } else {
        // Without a display Qt would end the process; the caller gets an error instead.
        if (!has_graphic_display()) return window_error(WindowErr::NoDisplay);
        // QApplication keeps references to argc and argv for its whole life, so they are static,
        // not locals.
        static int argc = 1;
        static char name[] = "talvorex";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Talvorex"));
        qtpolish::install(*app);
    }
    return std::unique_ptr<Backend>(std::make_unique<QtBackend>(std::move(app), options));
}

bool wants_window(std::span<const std::string> args) {
    for (const std::string& a : args)
        if (QString::fromStdString(a).compare(QStringLiteral("//GTWVT"), Qt::CaseInsensitive) == 0) return true;
    return false;
}

Result<std::unique_ptr<Backend>> open_backend(std::span<const std::string> args) {
    // A window that cannot be opened is returned as an error; the terminal is not tried instead.
    if (wants_window(args)) return make_qt_backend();
    return open_terminal();
}

}  // namespace tvx::screen
