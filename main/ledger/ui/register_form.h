// Shared pieces of the register entry screens (private to the room).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/value.h"
#include "base/xbase.h"
#include "ledger/register_books.h"
#include "ledger/ui/register_screens.h"
#include "screen/get.h"
#include "shell/browse_screen.h"
#include "vat/vat_rates.h"

namespace tvx::dbf {
class Table;
}

namespace tvx::ledger::form {

// A text shown in fewer columns than the field holds keeps its hidden part
// when the shown part is not changed.
struct ShownText {
    std::string full;
    Value shown;
    int width = 0;
    void load(std::string_view text, int w);
    std::string result() const;
};

// The company's rows of the working month in register order.
std::vector<uint32_t> month_rows(dbf::Table& table, const PostingState& state);

// The rates of a date (0 when the table has none).
vat::Rates rates_on(const std::filesystem::path& folder, const Date& date);
// A document date at which no row of the rate table applies is refused with
// a message naming it, so that no document is computed at 0 % by mistake.
bool rates_apply(const std::filesystem::path& folder, const Date& date);

// Row 23: the mode caption over the frame of "■".
void caption(std::string_view text);
// A one-line hint on row 24.
void hint(std::string_view text);

// A choice among fixed codes in a box: `lines` shown, `codes` accepted
// ("" for blanks).  Returns false after Esc.
bool code_box(std::string_view title, const std::vector<std::string>& lines, const std::vector<std::string>& codes,
              std::string& value, int width);

// The register catalogue ("KAT_SPR", "KAT_ZAK") of the data folder in a
// table handle of its own, in its order (symbol behind DEL and the
// company); nothing when the folder has none.
std::unique_ptr<dbf::Table> open_catalogue(const std::filesystem::path& folder, std::string_view catalogue);

// " Funkcja będzie dostępna w następnej wersji programu ": the notice of
// features whose screens come later (imports, white-list checks).
void not_available_yet();

inline constexpr const char* kAmount = "99999999.99";

// A value a field check puts into the field being left.
void keep(screen::Get& g, const Value& v);

// The screen copies both register forms hold alike.
struct CommonForm {
    Value dzien = std::string("  "), symb = std::string("  ");
    ShownText numer, nip, nazwa, adres;
    Value tresc = SPACE(30), uwagi;
    Value datas = Date(), datatran = Date();
    Value korekta = std::string("N"), rodzdow = SPACE(6);
    Value ue = std::string("N"), kraj = std::string("PL"), sek = SPACE(2);
    Value marza = Decimal(0), netto = Decimal(0), kol = SPACE(2), netto2 = Decimal(0), kol2 = SPACE(2);
    Value rozr = std::string("N"), ter = Decimal(0), zapdat = Date(), zapwart = Decimal(0);
};

// Loads the common copies from an entry record; `remarks` is the width of
// the remarks field.
template <class Entry>
void load_common(CommonForm& f, const Entry& e, int remarks) {
    f.dzien = PADL(ALLTRIM(e.ZDZIEN), 2);
    f.symb = PADR(e.ZSYMB_REJ, 2);
    f.numer.load(e.ZNUMER, 20);
    f.nip.load(e.ZNR_IDENT, 20);
    f.nazwa.load(e.ZNAZWA, 40);
    f.adres.load(e.ZADRES, 40);
    f.tresc = PADR(e.ZTRESC, 30);
    f.uwagi = PADR(e.ZUWAGI, remarks);
    f.datas = e.ZDATAS;
    f.datatran = e.ZDATATRAN;
    f.korekta = PADR(e.ZKOREKTA, 1);
    f.rodzdow = PADR(e.ZRODZDOW, 6);
    f.ue = PADR(e.ZUE, 1);
    f.kraj = PADR(e.ZKRAJ, 2);
    f.sek = PADR(e.ZSEK_CV7, 2);
    f.marza = e.ZVATMARZA;
    f.netto = e.ZNETTO;
    f.kol = PADR(e.ZKOLUMNA, 2);
    f.netto2 = e.ZNETTO2;
    f.kol2 = PADR(e.ZKOLUMNA2, 2);
    f.ter = e.ZZAP_TER;
    f.zapdat = e.ZZAP_DAT;
    f.zapwart = e.ZZAP_WART;
}

// Puts the common copies back into an entry record.
template <class Entry>
void store_common(const CommonForm& f, Entry& e, bool ins) {
    e.INS = ins;
    e.ZDZIEN = f.dzien.text();
    e.ZSYMB_REJ = ALLTRIM(f.symb.text());
    e.ZNUMER = f.numer.result();
    e.ZNR_IDENT = f.nip.result();
    e.ZNAZWA = f.nazwa.result();
    e.ZADRES = f.adres.result();
    e.ZTRESC = RTRIM(f.tresc.text());
    e.ZUWAGI = RTRIM(f.uwagi.text());
    e.ZDATAS = f.datas.date();
    e.ZDATATRAN = f.datatran.date();
    e.ZKOREKTA = f.korekta.text();
    e.ZRODZDOW = ALLTRIM(f.rodzdow.text());
    e.ZUE = f.ue.text();
    e.ZKRAJ = f.kraj.text();
    e.ZSEK_CV7 = PADR(f.sek.text(), 2);
    e.ZVATMARZA = f.marza.number();
    e.ZNETTO = f.netto.number();
    e.ZKOLUMNA = ALLTRIM(f.kol.text());
    e.ZNETTO2 = f.netto2.number();
    e.ZKOLUMNA2 = ALLTRIM(f.kol2.text());
    e.ZZAP_TER = f.ter.number();
    e.ZZAP_DAT = f.zapdat.date();
    e.ZZAP_WART = f.zapwart.number();
}

// What an entry starts from: a blank document, the current row (changed,
// or copied into a new one) or a document of the buffer.
enum class Start { Blank, Change, Copy, Buffer };

// Where a register's form places the fields both forms enter alike, and
// what they are called with.
struct FormLayout {
    std::string_view kind;  // "S" sales, "Z" purchases: the descriptions and the code lists
    std::string (*number_refusal)(std::string_view);
    int date_col, issue_col;       // row 8: the sale or purchase date, the issue or receipt date
    int section_row, section_col;  // the VAT-return marks
    int margin_row, margin_col;    // the margin amount
};

// The register screen's frame both registers share: the month's rows one
// at a time, the keys they handle alike, the fields they enter alike.
class RegisterScreen : public shell::BrowseScreen {
public:
    RegisterScreen(const RegisterScreenOptions& o, RegisterBooks& b) : m_o(o), m_b(b), m_gross(o.DETALISTA) {}

protected:
    // The register's own parts.
    virtual std::string_view kind() const = 0;       // "rejs" or "rejz"
    virtual std::string_view catalogue() const = 0;  // "KAT_SPR" or "KAT_ZAK"
    // The form's background (its frame and labels).
    virtual void draw_background() = 0;
    // The row shown, on the form's background.
    virtual void show_document() = 0;
    virtual void show_rates(const Date& d) = 0;
    // Enters and posts one document (a changed one is locked); true when it
    // was posted.
    virtual bool enter(Start start, const Record* document) = 0;
    virtual Record document() = 0;  // the current row as a buffer document

    // The keys both registers have beside the shared ones: the amount
    // method, the import, the VAT status checks.  A register takes its own
    // keys first and hands the others on here.
    bool own_key(int key, bool on_row) override;
    // Enters and posts one document; a changed row stays locked for the
    // whole edit and is read again once locked.  True when it was posted.
    bool edit(Start start, const Record* document);
    // An entry's form shown: the blank day of a new document, the
    // background, the mode caption and the rates of its date.
    void start_form(CommonForm& f, bool ins);
    // The form's frame: the title with the month and the entry method, and
    // the labels both registers place alike.
    void draw_frame(std::string_view title);
    // The month's rows read again.
    void month_rows();
    // After a posting: the month's rows again, on the posted row.
    void follow(uint32_t recno);
    // A row the invoices wrote is deleted only there: says so and is true.
    bool invoice_row_refused() const;
    // Del: asked, then erased by `erase`; the month's rows read again.
    void delete_row(const std::function<Status()>& erase);
    int month_days() const;
    Date register_date(const CommonForm& f) const;

    // The entry form of a document, one for both registers: the fields in
    // the order they are entered, each register putting in its own (below).
    void build(screen::GetList& gets, CommonForm& f, bool ins);
    // The register's parts of the form, `f` being its own form.
    virtual const FormLayout& layout() const = 0;
    // The flag a contractor of the catalogue fills beside it (sales: export).
    virtual Value* export_flag(CommonForm&) { return nullptr; }
    // The defaults of a chosen register, and of a chosen description.
    virtual void register_defaults(CommonForm& f, bool ins, const Record& r) = 0;
    virtual void description_defaults(CommonForm& f, bool ins, const Record& d) = 0;
    // The checks of the remarks and of the correction mark.
    virtual void remarks_checks(screen::Get&, CommonForm&, bool) {}
    virtual void correction_checks(screen::Get& g, CommonForm& f) = 0;
    // After the document date is accepted, before the rates are shown.
    virtual void date_accepted(CommonForm&, bool, const Date&) {}
    // The marks between the kind of document and the VAT-return marks.
    virtual void add_marks(screen::GetList& gets, CommonForm& f, bool v7) = 0;
    // The rate slots, then what follows the margin: the amounts posted to
    // the book with their columns and the payment.
    virtual void add_slots(screen::GetList& gets, CommonForm& f) = 0;
    virtual void add_posting(screen::GetList& gets, CommonForm& f, bool ins) = 0;

    // Shared fields, in the order the screens add them.
    void add_day(screen::GetList& gets, CommonForm& f, bool ins, int row, int col);
    // The register symbol with the picker KAT_REJ_; `apply` takes the chosen
    // register's defaults ("RODZDOW", "OPCJE", "PROCEDUR", "SEK_CV7").
    void add_symbol(screen::GetList& gets, CommonForm& f, int row, int col, std::function<void(const Record&)> apply);
    void add_number(screen::GetList& gets, CommonForm& f, bool ins, int row, int col,
                    std::string (*refusal)(std::string_view));
    // NIP, name and address; a NIP of the catalogue fills the contractor
    // (and the export flag when the form has one).
    void add_contractor(screen::GetList& gets, CommonForm& f, Value* export_flag);
    // The description with the picker TRESC_ of `filter` ("S", "Z") when
    // empty; `apply` takes the chosen row's defaults.
    void add_description(screen::GetList& gets, CommonForm& f, int row, int col, std::string_view filter,
                         std::function<void(const Record&)> apply);
    // Payment control (`before` runs as it is entered), term, due date
    // (counted from `document_date`) and the amount paid (at most the
    // absolute `gross`).
    void add_payment(screen::GetList& gets, CommonForm& f, std::function<void()> before,
                     std::function<Date()> document_date, std::function<Decimal()> gross);
    // READ of the entry fields, with Alt+F8 and Alt+F9 checking the NIP.
    screen::ReadResult read_entry(screen::GetList& gets, const CommonForm& f);
    // The entry until its document is posted: a posting refused (a closed
    // month, a busy table) shows why and opens the fields again, so nothing
    // typed is lost; afterwards the screen follows the posted row.  False
    // after Esc.
    bool enter_until_posted(screen::GetList& gets, const CommonForm& f, bool ins, const std::function<Status()>& post);

    // The two registers' documents on their own forms: `Form` is loaded from
    // an entry by load(Form&, const Entry&) and gives it back by
    // entry_of(const Form&, bool ins), both beside the form.
    //
    // The entry `row` shown on the form with the rates of its date; the
    // form is given back for the register's totals under it.
    template <class Form, class Entry>
    Form show_form(const Entry& row) {
        Form f;
        load(f, row);
        show_rates(f.datas.date());
        screen::GetList gets;
        build(gets, f, false);
        gets.display_all();
        return f;
    }
    // A document entered on the form: a blank one from `blank`, or the
    // buffer's `document` or the current row read by `read` (called with
    // the record or the register's table), posted by `post` until it is
    // posted or the entry is left.
    template <class Form, class Entry, class Read, class Post>
    bool enter_form(Start start, const Record* document, const Entry& blank, Read read, Post post) {
        const bool ins = start != Start::Change;
        Form f;
        if (start == Start::Blank) load(f, blank);
        else load(f, document ? read(*document) : read(m_b.doc()));
        f.stored.INS = ins;
        start_form(f, ins);
        screen::GetList gets;
        build(gets, f, ins);
        return enter_until_posted(gets, f, ins, [&] { return post(entry_of(f, ins)); });
    }

    const RegisterScreenOptions& m_o;
    RegisterBooks& m_b;
    bool m_gross;
    vat::Rates m_rates;
    shell::RowList m_list;

private:
    Result<bool> open() override;
    bool has_rows() override { return !m_list.empty(); }
    bool at_row() override;
    void step(shell::Step s) override { m_list.step(s); }
    void redisplay() override;
    // An empty month starts an entry on any key but help, the amount method
    // and the import.
    bool taken_when_empty(int key) const override;
    void show_row() override;
    // The shared keys, in the order BrowseScreen lists them.
    void insert() override;
    void modify() override;
    void copy() override;
    void to_buffer() override;
    void all_to_buffer() override;
    void from_buffer() override;
    void search() override;
    void find_day() override;
    // A row of another module's number is refused, saying whose it is.
    bool reserved() const;
    void refuse() const;
    void import();
    void nip_check();
    void group_check();
};

// Opens the register's books over `table` ("REJS", "REJZ") in a workspace
// of their own and runs the screen `run` makes over them in the standard
// colour; the colour is given back afterwards.
Status run_register_screen(const RegisterScreenOptions& options, std::string_view table,
                           const std::function<Status(RegisterBooks&)>& run);

}  // namespace tvx::ledger::form
