// TFormMain: the toolbar, the current page, opening, saving, printing and
// the recent files.
#include "window/main_window.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "model/printout.h"
#include "window/pages.h"

namespace tvx::jpkeditor {

namespace fs = std::filesystem;

namespace {

// The length is passed along because a string_view need not end in a zero byte.
QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
const QString kTitle = QStringLiteral("RE ZED");
const QString kXmlFilter = QStringLiteral("Pliki XML (*.xml);;Wszystkie pliki (*.*)");
constexpr int kRecentMax = 10;

// A path given in the options wins; otherwise the result is the program's own folder, or `name`
// inside it. With "xsd" and no option that is the folder "xsd" next to the executable.
fs::path beside_program(const fs::path& given, const char* name = "") {
    if (!given.empty()) return given;
    const fs::path folder = QCoreApplication::applicationDirPath().toStdString();
    // Joining an empty name would leave a trailing separator on the folder, hence the test.
    return *name ? folder / name : folder;
}

}  // namespace

// ---- the dialogs ----------------------------------------------------------------------------

Dialogs::Answer Dialogs::question(const QString& text, bool with_cancel) {
    const auto buttons =
        with_cancel ? QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel : QMessageBox::Yes | QMessageBox::No;
    const auto r = QMessageBox::question(nullptr, kTitle, text, buttons);
    // Any result but Yes and No counts as Cancel, which callers treat as a refusal to go on.
    return r == QMessageBox::Yes ? Yes : r == QMessageBox::No ? No : Cancel;
}

void Dialogs::message(const QString& text) { QMessageBox::information(nullptr, kTitle, text); }

// An empty string means the user cancelled; the caller has to test for it before opening.
QString Dialogs::open_file() { return QFileDialog::getOpenFileName(nullptr, QString(), QString(), kXmlFilter); }

QString Dialogs::save_file(const QString& suggested) {
    // The dialog asks before a file is overwritten.
    return QFileDialog::getSaveFileName(nullptr, QString(), suggested, kXmlFilter);
}

// Runs a modal dialog and returns its choices, or nullopt when it is cancelled. `csv` changes just
// the filter of the file chooser. The lambdas may capture locals by reference because exec() does
// not return until the dialog is done.
std::optional<ImportChoice> Dialogs::import_file(bool csv) {
    QDialog d;
    d.setWindowTitle(QString::fromUtf8("Import danych z pliku JPK VAT"));
    auto* layout = new QVBoxLayout(&d);
    auto* source = new QGroupBox(QString::fromUtf8("Plik źródłowy"), &d);
    auto* row = new QHBoxLayout(source);
    auto* name = new QLineEdit(source);
    auto* browse = new QPushButton(QStringLiteral("..."), source);
    row->addWidget(name, 1);
    row->addWidget(browse);
    QObject::connect(browse, &QPushButton::clicked, &d, [&] {
        const QString f =
            QFileDialog::getOpenFileName(&d, QString::fromUtf8("Wybierz plik JPK"), QString(),
                                         csv ? QStringLiteral("Pliki JPK (*.csv);;Wszystkie pliki (*.*)")
                                             : QStringLiteral("Pliki JPK (*.xml);;Wszystkie pliki (*.*)"));
        // Cancelling the chooser keeps the name already typed.
        if (!f.isEmpty()) name->setText(f);
    });
    auto* options = new QGroupBox(QString::fromUtf8("Opcje importu"), &d);
    auto* col = new QVBoxLayout(options);
    auto* sales = new QCheckBox(QString::fromUtf8("Importuj sprzedaż"), options);
    auto* purchases = new QCheckBox(QString::fromUtf8("Importuj zakup"), options);
    sales->setChecked(true);
    purchases->setChecked(true);
    col->addWidget(sales);
    col->addWidget(purchases);
    auto* buttons = new QDialogButtonBox(&d);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Anuluj"), QDialogButtonBox::RejectRole);
    // The dialog closes through d.accept() once both checks pass; a failed check shows its message
    // and leaves the dialog open with the entries intact.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, [&] {
        if (name->text().trimmed().isEmpty()) {
            message(QString::fromUtf8("Proszę wprowadzić nazwę pliku źródłowego."));
            return;
        }
        if (!QFileInfo::exists(name->text())) {
            message(QString::fromUtf8("Plik źródłowy nie istnieje."));
            return;
        }
        d.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    layout->addWidget(source);
    layout->addWidget(options);
    layout->addWidget(buttons);
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    // The last field asks for the control sums to be updated. This dialog has no box for it, so it
    // stays false; import_kshurt() fills it from its third box.
    return ImportChoice{name->text().toStdString(), sales->isChecked(), purchases->isChecked(), false};
}

// Unlike import_file(), this dialog runs the import itself, so that it can show the progress, and
// works directly on the given document. It reports errors on its own and returns nothing to the
// caller.
void Dialogs::import_kshurt(EditorDocument& document) {
    QDialog d;
    d.setWindowTitle(QString::fromUtf8("Import z programu KS-Hurt 2000"));
    auto* layout = new QVBoxLayout(&d);
    layout->addWidget(new QLabel(QString::fromUtf8("Katalog źródłowy importu"), &d));
    auto* row = new QHBoxLayout;
    auto* folder = new QLineEdit(&d);
    auto* browse = new QPushButton(QStringLiteral("..."), &d);
    row->addWidget(folder, 1);
    row->addWidget(browse);
    layout->addLayout(row);
    QObject::connect(browse, &QPushButton::clicked, &d, [&] {
        const QString f = QFileDialog::getExistingDirectory(&d);
        if (!f.isEmpty()) folder->setText(f);
    });
    auto* options = new QGroupBox(QStringLiteral("Opcje"), &d);
    auto* col = new QVBoxLayout(options);
    // These boxes start unchecked, unlike those of import_file(), so the user has to pick what is
    // imported.
    auto* sales = new QCheckBox(QString::fromUtf8("Importuj sprzedaż"), options);
    auto* purchases = new QCheckBox(QString::fromUtf8("Importuj zakupy"), options);
    auto* sums = new QCheckBox(QString::fromUtf8("Aktualizuj sumy kontrolne"), options);
    col->addWidget(sales);
    col->addWidget(purchases);
    col->addWidget(sums);
    layout->addWidget(options);
    auto* progress = new QGroupBox(QString::fromUtf8("Postęp importu"), &d);
    auto* bars = new QVBoxLayout(progress);
    auto* files = new QProgressBar(progress);
    auto* records = new QProgressBar(progress);
    bars->addWidget(files);
    bars->addWidget(records);
    layout->addWidget(progress);
    auto* buttons = new QDialogButtonBox(&d);
    // The box's accepted signal is left unconnected, so pressing this button does not close the
    // dialog by itself. Its clicked handler below does so after a successful import.
    QPushButton* run = buttons->addButton(QStringLiteral("Wykonaj"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Anuluj"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    QObject::connect(run, &QPushButton::clicked, &d, [&] {
        // The progress callback lets events through while the import runs. Without this lock a
        // second click on the button could start another import into the same document from within
        // the first.
        for (QWidget* w :
             {static_cast<QWidget*>(options), static_cast<QWidget*>(buttons), static_cast<QWidget*>(folder)})
            w->setEnabled(false);
        const ImportChoice choice{folder->text().toStdString(), sales->isChecked(), purchases->isChecked(),
                                  sums->isChecked()};
        // The namespace is spelled out because inside this method the plain name would find
        // Dialogs::import_kshurt(). The callback's first pair of numbers drives the upper bar and
        // the second pair the lower one: 2, 5, 30, 120 shows 2 of 5 above and 30 of 120 below.
        const Status s = jpkeditor::import_kshurt(document, choice, [&](int f, int fs, int r, int rs) {
            files->setRange(0, fs);
            files->setValue(f);
            records->setRange(0, rs);
            records->setValue(r);
            // The import keeps the window's thread busy, so the bars would not be redrawn until
            // its end without this call.
            QCoreApplication::processEvents();
        });
        // Unlocked before the result is looked at, so after a failure the user can change the
        // folder or the options and run it again.
        for (QWidget* w :
             {static_cast<QWidget*>(options), static_cast<QWidget*>(buttons), static_cast<QWidget*>(folder)})
            w->setEnabled(true);
        if (!s.ok()) {
            message(q(s.error().message));
            return;
        }
        message(QString::fromUtf8("Import zakończony."));
        d.accept();
    });
    d.exec();
}

void Dialogs::show_pdf(const QString& file) {
    // xdg-open ends at once when a viewer took the file, with an error when
    // none did; the user is then told where the PDF is, to open it himself.
    auto* opener = new QProcess(qApp);
    // Takes a copy of the file name, because it is called from the event loop after show_pdf() has
    // returned.
    auto no_viewer = [this, file] {
        message(QString::fromUtf8("Żadna przeglądarka plików PDF nie otworzyła wydruku.\nWydruk zapisano w pliku:\n") +
                file);
    };
    QObject::connect(opener, &QProcess::finished, opener, [opener, no_viewer](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || code != 0) no_viewer();
        opener->deleteLater();
    });
    // A process that failed to start never sends finished, so its message and cleanup happen here.
    // Other errors are passed over: after a crash finished still comes, with a status other than
    // NormalExit, and handling both would show the message twice.
    QObject::connect(opener, &QProcess::errorOccurred, opener, [opener, no_viewer](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        no_viewer();
        opener->deleteLater();
    });
    opener->start(QStringLiteral("xdg-open"), {file});
}

// ---- the window -----------------------------------------------------------------------------

MainWindow::MainWindow(WindowOptions options, QWidget* parent)
    : QMainWindow(parent), m_options(std::move(options)), m_dialogs(std::make_unique<Dialogs>()) {
    setWindowTitle(kTitle);
    resize(1100, 720);
    auto* bar = addToolBar(QStringLiteral("Narzędzia"));
    bar->setObjectName(QStringLiteral("Narzedzia"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);

    m_new_menu = new QMenu(this);
    for (const EditorKind& k : editor_kinds()) {
        QAction* a = m_new_menu->addAction(q(k.description));
        // The action keeps a reference to the list's element, so the list behind editor_kinds()
        // must live as long as this window.
        connect(a, &QAction::triggered, this, [this, &k] { new_document(k); });
    }
    auto* new_button = new QToolButton(this);
    new_button->setText(QStringLiteral("Nowy"));
    new_button->setMenu(m_new_menu);
    // The button has no action of its own; a click opens the menu at once.
    new_button->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(new_button);

    m_recent_menu = new QMenu(this);
    auto* open = new QAction(QString::fromUtf8("Otwórz"), this);
    // This action has both a menu, the recent files, and a trigger of its own, which asks for a
    // file.
    open->setMenu(m_recent_menu);
    connect(open, &QAction::triggered, this, [this] {
        const QString f = m_dialogs->open_file();
        if (!f.isEmpty()) open_file(f);
    });
    bar->addAction(open);
    // The text given here is also the key by which action() finds the action. update_state() looks
    // up four toolbar actions that way, so a caption changed here must be changed there too.
    auto add = [&](const QString& text, auto slot) {
        auto* a = new QAction(text, this);
        a->setIconText(text);  // the toolbar keeps "..." of "Zapisz jako..."
        connect(a, &QAction::triggered, this, slot);
        bar->addAction(a);
        return a;
    };
    add(QStringLiteral("Zapisz"), [this] { save(); });
    add(QStringLiteral("Zapisz jako..."), [this] { save_as(); });
    m_import_menu = new QMenu(this);
    auto* import = new QAction(QStringLiteral("Importuj"), this);
    import->setMenu(m_import_menu);
    bar->addAction(import);
    add(QStringLiteral("Drukuj"), [this] { print(); });
    add(QStringLiteral("Pomoc"), [] {});
    // Goes through closeEvent(), so unsaved changes are asked about here as well.
    add(QStringLiteral("Koniec"), [this] { close(); });

    // "Importuj" of the JPK_VAT page.
    struct Import {
        const char* caption;
        int kind;  // 0 XML, 1 CSV, 2 KS-Hurt
    };
    for (const Import& i :
         {Import{"Import danych z innego pliku JPK VAT XML", 0}, Import{"Import danych z pliku JPK VAT CSV", 1},
          Import{"Import z programu KS-Hurt 2000", 2}}) {
        QAction* a = m_import_menu->addAction(QString::fromUtf8(i.caption));
        // The number is copied into the lambda because `i` refers to an element of a temporary
        // list that is gone after the loop.
        connect(a, &QAction::triggered, this, [this, kind = i.kind] {
            // The action is disabled for other pages by update_state(); the test also covers a
            // trigger that comes by another way.
            if (!m_page || m_page->kind().Kod != "JPK_VAT") return;
            if (kind == 2) {
                // No status to check here, since the dialog shows its own errors.
                m_dialogs->import_kshurt(m_page->document());
            } else {
                const auto choice = m_dialogs->import_file(kind == 1);
                if (!choice) return;
                const Status s =
                    kind == 1 ? import_csv(m_page->document(), *choice) : import_xml(m_page->document(), *choice);
                if (!s.ok()) m_dialogs->message(q(s.error().message));
            }
            // Reached after a failed import too, and after the KS-Hurt dialog however it ended; a
            // cancelled file choice has already returned.
            m_page->rows_changed();
        });
    }

    statusBar();
    // An empty widget fills the window until a document is opened.
    m_start = new QWidget(this);
    setCentralWidget(m_start);
    // Both calls depend on what was built above: load_recent() fills m_recent_menu, and
    // update_state() uses the actions it looks up, so they must already exist.
    load_recent();
    update_state();
}

MainWindow::~MainWindow() = default;

// The former object is destroyed here, while pages are given *m_dialogs when they are made. Call
// this before a document is opened.
void MainWindow::set_dialogs(std::unique_ptr<Dialogs> dialogs) { m_dialogs = std::move(dialogs); }

// Searches all descendants for an exact text, so "Zapisz" does not find "Zapisz jako...". Gives
// null when nothing matches.
QAction* MainWindow::action(const QString& text) const {
    for (QAction* a : findChildren<QAction*>())
        if (a->text() == text) return a;
    return nullptr;
}

QStringList MainWindow::recent_files() const { return m_recent; }

// Puts a page, or with null the empty start widget, in the middle of the window. For a page the
// title still names the previous document, so new_document() and open_file() set it right after
// this call.
void MainWindow::show_page(DocumentPage* page) {
    // Deletion waits for the event loop, so code of the old page that is still running can finish.
    if (m_page) m_page->deleteLater();
    m_page = page;
    if (page) {
        // From here on a change of the page's modified state updates the save action and the
        // title's asterisk.
        connect(page, &DocumentPage::modified_changed, this, [this] { update_state(); });
        setCentralWidget(page);
        // setCentralWidget() has disposed of the start widget, so the pointer must not be kept.
        m_start = nullptr;
    } else {
        m_start = new QWidget(this);
        setCentralWidget(m_start);
        setWindowTitle(kTitle);
        statusBar()->clearMessage();
    }
    update_state();
}

// Derives the actions' state and the title's asterisk from the current page. It can be called at
// any time after the toolbar is built, and repeated calls change nothing more.
void MainWindow::update_state() {
    const bool document = m_page != nullptr;
    action(QStringLiteral("Zapisz"))->setEnabled(document && m_page->modified());
    action(QStringLiteral("Zapisz jako..."))->setEnabled(document);
    action(QStringLiteral("Drukuj"))->setEnabled(document);
    action(QStringLiteral("Importuj"))->setEnabled(document && m_page->kind().Kod == "JPK_VAT");
    if (!document) return;
    QString title = windowTitle();
    // The test for an asterisk already there keeps repeated calls from piling them up: "A" becomes
    // "A*" and stays so, and goes back to "A" once the page is unmodified.
    if (m_page->modified() && !title.endsWith('*')) setWindowTitle(title + '*');
    if (!m_page->modified() && title.endsWith('*')) setWindowTitle(title.chopped(1));
}

// Tells whether the current page may be given up; it does not remove the page. True means there
// was nothing to save, the user declined, or saving worked. Callers must stop on false.
bool MainWindow::close_page() {
    if (!m_page || !m_page->modified()) return true;
    const auto a = m_dialogs->question(QString::fromUtf8("Dokument został zmieniony. Czy zapisać zmiany?"), true);
    if (a == Dialogs::Cancel) return false;
    // A failed save, or a cancelled choice of file name, counts as a refusal, so the changes are
    // not lost.
    if (a == Dialogs::Yes) return save();
    return true;
}

bool MainWindow::new_document(const EditorKind& kind) {
    if (!close_page()) return false;
    // The namespace picks the free function, which this method's name would hide. The empty file
    // name marks a document never saved, and makes save() ask for a name.
    show_page(new DocumentPage(jpkeditor::new_document(kind), QString(), *m_dialogs, this));
    const QString what = q(kind.Kod) + " (" + q(kind.Wariant) + ") - NOWY";
    statusBar()->showMessage(what);
    setWindowTitle(kTitle + " - " + what);
    return true;
}

bool MainWindow::open_file(const QString& file) {
    if (!close_page()) return false;
    // The file is read before the page is replaced, so when it cannot be opened the current
    // document stays in the window.
    auto doc = open_document(file.toStdString());
    if (!doc) {
        m_dialogs->message(q(doc.error().message));
        return false;
    }
    // Taken before *doc is moved into the page, as doc is not to be read after that.
    const EditorKind& k = *doc->kind;
    show_page(new DocumentPage(std::move(*doc), file, *m_dialogs, this));
    const QString what = q(k.Kod) + " (" + q(k.Wariant) + ") - " + file;
    statusBar()->showMessage(what);
    setWindowTitle(kTitle + " - " + what);
    add_recent(file);
    return true;
}

// Needs a page; save() and save_as() check for one. The steps go from building the text through
// the schema check to the disk, and a failure or a refusal at any of them returns before the
// page's name, title or modified mark is touched.
bool MainWindow::write_to(const QString& file) {
    auto text = document_text(m_page->document());
    if (!text) {
        m_dialogs->message(q(text.error().message));
        return false;
    }
    // No question means nothing to ask, and the saving goes on. Otherwise the file is written just
    // when the user answers Yes. The schemas come from the options or from "xsd" next to the
    // program.
    if (const auto question = schema_question(*text, beside_program(m_options.schemas, "xsd")))
        if (m_dialogs->question(q(*question), false) != Dialogs::Yes) return false;
    if (const Status s = save_text(*text, file.toStdString()); !s.ok()) {
        m_dialogs->message(q(s.error().message));
        return false;
    }
    // The page takes the new name once the file is written, so after "Zapisz jako..." the next
    // plain save goes to the new file.
    m_page->set_file(file);
    const QString what = q(m_page->kind().Kod) + " - " + file;
    statusBar()->showMessage(what);
    setWindowTitle(kTitle + " - " + what);
    // Cleared last, after the write succeeded; this is what lets close_page() pass without a
    // question.
    m_page->set_modified(false);
    add_recent(file);
    return true;
}

bool MainWindow::save() {
    if (!m_page) return false;
    if (m_page->file().isEmpty()) return save_as();
    return write_to(m_page->file());
}

bool MainWindow::save_as() {
    if (!m_page) return false;
    // The current name is the suggestion, empty for a new document. An empty answer is a cancel
    // and counts as not saved.
    const QString f = m_dialogs->save_file(m_page->file());
    if (f.isEmpty()) return false;
    return write_to(f);
}

void MainWindow::print() {
    if (!m_page) return;
    // The process number in the name keeps two running programs apart: process 4321 writes
    // qxjpk-4321.pdf. Printing again in the same program uses the same name.
    const QString pdf = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                            .filePath(QStringLiteral("qxjpk-%1.pdf").arg(QCoreApplication::applicationPid()));
    // Without a folder in the options the templates are looked for in the program's folder itself,
    // not in a subfolder as the schemas are.
    const Status s = print_pdf(m_page->document(), beside_program(m_options.templates), pdf.toStdString());
    if (!s.ok()) {
        m_dialogs->message(q(s.error().message));
        return;
    }
    m_dialogs->show_pdf(pdf);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // An ignored event keeps the window open, as after Cancel or a save that failed.
    if (close_page()) event->accept();
    else event->ignore();
}

// ---- recent files ---------------------------------------------------------------------------

void MainWindow::load_recent() {
    // The options may name the settings file; otherwise it lies in the user's configuration
    // folder. add_recent() works out the same path, and the two must agree or the list would be
    // written to one file and read from another.
    QString file = QString::fromStdString(m_options.recent_files.string());
    if (file.isEmpty())
        file = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                   .filePath(QStringLiteral("talvorex/qxjpk.ini"));
    QSettings settings(file, QSettings::IniFormat);
    // A missing file or key gives an empty list, and so an empty menu.
    m_recent = settings.value(QStringLiteral("ostatnie")).toStringList();
    // Emptied first, since this also runs after each addition and would otherwise append the whole
    // list again.
    m_recent_menu->clear();
    for (int i = 0; i < m_recent.size(); ++i) {
        const QString f = m_recent[i];
        // Numbered from 1 for the user, while the list counts from 0.
        QAction* a = m_recent_menu->addAction(QString::number(i + 1) + ".  " + f);
        connect(a, &QAction::triggered, this, [this, f] {
            // A file that is no longer there is passed over.
            if (QFileInfo::exists(f)) open_file(f);
        });
    }
}

void MainWindow::add_recent(const QString& file) {
    // The absolute path makes one file the same entry however it was named, and keeps it valid
    // when the program is later started in another folder.
    const QString absolute = QFileInfo(file).absoluteFilePath();
    // Removing before prepending moves a known file to the front without a duplicate: adding C to
    // A, B, C gives C, A, B. An eleventh file pushes out the one at the end.
    m_recent.removeAll(absolute);
    m_recent.prepend(absolute);
    while (m_recent.size() > kRecentMax) m_recent.removeLast();
    QString path = QString::fromStdString(m_options.recent_files.string());
    if (path.isEmpty())
        path = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                   .filePath(QStringLiteral("talvorex/qxjpk.ini"));
    {
        // The inner block ends this object before load_recent() reads the list back; QSettings
        // writes pending changes at the latest when it is destroyed.
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue(QStringLiteral("ostatnie"), m_recent);
    }
    // Rebuilds the menu from the stored list, so its order and numbers follow the change.
    load_recent();
}

}  // namespace tvx::jpkeditor
