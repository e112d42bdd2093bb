// The window of qxjpk ("RE ZED"): a thin Qt layer over jpkeditor/model.
// The model reads, edits, sums, imports, prints and saves; the window shows
// a document's pages and hands the user's edits to it.
#pragma once

#include <QMainWindow>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "model/imports.h"
#include "model/kinds.h"

class QMenu;
class QAction;
class QTabWidget;
class QTableView;

namespace tvx::jpkeditor {

// What the window asks the user; tests answer in its place.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    enum Answer { Yes, No, Cancel };
    virtual Answer question(const QString& text, bool with_cancel);
    virtual void message(const QString& text);
    virtual QString open_file();
    virtual QString save_file(const QString& suggested);
    // The import dialogs ("Import danych z pliku JPK VAT"); nothing when cancelled.
    virtual std::optional<ImportChoice> import_file(bool csv);
    // "Import z programu KS-Hurt 2000": runs the import itself.
    virtual void import_kshurt(EditorDocument& document);
    // The PDF of "Drukuj" is shown by the desktop's viewer; when none takes
    // it, a message says where the file is.
    virtual void show_pdf(const QString& file);
};

struct WindowOptions {
    std::filesystem::path recent_files;  // the list's file; "" the user's configuration folder
    std::filesystem::path schemas;       // "xsd"; "" beside the program
    std::filesystem::path templates;     // the printout's templates; "" beside the program
};

class DocumentPage;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(WindowOptions options = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    void set_dialogs(std::unique_ptr<Dialogs> dialogs);
    Dialogs& dialogs() { return *m_dialogs; }

    // "Nowy" with a kind of the registry; false when the user kept the open document.
    bool new_document(const EditorKind& kind);
    // Opens a file (the dialog, the recent files, the command line).
    bool open_file(const QString& file);
    bool save();
    bool save_as();
    void print();
    // Closing the current page: asks about a modified document.
    bool close_page();

    DocumentPage* page() { return m_page; }
    QMenu* new_menu() { return m_new_menu; }
    QMenu* recent_menu() { return m_recent_menu; }
    QAction* action(const QString& text) const;
    QStringList recent_files() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void show_page(DocumentPage* page);
    void update_state();
    void add_recent(const QString& file);
    void load_recent();
    bool write_to(const QString& file);

    WindowOptions m_options;
    std::unique_ptr<Dialogs> m_dialogs;
    DocumentPage* m_page = nullptr;
    QWidget* m_start = nullptr;
    QMenu* m_new_menu = nullptr;
    QMenu* m_recent_menu = nullptr;
    QMenu* m_import_menu = nullptr;
    QStringList m_recent;
};

}  // namespace tvx::jpkeditor
