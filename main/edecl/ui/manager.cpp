/*
 * Runs an interactive list of one company's rows in EDEKLAR, where the user marks, signs, sends,
 * prints, exports and deletes documents and asks for their receipts. Uruchom opens the tables,
 * then loops over redraw, key and handler until the list is left. Bulk work goes over the marked
 * record numbers, or the cursor's row when none is marked. The table's position is shared state,
 * so helpers that walk it, such as for_rows and count_rows, return to the record they started
 * from. Fields of the row keep the order: signing, sending, receipt.
 */
#include "edecl/ui/manager.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <vector>

#include "base/codec.h"
#include "base/dialogs.h"
#include "base/files.h"
#include "base/xbase.h"
#include "data/company.h"
#include "data/settings_vars.h"
#include "dbf/dbf.h"
#include "edecl/store.h"
#include "edecl/ui/outside.h"
#include "edecl/xml_values.h"
#include "screen/get.h"
#include "screen/screen.h"
#include "shell/error_handler.h"
#include "shell/alert.h"
#include "shell/colours.h"
#include "shell/messages.h"
#include "online/online_lib.h"
#include "shell/routine_registry.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"

namespace tvx::edecl::ui {

namespace fs = std::filesystem;
using namespace screen;

namespace {

constexpr std::string_view kNoDocuments = "Brak deklaracji";

std::string text_of(long long n) { return std::to_string(n); }

// Gives the shared selection itself, not a copy, so setting a field changes the choice for later
// callers and it outlasts a Manager. If the variable holds something other than a record, it is
// first replaced by one with "wybrany" false, which lets callers read fields without checking the
// type.
Record& chosen_certificate() {
    Value& v = AWYBRANYCERTYFIKAT.ref();
    if (!v.is_record()) v = Value(Record{{"wybrany", false}});
    return v.record();
}

bool certificate_chosen() { return chosen_certificate().get("wybrany").logical(); }

// "yyyymmdd" as "yyyy-mm-dd".
std::string dashed(std::string_view yyyymmdd) {
    // A short text goes back unchanged, because substr(6, 2) throws when the text has fewer than
    // six characters.
    if (yyyymmdd.size() < 8) return std::string(yyyymmdd);
    return std::string(yyyymmdd.substr(0, 4)) + "-" + std::string(yyyymmdd.substr(4, 2)) + "-" +
           std::string(yyyymmdd.substr(6, 2));
}

std::string stamp(const DateTime& t) {
    // The 19 blanks fill the width of the two time columns in the list, so a document not yet sent
    // keeps the row aligned.
    if (t.empty()) return std::string(19, ' ');
    char buf[16];
    std::snprintf(buf, sizeof buf, " %02d:%02d:%02d", t.hour(), t.minute(), t.second());
    return t.date().dtoc() + buf;
}

// The library's reason, never an empty one.
std::string failure_text(int result) {
    // The library's text is asked for without a result number, so callers come here right after
    // the failed call. The number itself goes into the message when the library has no text.
    std::string why = ALLTRIM(tvx::KVREDEKBLADTEKST());
    if (why.empty()) why = "Biblioteka nie podała przyczyny (wynik " + text_of(result) + ")";
    return why;
}

void sign_failed() {
    shell::ALERT("Nie udało się podpisać pliku: " + tvx::KVREDEKBLADTEKST(), {"Zamknij"}, shell::CCOLINF.get());
}

}  // namespace

// ---- certificates and signing -------------------------------------------------------

bool EDEKWYBIERZCERTYFIKAT() {
    const int count = tvx::KVREDEKCERTYFIKATILOSC();
    // With no certificate there is no dialog at all. This also keeps count - 1 a valid index for
    // the moves below.
    if (count <= 0) return false;
    std::vector<std::string> entries;
    for (int i = 0; i < count; ++i)
        entries.push_back(tvx::KVREDEKCERTYFIKATDANE(i, 1) + " (do " + dashed(tvx::KVREDEKCERTYFIKATDANE(i, 3)) + ")");
    Screen& s = current();
    // The two guards put back the screen and the colour when the function returns, whichever key
    // ended the loop.
    auto saved = shell::ScopedRegion::whole_screen();
    shell::ScopedColour old(shell::COLDLG());
    s.box(3, 4, 21, 75, std::string(kBoxDouble) + " ");
    const std::string_view title = "Wybór certyfikatu";
    const std::string_view keys = "ENTER - wybór        I - informacja o ceryfikacie";
    shell::show(4, (kCols - static_cast<int>(LEN(title))) / 2, title, s.standard());
    shell::show(20, (kCols - static_cast<int>(LEN(keys))) / 2, keys, s.standard());
    constexpr int kTop = 6, kRowsShown = 13, kLeft = 6, kWidth = 68;
    int at = 0, first = 0;
    bool chosen = false;
    for (;;) {
        // Scrolls just far enough to keep the selected line in view. With at = 13 and first = 0
        // the lower bound is 13 - 13 + 1 = 1, so the window moves by one line; when at rises above
        // first, the upper bound pulls first up to it.
        first = std::clamp(first, std::max(0, at - kRowsShown + 1), at);
        for (int r = 0; r < kRowsShown; ++r) {
            const int i = first + r;
            // Lines past the last certificate are written as blanks at full width, so the loop
            // covers the same 13 lines however short the list is.
            const std::string line = PADR(i < count ? entries[static_cast<size_t>(i)] : "", kWidth);
            s.write(kTop + r, kLeft, line, i == at ? s.enhanced() : s.standard());
        }
        const int key = s.read_key();
        if (key == K_ESC) break;
        if (key == K_ENTER) {
            // The fields are set on ENTER alone, so ESC leaves an earlier choice as it was.
            // Signing later reads "indeks" and "serialno" from here, and the line under the list
            // shows "nazwa".
            Record& c = chosen_certificate();
            c.set("wybrany", true);
            c.set("indeks", at);
            c.set("nazwa", tvx::KVREDEKCERTYFIKATDANE(at, 1));
            c.set("od", tvx::KVREDEKCERTYFIKATDANE(at, 2));
            c.set("do", tvx::KVREDEKCERTYFIKATDANE(at, 3));
            c.set("serialno", tvx::KVREDEKCERTYFIKATDANE(at, 4));
            chosen = true;
            break;
        }
        switch (key) {
            case K_UP:
            case K_MWFORWARD: at = std::max(0, at - 1); break;
            case K_DOWN:
            case K_MWBACKWARD: at = std::min(count - 1, at + 1); break;
            case K_PGUP: at = std::max(0, at - kRowsShown); break;
            case K_PGDN: at = std::min(count - 1, at + kRowsShown); break;
            case K_HOME: at = 0; break;
            case K_END: at = count - 1; break;
            case 'i':
            case 'I': {
                shell::ScopedRegion line(24, 0, 24, kCols - 1);
                shell::ScopedColour before(shell::COLINF());
                s.clear(24, 0, 24, kCols - 1);
                shell::show(24, 1, "Informacje o certyfikacjie...", s.standard());
                // The notice has to reach the screen before the library call, as nothing here
                // draws until that call returns.
                s.flush();
                tvx::KVREDEKCERTYFIKATPOKAZ(at);
                // The colour goes back first and then the line, the reverse of the order in which
                // they were taken.
                before.restore();
                line.restore();
                break;
            }
            default: break;
        }
    }
    return chosen;
}

bool EDEKPODPISZDEKLARACJE(std::string_view input, std::string_view output, std::string_view code) {
    std::error_code ec;
    // With an error_code, a path that cannot be examined counts as missing instead of throwing.
    if (!fs::exists(fs::path(input), ec)) return false;
    // The dialog opens just when no certificate has been chosen yet, so a run over many rows asks
    // once. Leaving it without a choice ends the signing with false and no message.
    if (!certificate_chosen() && !EDEKWYBIERZCERTYFIKAT()) return false;
    const Record& c = chosen_certificate();
    const int index = static_cast<int>(c.get("indeks").number().to_int());
    const std::string serial = c.get("serialno").text();
    // A result of 0 means success in both calls. The SAF-T call takes no output path, so output
    // matters just for the other documents; Wyslij later reads .xml.env.sig for SAF-T and .xml.sig
    // for the rest.
    const int r = is_saft(code)
                      ? tvx::KVRJPKPODPISZ2(input, index, data::PARAM_EJTS.get() == "T", EDEKCZYDORAZNIE(code), serial)
                      : tvx::KVREDEKPODPISZ(input, output, index, serial);
    if (r != 0) {
        sign_failed();
        return false;
    }
    return true;
}

bool EDEKPODPISZDEKLARACJEAUT(std::string_view input, std::string_view output, std::string_view nip,
                              std::string_view first_name, std::string_view surname, const Date& birth_date,
                              const Decimal& amount, std::string_view code) {
    std::error_code ec;
    if (!fs::exists(fs::path(input), ec)) return false;
    // The texts may come padded from the form's fixed-width fields, so they are trimmed before the
    // library sees them. The date goes as yyyy-mm-dd and the amount with two decimals: 1234.5 is
    // passed as 1234.50.
    const std::string n = TRIMNIP(nip), f = ALLTRIM(first_name), s = ALLTRIM(surname), d = DATE2STRXML(birth_date),
                      a = TKWOTA2(amount);
    const int r = is_saft(code) ? tvx::KVRJPKPODPISZAUT(input, data::PARAM_EJTS.get() == "T", EDEKCZYDORAZNIE(code), n,
                                                        f, s, d, a)
                                : tvx::KVREDEKPODPISZAUT(input, output, n, f, s, d, a);
    if (r != 0) {
        sign_failed();
        return false;
    }
    return true;
}

// ---- the manager ------------------------------------------------------------------------

// One line of a sending or receipt report.
struct Entry {
    // The order of the fields matters, because Wyslij and PobierzUPO fill entries by position.
    uint32_t id = 0;
    std::string code;
    bool done = false;  // sent / answered
    // Set when a receipt was fetched and recorded. An entry can be done with this still false,
    // when the service answered with a status but gave no receipt.
    bool receipt = false;
    std::string reference;
    int status = 0;
    std::string description;
    // The reason shown in the report in place of the status and description when done is false.
    std::string cause;
};

class Manager {
public:
    explicit Manager(bool open_person_table) : lOtworzPrac(open_person_table) {}
    // Covers a run that ends by an exception. After a normal run Zakoncz has already cleared
    // m_initialised, and this call does nothing.
    ~Manager() { Zakoncz(); }

    bool Uruchom(std::optional<uint32_t> id);

private:
    // The value function reads the record the table stands on, so the table has to be moved to a
    // row before that row is drawn.
    struct Column {
        std::string heading;
        int width;
        std::function<std::string()> value;
    };
    // Screen rows 6 to 21 hold 16 records, and columns 1 to 78 give 78 characters between the
    // frame lines at 0 and 79.
    static constexpr int kFirstRow = 6, kLastRow = 21, kRowsShown = kLastRow - kFirstRow + 1;
    static constexpr int kLeft = 1, kRight = 78, kInner = kRight - kLeft + 1;

    bool Inicjuj();
    void Zakoncz();
    std::string PobierzPrac();
    void PobierzInfo() {}
    long Skip(long n);
    void Podpisz();
    void PodpiszAut();
    bool Usun();
    void ZaznaczNiepodpisane();
    void ZaznaczNiewyslane();
    void ZaznaczBezUPO();
    void CzyscAWybrane();
    void Wyslij();
    void RaportWysylki(const std::vector<Entry>& entries);
    void PobierzUPO();
    void RaportUPO(const std::vector<Entry>& entries);
    void Informacje();
    void Pomoc();
    bool WybierzBramke(bool& test);
    void DrukujDeklaracje();
    void DrukujUPO();
    void Eksport();
    void UruchomQXJPK();

    // The table and its company's rows.
    dbf::Table& t() { return *m_table; }
    // The limit of the list: walks and moves stop where this turns false. The end of the table is
    // tested first, so no field is read from beyond the last record.
    bool in_company() const { return !m_table->eof() && m_table->get("FIRMA").text() == m_company; }
    bool go_first();
    void go_last();
    void company_rows(const std::function<dbf::Walk()>& step);
    uint32_t count_rows();
    uint32_t ordinal();  // of the current row, from 0
    uint32_t id() const { return static_cast<uint32_t>(m_table->number("ID").to_int()); }
    std::string code() const { return m_table->text("RODZAJ"); }
    bool saft() const { return is_saft(code()); }
    std::string file(std::string_view ext) const { return EDEKNAZWAPLIKU(id(), ext).string(); }
    bool sent() const { return !m_table->get("WYSLANO").datetime().empty(); }

    // Marks.
    bool marked(uint32_t rec) const { return std::find(aWybrane.begin(), aWybrane.end(), rec) != aWybrane.end(); }
    void toggle_mark();
    void mark_where(const std::function<bool()>& condition);
    std::vector<uint32_t> marks();
    // Runs `work` on each marked row in the order of marking (or on the
    // current row when none is marked); then back to the cursor's row with
    // the marks gone.
    void for_rows(const std::vector<uint32_t>& rows, const std::function<void()>& work);
    void clear_marks() { aWybrane.clear(); }

    // The screen.
    void build_columns();
    void draw();
    void draw_row(int screen_row, bool current);
    void draw_bars();
    void certificate_line();
    void fit_columns();
    int column_at(int screen_col) const;
    void move(long n);
    void mouse(int key);

    // Whether to open PRAC when the caller does not have it open already.
    bool lOtworzPrac;
    std::vector<uint32_t> aWybrane;  // record numbers in the order marked; 0 an emptied slot
    int nWybranych = 0;
    // The gateway last chosen. WybierzBramke writes straight into it, so the choice stays for the
    // manager's lifetime and starts as the test gateway. It applies to declarations; a SAF-T row
    // goes by its own TEST field.
    bool lBramkaTestowa = true;
    // The current row's place in the company, from 0. Skip keeps it in step and draw counts it
    // afresh; the scroll bar's thumb is worked out from it.
    long nRekord = 0;
    uint32_t nLiczbaRekordow = 0;
    // The order and record of a PRAC table the caller had open, for Zakoncz to put back.
    int nPracOrd = 0;
    uint32_t nPracRecNo = 0;

    shell::OpenTable m_table;
    shell::OpenTable m_prac_opened;  // PRAC when the manager opened it
    // Does not own the table: it points either into m_prac_opened or at the caller's PRAC, and
    // stays null when there is neither.
    dbf::Table* m_prac = nullptr;
    bool m_initialised = false;
    std::string m_company;
    std::vector<Column> m_columns;
    int m_row = 0;      // the cursor's row in the window, from 0
    int m_col = 0;      // the current column
    int m_leftcol = 0;  // the first column shown
    ColourSpec m_colours;
};

// Depends on the order set in Inicjuj, which lets the company be sought as a key. False means the
// company has no row to show.
bool Manager::go_first() {
    (void)m_table->seek(m_company);
    return m_table->found() && in_company();
}

// A byte 0xFF after the company sorts behind the company's own keys, so the seek stops at the next
// company's first row or at the end of the table. One step back from there is the last row wanted.
void Manager::go_last() {
    (void)m_table->seek_raw(from_utf8(m_company) + "\xff", true);
    // At the end there is no row to step back from, so the bottom row in the order is taken
    // instead.
    if (m_table->eof()) (void)m_table->go_bottom();
    else (void)m_table->skip(-1);
    if (!in_company()) (void)go_first();
}

// The company's rows, from the first; a row that cannot be read is told
// to the user and ends the walk.
void Manager::company_rows(const std::function<dbf::Walk()>& step) {
    // The first row of another company ends the walk. The table stays where the walk stopped, so
    // callers note the record number beforehand and go back themselves.
    const Status walked =
        dbf::for_each_row(*m_table, m_company, [&](dbf::Table&) { return in_company() ? step() : dbf::Walk::Stop; });
    if (!walked.ok()) shell::report_read_error(walked.error());
}

uint32_t Manager::count_rows() {
    const uint32_t rec = m_table->recno();
    uint32_t n = 0;
    company_rows([&] {
        ++n;
        return dbf::Walk::Next;
    });
    (void)m_table->go_to(rec);
    return n;
}

// Counts the rows ahead of the current one: on the third row the walk passes two and stops, giving
// 2. The cost grows with the list, and draw pays it on each redraw.
uint32_t Manager::ordinal() {
    const uint32_t rec = m_table->recno();
    uint32_t n = 0;
    company_rows([&] {
        if (m_table->recno() == rec) return dbf::Walk::Stop;
        ++n;
        return dbf::Walk::Next;
    });
    (void)m_table->go_to(rec);
    return n;
}

// Moves at most n rows, back when n is negative, without leaving the company, and returns the
// signed distance really covered. From the third row Skip(-5) returns -2.
long Manager::Skip(long n) {
    long moved = 0;
    while (moved != n) {
        const uint32_t rec = m_table->recno();
        (void)m_table->skip(n > 0 ? 1 : -1);
        // A failed step leaves the table at an end or on another company's row, so it goes back to
        // the last good record before giving up.
        if (m_table->eof() || m_table->bof() || !in_company()) {
            (void)m_table->go_to(rec);
            break;
        }
        moved += n > 0 ? 1 : -1;
    }
    nRekord += moved;
    return moved;
}

bool Manager::Inicjuj() {
    m_company = data::IDENT_FIR.get();
    auto opened = shell::open_in_new_area("EDEKLAR", "EDEKLAR", {}, "EDEKLAR");
    // An error has a message to show; no error but no table either ends the start quietly.
    if (!opened.ok() || !*opened) {
        if (!opened.ok()) shell::KOMUN(opened.error().message);
        return false;
    }
    m_table = std::move(*opened);
    (void)m_table->set_order(1);
    if (!go_first()) {
        // m_initialised is still false, so Zakoncz would skip the table; the early exits therefore
        // close it themselves.
        m_table.close();
        shell::KOMUN(kNoDocuments);
        return false;
    }
    nLiczbaRekordow = count_rows();
    // A PRAC already open in the workspace is used whatever the flag says. The manager opens its
    // own just when asked to and none is there.
    m_prac = shell::workspace().table("PRAC");
    if (lOtworzPrac && m_prac == nullptr) {
        auto prac = shell::open_in_new_area("PRAC", "PRAC", {}, "PRAC");
        if (!prac.ok() || !*prac) {
            m_table.close();
            return false;
        }
        m_prac_opened = std::move(*prac);
        m_prac = m_prac_opened.get();
        // Opening PRAC took a new work area, so the list's own table is selected again.
        shell::workspace().select(shell::workspace().area_of("EDEKLAR"));
    } else if (m_prac != nullptr) {
        // Noted before the set_order below changes the caller's table.
        nPracOrd = m_prac->order();
        nPracRecNo = m_prac->recno();
    }
    // The order by ID, for the names in the list.
    if (m_prac != nullptr) (void)m_prac->set_order("prac5");
    // The list draws with this copy, so a colour that a dialog sets later does not reach it.
    m_colours = current().colours();
    build_columns();
    m_initialised = true;
    return true;
}

// Clears the flag first, so a second call finds nothing to do. The caller's PRAC gets its order
// and record back just when the workspace still has that same table, because otherwise m_prac may
// point to one that was closed meanwhile.
void Manager::Zakoncz() {
    if (!m_initialised) return;
    m_initialised = false;
    m_table.close();
    // A table the caller had open stays open, as it was, whatever the flag.
    if (m_prac_opened) {
        m_prac_opened.close();
    } else if (m_prac != nullptr && shell::workspace().table("PRAC") == m_prac) {
        (void)m_prac->set_order(nPracOrd);
        (void)m_prac->go_to(nPracRecNo);
    }
    m_prac = nullptr;
}

// Returns 16 characters in each case, the width of the list's column: the name cut or padded, or
// blanks when there is no person. It moves PRAC's record, which Zakoncz later puts back for the
// caller.
std::string Manager::PobierzPrac() {
    const int64_t person = VAL(m_table->get("OSOBA").text()).to_int();
    if (person <= 0 || m_prac == nullptr) return std::string(16, ' ');
    bool found = false;
    // The key is the number right-aligned in 8 characters, so person 123 is sought with five
    // blanks in front.
    if (m_prac->set_order("prac5").ok()) {
        (void)m_prac->seek(STR(Decimal(static_cast<long long>(person)), 8));
        found = m_prac->found();
    } else {
        // When the order is not available the table is read from its start until the number
        // matches. The walk must stop on the found row, since the name is read from the current
        // record below.
        const Status walked = dbf::for_each_row(*m_prac, "", [&](dbf::Table&) {
            found = m_prac->number("ID").to_int() == person;
            return found ? dbf::Walk::Stop : dbf::Walk::Next;
        });
        if (!walked.ok()) shell::report_read_error(walked.error());
    }
    if (!found) return std::string(16, ' ');
    return PADR(LEFT(ALLTRIM(m_prac->text("NAZWISKO")) + " " + ALLTRIM(m_prac->text("IMIE1")), 16), 16);
}

void Manager::build_columns() {
    // Each letter has a fixed place, with a blank where it does not apply. An unmarked row that is
    // signed and sent through the test gateway reads "  P WT".
    auto info = [this] {
        std::string m;
        m += marked(m_table->recno()) ? '*' : ' ';
        m += m_table->logical("KOREKTA") ? 'K' : ' ';
        m += m_table->logical("PODPISANY") ? 'P' : ' ';
        m += m_table->logical("JEST_UPO") ? 'U' : ' ';
        m += sent() ? 'W' : ' ';
        m += m_table->logical("TEST") ? 'T' : ' ';
        return m;
    };
    // The functions capture this, so the Manager must stay at one address while the columns live;
    // TEDeklaracje keeps it behind a unique_ptr.
    m_columns = {
        {"Nr", 4, [this] { return STR(m_table->number("ID"), 4); }},
        // Every code whole: "PIT8AR-12" cut to eight would read as another edition.
        {"Rodzaj", 10, [this] { return LEFT(m_table->get("RODZAJ").text(), 10); }},
        {"Info", 6, info},
        {"Status", 6, [this] { return LEFT(m_table->get("STATUS").text(), 6); }},
        {"Okres", 5, [this] { return PADC(ALLTRIM(m_table->get("MIESIAC").text()), 5); }},
        {"Pracownik", 16, [this] { return PobierzPrac(); }},
        {"Utworzono", 19, [this] { return stamp(m_table->get("UTWORZONO").datetime()); }},
        {"Wysłano", 19, [this] { return stamp(m_table->get("WYSLANO").datetime()); }},
        {"Opis statusu", kInner, [this] { return m_table->get("STATOPIS").text(); }},
        {"Nr referencyjny", kInner, [this] { return m_table->get("SKROT").text(); }},
    };
}

// The first column shown keeps the current one whole in the window.
void Manager::fit_columns() {
    m_col = std::clamp(m_col, 0, static_cast<int>(m_columns.size()) - 1);
    if (m_col < m_leftcol) m_leftcol = m_col;
    for (;;) {
        int used = 0;
        // One separator is added for each column after the first. From "Nr" to "Wysłano" the
        // widths make 85 and the separators 7, so 92 is over 78; dropping "Nr" leaves 87 and
        // dropping "Rodzaj" leaves 76, which fits with m_leftcol at 2.
        for (int c = m_leftcol; c <= m_col; ++c) used += m_columns[static_cast<size_t>(c)].width + (c > m_leftcol);
        // The second test ends the loop on a column that has the window to itself, such as the 78
        // wide "Opis statusu".
        if (used <= kInner || m_leftcol == m_col) break;
        ++m_leftcol;
    }
}

// Repeats the layout used by draw and draw_row, so a change of spacing there must be made here
// too. With m_leftcol at 0, screen columns 1 to 4 give "Nr", 5 is the separator and gives -1, and
// 6 to 15 give "Rodzaj".
int Manager::column_at(int screen_col) const {
    int x = kLeft;
    for (int c = m_leftcol; c < static_cast<int>(m_columns.size()); ++c) {
        const int w = m_columns[static_cast<size_t>(c)].width;
        if (x + w > kRight + 1) break;
        if (screen_col >= x && screen_col < x + w) return c;
        x += w + 1;
    }
    return -1;
}

void Manager::draw_row(int screen_row, bool current_row) {
    Screen& s = current();
    const Attr normal = marked(m_table->recno()) ? m_colours.unselected() : m_colours.standard();
    int x = kLeft;
    for (int c = m_leftcol; c < static_cast<int>(m_columns.size()); ++c) {
        const Column& col = m_columns[static_cast<size_t>(c)];
        // A column that would not fit whole is left out, along with those after it. draw uses the
        // same test, which keeps headings and cells in line.
        if (x + col.width > kRight + 1) break;
        if (c > m_leftcol) shell::show(screen_row, x - 1, "│", m_colours.standard());
        s.write(screen_row, x, PADR(col.value(), col.width), current_row && c == m_col ? m_colours.enhanced() : normal);
        x += col.width + 1;
    }
    // x - 1 is where the next separator would stand; from there to the frame the row is blanked in
    // the plain colour, so a marked row's colour ends with its last column.
    if (x - 1 <= kRight) s.fill(screen_row, x - 1, screen_row, kRight, U' ', m_colours.standard());
}

void Manager::draw() {
    Screen& s = current();
    fit_columns();
    s.box(3, 0, 22, 79, kBoxSingle, m_colours.standard());
    s.fill(4, kLeft, kLastRow, kRight, U' ', m_colours.standard());
    // Headings, and the line under them.
    int x = kLeft;
    std::string rule;
    for (int c = m_leftcol; c < static_cast<int>(m_columns.size()); ++c) {
        const Column& col = m_columns[static_cast<size_t>(c)];
        if (x + col.width > kRight + 1) break;
        if (c > m_leftcol) {
            shell::show(4, x - 1, "│", m_colours.standard());
            rule += "┼";
        }
        shell::show(4, x, PADR(col.heading, col.width), m_colours.standard());
        rule += REPLICATE("─", col.width);
        x += col.width + 1;
    }
    s.write(5, kLeft, PADR(rule, kInner, U'─'), m_colours.standard());
    // The rows around the cursor.
    const uint32_t rec = m_table->recno();
    // The window is found from the cursor: the table goes back m_row rows to the top line. Near
    // the start fewer rows may exist; with m_row 5 and two rows above, back is -2 and m_row
    // becomes 2.
    const long back = Skip(-m_row);
    m_row = static_cast<int>(-back);
    for (int r = 0; r < kRowsShown; ++r) {
        draw_row(kFirstRow + r, r == m_row);
        // After the company's last row the remaining lines stay blank from the fill above.
        if (Skip(1) != 1) break;
    }
    (void)m_table->go_to(rec);
    // Skip changed nRekord while the rows were drawn and go_to does not correct it, so it is
    // counted anew before the bars use it.
    nRekord = ordinal();
    draw_bars();
    shell::show(1, 47, "F1 - Pomoc", m_colours.standard());
    certificate_line();
}

void Manager::draw_bars() {
    Screen& s = current();
    const Attr a = m_colours.standard();
    s.put(kFirstRow, 79, U'▲', a);
    s.put(kLastRow, 79, U'▼', a);
    const int track = kLastRow - kFirstRow - 1;
    // The 14 cells between the arrows carry the thumb at 0 to 13. With 27 rows and nRekord 13 it
    // stands at 13 * 13 / 26 = 6. A list of one row is handled apart, since the divisor would be
    // 0.
    const int thumb =
        nLiczbaRekordow <= 1 ? 0 : static_cast<int>((nRekord * (track - 1)) / static_cast<long>(nLiczbaRekordow - 1));
    for (int i = 0; i < track; ++i) s.put(kFirstRow + 1 + i, 79, i == thumb ? U'▓' : U'░', a);
    s.put(22, kLeft, U'◄', a);
    s.put(22, kRight, U'►', a);
    const int htrack = kRight - kLeft - 1;
    const int n = static_cast<int>(m_columns.size());
    // The same reckoning over 76 cells: with 10 columns, column 3 puts the thumb at 3 * 75 / 9 =
    // 25. The divisor is kept at 1 or more.
    const int hthumb = (m_col * (htrack - 1)) / std::max(1, n - 1);
    for (int i = 0; i < htrack; ++i) s.put(22, kLeft + 1 + i, i == hthumb ? U'▓' : U'░', a);
}

void Manager::certificate_line() {
    const std::string text = certificate_chosen()
                                 ? shell::line(shell::Words{"Certyfikat: "}, chosen_certificate().get("nazwa").text())
                                 : shell::line(shell::Words{"Nie wybrano certyfikatu"});
    current().write(23, 0, PADR(text, kCols), m_colours.standard());
}

void Manager::move(long n) {
    const long moved = Skip(n);
    // At the window's edge m_row stays while the table has moved on, and this scrolls the list:
    // with m_row at 15, one step down makes draw start one record later.
    m_row = std::clamp(m_row + static_cast<int>(moved), 0, kRowsShown - 1);
}

// A row marked again goes to the end of the list, so bulk work follows the latest marking. Zero
// can stand for an emptied slot because dbf record numbers start at 1, which also keeps marked()
// from matching it.
void Manager::toggle_mark() {
    const uint32_t rec = m_table->recno();
    auto it = std::find(aWybrane.begin(), aWybrane.end(), rec);
    // Unmarking leaves an emptied slot behind, dropped before the next
    // bulk operation.
    if (it != aWybrane.end()) *it = 0;
    else aWybrane.push_back(rec);
}

// Replaces the earlier marks instead of adding to them, and the new ones follow the table's order.
// The condition is asked with the table standing on the row in question.
void Manager::mark_where(const std::function<bool()>& condition) {
    const uint32_t rec = m_table->recno();
    aWybrane.clear();
    company_rows([&] {
        if (condition()) aWybrane.push_back(m_table->recno());
        return dbf::Walk::Next;
    });
    (void)m_table->go_to(rec);
}

void Manager::ZaznaczNiepodpisane() {
    mark_where([this] { return !m_table->logical("PODPISANY"); });
}
void Manager::ZaznaczNiewyslane() {
    mark_where([this] { return m_table->logical("PODPISANY") && !sent(); });
}
// Takes in documents that were not sent as well; PobierzUPO lists those in its report without
// asking the service about them.
void Manager::ZaznaczBezUPO() {
    mark_where([this] { return !m_table->logical("JEST_UPO"); });
}

void Manager::CzyscAWybrane() { aWybrane.erase(std::remove(aWybrane.begin(), aWybrane.end(), 0u), aWybrane.end()); }

// Emptied slots go first, so a list in which each mark was taken back counts as empty and the
// cursor's row is used. The copy keeps the caller's list apart from aWybrane, which for_rows
// clears.
std::vector<uint32_t> Manager::marks() {
    CzyscAWybrane();
    return aWybrane;
}

void Manager::for_rows(const std::vector<uint32_t>& rows, const std::function<void()>& work) {
    const uint32_t rec = m_table->recno();
    for (uint32_t r : rows) {
        // A marked row that cannot be reached, was deleted or no longer belongs to the company is
        // passed over without a word, so it does not show in a count or report.
        if (!m_table->go_to(r).ok() || m_table->deleted() || !in_company()) continue;
        work();
    }
    (void)m_table->go_to(rec);
    clear_marks();
}

// ---- signing -------------------------------------------------------------------

void Manager::Podpisz() {
    const std::vector<uint32_t> rows = marks();
    const bool test = data::PARAM_EJTS.get() == "T";
    // Works on the current row and returns true just when the file was signed and the row updated.
    // The row changes last, so a failed signature leaves it unsigned.
    auto sign = [&]() {
        if (!EDEKPODPISZDEKLARACJE(file(".xml"), file(".xml.sig"), code())) return false;
        // The second argument tells the two ways of signing apart: true here, false in PodpiszAut.
        if (Status s = mark_signed(t(), true, test); !s.ok()) {
            shell::KOMUN(s.error().message);
            return false;
        }
        return true;
    };
    if (!rows.empty()) {
        shell::KOMUN("Umieść kartę w czytniku.");
        int signed_count = 0;
        for_rows(rows, [&] {
            // The field is tested first, so a document already signed is neither signed again nor
            // counted.
            if (!m_table->logical("PODPISANY") && sign()) ++signed_count;
        });
        shell::KOMUN("Podpisano " + text_of(signed_count) + " deklaracji.");
        return;
    }
    if (m_table->logical("PODPISANY")) {
        shell::KOMUN("Ten dokument jest już podpisany");
        return;
    }
    shell::KOMUN("Umieść kartę w czytniku.");
    if (sign()) shell::KOMUN("Deklaracja została podpisana.");
}

void Manager::PodpiszAut() {
    // The texts start as blanks in the width in which the form edits them; the defaults below are
    // padded to the same widths.
    std::string nip(13, ' '), first_name(30, ' '), surname(30, ' ');
    Date birth;
    Decimal amount;
    {
        // The first owner of the company gives the defaults.
        auto owners = shell::open_in_new_area("SPOLKA", "EDEK_SPOLKA", {}, "SPOLKA");
        // Without the table or an owner's row the form simply opens blank for the user to fill in.
        if (owners.ok() && *owners) {
            (void)(*owners)->seek("+" + m_company);
            if ((*owners)->found()) {
                const std::string name = (*owners)->text("NAZ_IMIE");
                nip = PADR(UPPER((*owners)->text("NIP")), 13);
                first_name = PADR(UPPER(NAZ_IMIE_IMIE(name)), 30);
                surname = PADR(UPPER(NAZ_IMIE_NAZ(name)), 30);
                birth = (*owners)->date("DATA_UR");
            }
        }
        // SPOLKA took a work area of its own, so the list's table is selected again before
        // anything else uses it.
        shell::workspace().select(shell::workspace().area_of("EDEKLAR"));
    }
    Screen& s = current();
    shell::ScopedRegion saved(8, 14, 14, 63);
    shell::ScopedColour old(shell::COLDLG());
    s.box(8, 14, 14, 63, std::string(kBoxDouble) + " ");
    GetList gets;
    // Put on the tax number, both names and the birth date. The amount has no such test, so zero
    // is accepted.
    auto required = [](Get& g) { return !g.value().empty(); };
    auto text_field = [&](int row, const char* label, std::string& var) {
        say(row, 16, label);
        // The field reads and writes the caller's variable by reference, so it must outlive READ_.
        // The "@!" picture turns typed letters into capitals, as UPPER does with the defaults.
        gets.add(
                row, 31, [&var] { return Value(var); }, [&var](const Value& v) { var = v.text(); }, "@!")
            .valid(required);
    };
    text_field(9, "           NIP", nip);
    text_field(10, "          Imię", first_name);
    text_field(11, "      Nazwisko", surname);
    say(12, 16, "Data urodzenia");
    gets.add(
            12, 31, [&birth] { return Value(birth); }, [&birth](const Value& v) { birth = v.date(); })
        .valid(required);
    say(13, 16, "         Kwota");
    gets.add(
        13, 31, [&amount] { return Value(amount); }, [&amount](const Value& v) { amount = v.number(); },
        "999 999 999.99");
    const ReadResult r = shell::READ_(gets);
    // The form is taken down before the result is looked at, so ESC and signing both continue on
    // the list's screen. After ESC the marks are still there, since they are read further down.
    old.restore();
    saved.restore();
    if (r.escaped) return;

    const bool test = data::PARAM_EJTS.get() == "T";
    // The person and amount typed once serve each marked document; the file names and code are
    // read afresh from the current row.
    auto sign = [&]() {
        if (!EDEKPODPISZDEKLARACJEAUT(file(".xml"), file(".xml.sig"), nip, first_name, surname, birth, amount, code()))
            return false;
        if (Status st = mark_signed(t(), false, test); !st.ok()) {
            shell::KOMUN(st.error().message);
            return false;
        }
        return true;
    };
    const std::vector<uint32_t> rows = marks();
    if (!rows.empty()) {
        int signed_count = 0;
        for_rows(rows, [&] {
            if (!m_table->logical("PODPISANY") && sign()) ++signed_count;
        });
        shell::KOMUN("Podpisano " + text_of(signed_count) + " deklaracji.");
        return;
    }
    if (m_table->logical("PODPISANY")) {
        shell::KOMUN("Ten dokument jest już podpisany");
        return;
    }
    if (sign()) shell::KOMUN("Deklaracja została podpisana.");
}

// ---- sending -------------------------------------------------------------------

bool Manager::WybierzBramke(bool& test) {
    // Production needs a second yes, and a no there counts as cancelling. The caller's test flag
    // is written just when the answer is true, so cancelling keeps the earlier gateway.
    const int choice = shell::ALERT("Wybierz bramkę do której wysłać deklaracje",
                                    {"Bramka testowa", "Bramka PRODUKCYJNA", "Anuluj"}, shell::CCOLINF.get());
    if (choice == 1) {
        test = true;
        return true;
    }
    if (choice == 2 && shell::TNESC("Czy wysłać deklaracje do bramki produkcyjnej? (T/N)")) {
        test = false;
        return true;
    }
    return false;
}

void Manager::Wyslij() {
    const std::vector<uint32_t> rows = marks();
    std::vector<Entry> entries;
    // Sends the current row and adds one entry whatever the outcome, so a failure goes into the
    // report and does not stop the remaining rows.
    auto send = [&]() {
        Entry e{id(), code()};
        if (saft()) {
            std::string reference;
            int length = 0;
            // The gateway comes from the row's TEST field and not from the user's choice. The
            // returned number is the service's own status, with 200 for success.
            const int status = tvx::KVRJPKWYSLIJ(file(".xml.env.sig"), m_table->logical("TEST"), reference, length);
            // Just the first length characters belong to the reference, so the text is cut there
            // before trimming.
            reference = ALLTRIM(LEFT(reference, length));
            if (status == 200 && !reference.empty()) {
                // The row is updated before done is set, so the report says sent just when the
                // table records it too.
                if (Status s = record_saft_sent(t(), reference); !s.ok()) {
                    e.cause = s.error().message;
                } else {
                    e.done = true;
                    e.reference = reference;
                    e.status = 200;
                    e.description = "Dokument został wysłany";
                }
            } else if (status == 200) {
                // Without a reference the receipt could never be asked for.
                e.cause = "Usługa nie zwróciła numeru referencyjnego dokumentu";
            } else {
                e.cause = failure_text(status);
            }
        } else {
            std::string reference, description;
            int status = 0;
            // Unlike the SAF-T call, this returns 0 for success and gives the gateway's status
            // apart; that status is stored and shown but does not decide whether the sending
            // worked.
            const int r = tvx::KVREDEKWYSLIJ(file(".xml.sig"), lBramkaTestowa, m_table->logical("PODPISCER"), reference,
                                             status, description);
            reference = ALLTRIM(reference);
            if (r == 0 && !reference.empty()) {
                if (Status s = record_declaration_sent(t(), reference, status, description, lBramkaTestowa); !s.ok()) {
                    e.cause = s.error().message;
                } else {
                    e.done = true;
                    e.reference = reference;
                    e.status = status;
                    e.description = description;
                }
            } else if (r == 0) {
                e.cause = "Bramka nie zwróciła numeru referencyjnego dokumentu";
            } else {
                e.cause = failure_text(r);
            }
        }
        entries.push_back(std::move(e));
    };
    if (!rows.empty()) {
        // Asked once for the whole run, even when the marked rows are SAF-T files, which do not
        // use the answer.
        if (!WybierzBramke(lBramkaTestowa)) return;
        if (!shell::TNESC("Czy wysłać zaznaczone deklaracje (liczba: " + text_of(static_cast<long long>(rows.size())) +
                          ")  (T/N)"))
            return;
        for_rows(rows, [&] {
            // A marked row goes out when it is signed and has neither a sending date nor a
            // reference. The others get an entry with the reason, so the report's total covers
            // them.
            if (!sent() && ALLTRIM(m_table->get("SKROT").text()).empty() && m_table->logical("PODPISANY")) send();
            else
                entries.push_back(
                    {id(), code(), false, false, "", 0, "", "Deklaracja nie jest podpisana lub jest już wysłana."});
        });
    } else {
        // A single SAF-T document skips the question, because its gateway is fixed by the row.
        if (!saft() && !WybierzBramke(lBramkaTestowa)) return;
        if (!m_table->logical("PODPISANY")) {
            shell::KOMUN("Deklaracja nie jest podpisana");
            return;
        }
        // Refuses just when both the sending date and the reference are there. A date without a
        // reference does not block, as no receipt could be asked for with it.
        if (sent() && !ALLTRIM(m_table->get("SKROT").text()).empty()) {
            shell::KOMUN("Ta deklaracja została już wysłana");
            return;
        }
        if (!shell::TNESC("Czy wysłać wybraną deklarację? (T/N)")) return;
        send();
    }
    RaportWysylki(entries);
}

// The line that opens each document's part of a report.
static std::string entry_heading(const Entry& e) {
    return std::string(38, '-') + "\nNr systemowy: " + text_of(e.id) + "   Rodzaj: " + e.code + "\n";
}

void Manager::RaportWysylki(const std::vector<Entry>& entries) {
    const long long done = std::count_if(entries.begin(), entries.end(), [](const Entry& e) { return e.done; });
    std::string r = "Raport z wysyłki eDeklaracji\n" + std::string(28, '-') + "\n\n";
    r += "Liczba wysłanych dokumentów:    " + text_of(done) + "\n";
    // Taken as the remainder, so the two figures add up to the number of entries.
    r += "Liczba niewysłanych dokumentów: " + text_of(static_cast<long long>(entries.size()) - done) + "\n\n";
    for (const Entry& e : entries) {
        r += entry_heading(e);
        if (e.done) {
            r += "Wysyłano: TAK    Nr ref.: " + e.reference + "\n";
            r += "Status: " + text_of(e.status) + "\n";
            r += "Opis: " + e.description + "\n";
        } else {
            r += "Wysyłano: NIE\n";
            r += "Przyczyna niepowodzenia: " + e.cause + "\n";
        }
    }
    shell::WYSWIETLTEKST(r);
}

void Manager::PobierzUPO() {
    const std::vector<uint32_t> rows = marks();
    std::vector<Entry> entries;
    // A row never sent has no reference to ask about: nothing is asked.
    auto never_sent = [&] { return !sent() || ALLTRIM(m_table->get("SKROT").text()).empty(); };
    constexpr std::string_view kNeverSent = "Deklaracja nie została wysłana";
    // Asks about the current row in steps: fetch to a temporary name, check the receipt, move it
    // into place, then update the row. An entry is added whatever the outcome.
    auto ask = [&]() {
        Entry e{id(), code()};
        e.reference = ALLTRIM(m_table->get("SKROT").text());
        const bool test = m_table->logical("TEST");
        // The receipt comes beside the row's files first and takes its place
        // only once it is known to be this document's.
        const std::string receipt = file(".upo.xml"), fetched = receipt + ".pobrane";
        std::error_code ec;
        // A leftover from an interrupted run goes first; otherwise the exists test below could
        // take it for the answer to this request.
        fs::remove(fetched, ec);
        int status = 0;
        std::string description;
        bool answered = false;
        if (saft()) {
            status = tvx::KVRJPKPOBIERZUPO(e.reference, fetched, test);
            // Every status of the service counts, its rejections (400 and
            // above) too: a rejected file must not stay "in progress".
            answered = status >= 100;
            if (answered) description = tvx::KVREDEKBLADTEKST();
            else e.cause = failure_text(status);
        } else {
            // Here the call's result and the document's status are separate: 0 means the gateway
            // answered, whatever the status says.
            const int r = tvx::KVREDEKPOBIERZUPO(e.reference, test, fetched, status, description);
            answered = r == 0;
            if (!answered) e.cause = failure_text(r);
        }
        // A receipt needs status 200 and a file on the disk. Another status is still an answer: a
        // SAF-T 400 is recorded, with the entry done but without a receipt.
        bool got = answered && status == 200 && fs::exists(fetched, ec);
        if (got) {
            // An empty text means the receipt fits the document. A mismatch or a failed rename
            // withdraws the whole answer, so the row stays as it was and can be asked about again.
            if (std::string other = receipt_mismatch(fetched, file(".xml"), e.reference, code()); !other.empty()) {
                answered = got = false;
                e.cause = std::move(other);
            } else if (fs::rename(fetched, receipt, ec); ec) {
                answered = got = false;
                e.cause = "Nie można zapisać pliku " + receipt + ": " + ec.message();
            }
        }
        // Removes a file that was not accepted. After a successful rename nothing is left under
        // this name, and the call changes nothing.
        fs::remove(fetched, ec);
        if (answered) {
            // Comes after the receipt is in place, so the row does not claim a file that could not
            // be stored.
            if (Status s = record_answer(t(), status, description, got); !s.ok()) {
                e.cause = s.error().message;
            } else {
                e.done = true;
                e.receipt = got;
                e.status = status;
                e.description = description;
            }
        }
        entries.push_back(std::move(e));
    };
    if (!rows.empty()) {
        if (!shell::TNESC("Czy porać UPO lub sprawdzić status dla wybranych deklaracji? (liczba: " +
                          text_of(static_cast<long long>(rows.size())) + ")  (T/N)"))
            return;
        for_rows(rows, [&] {
            // The order counts: a receipt already held is looked at first, then a missing sending,
            // and just the remaining rows reach the service.
            if (m_table->logical("JEST_UPO"))
                entries.push_back({id(), code(), false, false, ALLTRIM(m_table->get("SKROT").text()), 0, "",
                                   "UPO jest już pobrane."});
            else if (never_sent())
                entries.push_back({id(), code(), false, false, "", 0, "", std::string(kNeverSent) + "."});
            else ask();
        });
    } else {
        if (m_table->logical("JEST_UPO")) {
            shell::KOMUN("UPO już zostało pobrane dla tej deklaracji");
            return;
        }
        if (never_sent()) {
            shell::KOMUN(std::string(kNeverSent));
            return;
        }
        ask();
    }
    RaportUPO(entries);
}

void Manager::RaportUPO(const std::vector<Entry>& entries) {
    // Counts receipts, not answers. A document whose status came back without a receipt falls
    // under the ones not fetched, though its status is still printed below.
    const long long got = std::count_if(entries.begin(), entries.end(), [](const Entry& e) { return e.receipt; });
    std::string r = "Raport odbioru UPO\n" + std::string(18, '-') + "\n";
    r += "Liczba pobranych UPO: " + text_of(got) + "\n";
    r += "Liczba niepobranych UPO: " + text_of(static_cast<long long>(entries.size()) - got) + "\n";
    for (const Entry& e : entries) {
        r += entry_heading(e);
        r += "Nr ref.: " + e.reference + "\n";
        if (e.done) {
            r += std::string("Pobrano UPO: ") + (e.receipt ? "TAK" : "NIE") + "\n";
            r += "Status: " + text_of(e.status) + "\n";
            r += "Opis: " + e.description + "\n";
        } else {
            r += "Nie pobrano statusu dokumentu.\n";
            r += "Przyczyna niepowodzenia: " + e.cause + "\n";
        }
    }
    shell::WYSWIETLTEKST(r);
}

// ---- the other keys ------------------------------------------------------------

bool Manager::Usun() {
    // The result tells whether the company has rows left, not whether something was deleted: a
    // refusal or an error returns true, and false makes Uruchom end the list.
    const bool production = sent() && !m_table->logical("TEST");
    if (production && !shell::TNESC("Ta deklaracja została wysłana. Czy chcesz usunąć deklarację? (T/N)")) return true;
    if (!shell::TNESC("Czy usunąć wybraną deklarację? (T/N)")) return true;
    // The files of a document sent to production stay on the disk.
    if (Status s = delete_document(t(), !production); !s.ok()) {
        shell::KOMUN(s.error().message);
        return true;
    }
    // The marks go as a whole, since the deleted row's number may be among them, and the cursor
    // returns to the first row.
    clear_marks();
    const bool left = go_first();
    m_row = 0;
    // With rows left the list is redrawn at once, so the message below appears over the new state;
    // with none there is no row to draw.
    if (left) {
        nLiczbaRekordow = count_rows();
        draw();
    }
    shell::KOMUN("Deklaracja została usunięta.");
    return left;
}

void Manager::Informacje() {
    auto date_of = [this](const char* field) {
        const DateTime d = m_table->get(field).datetime();
        return d.empty() ? std::string() : d.date().dtoc();
    };
    std::string r;
    r += "Nr systemowy: " + text_of(id()) + "\n";
    r += "Rodzaj: " + code() + "\n";
    r += "Utworzono: " + date_of("UTWORZONO") + "\n";
    r += "Wysłano: " + date_of("WYSLANO") + "\n";
    r += "Nr ref.: " + m_table->text("SKROT") + "\n";
    r += "Status: " + m_table->text("STATUS") + "\n";
    r += "Opis: " + m_table->text("STATOPIS") + "\n";
    shell::WYSWIETLTEKST(r);
}

void Manager::Pomoc() {
    auto line = [](int indent, std::string_view key, std::string_view description) {
        // The dots bring a line to 72 characters. For "[O]" with its 25-character description that
        // is 72 - 4 - 3 - 25 = 40 dots; a line too long still gets one.
        const int dots = 72 - indent - static_cast<int>(LEN(key)) - static_cast<int>(LEN(description));
        return std::string(static_cast<size_t>(indent), ' ') + std::string(key) +
               std::string(static_cast<size_t>(std::max(dots, 1)), '.') + std::string(description);
    };
    std::vector<std::string> lines{""};
    // Kept apart from the switch in Uruchom, so a key added or changed there needs its line here
    // as well.
    const std::pair<const char*, const char*> keys[] = {
        {"[Spacja] lub [Enter]", "Zaznacz / odznacz pozycję"},
        {"[O]", "Odznacz wszystkie pozycje"},
        {"[N]", "Zaznacz niepodpisane"},
        {"[M]", "Zaznacz niewysłane"},
        {"[B]", "Zaznacz deklaracje bez UPO"},
        {"[C]", "Wybór certyfikatu"},
        {"[P]", "Podpisz zaznaczone deklaracje podpisem kwalifikowanym"},
        {"[L]", "Podpisz zaznaczone deklaracje danymi autoryzującymi"},
        {"[W]", "Wyślij zaznaczone deklaracje"},
        {"[U]", "Pobierz UPO / sprawdź status zaznaczonych deklaracji"},
        {"[D]", "Wydruk deklaracji"},
        {"[F]", "Wydruk Urzędowego Poświadczenia Odbioru"},
        {"[E]", "Eksport - zapis deklaracji do wskazanego pliku XML"},
        {"[J]", "Edytuj plik JPK w zewnętrznym programie"},
        {"[Delete]", "Usunięcie deklaracji"},
    };
    for (const auto& [k, d] : keys) lines.push_back(line(4, k, d));
    lines.push_back("");
    lines.push_back("    Kolumna \"Info\"");
    const std::pair<const char*, const char*> info[] = {{"*", "Zaznaczony"},
                                                        {"P", "Podpisany"},
                                                        {"K", "Korekta"},
                                                        {"W/T", "Wysłany (T - bramka testowa)"},
                                                        {"U", "Pobrano UPO"}};
    for (const auto& [k, d] : info) lines.push_back(line(6, k, d));
    lines.push_back("");
    shell::WYSWIETLPOMOC(lines);
}

void Manager::DrukujDeklaracje() {
    // The printing routine is reached by name through the routine table and gets the file, the
    // kind and the reference. DrukujUPO uses the same one with "UPO" as the kind and no reference.
    shell::call_routine("DRUKUJ_DEKLARXML", List{Value(file(".xml")), Value(ALLTRIM(code())),
                                                 Value(ALLTRIM(m_table->get("SKROT").text()))});
}

void Manager::DrukujUPO() {
    std::error_code ec;
    // The field and the file are both needed, since the file may have gone from the disk after the
    // row was updated.
    if (!m_table->logical("JEST_UPO") || !fs::exists(file(".upo.xml"), ec)) {
        shell::KOMUN("UPO nie jest pobrane.");
        return;
    }
    shell::call_routine("DRUKUJ_DEKLARXML", List{Value(file(".upo.xml")), Value("UPO")});
}

void Manager::Eksport() {
    Dialogs* d = dialogs();
    if (d == nullptr) return;
    SaveFileRequest request;
    request.title = "Eksport deklaracji";
    request.filters = {{"Pliki XML", "*.xml"}, {"Wszystkie pliki", "*.*"}};
    request.default_name = ALLTRIM(code());
    request.default_extension = "xml";
    const std::string chosen = d->save_file(request).path;
    // An empty path means that no file was chosen, and nothing is written.
    if (chosen.empty()) return;
    auto text = read_file(file(".xml"));
    // A failed read becomes the Status as well, so one message covers both errors and nothing is
    // written without the source text.
    const Status w = text.ok() ? write_file_atomic(chosen, *text) : Status(text.error());
    if (!w.ok()) {
        shell::ALERT(w.error().message, {"OK"});
        return;
    }
    shell::KOMUN("Plik zapisano");
}

void Manager::UruchomQXJPK() {
    if (!saft()) {
        shell::KOMUN("To nie jest plik JPK");
        return;
    }
    // Editing is refused after signing, because a changed file would no longer match its
    // signature.
    if (m_table->logical("PODPISANY")) {
        shell::KOMUN("Ten dokument zostł podpisany. Nie można edytować tego dokumentu.");
        return;
    }
    // The editor is started in the program's folder, where a relative path could point elsewhere,
    // so the path is made absolute first.
    const fs::path document = fs::absolute(file(".xml"));
    if (!start_program(tvx::program_folder() / "qxjpk", {document.string()}, tvx::program_folder()))
        shell::KOMUN("Nie można uruchomić programu qxjpk");
}

// ---- the list --------------------------------------------------------------------

void Manager::mouse(int key) {
    Screen& s = current();
    const int row = s.mouse_row(), col = s.mouse_col();
    if (col == 79 && row >= kFirstRow && row <= kLastRow) {
        if (key != K_LBUTTONDOWN) return;
        // The end cells step by one row. In between, the clicked cell is compared with the thumb
        // as draw_bars places it: with the thumb at cell 6, screen row 12 is cell 5 and pages up,
        // while row 13 is the thumb itself and pages down.
        if (row == kFirstRow) move(-1);
        else if (row == kLastRow) move(1);
        else
            move(row - kFirstRow - 1 < (nRekord * (kLastRow - kFirstRow - 2)) / std::max<long>(1, nLiczbaRekordow - 1)
                     ? -kRowsShown
                     : kRowsShown);
        return;
    }
    if (row == 22 && col >= kLeft && col <= kRight) {
        if (key != K_LBUTTONDOWN) return;
        // The end cells step by one column and the track by three, left or right of the thumb. The
        // sum may pass either end, which the clamp below corrects.
        if (col == kLeft) --m_col;
        else if (col == kRight) ++m_col;
        else
            m_col +=
                col < kLeft + 1 +
                            (m_col * (kRight - kLeft - 2)) / std::max<int>(1, static_cast<int>(m_columns.size()) - 1)
                    ? -3
                    : 3;
        m_col = std::clamp(m_col, 0, static_cast<int>(m_columns.size()) - 1);
        return;
    }
    if (row < kFirstRow || row > kLastRow) return;
    // Moves by the distance from the cursor's line to the clicked one: with m_row 2, a click on
    // screen row 11 gives 11 - 6 - 2 = 3. A click below the last record stops at that record, and
    // m_row follows the distance covered.
    const long moved = Skip(row - kFirstRow - m_row);
    m_row += static_cast<int>(moved);
    // A click on a separator or right of the last column keeps the current column.
    if (const int c = column_at(col); c >= 0) m_col = c;
    if (key == K_RBUTTONDOWN) toggle_mark();
}

bool Manager::Uruchom(std::optional<uint32_t> wanted) {
    // False tells the caller that the list did not start; once it has been shown, the result is
    // true.
    if (!Inicjuj()) return false;
    Screen& s = current();
    if (wanted) {
        // Walks from the first row, where Inicjuj left the table. If the number is not in the
        // company, the walk ends on the last row.
        while (id() != *wanted && Skip(1) == 1) {}
        // A row among the first 16 appears at its true place, and one further down on the window's
        // bottom line.
        m_row = std::min<int>(static_cast<int>(ordinal()), kRowsShown - 1);
    }
    bool mouse_was = s.mouse_enabled();
    s.enable_mouse(true);
    for (bool running = true; running;) {
        // The whole list is drawn again for each key, so the handlers need not refresh it and draw
        // can correct m_row and the first column shown.
        draw();
        const int key = s.read_key();
        switch (key) {
            case K_ESC: running = false; break;
            case K_UP:
            case K_MWFORWARD: move(-1); break;
            case K_DOWN:
            case K_MWBACKWARD: move(1); break;
            case K_PGUP: move(-kRowsShown); break;
            case K_PGDN: move(kRowsShown); break;
            case K_HOME:
            case K_CTRL_PGUP:
                (void)go_first();
                m_row = 0;
                break;
            case K_END:
            case K_CTRL_PGDN:
                go_last();
                // Too large for a list shorter than the window, but draw puts it right: with three
                // rows the walk back covers two, and m_row becomes 2.
                m_row = kRowsShown - 1;
                break;
            case K_LEFT: m_col = std::max(0, m_col - 1); break;
            case K_RIGHT: m_col = std::min(static_cast<int>(m_columns.size()) - 1, m_col + 1); break;
            case K_LBUTTONDOWN:
            case K_RBUTTONDOWN: mouse(key); break;
            case K_ENTER:
            case K_SPACE: toggle_mark(); break;
            case 'o':
            case 'O': clear_marks(); break;
            case 'n':
            case 'N': ZaznaczNiepodpisane(); break;
            case 'm':
            case 'M': ZaznaczNiewyslane(); break;
            case 'b':
            case 'B': ZaznaczBezUPO(); break;
            case 'c':
            case 'C': EDEKWYBIERZCERTYFIKAT(); break;
            case 'p':
            case 'P': Podpisz(); break;
            case 'l':
            case 'L': PodpiszAut(); break;
            case 'w':
            case 'W': Wyslij(); break;
            case 'u':
            case 'U': PobierzUPO(); break;
            case 'i':
            case 'I': Informacje(); break;
            case K_F1: Pomoc(); break;
            case 'd':
            case 'D': DrukujDeklaracje(); break;
            case 'f':
            case 'F': DrukujUPO(); break;
            case 'e':
            case 'E': Eksport(); break;
            case 'j':
            case 'J': UruchomQXJPK(); break;
            case K_DEL:
                if (!Usun()) {
                    shell::KOMUN(kNoDocuments);
                    running = false;
                }
                break;
            default: break;
        }
    }
    s.enable_mouse(mouse_was);
    // Closes the tables before returning, so the caller has them back without waiting for the
    // destructor.
    Zakoncz();
    return true;
}

// ---- the entries ------------------------------------------------------------------

TEDeklaracje::TEDeklaracje(bool open_person_table) : m(std::make_unique<Manager>(open_person_table)) {}
// Defined here because a unique_ptr needs the complete Manager to destroy it, and that definition
// is in this source file.
TEDeklaracje::~TEDeklaracje() = default;
bool TEDeklaracje::Uruchom(std::optional<uint32_t> id) { return m->Uruchom(id); }

void POKAZEDEKLARACJE() {
    Screen& s = current();
    // Brings back what was on the screen when the function returns; the colour string is saved and
    // set again separately.
    auto saved = shell::ScopedRegion::whole_screen();
    const std::string colours = s.colours().text();
    TEDeklaracje manager;
    manager.Uruchom();
    s.set_colour(colours);
}

}  // namespace tvx::edecl::ui
