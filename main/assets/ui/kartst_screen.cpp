// KARTST: the card register of the current company.
#include "assets/errors.h"
#include "assets/ui/assets_ui.h"
#include "assets/ui/screen_common.h"
#include "base/xbase.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/messages.h"
#include "shell/routine_registry.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"

namespace tvx::assets::ui {
namespace {

using namespace screen;

// The list's six rows inside the frame of rows 3 to 11, below the headings on row 4. A new card is
// typed on the bottom one.
constexpr int kListTop = 5, kListBottom = 10;
// A second key code handled like K_F10; it must also stand in the ESC list set in run, as 247.
constexpr int K_F10_ALT = 247;
// The amounts' entry picture, and their 12 columns when shown.
constexpr const char* kAmount = "999999999.99";
constexpr int kAmountWidth = 12;

// The widths fix the columns used elsewhere. Drawn from column 1, the ten-character date ends at
// 10 and the bars fall on 11, 22, 63 and 72, where CardEntry::read draws its own; its fields start
// at 12, 23, 64 and 73. Change a width here and those numbers must follow.
std::string line_of(const Card& c) {
    return DTOC(c.DATA_ZAK) + "│" + PADR(c.NREWID, 10) + "│" + PADR(c.NAZWA, 40) + "│" + PADR(c.KRST, 8) + "│" +
           STR(c.STAWKA, 6, 2);
}

// A coded letter followed by the rest of its word.
std::string coded(CardField f, std::string_view letter, int width) {
    // An empty letter becomes one blank, so coded_word is asked about one character and the text
    // still starts with a letter's place.
    const std::string l = PADR(ALLTRIM(letter), 1);
    return PADR(shell::line(l, shell::Words{coded_word(f, l)}), width);
}

// Draws the fixed texts; show_panel writes the values just after them. "Wart.zak." takes columns 1
// to 9 of row 14, so its amount starts at 10. Row 3 is drawn over here, which is why run calls
// show_filter_marker afterwards.
void draw_frame() {
    auto& s = current();
    s.clear(2, 0, 24, kCols - 1);
    say(1, 47, "[F1]-pomoc");
    center(2, "K A R T O T E K A   Ś R O D K Ó W   T R W A Ł Y C H");
    s.box(3, 0, 11, kCols - 1, kBoxSingle);
    say(4, 1, "DataPrzy");
    say(4, 12, "Nr Ewid");
    say(4, 23, "Nazwa środka trwałego");
    say(4, 64, "KST");
    say(4, 71, "StawAmor");
    say(12, 1, "Opis.............");
    say(13, 1, "Nr OT.");
    say(13, 20, "Nr dowodu zakupu.");
    say(14, 1, "Wart.zak.");
    say(14, 24, "Wart.ulg.");
    say(15, 1, "Źródło zakupu....");
    say(16, 1, "Własność..");
    say(16, 19, "Przeznaczenie..");
    say(16, 46, "Sposób..");
    say(16, 66, "Wsp.degr..");
    say(17, 1, "──────────────────────── Informacje do korekt VAT ────────────────────────────");
    say(18, 1, "VAT z rej.zak.naliczony.");
    say(18, 39, "odliczony.");
    say(18, 63, "Okres kor.");
    say(18, 76, "lat");
    say(19, 1, "─────────────────────── Informacje o zbyciu/likwidacji ───────────────────────");
    say(20, 1, "Sposób..");
    say(20, 21, "Data zbycia.....");
    say(20, 49, "VAT sprzedaży..");
    say(21, 21, "Data likwidacji.");
    say(21, 49, "Nr LT.");
}

// Writes each value in a fixed width, so a shorter one wipes what the previous card left.
void show_panel(const Card& c) {
    auto& s = current();
    s.say(12, 18, PADR(LEFT(c.OPIS, 40), 40));
    s.say(13, 7, PADR(c.NR_OT, 10));
    s.say(13, 37, PADR(LEFT(c.DOWOD_ZAK, 10), 10));
    s.say(14, 10, shell::screen_amount(c.WARTOSC, kAmountWidth));
    s.say(14, 33, shell::screen_amount(c.WART_ULG, kAmountWidth));
    s.say(15, 18, PADR(LEFT(c.ZRODLO, 40), 40));
    s.say(16, 11, coded(CardField::WLASNOSC, c.WLASNOSC, 6));
    s.say(16, 34, coded(CardField::PRZEZNACZ, c.PRZEZNACZ, 10));
    s.say(16, 54, coded(CardField::SPOSOB, c.SPOSOB, 11));
    s.say(16, 76, STR(c.WSPDEG, 4, 2));
    s.say(18, 25, shell::screen_amount(c.VATZAKUP, kAmountWidth));
    s.say(18, 49, shell::screen_amount(c.VATODLI, kAmountWidth));
    s.say(18, 73, STR(Decimal(c.VATKOROKR), 2));
    // The letter decides which disposal fields are shown: Z the sale date and its VAT, L the
    // liquidation date, either one the LT number. The others are blanked. A sold card also carries
    // DATA_LIK, set equal to the sale date by CardEntry::read, but here only the sale date
    // appears.
    const char kind = c.disposal();
    s.say(20, 9, coded(CardField::DISPOSAL, std::string(1, kind), 10));
    s.say(20, 37, kind == 'Z' ? DTOC(c.DATA_SPRZ) : SPACE(10));
    s.say(20, 64, kind == 'Z' ? coded(CardField::VATSPRZ, c.VATSPRZ, 3) : SPACE(3));
    s.say(21, 37, kind == 'L' ? DTOC(c.DATA_LIK) : SPACE(10));
    s.say(21, 55, kind != ' ' ? PADR(c.NR_LT, 10) : SPACE(10));
}

// Blanks the panel when the list has no card, by showing an empty one.
void clear_panel() {
    Card blank;
    blank.WLASNOSC = blank.PRZEZNACZ = blank.SPOSOB = " ";
    blank.WSPDEG = 0;
    blank.VATKOROKR = 0;
    show_panel(blank);
    // STR writes a zero as "0.00" and " 0", so these two places, four and two columns wide, must
    // be wiped after show_panel.
    current().clear(16, 76, 16, 79);
    current().clear(18, 73, 18, 74);
}

// The entry of a new card (on the list's bottom line and in the panel) or of
// a change (on the current row).
class CardEntry {
public:
    CardEntry(Card card, bool is_new, int row) : m_card(std::move(card)), m_new(is_new), m_row(row) {
        // A card not disposed of gives a letter other than Z and L here; read trims it, so a blank
        // ends as an empty string.
        m_kind = std::string(1, m_card.disposal());
    }

    // False after Esc.
    bool read() {
        // Copies the card into local values, lets the user edit them, and puts them back into
        // m_card only when the reading was not escaped. The callers drop the entry after Esc and
        // write nothing.
        auto& s = current();
        caption(m_new ? "W P I S Y W A N I E" : "M O D Y F I K A C J A");
        // A change needs neither step: its row and panel already show the card. A new one takes
        // over the bottom line and replaces the panel of the current card.
        if (m_new) {
            s.clear(m_row, 1, m_row, kCols - 2);
            show_panel(m_card);
        }
        shell::say(m_row, 11, "│");
        shell::say(m_row, 22, "│");
        shell::say(m_row, 63, "│");
        shell::say(m_row, 72, "│");
        // The texts are padded to the widths of line_of and show_panel; the card lambda below
        // trims them again.
        Value date = m_card.DATA_ZAK, nrewid = PADR(m_card.NREWID, 10), nazwa = PADR(m_card.NAZWA, 40);
        Value krst = PADR(m_card.KRST, 8), stawka = m_card.STAWKA;
        Value nr_ot = PADR(m_card.NR_OT, 10), wartosc = m_card.WARTOSC, ulga = m_card.WART_ULG;
        Value wlasnosc = PADR(m_card.WLASNOSC, 1), przeznacz = PADR(m_card.PRZEZNACZ, 1),
              sposob = PADR(m_card.SPOSOB, 1), wspdeg = m_card.WSPDEG;
        Value vatzakup = m_card.VATZAKUP, vatodli = m_card.VATODLI, okres = Decimal(m_card.VATKOROKR);
        Value kind = m_kind, sprz = m_card.DATA_SPRZ, vatsprz = PADR(m_card.VATSPRZ, 1), lik = m_card.DATA_LIK;
        Value nr_lt = PADR(m_card.NR_LT, 10);
        // The card as the fields now hold it, for the checks.
        auto card = [&] {
            // Starting from m_card keeps whatever has no local value here, such as OPIS, DOWOD_ZAK
            // and ZRODLO. The disposal letter is not put into the card, so the checks get it as a
            // separate argument.
            Card c = m_card;
            c.DATA_ZAK = date.date();
            c.NREWID = RTRIM(nrewid.text());
            c.NAZWA = RTRIM(nazwa.text());
            c.KRST = RTRIM(krst.text());
            c.STAWKA = stawka.number();
            c.NR_OT = RTRIM(nr_ot.text());
            c.WARTOSC = wartosc.number();
            c.WART_ULG = ulga.number();
            c.WLASNOSC = ALLTRIM(wlasnosc.text());
            c.PRZEZNACZ = ALLTRIM(przeznacz.text());
            c.SPOSOB = ALLTRIM(sposob.text());
            c.WSPDEG = wspdeg.number();
            c.VATZAKUP = vatzakup.number();
            c.VATODLI = vatodli.number();
            c.VATKOROKR = static_cast<int>(okres.number().to_int());
            c.DATA_SPRZ = sprz.date();
            c.VATSPRZ = PADR(vatsprz.text(), 1);
            c.DATA_LIK = lik.date();
            c.NR_LT = RTRIM(nr_lt.text());
            return c;
        };
        // A field is left only when its check passes; the reason stays on
        // row 24 meanwhile.
        auto checked = [&](CardField f, Value& bound, int word_col = -1, int word_width = 0) {
            // f, word_col and word_width are copied because they end with this call, while the
            // returned check runs later, inside READ_. bound refers to a local of read, which
            // lives until the reading is over.
            return [&, f, word_col, word_width](Get& g) {
                // Must come before the check: card() builds the card from the bound values, so the
                // check judges what was just typed together with the other fields.
                bound = g.value();
                const Status st = check_card_field(f, card(), kind.text());
                if (!st.ok()) {
                    hint(st.error().message);
                    return false;
                }
                hint("");
                // coded gives the letter and its word, and substr(1) drops the letter, which the
                // field itself shows. WLASNOSC has its field in column 11, so the remaining five
                // of six characters go to columns 12 to 16.
                if (word_col >= 0) current().say(g.row(), word_col, coded(f, g.value().text(), word_width).substr(1));
                return true;
            };
        };
        auto with_hint = [](std::string_view text) {
            // Keeps a view, not a copy, so the text passed in must outlive the reading; the
            // callers give constants.
            return [text](Get&) {
                hint(text);
                return true;
            };
        };
        // Guards the fields that can be entered only with a new card: the acquisition date, rate,
        // value, relief, method and degressive factor. A change passes over them.
        auto only_new = [this](Get&) { return m_new; };
        GetList gets;
        gets.add(m_row, 1, date).when(only_new).valid(checked(CardField::DATA_ZAK, date));
        gets.add(m_row, 12, nrewid, "@!");
        gets.add(m_row, 23, nazwa, "@!").valid(checked(CardField::NAZWA, nazwa));
        gets.add(m_row, 64, krst, "@!");
        gets.add(m_row, 73, stawka, "999.99").when(only_new).valid(checked(CardField::STAWKA, stawka));
        // The entry works on m_card's own string, with no local value between; the same goes for
        // DOWOD_ZAK and ZRODLO below.
        add_shown(gets, 12, 18, m_card.OPIS, 40);
        gets.add(13, 7, nr_ot);
        add_shown(gets, 13, 37, m_card.DOWOD_ZAK, 10);
        gets.add(14, 10, wartosc, kAmount).when(only_new).valid(checked(CardField::WARTOSC, wartosc));
        gets.add(14, 33, ulga, kAmount).when(only_new).valid(checked(CardField::WART_ULG, ulga));
        add_shown(gets, 15, 18, m_card.ZRODLO, 40);
        gets.add(16, 11, wlasnosc, "!")
            .when(with_hint(kHintWlasnosc))
            .valid(checked(CardField::WLASNOSC, wlasnosc, 12, 6));
        gets.add(16, 34, przeznacz, "!")
            .when(with_hint(kHintPrzeznacz))
            .valid(checked(CardField::PRZEZNACZ, przeznacz, 35, 10));
        // only_new comes first, so a change passes the field without putting up its hint.
        gets.add(16, 54, sposob, "!")
            .when([&](Get& g) { return only_new(g) && with_hint(kHintSposob)(g); })
            .valid(checked(CardField::SPOSOB, sposob, 55, 11));
        // Open only for method D. The condition is tested on arrival and sees the letter just
        // typed, because the check of sposob has already stored it.
        gets.add(16, 76, wspdeg, "9.99")
            .when([&](Get&) { return m_new && ALLTRIM(sposob.text()) == "D"; })
            .valid(checked(CardField::WSPDEG, wspdeg));
        gets.add(18, 25, vatzakup, kAmount);
        gets.add(18, 49, vatodli, kAmount).valid(checked(CardField::VATODLI, vatodli));
        gets.add(18, 73, okres, "99").when(with_hint(kHintOkres)).valid(checked(CardField::VATKOROKR, okres));
        // Disposal is entered only on an existing card. The comma expression puts up the hint and
        // yields true. A blank is accepted and means no disposal.
        gets.add(20, 9, kind, "!").when([&](Get&) { return !m_new && (hint(kHintZbycie), true); }).valid([&](Get& g) {
            const std::string k = ALLTRIM(g.value().text());
            if (k != "" && k != "Z" && k != "L") {
                hint(kHintZbycie);
                return false;
            }
            // Stored at once, since the conditions of the disposal fields below read kind.
            kind = g.value();
            hint("");
            say(20, 10, PADR(coded_word(CardField::DISPOSAL, k), 9));
            return true;
        });
        // The disposal kind is one of the letters.
        auto kind_is = [&](std::string letters) {
            // letters is copied, but kind is read anew at each arrival, so changing Z to L opens
            // the other date. The test for an empty letter is needed: find of an empty string
            // returns 0, which would pass as a match. With "ZL", L is found at position 1.
            return [&kind, letters](Get&) {
                const std::string k = ALLTRIM(kind.text());
                return !k.empty() && letters.find(k) != std::string::npos;
            };
        };
        gets.add(20, 37, sprz).when(kind_is("Z")).valid(checked(CardField::DATA_SPRZ, sprz));
        gets.add(20, 64, vatsprz, "!")
            .when([&](Get& g) { return kind_is("Z")(g) && (hint(kHintVatSprz), true); })
            .valid(checked(CardField::VATSPRZ, vatsprz, 65, 2));
        gets.add(21, 37, lik).when(kind_is("L")).valid(checked(CardField::DATA_LIK, lik));
        gets.add(21, 55, nr_lt).when(kind_is("ZL"));
        const ReadResult r = shell::READ_(gets);
        hint("");
        caption("");
        if (r.escaped) return false;
        // card here is the lambda above, not the member function of the same name.
        m_card = card();
        m_kind = ALLTRIM(kind.text());
        // Drops what was typed for another kind before the letter changed: a sale date entered
        // under Z does not survive a change to L.
        if (m_kind != "Z") {
            m_card.DATA_SPRZ = Date();
            m_card.VATSPRZ = " ";
        }
        // A sale sets DATA_LIK as well, so the end date of a disposed card can be read from one
        // field for both kinds.
        if (m_kind == "Z") m_card.DATA_LIK = m_card.DATA_SPRZ;
        if (m_kind.empty()) {
            m_card.DATA_LIK = Date();
            m_card.NR_LT.clear();
        }
        return true;
    }

    // Holds the finished entry only after read returned true; the reference lasts as long as this
    // object.
    Card& card() { return m_card; }

private:
    Card m_card;
    bool m_new;
    int m_row;
    std::string m_kind;
};

// The register's screen: run dispatches the keys, the methods change the books, and reload brings
// the list back in step. The browser's callbacks hold this object's address, so it must stay in
// place while run works.
class CardScreen {
public:
    void run();

private:
    void reload(uint32_t keep = 0);
    void show_filter_marker();
    void add_cards();
    void change_card(uint32_t recno, int row);
    void delete_card(uint32_t recno);
    void search();
    void filter();
    void help();

    ScreenBooks m_books;
    RecordList m_list;
    shell::ListScreen m_ls;
    // The values last confirmed in the filter box. They may be kept while no filter is on, so
    // m_filtered alone tells whether they apply.
    Record m_filter = KARTST_FILTR_CZYSTY();
    bool m_filtered = false;
    int m_row = kListTop;
};

// Rereads the record numbers and tries to keep the card keep current; 0 stands for no particular
// card. If reading fails, the list becomes empty and the error is shown.
void CardScreen::reload(uint32_t keep) {
    auto rows = card_list(*m_books, m_filtered ? &m_filter : nullptr);
    m_list.load(rows.ok() ? std::move(*rows) : std::vector<uint32_t>{});
    if (!rows.ok()) refuse(rows.error());
    m_list.go_to_record(keep);
    m_ls.DISP = true;
}

// The marker lies on the frame's top border. Both texts are seven characters wide, so the line
// covers the marker exactly.
void CardScreen::show_filter_marker() {
    if (m_filtered) {
        shell::ScopedColour old(shell::COLINV());
        shell::say(3, 72, " FILTR ");
    } else {
        shell::say(3, 72, "───────");
    }
}

// Takes one card after another until Esc. A refused write shows its reason, and the next round
// begins with a fresh card dated today.
void CardScreen::add_cards() {
    for (;;) {
        CardEntry entry(Card::fresh(Date::today()), true, kListBottom);
        if (!entry.read()) return;
        auto written = card_add(*m_books, entry.card(), progress_line());
        hint("");
        if (!written.ok()) {
            refuse(written.error());
            continue;
        }
        reload(*written);
        // Draws the list with the new card's place at the bottom line, where it was typed, and
        // keeps the row for the next WYBOR.
        m_row = DISP(m_ls, kListBottom);
    }
}

void CardScreen::change_card(uint32_t recno, int row) {
    auto card = read_card(*m_books, recno);
    if (!card.ok()) return refuse(card.error());
    // Tested on the card just read, before any entry opens, so a card that is already disposed of
    // cannot be changed here.
    if (card->disposed()) return shell::KOMUN(kMsgDisposed);
    CardEntry entry(*card, false, row);
    if (!entry.read()) return;
    if (Status s = card_change(*m_books, recno, entry.card()); !s.ok()) refuse(s.error());
}

void CardScreen::delete_card(uint32_t recno) {
    caption("K A S O W A N I E");
    const bool yes = shell::TNESC("   Czy skasować? (T/N)   ");
    caption("");
    if (!yes) return;
    if (Status s = card_delete(*m_books, recno); !s.ok()) refuse(s.error());
    // No card is named to keep, since the current one may be gone; run handles a list left empty.
    reload();
}

// Goes to the first card, in list order, whose date is not earlier than the one typed, or to the
// last card when there is none. With 03.01, 10.02 and 05.03, asking for 01.02 stops at 10.02. Esc
// leaves the place unchanged.
void CardScreen::search() {
    caption("S Z U K A N I E");
    hint("");
    say(24, 25, "Data przyjęcia:");
    Value date = Date::today();
    GetList gets;
    gets.add(24, 41, date);
    const ReadResult r = shell::READ_(gets);
    hint("");
    caption("");
    if (r.escaped) return;
    // Needs a list with at least one row, as size() - 1 would wrap round at zero; run calls search
    // only then.
    size_t at = m_list.size() - 1;
    for (size_t i = 0; i < m_list.size(); ++i) {
        m_list.go_to_index(i);
        auto c = read_card(*m_books, m_list.current());
        if (c.ok() && c->DATA_ZAK >= date.date()) {
            at = i;
            break;
        }
    }
    // The loop moves the list as it reads, so without a match it must be set explicitly.
    m_list.go_to_index(at);
    m_ls.DISP = true;
}

void CardScreen::filter() {
    if (!edit_filter(*m_books, m_filter, m_filtered)) return;
    // Runs even when the filter matched nothing: m_filtered is then false and the full list comes
    // back.
    reload();
    show_filter_marker();
}

void CardScreen::help() {
    shell::WYSWIETLPOMOC({"[PgUp/PgDn]........poprzednia/następna strona",
                          "[Home/End].........pierwsza/ostatnia pozycja",
                          "[Ins]..............wpisanie nowego środka trwałego", "[M]................modyfikacja karty",
                          "[Del]..............kasowanie karty", "[Enter]............wydruk kartoteki środków trwałych",
                          "[F10]..............szukanie według daty przyjęcia", "[F]................filtrowanie danych",
                          "[C]................czyszczenie filtra", "[Esc]..............wyjście"});
}

void CardScreen::run() {
    // Tried before anything is drawn, so a table that cannot be opened ends the screen with a
    // message and no redrawing.
    for (std::string_view alias : {"KARTSTMO", "AMORT", "KARTST"}) {
        if (auto t = m_books->table(alias); !t.ok()) return refuse(t.error());
    }
    auto& s = current();
    auto saved = shell::ScopedRegion::whole_screen();
    shell::ScopedColour colour(shell::COLSTD());
    draw_frame();
    show_filter_marker();
    m_ls.ROW_G = kListTop;
    m_ls.ROW_D = kListBottom;
    m_ls.COL_L = 1;
    m_ls.COL_P = kCols - 2;
    m_ls.INVERS = shell::CCOLINV.get().empty() ? "N/W" : shell::CCOLINV.get();
    // The key codes that end WYBOR, among them 77 and 109 for M and m. A key added to the switch
    // below must be added here too.
    m_ls.ESC = "13,27,22,48,77,109,7,46,-9,247,70,102,67,99,28";
    // Taken after draw_frame and before any row is drawn, so it holds the empty list area with its
    // borders.
    m_ls.CLS = s.save(kListTop, 0, kListBottom + 1, kCols - 1);
    m_ls.source = &m_list.source();
    m_ls.PROC = [this] {
        auto c = read_card(*m_books, m_list.current());
        return c.ok() ? line_of(*c) : std::string();
    };
    m_ls.PROC_SPE = [this] {
        auto c = read_card(*m_books, m_list.current());
        if (c.ok()) show_panel(*c);
    };
    reload();
    for (;;) {
        int key;
        // An empty register goes straight to entering a card. If the list is still empty
        // afterwards, as after Esc, the screen closes.
        if (m_list.empty()) {
            s.clear(kListTop, 1, kListBottom, kCols - 2);
            clear_panel();
            add_cards();
            if (m_list.empty()) break;
            continue;
        }
        m_row = shell::WYBOR(m_ls, m_row);
        key = s.last_key();
        // Read after WYBOR, which moves the list; the actions below work on this record number.
        const uint32_t recno = m_list.current();
        if (key == K_ESC) break;
        switch (key) {
            case K_INS:
            case '0': add_cards(); break;
            case 'M':
            case 'm':
                change_card(recno, m_row);
                reload(recno);
                break;
            case K_DEL:
            case '.': delete_card(recno); break;
            // The printout gets the filter only while it is on, otherwise an empty record. A true
            // result gives up the current card, a false one keeps it.
            case K_ENTER: reload(SRODKI(Value(m_filtered ? m_filter : Record())) ? 0 : recno); break;
            case K_F10:
            case K_F10_ALT: search(); break;
            case 'F':
            case 'f': filter(); break;
            case 'C':
            case 'c':
                // Resets the typed values too, so the box opens empty next time, and the same card
                // stays current.
                m_filter = KARTST_FILTR_CZYSTY();
                m_filtered = false;
                show_filter_marker();
                reload(recno);
                break;
            case K_F1: help(); break;
            default: break;
        }
    }
}

}  // namespace

// Each call builds a new screen, so a filter does not outlast it.
void KARTST() {
    CardScreen screen;
    screen.run();
}

}  // namespace tvx::assets::ui
