// The document page of the window: the header page, the row pages with
// their list frames and footer sums, and the control sums' groups, all
// built from the model's field and list tables.
#pragma once

#include <QAbstractTableModel>
#include <QTabWidget>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "model/kinds.h"
#include "model/sheet.h"

class QTableView;
class QTableWidget;
class QLineEdit;
class QComboBox;

namespace tvx::jpkeditor {

class Dialogs;

// One row list of the document as a grid's model.
class RowModel : public QAbstractTableModel {
    Q_OBJECT
public:
    RowModel(EditorDocument& document, const ListDef& list, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void reload();
    const ListDef& list() const { return m_list; }
    // Rows shown, when only some are (the lines of one invoice); empty: all.
    void show_only(std::optional<std::vector<size_t>> rows);
    size_t document_row(int row) const;

signals:
    void edited();
    void refused(const QString& message);

private:
    EditorDocument& m_document;
    const ListDef& m_list;
    std::optional<std::vector<size_t>> m_only;
};

// TFrameLista: the grid, its footer of sums and the row actions.
class ListFrame : public QWidget {
    Q_OBJECT
public:
    ListFrame(EditorDocument& document, const ListDef& list, Dialogs& dialogs, QWidget* parent = nullptr);
    QTableView* grid() { return m_grid; }
    RowModel* model() { return m_model; }
    QTableWidget* footer() { return m_footer; }
    void add_row();
    void delete_selected();
    void move_selected(int direction);
    void renumber();
    // Ctrl+S: the rows by the current column; Ctrl+Q: those with its value.
    void sort_by_current();
    void quick_filter();
    void refresh();
    void set_renumber_visible(bool on);
    std::vector<size_t> selected_rows() const;
    // The invoice lines' frame asks which invoice is current for a new line.
    std::function<const Record*()> current_invoice;

signals:
    void edited();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update_footer();
    void widen_to_fit(int column, const QString& text);

    EditorDocument& m_document;
    const ListDef& m_list;
    Dialogs& m_dialogs;
    QTableView* m_grid = nullptr;
    QTableWidget* m_footer = nullptr;
    RowModel* m_model = nullptr;
    QWidget* m_renumber = nullptr;
    int m_sort_column = -1;
    bool m_sort_descending = false;
};

class DocumentPage : public QTabWidget {
    Q_OBJECT
public:
    DocumentPage(EditorDocument document, QString file, Dialogs& dialogs, QWidget* parent = nullptr);

    EditorDocument& document() { return m_document; }
    const EditorKind& kind() const { return *m_document.kind; }
    const QString& file() const { return m_file; }
    void set_file(const QString& file) { m_file = file; }
    bool modified() const { return m_modified; }
    void set_modified(bool on);
    ListFrame* frame(std::string_view list_key);
    // "Faktura/wiersz": 0 the invoices, 1 the lines of the current one.
    ListFrame* invoice_pair(int which) { return m_invoice_pair[which]; }
    QWidget* field(std::string_view key);
    // "Aktualizuj": 1 sales, 2 purchases, another value both.
    void update_controls(int which);
    // Rows came from an import.
    void rows_changed();

signals:
    void modified_changed();

private:
    QWidget* form_page(const std::vector<std::string_view>& groups, int update_which = -1);
    QWidget* header_editor(const HeaderField& field);
    void refresh_fields();
    void follow_rows();
    void filter_invoice_lines();

    EditorDocument m_document;
    QString m_file;
    Dialogs& m_dialogs;
    bool m_modified = false;
    bool m_filling = false;
    std::vector<std::pair<const HeaderField*, QWidget*>> m_fields;
    std::vector<std::pair<std::string_view, ListFrame*>> m_frames;
    ListFrame* m_invoice_pair[2] = {nullptr, nullptr};
};

}  // namespace tvx::jpkeditor
