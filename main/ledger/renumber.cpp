#include "ledger/renumber.h"

#include <cctype>
#include <map>
#include <set>
#include <utility>

#include "base/xbase.h"
#include "data/dictionary.h"
#include "data/folder.h"
#include "ledger/errors.h"

namespace tvx::ledger {

namespace {

struct Numbering {
    Decimal first = 1;  // FIRMA.LICZBA
    bool monthly = false;
};

// The numbering of every company, by its key.  A company without a first
// ordinal starts at 1, as a posting numbers it.
Result<std::map<std::string, Numbering>> numberings(Books& books, const RenumberOptions& o) {
    dbf::Table* firma = TRY(books.table("FIRMA"));
    TRYV(firma->set_order(0));
    std::map<std::string, Numbering> out;
    TRYV(dbf::for_each_row(*firma, "", [&](dbf::Table&) {
        Numbering n;
        const Decimal liczba = firma->number("LICZBA");
        if (liczba > Decimal(0)) n.first = liczba;
        n.monthly = ALLTRIM(firma->text("RODZNRKS")) == "M";
        out[STR(Decimal(static_cast<long long>(firma->recno())), 3)] = n;
    }));
    if (!o.company.empty()) {
        Numbering& n = out[o.company];
        if (o.LICZBA && *o.LICZBA > Decimal(0)) n.first = *o.LICZBA;
        if (o.RODZNRKS) n.monthly = ALLTRIM(*o.RODZNRKS) == "M";
    }
    return out;
}

// The closed months (SUMA_MC.ZAMEK) as company key + month.
Result<std::set<std::string>> closed_months(Books& books) {
    dbf::Table* sums = TRY(books.table("SUMA_MC"));
    TRYV(sums->set_order(0));
    std::set<std::string> out;
    TRYV(dbf::for_each_row(*sums, "", [&](dbf::Table&) {
        if (sums->text("DEL") == "+" && sums->logical("ZAMEK"))
            out.insert(sums->get("FIRMA").text() + sums->get("MC").text());
    }));
    return out;
}

// A row's new ordinal.
struct Change {
    uint32_t recno;
    Decimal lp;
};

// The rows whose ordinal is not the one they should hold, found in the walk
// order without writing anything.
Result<std::vector<Change>> changes_of(dbf::Table& book, std::string_view alias, const Context& ctx,
                                       const RenumberOptions& o, const std::map<std::string, Numbering>& companies,
                                       const std::set<std::string>& closed) {
    TRYV(book.set_order(LP_walk_tag(ctx, alias)));
    const std::string scope = "+" + o.company;
    TRYV(book.seek(scope, true));
    const int firma = book.field_index("FIRMA"), mc = book.field_index("MC");
    std::string company, month;
    Numbering numbering;
    Decimal next;
    std::vector<Change> out;
    while (!book.eof() && book.current_key().compare(0, scope.size(), scope) == 0) {
        const std::string row_company(book.raw(firma)), row_month(book.raw(mc));
        if (row_company != company) {
            company = row_company;
            auto it = companies.find(company);
            numbering = it == companies.end() ? Numbering{} : it->second;
            next = numbering.first;
        } else if (numbering.monthly && row_month != month) {
            next = 1;
        }
        month = row_month;
        const Decimal held = book.number("LP");
        if (closed.count(company + month) != 0) {
            // A closed month is never changed: its rows keep their ordinals
            // and the next row goes on after them.
            next = held + 1;
        } else {
            if (held != next) out.push_back({book.recno(), next});
            next += 1;
        }
        TRYV(book.skip(1));
    }
    return out;
}

// The index files of a book in its attach order.
std::vector<const data::IndexSpec*> indexes_of(std::string_view alias, const Context& ctx) {
    std::vector<const data::IndexSpec*> out;
    const data::Entry* entry = data::DBFZNAJDZTABLICE(alias);
    if (entry == nullptr) return out;
    data::SetindParams params;
    params.param_kslp = ctx.PARAM_KSLP;
    for (std::string_view tag : data::setind_order(alias, params))
        if (const data::IndexSpec* ix = entry->index(tag)) out.push_back(ix);
    return out;
}

// True when an index key is built from the ordinal.
bool keyed_by_ordinal(const data::IndexSpec& ix) {
    const std::string e = UPPER(ix.expression);
    for (size_t at = e.find("LP"); at != std::string::npos; at = e.find("LP", at + 1)) {
        const bool starts = at == 0 || !(std::isalnum(static_cast<unsigned char>(e[at - 1])) || e[at - 1] == '_');
        const bool ends =
            at + 2 >= e.size() || !(std::isalnum(static_cast<unsigned char>(e[at + 2])) || e[at + 2] == '_');
        if (starts && ends) return true;
    }
    return false;
}

// A book no other handle has open is taken exclusively, which spares the
// shared table's bookkeeping of every row; a book another handle has open is
// left to the shared open, where every index follows each row.
Status open_exclusively_if_free(dbf::Workspace& ws, const std::filesystem::path& folder, std::string_view alias,
                                const Context& ctx) {
    const data::Entry* entry = data::DBFZNAJDZTABLICE(alias);
    if (entry == nullptr) return {};
    const auto file = data::find_file(data::folder_or_current(folder), entry->file);
    if (!file) return {};
    auto t = dbf::Table::open(*file, {dbf::Share::Exclusive, dbf::Access::ReadWrite});
    if (!t.ok()) return t.error().code == dbf::kErrBusy ? Status() : Status(std::move(t).error());
    for (const data::IndexSpec* ix : indexes_of(alias, ctx)) TRYV((*t)->attach_index(ix->def()));
    ws.use(ws.free_area(), std::move(*t), std::string(alias));
    return {};
}

// The indexes keyed by the ordinal of a book held exclusively are detached
// while the ordinals change and built whole afterwards, which costs less
// than following every row; the others follow each row.  A shared book keeps
// every index following each row, for the other handles' sake.  Returns the
// detached ones.
std::vector<dbf::IndexDef> detach_ordinal_indexes(dbf::Table& book, std::string_view alias, const Context& ctx) {
    std::vector<dbf::IndexDef> later;
    if (!book.exclusive()) return later;
    book.clear_indexes();
    for (const data::IndexSpec* ix : indexes_of(alias, ctx)) {
        if (keyed_by_ordinal(*ix)) later.push_back(ix->def());
        else (void)book.attach_index(ix->def());
    }
    return later;
}

}  // namespace

Status RIZUZI_PRZENUMERUJ(const std::filesystem::path& folder, const RenumberOptions& options) {
    Context ctx;
    ctx.PARAM_KSLP = options.PARAM_KSLP;
    ctx.waits = options.waits;
    // Areas of its own: a screen's open tables are neither reused nor closed.
    dbf::Workspace workspace;
    Books books(workspace, folder, ctx);
    const auto companies = TRY(numberings(books, options));
    const auto closed = TRY(closed_months(books));
    // Free books exclusively; the others shared and locked whole, so other
    // workstations wait.
    for (const char* alias : {"OPER", "EWID"}) TRYV(open_exclusively_if_free(workspace, folder, alias, ctx));
    struct Book {
        std::string_view alias;
        dbf::Table* table;
        std::vector<Change> changes;
        std::vector<dbf::IndexDef> later;
    };
    Book books_to_number[] = {{"OPER", TRY(books.table("OPER")), {}, {}}, {"EWID", TRY(books.table("EWID")), {}, {}}};
    bool written = false;
    // Both books are locked before either changes; the second one busy
    // lets the first go again until both can be had.
    Status done = again_after_conflict(ctx, [&]() -> Status {
        Posting p(books);
        for (Book& b : books_to_number) TRYV(p.lock_table(*b.table));
        for (Book& b : books_to_number) {
            if (options.progress) options.progress(b.alias);
            b.changes = TRY(changes_of(*b.table, b.alias, ctx, options, companies, closed));
            if (!b.changes.empty()) b.later = detach_ordinal_indexes(*b.table, b.alias, ctx);
            const int lp = b.table->field_index("LP");
            for (const Change& c : b.changes) {
                TRYV(b.table->go_to(c.recno));
                written = true;
                TRYV(p.put(*b.table, lp, Value(c.lp)));
            }
        }
        return p.commit();
    });
    // The indexes left out are built whole once the rows stand as they will
    // (renumbered, or put back after a failure); rows never written need none.
    for (Book& b : books_to_number)
        for (const dbf::IndexDef& def : b.later) {
            Status built = written ? b.table->create_index(def) : b.table->attach_index(def);

            if (!built && done) done = built;
        }
    TRYV(done);
    workspace.close_all();
    return {};
}

}  // namespace tvx::ledger
