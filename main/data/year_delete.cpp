/*
 * Empties or resets the tables of one year's data folder and removes the files kept in its XML
 * folder. The table work first takes the whole folder exclusively to learn that nobody is in it,
 * then opens the listed tables one by one and changes nothing until they are all held. Only then
 * does each table get the treatment named beside its alias, and a last pass syncs them. Removing
 * the XML files is a separate call that shares no state with the table work.
 */
#include "data/year_delete.h"

#include <memory>
#include <vector>

#include "base/files.h"
#include "base/os_errors.h"
#include "base/xbase.h"
#include "data/dictionary.h"
#include "data/new_year.h"
#include "data/table_maintenance.h"
#include "dbf/folder_hold.h"
#include "dbf/dbf.h"

namespace tvx::data {

namespace fs = std::filesystem;

namespace {

enum class Treat { Empty, MonthTotals, Descriptions, Counters, OwnerMonths, Shares, PayCards };

struct Step {
    std::string_view alias;
    Treat treat;
};

// The order matters twice: tables are opened and treated in it, and an entry's index is also its
// place in the list of opened tables.
constexpr Step kSteps[] = {
    {"oper", Treat::Empty},          {"ewid", Treat::Empty},         {"suma_mc", Treat::MonthTotals},
    {"faktury", Treat::Empty},       {"fakturyw", Treat::Empty},     {"pozycje", Treat::Empty},
    {"pozycjew", Treat::Empty},      {"tresc", Treat::Descriptions}, {"firma", Treat::Counters},
    {"dane_mc", Treat::OwnerMonths}, {"spolka", Treat::Shares},      {"rejs", Treat::Empty},
    {"rejz", Treat::Empty},          {"dzienne", Treat::Empty},      {"etaty", Treat::PayCards},
    {"nieobec", Treat::Empty},       {"wyplaty", Treat::Empty},      {"zaliczki", Treat::Empty},
    {"umowy", Treat::Empty},         {"ewidpoj", Treat::Empty},      {"rachpoj", Treat::Empty},
    {"tresckor", Treat::Empty},      {"edeklar", Treat::Empty},      {"vat7zd", Treat::Empty},
    {"ewidzwr", Treat::Empty},       {"ossrej", Treat::Empty},       {"viudokor", Treat::Empty},
};

constexpr std::string_view kNoShare = "   /   ";

// Blanks around the text don't count, so kNoShare, which trims to "/", reads as no share, just as
// an empty field does.
bool share_held(std::string_view share) {
    const std::string t = ALLTRIM(share);
    return !t.empty() && t != "/";
}

// Every physical row, those with the delete mark too: the counters are
// reset for deleted companies as well, and the reindex drops marked rows.
template <typename Fn>
Status each_row(dbf::Table& t, Fn&& fn) {
    for (uint32_t r = 1; r <= t.reccount(); ++r) {
        TRYV(t.go_to(r));
        TRYV(fn());
    }
    return t.flush();
}

// The rows the month totals and the pay cards reset: those whose DEL is "+",
// which their DEL-led orders hold first.  Walking the whole table finds
// them all even when a deleted row ("-") comes first in file order.
template <typename Fn>
Status each_live_row(dbf::Table& t, Fn&& fn) {
    return each_row(t, [&]() -> Status {
        if (t.text("DEL") != "+") return {};
        return fn();
    });
}

Status treat(dbf::Table& t, Treat how) {
    switch (how) {
        case Treat::Empty: return t.zap();
        case Treat::MonthTotals: return each_live_row(t, [&] { return clear_fields_from(t, 5); });
        case Treat::PayCards: return each_live_row(t, [&] { return clear_fields_from(t, 6); });
        case Treat::Descriptions: return each_row(t, [&] { return t.put("STAN", Value(Decimal(0))); });
        case Treat::Counters:
            return each_row(t, [&]() -> Status {
                for (const char* f : {"NR_FAKT", "NR_FAKTW", "NR_RACH", "LICZBA"}) TRYV(t.put(f, Value(Decimal(1))));
                return {};
            });
        case Treat::OwnerMonths:
            return each_row(t, [&]() -> Status {
                TRYV(clear_fields_from(t, 5));
                for (const char* f : {"G_UDZIAL1", "G_UDZIAL2", "N_UDZIAL1", "N_UDZIAL2"})
                    TRYV(t.put(f, Value(" 1/1  ")));
                return {};
            });
        case Treat::Shares:
            return each_row(t, [&]() -> Status {
                // The twelve shares are copied out before the first put, since months 2 to 12 are
                // overwritten below. With "1/2" in UDZIAL6 and nothing held later, UDZIAL1 becomes
                // "1/2" and the rest become kNoShare.
                std::array<std::string, 12> shares;
                for (size_t m = 0; m < 12; ++m) shares[m] = t.get("UDZIAL" + std::to_string(m + 1)).text();
                TRYV(t.put("UDZIAL1", Value(share_carried_into_january(shares))));
                for (int m = 2; m <= 12; ++m) TRYV(t.put("UDZIAL" + std::to_string(m), Value(std::string(kNoShare))));
                return {};
            });
    }
    return {};
}

}  // namespace

std::string share_carried_into_january(const std::array<std::string, 12>& shares) {
    // Index 11 is month 12. Stopping at 1 leaves month 1 to the last return and keeps the unsigned
    // index from passing below zero.
    for (size_t m = 11; m >= 1; --m)
        if (share_held(shares[m])) return shares[m];
    return shares[0];
}

Status delete_year_tables(const fs::path& folder, const YearDeleteHooks& hooks) {
    DBFINICJUJDANE();
    std::string busy;
    const auto refused = [&busy] {
        return Error(kErrYearDeleteTable,
                     "Nie skasowano danych roku: zbiór " + busy + " jest otwarty na innym stanowisku");
    };
    // A file "x.dbf" is named "X" to the hook, and busy keeps that name for refused(). Without a
    // hook the answer is false, so a busy table ends the work at once.
    const auto wait = [&](const std::string& table) {
        busy = UPPER(fs::path(table).stem().string());
        return hooks.wait && hooks.wait(busy);
    };
    {
        // Nobody else in the year, whichever table they have open.
        dbf::HoldOptions whole;
        whole.how = dbf::Hold::Exclusive;
        whole.skip = report_buffer;
        whole.wait = wait;
        // This hold lasts to the end of the block, so it is gone before the tables are opened
        // singly below; a workstation may come in between, which the loop handles.
        auto held = dbf::hold_tables(folder, whole);
        if (!held.ok())
            return held.error().code == dbf::kErrBusy ? refused() : Error(kErrYearDeleteTable, held.error().message);
    }
    std::vector<std::unique_ptr<dbf::Table>> held;
    // The index moves on only when a table has been opened, because a busy one sends the loop back
    // to the start.
    for (size_t i = 0; i < std::size(kSteps);) {
        const Entry* entry = DBFZNAJDZTABLICE(kSteps[i].alias);
        const fs::path file = find_nocase(folder / std::string(entry->file));
        std::error_code ec;
        // A missing file ends the work here, while no table has been changed.
        if (!fs::is_regular_file(file, ec))
            return Error(kErrYearDeleteTable, "Brak zbioru " + std::string(entry->file));
        auto t = dbf::Table::open(file, {dbf::Share::Exclusive, dbf::Access::ReadWrite});
        if (t.ok()) {
            held.push_back(std::move(*t));
            ++i;
            continue;
        }
        if (t.error().code != dbf::kErrBusy) return Error(kErrYearDeleteTable, t.error().message);
        // All or none: the tables held go while the workstation that came
        // in meanwhile finishes, then the first is taken again.
        held.clear();
        i = 0;
        if (!wait(std::string(entry->file))) return refused();
    }
    // held was filled in the order of kSteps, so index i means the same table in both.
    for (size_t i = 0; i < held.size(); ++i)
        if (Status s = treat(*held[i], kSteps[i].treat); !s.ok())
            return Error(kErrYearDeleteTable, DBFZNAJDZTABLICE(kSteps[i].alias)->name() + ": " + s.error().message);
    for (auto& t : held)
        if (Status s = t->sync(); !s.ok()) return Error(kErrYearDeleteTable, s.error().message);
    return {};
}

Status delete_stored_files(const fs::path& folder) {
    const fs::path xml = find_nocase(folder / "XML");
    std::error_code ec;
    // A folder without XML has nothing to delete and counts as success.
    if (!fs::is_directory(xml, ec)) return {};
    std::string stayed;
    for (fs::directory_iterator it(xml, ec), end; !ec && it != end; it.increment(ec)) {
        // Each file's errors go into codes of their own: the loop stops on ec, and one file that
        // stays must not end it.
        std::error_code kind;
        if (it->is_directory(kind)) continue;
        std::error_code gone;
        if (!fs::remove(it->path(), gone) || gone)
            stayed += (stayed.empty() ? "" : ", ") + ("XML/" + it->path().filename().string()) +
                      (gone ? " (" + gone.message() + ")" : "");
    }
    if (ec) return Error(kErrYearDeleteFile, "Nie można odczytać folderu XML: " + os_error_text(ec));
    if (!stayed.empty()) return Error(kErrYearDeleteFile, "Nie można usunąć pliku " + stayed);
    return {};
}

}  // namespace tvx::data
