// qxjpk's window on the offscreen platform: a stored JPK_VAT (3) edited
// and saved, a JPK_PKPIR typed and saved, the question before a modified
// document is left, and a picture of every page.
#include "window/main_window.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "base/files.h"
#include "jpk/tests/sample_hashes.h"
#include "jpk/tests/schema_validation.h"
#include "jpk/writers.h"
#include "window/pages.h"

namespace tvx::jpkeditor {
namespace {

namespace fs = std::filesystem;

// Takes the place of the real dialogs so that no test waits for a click. Each call is recorded,
// and the questions are answered from a queue the test fills beforehand.
struct FakeDialogs : Dialogs {
    Answer question(const QString& text, bool) override {
        questions << text;
        // With no answer queued the reply is Cancel, so a question the test did not expect stops
        // the action that asked, and its text stays in questions for the failure message.
        if (answers.empty()) return Cancel;
        const Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    void message(const QString& text) override { messages << text; }
    QString open_file() override { return {}; }
    // The proposed name is ignored. A test sets save_as before it calls save, or the window gets
    // an empty name.
    QString save_file(const QString&) override { return save_as; }
    void show_pdf(const QString& file) override { pdfs << file; }
    // Taken from the front, one for each question, so they are listed in the order the questions
    // will come.
    std::deque<Answer> answers;
    QStringList questions, messages, pdfs;
    QString save_as;
};

// Gives each test a real MainWindow on a fresh folder. Only the dialogs are replaced, so the tests
// go through the same actions, grids and fields as a user.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's folder.
        dir = fs::temp_directory_path() / ("qxjpk_window_" + std::to_string(::getpid()));
        // Clears what an earlier run with the same process id may have left after being killed.
        fs::remove_all(dir);
        fs::create_directories(dir);
        WindowOptions o;
        // The list of recent files lives in the test folder, so it starts empty and the first
        // entry can be checked.
        o.recent_files = dir / "qxjpk.ini";
        o.schemas = fs::path(TVX_SOURCE_DIR) / "onlinelib" / "xsd";
        o.templates = fs::path(TVX_SOURCE_DIR) / "jpkeditor" / "window";
        w = std::make_unique<MainWindow>(o);
        auto d = std::make_unique<FakeDialogs>();
        // The plain pointer is taken before the move below hands the dialogs to the window. It is
        // valid only until w is reset.
        dialogs = d.get();
        w->set_dialogs(std::move(d));
        w->show();
    }
    void TearDown() override {
        // A test may end with unsaved edits. Dropping the mark first leaves the window nothing to
        // ask about as it goes.
        if (w->page()) w->page()->set_modified(false);
        // The window goes before the folder that holds its settings and documents.
        w.reset();
        fs::remove_all(dir);
    }
    // Types a cell through its editor, as the user does.
    void type(QTableView* grid, int row, int column, const QString& text) {
        const QModelIndex i = grid->model()->index(row, column);
        grid->setCurrentIndex(i);
        grid->edit(i);
        QApplication::processEvents();
        // Item views create their cell editors as children of the viewport, so the open editor is
        // looked for there.
        auto* editor = grid->viewport()->findChild<QLineEdit*>();
        // ASSERT_NE leaves only this helper. The calling test goes on, and its later checks fail
        // as well.
        ASSERT_NE(editor, nullptr);
        // Typing then replaces the old text; without this the keys would be added to what the cell
        // already holds.
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        // Qt's delegate queues the commit that Return asks for, so the model holds the new value
        // only after the pending events have run.
        QApplication::processEvents();
    }
    // A missing field and one that is not a line edit both give a text with the key in it, so a
    // comparison fails readably instead of reading through a null pointer.
    std::string field_text(const char* key) {
        auto* line = qobject_cast<QLineEdit*>(w->page()->field(key));
        return line ? line->text().toStdString() : "(no field " + std::string(key) + ")";
    }
    // "1 234,56" as the file writes it.
    static std::string written(std::string shown) {
        std::string out;
        // Only the plain blank is dropped, so this holds as long as the amounts are grouped with
        // that character.
        for (char c : shown)
            if (c == ',') out += '.';
            else if (c != ' ') out += c;
        return out;
    }
    // Looks a column up by its caption, so the tests do not depend on the order of columns. An
    // unknown caption gives -1, which makes an invalid model index.
    int column(ListFrame* f, const QString& caption) {
        for (int c = 0; c < f->model()->columnCount(); ++c)
            if (f->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == caption) return c;
        return -1;
    }
    void picture(const std::string& name) {
        // Lets pending layout and paint events finish, so the picture shows the page just chosen.
        QApplication::processEvents();
        const QImage image = w->grab().toImage();
        EXPECT_FALSE(image.isNull());
        // QImage::save makes no folders, so the jpkeditor folder under the build directory has to
        // exist already.
        EXPECT_TRUE(image.save(QString::fromStdString((fs::path(TVX_BINARY_DIR) / "jpkeditor" / name).string())));
    }

    fs::path dir;
    std::unique_ptr<MainWindow> w;
    // Owned by w; see SetUp.
    FakeDialogs* dialogs = nullptr;
};

// One document is followed through edit, save, reopen, sort and print. The steps build on each
// other: the sums checked in the saved file come from the cells typed before, so a step moved or
// left out changes what later checks see.
TEST_F(WindowTest, AStoredJpkVatIsEditedSavedAndReopened) {
    const fs::path file = dir / "jpk_vat3.xml";
    ASSERT_TRUE(write_file_atomic(file, *jpk::JPK_VAT3(jpk::testing::vat_hash())).ok());
    ASSERT_TRUE(w->open_file(QString::fromStdString(file.string())));
    EXPECT_EQ(w->windowTitle().toStdString(), "RE ZED - JPK_VAT (3) - " + file.string());
    // Nothing has been changed yet, so there is nothing to save. The same action is checked again
    // after the first edit.
    EXPECT_FALSE(w->action("Zapisz")->isEnabled());
    EXPECT_EQ(w->recent_files().first().toStdString(), file.string());
    EXPECT_TRUE(w->recent_menu()->actions().first()->text().startsWith("1.  "));

    ListFrame* sales = w->page()->frame("sprzedaz");
    ASSERT_NE(sales, nullptr);
    w->page()->setCurrentIndex(1);
    const int k19 = column(sales, "K_19");
    ASSERT_GE(k19, 0);
    // The footer's single row holds the column sums. Its old text is kept to show that the edit
    // below moves the sum.
    const QString before = sales->footer()->item(0, k19)->text();
    type(sales->grid(), 0, k19, "1 234,56");
    EXPECT_NE(sales->footer()->item(0, k19)->text(), before);
    EXPECT_TRUE(w->windowTitle().endsWith("*"));
    EXPECT_TRUE(w->action("Zapisz")->isEnabled());
    // An amount that is not one is refused with its field named.
    type(sales->grid(), 0, k19, "12x");
    ASSERT_FALSE(dialogs->messages.isEmpty());
    EXPECT_TRUE(dialogs->messages.last().contains("K_19"));

    // The control sums follow the rows at once: what the fields show is what is written.
    const std::string tax_before = field_text("SprzedazCtrl/PodatekNalezny");
    type(sales->grid(), 0, column(sales, "K_20"), "500,00");
    EXPECT_NE(field_text("SprzedazCtrl/PodatekNalezny"), tax_before);
    // No amount is shown cut: its column widens for it and for its sum.
    const int k14 = column(sales, "K_14");
    // Uses row 1, so the sample document needs at least two sales rows.
    type(sales->grid(), 1, k14, "123 456 789,01");
    const int shown = sales->grid()->fontMetrics().horizontalAdvance(QStringLiteral("123 456 789,01"));
    // Strictly wider than the text alone, because a cell also needs room for its margins.
    EXPECT_GT(sales->grid()->columnWidth(k14), shown);
    // The footer is a table of its own, so its widths have to follow the grid for a sum to stand
    // under its column.
    EXPECT_EQ(sales->footer()->columnWidth(k14), sales->grid()->columnWidth(k14));
    // Empties the cell again, so this amount takes no part in the saved file.
    type(sales->grid(), 1, k14, "");
    const std::string count_before = field_text("SprzedazCtrl/LiczbaWierszySprzedazy");
    sales->findChild<QPushButton*>("Dodaj wiersz")->click();
    // The count is compared with the model and, below, with its old value, so a field that never
    // changes cannot pass.
    EXPECT_EQ(field_text("SprzedazCtrl/LiczbaWierszySprzedazy"), std::to_string(sales->model()->rowCount()));
    EXPECT_NE(field_text("SprzedazCtrl/LiczbaWierszySprzedazy"), count_before);
    // The new row is the one selected.
    dialogs->answers = {Dialogs::Yes};
    sales->findChild<QPushButton*>("Usuń zaznaczone wiersze")->click();
    // Forgets the question about deleting, so the check after saving can demand that saving asked
    // nothing.
    dialogs->questions.clear();
    EXPECT_EQ(field_text("SprzedazCtrl/LiczbaWierszySprzedazy"), count_before);

    w->action("Zapisz")->trigger();
    EXPECT_TRUE(dialogs->questions.isEmpty()) << dialogs->questions.join("\n").toStdString();
    EXPECT_FALSE(w->windowTitle().endsWith("*"));
    // A file that cannot be read becomes an empty text, and the searches below then fail instead
    // of the test crashing.
    const std::string saved = read_file(file).value_or("");
    EXPECT_NE(saved.find("<K_19>1234.56</K_19>"), std::string::npos);
    EXPECT_NE(saved.find("<LiczbaWierszySprzedazy>" + field_text("SprzedazCtrl/LiczbaWierszySprzedazy") +
                         "</LiczbaWierszySprzedazy>"),
              std::string::npos);
    // The field shows blanks and a decimal comma while the file has neither, so the shown sum is
    // converted first: "1 234,56" is searched for as "1234.56".
    EXPECT_NE(saved.find("<PodatekNalezny>" + written(field_text("SprzedazCtrl/PodatekNalezny")) + "</PodatekNalezny>"),
              std::string::npos)
        << field_text("SprzedazCtrl/PodatekNalezny");
    // joined gives an empty text when the schema finds no errors; otherwise the failure prints
    // them.
    EXPECT_EQ(jpk::testing::joined(jpk::testing::validate(saved, "JPK_VAT_3/Schemat_JPK_VAT(3)_v1-1.xsd")), "");

    // The document was just saved, so opening the file again has no change to ask about.
    ASSERT_TRUE(w->open_file(QString::fromStdString(file.string())));
    EXPECT_EQ(w->page()->frame("sprzedaz")->model()->index(0, k19).data().toString().toStdString(), "1 234,56");

    // Ctrl+S twice: the rows by L.p. from the last; Ctrl+H: all again in their order.
    ListFrame* reopened = w->page()->frame("sprzedaz");
    w->page()->setCurrentIndex(1);
    const int rows = reopened->model()->rowCount();
    // The shortcuts work on the column of the current cell, and column 0 is the L.p. column.
    reopened->grid()->setCurrentIndex(reopened->model()->index(0, 0));
    QTest::keyClick(reopened->grid(), Qt::Key_S, Qt::ControlModifier);
    // The first sort may have moved the current cell, so it is put back in column 0 before the key
    // is pressed again.
    reopened->grid()->setCurrentIndex(reopened->model()->index(0, 0));
    QTest::keyClick(reopened->grid(), Qt::Key_S, Qt::ControlModifier);
    // The sample numbers its rows from 1 without gaps, so the highest L.p. equals the row count
    // and comes first in descending order.
    EXPECT_EQ(reopened->model()->index(0, 0).data().toString().toStdString(), std::to_string(rows));
    reopened->grid()->setCurrentIndex(reopened->model()->index(0, 0));
    QTest::keyClick(reopened->grid(), Qt::Key_Q, Qt::ControlModifier);
    // No two rows share an L.p., so narrowing by the current cell leaves one row.
    EXPECT_EQ(reopened->model()->rowCount(), 1);
    QTest::keyClick(reopened->grid(), Qt::Key_H, Qt::ControlModifier);
    // Ctrl+H has to undo both the narrowing and the sorting; the first row being number 1 again
    // shows the second.
    EXPECT_EQ(reopened->model()->rowCount(), rows);
    EXPECT_EQ(reopened->model()->index(0, 0).data().toString().toStdString(), "1");

    w->action("Drukuj")->trigger();
    // An ASSERT, because the lines below read pdfs[0].
    ASSERT_EQ(dialogs->pdfs.size(), 1);
    EXPECT_TRUE(fs::is_regular_file(dialogs->pdfs[0].toStdString()));
    fs::remove(dialogs->pdfs[0].toStdString());  // the viewer would have had it; nobody removes it here
    for (int i = 0; i < w->page()->count(); ++i) {
        w->page()->setCurrentIndex(i);
        picture("qxjpk_vat3_" + std::to_string(i) + ".png");
    }
}

// A row added shows its "L.p." at once, one no other row has, and saving
// writes what was shown.
TEST_F(WindowTest, ANewRowShowsItsNumberBeforeSaving) {
    const fs::path file = dir / "jpk_vat3.xml";
    ASSERT_TRUE(write_file_atomic(file, *jpk::JPK_VAT3(jpk::testing::vat_hash())).ok());
    ASSERT_TRUE(w->open_file(QString::fromStdString(file.string())));
    w->page()->setCurrentIndex(1);
    ListFrame* sales = w->page()->frame("sprzedaz");
    const int lp = column(sales, "L.p.");
    ASSERT_GE(lp, 0);
    const int rows = sales->model()->rowCount();
    // The next number is expected to follow the highest one in use, not the row count, so the
    // highest is searched for here.
    int highest = 0;
    for (int r = 0; r < rows; ++r) highest = std::max(highest, sales->model()->index(r, lp).data().toInt());
    // A new row goes in below the current one. With the last row current it lands at index rows.
    sales->grid()->setCurrentIndex(sales->model()->index(rows - 1, 0));
    sales->findChild<QPushButton*>("Dodaj wiersz")->click();
    ASSERT_EQ(sales->model()->rowCount(), rows + 1);
    EXPECT_EQ(sales->model()->index(rows, lp).data().toString().toStdString(), std::to_string(highest + 1));
    // Added after the first row: the next number still, not one taken.
    sales->grid()->setCurrentIndex(sales->model()->index(0, 0));
    sales->findChild<QPushButton*>("Dodaj wiersz")->click();
    // The second row lands at index 1 but takes the next free number. With a highest of 3, the
    // rows added get 4 and then 5.
    EXPECT_EQ(sales->model()->index(1, lp).data().toString().toStdString(), std::to_string(highest + 2));

    dialogs->answers = {Dialogs::Yes, Dialogs::Yes};  // an empty row is not valid: written all the same
    w->action("Zapisz")->trigger();
    const std::string saved = read_file(file).value_or("");
    for (int n : {highest + 1, highest + 2})
        EXPECT_NE(saved.find("<LpSprzedazy>" + std::to_string(n) + "</LpSprzedazy>"), std::string::npos) << n;
    // Saving must not renumber: the row still shows what it showed before.
    EXPECT_EQ(sales->model()->index(1, lp).data().toString().toStdString(), std::to_string(highest + 2));
}

TEST_F(WindowTest, ALedgerIsTypedAndSavedAndAModifiedDocumentIsAskedAbout) {
    w->new_menu()->actions()[0]->trigger();  // "JPK_PKPIR (1)"
    ASSERT_NE(w->page(), nullptr);
    EXPECT_EQ(w->windowTitle().toStdString(), "RE ZED - JPK_PKPIR (2) - NOWY");
    // QLineEdit::setText does not emit editingFinished, so the helper emits it to make the page
    // take the value as if the user had left the field.
    auto set = [&](const char* key, const QString& text) {
        auto* line = qobject_cast<QLineEdit*>(w->page()->field(key));
        ASSERT_NE(line, nullptr) << key;
        line->setText(text);
        emit line->editingFinished();
    };
    set("DataOd", "2024-05-01");
    set("DataDo", "31.05.2024");
    set("NIP", "5260001246");
    set("PelnaNazwa", "Firma Próbna");
    set("Wojewodztwo", "MAZOWIECKIE");
    set("Powiat", "Warszawa");
    set("Gmina", "Warszawa");
    set("NrDomu", "1");
    set("Miejscowosc", "Warszawa");
    set("KodPocztowy", "00-001");
    set("Poczta", "Warszawa");
    w->page()->setCurrentIndex(2);
    ListFrame* rows = w->page()->frame("pozycje");
    rows->findChild<QPushButton*>("Dodaj wiersz")->click();
    type(rows->grid(), 0, column(rows, "Data"), "2024-05-07");
    type(rows->grid(), 0, column(rows, "Nr dowodu"), "FV/1");
    // Typed without decimals, the amount is expected as "100,00" in the sum field and as "100.00"
    // in the file.
    type(rows->grid(), 0, column(rows, "Przychód razem"), "100");
    EXPECT_EQ(field_text("LiczbaWierszy"), "1");
    EXPECT_EQ(field_text("SumaPrzychodow"), "100,00");
    // Numbers the rows from 1, which the saved file later shows as K_1.
    rows->findChild<QPushButton*>("Przenumeruj")->click();
    EXPECT_TRUE(w->windowTitle().endsWith("*"));

    // "Nowy" answered with Cancel keeps the document.
    dialogs->answers = {Dialogs::Cancel};
    EXPECT_FALSE(w->new_document(editor_kinds()[2]));
    EXPECT_EQ(dialogs->questions.last().toStdString(), "Dokument został zmieniony. Czy zapisać zmiany?");
    // The page is still the ledger, so Cancel stopped the new document before the old one was
    // replaced.
    EXPECT_EQ(w->page()->kind().Kod, "JPK_PKPIR");

    // Without an office the text is not valid: the question names it; No writes nothing.
    dialogs->save_as = QString::fromStdString((dir / "kpir.xml").string());
    dialogs->answers = {Dialogs::No};
    EXPECT_FALSE(w->save());
    EXPECT_TRUE(dialogs->questions.last().contains("KodUrzedu")) << dialogs->questions.last().toStdString();
    // The name was already chosen, so a missing file proves that No stopped the save before
    // anything was written.
    EXPECT_FALSE(fs::exists(dir / "kpir.xml"));
    // The office is a combo box, not a line edit, so the set helper above cannot fill it.
    auto* office = w->page()->field("KodUrzedu");
    ASSERT_NE(office, nullptr);
    auto* combo = qobject_cast<QComboBox*>(office);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->itemText(1).toStdString(), "0202 - Urząd Skarbowy w Bolesławcu");
    // Chosen by the code stored with the item, so the test does not depend on where the office
    // stands in the list.
    combo->setCurrentIndex(combo->findData("1471"));
    EXPECT_TRUE(w->save()) << dialogs->questions.join("\n").toStdString();
    const std::string saved = read_file(dir / "kpir.xml").value_or("");
    EXPECT_EQ(jpk::testing::joined(jpk::testing::validate(saved, "JPK_PKPIR_2/Schemat_JPK_PKPIR(2)_v1-0.xsd")), "")
        << saved;
    EXPECT_NE(saved.find("<K_1>1</K_1>"), std::string::npos);
    EXPECT_NE(saved.find("<SumaPrzychodow>100.00</SumaPrzychodow>"), std::string::npos);
    EXPECT_EQ(w->windowTitle().toStdString(), "RE ZED - JPK_PKPIR - " + dialogs->save_as.toStdString());
    for (int i = 0; i < w->page()->count(); ++i) {
        w->page()->setCurrentIndex(i);
        picture("qxjpk_pkpir_" + std::to_string(i) + ".png");
    }

    // A file of no kind: "Nieznany format pliku", the page kept.
    ASSERT_TRUE(write_file_atomic(dir / "inny.xml", "<?xml version=\"1.0\"?><Inny/>").ok());
    EXPECT_FALSE(w->open_file(QString::fromStdString((dir / "inny.xml").string())));
    EXPECT_EQ(dialogs->messages.last().toStdString(), "Nieznany format pliku");
}

TEST_F(WindowTest, TheInvoicePageShowsTheLinesOfTheCurrentInvoice) {
    w->new_menu()->actions()[3]->trigger();  // "JPK_FA (1)"
    ASSERT_NE(w->page(), nullptr);
    ListFrame* invoices = w->page()->frame("Faktury");
    invoices->findChild<QPushButton*>("Dodaj wiersz")->click();
    type(invoices->grid(), 0, column(invoices, "P_2A|Nr faktury"), "FV/1");
    w->page()->setCurrentIndex(3);  // "Faktura/wiersz"
    EXPECT_EQ(w->page()->tabText(3).toStdString(), "Faktura/wiersz");
    ListFrame* frames[] = {w->page()->invoice_pair(0), w->page()->invoice_pair(1)};
    // The lines frame follows the current invoice, so the invoice has to be selected before a line
    // is added for the new line to carry its number.
    frames[0]->grid()->setCurrentIndex(frames[0]->model()->index(0, 0));
    frames[1]->findChild<QPushButton*>("Dodaj wiersz")->click();
    EXPECT_EQ(frames[1]->model()->rowCount(), 1);
    EXPECT_EQ(frames[1]->model()->index(0, 0).data().toString().toStdString(), "FV/1");
    // isVisible is also false for a widget on a hidden tab, so this says something only because
    // tab 3 is the current one.
    EXPECT_FALSE(frames[1]->findChild<QPushButton*>("Przenumeruj")->isVisible());
    // Saving says the kind is for viewing.
    dialogs->save_as = QString::fromStdString((dir / "fa.xml").string());
    EXPECT_FALSE(w->save());
    EXPECT_TRUE(dialogs->messages.last().contains("tylko przeglądać")) << dialogs->messages.last().toStdString();
    EXPECT_FALSE(fs::exists(dir / "fa.xml"));
    picture("qxjpk_fa.png");
}

// Without a viewer the user learns where the PDF is.
TEST(Printout, NoViewerSaysWhereThePdfIs) {
    // Overrides the message alone, so the show_pdf that runs is the one from Dialogs.
    struct Recording : Dialogs {
        void message(const QString& text) override { messages << text; }
        QStringList messages;
    } dialogs;
    const fs::path bin = fs::temp_directory_path() / ("qxjpk_noviewer_" + std::to_string(::getpid()));
    fs::create_directories(bin);
    ASSERT_TRUE(write_file_atomic(bin / "xdg-open", "#!/bin/sh\nexit 3\n").ok());
    // The shell and QProcess run only files with the execute right, which a newly written file
    // need not have.
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const QByteArray path = qgetenv("PATH");
    // Put in front, the folder makes the failing xdg-open the first one found, while other
    // programs are still found further along.
    qputenv("PATH", QByteArray::fromStdString(bin.string()) + ":" + path);
    dialogs.show_pdf(QStringLiteral("/tmp/wydruk.pdf"));
    // The message comes after the viewer has exited, so the event loop has to run meanwhile. The
    // wait ends with the first message or after 500 turns of 10 ms, about 5 s.
    for (int i = 0; i < 500 && dialogs.messages.isEmpty(); ++i) QTest::qWait(10);
    // Restored before the ASSERT below, which could otherwise leave the test with the changed PATH
    // in place.
    qputenv("PATH", path);
    fs::remove_all(bin);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].contains("/tmp/wydruk.pdf")) << dialogs.messages[0].toStdString();
    EXPECT_TRUE(dialogs.messages[0].contains(QString::fromUtf8("przeglądarka"))) << dialogs.messages[0].toStdString();
}

}  // namespace
}  // namespace tvx::jpkeditor

int main(int argc, char** argv) {
    // Qt picks its platform when the application object is made, so this has to come first. A
    // platform already set by the caller is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Widgets need an application object, so it is made here, before any test runs.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
