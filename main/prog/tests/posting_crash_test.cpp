// Every kind of posting of the program is one step on the disk: the power
// cut at any sync or write of it, the disk keeping what was synced or any
// of the pages written since, the next boot finds the posting whole or
// absent in all of its tables, the month totals equal to the ledger's
// rows, the ordinals 1..n, every index as a rebuild makes it, and the year
// opening as it did.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "base/xbase.h"
#include "data/table_maintenance.h"
#include "dbf/dbf.h"
#include "dbf/io.h"
#include "dbf/journal.h"
#include "invoices/invoices.h"
#include "ledger/ledger.h"
#include "ledger/registers.h"
#include "payroll/pay_card.h"
#include "payroll/payouts.h"
#include "payroll/persons.h"
#include "prog/tests/books_agree.h"

namespace tvx {
namespace {

namespace fs = std::filesystem;
using dbf::FaultyFileSystem;
using testing::expect_indexes_as_rebuilt;
using testing::expect_ledger_agrees;

Decimal money(std::string_view text) { return *Decimal::parse(text); }
Date ymd(int y, int m, int d) { return *Date::from_ymd(y, m, d); }

template <class T>
Status status_of(Result<T> r) {
    if (!r.ok()) return std::move(r).error();
    return {};
}

#define MUST(expr)                                                               \
    do {                                                                         \
        const auto& tvx_must = (expr);                                           \
        ASSERT_TRUE(tvx_must.ok()) << #expr << ": " << tvx_must.error().message; \
    } while (0)

// A folder of its own, removed with it.
struct Folder {
    Folder() {
        char tmpl[] = "/tmp/tvx-crash-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// ---- the rooms' openings and postings -------------------------------------------

// The room opened in a workspace; what it returns posts once in it.
using Posting = std::function<Status()>;
using Opening = std::function<Result<Posting>(dbf::Workspace&, const fs::path&)>;

ledger::Context ledger_context() {
    ledger::Context c;
    c.IDENT_FIR = "  1";
    c.MIESIAC = Month(3);
    c.PARAM_ROK = "2024";
    c.PARAM_LP = "T";
    c.waits.lock = [](std::string_view) { return false; };
    return c;
}

ledger::PostingState register_state() {
    ledger::PostingState s;
    s.IDENT_FIR = "  1";
    s.MIESIAC = Month(3);
    s.PARAM_ROK = "2024";
    return s;
}

// The tables of the ledger and the registers with the company's twelve
// month-total rows.
void make_ledger_tables(const fs::path& dir) {
    for (std::string_view alias : {"oper", "suma_mc", "tresc", "kontr", "rozr", "rejz", "rejs"})
        MUST(data::DBFUTWORZTABELE(alias, dir / (std::string(alias) + ".dbf")));
    auto sm = dbf::Table::open(dir / "suma_mc.dbf");
    MUST(sm);
    ASSERT_TRUE((*sm)->lock_append());
    for (int m = 1; m <= 12; ++m) {
        MUST((*sm)->append_blank());
        MUST((*sm)->put("DEL", Value("+")));
        MUST((*sm)->put("FIRMA", Value("  1")));
        MUST((*sm)->put("MC", Value(STR(Decimal(m), 2))));
    }
    MUST((*sm)->flush());
    (*sm)->unlock_all();
}

ledger::OperEntry ledger_doc(int day, const std::string& number, const char* amount) {
    ledger::OperEntry e;
    e.ZDZIEN = std::to_string(day);
    e.ZNUMER = number;
    e.ZNAZWA = "KONTRAHENT";
    e.ZADRES = "MIASTO";
    e.ZTRESC = "Sprzedaż";
    e.ZWYR_TOW = money(amount);
    if (day % 2 == 0) e.ZWYDATKI = money("12.34");
    return e;
}

// A year of the ledger with ordinals on: two January documents and eight
// of March, posted as the program posts them.
void make_ledger_year(const fs::path& dir) {
    make_ledger_tables(dir);
    ledger::Context c = ledger_context();
    for (const char* mc : {" 1", " 3"}) {
        c.MIESIAC = Month::from_key(mc);
        dbf::Workspace ws;
        auto books = ledger::OPENOPER(ws, dir, "OPER", c);
        MUST(books);
        const int count = mc[1] == '1' ? 2 : 8;
        for (int i = 1; i <= count; ++i)
            MUST(ledger::OPER_KSIEGUJ(*books,
                                      ledger_doc(3 * i, std::string(mc[1] == '1' ? "J/" : "D/") + std::to_string(i),
                                                 i % 2 ? "100.10" : "2000.02")));
        ws.close_all();
    }
}

// The live ledger row of the company whose number is `number`, current.
Status go_to_document(dbf::Table& oper, std::string_view number) {
    for (uint32_t r = 1; r <= oper.reccount(); ++r) {
        TRYV(oper.go_to(r));
        if (!oper.deleted() && oper.text("DEL") == "+" && oper.text("FIRMA") == "  1" &&
            ledger::shown_number(RTRIM(oper.text("NUMER"))) == number)
            return {};
    }
    return Error(1, "brak dokumentu " + std::string(number));
}

enum class LedgerChange { Add, Move, Remove };

Opening ledger_posting(LedgerChange change) {
    return [change](dbf::Workspace& ws, const fs::path& dir) -> Result<Posting> {
        auto books = std::make_shared<ledger::Books>(TRY(ledger::OPENOPER(ws, dir, "OPER", ledger_context())));
        return Posting([books, change]() -> Status {
            dbf::Table& oper = *TRY(books->oper());
            switch (change) {
                case LedgerChange::Add:
                    // Day 1: every March row after it is renumbered.
                    return status_of(ledger::OPER_KSIEGUJ(*books, ledger_doc(1, "NOWY/1", "777.77")));
                case LedgerChange::Move: {
                    // The last of March moved to its start, with another amount.
                    TRYV(go_to_document(oper, "D/8"));
                    ledger::OperEntry e = ledger_doc(2, "D/8", "55.55");
                    e.INS = false;
                    return status_of(ledger::OPER_KSIEGUJ(*books, e));
                }
                case LedgerChange::Remove: TRYV(go_to_document(oper, "D/1")); return ledger::OPER_KASUJ(*books);
            }
            return {};
        });
    };
}

// A purchase booked in March: the register row, its "RZ-" row in the
// ledger (renumbering the month after it), the totals and the settlement.
// With `paid`, part of it paid at once: a second settlement row.
Opening register_posting(const char* paid = "0") {
    return [paid](dbf::Workspace& ws, const fs::path& dir) -> Result<Posting> {
        std::shared_ptr<ledger::RegisterBooks> books =
            TRY(ledger::RegisterBooks::OPENOPER(ws, dir, "REJZ", register_state()));
        return Posting([books, paid]() -> Status {
            ledger::KrejzEntry e;
            e.ZDZIEN = "4";
            e.ZNUMER = "Z/7";
            e.ZNAZWA = "DOSTAWCA";
            e.ZADRES = "ULICA 2";
            e.ZWART22 = money("1000.00");
            e.ZVAT22 = money("230.00");
            e.ZDATAS = ymd(2024, 3, 4);
            e.ZDATAKS = ymd(2024, 3, 4);
            e.ZNETTO = money("1000.00");
            e.ZKOLUMNA = "10";
            e.ZROZRZAPZ = "T";
            e.ZZAP_TER = Decimal(14);
            e.ZZAP_DAT = ymd(2024, 3, 18);
            e.ZZAP_WART = money(paid);
            return ledger::KREJZ_KSIEGUJ(*books, e);
        });
    };
}

// A sale typed into the sales register and saved at the Enter of its
// payment control, part of it paid at once: the register row, the month's
// "RS-7" row of the ledger and the totals, the invoice's settlement and
// the payment's.
Opening sales_register_posting() {
    return [](dbf::Workspace& ws, const fs::path& dir) -> Result<Posting> {
        std::shared_ptr<ledger::RegisterBooks> books =
            TRY(ledger::RegisterBooks::OPENOPER(ws, dir, "REJS", register_state()));
        return Posting([books]() -> Status {
            ledger::KrejsEntry e;
            e.ZDZIEN = "9";
            e.ZNUMER = "FV/9";
            e.ZNR_IDENT = "1234563218";
            e.ZNAZWA = "ODBIORCA";
            e.ZADRES = "ULICA 3";
            e.ZTRESC = "Sprzedaż towarów";
            e.ZDATAS = ymd(2024, 3, 9);
            e.ZDATATRAN = ymd(2024, 3, 9);
            e.ZWART22 = money("2500.00");
            e.ZVAT22 = money("575.00");
            e.ZNETTO = money("2500.00");
            e.ZKOLUMNA = "7";
            e.ZROZRZAPS = "T";
            e.ZZAP_TER = Decimal(21);
            e.ZZAP_DAT = ymd(2024, 3, 30);
            e.ZZAP_WART = money("1000.00");
            return ledger::KREJS_KSIEGUJ(*books, e);
        });
    };
}

void make_invoice_year(const fs::path& dir) {
    make_ledger_year(dir);
    for (const char* t : {"tab_vat", "firma", "faktury", "pozycje"})
        MUST(data::DBFUTWORZTABELE(t, dir / (std::string(t) + ".dbf")));
    auto rates = dbf::Table::open(dir / "tab_vat.dbf");
    MUST(rates);
    ASSERT_TRUE((*rates)->lock_append());
    MUST((*rates)->append_blank());
    for (auto [f, v] : std::initializer_list<std::pair<const char*, Value>>{{"DEL", "+"},
                                                                            {"ODDNIA", ymd(2011, 1, 1)},
                                                                            {"STAWKA_A", 23},
                                                                            {"STAWKA_B", 8},
                                                                            {"STAWKA_C", 5},
                                                                            {"STAWKA_D", 7}})
        MUST((*rates)->put(f, v));
    MUST((*rates)->flush());
    (*rates)->unlock_all();
    auto firma = dbf::Table::open(dir / "firma.dbf");
    MUST(firma);
    ASSERT_TRUE((*firma)->lock_append());
    MUST((*firma)->append_blank());
    for (auto [f, v] : std::initializer_list<std::pair<const char*, Value>>{
             {"DEL", "+"}, {"NAZWA", "FIRMA"}, {"NR_FAKT", 1}, {"NR_RACH", 1}, {"NR_FAKTW", 1}, {"VAT", "T"}})
        MUST((*firma)->put(f, v));
    MUST((*firma)->flush());
    (*firma)->unlock_all();
}

// A sales invoice: its header, lines and counter, its register row, the
// month's "RS-7" row of the ledger and the totals, and its settlement.
Opening invoice_posting() {
    return [](dbf::Workspace& ws, const fs::path& dir) -> Result<Posting> {
        std::shared_ptr<invoices::InvoiceBooks> books =
            TRY(invoices::InvoiceBooks::OPENOPER(ws, dir, register_state()));
        return Posting([books]() -> Status {
            const vat::Rates rates{Decimal(23), Decimal(8), Decimal(5), Decimal(7)};
            invoices::InvoiceEntry e;
            e.ZDZIEN = "12";
            e.ZDATAS = ymd(2024, 3, 12);
            e.ZNAZWA = "NABYWCA";
            e.ZADRES = "ULICA 1";
            e.ZNR_IDENT = "1234563218";
            e.ZROZRZAPF = "T";
            e.ZZAP_TER = 7;
            e.ZZAP_DAT = ymd(2024, 3, 19);
            for (auto [text, qty, price, code] :
                 {std::tuple{"TOWAR A", "3", "120.50", "A"}, std::tuple{"USŁUGA B", "1", "80.00", "B"},
                  std::tuple{"TOWAR C", "12", "4.99", "A"}}) {
                invoices::Line l;
                l.TOWAR = text;
                l.ILOSC = money(qty);
                l.JM = "szt";
                l.CENA = money(price);
                l.VAT = code;
                invoices::VWARTOSCFN2(l, 1, Decimal(0), rates);
                e.lines.push_back(l);
            }
            return status_of(invoices::FAKTURYN_KSIEGUJ(*books, e));
        });
    };
}

payroll::PayCard pay_card(const char* base, const char* note) {
    payroll::PayCard z;
    z.BRUT_ZASAD = money(base);
    z.PENSJA = money(base);
    z.BRUT_RAZEM = money(base);
    z.KOSZT = money("250.00");
    z.DOCHOD = money(base) - money("250.00");
    z.PODATEK = (money(base) * money("0.12")).round(0);
    z.WAR_PSUM = (money(base) * money("0.1371")).round(2);
    z.NETTO = money(base) - z.PODATEK - z.WAR_PSUM;
    z.DO_WYPLATY = z.NETTO;
    z.IL_DNI_ROB = Decimal(21);
    z.STANOWISKO = "KSIĘGOWA";
    z.UWAGI = note;
    z.DATA_WYP = ymd(2024, 3, 28);
    return z;
}

// The employee's card rows of the months, each holding its card where
// one is given.
void make_pay_cards(const fs::path& dir,
                    const std::vector<std::pair<const char*, std::optional<payroll::PayCard>>>& months) {
    MUST(data::DBFUTWORZTABELE("etaty", dir / "etaty.dbf"));
    dbf::Workspace ws;
    ledger::Books books(ws, dir, ledger_context());
    dbf::Table& etaty = *books.table("ETATY").value();
    ASSERT_TRUE(etaty.lock_append());
    for (const auto& [mc, card] : months) {
        MUST(etaty.append_blank());
        MUST(etaty.put("DEL", Value("+")));
        MUST(etaty.put("FIRMA", Value("  1")));
        MUST(etaty.put("IDENT", Value(payroll::person_ident(1))));
        MUST(etaty.put("MC", Value(mc)));
        if (card) MUST(payroll::store_card(etaty, *card));
    }
    etaty.unlock_all();
    ws.close_all();
}

// One employee's March card.
void make_pay_year(const fs::path& dir) { make_pay_cards(dir, {{" 3", pay_card("4000.00", "pierwsza")}}); }

// The card of row `recno` stored as the card screen stores it, under the row's lock.
Status store_card_at(dbf::Table& etaty, uint32_t recno, const payroll::PayCard& card) {
    TRYV(etaty.go_to(recno));
    if (!etaty.lock_record(recno)) return Error(2, "zajęte");
    const Status st = payroll::store_card(etaty, card);
    etaty.unlock(recno);
    return st;
}

// The card saved again with every value changed.
Opening pay_card_posting() {
    return [](dbf::Workspace& ws, const fs::path& dir) -> Result<Posting> {
        auto books = std::make_shared<ledger::Books>(ws, dir, ledger_context());
        TRY(books->table("ETATY"));
        return Posting([books]() -> Status {
            return store_card_at(*TRY(books->table("ETATY")), 1,
                                 pay_card("6543.21", "po podwyżce, karta zapisana ponownie"));
        });
    };
}

// The employee's February card as the one before, March's yet empty (its
// base pay 0, so that its screen asks what to put in).
void make_pay_months(const fs::path& dir) {
    make_pay_cards(dir, {{" 2", pay_card("5120.00", "premia kwartalna")}, {" 3", std::nullopt}});
}

// March's card filled with "P - Podstaw z poprzedniego miesiąca" (the
// February card's values), computed and stored as its screen stores it.
Opening pay_card_from_previous_posting() {
    return [](dbf::Workspace& ws, const fs::path& dir) -> Result<Posting> {
        auto books = std::make_shared<ledger::Books>(ws, dir, ledger_context());
        TRY(books->table("ETATY"));
        return Posting([books]() -> Status {
            dbf::Table& etaty = *TRY(books->table("ETATY"));
            TRYV(etaty.go_to(1));
            const payroll::PayCard february = payroll::read_card(etaty);
            TRYV(etaty.go_to(2));
            const payroll::PayCard march = payroll::read_card(etaty);
            payroll::Person person;
            person.REC_NO = 1;
            person.DATA_UR = ymd(1980, 5, 5);
            person.JAKI_PRZEL = "N";
            payroll::PayTax tax;
            tax.podatek = Decimal(12);
            tax.odlicz = Decimal(300);
            payroll::PayrollSettings settings;
            settings.PARAP_KOS = Decimal(250);
            settings.PARAP_PUE = money("9.76");
            settings.PARAP_PUR = money("1.5");
            settings.PARAP_PUC = money("2.45");
            settings.PARAP_PUZ = Decimal(9);
            const payroll::PodstawQuestions previous{[] { return 'P'; }, [] { return false; }};
            payroll::CardEntry z = payroll::PODSTAW(march, &february, person, 3, 2024, tax, settings, previous);
            payroll::CardContext c;
            c.stored = &march;
            c.tax = tax;
            c.year = 2024;
            c.month = 3;
            payroll::OBLPL(z, c);
            return store_card_at(etaty, 2, z);
        });
    };
}

// One employee with the twelve cards of the year.
void make_persons_year(const fs::path& dir) {
    for (std::string_view alias : {"prac", "etaty", "wyplaty"})
        MUST(data::DBFUTWORZTABELE(alias, dir / (std::string(alias) + ".dbf")));
    dbf::Workspace ws;
    ledger::Books books(ws, dir, ledger_context());
    MUST(payroll::person_add(*books.table("PRAC").value(), *books.table("ETATY").value(), "  1",
                             Record{{"NAZWISKO", Value("KOWALSKA")}, {"STATUS", Value("E")}}));
    ws.close_all();
}

// A second employee: the person's row and twelve cards.
Opening person_posting() {
    return [](dbf::Workspace& ws, const fs::path& dir) -> Result<Posting> {
        auto books = std::make_shared<ledger::Books>(ws, dir, ledger_context());
        TRY(books->table("PRAC"));
        TRY(books->table("ETATY"));
        return Posting([books]() -> Status {
            return status_of(payroll::person_add(*TRY(books->table("PRAC")), *TRY(books->table("ETATY")), "  1",
                                                 Record{{"NAZWISKO", Value("NOWAK")}, {"STATUS", Value("E")}}));
        });
    };
}

// The employee of make_persons_year with March paid out.
void make_persons_paid_year(const fs::path& dir) {
    make_persons_year(dir);
    if (::testing::Test::HasFatalFailure()) return;
    dbf::Workspace ws;
    ledger::Books books(ws, dir, ledger_context());
    MUST(payroll::ZAPISZWYP(*books.table("WYPLATY").value(), *books.table("ETATY").value(), 0,
                            {"  1", payroll::person_ident(1), 3, money("3210.55"), ymd(2024, 3, 28)}));
    ws.close_all();
}

// The employee deleted: the person's row, the twelve cards and the payout
// marked gone.
Opening person_delete_posting() {
    return [](dbf::Workspace& ws, const fs::path& dir) -> Result<Posting> {
        auto books = std::make_shared<ledger::Books>(ws, dir, ledger_context());
        for (const char* alias : {"PRAC", "ETATY", "WYPLATY"}) TRY(books->table(alias));
        return Posting([books]() -> Status {
            payroll::PersonTables t;
            t.prac = *books->table("PRAC");
            t.etaty = *books->table("ETATY");
            t.wyplaty = *books->table("WYPLATY");
            return payroll::person_delete(t, 1);
        });
    };
}

// March's pay paid out: the payout row and the card's PIT-4 month.
Opening payout_posting() {
    return [](dbf::Workspace& ws, const fs::path& dir) -> Result<Posting> {
        auto books = std::make_shared<ledger::Books>(ws, dir, ledger_context());
        TRY(books->table("WYPLATY"));
        TRY(books->table("ETATY"));
        return Posting([books]() -> Status {
            return payroll::ZAPISZWYP(*TRY(books->table("WYPLATY")), *TRY(books->table("ETATY")), 0,
                                      {"  1", payroll::person_ident(1), 3, money("3210.55"), ymd(2024, 3, 28)});
        });
    };
}

ledger::Context assets_context() {
    ledger::Context c = ledger_context();
    c.PARAM_ROK = "2026";
    return c;
}

// A machine bought in December 2024, written off over four years.
void make_assets_year(const fs::path& dir) {
    for (std::string_view alias : {"kartst", "amort", "kartstmo"})
        MUST(data::DBFUTWORZTABELE(alias, dir / (std::string(alias) + ".dbf")));
    dbf::Workspace ws;
    ledger::Books books(ws, dir, assets_context());
    MUST(assets::open_asset_tables(books));
    assets::Card c = assets::Card::fresh(ymd(2024, 12, 10));
    c.NAZWA = "KOPARKA";
    c.NREWID = "ST/1";
    c.WARTOSC = money("10000");
    c.SPOSOB = "L";
    c.STAWKA = money("30");
    c.WART_ULG = money("2000");
    c.WSPDEG = money("1");
    MUST(assets::card_add(books, c));
    ws.close_all();
}

// The year 2026 revalued: its plan row and every later one rewritten.
Opening assets_posting() {
    return [](dbf::Workspace& ws, const fs::path& dir) -> Result<Posting> {
        auto books = std::make_shared<ledger::Books>(ws, dir, assets_context());
        TRYV(assets::open_asset_tables(*books));
        return Posting([books]() -> Status { return assets::TABAM_factor(*books, 1, 2026, money("1.20")); });
    };
}

// A second asset bought: its card and its plan of write-off.
Opening asset_card_posting() {
    return [](dbf::Workspace& ws, const fs::path& dir) -> Result<Posting> {
        auto books = std::make_shared<ledger::Books>(ws, dir, assets_context());
        TRYV(assets::open_asset_tables(*books));
        return Posting([books]() -> Status {
            assets::Card c = assets::Card::fresh(ymd(2026, 2, 16));
            c.NAZWA = "SAMOCHÓD DOSTAWCZY";
            c.NREWID = "ST/2";
            c.WARTOSC = money("84999.99");
            c.SPOSOB = "L";
            c.STAWKA = money("20");
            c.WSPDEG = money("1");
            return status_of(assets::card_add(*books, c));
        });
    };
}

// ---- what a boot after the cut finds ------------------------------------------------

// Every table of the folder, row by row (delete mark, each field's bytes,
// memo texts): the posting is whole or absent when this equals what it
// was before the posting or after it.
std::string folder_rows(const fs::path& dir) {
    std::vector<fs::path> tables;
    for (const auto& f : fs::directory_iterator(dir))
        if (f.path().extension() == ".dbf") tables.push_back(f.path());
    std::sort(tables.begin(), tables.end());
    std::string out;
    for (const fs::path& p : tables) {
        auto t = dbf::Table::open(p);
        if (!t.ok()) {
            out += p.filename().string() + " does not open: " + t.error().message + "\n";
            continue;
        }
        out += p.filename().string() + " " + std::to_string((*t)->reccount()) + "\n";
        const auto& fields = (*t)->structure();
        for (uint32_t r = 1; r <= (*t)->reccount(); ++r) {
            if (!(*t)->go_to(r).ok()) {
                out += "row " + std::to_string(r) + " does not read\n";
                continue;
            }
            out += (*t)->deleted() ? '*' : ' ';
            for (size_t i = 0; i < fields.size(); ++i) {
                if (fields[i].type == dbf::FieldType::Memo) out += (*t)->get(static_cast<int>(i)).text();
                else out += (*t)->raw(static_cast<int>(i));
                out += '|';
            }
            out += '\n';
        }
    }
    return out;
}

struct Kind {
    const char* name;
    std::function<void(const fs::path&)> make;
    Opening open;
};

// A kind's year before the posting (opened once by its room, which may
// make tables it misses), what every table holds before and after the
// posting, and how many syncs and writes the posting makes.
struct Prepared {
    Folder before;
    std::string rows_before, rows_after;
    std::map<FaultyFileSystem::Op, int> calls;
    void copy_to(const fs::path& to) const {
        fs::copy(before.path, to, fs::copy_options::overwrite_existing | fs::copy_options::recursive);
    }
};

void prepare(const Kind& kind, Prepared& p) {
    kind.make(p.before.path);
    if (::testing::Test::HasFatalFailure()) return;
    {
        dbf::Workspace ws;
        auto opened = kind.open(ws, p.before.path);
        MUST(opened);
    }
    p.rows_before = folder_rows(p.before.path);
    Folder dry;
    p.copy_to(dry.path);
    FaultyFileSystem faulty(dbf::posix_file_system());
    dbf::set_file_system(&faulty);
    {
        dbf::Workspace ws;
        auto posting = kind.open(ws, dry.path);
        MUST(posting);
        const int syncs = faulty.calls(FaultyFileSystem::Op::Sync);
        const int writes = faulty.calls(FaultyFileSystem::Op::Write);
        MUST((*posting)());
        p.calls[FaultyFileSystem::Op::Sync] = faulty.calls(FaultyFileSystem::Op::Sync) - syncs;
        p.calls[FaultyFileSystem::Op::Write] = faulty.calls(FaultyFileSystem::Op::Write) - writes;
    }
    dbf::set_file_system(nullptr);
    p.rows_after = folder_rows(dry.path);
}

// The next start after the posting: the folder repaired, the room opened
// with every index as a rebuild makes it and the ledger agreeing with its
// totals; then what every table holds.
void restart_and_read(const Kind& kind, const fs::path& dir, std::string& rows) {
    MUST(dbf::recover_folder(dir));
    {
        dbf::Workspace ws;
        auto opened = kind.open(ws, dir);
        MUST(opened);
        expect_indexes_as_rebuilt(ws);
        expect_ledger_agrees(ws, "  1");
    }
    rows = folder_rows(dir);
}

// Every kind of posting of the program, each into the year it needs.
const std::vector<Kind>& posting_kinds() {
    static const std::vector<Kind> kinds{
        {"a ledger document added before the month's rows", make_ledger_year, ledger_posting(LedgerChange::Add)},
        {"a ledger document moved to the month's start", make_ledger_year, ledger_posting(LedgerChange::Move)},
        {"the month's first ledger document deleted", make_ledger_year, ledger_posting(LedgerChange::Remove)},
        {"a purchase of the VAT register with its ledger row", make_ledger_year, register_posting()},
        {"a purchase under payment control, part paid", make_ledger_year, register_posting("400.00")},
        {"a sale of the VAT register saved at its payment control", make_ledger_year, sales_register_posting()},
        {"a sales invoice", make_invoice_year, invoice_posting()},
        {"a pay card saved", make_pay_year, pay_card_posting()},
        {"a pay card stored from the month before", make_pay_months, pay_card_from_previous_posting()},
        {"an employee added with the year's cards", make_persons_year, person_posting()},
        {"an employee deleted with every row of theirs", make_persons_paid_year, person_delete_posting()},
        {"a payout with its card's PIT-4 month", make_persons_year, payout_posting()},
        {"a year of a fixed asset's write-off revalued", make_assets_year, assets_posting()},
        {"a fixed asset's card added with its plan", make_assets_year, asset_card_posting()},
    };
    return kinds;
}

class PostingCrash : public ::testing::TestWithParam<size_t> {
protected:
    void TearDown() override {
        dbf::set_file_system(nullptr);
        dbf::drop_journals();
    }
};

}  // namespace

// The table of postings and cut points.  For each kind the posting runs
// once to count its syncs and writes; then the power goes after each sync
// and at each write (every write up to a dozen, a spread sample past that),
// the disk keeping only what was synced, or the pages written since in any
// order.  The workstation is gone with the power: its journals are dropped
// and the machine boots again.  A posting whose commit returned is whole.
TEST_P(PostingCrash, APowerCutAtAnyPointLeavesEveryKindOfPostingWholeOrAbsent) {
    constexpr int kMostWrites = 12;
    const Kind& kind = posting_kinds()[GetParam()];
    SCOPED_TRACE(kind.name);
    Prepared prepared;
    prepare(kind, prepared);
    if (HasFatalFailure()) return;
    auto& calls = prepared.calls;
    const std::string& rows_before = prepared.rows_before;
    const std::string& rows_after = prepared.rows_after;
    ASSERT_GT(calls[FaultyFileSystem::Op::Sync], 0) << "the posting waits for no disk";
    ASSERT_NE(rows_after, rows_before);
    for (auto [op, count] : calls) {
        // Every sync; the writes all, or a spread sample of them.
        const bool sync = op == FaultyFileSystem::Op::Sync;
        std::vector<int> points;
        const int step = sync ? 1 : std::max(1, (count + kMostWrites - 1) / kMostWrites);
        for (int at = 1; at <= count; at += step) points.push_back(at);
        points.push_back(count);
        points.push_back(count + 1);  // past the posting: the cut after it
        points.erase(std::unique(points.begin(), points.end()), points.end());
        // After a sync the disk holds what was synced, or any of the
        // pages written since in any order (two seeds); at a write, the
        // one or the other.
        std::vector<std::pair<FaultyFileSystem::Writeback, int>> disks{{FaultyFileSystem::Writeback::None, 0},
                                                                       {FaultyFileSystem::Writeback::AnyOrder, 1}};
        if (sync) disks.emplace_back(FaultyFileSystem::Writeback::AnyOrder, 2);
        for (int at : points) {
            for (auto [mode, seed] : disks) {
                SCOPED_TRACE(std::string(op == FaultyFileSystem::Op::Sync ? "sync " : "write ") + std::to_string(at) +
                             " of " + std::to_string(count) +
                             (mode == FaultyFileSystem::Writeback::None
                                  ? ", synced pages only"
                                  : ", pages in any order, seed " + std::to_string(seed)));
                Folder dir;
                prepared.copy_to(dir.path);
                FaultyFileSystem faulty(dbf::posix_file_system());
                faulty.set_writeback(mode, static_cast<uint64_t>(seed * 7919 + at));
                dbf::set_file_system(&faulty);
                bool committed = false;
                {
                    faulty.keep_synced_copies();
                    dbf::Workspace ws;
                    auto posting = kind.open(ws, dir.path);
                    MUST(posting);
                    faulty.fail_at(op, at, FaultyFileSystem::Fault::PowerCut);
                    committed = (*posting)().ok() && !faulty.power_cut();
                    if (!faulty.power_cut()) faulty.cut_power();
                }
                // The machine boots again.
                dbf::drop_journals();
                faulty.restart();
                faulty.reset();
                std::string rows;
                restart_and_read(kind, dir.path, rows);
                if (HasFatalFailure()) return;
                const bool whole = rows == rows_after, absent = rows == rows_before;
                EXPECT_TRUE(whole || absent) << rows;
                if (committed) {
                    EXPECT_TRUE(whole);
                }
                dbf::set_file_system(nullptr);
                if (HasFailure()) return;
            }
        }
    }
}

// The table of postings and failed writes.  For each kind the posting runs
// once to count its writes; then a write fails at each of them (every write
// up to eight, a spread sample past that): a disk full from then on, an
// I/O error, a write cut short.  The program then ends normally with the
// disk as it is, or is killed, or the power goes; the next start (the disk
// as it was again) finds the posting absent where it said it failed, whole
// where it said done or done later, and the books agreeing with themselves.
TEST_P(PostingCrash, AFailedWriteAtAnyPointLeavesEveryKindOfPostingAsItSaid) {
    using Fault = FaultyFileSystem::Fault;
    enum class End { Normal, Kill, PowerCut };
    constexpr int kMostWrites = 8;
    const Kind& kind = posting_kinds()[GetParam()];
    SCOPED_TRACE(kind.name);
    Prepared prepared;
    prepare(kind, prepared);
    if (HasFatalFailure()) return;
    const int writes = prepared.calls[FaultyFileSystem::Op::Write];
    std::vector<int> points;
    for (int at = 1; at <= writes; at += std::max(1, (writes + kMostWrites - 1) / kMostWrites)) points.push_back(at);
    if (points.empty() || points.back() != writes) points.push_back(writes);
    for (Fault fault : {Fault::NoSpace, Fault::Error, Fault::ShortWrite}) {
        for (int at : points) {
            for (End end : {End::Normal, End::Kill, End::PowerCut}) {
                SCOPED_TRACE(std::string(fault == Fault::NoSpace ? "disk full"
                                         : fault == Fault::Error ? "I/O error"
                                                                 : "short write") +
                             " from write " + std::to_string(at) + " of " + std::to_string(writes) +
                             (end == End::Normal ? ", normal end"
                              : end == End::Kill ? ", killed"
                                                 : ", power cut"));
                Folder dir;
                prepared.copy_to(dir.path);
                FaultyFileSystem faulty(dbf::posix_file_system());
                dbf::set_file_system(&faulty);
                Status result;
                {
                    if (end == End::PowerCut) faulty.keep_synced_copies();
                    dbf::Workspace ws;
                    auto posting = kind.open(ws, dir.path);
                    MUST(posting);
                    if (fault == Fault::NoSpace) {
                        faulty.fail_from(FaultyFileSystem::Op::Write, at, fault);
                    } else {
                        faulty.fail_at(FaultyFileSystem::Op::Write, at, fault);
                    }
                    result = (*posting)();
                    if (end == End::Kill) faulty.kill_process();
                    if (end == End::PowerCut) faulty.cut_power();
                }
                // A normal end closes the journals too, the disk still as it was.
                if (end == End::Normal) dbf::close_journals_made_with(faulty);
                dbf::drop_journals();
                faulty.reset();
                if (end == End::PowerCut) {
                    faulty.restart();
                } else {
                    faulty.start_process();
                }
                std::string rows;
                restart_and_read(kind, dir.path, rows);
                if (HasFatalFailure()) return;
                const bool said_whole = result.ok() || result.error().code == dbf::kErrFinishedLater;
                EXPECT_TRUE(rows == (said_whole ? prepared.rows_after : prepared.rows_before))
                    << (result.ok() ? std::string("done") : result.error().message) << "\n"
                    << rows;
                dbf::set_file_system(nullptr);
                if (HasFailure()) return;
            }
        }
    }
}

// Each kind of posting a case of its own, named after it ("the month's
// first ledger document deleted": TheMonthsFirstLedgerDocumentDeleted).
INSTANTIATE_TEST_SUITE_P(EveryKind, PostingCrash, ::testing::Range<size_t>(0, posting_kinds().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             std::string name;
                             bool word_start = true;
                             for (const unsigned char c : std::string_view(posting_kinds()[info.param].name)) {
                                 if (c == '\'') continue;
                                 if (!std::isalnum(c)) {
                                     word_start = true;
                                     continue;
                                 }
                                 name += static_cast<char>(word_start ? std::toupper(c) : c);
                                 word_start = false;
                             }
                             return name;
                         });

}  // namespace tvx
