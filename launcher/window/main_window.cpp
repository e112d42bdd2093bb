/*
 * Runs the launcher's main window: one button per year, each with a menu for display mode, size,
 * backup and restore. load() must come before the window is shown, as it fills the entries and the
 * arrays that run parallel to them by index. A click hides the window and supervises the program
 * in a thread of its own, whose reports return through the mailbox to the window thread, where
 * finished() brings the window back. Settings are written when the window really closes, which it
 * refuses while any year runs.
 */
#include "window/main_window.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFrame>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QUrl>
#include <QVBoxLayout>

#include <future>
#include <mutex>

#include "rizuzi/backup.h"
#include "rizuzi/errors.h"
#include "window/dialogs.h"

namespace tvx::rizuzi {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

constexpr int kButtonHeight = 48;
constexpr std::string_view kProduct = "Talvorex";
// The remote-help program's download address: "Pomoc"/"Adres" of the settings
// file, path "/pliki/inne/pomoczdalna.exe".
constexpr std::string_view kHelpAddress = "https://www.talvorex.pl";
constexpr std::string_view kHelpPath = "/pliki/inne/pomoczdalna.exe";

// The index follows list_years(), so 0 is the current year. Entry 1 with the folder OLD2023 reads
// "1 - Z katalogu OLD2023", and the "&" makes its digit the keyboard shortcut.
QString caption(size_t index, const YearEntry& e) {
    if (e.current()) return "&0 - Bieżący rok";
    return "&" + QString::number(qulonglong(index)) + " - Z katalogu " + q(e.dir);
}

}  // namespace

// The supervising threads reach the window only through this box, which
// forgets the window when it goes, so a late report finds nobody rather than
// a destroyed window.
struct MainWindow::Mailbox {
    // Held both while a call is queued and while the destructor clears `window`, so the window
    // cannot go between the test and invokeMethod(). Calls already queued are dropped by Qt
    // together with the window.
    std::mutex lock;
    MainWindow* window = nullptr;

    template <class F>
    void post(F f) {
        std::lock_guard guard(lock);
        if (window)
            QMetaObject::invokeMethod(
                window, [w = window, f = std::move(f)] { f(w); }, Qt::QueuedConnection);
    }

    // Asks in the window thread and waits for the answer; no window, or one
    // that goes before it answers, is a no.
    bool ask(std::function<bool(MainWindow*)> f) {
        // Must not be called in the window thread: the answer is computed by a queued call there,
        // so that thread would wait for itself.
        auto answer = std::make_shared<std::promise<bool>>();
        std::future<bool> future = answer->get_future();
        {
            // The lock covers only the queuing. Holding it during the wait would block the
            // window's destructor and every other report.
            std::lock_guard guard(lock);
            if (!window) return false;
            // The promise is moved into the queued call, which becomes its only owner. If the
            // window goes first, the call is dropped and the promise with it, which wakes the
            // waiting thread with an error instead of leaving it there for good.
            QMetaObject::invokeMethod(
                window, [w = window, f = std::move(f), answer = std::move(answer)] { answer->set_value(f(w)); },
                Qt::QueuedConnection);
        }
        try {
            return future.get();
        } catch (const std::future_error&) {
            // The broken promise of a dropped call arrives here and counts as a no.
            return false;
        }
    }
};

MainWindow::MainWindow(WindowOptions options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_mailbox(std::make_shared<Mailbox>()) {
    m_mailbox->window = this;
    // Restores run outside the window thread (a supervision, the progress
    // window's worker): their question comes here through the mailbox.
    m_options.env.confirm_runnable = [mailbox =
                                          std::weak_ptr<Mailbox>(m_mailbox)](const std::vector<std::string>& names) {
        // The callback holds the mailbox weakly, so copies of the environment do not keep it
        // alive; once it is gone the answer is no.
        auto box = mailbox.lock();
        if (!box) return false;
        QString list;
        for (const auto& n : names) list += "\n    " + q(n);
        const QString text = "Kopia zawiera pliki, które program uruchamia jako polecenia:" + list +
                             "\n\nCzy przywrócić także te pliki? Jeśli nie, zostaną pominięte, "
                             "a pozostałe dane zostaną przywrócone.";
        return box->ask([text](MainWindow* w) { return w->question("Przywracanie danych", text); });
    };
    setWindowTitle(q(kAppTitle));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);

    auto* panel = new QFrame(this);
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, QColor(0x1f, 0x4e, 0x8c));
    panel->setPalette(pal);
    auto* panel_layout = new QVBoxLayout(panel);
    auto* title = new QLabel(q(kAppTitle), panel);
    QFont font = title->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.4);
    title->setFont(font);
    title->setStyleSheet("color: white;");
    title->setAlignment(Qt::AlignCenter);
    panel_layout->addWidget(title);
    panel->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(panel, &QWidget::customContextMenuRequested, this, [this, panel](const QPoint& at) {
        QMenu tools;
        tools.addAction("&Pomoc zdalna", this, [this] { remote_help(); });
        tools.exec(panel->mapToGlobal(at));
    });
    layout->addWidget(panel);

    m_column = new QVBoxLayout;
    m_column->setContentsMargins(12, 8, 12, 0);
    layout->addLayout(m_column);
    layout->addStretch(1);
    setMinimumWidth(360);

    // Without a system tray m_tray is not set here, and closeEvent() tests it before use.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = new QSystemTrayIcon(style()->standardIcon(QStyle::SP_ComputerIcon), this);
        m_tray->setToolTip(q(kProduct));
        connect(m_tray, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason r) { tray_activated(int(r)); });
        m_tray->show();
    }
}

MainWindow::~MainWindow() {
    {
        // From here on late posts find no window, and ask() answers no.
        std::lock_guard guard(m_mailbox->lock);
        m_mailbox->window = nullptr;
    }
    // A supervision still running goes on by itself; it holds its own copies.
    for (auto& t : m_threads)
        if (t.joinable()) t.detach();
}

void MainWindow::load() {
    // list_years() gives each entry its default mode and size; the settings file then overrides
    // them. If it cannot be read, the user is told and the defaults stay.
    m_entries = list_years(m_options.env.base);
    auto ini = IniFile::load(m_options.settings);
    if (ini) {
        read_entry_settings(*ini, m_entries, m_install);
    } else {
        notice(q(kAppTitle), q(ini.error().message));
    }
    // Both arrays share the index of m_entries, as do the buttons; start() and finished() rely on
    // that.
    m_running.assign(m_entries.size(), false);
    m_threads.resize(m_entries.size());
    build_buttons();
}

void MainWindow::build_buttons() {
    for (auto* b : m_buttons) delete b;
    m_buttons.clear();
    for (size_t i = 0; i < m_entries.size(); ++i) {
        auto* b = new QPushButton(caption(i, m_entries[i]), this);
        b->setFixedHeight(kButtonHeight);
        b->setContextMenuPolicy(Qt::CustomContextMenu);
        // Captures the index rather than a reference to the entry, and reads the entry at the time
        // of the click, so a mode chosen in the menu counts for the next start.
        connect(b, &QPushButton::clicked, this, [this, i] { start(i); });
        connect(b, &QWidget::customContextMenuRequested, this, [this, i, b](const QPoint& at) {
            auto menu = entry_menu(i);
            menu->exec(b->mapToGlobal(at));
        });
        m_column->addWidget(b);
        m_buttons.push_back(b);
    }
    if (!m_buttons.empty()) m_buttons.front()->setFocus();
}

std::unique_ptr<QMenu> MainWindow::entry_menu(size_t index) {
    auto menu = std::make_unique<QMenu>(this);
    YearEntry& e = m_entries.at(index);

    // An action group is exclusive by default, so the two modes act as radio buttons. The group
    // belongs to the menu and goes with it.
    auto* modes = new QActionGroup(menu.get());
    auto* text = menu->addAction("Tryb tekstowy");
    auto* graphic = menu->addAction("Tryb graficzny");
    for (auto* a : {text, graphic}) {
        a->setCheckable(true);
        modes->addAction(a);
    }
    (e.tryb == kTrybGraphic ? graphic : text)->setChecked(true);
    // MenuItemTrybClick
    connect(modes, &QActionGroup::triggered, this,
            [this, index, graphic] { m_entries.at(index).tryb = graphic->isChecked() ? kTrybGraphic : kTrybText; });
    menu->addSeparator();

    auto* sizes = new QActionGroup(menu.get());
    const std::pair<const char*, int> size_items[] = {
        {"Pełny ekran", kEkranFull}, {"Maksymalizuj", kEkranMaximised}, {"Domyślny rozmiar", kEkranDefault}};
    for (const auto& [label, tag] : size_items) {
        auto* a = menu->addAction(label);
        a->setCheckable(true);
        // The action carries its kEkran value, so one handler serves all three sizes.
        a->setData(tag);
        a->setChecked(e.ekran == tag);
        sizes->addAction(a);
    }
    // MenuItemEkranClick
    connect(sizes, &QActionGroup::triggered, this,
            [this, index](QAction* a) { m_entries.at(index).ekran = a->data().toInt(); });
    menu->addSeparator();

    menu->addAction("Archiwizuj dane", this, [this, index] { backup(index); });
    menu->addAction("Przywróć dane", this, [this, index] { restore(index); });
    return menu;
}

bool MainWindow::any_running() const {
    for (bool r : m_running)
        if (r) return true;
    return false;
}

void MainWindow::start(size_t index) {
    // Also covers the start queued by showEvent(), which does not go through the button and its
    // disabled state.
    if (m_running.at(index)) return;
    m_running[index] = true;
    m_buttons[index]->setEnabled(false);
    // Assigning to a std::thread that is still joinable would end the process, so an earlier run
    // in this slot is joined first.
    if (m_threads[index].joinable()) m_threads[index].join();
    auto mailbox = m_mailbox;
    Supervisor supervisor(m_options.env, m_entries[index], [mailbox](const Error& e) {
        QString text = q(e.message);
        mailbox->post([text](MainWindow* w) { w->notice(q(kAppTitle), text); });
    });
    // The thread captures the mailbox and its own supervisor but never `this`, so it may outlive
    // the window. Its last act is to post the result, which runs finished() in the window thread.
    m_threads[index] = std::thread([mailbox, index, supervisor = std::move(supervisor)]() mutable {
        Supervision s = supervisor.run();
        mailbox->post([index, s](MainWindow* w) { w->finished(index, s); });
    });
    hide();
}

void MainWindow::finished(size_t index, Supervision s) {
    // The thread posted this call as its last step, so the join is short.
    if (m_threads[index].joinable()) m_threads[index].join();
    m_running[index] = false;
    // One failed year is remembered for the rest of the session; main() turns it into exit code 1.
    m_program_failed = m_program_failed || s.failed;
    m_buttons[index]->setEnabled(true);
    show();
    raise();
    activateWindow();
    m_buttons[index]->setFocus();
    if (s.ending == Ending::Install) {
        // The folder name is saved on closing, and the next launcher's showEvent() starts that
        // year by itself. m_running was cleared above, since closeEvent() would otherwise only
        // hide the window; it still does so while another year runs, and the name then waits for
        // the later close.
        m_install = m_entries[index].dir;
        close();
    }
}

void MainWindow::notice(const QString& title, const QString& text) {
    // A handler that is set replaces the message box, so nothing blocks on the user.
    if (m_notice) {
        m_notice(title, text);
        return;
    }
    // The window is hidden while a year runs; the box then gets no parent and stands alone.
    QMessageBox::warning(isVisible() ? this : nullptr, title, text);
}

bool MainWindow::question(const QString& title, const QString& text) {
    if (m_question) return m_question(title, text);
    return QMessageBox::question(isVisible() ? this : nullptr, title, text) == QMessageBox::Yes;
}

void MainWindow::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The window is shown again after every run and from the tray; centring and the automatic
    // start belong to the first time only.
    if (m_shown) return;
    m_shown = true;
    if (const QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    // FormShow: the year an update asked for starts by itself, once.
    if (m_install == kNoInstall) return;
    std::string wanted = m_install;
    // Cleared before the start, so the next save does not write the request again and the year
    // starts only once.
    m_install = std::string(kNoInstall);
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (iequals(m_entries[i].dir, wanted)) {
            // Queued, because start() hides the window and this show event is still being handled.
            QMetaObject::invokeMethod(
                this, [this, i] { start(i); }, Qt::QueuedConnection);
            break;
        }
}

void MainWindow::save_settings() {
    // The file is read again rather than kept from load(), since backup() may have stored a new
    // backup folder in it meanwhile.
    auto ini = IniFile::load(m_options.settings);
    IniFile file = ini ? std::move(*ini) : IniFile{};
    write_entry_settings(file, m_entries, m_install);
    if (auto saved = file.save(m_options.settings); !saved) notice(q(kAppTitle), q(saved.error().message));
}

void MainWindow::closeEvent(QCloseEvent* e) {
    if (any_running()) {
        // A running year still needs this window for its reports, so closing only hides it and
        // nothing is saved yet.
        e->ignore();
        hide();
        return;
    }
    save_settings();
    e->accept();
    if (m_tray) m_tray->hide();
    // Qt is told not to quit with its last window, so this callback is what ends the program.
    if (m_on_closed) m_on_closed();
}

void MainWindow::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        // Goes through closeEvent(), so Escape too only hides the window while a year runs.
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

void MainWindow::tray_activated(int reason) {
    if (reason != QSystemTrayIcon::DoubleClick) return;
    // A minimised window still counts as visible to Qt, so it is tested first; otherwise a double
    // click would hide it instead of restoring it.
    if (isVisible() && isMinimized()) {
        showNormal();
    } else if (isVisible()) {
        hide();
        return;
    } else {
        show();
    }
    raise();
    activateWindow();
}

void MainWindow::backup(size_t index) {
    const YearEntry entry = m_entries.at(index);
    fs::path folder = entry_folder(m_options.env.base, entry);
    // with_progress() runs an event loop, so the buttons would otherwise still react during the
    // copy.
    setEnabled(false);
    auto ini = IniFile::load(m_options.settings);
    IniFile file = ini ? std::move(*ini) : IniFile{};
    BackupDialog dialog(q(backup_dir(file)), this);
    if (dialog.exec() == QDialog::Accepted) {
        // The folder is remembered before the copy is made, so it is kept even if the copy fails.
        set_backup_dir(file, dialog.folder().toStdString());
        if (auto saved = file.save(m_options.settings); !saved) notice(q(kAppTitle), q(saved.error().message));
        BackupRequest req;
        req.folder = folder;
        req.target = dialog.folder().toStdString();
        req.kind = dialog.kind();
        req.password = dialog.password();
        auto prog = resolve_prog(m_options.env, folder);
        req.program = prog ? *prog : fs::path{};
        const LauncherEnv& env = m_options.env;
        // The worker uses `req` and `env` by reference, which holds because with_progress() joins
        // it before returning. Only a failure is announced; success shows nothing.
        auto done = with_progress<Result<fs::path>>(
            this, [&req, &env](const Progress& progress) { return make_backup(req, env, DateTime::now(), progress); });
        if (!done) notice("Archiwizacja", q(done.error().message));
    }
    setEnabled(true);
}

void MainWindow::restore(size_t index) {
    const YearEntry entry = m_entries.at(index);
    // Refused before any dialog opens, because the restore would replace data under a running
    // program.
    if (m_running.at(index)) {
        notice("Przywracanie danych", "Nie można przywrócić danych roku, którego program jest uruchomiony.");
        return;
    }
    fs::path folder = entry_folder(m_options.env.base, entry);
    auto ini = IniFile::load(m_options.settings);
    RestoreDialog dialog(q(ini ? backup_dir(*ini) : std::string{}), m_options.env, this);
    if (dialog.exec() != QDialog::Accepted || !dialog.chosen()) return;
    BackupInfo chosen = *dialog.chosen();

    std::string password;
    if (chosen.protected_) {
        bool ok = false;
        QString typed = QInputDialog::getText(this, "Przywracanie danych", "Hasło:", QLineEdit::Password, {}, &ok);
        // `ok` tells a cancelled prompt from an empty password: cancelling ends the restore, an
        // empty password goes on.
        if (!ok) return;
        password = typed.toStdString();
    }
    QString question = "Dane w folderze " + q(folder.string()) + " zostaną zastąpione danymi z kopii " +
                       q(chosen.file.filename().string()) + ".";
    // Warns when the copy came from another folder, for instance an archived year's copy about to
    // go over the current year.
    if (!chosen.dir.empty() && fs::path(chosen.dir) != folder)
        question += "\nKopia została wykonana z folderu " + q(chosen.dir) + ".";
    question += "\nCzy kontynuować?";
    if (QMessageBox::question(this, "Przywracanie danych", question) != QMessageBox::Yes) return;

    setEnabled(false);
    const LauncherEnv& env = m_options.env;
    // The worker may ask about runnable files through the mailbox; the event loop inside
    // with_progress() answers it, as this thread is not blocked meanwhile.
    auto done = with_progress<Result<std::vector<std::string>>>(
        this, [&](const Progress& progress) { return restore_backup(chosen.file, folder, password, env, progress); });
    setEnabled(true);
    if (!done) {
        notice("Przywracanie danych", q(done.error().message));
        return;
    }
    QString text = "Dane zostały przywrócone.";
    // A successful result lists the files left out, so skipped files still count as a success and
    // are only named here.
    if (!done->empty()) {
        text += "\nPominięto pliki spoza danych kopii:";
        for (const auto& name : *done) text += "\n" + q(name);
    }
    QMessageBox::information(this, "Przywracanie danych", text);
}

void MainWindow::remote_help() {
    // A local copy in the program folder, in any letter case, is preferred; the browser opens only
    // if there is none or it does not start.
    if (auto local = find_ci(m_options.env.base, "pomoczdalna")) {
        ProcessSpec spec;
        spec.program = fs::absolute(*local).string();
        spec.workdir = m_options.env.base;
        if (auto started = start_detached(spec, m_options.env.process); started) return;
    }
    auto ini = IniFile::load(m_options.settings);
    std::string address = ini ? ini->get("Pomoc", "Adres", kHelpAddress) : std::string(kHelpAddress);
    // The address and the path are joined as they stand, and the path brings the slash between
    // them.
    QDesktopServices::openUrl(QUrl(q(address + std::string(kHelpPath))));
}

}  // namespace tvx::rizuzi
