// The pages of a document, built from the model's tables.
#include "window/pages.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "model/views.h"
#include "window/main_window.h"

namespace tvx::jpkeditor {

namespace {

// The view's length is passed on, so text without a closing zero converts correctly; the bytes are
// read as UTF-8.
QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
// toStdString gives UTF-8 too, so text passed through s and back through q is unchanged.
std::string s(const QString& text) { return text.toStdString(); }

}  // namespace

// ---- RowModel -------------------------------------------------------------------------------

RowModel::RowModel(EditorDocument& document, const ListDef& list, QObject* parent)
    : QAbstractTableModel(parent), m_document(document), m_list(list) {}

// A table has no child rows, so a valid parent gives 0. Nothing is cached: without a filter the
// count comes from the document at each call, so a change to the rows must be followed by a model
// reset.
int RowModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return m_only ? static_cast<int>(m_only->size()) : static_cast<int>(rows(m_document, m_list).size());
}

int RowModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_list.columns.size());
}

// Maps a row of the grid to its row in the document. With m_only = {4, 7}, grid row 1 is document
// row 7; without a filter both numbers are the same. The row must be below rowCount(), as nothing
// is checked here.
size_t RowModel::document_row(int row) const {
    return m_only ? (*m_only)[static_cast<size_t>(row)] : static_cast<size_t>(row);
}

// The filter is undone by document_row, so a cell shows the right record in a filtered or sorted
// grid too.
QVariant RowModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const Column& c = m_list.columns[static_cast<size_t>(index.column())];
    if (role == Qt::TextAlignmentRole && (c.kind == FieldKind::Amount || c.kind == FieldKind::Integer))
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    // Display and edit share one text: the cell editor opens with the formatted value, and setData
    // gets back text in that same form.
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    const Record& r = rows(m_document, m_list)[document_row(index.row())].record();
    return q(cell_text(r.get(c.key), c.kind));
}

bool RowModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole) return false;
    const Column& c = m_list.columns[static_cast<size_t>(index.column())];
    // set_cell judges the text. When it refuses, the message goes out through refused and neither
    // dataChanged nor edited follows, so the page isn't marked as modified.
    const Status st = set_cell(m_document, m_list, document_row(index.row()), c, s(value.toString()));
    if (!st.ok()) {
        emit refused(q(st.error().message));
        return false;
    }
    // dataChanged lets the frame widen the column to the new value; edited then recomputes the
    // footer and reaches the page.
    emit dataChanged(index, index);
    emit edited();
    return true;
}

QVariant RowModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal)
        return q(m_list.columns[static_cast<size_t>(section)].caption);
    if (role == Qt::ToolTipRole && orientation == Qt::Horizontal)
        return q(m_list.columns[static_cast<size_t>(section)].hint);
    // Vertical headers count the rows shown, not those of the document: with m_only = {4, 7} they
    // read 1 and 2.
    if (role == Qt::DisplayRole) return section + 1;
    return {};
}

// No column is read-only at this level; an unsuitable value is turned away later, in setData.
Qt::ItemFlags RowModel::flags(const QModelIndex& index) const {
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

// The rows live in the document and have already changed when this runs, so the empty reset only
// makes the views read them again. Views lose their selection and current cell by it. m_only stays
// in force, so its row numbers must still fit the document.
void RowModel::reload() {
    beginResetModel();
    endResetModel();
}

// nullopt shows the whole list, while a vector without elements shows no row at all. The order of
// the vector is the order on screen, which is how sorting works. The assignment stands inside the
// reset because it changes rowCount().
void RowModel::show_only(std::optional<std::vector<size_t>> only) {
    beginResetModel();
    m_only = std::move(only);
    endResetModel();
}

// ---- ListFrame ------------------------------------------------------------------------------

ListFrame::ListFrame(EditorDocument& document, const ListDef& list, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent), m_document(document), m_list(list), m_dialogs(dialogs) {
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto button = [&](const char* text, auto slot) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        // The caption doubles as the object name, by which a button can be found among the frame's
        // children.
        b->setObjectName(QString::fromUtf8(text));
        connect(b, &QPushButton::clicked, this, slot);
        bar->addWidget(b);
        return b;
    };
    button("Dodaj wiersz", [this] { add_row(); });
    button("Usuń zaznaczone wiersze", [this] { delete_selected(); });
    button("Przesuń w górę", [this] { move_selected(-1); });
    button("Przesuń w dół", [this] { move_selected(1); });
    m_renumber = button("Przenumeruj", [this] { renumber(); });
    m_renumber->setVisible(!list.number.empty());
    bar->addStretch();
    layout->addLayout(bar);

    // The model is set on the grid before anything asks for the selection model or the column
    // widths, as both depend on it.
    m_model = new RowModel(document, list, this);
    m_grid = new QTableView(this);
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The filter sees the grid's key presses before the grid does, so the Ctrl shortcuts in
    // eventFilter take precedence over the table's own.
    m_grid->installEventFilter(this);
    layout->addWidget(m_grid, 1);
    // The footer is brought up to date first, so whoever listens to the frame's edited finds the
    // sums already matching the rows.
    connect(m_model, &RowModel::edited, this, [this] {
        update_footer();
        emit edited();
    });
    // Only the first cell of the range is measured, which is enough because setData reports one
    // cell at a time.
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex&) {
        if (from.isValid()) widen_to_fit(from.column(), from.data().toString());
    });
    connect(m_model, &RowModel::refused, this, [this](const QString& m) { m_dialogs.message(m); });

    // The footer: one row of sums under the grid, scrolled with it.
    m_footer = new QTableWidget(1, static_cast<int>(list.columns.size()), this);
    m_footer->horizontalHeader()->hide();
    m_footer->verticalHeader()->setFixedWidth(m_grid->verticalHeader()->sizeHint().width());
    m_footer->setVerticalHeaderLabels({QString()});
    m_footer->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Without bars of its own the footer moves only with the grid's horizontal bar, connected
    // below.
    m_footer->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_footer->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_footer->setFixedHeight(m_footer->rowHeight(0) + 4);
    connect(m_grid->horizontalScrollBar(), &QScrollBar::valueChanged, m_footer->horizontalScrollBar(),
            &QScrollBar::setValue);
    // Dragging a header, fitting the columns and widen_to_fit all end in sectionResized, so this
    // one connection keeps each sum under its column.
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int size) { m_footer->setColumnWidth(column, size); });
    bool sums = false;
    for (const Column& c : list.columns) sums = sums || c.sum;
    // A list without summed columns hides the footer; it is still filled and resized, which does
    // no harm.
    m_footer->setVisible(sums);
    layout->addWidget(m_footer);
    // The captions readable; the footer follows each column's width and the
    // grid's row numbers.
    m_grid->resizeColumnsToContents();
    for (int c = 0; c < m_model->columnCount(); ++c) {
        // An amount column holds at least a million with its grosze.
        if (list.columns[static_cast<size_t>(c)].kind == FieldKind::Amount)
            widen_to_fit(c, QStringLiteral("9 999 999,99"));
        // Copied by hand as well, because a column whose width didn't change in the steps above
        // sent no sectionResized.
        m_footer->setColumnWidth(c, m_grid->columnWidth(c));
    }
    // The row numbers take more room as the list grows, for instance from 99 to 100 rows, and the
    // footer's header must grow along or the sums shift sideways.
    connect(m_grid->verticalHeader(), &QHeaderView::geometriesChanged, this,
            [this] { m_footer->verticalHeader()->setFixedWidth(m_grid->verticalHeader()->width()); });
    update_footer();
}

// This can hide the button but not force it: a list without a number column never shows it.
void ListFrame::set_renumber_visible(bool on) { m_renumber->setVisible(on && !m_list.number.empty()); }

// The sums are taken from the document's list, not from the model, so they cover all its rows even
// while the grid is filtered.
void ListFrame::update_footer() {
    for (size_t c = 0; c < m_list.columns.size(); ++c) {
        const Column& col = m_list.columns[c];
        const QString text = col.sum ? q(format_amount(footer_sum(m_document, m_list, col))) : QString();
        auto* item = new QTableWidgetItem(text);
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // setItem takes ownership and deletes the item it replaces, so making new items on each
        // update leaks nothing.
        m_footer->setItem(0, static_cast<int>(c), item);
        if (col.sum) widen_to_fit(static_cast<int>(c), text);
    }
}

// A column sized to its caption and first rows widens when a value or its
// sum needs more, so that an amount is never shown cut.
void ListFrame::widen_to_fit(int column, const QString& text) {
    // The 12 pixels leave room around the text. Columns only grow here: a text of 80 pixels needs
    // 92, so a column of 90 becomes 92 and one of 100 stays.
    const int need = m_grid->fontMetrics().horizontalAdvance(text) + 12;
    if (m_grid->columnWidth(column) < need) m_grid->setColumnWidth(column, need);
}

void ListFrame::refresh() {
    m_model->reload();
    update_footer();
}

// Returns document rows, mapped through the filter. They are sorted because selectedRows()
// promises no order and a sorted grid mixes them; delete_rows and move_rows thus get ascending
// numbers.
std::vector<size_t> ListFrame::selected_rows() const {
    std::vector<size_t> out;
    for (const QModelIndex& i : m_grid->selectionModel()->selectedRows()) out.push_back(m_model->document_row(i.row()));
    std::sort(out.begin(), out.end());
    return out;
}

void ListFrame::add_row() {
    const QModelIndex current = m_grid->currentIndex();
    // The place is worked out while the filter still holds. With m_only = {4, 7} and the first
    // shown row current, the new row goes to 5; without a current cell it goes to the end.
    const size_t at = current.isValid() ? m_model->document_row(current.row()) + 1 : rows(m_document, m_list).size();
    const Record* invoice = current_invoice ? current_invoice() : nullptr;
    // The namespace is needed: inside the class the bare name would find this member instead of
    // the model's function.
    jpkeditor::add_row(m_document, m_list, at, invoice);
    // The insertion shifts the rows behind it, so the old filter's numbers no longer fit; dropping
    // it also keeps the new row from being hidden.
    m_model->show_only(std::nullopt);
    refresh();
    emit edited();
    if (at < static_cast<size_t>(m_model->rowCount())) m_grid->selectRow(static_cast<int>(at));
}

void ListFrame::delete_selected() {
    // Without a selection the method ends before the question is asked, and nothing is reported as
    // edited.
    const std::vector<size_t> selected = selected_rows();
    if (selected.empty()) return;
    if (m_dialogs.question(QString::fromUtf8("Czy usunąć zaznaczone wiersze?"), false) != Dialogs::Yes) return;
    delete_rows(m_document, m_list, selected);
    // The filter may name rows that are gone or have moved up, so it must go before the grid reads
    // the document again. A sorted view returns to document order here.
    m_model->show_only(std::nullopt);
    refresh();
    emit edited();
}

void ListFrame::move_selected(int direction) {
    // A direction of -1 moves up and 1 moves down. move_rows returns the rows' new places, which
    // are needed below because the reset clears the selection.
    const std::vector<size_t> moved = move_rows(m_document, m_list, selected_rows(), direction);
    m_model->show_only(std::nullopt);
    refresh();
    // With the filter gone, document rows and grid rows are the same, so the returned numbers can
    // be used directly. Selecting them again lets the next press move the same rows further.
    for (size_t r : moved)
        m_grid->selectionModel()->select(m_model->index(static_cast<int>(r), 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
    emit edited();
}

void ListFrame::sort_by_current() {
    const QModelIndex current = m_grid->currentIndex();
    if (!current.isValid()) return;
    // Pressed again on the same column, the order turns round.
    m_sort_descending = m_sort_column == current.column() && !m_sort_descending;
    // Stored only after the comparison above, which needs the previous column. For column 2 the
    // first press sorts upwards, the second downwards, the third upwards again; another column
    // starts upwards.
    m_sort_column = current.column();
    // Sorting changes only what the grid shows; the records keep their order in the document. It
    // replaces any filter in force.
    m_model->show_only(
        sorted_rows(m_document, m_list, m_list.columns[static_cast<size_t>(current.column())], m_sort_descending));
}

void ListFrame::quick_filter() {
    const QModelIndex current = m_grid->currentIndex();
    if (!current.isValid()) return;
    const Column& c = m_list.columns[static_cast<size_t>(current.column())];
    // The comparison text is the cell as shown, in its formatted form. The search covers the whole
    // list, so a second quick filter replaces the first instead of narrowing it.
    m_model->show_only(rows_with(m_document, m_list, c, s(current.data().toString())));
}

void ListFrame::renumber() {
    const QModelIndex current = m_grid->currentIndex();
    // The model gets the document row of the current cell, or 0 when there is none. Unlike adding,
    // deleting and moving, this leaves the filter on.
    jpkeditor::renumber(m_document, m_list, current.isValid() ? m_model->document_row(current.row()) : 0);
    refresh();
    emit edited();
}

// Returning true consumes the key, so the grid never sees it; whatever isn't handled here goes on
// to the base class.
bool ListFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        // Only the Ctrl bit is tested, so Ctrl+Shift passes too, which plus and asterisk need on
        // many keyboards.
        if (k->modifiers() & Qt::ControlModifier) {
            QItemSelectionModel* sel = m_grid->selectionModel();
            switch (k->key()) {
                case Qt::Key_A: m_grid->selectAll(); return true;
                case Qt::Key_Minus: sel->clearSelection(); return true;
                // Toggling each shown row inverts the selection.
                case Qt::Key_Asterisk:
                    for (int r = 0; r < m_model->rowCount(); ++r)
                        sel->select(m_model->index(r, 0), QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
                    return true;
                case Qt::Key_Plus: m_grid->resizeColumnsToContents(); return true;
                case Qt::Key_C:
                    // Only the current cell is copied, however many rows are selected.
                    QApplication::clipboard()->setText(m_grid->currentIndex().data().toString());
                    return true;
                case Qt::Key_S: sort_by_current(); return true;
                case Qt::Key_Q: quick_filter(); return true;
                // Shows the whole list in document order, ending a filter as well as a sort.
                case Qt::Key_H: m_model->show_only(std::nullopt); return true;
                case Qt::Key_T: {
                    bool ok = false;
                    const QString text = QInputDialog::getText(this, QString::fromUtf8("Filtr"),
                                                               QString::fromUtf8("Wiersze zawierające:"),
                                                               QLineEdit::Normal, QString(), &ok);
                    // Cancel leaves the present filter alone, while confirming an empty text
                    // removes it; ok tells the two apart.
                    if (ok)
                        m_model->show_only(text.isEmpty()
                                               ? std::nullopt
                                               : std::optional(rows_containing(m_document, m_list, s(text))));
                    return true;
                }
                case Qt::Key_W: {
                    QMenu menu(this);
                    for (int c = 0; c < m_model->columnCount(); ++c) {
                        QAction* a = menu.addAction(m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
                        a->setCheckable(true);
                        a->setChecked(!m_grid->isColumnHidden(c));
                        connect(a, &QAction::toggled, this, [this, c](bool on) {
                            m_grid->setColumnHidden(c, !on);
                            // The footer's column is hidden together with the grid's, otherwise
                            // the sums to its right would stand under the wrong columns.
                            m_footer->setColumnHidden(c, !on);
                        });
                    }
                    menu.exec(m_grid->mapToGlobal(m_grid->rect().center()));
                    return true;
                }
                case Qt::Key_F: {
                    bool ok = false;
                    const QString text =
                        QInputDialog::getText(this, QString::fromUtf8("Znajdź"), QString::fromUtf8("Szukany tekst:"),
                                              QLineEdit::Normal, QString(), &ok);
                    if (!ok || text.isEmpty()) return true;
                    // The search starts below the current row, so repeating it moves on to the
                    // next match.
                    const int start = m_grid->currentIndex().isValid() ? m_grid->currentIndex().row() + 1 : 0;
                    for (int i = 0; i < m_model->rowCount(); ++i) {
                        // Wraps round at the end: with 5 rows and row 3 current the order is 4, 0,
                        // 1, 2, 3, so the current row comes last. Only rows shown by the filter
                        // are searched, and with none the loop doesn't run, so there is no
                        // division by zero.
                        const int r = (start + i) % m_model->rowCount();
                        for (int c = 0; c < m_model->columnCount(); ++c)
                            if (m_model->index(r, c).data().toString().contains(text, Qt::CaseInsensitive)) {
                                m_grid->setCurrentIndex(m_model->index(r, c));
                                return true;
                            }
                    }
                    return true;
                }
                default: break;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- DocumentPage ---------------------------------------------------------------------------

DocumentPage::DocumentPage(EditorDocument document, QString file, Dialogs& dialogs, QWidget* parent)
    : QTabWidget(parent), m_document(std::move(document)), m_file(std::move(file)), m_dialogs(dialogs) {
    // From here on the member is used, as the parameter has been moved from. The frames and their
    // models keep references to m_document, so it must stay in place as long as they are used.
    const EditorKind& k = *m_document.kind;
    addTab(form_page({"Urząd i cel", "Data wytworzenia i okres", "Pozostałe dane", "Podmiot i adres"}),
           QString::fromUtf8("Nagłówek"));
    if (k.Kod == "JPK_PKPIR")
        addTab(form_page({"Dane dotyczące ustalenia dochodu w roku podatkowym",
                          "Spisy z natury sporządzone w ciągu roku podatkowego"}),
               QString::fromUtf8("Informacje"));
    // Each frame keeps a reference to its ListDef and m_frames a view of its key, so the tables
    // behind lists_of must outlive the page.
    for (const ListDef& list : lists_of(k)) {
        auto* holder = new QWidget(this);
        auto* layout = new QVBoxLayout(holder);
        auto* frame = new ListFrame(m_document, list, m_dialogs, holder);
        m_frames.emplace_back(list.key, frame);
        // The control sums follow the rows first, so listeners of modified_changed see fields that
        // already match.
        connect(frame, &ListFrame::edited, this, [this] {
            follow_rows();
            set_modified(true);
        });
        layout->addWidget(frame, 1);
        if (k.Kod == "JPK_VAT") {
            const bool sales = list.key == "sprzedaz";
            // The number ties the button to its list: 1 recomputes the sales sums, 2 the purchase
            // sums.
            layout->addWidget(form_page(
                {sales ? "Sumy kontrolne dla ewidencji sprzedaży VAT" : "Sumy kontrolne dla ewidencji zakupu VAT"},
                sales ? 1 : 2));
        } else if (k.Kod == "JPK_PKPIR") {
            layout->addWidget(form_page({"Sumy kontrolne"}, 0));
        } else {
            frame->set_renumber_visible(false);
        }
        addTab(holder, q(list.page));
    }
    if (k.Kod == "JPK_FA") {
        // "Faktura/wiersz": the invoices above the lines of the current one.
        auto* split = new QSplitter(Qt::Vertical, this);
        const auto lists = lists_of(k);
        // These frames are a second pair over the same two lists, each with its own model and
        // filter. The code relies on the order of the kind's lists: invoices first, their lines
        // second.
        m_invoice_pair[0] = new ListFrame(m_document, lists[0], m_dialogs, split);
        m_invoice_pair[1] = new ListFrame(m_document, lists[1], m_dialogs, split);
        for (ListFrame* f : m_invoice_pair) {
            f->set_renumber_visible(false);
            // The row actions drop the filter of the lines' grid, so after each edit it is set
            // again for the current invoice.
            connect(f, &ListFrame::edited, this, [this] {
                set_modified(true);
                filter_invoice_lines();
            });
        }
        // Asked by add_row at the moment a line is added. The pointer leads into the document's
        // list, so it is for immediate use and not for keeping; nullptr means that no invoice is
        // current.
        m_invoice_pair[1]->current_invoice = [this]() -> const Record* {
            const QModelIndex i = m_invoice_pair[0]->grid()->currentIndex();
            const List& invoices = rows(m_document, lists_of(*m_document.kind)[0]);
            if (!i.isValid() || invoices.empty()) return nullptr;
            return &invoices[m_invoice_pair[0]->model()->document_row(i.row())].record();
        };
        // The lines' page takes the invoice current on the invoices' page.
        frame("Pozycje")->current_invoice = [this]() -> const Record* {
            ListFrame* invoices = frame("Faktury");
            const QModelIndex i = invoices->grid()->currentIndex();
            const List& all = rows(m_document, lists_of(*m_document.kind)[0]);
            if (!i.isValid() || all.empty()) return nullptr;
            return &all[static_cast<size_t>(i.row())].record();
        };
        connect(m_invoice_pair[0]->grid()->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this] { filter_invoice_lines(); });
        addTab(split, QString::fromUtf8("Faktura/wiersz"));
        // An edit in one frame isn't announced to the other frame over the same list, so switching
        // tabs makes them read the document again.
        connect(this, &QTabWidget::currentChanged, this, [this] {
            for (auto& [key, f] : m_frames) f->refresh();
            m_invoice_pair[0]->refresh();
            // Resetting a selection model sends no signal, so currentRowChanged won't do this
            // after the refresh.
            filter_invoice_lines();
        });
        filter_invoice_lines();
    }
    // The editors are still blank at this point; this fills them. It doesn't mark the page as
    // modified, so a document just opened counts as unchanged.
    follow_rows();
}

void DocumentPage::filter_invoice_lines() {
    // The pair exists only for JPK_FA; other kinds stop here.
    if (!m_invoice_pair[0]) return;
    const QModelIndex i = m_invoice_pair[0]->grid()->currentIndex();
    const List& invoices = rows(m_document, lists_of(*m_document.kind)[0]);
    // Without a current invoice this stays empty, and show_only then shows no lines rather than
    // all of them.
    std::vector<size_t> shown;
    if (i.isValid() && !invoices.empty())
        shown = lines_of_invoice(m_document, invoices[m_invoice_pair[0]->model()->document_row(i.row())].record());
    m_invoice_pair[1]->model()->show_only(std::move(shown));
}

// Finds the frames of the list pages only; the two of "Faktura/wiersz" are reached through
// invoice_pair. An unknown key gives nullptr.
ListFrame* DocumentPage::frame(std::string_view list_key) {
    for (auto& [key, f] : m_frames)
        if (key == list_key) return f;
    return nullptr;
}

QWidget* DocumentPage::field(std::string_view key) {
    for (auto& [f, w] : m_fields)
        if (f->key == key) return w;
    return nullptr;
}

// Builds the editor for one field and connects it to the document; refresh_fields supplies the
// value later. The connections and m_fields keep the address of f, so the field table must outlive
// the page. The editor gets its parent when form_page adds it to a form.
QWidget* DocumentPage::header_editor(const HeaderField& f) {
    const EditorKind& k = *m_document.kind;
    QWidget* editor = nullptr;
    if (f.key == "KodUrzedu" || f.key == "CelZlozenia") {
        auto* combo = new QComboBox;
        if (f.key == "KodUrzedu") {
            // The blank entry comes first because refresh_fields falls back to index 0 when the
            // document's code isn't in the list.
            combo->addItem(QString(), QString());
            for (const auto& [text, code] : tax_offices()) combo->addItem(q(text), q(code));
        } else {
            // The number is stored as text because refresh_fields looks it up by text, and
            // findData must compare like with like.
            for (const auto& [text, value] : purposes(k)) combo->addItem(q(text), QString::number(value));
        }
        // Connected after the entries are added: the first addItem moves the index from -1 to 0
        // and would otherwise count as an edit by the user.
        connect(combo, &QComboBox::currentIndexChanged, this, [this, &f, combo] {
            if (m_filling) return;
            (void)set_header(m_document, f, s(combo->currentData().toString()));
            set_modified(true);
        });
        editor = combo;
    } else {
        auto* line = new QLineEdit;
        if (f.size > 0) line->setMaxLength(f.size);
        // An empty date shows as "(brak)".
        if (f.kind == FieldKind::Date) line->setPlaceholderText(QString::fromUtf8("(brak)"));
        const QFontMetrics m(line->font());
        const int chars = f.kind == FieldKind::Text ? std::min(f.size, 40) : f.kind == FieldKind::Amount ? 16 : 20;
        // Half the width of "XM" serves as an average character, with one more to spare. If "XM"
        // takes 21 pixels, a character counts as 10, and an amount with its 16 characters gets at
        // least 170.
        line->setMinimumWidth(m.horizontalAdvance(QStringLiteral("XM")) / 2 * (chars + 1));
        connect(line, &QLineEdit::editingFinished, this, [this, &f, line] {
            if (m_filling) return;
            const std::string before = cell_text(header_value(m_document, f), f.kind);
            // editingFinished also comes when the user merely leaves the field, so an unchanged
            // text must not mark the document as modified.
            if (before == s(line->text())) return;
            const Status st = set_header(m_document, f, s(line->text()));
            if (!st.ok()) {
                m_dialogs.message(q(st.error().message));
                // A refused entry is replaced by the value from before the edit, so the field
                // doesn't go on showing what the document didn't accept.
                line->setText(q(before));
                return;
            }
            set_modified(true);
        });
        editor = line;
    }
    editor->setObjectName(q(f.key));
    editor->setEnabled(header_enabled(k, f.key));
    m_fields.emplace_back(&f, editor);
    return editor;
}

// Makes one box per group, with its fields in the order of the kind's table. A negative
// update_which means no "Aktualizuj" button; otherwise the number becomes part of the button's
// object name and is passed to update_controls.
QWidget* DocumentPage::form_page(const std::vector<std::string_view>& groups, int update_which) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    for (std::string_view group : groups) {
        auto* box = new QGroupBox(q(group), page);
        auto* form = new QFormLayout(box);
        for (const HeaderField& f : header_fields(*m_document.kind))
            if (f.group == group) form->addRow(q(f.caption), header_editor(f));
        if (update_which >= 0) {
            auto* b = new QPushButton(QStringLiteral("Aktualizuj"), box);
            b->setObjectName(QStringLiteral("Aktualizuj") + QString::number(update_which));
            connect(b, &QPushButton::clicked, this, [this, update_which] { update_controls(update_which); });
            form->addRow(QString(), b);
        }
        layout->addWidget(box);
    }
    // Pages without the button fill a tab of their own, and the stretch keeps their boxes at the
    // top. Those with it sit below a grid, which should get the spare height.
    if (update_which < 0) layout->addStretch();
    return page;
}

void DocumentPage::refresh_fields() {
    // Setting a combo's index sends the same signal as a choice by the user; the flag keeps these
    // values from being written back and the page from being marked as modified.
    m_filling = true;
    for (auto& [f, w] : m_fields) {
        const Value v = header_value(m_document, *f);
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            const QString wanted = q(cell_text(v, FieldKind::Text));
            const int at = combo->findData(wanted);
            combo->setCurrentIndex(at >= 0 ? at : 0);
        } else if (auto* line = qobject_cast<QLineEdit*>(w)) {
            line->setText(q(cell_text(v, f->kind)));
        }
    }
    m_filling = false;
}

void DocumentPage::update_controls(int which) {
    // The model puts the sums into the document first and the fields are read from it afterwards;
    // the other way round they would show the old sums.
    jpkeditor::update_controls(m_document, which);
    refresh_fields();
    set_modified(true);
}

void DocumentPage::rows_changed() {
    for (auto& [key, f] : m_frames) f->refresh();
    follow_rows();
    set_modified(true);
}

// Saving writes the control sums of the rows as they are, so the fields
// show those and never what the file or an earlier state said.
void DocumentPage::follow_rows() {
    // 0 recomputes both groups of sums. For a kind without a writer_code the document's own values
    // stay and are only shown.
    if (!m_document.kind->writer_code.empty()) jpkeditor::update_controls(m_document, 0);
    refresh_fields();
}

// The signal is sent on each call, even when the state stays the same, so listeners must cope with
// repeats.
void DocumentPage::set_modified(bool on) {
    m_modified = on;
    emit modified_changed();
}

}  // namespace tvx::jpkeditor
