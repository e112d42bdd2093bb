/*
 * Reads, checks, saves and removes rows of the TRESC, KAT_SPR, KAT_ZAK and DOWEW tables, and turns
 * voucher lines into printable data. A save first refuses bad input, then opens a Posting, gets
 * its row from row_to_write, puts the fields and commits; an error on the way returns before the
 * commit. Removal goes through remove_row, which shares with row_to_write the rule that a live row
 * has DEL "+" and no delete mark. For vouchers, walk_set finds the lines of a set, voucher_set
 * collects them, DOWEWW_STEMPLUJ stamps them, and a filled Voucher is rendered either as a record
 * or as text lines.
 */
#include "ledger/catalogues.h"

#include <algorithm>

#include "base/codec.h"
#include "base/xbase.h"
#include "ledger/errors.h"

namespace tvx::ledger {

namespace {

// The match is exact, so callers trim the value first; a blank field then equals the "" entry of
// the lists below and passes.
bool one_of(const std::vector<std::string>& list, std::string_view v) {
    return std::find(list.begin(), list.end(), v) != list.end();
}

// A row `recno` that is live, current and locked in `p`; a new row by the
// reuse rule with the company key when `recno` is 0.
Result<uint32_t> row_to_write(Posting& p, dbf::Table& t, uint32_t recno, std::string_view gone) {
    // Both marks are tested because remove_row sets both. `gone` is the message the user gets when
    // the row was removed in the meantime.
    if (recno) {
        TRYV(t.go_to(recno));
        if (t.deleted() || t.text("DEL") != "+") return error(kErrNoRow, std::string(gone));
        TRYV(p.lock_record(t));
        return recno;
    }
    // The table is left on the new row with its company key set, so the caller goes straight on to
    // put its own fields and commit.
    recno = TRY(p.app(t));
    TRYV(p.put(t, "FIRMA", Value(p.books().context().IDENT_FIR)));
    return recno;
}

// Removing a row that is already removed counts as success and opens no Posting. DEL is set to "-"
// as well as the delete mark, since lookups here compare the DEL field or a key that begins with
// it.
Status remove_row(Books& books, std::string_view alias, uint32_t recno) {
    dbf::Table& t = *TRY(books.table(alias));
    TRYV(t.go_to(recno));
    if (t.deleted() || t.text("DEL") != "+") return {};
    Posting p(books);
    TRYV(p.put(t, "DEL", Value("-")));
    TRYV(p.remove(t));
    return p.commit();
}

// The sales register's procedure codes and VAT-return marks a catalogue
// row may hold; the purchase register's document types and marks.
const std::vector<std::string> kSalesDocumentTypes = {"", "RO", "WEW", "FP"};
const std::vector<std::string> kPurchaseDocumentTypes = {"", "MK", "VAT_RR", "WEW"};
const std::vector<std::string> kFuelOptions = {"", "2", "7", "P"};

// Checks the values a catalogue row hands on as defaults; blank ones pass. Options are checked for
// kind "Z" alone. The document type is not checked for "O", where TRESC_ZAPISZ stores it blank
// anyway.
Status check_defaults(std::string_view kind, const std::string& options, const std::string& column,
                      const std::string& document_type, bool flat_rate) {
    if (kind == "Z" && !one_of(kFuelOptions, ALLTRIM(options)))
        return error(kErrInvalid, "Opcja musi być pusta lub jedną z: P, 2, 7");
    const std::string c = ALLTRIM(column);
    if (!c.empty()) {
        // The allowed columns depend on both kind and flat rate: "8" passes for a sale, while a
        // purchase outside the flat rate takes "10" to "13" or "16". The message reuses
        // column_hint and cuts its first 7 characters, "Wpisz: ", so that prefix and the 7 must
        // change together.
        const std::vector<std::string> allowed = WV14_4_KOL(kind, flat_rate);
        if (!one_of(allowed, c))
            return error(kErrInvalid, allowed.empty() ? std::string("Kolumna nie jest tu wpisywana")
                                                      : "Dozwolone kolumny: " + column_hint(kind, flat_rate).substr(7));
    }
    const std::string d = ALLTRIM(document_type);
    if (kind == "S" && !one_of(kSalesDocumentTypes, d)) return error(kErrInvalid, "Nieprawidłowy rodzaj dowodu");
    if (kind == "Z" && !one_of(kPurchaseDocumentTypes, d)) return error(kErrInvalid, "Nieprawidłowy rodzaj dowodu");
    return {};
}

}  // namespace

// Each result is ten characters wide, blanks included, so the labels line up in a list column; an
// unknown kind gives ten blanks.
std::string RODZAJ2STR(std::string_view kind) {
    if (kind == "S") return "Sprzedaż  ";
    if (kind == "Z") return "Zakup     ";
    if (kind == "O") return "Oba (z/s) ";
    return std::string(10, ' ');
}

// Outside the flat rate the list for any kind but "S" and "Z" is the union of those two. Under the
// flat rate "S" and "O" share one list. The order here is the order column_hint shows, and the
// entries are unpadded, so compare trimmed values.
std::vector<std::string> WV14_4_KOL(std::string_view kind, bool flat_rate) {
    if (flat_rate) {
        if (kind == "Z") return {};
        return {"5", "6", "7", "8", "9", "10", "11", "12", "13"};
    }
    if (kind == "S") return {"7", "8"};
    if (kind == "Z") return {"10", "11", "12", "13", "16"};
    return {"7", "8", "10", "11", "12", "13", "16"};
}

// With no allowed column the result is the bare "Wpisz: ". check_defaults relies on the length of
// that prefix.
std::string column_hint(std::string_view kind, bool flat_rate) {
    std::string out = "Wpisz: ";
    bool first = true;
    for (const std::string& c : WV14_4_KOL(kind, flat_rate)) {
        out += (first ? "" : ", ") + c;
        first = false;
    }
    return out;
}

// The digit is the tens of the percentage: "2" gives "Paliwo (20%)" and "7" gives "Paliwo (70%)".
// "P" has its own text, and other purchase options or kind "O" show nothing.
std::string description_options_label(std::string_view kind, std::string_view options) {
    const std::string o = ALLTRIM(options);
    if (kind == "Z") {
        if (o == "2" || o == "7") return "Paliwo (" + o + "0%)";
        if (o == "P") return "Paliwo (50%)";
        return {};
    }
    if (kind == "S") return LEFT(o, 17);
    return {};
}

// The codes are those of description_options_label, but the wording differs: "P" reads 100% here
// and 50% there, so the two functions can't be merged as they stand.
std::string register_options_label(bool sales, std::string_view options) {
    const std::string o = ALLTRIM(options);
    if (sales) return LEFT(o, 17);
    if (o == "P") return "Paliwo 100%";
    if (o == "2") return "Paliwo 20%";
    if (o == "7") return "Paliwo 70%";
    return {};
}

// ---------------------------------------------------------------- descriptions

DescriptionRow description_row(const dbf::Table& t) {
    DescriptionRow r;
    r.TRESC = RTRIM(t.text("TRESC"));
    r.STAN = t.number("STAN");
    r.RODZAJ = t.text("RODZAJ");
    r.OPCJE = RTRIM(t.text("OPCJE"));
    // TRESC_ZAPISZ stores the column padded on the left to two characters, so " 7" has to be
    // trimmed on both sides to match "7" again.
    r.KOLUMNA = ALLTRIM(t.text("KOLUMNA"));
    r.PROCEDUR = RTRIM(t.text("PROCEDUR"));
    r.RODZDOW = RTRIM(t.text("RODZDOW"));
    r.SEK_CV7 = RTRIM(t.text("SEK_CV7"));
    return r;
}

DescriptionRow with_kind(DescriptionRow row, std::string_view kind, std::string_view stored) {
    row.RODZAJ = std::string(kind);
    // An empty `stored` means a new row, which keeps what was typed when its kind changes. For a
    // stored row going from "S" to "Z", the cleared fields are those whose allowed values depend
    // on the kind.
    if (!stored.empty() && kind != stored) {
        row.OPCJE.clear();
        row.RODZDOW.clear();
        row.PROCEDUR.clear();
        row.KOLUMNA.clear();
        row.SEK_CV7.clear();
    }
    // Applies even when the kind did not change, in line with TRESC_ZAPISZ, which stores no
    // options for "O".
    if (kind == "O") row.OPCJE.clear();
    return row;
}

Result<bool> description_taken(Books& books, std::string_view text, uint32_t own_recno) {
    const std::string t = ALLTRIM(text);
    if (t.empty()) return false;
    dbf::Table& tr = *TRY(books.table("TRESC"));
    // find_description moves this table's cursor; the recno() and text() calls below read the row
    // it stopped on, so nothing may move the table between them.
    KeepPlace keep(tr);
    // The text as a document would carry it: whatever row the documents'
    // matching finds for it would share its postings.
    if (TRY(find_description(books, t)) && tr.recno() != own_recno) return true;
    // A longer text is copied as its first 30 characters: another row found
    // for them by their beginning only would lose its documents to this
    // one; a row equal to them keeps its own.
    if (utf8::length(t) > static_cast<size_t>(kDescriptionShown)) {
        // The length is counted in characters, not bytes, so Polish letters count once. The cut
        // may end on a blank, hence the second trim before the comparison with the stored text.
        const std::string copied = ALLTRIM(LEFT(t, kDescriptionShown));
        if (TRY(find_description(books, copied)) && tr.recno() != own_recno && ALLTRIM(tr.text("TRESC")) != copied)
            return true;
    }
    return false;
}

// All checks run before the Posting is opened, so refused input changes no row. On success the
// record number comes back, which for `recno` 0 is the newly appended one.
Result<uint32_t> TRESC_ZAPISZ(Books& books, const DescriptionRow& row, uint32_t recno, bool flat_rate) {
    if (ALLTRIM(row.TRESC).empty()) return error(kErrInvalid, "Opis zdarzenia nie może być pusty");
    if (row.RODZAJ != "S" && row.RODZAJ != "Z" && row.RODZAJ != "O")
        return error(kErrInvalid, "Wpisz: S - sprzedaż , Z - zakup lub O - oba (zakup / sprzedaż)");
    if (TRY(description_taken(books, row.TRESC, recno))) return error(kErrInvalid, std::string(kMsgDescriptionExists));
    // A purchase description in a flat-rate company has no column: whatever the row holds is
    // neither checked nor stored, so a leftover value does not block the save.
    const bool purchase_skipped = flat_rate && row.RODZAJ == "Z";
    TRYV(check_defaults(row.RODZAJ, row.OPCJE, purchase_skipped ? std::string() : row.KOLUMNA, row.RODZDOW, flat_rate));
    dbf::Table& t = *TRY(books.table("TRESC"));
    Posting p(books);
    recno = TRY(row_to_write(p, t, recno, "Zdarzenie zostało usunięte"));
    // Kind "O" stores no options, document type or VAT-return marks, and procedures are kept for
    // "S" alone, so fields left over from another kind are blanked here even if the caller did not
    // use with_kind.
    const bool both = row.RODZAJ == "O";
    TRYV(p.put(t, "TRESC", Value(row.TRESC)));
    TRYV(p.put(t, "STAN", Value(row.STAN)));
    TRYV(p.put(t, "RODZAJ", Value(row.RODZAJ)));
    TRYV(p.put(t, "OPCJE", Value(both ? std::string() : row.OPCJE)));
    // Right-aligned to two characters: "7" is stored as " 7" and "10" as it is.
    TRYV(p.put(t, "KOLUMNA", Value(purchase_skipped ? std::string() : PADL(ALLTRIM(row.KOLUMNA), 2))));
    TRYV(p.put(t, "PROCEDUR", Value(row.RODZAJ == "S" ? row.PROCEDUR : std::string())));
    TRYV(p.put(t, "RODZDOW", Value(both ? std::string() : row.RODZDOW)));
    TRYV(p.put(t, "SEK_CV7", Value(both ? std::string() : row.SEK_CV7)));
    TRYV(p.commit());
    return recno;
}

Status TRESC_USUN(Books& books, uint32_t recno) { return remove_row(books, "TRESC", recno); }

// ---------------------------------------------------------------- registers

RegisterRow register_row(const dbf::Table& t) {
    RegisterRow r;
    r.SYMB_REJ = t.text("SYMB_REJ");
    r.OPIS = RTRIM(t.text("OPIS"));
    r.OPCJE = RTRIM(t.text("OPCJE"));
    r.KOLUMNA = ALLTRIM(t.text("KOLUMNA"));
    r.PROCEDUR = RTRIM(t.text("PROCEDUR"));
    r.RODZDOW = RTRIM(t.text("RODZDOW"));
    r.SEK_CV7 = RTRIM(t.text("SEK_CV7"));
    return r;
}

// The symbol is padded here but not upper-cased, so the caller passes it in the stored form, as
// KAT_REJ_ZAPISZ does.
Result<bool> register_symbol_taken(dbf::Table& t, std::string_view company, std::string_view symbol,
                                   uint32_t own_recno) {
    KeepPlace keep(t);
    TRYV(t.set_order(1));
    const std::string key = "+" + std::string(company) + PADR(symbol, 2);
    TRYV(t.seek(key));
    // The fields are compared again on every step, which ends the walk at the first row of another
    // symbol or company. The row being saved is stepped over rather than ending the search, as a
    // second row with the same symbol may follow it.
    while (t.found() && !t.eof() && t.text("DEL") == "+" && t.text("FIRMA") == company &&
           t.text("SYMB_REJ") == PADR(symbol, 2)) {
        if (t.recno() != own_recno) return true;
        TRYV(t.skip(1));
    }
    return false;
}

Result<uint32_t> KAT_REJ_ZAPISZ(Books& books, std::string_view table, const RegisterRow& row, uint32_t recno,
                                bool flat_rate) {
    // Any table name other than "KAT_SPR" is handled as a purchase register.
    const bool sales = table == "KAT_SPR";
    // Normalised before the lookup so that the value tested is the value stored: " a1" becomes
    // "A1" and "b" becomes "B ".
    const std::string symbol = PADR(UPPER(ALLTRIM(row.SYMB_REJ)), 2);
    if (ALLTRIM(symbol).empty()) return error(kErrInvalid, "Symbol rejestru nie może być pusty");
    dbf::Table& t = *TRY(books.table(table));
    if (TRY(register_symbol_taken(t, books.context().IDENT_FIR, symbol, recno)))
        return error(kErrInvalid, std::string(kMsgRegisterExists));
    // The same rule as for purchase descriptions: under the flat rate the column is left unchecked
    // and stored blank.
    const bool column_skipped = !sales && flat_rate;
    const std::string kind = sales ? "S" : "Z";
    TRYV(check_defaults(kind, row.OPCJE, column_skipped ? std::string() : row.KOLUMNA, row.RODZDOW, flat_rate));
    Posting p(books);
    recno = TRY(row_to_write(p, t, recno, "Rejestr został usunięty"));
    TRYV(p.put(t, "SYMB_REJ", Value(symbol)));
    TRYV(p.put(t, "OPIS", Value(UPPER(row.OPIS))));
    TRYV(p.put(t, "OPCJE", Value(row.OPCJE)));
    TRYV(p.put(t, "KOLUMNA", Value(column_skipped ? std::string() : PADL(ALLTRIM(row.KOLUMNA), 2))));
    TRYV(p.put(t, "PROCEDUR", Value(sales ? row.PROCEDUR : std::string())));
    TRYV(p.put(t, "RODZDOW", Value(row.RODZDOW)));
    TRYV(p.put(t, "SEK_CV7", Value(row.SEK_CV7)));
    TRYV(p.commit());
    return recno;
}

Status KAT_REJ_USUN(Books& books, std::string_view table, uint32_t recno) { return remove_row(books, table, recno); }

// ---------------------------------------------------------------- internal vouchers

VoucherLine voucher_line(const dbf::Table& t) {
    VoucherLine l;
    l.ZESTAW = t.text("ZESTAW");
    l.NRKOL = t.text("NRKOL");
    l.OPIS = RTRIM(t.text("OPIS"));
    l.WARTOSC = t.number("WARTOSC");
    l.DATA = t.get("DATA").date();
    l.NRDOK = RTRIM(t.text("NRDOK"));
    l.DRUKOWAC = t.get("DRUKOWAC").logical();
    return l;
}

Result<uint32_t> DOWEW_ZAPISZ(Books& books, const VoucherLine& line, uint32_t recno) {
    dbf::Table& t = *TRY(books.table("DOWEW"));
    // Must be read before row_to_write replaces `recno` with the number of the appended row;
    // afterwards a new line could not be told from a stored one.
    const bool fresh = recno == 0;
    Posting p(books);
    recno = TRY(row_to_write(p, t, recno, "Pozycja została usunięta"));
    TRYV(p.put(t, "ZESTAW", Value(UPPER(line.ZESTAW))));
    TRYV(p.put(t, "NRKOL", Value(UPPER(line.NRKOL))));
    TRYV(p.put(t, "OPIS", Value(line.OPIS)));
    TRYV(p.put(t, "WARTOSC", Value(line.WARTOSC)));
    // Only a new line gets the flag. On a stored line the user's choice from DOWEW_DRUKOWAC has to
    // survive an edit of the text or amount.
    if (fresh) TRYV(p.put(t, "DRUKOWAC", Value(true)));
    TRYV(p.commit());
    return recno;
}

Status DOWEW_USUN(Books& books, uint32_t recno) { return remove_row(books, "DOWEW", recno); }

Status DOWEW_DRUKOWAC(Books& books, uint32_t recno) {
    dbf::Table& t = *TRY(books.table("DOWEW"));
    Posting p(books);
    TRY(row_to_write(p, t, recno, "Pozycja została usunięta"));
    // The flag is read after row_to_write has placed and locked the record, so read and write
    // happen under one lock.
    TRYV(p.put(t, "DRUKOWAC", Value(!t.get("DRUKOWAC").logical())));
    return p.commit();
}

namespace {

// Walks the live lines of a set; `each` gets the table on every one.
template <typename Each>
Status walk_set(Books& books, std::string_view set, Each each) {
    dbf::Table& t = *TRY(books.table("DOWEW"));
    KeepPlace keep(t);
    TRYV(t.set_order("dowew"));
    // The key starts with the DEL mark, so the "+" leaves removed lines out of the walk. The set
    // is padded but not upper-cased, while DOWEW_ZAPISZ stores it in upper case.
    const std::string prefix = "+" + books.context().IDENT_FIR + PADR(set, 2);
    // Index keys are compared as stored bytes, so the prefix is converted from UTF-8 first; its
    // length in UTF-8 could differ when the set holds a Polish letter.
    const std::string raw = from_utf8(prefix);
    // A soft seek: with no line in the set the table stops on the next greater key or at the end,
    // and the loop below collects nothing.
    TRYV(t.seek(prefix, true));
    std::vector<uint32_t> rows;
    while (!t.eof() && t.current_key().compare(0, raw.size(), raw) == 0) {
        rows.push_back(t.recno());
        TRYV(t.skip(1));
    }
    // Stamping rewrites no key field, but the walk is done first all the same.
    for (uint32_t r : rows) {
        TRYV(t.go_to(r));
        TRYV(each(t));
    }
    return {};
}

}  // namespace

Result<std::vector<VoucherLine>> voucher_set(Books& books, std::string_view set, bool printable) {
    std::vector<VoucherLine> out;
    TRYV(walk_set(books, set, [&](dbf::Table& t) -> Status {
        if (!printable || t.get("DRUKOWAC").logical()) out.push_back(voucher_line(t));
        return {};
    }));
    return out;
}

// One Posting covers the whole set, so a failure on any line returns before the commit. Lines that
// already carry a number and date are stamped over, and a set with no printable line gives 0.
Result<int> DOWEWW_STEMPLUJ(Books& books, std::string_view set, std::string_view number, const Date& date) {
    Posting p(books);
    int stamped = 0;
    TRYV(walk_set(books, set, [&](dbf::Table& t) -> Status {
        if (!t.get("DRUKOWAC").logical()) return {};
        TRYV(p.lock_record(t));
        TRYV(p.put(t, "DATA", Value(date)));
        TRYV(p.put(t, "NRDOK", Value(UPPER(std::string(number)))));
        ++stamped;
        return {};
    }));
    TRYV(p.commit());
    return stamped;
}

// Adds every line it holds without looking at DRUKOWAC, so `lines` must already be filtered, as
// voucher_set does with `printable`.
Decimal Voucher::total() const {
    Decimal sum;
    for (const VoucherLine& l : lines) sum = sum + l.WARTOSC;
    return sum;
}

// Amounts and the date go in as typed values, not text, which leaves their formatting to the
// consumer. The total is not among the values.
Record voucher_graphic_data(const Voucher& v) {
    Record data;
    data.set("uzytkownik", Value(ALLTRIM(v.user)));
    data.set("firma", Value(ALLTRIM(v.company)));
    data.set("miejsc", Value(ALLTRIM(v.place)));
    data.set("nrdok", Value(ALLTRIM(v.number)));
    data.set("data", Value(v.date));
    List rows;
    for (const VoucherLine& l : v.lines) {
        Record r;
        r.set("opis", Value(ALLTRIM(l.OPIS)));
        r.set("wartosc", Value(l.WARTOSC));
        rows.push_back(Value(std::move(r)));
    }
    data.set("pozycje", Value(std::move(rows)));
    return data;
}

std::vector<std::string> voucher_text(const Voucher& v) {
    constexpr int kDescription = 100;
    // A full border is 1 + 3 + 1 + 100 + 1 + 12 + 1 = 119 characters; the header cells and the
    // closing rule use the same widths, so a change to one column has to be carried through all of
    // them.
    auto rule = [](std::string_view l, std::string_view m, std::string_view r) {
        return std::string(l) + REPLICATE("─", 3) + std::string(m) + REPLICATE("─", kDescription) + std::string(m) +
               REPLICATE("─", 12) + std::string(r);
    };
    std::vector<std::string> out;
    out.push_back("Firma: " + ALLTRIM(v.company) + std::string(14, ' ') +
                  PADL(ALLTRIM(v.place) + ", " + DTOC(v.date), 37));
    out.push_back("");
    out.push_back("                                            DOWÓD WEWNĘTRZNY NR " + ALLTRIM(v.number));
    out.push_back("");
    out.push_back(rule("┌", "┬", "┐"));
    out.push_back("│L.p│" + PADC("O P I S", kDescription) + "│" + PADC("WARTOŚĆ", 12) + "│");
    out.push_back(rule("├", "┼", "┤"));
    out.push_back("│(1)│" + PADC("(2)", kDescription) + "│" + PADC("(3)", 12) + "│");
    out.push_back(rule("└", "┴", "┘"));
    int n = 0;
    // Blanks stand where the header has its frame, which keeps the 3, 100 and 12 character columns
    // in place; the amount picture is itself 12 characters long.
    for (const VoucherLine& l : v.lines)
        out.push_back(" " + STR(Decimal(++n), 3) + " " + PADR(l.OPIS, kDescription) + " " +
                      TRANSFORM(l.WARTOSC, "9 999 999.99"));
    out.push_back(REPLICATE("─", 119));
    const std::string label = "             Użytkownik programu komputerowego";
    // Comes to 105, the offset of the frame before the value column: one frame, 3 for the number,
    // one frame and 100 for the description. The total's box therefore sits right under the
    // amounts.
    const int at = 3 + 1 + 1 + kDescription + 1 - 1;  // the value column's frame
    out.push_back(std::string(static_cast<size_t>(at), ' ') + "┌" + REPLICATE("─", 12) + "┐");
    out.push_back(PADR(label, at) + "│" + STR(v.total(), 12, 2) + "│");
    out.push_back(std::string(static_cast<size_t>(at), ' ') + "└" + REPLICATE("─", 12) + "┘");
    out.push_back("");
    out.push_back("      " + PADC(ALLTRIM(v.user), 50));
    return out;
}

}  // namespace tvx::ledger
