// One month of pay cards computed for every employee of a company: each card
// found by its index, read with the person's absences, computed (OBLPL) and
// written back under its record lock, on tables opened shared as the screens
// open them; and OBLPL alone.
//   build/bench/payroll/payroll_bench          (100 and 10,000 employees)
//   TVX_BENCH_SMOKE=1 ...                      (100 and 500 employees)
// Targets: at least 10,000 cards a second; OBLPL alone at least 200,000 a
// second; the time per card at 10,000 employees within twice its time at 100
// (compare the two runs' time per card).  The group payout of a month for
// every employee: at least 10,000 cards a second.  PIT-4R of 10,000
// employees (120,000 cards, 4,000 contracts), gathered from the tables and
// computed: at least 100,000 rows a second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "base/xbase.h"
#include "data/dictionary.h"
#include "data/table_maintenance.h"
#include "dbf/dbf.h"
#include "payroll/pay_card.h"
#include "payroll/payer_returns.h"
#include "payroll/payouts.h"
#include "payroll/persons.h"

using namespace tvx;
using namespace tvx::payroll;
namespace fs = std::filesystem;

namespace {

bool smoke() { return std::getenv("TVX_BENCH_SMOKE") != nullptr; }

// The input of a card before OBLPL. Fractional rates are parsed from text because a double cannot
// hold a value such as 9.76 exactly.
CardEntry worked_card() {
    CardEntry z;
    z.BRUT_ZASAD = 6000;
    z.STAW_PUE = *Decimal::parse("9.76");
    z.STAW_PUR = *Decimal::parse("1.5");
    z.STAW_PUC = *Decimal::parse("2.45");
    z.STAW_FUE = *Decimal::parse("9.76");
    z.STAW_FUR = *Decimal::parse("6.5");
    z.STAW_FUW = *Decimal::parse("1.67");
    z.STAW_FFP = *Decimal::parse("2.45");
    z.KOSZT = 250;
    z.STAW_PUZ = 9;
    z.STAW_PODAT = 12;
    z.ODLICZENIE = "T";
    z.OSWIAD26R = "N";
    z.JAKI_PRZEL = "P";
    z.KW_PRZELEW = 50;
    z.PPK = "T";
    z.PPKZS1 = 2;
    return z;
}

// Sets no stored card and no absences; BM_MonthOfCards adds those for each card.
CardContext context() {
    CardContext c;
    c.tax.podatek = 12;
    c.tax.odlicz = 300;
    c.tax.obnizzus = true;
    c.year = 2024;
    c.month = 1;
    c.PARPK_SP = *Decimal::parse("1.5");
    return c;
}

// A folder with twelve cards for each of n employees and absences for one in ten, plus the two
// tables left open for the benchmarks. It owns both the tables and the directory.
struct Folder {
    fs::path dir;
    std::unique_ptr<dbf::Table> etaty, nieobec;
    int employees;

    explicit Folder(int n) : employees(n) {
        const char* tmp = std::getenv("TMPDIR");
        // The count is part of the name as well as the process number, so folders of different
        // sizes in one process do not collide.
        dir = fs::path(tmp ? tmp : "/tmp") /
              ("tvx_payroll_bench." + std::to_string(::getpid()) + "." + std::to_string(n));
        fs::remove_all(dir);
        fs::create_directories(dir);
        (void)data::DBFUTWORZTABELE("etaty", dir / "etaty.dbf");
        (void)data::DBFUTWORZTABELE("nieobec", dir / "nieobec.dbf");
        {
            // Filled through an exclusive handle, which the end of this block releases before the
            // same file is opened again below.
            auto build = std::move(dbf::Table::open(dir / "etaty.dbf", {dbf::Share::Exclusive}).value());
            CardEntry base = worked_card();
            // Computed once and then written to each row, so the cards start out alike apart from
            // person and month: 120,000 rows for 10,000 employees.
            OBLPL(base, context());
            for (int p = 1; p <= n; ++p) {
                for (int m = 1; m <= 12; ++m) {
                    (void)build->append_blank();
                    (void)build->put("DEL", Value("+"));
                    (void)build->put("FIRMA", Value("  1"));
                    (void)build->put("IDENT", Value(person_ident(p)));
                    (void)build->put("MC", Value(STR(Decimal(m), 2)));
                    (void)ZAPISZPLA(*build, base);
                }
            }
            (void)build->attach_index(data::DBFZNAJDZTABLICE("ETATY")->index("etaty")->def());
            (void)build->close();
            auto abs = std::move(dbf::Table::open(dir / "nieobec.dbf", {dbf::Share::Exclusive}).value());
            // Persons 1, 11, 21 and so on get one January absence, so most cards are computed with
            // an empty absence list, and one in ten is not.
            for (int p = 1; p <= n; p += 10) {
                (void)abs->append_blank();
                for (const auto& [f, v] : Record{{"DEL", "+"},
                                                 {"FIRMA", "  1"},
                                                 {"IDENT", person_ident(p)},
                                                 {"MC", " 1"},
                                                 {"DDOD", 3},
                                                 {"DDDO", 5},
                                                 {"PRZYCZYNA", "Choroba (L-4)"}})
                    (void)abs->put(f, v);
            }
            (void)abs->attach_index(data::DBFZNAJDZTABLICE("NIEOBEC")->index("nieobec")->def());
            (void)abs->close();
        }
        // Opened again without asking for Exclusive, which is why BM_MonthOfCards locks a record
        // before writing it. The indexes have to be attached to the new handles too.
        etaty = std::move(dbf::Table::open(dir / "etaty.dbf").value());
        (void)etaty->attach_index(data::DBFZNAJDZTABLICE("ETATY")->index("etaty")->def());
        nieobec = std::move(dbf::Table::open(dir / "nieobec.dbf").value());
        (void)nieobec->attach_index(data::DBFZNAJDZTABLICE("NIEOBEC")->index("nieobec")->def());
    }
    // The tables are released by hand because members are destroyed only after this body has run,
    // and the files should be closed before the directory goes.
    ~Folder() {
        etaty.reset();
        nieobec.reset();
        fs::remove_all(dir);
    }
};

void BM_Oblpl(benchmark::State& state) {
    const CardContext c = context();
    const CardEntry card = worked_card();
    for (auto _ : state) {
        // OBLPL writes its results into the card it is given, so each pass starts from a fresh
        // copy; otherwise it would work on its own earlier output. The copy is part of the time.
        CardEntry z = card;
        OBLPL(z, c);
        // Keeps the compiler from dropping a computation whose result is otherwise not used.
        benchmark::DoNotOptimize(z.DO_WYPLATY);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Oblpl);

void BM_MonthOfCards(benchmark::State& state) {
    data::DBFINICJUJDANE();
    Folder f(static_cast<int>(state.range(0)));
    CardContext c = context();
    for (auto _ : state) {
        for (int p = 1; p <= f.employees; ++p) {
            // The key sought below joins DEL, FIRMA, IDENT and MC exactly as the rows hold them,
            // padding included: "+", then "  1", the ident and " 1" for January.
            const std::string ident = person_ident(p);
            (void)f.etaty->seek("+  1" + ident + " 1");
            const PayCard stored = read_card(*f.etaty);
            CardEntry z;
            // Copies only the PayCard part of the entry; what CardEntry adds keeps its defaults.
            static_cast<PayCard&>(z) = stored;
            // A bonus of 0 to 6 by person: person 10 gets 3, person 7 gets 0. It is the same in
            // every iteration, so repeated runs do not push the amounts up.
            z.BRUT_PREMI = Decimal(p % 7);
            // A pointer to a local of this pass: it must be set again for each card before OBLPL
            // is called, as the previous card is gone by then.
            c.stored = &stored;
            c.absences = read_absences(*f.nieobec, "  1", ident, 1).value();
            OBLPL(z, c);
            // The number is kept so that the lock and the unlock name the same record. Reading and
            // computing are done before the lock is taken, so it is held only for the write.
            const uint32_t recno = f.etaty->recno();
            if (!f.etaty->lock_record(recno)) state.SkipWithError("lock refused");
            (void)ZAPISZPLA(*f.etaty, z);
            f.etaty->unlock(recno);
        }
        (void)f.etaty->commit();
    }
    state.SetItemsProcessed(state.iterations() * f.employees);
    // The rate, cards divided by time, is inverted into seconds per card: 10,000 cards in half a
    // second show as 0.00005. This is the figure to compare between the two sizes.
    state.counters["s_per_card"] = benchmark::Counter(static_cast<double>(state.iterations() * f.employees),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// The arguments are evaluated when the benchmark is registered, before main, so the variable has
// to be set when the program starts.
BENCHMARK(BM_MonthOfCards)->Arg(100)->Arg(smoke() ? 500 : 10000)->Unit(benchmark::kMillisecond);

// The persons of the group payout, with the payout tables; the cards of
// Folder.
struct People {
    std::unique_ptr<dbf::Table> prac, wyplaty, zaliczki;
    // `dir` is the directory of a Folder that already exists and must outlive this object; `n`
    // should be that folder's number of employees.
    People(const fs::path& dir, int n) {
        for (const char* t : {"prac", "wyplaty", "zaliczki"})
            (void)data::DBFUTWORZTABELE(t, dir / (std::string(t) + ".dbf"));
        {
            auto build = std::move(dbf::Table::open(dir / "prac.dbf", {dbf::Share::Exclusive}).value());
            // REC_NO is p, the same number from which Folder makes the IDENT of the person's
            // cards.
            for (int p = 1; p <= n; ++p) {
                (void)build->append_blank();
                for (const auto& [f, v] : Record{{"DEL", "+"},
                                                 {"FIRMA", "  1"},
                                                 {"REC_NO", p},
                                                 {"STATUS", "E"},
                                                 {"AKTYWNY", "T"},
                                                 {"NAZWISKO", "OSOBA" + std::to_string(p)}})
                    (void)build->put(f, v);
            }
            (void)build->close();
        }
        // Opens a table without asking for Exclusive, attaches the indexes its dictionary entry
        // lists and makes the first one the current order.
        auto attach = [&](const char* file, const char* alias) {
            auto t = std::move(dbf::Table::open(dir / file).value());
            for (const auto& ix : data::DBFZNAJDZTABLICE(alias)->indexes) (void)t->attach_index(ix.def());
            (void)t->set_order(1);
            return t;
        };
        prac = attach("prac.dbf", "PRAC");
        wyplaty = attach("wyplaty.dbf", "WYPLATY");
        zaliczki = attach("zaliczki.dbf", "ZALICZKI");
    }
};

void BM_GroupPayout(benchmark::State& state) {
    data::DBFINICJUJDANE();
    const int n = smoke() ? 500 : 10000;
    // The order of these two matters: locals are destroyed in reverse, so the tables of People
    // close before Folder removes the directory.
    Folder f(n);
    People people(f.dir, n);
    (void)f.etaty->set_order(1);
    // One per cent of what is left each time, so every run pays every card.
    const GroupPayout g{1, *Date::from_ymd(2024, 1, 31), "202401", GroupWay::Percent, Decimal(1)};
    // Plain pointers: f and people keep ownership and stay alive through the loop.
    const PayoutTables t{people.prac.get(), f.etaty.get(), people.wyplaty.get(), people.zaliczki.get()};
    for (auto _ : state) {
        // Nothing is reset between iterations. Taking 1% of the remainder leaves something to pay:
        // 1000 gives 10.00, the next run takes 9.90 of 990. The count expected is one card a
        // person, though the table holds twelve.
        auto paid = group_payout(t, "  1", g);
        if (!paid.ok() || *paid != n) state.SkipWithError("not every card was paid");
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_GroupPayout)->Unit(benchmark::kMillisecond);

// ---- PIT-4R ---------------------------------------------------------------------------------

// The company's persons, their twelve cards and two contracts each for every
// fifth person, gathered from the tables and computed for the year.
void BM_Pit4R(benchmark::State& state) {
    const int persons = static_cast<int>(state.range(0));
    data::DBFINICJUJDANE();
    // Makes an empty table in memory from the dictionary's structure, with no files involved. The
    // indexes are attached before the rows arrive, so they grow with each append; that cost falls
    // outside the timed loop.
    auto table = [](std::string_view alias) {
        const data::Entry* e = data::DBFZNAJDZTABLICE(alias);
        auto t = dbf::Table::in_memory(e->structure());
        for (const auto& ix : e->indexes) (void)(*t)->attach_index(ix.def());
        (void)(*t)->set_order(1);
        // The move is written out because the table is taken from inside the result object, where
        // a return would not move it by itself.
        return std::move(*t);
    };
    // prac_hz and suma_mc get no rows here; they are there because ReturnTables takes them.
    auto prac = table("prac"), prac_hz = table("prac_hz"), etaty = table("etaty"), umowy = table("umowy"),
         suma_mc = table("suma_mc");
    auto put = [](dbf::Table& t, std::initializer_list<std::pair<const char*, Value>> fields) {
        (void)t.append_blank();
        for (const auto& [n, v] : fields) (void)t.put(n, v);
    };
    const Date hired = *Date::from_ymd(2023, 1, 1);
    for (int p = 1; p <= persons; ++p) {
        const std::string ident = person_ident(p);
        // Every fifth person has status "Z" instead of "E"; the same persons get the contracts
        // below.
        put(*prac, {{"DEL", Value("+")},
                    {"FIRMA", Value("  1")},
                    {"REC_NO", Value(p)},
                    {"ID", Value(p)},
                    {"STATUS", Value(p % 5 == 0 ? "Z" : "E")},
                    {"DATA_PRZY", Value(hired)}});
        // Each card is booked to its own month through DO_PIT4, "202401" to "202412".
        for (int m = 1; m <= 12; ++m)
            put(*etaty, {{"DEL", Value("+")},
                         {"FIRMA", Value("  1")},
                         {"IDENT", Value(ident)},
                         {"MC", Value(STR(Decimal(m), 2))},
                         {"BRUT_RAZEM", Value(Decimal(6000))},
                         {"WAR_PSUM", Value(*Decimal::parse("822.60"))},
                         {"PODATEK", Value(Decimal(291))},
                         {"DO_WYPLATY", Value(*Decimal::parse("4420.43"))},
                         {"DO_PIT4", Value("2024" + STRZERO(Decimal(m), 2))}});
        // One contract with TYTUL "8" and one with "5", both dated the 20th of month 1 + p % 12:
        // June for person 5, November for person 10. As 5 and 12 share no factor, the contracts
        // spread over all twelve months.
        if (p % 5 == 0)
            for (int k = 0; k < 2; ++k)
                put(*umowy, {{"DEL", Value("+")},
                             {"FIRMA", Value("  1")},
                             {"IDENT", Value(ident)},
                             {"TYTUL", Value(k ? "5" : "8")},
                             {"DATA_WYP", Value(*Date::from_ymd(2024, 1 + p % 12, 20))},
                             {"PODATEK", Value(Decimal(85))}});
    }
    // Borrows the tables, which the locals above own until the function ends.
    const ReturnTables t{prac.get(), prac_hz.get(), etaty.get(), umowy.get(), suma_mc.get()};
    for (auto _ : state) {
        auto data = gather_return_data(t, "1");
        if (!data.ok()) state.SkipWithError(data.error().message.c_str());
        benchmark::DoNotOptimize(PIT4R_values(PIT4R_months(*data, 2024)));
    }
    // Cards plus contracts: 10,000 persons give 120,000 + 4,000 = 124,000 rows. The whole-number
    // division matches the p % 5 test above, so it must change along with it.
    const double rows = static_cast<double>(persons) * 12 + persons / 5 * 2;
    // `rows` is the count for one iteration; this flag multiplies it by the iterations before
    // dividing by the time.
    state.counters["rows_per_s"] = benchmark::Counter(rows, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Pit4R)->Arg(smoke() ? 500 : 10000)->Unit(benchmark::kMillisecond);

}  // namespace
