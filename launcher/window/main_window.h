// The launcher's window (TFormMain): a button per year entry, the entry menu,
// the tray icon, and the hand-over between the supervising threads and the
// window thread.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "rizuzi/settings.h"
#include "rizuzi/supervisor.h"

class QMenu;
class QPushButton;
class QSystemTrayIcon;
class QVBoxLayout;

namespace tvx::rizuzi {

struct WindowOptions {
    LauncherEnv env;
    fs::path settings;  // the per-user settings file
};

class MainWindow : public QWidget {
public:
    explicit MainWindow(WindowOptions options, QWidget* parent = nullptr);
    ~MainWindow() override;

    // FormCreate: the year list, the settings, the buttons.
    void load();

    // MenuButtonClick: starts the entry's supervision and hides the window.
    void start(size_t index);

    const std::vector<YearEntry>& entries() const { return m_entries; }
    bool running(size_t index) const { return m_running.at(index); }
    bool any_running() const;
    QPushButton* button(size_t index) const { return m_buttons.at(index); }
    const std::string& install() const { return m_install; }
    // A main program started from the window did not end well (the
    // launcher then ends with a code of its own).
    bool program_failed() const { return m_program_failed; }

    // The entry menu (PopupMenuButtonPopup) with the entry's choices checked.
    std::unique_ptr<QMenu> entry_menu(size_t index);

    // Where failures go: a message box unless a test takes them.
    void set_notice_handler(std::function<void(const QString& title, const QString& text)> handler) {
        m_notice = std::move(handler);
    }
    // Where yes/no questions go: a message box unless a test answers them.
    void set_question_handler(std::function<bool(const QString& title, const QString& text)> handler) {
        m_question = std::move(handler);
    }
    // Called when the window really closes (the launcher ends).
    void set_on_closed(std::function<void()> f) { m_on_closed = std::move(f); }

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    struct Mailbox;

    void build_buttons();
    void finished(size_t index, Supervision s);
    void notice(const QString& title, const QString& text);
    bool question(const QString& title, const QString& text);
    void save_settings();
    void backup(size_t index);
    void restore(size_t index);
    void remote_help();
    void tray_activated(int reason);

    WindowOptions m_options;
    std::vector<YearEntry> m_entries;
    std::vector<bool> m_running;
    std::vector<std::thread> m_threads;
    std::vector<QPushButton*> m_buttons;
    std::string m_install{kNoInstall};
    bool m_shown = false;
    bool m_program_failed = false;
    QVBoxLayout* m_column = nullptr;
    QSystemTrayIcon* m_tray = nullptr;
    std::shared_ptr<Mailbox> m_mailbox;
    std::function<void(const QString&, const QString&)> m_notice;
    std::function<bool(const QString&, const QString&)> m_question;
    std::function<void()> m_on_closed;
};

}  // namespace tvx::rizuzi
