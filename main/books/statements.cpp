/*
 * Builds two contractor reports as text lines, one of turnover and one of unpaid documents. For
 * turnover, rows from the ledger and the two registers are tagged with kind 1, 2 or 3, grouped by
 * contractor, packed into a Record and then laid out from that Record alone, so its key names bind
 * the writer and the printer together. For unpaid documents, settlement rows are summed into one
 * balance per document key, each balance is split into a purchase side and a sales side, and the
 * resulting list is paged. Both printers depend on the order of their input: a subtotal is closed
 * when the contractor changes between neighbouring rows, so the rows of a contractor must already
 * stand together.
 */
#include "books/statements.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <unordered_map>

#include "base/codec.h"
#include "base/helpers.h"
#include "base/xbase.h"
#include "books/report_text.h"
#include "vat/vat_slots.h"

namespace tvx::books {
namespace {

// The rows of a company's book in its first order ("+" + company ...).
template <typename F>
Status each_row(ledger::Books& books, std::string_view alias, F&& each) {
    // The order is set before the scan and this helper does not put the former one back, so code
    // that needs another order of the same table has to set it again.
    dbf::Table* t = TRY(books.table(alias));
    TRYV(t->set_order(1));
    return dbf::for_each_row(*t, "+" + books.context().IDENT_FIR, std::forward<F>(each));
}

// The grouping key is the normalized NIP, so rows that write the same number differently fall
// together once normalized. Without one it is the trimmed name as written, so two spellings of a
// name make two contractors.
std::string contractor_key(std::string_view nip, std::string_view name) {
    const std::string digits = NORMALIZUJNIPPL(nip);
    return digits.empty() ? ALLTRIM(name) : digits;
}

// A ledger number's stock-taking marker ("1" opening, "■" closing) when the
// rest is "REM-P" or "REM-K"; "" otherwise.
std::string stock_marker(std::string_view number, std::string& rest) {
    const std::string n = ALLTRIM(number);
    // A marker counts only when nothing but "REM-P" or "REM-K" follows it. "1 REM-P" gives marker
    // "1" and rest "REM-P", while "1/05" also starts with "1" but fails the second test and comes
    // back whole in rest with an empty marker.
    for (std::string_view marker : {std::string_view("\x01"), std::string_view("1"), std::string_view("■")}) {
        if (n.rfind(marker, 0) != 0) continue;
        const std::string r = ALLTRIM(n.substr(marker.size()));
        if (r == "REM-P" || r == "REM-K") {
            rest = r;
            return std::string(marker);
        }
    }
    rest = n;
    return "";
}

// Zero and negative amounts become 0: -500 gives 0, 500 stays 500.
Decimal positive(const Decimal& d) { return d > Decimal(0) ? d : Decimal(); }

}  // namespace

// Callable only on an expiring row, because the texts are moved out and the row must not be used
// afterwards. OBROTY_TEKST reads these values back by the same key names, so a key renamed here
// has to be renamed there too.
Record TurnoverRow::record() && {
    Record r;
    r.set("klucz", Value(std::move(klucz)));
    r.set("rodzaj", Value(rodzaj));
    r.set("data", Value(data));
    r.set("nazwa", Value(std::move(nazwa)));
    r.set("nr_dok", Value(std::move(nr_dok)));
    r.set("np", Value(np));
    r.set("bp", Value(bp));
    r.set("nr", Value(nr));
    r.set("br", Value(br));
    r.set("kol", Value(std::move(kol)));
    r.set("opis", Value(std::move(opis)));
    r.set("uwagi", Value(std::move(uwagi)));
    return r;
}

namespace {

// A row's fields by their positions, read once per table: texts trimmed
// from their bytes before they are converted, numbers as they stand.
struct RowFields {
    // Held by reference: the positions are looked up once, but each read takes whatever record the
    // table stands on at that moment. The object must not outlive the table.
    const dbf::Table& t;
    int nip, name, number, text, remarks, month, day;
    explicit RowFields(const dbf::Table& table)
        : t(table), nip(t.field_index("NR_IDENT")), name(t.field_index("NAZWA")), number(t.field_index("NUMER")),
          text(t.field_index("TRESC")), remarks(t.field_index("UWAGI")), month(t.field_index("MC")),
          day(t.field_index("DZIEN")) {}
    // Blanks and NUL bytes are cut from the end, blanks only from the front. The returned string
    // is a copy, so it stays valid after the table moves to the next record.
    std::string str(int field) const {
        std::string_view raw = t.raw(field);
        while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\0')) raw.remove_suffix(1);
        while (!raw.empty() && raw.front() == ' ') raw.remove_prefix(1);
        return to_utf8(raw);
    }
    Decimal num(int field) const { return t.get(field).number(); }
    Decimal sum(const std::vector<int>& fields) const {
        Decimal s;
        for (int f : fields) s += num(f);
        return s;
    }
    // The row supplies only month and day; the year comes from the caller. When the three form no
    // date the result is a default Date, which turnover_rows tests for with empty() and leaves
    // out.
    Date date(int year) const {
        auto d = Date::from_ymd(year, static_cast<int>(VAL(t.raw(month)).to_int()),
                                static_cast<int>(VAL(t.raw(day)).to_int()));
        return d ? *d : Date();
    }
};

// The positions keep the order of the names, which lets a caller pair them with a parallel array
// by index.
std::vector<int> indexes(const dbf::Table& t, std::initializer_list<std::string_view> names) {
    std::vector<int> out;
    for (std::string_view n : names) out.push_back(t.field_index(n));
    return out;
}

}  // namespace

// Reads the three books one after another through the shared helpers row (date and filter) and add
// (grouping), then sorts the groups, sorts inside them and flattens them into one list. An error
// in any book ends the whole call, so a partial list is never returned.
Result<std::vector<TurnoverRow>> turnover_rows(ledger::Books& books, const TurnoverRequest& rq) {
    const int year = static_cast<int>(VAL(books.context().PARAM_ROK).to_int());
    // Both forms of the filter are prepared here, but a request uses only the one its kind calls
    // for. A blank filter switches the test off altogether.
    const std::string nip_filter = NORMALIZUJNIPPL(rq.filter);
    const std::string name_filter = UPPER(ALLTRIM(rq.filter));
    const bool all = ALLTRIM(rq.filter).empty();
    // The contractors in order of first appearance, each with its rows.
    std::unordered_map<std::string, size_t> index;
    std::vector<std::pair<std::string, std::vector<TurnoverRow>>> groups;
    // The map stores a position in groups, not a pointer, because groups may reallocate as it
    // grows. The first row's name becomes the group's name for sorting: a NIP booked first as
    // "Alfa" and later as "ALFA" stays one group under "Alfa".
    auto add = [&](TurnoverRow&& r) {
        auto [it, added] = index.try_emplace(r.klucz, groups.size());
        if (added) groups.emplace_back(r.nazwa, std::vector<TurnoverRow>{});
        groups[it->second].second.push_back(std::move(r));
    };
    // The row when its date and the filter take it.
    auto row = [&](const RowFields& f, int kind) -> std::optional<TurnoverRow> {
        const Date d = f.date(year);
        // Both ends of the period are included.
        if (d.empty() || d < rq.from || d > rq.to) return std::nullopt;
        TurnoverRow r;
        r.nazwa = f.str(f.name);
        const std::string nip = f.str(f.nip);
        if (!all) {
            // A NIP must match in full after normalization, while a name needs only to contain the
            // filter, whatever the letter case: "alf" finds "Alfa".
            if (rq.kind == TurnoverKind::ByNip ? NORMALIZUJNIPPL(nip) != nip_filter
                                               : UPPER(r.nazwa).find(name_filter) == std::string::npos)
                return std::nullopt;
        }
        r.rodzaj = kind;
        r.data = d;
        r.klucz = contractor_key(nip, r.nazwa);
        r.nr_dok = f.str(f.number);
        r.opis = f.str(f.text);
        r.uwagi = f.str(f.remarks);
        return r;
    };
    {
        dbf::Table* t = TRY(books.table("OPER"));
        const RowFields f(*t);
        const std::vector<int> revenue = indexes(*t, {"WYR_TOW", "USLUGI"});
        const std::vector<int> expense = indexes(*t, {"ZAKUP", "UBOCZNE", "WYNAGR_G", "WYDATKI"});
        static constexpr std::string_view kLabels[] = {"7 ", "8 ", "10 ", "11 ", "12 ", "13 "};
        const std::vector<int> columns = indexes(*t, {"WYR_TOW", "USLUGI", "ZAKUP", "UBOCZNE", "WYNAGR_G", "WYDATKI"});
        // The callback ignores its argument and reads through f, so the scan must move the very
        // table object that f was built on. That holds as long as books.table gives the same
        // object for the alias both times.
        TRYV(each_row(books, "OPER", [&](const dbf::Table&) {
            auto r = row(f, 1);
            if (!r) return;
            std::string rest;
            const std::string marker = stock_marker(r->nr_dok, rest);
            const Decimal in = f.sum(revenue), out = f.sum(expense);
            const bool stock = !marker.empty();
            // A stock-taking row takes its marker as key in place of the contractor's, so openings
            // and closings form groups of their own and do not enter a contractor's subtotal.
            if (stock) {
                r->klucz = marker;
                r->nr_dok = rest;
            }
            // The ledger gives one amount per side, so net and gross are set alike. On
            // stock-taking rows a negative sum is replaced by 0.
            r->np = r->bp = stock ? positive(in) : in;
            r->nr = r->br = stock ? positive(out) : out;
            // The labels run parallel to columns, so both lists must change together. A row with
            // WYR_TOW and ZAKUP filled collects "7 10 ", trimmed afterwards to "7 10".
            for (size_t i = 0; i < columns.size(); ++i)
                if (!f.num(columns[i]).is_zero()) r->kol += kLabels[i];
            r->kol = ALLTRIM(r->kol);
            add(std::move(*r));
        }));
    }
    // Sales (REJS) fill the income fields np and bp, purchases (REJZ) the outlay fields nr and br.
    // The field positions are looked up anew for each table.
    for (int kind : {2, 3}) {
        const std::string_view alias = kind == 2 ? "REJS" : "REJZ";
        dbf::Table* t = TRY(books.table(alias));
        const RowFields f(*t);
        // The turnover counts every slot but the sales not subject to the tax here.
        std::vector<int> nets, taxes;
        for (const vat::Slot& slot : vat::kPurchaseSlots) nets.push_back(t->field_index(slot.net));
        for (const vat::Slot& slot : vat::kTaxedSlots) taxes.push_back(t->field_index(slot.vat));
        const int k1 = t->field_index("KOLUMNA"), k2 = t->field_index("KOLUMNA2");
        TRYV(each_row(books, alias, [&](const dbf::Table&) {
            auto r = row(f, kind);
            if (!r) return;
            const Decimal net = f.sum(nets);
            // Gross is the net of the slots plus the tax of the taxed ones: nets of 100 and 50
            // with a tax of 23 on the first give net 150 and gross 173.
            const Decimal gross = net + f.sum(taxes);
            (kind == 2 ? r->np : r->nr) = net;
            (kind == 2 ? r->bp : r->br) = gross;
            r->kol = ALLTRIM(f.str(k1) + " " + f.str(k2));
            add(std::move(*r));
        }));
    }

    // Whole groups are moved, so two contractors with the same name stay apart, in order of first
    // appearance. The comparison goes by UTF-8 bytes, not by the Polish alphabet: "Ż" sorts after
    // "Z" and also after "z".
    std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& g : groups)
        std::stable_sort(g.second.begin(), g.second.end(), [](const TurnoverRow& a, const TurnoverRow& b) {
            // Rows of the same kind and date keep the order in which the book gave them, since the
            // sort is stable.
            return std::tie(a.rodzaj, a.data) < std::tie(b.rodzaj, b.data);
        });
    std::vector<TurnoverRow> out;
    if (rq.grouping == Grouping::Contractor) {
        for (auto& g : groups)
            for (auto& r : g.second) out.push_back(std::move(r));
    } else {
        // Going through the groups once per kind puts the book first and the contractor second,
        // with the name and date order from the sorts above kept inside each kind.
        for (int kind = 1; kind <= 3; ++kind)
            for (auto& g : groups)
                for (auto& r : g.second)
                    if (r.rodzaj == kind) out.push_back(std::move(r));
    }
    return out;
}

// The record is built only after all rows have been read; a failure leaves through TRY, so "ok" is
// set to true here and an error never arrives as a record.
Result<Record> OBROTY_DANE(ledger::Books& books, const TurnoverRequest& request, std::string_view company_name,
                           std::string_view company_nip) {
    std::vector<TurnoverRow> rows = TRY(turnover_rows(books, request));
    List items;
    items.reserve(rows.size());
    for (TurnoverRow& r : rows) items.emplace_back(std::move(r).record());
    Record data;
    data.set("ok", Value(true));
    data.set("pozycje", Value(std::move(items)));
    data.set("rodzaj", Value(static_cast<int>(request.kind)));
    data.set("filtr", Value(request.filter));
    data.set("data_od", Value(request.from));
    data.set("data_do", Value(request.to));
    data.set("firma_nazwa", Value(std::string(company_name)));
    data.set("firma_nip", Value(std::string(company_nip)));
    return data;
}

// Goes through the rows once per kind, so it accepts either grouping of turnover_rows: within a
// kind a contractor's rows are adjacent in both. With no rows the headings and a zero grand total
// are still printed.
std::vector<std::string> OBROTY_TEKST(const Record& data) {
    constexpr int kWidth = 121;
    const Columns cols{{33, "Kontrahent"}, {10, "Data"},     {15, "Numer"},  {14, "Przychód"},
                       {14, "Rozchód"},    {14, "Przychód"}, {14, "Rozchód"}};
    // The label of a total is padded to the start of the first amount column, so the sums stand
    // under the amounts.
    const int amounts_at = column_end(cols, 2) + 1;
    std::vector<std::string> out;
    out.push_back(" ZESTAWIENIE OBROTÓW Z KONTRAHENTEM  (Filtr: " + ALLTRIM(data.get("filtr").text()) +
                  ")  za okres od  " + data.get("data_od").date().dtoc() + "  do  " +
                  data.get("data_do").date().dtoc());
    out.push_back(REPLICATE("─", kWidth));
    out.push_back(PADR("", column_end(cols, 0)) + " " + PADR("Data", 10) + " " + PADR("Numer", 15) + " " +
                  PADC("N E T T O", 29) + " " + PADC("B R U T T O", 29));
    out.push_back(row_of(cols, {"Kontrahent", "dokumentu", "dokumentu", PADL("Przychód", 14), PADL("Rozchód", 14),
                                PADL("Przychód", 14), PADL("Rozchód", 14)}));
    out.push_back(REPLICATE("─", kWidth));
    // The order net income, net outlay, gross income, gross outlay and the width of 14 repeat
    // those of the detail rows; a change to one needs the same change to the other.
    struct Sums {
        Decimal np, nr, bp, br;
        void add(const Record& r) {
            np += r.get("np").number();
            nr += r.get("nr").number();
            bp += r.get("bp").number();
            br += r.get("br").number();
        }
        std::string text() const {
            return amount(np, 14) + " " + amount(nr, 14) + " " + amount(bp, 14) + " " + amount(br, 14);
        }
    };
    static constexpr std::string_view kTitles[] = {"O B R O T Y   Z   K S I Ę G I",
                                                   "O B R O T Y   Z   R E J E S T R U   S P R Z E D A Ż Y",
                                                   "O B R O T Y   Z   R E J E S T R U   Z A K U P Ó W"};
    const List& rows = data.get("pozycje").list();
    Sums all;
    for (int kind = 1; kind <= 3; ++kind) {
        bool titled = false;
        std::string current;
        bool open = false;
        Sums contractor;
        // Does nothing while no contractor is open, so it can be called before the first row and
        // for a kind without rows.
        auto close = [&] {
            if (!open) return;
            out.push_back(PADR("R a z e m   k o n t r a h e n t", amounts_at) + contractor.text());
            out.push_back(REPLICATE("─", kWidth));
            open = false;
        };
        for (const Value& v : rows) {
            const Record& r = v.record();
            if (r.get("rodzaj").number() != Decimal(kind)) continue;
            // The title waits for the first row of the kind, so a kind without rows leaves no
            // empty box.
            if (!titled) {
                const std::string title(kTitles[kind - 1]);
                // Length is counted in characters, not bytes, because the titles hold Polish
                // letters. The 4 covers two borders and two blanks: a title of 29 characters gives
                // a box 33 wide with 31 dashes between the corners.
                const int w = static_cast<int>(utf8::length(title)) + 4;
                out.push_back(PADC("┌" + REPLICATE("─", w - 2) + "┐", kWidth));
                out.push_back(PADC("│ " + title + " │", kWidth));
                out.push_back(PADC("└" + REPLICATE("─", w - 2) + "┘", kWidth));
                titled = true;
            }
            const std::string key = r.get("klucz").text();
            // The test of open is needed besides the key: an empty key would equal the initial
            // current and the first block would never be started.
            const bool first = !open || key != current;
            if (first) {
                close();
                current = key;
                open = true;
                contractor = Sums{};
            }
            contractor.add(r);
            all.add(r);
            out.push_back(row_of(cols, {first ? r.get("nazwa").text() : std::string(), r.get("data").date().dtoc(),
                                        LEFT(r.get("nr_dok").text(), 10), amount(r.get("np").number(), 14),
                                        amount(r.get("nr").number(), 14), amount(r.get("bp").number(), 14),
                                        amount(r.get("br").number(), 14)}));
        }
        // The last contractor of a kind has no following row to close it, so its subtotal is
        // written here.
        close();
    }
    out.push_back(REPLICATE("═", kWidth));
    out.push_back(PADR("O g ó ł e m", amounts_at) + all.text());
    return out;
}

// ---- unpaid documents ------------------------------------------------------

std::string UnpaidCriteria::text() const {
    // Joins three parts, each with a fallback for "no restriction". No NIP, unpaid and sales give
    // ":Wszyscy kontrahenci:Tylko niezaplacone:Tylko sprzedaz".
    std::string t = nip.empty() ? ":Wszyscy kontrahenci" : ":Tylko kontrahent NIP:" + nip;
    t += paid == PaidFilter::Paid     ? ":Tylko zaplacone"
         : paid == PaidFilter::Unpaid ? ":Tylko niezaplacone"
                                      : ":Zaplacone i niezaplacone";
    t += side == SideFilter::Purchases ? ":Tylko zakupy"
         : side == SideFilter::Sales   ? ":Tylko sprzedaz"
                                       : ":Sprzedaz i zakupy";
    return t;
}

std::vector<UnpaidDocument> unpaid_documents(const std::vector<RozrRow>& rows, const UnpaidCriteria& c,
                                             const std::function<std::string(const std::string&)>& names) {
    // The pointers lead into the caller's rows, which stay unchanged during the call; what is
    // returned holds copies and keeps none of them.
    struct Key {
        Balance b;
        const RozrRow* first = nullptr;
        const RozrRow* sale_invoice = nullptr;
        const RozrRow* purchase_invoice = nullptr;
    };
    std::unordered_map<std::string, size_t> index;
    std::vector<Key> keys;
    for (const RozrRow& r : rows) {
        auto [it, added] = index.try_emplace(r.key(), keys.size());
        if (added) keys.push_back(Key{{}, &r});
        Key& k = keys[it->second];
        k.b.add(r);
        // The first invoice row of a side supplies the number, date and term of the document.
        // Further invoice rows of the same key only change its balance.
        if (r.RODZDOK == "FS" && !k.sale_invoice) k.sale_invoice = &r;
        if (r.RODZDOK == "FZ" && !k.purchase_invoice) k.purchase_invoice = &r;
    }
    // Payments carry the opposite sign, so a side is settled when the sum is 0. Invoices of 100
    // with payments of -40 are listed unless only paid ones are asked for; 100 with -100 are
    // listed unless only unpaid ones are. A side with 0 and 0, such as one without rows, is never
    // listed.
    auto listed = [&](const Decimal& invoices, const Decimal& payments) {
        const bool settled = (invoices + payments).is_zero();
        if (!settled) return c.paid != PaidFilter::Paid;
        return c.paid != PaidFilter::Unpaid && (!invoices.is_zero() || !payments.is_zero());
    };
    std::vector<UnpaidDocument> out;
    auto put = [&](const Key& k, const RozrRow* invoice, const Decimal& invoices, const Decimal& payments) {
        // Without an invoice, as with a payment entered alone, the details come from the key's
        // first row, whichever kind that is.
        const RozrRow& src = invoice ? *invoice : *k.first;
        UnpaidDocument d;
        d.NIP = k.first->NIP;
        // An empty names function is allowed and leaves the name blank.
        d.NAZWA = names ? names(ALLTRIM(d.NIP)) : std::string();
        d.WYR = k.first->WYR;
        d.NRDOK = src.NRDOK;
        d.DATADOK = src.DATADOK;
        d.WTERMINIE = src.TERMIN;
        d.DNIZAPL = src.DNIPLAT;
        d.DOZAPLATY = invoices;
        d.KWOTAKOR = payments;
        out.push_back(std::move(d));
    };
    for (const Key& k : keys) {
        // The sides are judged separately, so a key with both purchases and sales can give two
        // documents and a debt on one side does not offset the other.
        if (c.side != SideFilter::Sales && listed(k.b.FZ, k.b.ZZ)) put(k, k.purchase_invoice, k.b.FZ, k.b.ZZ);
        if (c.side != SideFilter::Purchases && listed(k.b.FS, k.b.ZS)) put(k, k.sale_invoice, k.b.FS, k.b.ZS);
    }
    // A contractor's documents stay together even when two NIPs share a name.
    std::stable_sort(out.begin(), out.end(), [](const UnpaidDocument& a, const UnpaidDocument& b) {
        // NIP has to come before the date: unpaid_statement closes a subtotal when the next
        // document's NIP differs, and a contractor's documents sorted apart would be totalled in
        // pieces.
        return std::tie(a.NAZWA, a.NIP, a.DATADOK, a.NRDOK) < std::tie(b.NAZWA, b.NIP, b.DATADOK, b.NRDOK);
    });
    return out;
}

Result<std::function<std::string(const std::string&)>> contractor_names(ledger::Books& books) {
    // The map is shared because the returned function outlives this call and may be copied; the
    // copies all use the one map.
    auto names = std::make_shared<std::unordered_map<std::string, std::string>>();
    TRYV(each_row(books, "KONTR", [&](const dbf::Table& t) {
        const std::string nip = ALLTRIM(t.text("NR_IDENT"));
        // The first row of a NIP wins and later duplicates are ignored. The NIP is only trimmed,
        // not normalized, so a lookup must write it in the same way.
        if (!nip.empty()) names->try_emplace(nip, ALLTRIM(t.text("NAZWA")));
    }));
    return std::function<std::string(const std::string&)>([names](const std::string& nip) {
        auto it = names->find(nip);
        return it == names->end() ? std::string() : it->second;
    });
}

Result<std::vector<UnpaidDocument>> unpaid_documents(ledger::Books& books, const UnpaidCriteria& criteria) {
    // Only the NIP narrows the reading. Whether a document is paid is known only after all rows of
    // its key are summed, so that filter has to wait for the balances.
    const std::vector<RozrRow> rows = TRY(company_rows(books, criteria.nip));
    auto names = TRY(contractor_names(books));
    return unpaid_documents(rows, criteria, names);
}

// Expects the documents in the order unpaid_documents gives. Body lines pass through line, which
// starts pages as needed.
std::vector<std::string> unpaid_statement(const std::vector<UnpaidDocument>& docs, const UnpaidCriteria& criteria,
                                          const ReportHeader& header, int lines_per_page) {
    constexpr int kWidth = 129;
    std::vector<std::string> out;
    // Also keeps the closing totals from being printed without a page heading.
    if (docs.empty()) return out;
    const Columns cols{{35, "NAZWA"},      {13, "NIP"},        {10, "Data dok."}, {15, "Numer dok."},
                       {10, "Termin zap"}, {13, "Do zaplaty"}, {13, "Zaplacono"}, {13, "Pozostalo"}};
    const int amounts_at = column_end(cols, 4) + 1;
    auto sums = [](const Decimal& a, const Decimal& b) {
        return amount(a, 13) + " " + amount(b, 13) + " " + amount(a + b, 13);
    };
    // Seven lines of a page are set aside for what surrounds the body: 60 lines leave 53. The
    // lower limit of 1 keeps the remainder taken in line from dividing by zero.
    const size_t per_page = static_cast<size_t>(std::max(1, lines_per_page - 7));
    size_t body = 0;
    int page = 0;
    auto line = [&](std::string text) {
        // A page is opened only when a body line is about to be written, so a heading never stands
        // without one below it. Headings and rules are not counted in body.
        if (body % per_page == 0) {
            if (page > 0) out.push_back(REPLICATE("─", kWidth));
            ++page;
            out.push_back("NIEZAPŁACONE WG KONTRAHENTA na dzień " + header.today.dtoc() +
                          "   FIRMA: " + ALLTRIM(header.symbol));
            out.push_back(PADR(criteria.text(), kWidth - 10) + PADL("str. " + std::to_string(page), 10));
            out.push_back(REPLICATE("─", kWidth));
            out.push_back(row_of(cols, {}, true));
            out.push_back(REPLICATE("─", kWidth));
        }
        out.push_back(std::move(text));
        ++body;
    };
    Decimal all_invoices, all_payments, c_invoices, c_payments;
    int c_count = 0;
    for (size_t i = 0; i < docs.size(); ++i) {
        const UnpaidDocument& d = docs[i];
        line(row_of(cols, {d.NAZWA, LEFT(d.NIP, 13), d.DATADOK.dtoc(), LEFT(d.NRDOK, 15), d.WTERMINIE.dtoc(),
                           amount(d.DOZAPLATY, 13), amount(d.KWOTAKOR, 13), amount(d.left(), 13)}));
        c_invoices += d.DOZAPLATY;
        c_payments += d.KWOTAKOR;
        all_invoices += d.DOZAPLATY;
        all_payments += d.KWOTAKOR;
        ++c_count;
        // The end of the list is tested first, which keeps docs[i + 1] within bounds and closes
        // the last contractor.
        if (i + 1 == docs.size() || docs[i + 1].NIP != d.NIP) {
            // A single document would only be repeated by a total, so a blank line separates the
            // contractors instead. It counts as a body line too.
            line(c_count > 1 ? PADR("RAZEM kontrahent ==========>", amounts_at) + sums(c_invoices, c_payments)
                             : std::string());
            c_invoices = c_payments = Decimal();
            c_count = 0;
        }
    }
    // The closing lines go straight to out, so they follow the last body line without starting
    // another page.
    out.push_back(REPLICATE("─", kWidth));
    out.push_back(PADR("RAZEM zestawienie ==========>", amounts_at) + sums(all_invoices, all_payments));
    out.push_back(REPLICATE("=", kWidth));
    out.push_back(user_line(header.user_label));
    return out;
}

}  // namespace tvx::books
