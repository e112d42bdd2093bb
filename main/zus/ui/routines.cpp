// The transfer files' writers as routines of the program's menus: the
// tables read, the subject chosen, the export dialog, the file written and
// the report shown.
#include <algorithm>
#include <functional>
#include <optional>

#include "base/date.h"
#include "base/vars.h"
#include "base/xbase.h"
#include "data/company.h"
#include "data/settings_vars.h"
#include "shell/messages.h"
#include "online/online_lib.h"
#include "shell/routine_registry.h"
#include "shell/table_access.h"
#include "shell/working_month.h"
#include "zus/documents.h"
#include "zus/ui/dialogs.h"
#include "zus/ui/zus_ui.h"

namespace tvx::zus::ui {

namespace {

// Shown by monthly, insured and payer_zfa before an owner is looked up; for_owners relies on that
// check, as it takes the first owner without testing for an empty list.
const char* kNoOwners = " Proszę wpisać właścicieli firmy w odpowiedniej funkcji ";
const char* kNoAuthorities = " Najpierw wprowadź informacje o Organach Rejestrowych ";

// The company's tables, open for one writer run.
struct Open {
    // load moves the handles in one by one, so a failure halfway lets go of the tables opened
    // before it when the struct goes out of scope.
    shell::OpenTable firma, spolka, dane_mc, prac, etaty, umowy, organy;
};

// The working year is kept as text, so VAL turns it into a number first.
int year() { return static_cast<int>(VAL(data::PARAM_ROK.get()).to_int()); }

// The data of the current company and working month; nothing when a table
// could not be opened (its notice was shown) or could not be read.
std::optional<Data> load(int for_month) {
    Open o;
    const std::pair<shell::OpenTable*, const char*> tables[] = {
        {&o.firma, "FIRMA"}, {&o.spolka, "SPOLKA"}, {&o.dane_mc, "DANE_MC"}, {&o.prac, "PRAC"},
        {&o.etaty, "ETATY"}, {&o.umowy, "UMOWY"},   {&o.organy, "ORGANY"}};
    for (const auto& [handle, name] : tables) {
        // The second name is the table's own with _ZUS added, so FIRMA is opened as FIRMA_ZUS.
        auto t = shell::open_in_new_area(name, std::string(name) + "_ZUS");
        if (!t.ok()) {
            shell::KOMUN(t.error().message);
            return std::nullopt;
        }
        // An ok result with an empty handle is the case whose notice was already shown, so it ends
        // here without a second one.
        if (!*t) return std::nullopt;
        *handle = std::move(*t);
    }
    // gather reads through these pointers, which belong to the handles in o; o has to stay alive
    // until gather returns.
    const Tables t{o.firma.get(), o.spolka.get(), o.dane_mc.get(), o.prac.get(),
                   o.etaty.get(), o.umowy.get(),  o.organy.get()};
    auto d = gather(t, data::IDENT_FIR.get(), for_month, year());
    if (!d.ok()) {
        shell::KOMUN(d.error().message);
        return std::nullopt;
    }
    return std::move(*d);
}

Options options() {
    Options o;
    o.version = export_version();
    o.today = Date::today();
    o.program_version = TextVar{"WERSPROG"}.get();
    return o;
}

// The dialog, the document built and written, the report.  False when the
// user gave up at the dialog (a list then closes too).
bool write(const std::function<Result<Document>(const Options&)>& build) {
    // This test comes before the dialog, so a run stopped here never shows it. The false also ends
    // the list in for_owners or for_persons.
    if (!PARAM_ZU()) return false;
    if (ZUS_ZGLO() != 1) return false;
    // Read after the dialog and not before, because the user can change the format version there.
    const Options o = options();
    auto doc = build(o);
    if (!doc.ok()) {
        shell::KOMUN(doc.error().message);
        // A failure after the dialog still returns true, so a list of owners or persons stays open
        // and another subject can be chosen.
        return true;
    }
    // A KEDU 5.4 file is kept only when the schema the program carries takes it.
    if (Status st = check_document(doc->bytes, o.version, tvx::program_folder() / "xsd"); !st.ok()) {
        shell::KOMUNIKAT(st.error().message);
        return true;
    }
    // The folder too is read after the dialog that can change it. By now the bytes have passed the
    // check in memory, so a refused document never reaches the disk.
    const std::string folder = export_folder_setting();
    if (Status st = write_document(folder, doc->name, doc->bytes); !st.ok()) {
        shell::KOMUN(st.error().message);
        return true;
    }
    for (const std::string& note : doc->notes) shell::KOMUN(note);
    KEDU_RAPO(doc->name);
    return true;
}

// The owner the document is about: the first owner of a company that is
// not a partnership, else each owner chosen from the list in turn.
void for_owners(const Data& d, const std::function<bool(uint32_t)>& run) {
    // Precondition: d.owners is not empty. The result of run is dropped in this branch, since
    // there is no list to close.
    if (!d.company.partnership) {
        run(d.owners.front().recno);
        return;
    }
    std::vector<std::string> lines;
    // One line is made for each owner in the same order, so the chosen index serves both vectors.
    // A line is 1 + 30 + 1 = 32 columns, which with two frame columns fills 44 to 77.
    for (const Owner& o : d.owners) lines.push_back(" " + PADR(o.NAZ_IMIE, 30) + " ");
    int row = 5;
    for (;;) {
        const int chosen = pick_line(lines, 44, 77, row);
        if (chosen < 0) return;
        if (!run(d.owners[static_cast<size_t>(chosen)].recno)) return;
    }
}

void for_persons(const Data& d, const std::function<bool(uint32_t)>& run) {
    // The pointers lead into d.persons, so the list is sorted without moving the data; d must
    // outlive this function's loop.
    std::vector<const Person*> persons;
    for (const Person& p : d.persons) persons.push_back(&p);
    // Persons alike in all three names keep the order they have in d.persons, because the sort is
    // stable.
    std::stable_sort(persons.begin(), persons.end(), [](const Person* a, const Person* b) {
        return std::tie(a->NAZWISKO, a->IMIE1, a->IMIE2) < std::tie(b->NAZWISKO, b->IMIE1, b->IMIE2);
    });
    std::vector<std::string> lines;
    for (const Person* p : persons)
        lines.push_back(" " + PADC(ALLTRIM(p->NAZWISKO + " " + p->IMIE1 + " " + p->IMIE2), 33) + " ");
    int row = 5;
    for (;;) {
        // The index counts in the sorted persons, not in d.persons, and is turned into a record
        // number through the former. Lines of 35 columns and the frame fill 42 to 78.
        const int chosen = pick_line(lines, 42, 78, row);
        if (chosen < 0) return;
        if (!run(persons[static_cast<size_t>(chosen)]->recno)) return;
    }
}

void monthly(Form form, int variant) {
    // With no month chosen the number is 0 and the routine ends without a notice.
    const int m = shell::working_month().month.number();
    if (m == 0) return;
    const std::optional<Data> d = load(m);
    if (!d) return;
    if (d->owners.empty()) {
        shell::KOM(0, 0, kNoOwners);
        return;
    }
    // Variant 2 asks for an owner just for DRA and RZA; RCA with variant 2 goes on to the common
    // branch below and is written once.
    const bool one_owner = variant == 2 && (form == Form::DRA || form == Form::RZA);
    if (one_owner) {
        for_owners(*d, [&](uint32_t owner) {
            // The calls nest: for_owners picks the record, write runs the dialog, and the builder
            // is called last with the options. All of it ends before monthly returns, so capturing
            // by reference holds.
            return write([&](const Options& o) {
                return form == Form::DRA ? ZUSDRA(*d, 2, o, owner) : ZUSRZA(*d, 2, o, owner);
            });
        });
        return;
    }
    write([&](const Options& o) {
        switch (form) {
            case Form::DRA: return ZUSDRA(*d, variant, o);
            case Form::RCA: return ZUSRCA(*d, variant, o);
            default: return ZUSRZA(*d, variant, o);
        }
    });
}

void insured(Form form, int variant) {
    // Registration documents are gathered for month 1 whatever the working month is, so they work
    // without one being chosen.
    const std::optional<Data> d = load(1);
    if (!d) return;
    if (d->owners.empty()) {
        shell::KOM(0, 0, kNoOwners);
        return;
    }
    auto run = [&](uint32_t subject) {
        return write([&](const Options& o) {
            switch (form) {
                case Form::ZUA: return ZUSZUA(*d, variant, subject, o);
                case Form::ZCZA: return ZUSZCZA(*d, variant, subject, o);
                default: return ZUSZCNA(*d, variant, subject, o);
            }
        });
    };
    // Any variant other than 2 leads to the list of persons. The owners must be entered in that
    // case as well, since the check above comes first.
    if (variant == 2) for_owners(*d, run);
    else for_persons(*d, run);
}

void payer_zpa() {
    const std::optional<Data> d = load(1);
    if (!d) return;
    // The authorities are asked for before the partnership, so a company failing both tests is
    // told about the authorities.
    if (!d->authorities) {
        shell::KOM(0, 0, kNoAuthorities);
        return;
    }
    if (!d->company.partnership) {
        shell::KOMUN("Firma nie jest spółką");
        return;
    }
    write([&](const Options& o) { return ZUSZPA(*d, o); });
}

void payer_zfa(int variant) {
    const std::optional<Data> d = load(1);
    if (!d) return;
    if (!d->authorities) {
        shell::KOM(0, 0, kNoAuthorities);
        return;
    }
    if (d->owners.empty()) {
        shell::KOM(0, 0, kNoOwners);
        return;
    }
    if (variant == 1) {
        // Variant 1 has no owner to name, so 0 is passed for the record. Every other variant is
        // built as 2, once for each owner chosen.
        write([&](const Options& o) { return ZUSZFA(*d, 1, 0, o); });
        return;
    }
    for_owners(*d, [&](uint32_t owner) { return write([&](const Options& o) { return ZUSZFA(*d, 2, owner, o); }); });
}

// A routine called with no argument, or with one that is not a number, runs as variant 1.
int variant_of(std::span<const Value> args, int fallback = 1) {
    return args.empty() || !args[0].is_number() ? fallback : static_cast<int>(args[0].number().to_int());
}

}  // namespace

void register_zus_routines() {
    using shell::register_routine;
    // Each routine hands its work to a function above and returns an empty Value, so a menu cannot
    // tell a written file from one given up. PARAM_ZU below does return its result.
    register_routine("ZUSDRA", [](std::span<const Value> a) {
        monthly(Form::DRA, variant_of(a));
        return Value();
    });
    register_routine("ZUSRCA", [](std::span<const Value> a) {
        monthly(Form::RCA, variant_of(a));
        return Value();
    });
    register_routine("ZUSRZA", [](std::span<const Value> a) {
        monthly(Form::RZA, variant_of(a));
        return Value();
    });
    register_routine("ZUSZUA", [](std::span<const Value> a) {
        insured(Form::ZUA, variant_of(a));
        return Value();
    });
    register_routine("ZUSZCZA", [](std::span<const Value> a) {
        insured(Form::ZCZA, variant_of(a));
        return Value();
    });
    register_routine("ZUSZCNA", [](std::span<const Value> a) {
        insured(Form::ZCNA, variant_of(a));
        return Value();
    });
    register_routine("ZUSZPA", [](std::span<const Value>) {
        payer_zpa();
        return Value();
    });
    register_routine("ZUSZFA", [](std::span<const Value> a) {
        payer_zfa(variant_of(a));
        return Value();
    });
    register_routine("PARAM_ZU", [](std::span<const Value>) { return Value(PARAM_ZU()); });
    register_owner_routines();
}

}  // namespace tvx::zus::ui
