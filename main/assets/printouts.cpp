// The lines and data records of the card register, the write-off table,
// the month's write-offs and the yearly VAT correction.
#include <algorithm>
#include <array>
#include <functional>

#include "assets/printouts.h"
#include "assets/tables.h"
#include "assets/text_table.h"
#include "base/helpers.h"
#include "base/xbase.h"
#include "dbf/dbf.h"

namespace tvx::assets {
namespace {

using detail::amount;
using detail::cells;
using detail::Column;
using detail::Columns;

// Trims before cutting, so a letter stored after blanks is still found (" D" gives "D"). PADR
// makes an empty field one blank, so callers get exactly one character to compare.
std::string method_letter(std::string_view sposob) { return PADR(ALLTRIM(sposob), 1); }

// An unset date goes into a data record as empty text instead of as a date value.
Value date_or_empty(const Date& d) { return d.empty() ? Value(std::string()) : Value(d); }

// The register's first columns, shared by the register and the write-off
// table.
Columns register_columns(bool table_of_one) {
    // These eight columns must keep the order and number of the cells from card_cells. SRODKITXT
    // also addresses the next column as number 8 when it places its totals.
    Columns c{{10, {"Data", "przyjęcia"}},
              {10, {"Numer", "ewidencyj."}},
              {40, {"Nazwa", "środka trwałego"}},
              {10, {"Dowód", "zakupu"}},
              {8, {"KST"}},
              {6, {"Stawka"}},
              {8, {"Sposób", "umorzeń."}},
              {4, {"Mnoż", "DEGR"}}};
    // With table_of_one the result has nine columns and the caller adds the tenth, because its
    // heading depends on how the asset was disposed of. Otherwise all ten are here.
    if (table_of_one) {
        // Two blanks stand between the factor and the value.
        c.push_back({14, {"  Cena", "  zakupu"}, false});
    } else {
        c.push_back({12, {"Cena", "zakupu"}});
        // This column takes two things from SRODKITXT: the date, a blank and the one-character
        // disposal kind.
        c.push_back({12, {"Likwidacja", "/ Zbycie"}});
    }
    return c;
}

// Gives only the eight cells that both text printouts share, in the order of register_columns. The
// caller must append the value and disposal cells before handing the line to cells(). The purchase
// document is cut to the 10 characters of its column.
std::vector<std::string> card_cells(const Card& c) {
    return {DTOC(c.DATA_ZAK),      c.NREWID,           c.NAZWA, LEFT(c.DOWOD_ZAK, 10), c.KRST, STR(c.STAWKA, 6, 2),
            method_text(c.SPOSOB), STR(c.WSPDEG, 4, 2)};
}

// WARTOSC in the card stays the value before any change, so the present value is WARTOSC +
// changed. With 10000 and changes of +2000 and -500, changed is 1500 and the present value 11500.
struct CardWithChanges {
    Card card;
    std::vector<ValueChange> changes;
    Decimal changed;  // the sum of the changes
};

// Collects the data that the text and the graphic register both start from, in the order card_list
// gives. An error in reading one card or its changes ends the whole list, so no partial register
// is printed.
Result<std::vector<CardWithChanges>> register_cards(ledger::Books& books, const Record* filter) {
    std::vector<CardWithChanges> out;
    for (uint32_t recno : TRY(card_list(books, filter))) {
        CardWithChanges c;
        c.card = TRY(read_card(books, recno));
        c.changes = TRY(value_changes(books, c.card.IDENT()));
        for (const ValueChange& ch : c.changes) c.changed += ch.WART_MOD;
        out.push_back(std::move(c));
    }
    return out;
}

// The first two cover only assets still held and keep the purchase value apart from the changes.
// The last two hold the value with the changes already in it, so before + changes leaves disposed
// assets out.
struct RegisterSums {
    Decimal before, changes, liquidated, sold;
};

// Each card goes into one group by its disposal kind. A held card of 1000 with a change of 200
// adds 1000 to before and 200 to changes; the same card liquidated adds 1200 to liquidated alone.
RegisterSums register_sums(const std::vector<CardWithChanges>& cards) {
    RegisterSums s;
    for (const CardWithChanges& c : cards) {
        switch (c.card.disposal()) {
            case 'L': s.liquidated += c.card.WARTOSC + c.changed; break;
            case 'Z': s.sold += c.card.WARTOSC + c.changed; break;
            // Whatever is neither 'L' nor 'Z' counts as still held.
            default: s.before += c.card.WARTOSC; s.changes += c.changed;
        }
    }
    return s;
}

// The disposal sentence of a card, with the value its plan row of the year
// leaves unsettled.
std::string disposal_line(const Card& c, const PlanRow& row, std::string_view lead, std::string_view tail,
                          int width = 12) {
    // Any kind other than 'Z' is worded as a liquidation, so callers must ask for this sentence
    // only when the card has been disposed of.
    const bool sold = c.disposal() == 'Z';
    // The unsettled value is the year's updated value less the write-offs accumulated to its end:
    // 12000 with 9000 written off leaves 3000.
    return std::string(lead) +
           (sold ? "Środek trwały został zbyty dnia........" + DTOC(c.DATA_SPRZ)
                 : "Środek trwały został zlikwidowany dnia." + DTOC(c.DATA_LIK)) +
           std::string(tail) + amount(row.WART_AKT - row.ODPIS_SUM, width);
}

// The plan in blocks of seven calendar years from its first year to its
// last, each block's seven slots holding the row of the year or nothing;
// blocks without a row are left out.
std::vector<std::array<const PlanRow*, 7>> seven_year_blocks(const std::vector<PlanRow>& rows) {
    std::vector<std::array<const PlanRow*, 7>> blocks;
    // Leaves before rows.front() is read, which needs at least one row.
    if (rows.empty()) return blocks;
    // The first row must carry the earliest year. A smaller year further on would give a negative
    // difference, which the casts below would turn into a huge index.
    const int first = rows.front().ROK;
    for (const PlanRow& r : rows) {
        // With a first year of 2015, the row of 2023 is 8 years on: block 8 / 7 = 1, slot 8 % 7 =
        // 1. Blocks are added until that index exists, and their slots start as null.
        const size_t block = static_cast<size_t>((r.ROK - first) / 7);
        while (blocks.size() <= block) blocks.push_back({});
        // The slot points into the caller's vector, so rows must outlive the blocks and must not
        // be resized meanwhile. A second row of the same year would replace the first.
        blocks[block][static_cast<size_t>((r.ROK - first) % 7)] = &r;
    }
    // Whole blocks stay empty only when the plan has a long gap. Rows of 2010 and 2026 fall into
    // blocks 0 and 2, and block 1 is dropped here; gaps inside a block remain as null slots.
    blocks.erase(std::remove_if(blocks.begin(), blocks.end(),
                                [](const auto& b) {
                                    return std::all_of(b.begin(), b.end(),
                                                       [](const PlanRow* r) { return r == nullptr; });
                                }),
                 blocks.end());
    return blocks;
}

}  // namespace

// All three words are eight characters long, the width of the method column; "Liniowo " carries a
// blank for that reason. A blank or unknown letter counts as linear.
std::string method_text(std::string_view sposob) {
    const std::string m = method_letter(sposob);
    return m == "J" ? "Jednoraz" : m == "D" ? "Degresyw" : "Liniowo ";
}

// Must choose by the same letters as method_text, or the two versions of a printout would name
// different methods for one card.
std::string method_graphic(std::string_view sposob) {
    const std::string m = method_letter(sposob);
    return m == "J" ? "Jednorazowo" : m == "D" ? "Degresywnie" : "Liniowo";
}

// ---- the card register ----------------------------------------------------

Result<std::vector<std::string>> SRODKITXT(ledger::Books& books, const PrintHeader& header, const Record* filter) {
    const auto cards = TRY(register_cards(books, filter));
    std::vector<std::string> out;
    // Returning before the heading is what lets the caller tell a register without cards from a
    // printed one.
    if (cards.empty()) return out;
    const Columns cols = register_columns(false);
    out.push_back(PADC("KARTOTEKA SRODKÓW TRWAŁYCH       FIRMA: " + ALLTRIM(header.symbol), 128));
    for (auto& l : detail::heading_box(cols)) out.push_back(std::move(l));
    for (const CardWithChanges& c : cards) {
        // The eight shared cells plus the two appended below match the ten columns of
        // register_columns(false).
        auto line = card_cells(c.card);
        line.push_back(amount(c.card.WARTOSC, 12));
        line.push_back(DTOC(c.card.DATA_LIK) + " " + std::string(1, c.card.disposal()));
        out.push_back(cells(cols, line));
        for (const ValueChange& ch : c.changes)
            out.push_back(SPACE(12) + "-->" + PADR(ch.OPIS_MOD, 60) + "     dnia " + DTOC(ch.DATA_MOD) + "   o kwote" +
                          amount(ch.WART_MOD, 12));
        // A card without changes gets no closing line, since its value after changes equals the
        // one already in its row.
        if (!c.changes.empty())
            out.push_back(SPACE(69) + "wartosc poczatkowa po modyfikacjach " + amount(c.card.WARTOSC + c.changed, 12));
    }
    const RegisterSums s = register_sums(cards);
    // Column 8 is the purchase value, so the totals stand under the amounts they add up. Inserting
    // a column before it means changing this number.
    const int at = detail::column_start(cols, 8);
    // PADR both fills and cuts the label to the column's start, so a label of any length leaves
    // the amount in place.
    auto total = [&](std::string_view label, const Decimal& v) { out.push_back(PADR(label, at) + amount(v, 12)); };
    out.push_back(REPLICATE("─", 129));
    total("RAZEM wartosc poczatkowa przed modyfikacjami      ", s.before);
    total("środki na stanie          RAZEM modyfikacje", s.changes);
    // Covers held assets only; liquidated and sold ones follow with totals of their own.
    total("RAZEM wartosc poczatkowa po modyfikacjach         ", s.before + s.changes);
    out.emplace_back();
    total("środki zlikwidowane       RAZEM po modyfikacjach", s.liquidated);
    total("środki zbyte              RAZEM po modyfikacjach", s.sold);
    detail::user_lines(out, header.user_label);
    return out;
}

// Unlike the text version it has no early return: without cards the record still comes back, with
// an empty "pozycje" and the heading fields filled.
Result<Record> SRODKIGR(ledger::Books& books, const PrintHeader& header, const Record* filter) {
    const auto cards = TRY(register_cards(books, filter));
    List pozycje;
    for (const CardWithChanges& c : cards) {
        List changes;
        for (const ValueChange& ch : c.changes)
            changes.push_back(
                Record{{"DataMod", ch.DATA_MOD}, {"OpisMod", ALLTRIM(ch.OPIS_MOD)}, {"WartMod", ch.WART_MOD}});
        const char kind = c.card.disposal();
        // The values of a card still held are blank text for both the disposal kind and its date,
        // whatever DATA_LIK contains. The card's changes travel as a list nested in its own
        // record.
        pozycje.push_back(Record{{"DataZakupu", c.card.DATA_ZAK},
                                 {"krst", ALLTRIM(c.card.KRST)},
                                 {"NrEwid", ALLTRIM(c.card.NREWID)},
                                 {"Nazwa", ALLTRIM(c.card.NAZWA)},
                                 {"DowodZak", ALLTRIM(c.card.DOWOD_ZAK)},
                                 {"Stawka", c.card.STAWKA},
                                 {"Sposob", method_graphic(c.card.SPOSOB)},
                                 {"WspDeg", c.card.WSPDEG},
                                 {"Wartosc", c.card.WARTOSC},
                                 {"RodzLik", kind == 'L'   ? "Likwidacja"
                                             : kind == 'Z' ? "Zbycie"
                                                           : ""},
                                 {"DataLik", kind == ' ' ? Value(std::string()) : date_or_empty(c.card.DATA_LIK)},
                                 {"modyfikacje", std::move(changes)}});
    }
    const RegisterSums s = register_sums(cards);
    // FR_Dataset names the list "pozycje" and the list "modyfikacje" nested in it, so renaming
    // either key means changing this text too.
    return Record{{"pozycje", std::move(pozycje)},
                  {"SumaPrzed", s.before},
                  {"SumaMod", s.changes},
                  {"SumaZlik", s.liquidated},
                  {"SumaZbyt", s.sold},
                  {"Firma", ALLTRIM(header.symbol)},
                  {"uzytkownik", ALLTRIM(header.user_label)},
                  {"FR_Dataset", "POZYCJE:MODYFIKACJE"}};
}

// ---- one asset's write-off table ------------------------------------------

Result<std::vector<std::string>> TABAMWTXT(ledger::Books& books, const PrintHeader& header, uint32_t recno) {
    // The record number finds the card, but its plan rows and value changes are looked up by the
    // card's IDENT.
    const Card c = TRY(read_card(books, recno));
    const auto rows = TRY(plan_rows(books, c.IDENT()));
    const auto changes = TRY(value_changes(books, c.IDENT()));
    Columns cols = register_columns(true);
    // The tenth column, which register_columns(true) leaves to the caller. Cards still held get
    // the liquidation heading as well.
    cols.push_back({10, {"Data", c.disposal() == 'Z' ? " zbycia  " : "likwidac."}});
    std::vector<std::string> out{
        PADC("TABELA AMORTYZACJI ŚRODKA TRWAłEGO       FIRMA: " + ALLTRIM(header.symbol), 128)};
    for (auto& l : detail::heading_box(cols)) out.push_back(std::move(l));
    auto line = card_cells(c);
    // Two blanks and a 12-character amount fill the 14 characters of this column.
    line.push_back("  " + amount(c.WARTOSC, 12));
    line.push_back(DTOC(c.DATA_LIK));
    out.push_back(cells(cols, line));
    const std::string rule = REPLICATE("─", 128);
    out.push_back(rule);
    using Field = Decimal PlanRow::*;
    // Each block prints as a table of its own, with years across and figures down, closed by a
    // rule. The block's pointers refer to rows, which lives until the end of the function.
    for (const auto& block : seven_year_blocks(rows)) {
        // Builds one printed line: a 20-character label and seven fields of 14, so 118 characters
        // in all.
        auto values = [&](std::string_view label, const std::function<std::string(const PlanRow&)>& cell) {
            std::string l = PADR(label, 20);
            // A year without a row still takes its 14 blanks; otherwise the later years would
            // slide under the wrong heading.
            for (const PlanRow* r : block) l += r ? PADL(cell(*r), 14) : SPACE(14);
            out.push_back(l);
        };
        // Takes the figure as a pointer to a PlanRow member, so one helper serves every amount
        // line of the table.
        auto money = [&](std::string_view label, Field f) {
            values(label, [f](const PlanRow& r) { return amount(r.*f, 14); });
        };
        values("Rok", [](const PlanRow& r) { return PADC(std::to_string(r.ROK), 14); });
        money("Wartość początkowa", &PlanRow::WART_POCZ);
        money("Mnożnik aktualizac.", &PlanRow::PRZEL);
        money("Wartość modyfikacji ", &PlanRow::WART_MOD);
        money("Wartość pocz.aktual.", &PlanRow::WART_AKT);
        money("Umorzenie po aktual.", &PlanRow::UMORZ_AKT);
        money("Roczny odpis liniowo", &PlanRow::LINIOWO);
        money("Roczny odpis degres.", &PlanRow::DEGRES);
        out.emplace_back();
        // MIESIAC is asked for months 1 to 12 while MC is indexed from 0, hence the + 1 for the
        // label only.
        for (size_t m = 0; m < 12; ++m)
            values(MIESIAC(static_cast<int64_t>(m) + 1),
                   [m](const PlanRow& r) { return detail::amount_or_blank(r.MC[m], 14); });
        out.emplace_back();
        money("Odpis za rok", &PlanRow::ODPIS_ROK);
        money("Odpis narastająco", &PlanRow::ODPIS_SUM);
        out.push_back(rule);
    }
    if (!changes.empty()) {
        out.emplace_back("Zmiany wartosci srodka trwalego:");
        for (const ValueChange& ch : changes)
            out.push_back("Dnia " + DTOC(ch.DATA_MOD) + " na kwote " + amount(ch.WART_MOD, 9, true) + " z tytulu " +
                          RTRIM(ch.OPIS_MOD));
    }
    if (c.disposed()) {
        const auto it =
            std::find_if(rows.begin(), rows.end(), [&](const PlanRow& r) { return r.ROK == c.DATA_LIK.year(); });
        // When the plan has no row for that year there is no unsettled value to state, and the
        // sentence is left out.
        if (it != rows.end()) out.push_back(disposal_line(c, *it, "", "   Wartość środka nierozliczona ratami: "));
    }
    detail::user_lines(out, header.user_label);
    return out;
}

Result<Record> TABAMWGR(ledger::Books& books, const PrintHeader& header, uint32_t recno) {
    const Card c = TRY(read_card(books, recno));
    const auto rows = TRY(plan_rows(books, c.IDENT()));
    const auto changes = TRY(value_changes(books, c.IDENT()));
    List lata;
    for (const auto& block : seven_year_blocks(rows)) {
        Record r;
        // The report gets a fixed set of fields per block: each name ends in the slot number 1 to
        // 7, as in "Rok1" to "Rok7". All seven are set even where the plan has no year.
        for (size_t i = 0; i < 7; ++i) {
            const std::string n = std::to_string(i + 1);
            // Stands in for a missing year so that the fields below can be read without a null
            // check. Its factor is set to 0 explicitly, to show none for that year.
            PlanRow none;
            none.PRZEL = 0;
            const PlanRow& p = block[i] ? *block[i] : none;
            r.set("Rok" + n, Decimal(p.ROK));
            r.set("Wartosc" + n, p.WART_POCZ);
            r.set("Mnoznik" + n, p.PRZEL);
            r.set("WartMod" + n, p.WART_MOD);
            r.set("WartPoMod" + n, p.WART_AKT);
            r.set("UmorzPoMod" + n, p.UMORZ_AKT);
            r.set("OdpL" + n, p.LINIOWO);
            r.set("OdpD" + n, p.DEGRES);
            // The name is the month in two digits and then the slot: January of the first slot is
            // "m011", December of the seventh "m127".
            for (size_t m = 0; m < 12; ++m) r.set((m < 9 ? "m0" : "m") + std::to_string(m + 1) + n, p.MC[m]);
            r.set("OdpisR" + n, p.ODPIS_ROK);
            r.set("OdpisN" + n, p.ODPIS_SUM);
        }
        lata.push_back(std::move(r));
    }
    List mods;
    for (const ValueChange& ch : changes)
        mods.push_back(Record{{"DataMod", ch.DATA_MOD}, {"WartMod", ch.WART_MOD}, {"OpisMod", ALLTRIM(ch.OPIS_MOD)}});
    const char kind = c.disposal();
    // A card still held also gets DATA_LIK here, but "DataL" below tests the kind first and stays
    // blank for it.
    const Date when = kind == 'Z' ? c.DATA_SPRZ : c.DATA_LIK;
    // WartAkt and OdpisSum come from the plan's last row, and are 0 without a plan. The text
    // version instead takes its unsettled value from the row of the disposal year.
    return Record{{"Firma", ALLTRIM(header.symbol)},
                  {"uzytkownik", ALLTRIM(header.user_label)},
                  {"DataZak", c.DATA_ZAK},
                  {"krst", ALLTRIM(c.KRST)},
                  {"NrEwid", ALLTRIM(c.NREWID)},
                  {"Nazwa", ALLTRIM(c.NAZWA)},
                  {"DowodZak", ALLTRIM(c.DOWOD_ZAK)},
                  {"Stawka", c.STAWKA},
                  {"Sposob", method_graphic(c.SPOSOB)},
                  {"WspDeg", c.WSPDEG},
                  {"Wartosc", c.WARTOSC},
                  {"DataLik", date_or_empty(c.DATA_LIK)},
                  {"DataZby", date_or_empty(c.DATA_SPRZ)},
                  {"DataL", kind == ' ' ? Value(std::string()) : date_or_empty(when)},
                  {"RodzL", kind == 'Z'   ? "Zbycie"
                            : kind == 'L' ? "Likwidacja"
                                          : ""},
                  {"LikwTekst", kind == 'Z'   ? "zbyty"
                                : kind == 'L' ? "zlikwidowany"
                                              : ""},
                  {"JestLikw", Decimal(kind == ' ' ? 0 : 1)},
                  {"WartAkt", rows.empty() ? Decimal(0) : rows.back().WART_AKT},
                  {"OdpisSum", rows.empty() ? Decimal(0) : rows.back().ODPIS_SUM},
                  {"lata", std::move(lata)},
                  {"modyfikacje", std::move(mods)}};
}

// ---- the month's write-offs -------------------------------------------------

namespace {

// Month 3 of 2024 gives "03.2024".
std::string period(Month month, int year) { return STRZERO(Decimal(month.number()), 2) + "." + std::to_string(year); }

}  // namespace

Result<std::vector<std::string>> UMORZTXT(ledger::Books& books, const PrintHeader& header, Month month, int year,
                                          const Record* filter) {
    const MonthWriteOffs w = TRY(month_write_offs(books, year, month, filter));
    std::vector<std::string> out;
    if (w.items.empty()) return out;
    // The amount is column 7, the number used for placing the total below. There is no purchase
    // document here, so the cells are listed in place instead of coming from card_cells.
    const Columns cols{{10, {"Data", "przyjęc."}},
                       {10, {"Numer", "ewidencyj."}},
                       {40, {"Nazwa", "środka trwałego"}},
                       {8, {"KST"}},
                       {6, {"Stawka"}},
                       {8, {"Sposób", "umorzen."}},
                       {4, {"Mnoż", "DEGR"}},
                       {10, {"Wartość", "umorzenia"}}};
    out.push_back(PADC(
        "UMORZENIE ŚRODKÓW TRWAŁYCH W MIESIĄCU " + period(month, year) + "        FIRMA: " + ALLTRIM(header.symbol),
        104));
    for (auto& l : detail::heading_box(cols)) out.push_back(std::move(l));
    for (const MonthWriteOff& i : w.items) {
        const Card& c = i.card;
        out.push_back(cells(cols, {DTOC(c.DATA_ZAK), c.NREWID, c.NAZWA, c.KRST, STR(c.STAWKA, 6, 2),
                                   method_text(c.SPOSOB), STR(c.WSPDEG, 4, 2), amount(i.amount, 10)}));
        // The sentence follows its card's row directly, and only in the month of the disposal. It
        // uses the plan row that came with the write-off, so the plan is not read again.
        if (i.disposed_in_month)
            out.push_back(disposal_line(c, i.row, "     ", "   Wartość środka nierozliczona ratami:", 11));
    }
    out.push_back(REPLICATE("─", 104));
    out.push_back(PADR("Suma umorzeń środków trwałych    ", detail::column_start(cols, 7)) + amount(w.sum, 10));
    detail::user_lines(out, header.user_label);
    return out;
}

// A month without write-offs still gives a record, with "pozycje" empty, where UMORZTXT gives no
// lines.
Result<Record> UMORZGR(ledger::Books& books, const PrintHeader& header, Month month, int year, const Record* filter) {
    const MonthWriteOffs w = TRY(month_write_offs(books, year, month, filter));
    List pozycje;
    for (const MonthWriteOff& i : w.items) {
        const Card& c = i.card;
        // Holds one record in the month of the disposal and none otherwise. WartL is the same
        // difference that disposal_line prints.
        List likwidacja;
        if (i.disposed_in_month) {
            const bool sold = c.disposal() == 'Z';
            likwidacja.push_back(Record{{"RodzL", sold ? "zbyty" : "zlikwidowany"},
                                        {"DataL", sold ? c.DATA_SPRZ : c.DATA_LIK},
                                        {"WartL", i.row.WART_AKT - i.row.ODPIS_SUM}});
        }
        // "Wartosc" is the month's write-off here, whereas SRODKIGR and TABAMWGR use that name for
        // the card's purchase value.
        pozycje.push_back(Record{{"DataZak", c.DATA_ZAK},
                                 {"krst", ALLTRIM(c.KRST)},
                                 {"NrEwid", ALLTRIM(c.NREWID)},
                                 {"Nazwa", PADR(c.NAZWA, 40)},
                                 {"Stawka", c.STAWKA},
                                 {"Sposob", method_graphic(c.SPOSOB)},
                                 {"WspDeg", c.WSPDEG},
                                 {"Wartosc", i.amount},
                                 {"likwidacja", std::move(likwidacja)}});
    }
    return Record{{"Firma", ALLTRIM(header.symbol)},
                  {"uzytkownik", ALLTRIM(header.user_label)},
                  {"Okres", period(month, year)},
                  {"FR_Dataset", "POZYCJE:LIKWIDACJA"},
                  {"pozycje", std::move(pozycje)}};
}

// ---- the VAT correction -------------------------------------------------------

VatCorrection vat_correction(const Card& c, int year, const Decimal& share) {
    VatCorrection v;
    const int bought = c.DATA_ZAK.year(), n = c.VATKOROKR;
    // Corrections run for n years starting with the year after the purchase: bought in 2019 with n
    // = 5, the card is listed from 2020 to 2024. A sale ends this early, with the year of the sale
    // still included.
    v.listed = n > 0 && year >= bought + 1 && year <= bought + n && !c.VATZAKUP.is_zero() &&
               (c.DATA_SPRZ.empty() || year <= c.DATA_SPRZ.year());
    // Past this point n is above zero, which both divisions below rely on.
    if (!v.listed) return v;
    const Decimal hundred(100), years(n);
    // One year's part of the difference between the VAT deductible at this share and the VAT
    // deducted. With 1000 charged, 600 deducted, a share of 80 and 5 years: (800 - 600) / 5 =
    // 40.00. A share of 50 gives -20.00.
    v.K = Decimal::divide(c.VATZAKUP * share / hundred - c.VATODLI, years, 2);
    // The sale correction arises once, in the year of the sale, and comes on top of that year's K.
    if (!c.DATA_SPRZ.empty() && year == c.DATA_SPRZ.year()) {
        // Years left after the year of the sale: bought in 2019, sold in 2022, n = 5 leaves 5 - 3
        // = 2. In the last year nothing is left and S is 0.
        const Decimal left(n - (year - bought));
        // An exempt sale ("Z") takes back the deducted VAT, any other kind grants the part not yet
        // deducted. With 1000 charged, 600 deducted and 2 of 5 years left, S is -240.00 or 160.00.
        const Decimal base = ALLTRIM(c.VATSPRZ) == "Z" ? Decimal(0) - c.VATODLI : c.VATZAKUP - c.VATODLI;
        v.S = Decimal::divide(base * left, years, 2);
    }
    return v;
}

Result<std::vector<std::string>> KORVATST(ledger::Books& books, const PrintHeader& header, int year,
                                          const Decimal& share) {
    const auto recnos = TRY(card_list(books));
    std::vector<std::string> out;
    // Empty only when there are no cards at all. If cards exist but none is due a correction, the
    // heading and zero totals still print.
    if (recnos.empty()) return out;
    const Columns cols{{10, {"Data", "przyjęcia"}}, {10, {"Numer", "ewidencyj."}}, {40, {"Nazwa", "środka trwałego"}},
                       {10, {"Dowód", "zakupu"}},   {10, {"VAT", "naliczony"}},    {10, {"VAT", "odliczony"}},
                       {3, {"Lat", "kor"}},         {10, {"Data", "sprzedazy"}},   {4, {"Opod", "sprz"}},
                       {12, {"Wartosc", "korekty"}}};
    out.push_back(
        PADC("KOREKTA VAT DO ODLICZENIA W ROKU " + std::to_string(year) +
                 " OD ZAKUPOW SRODKOW TRWALYCH DO SPRZEDAZY MIESZANEJ          FIRMA: " + ALLTRIM(header.symbol),
             128));
    // The text names the year before as the source of the share, but the share itself is the
    // caller's to supply.
    out.push_back(PADC("(Wyliczono wg struktury sprzedazy za rok " + std::to_string(year - 1) +
                           " gdzie sprzedaz opodatkowana stanowila " + STR(share, 3) + "% calej sprzedazy.)",
                       128));
    for (auto& l : detail::heading_box(cols)) out.push_back(std::move(l));
    Decimal sum_k, sum_s;
    for (uint32_t recno : recnos) {
        const Card c = TRY(read_card(books, recno));
        const VatCorrection v = vat_correction(c, year, share);
        if (!v.listed) continue;
        // Used only for the printed word. A kind other than "Z" or "O" prints blank, though
        // vat_correction treats it like a taxed sale.
        const std::string kind = ALLTRIM(c.VATSPRZ);
        out.push_back(cells(cols, {DTOC(c.DATA_ZAK), c.NREWID, c.NAZWA, LEFT(c.DOWOD_ZAK, 10), amount(c.VATZAKUP, 10),
                                   amount(c.VATODLI, 10), STR(Decimal(c.VATKOROKR), 2), DTOC(c.DATA_SPRZ),
                                   c.DATA_SPRZ.empty() ? ""
                                   : kind == "Z"       ? "Zwol"
                                   : kind == "O"       ? "Opod"
                                                       : "",
                                   amount(v.K, 12)}));
        // The sale correction gets a line of its own, with nine cells ahead of it so that it
        // stands in the same column as K.
        if (!v.S.is_zero())
            out.push_back(
                cells(cols, {"", "", "korekta po sprzedazy srodka trw.", "", "", "", "", "", "", amount(v.S, 12)}));
        // Adds the corrections already rounded per card, so the totals agree with the printed
        // rows.
        sum_k += v.K;
        sum_s += v.S;
    }
    // Column 9 is the last one, the correction's amount; the three totals stand under it.
    const int at = detail::column_start(cols, 9);
    out.push_back(REPLICATE("─", 130));
    out.push_back(PADR("RAZEM korekty VAT srodkow trwalych na I okres rozl.  ", at) + amount(sum_k, 12));
    out.push_back(PADR("RAZEM korekty VAT srodkow trwalych po sprzedazy      ", at) + amount(sum_s, 12));
    out.push_back(PADR("RAZEM korekty VAT srodkow trwalych w calym roku      ", at) + amount(sum_k + sum_s, 12));
    detail::user_lines(out, header.user_label);
    return out;
}

}  // namespace tvx::assets
