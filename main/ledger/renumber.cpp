#include "ledger/renumber.h"

#include <map>
#include <set>
#include <utility>

#include "base/xbase.h"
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
    TRYV(firma->go_top());
    while (!firma->eof()) {
        Numbering n;
        const Decimal liczba = firma->number("LICZBA");
        if (liczba > Decimal(0)) n.first = liczba;
        n.monthly = ALLTRIM(firma->text("RODZNRKS")) == "M";
        out[STR(Decimal(static_cast<long long>(firma->recno())), 3)] = n;
        TRYV(firma->skip(1));
    }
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
    TRYV(sums->go_top());
    while (!sums->eof()) {
        if (sums->text("DEL") == "+" && sums->logical("ZAMEK"))
            out.insert(sums->get("FIRMA").text() + sums->get("MC").text());
        TRYV(sums->skip(1));
    }
    return out;
}

Status number_book(Posting& p, dbf::Table& book, std::string_view alias, const RenumberOptions& o,
                   const std::map<std::string, Numbering>& companies, const std::set<std::string>& closed) {
    TRYV(book.set_order(LP_walk_tag(p.books().context(), alias)));
    const std::string scope = "+" + o.company;
    TRYV(book.seek(scope, true));
    const int firma = book.field_index("FIRMA"), mc = book.field_index("MC"), lp = book.field_index("LP");
    std::string company, month;
    Numbering numbering;
    Decimal next;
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
            if (held != next) TRYV(p.put(book, lp, Value(next)));
            next += 1;
        }
        TRYV(book.skip(1));
    }
    return {};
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
    dbf::Table* oper = TRY(books.table("OPER"));
    dbf::Table* ewid = TRY(books.table("EWID"));
    Posting p(books);
    TRYV(p.lock_table(*oper));
    TRYV(p.lock_table(*ewid));
    for (const auto& [alias, book] : {std::pair<std::string_view, dbf::Table*>{"OPER", oper}, {"EWID", ewid}}) {
        if (options.progress) options.progress(alias);
        TRYV(number_book(p, *book, alias, options, companies, closed));
    }
    TRYV(p.commit());
    workspace.close_all();
    return {};
}

}  // namespace tvx::ledger
