// The document service's screens: the exchange through the online library
// (row 24, service-mode copies), the company link of the company list's
// Alt+S, the catalogue senders, and the import of sales and purchases with
// its box, preview, options and report.  The work itself is
// main/docservice's.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <span>

#include "base/helpers.h"
#include "base/xbase.h"
#include "data/company.h"
#include "data/settings_vars.h"
#include "dbf/dbf.h"
#include "docservice/docservice.h"
#include "docservice/ui/docservice_ui.h"
#include "ledger/contractors.h"
#include "ledger/register_books.h"
#include "ledger/ui/catalogues.h"
#include "ledger/ui/contractors.h"
#include "ledger/ui/import_options.h"
#include "ledger/ui/ledger_ui.h"
#include "ledger/ui/register_screens.h"
#include "print/drukuj.h"
#include "screen/get.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/alert.h"
#include "shell/array_editor.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/menu.h"
#include "shell/messages.h"
#include "online/online_lib.h"
#include "shell/routine_registry.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"
#include "shell/working_month.h"

namespace tvx::docservice::ui {

using namespace screen;
namespace fs = std::filesystem;
namespace ds = docservice;
// The registers, their books and the catalogues' screens the import fills.
using namespace ledger;
using namespace ledger::ui;

namespace {

void info_line(std::string_view text) {
    Screen& s = current();
    s.clear(24, 0, 24, kCols - 1);
    if (!text.empty()) {
        shell::ScopedColour old(shell::COLINF());
        shell::CENTER(24, text);
    }
    s.flush();
}

// ---- service-mode copies -------------------------------------------------------------

// The user's own log folder: requests and answers hold the company's data,
// so they stay out of the shared data folder.
std::optional<fs::path> dump_folder() {
    fs::path base;
    if (const char* v = std::getenv("XDG_STATE_HOME"); v != nullptr && v[0] == '/') base = v;
    else if (const char* h = std::getenv("HOME"); h != nullptr && h[0] == '/') base = fs::path(h) / ".local/state";
    else return std::nullopt;
    const fs::path folder = base / "talvorex";
    std::error_code ec;
    if (!fs::exists(folder, ec)) {
        fs::create_directories(folder, ec);
        fs::permissions(folder, fs::perms::owner_all, ec);
    }
    if (ec) return std::nullopt;
    return folder;
}

std::string dump_name() {
    timeval now{};
    gettimeofday(&now, nullptr);
    std::tm local{};
    const std::time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_usec / 1000));
    return "sal" + DTOS(Date::today()) + stamp;
}

void dump(const std::string& name, std::string_view extension, std::string_view text) {
    const auto folder = dump_folder();
    if (!folder) return;
    const fs::path file = *folder / (name + std::string(extension));
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
}

}  // namespace

// SALGETPOST's road through the online library.
ds::Transport program_transport() {
    ds::Transport t;
    t.send = [](std::string_view action, std::string_view parameters, const std::optional<std::string_view>& data) {
        info_line("Komunikacja z Saldeo... proszę czekać...");
        const bool service = print::TRYBSERWISOWY.get();
        const std::string name = service ? dump_name() : std::string();
        if (service && data && !data->empty()) dump(name, ".req.xml", *data);
        const std::optional<int> status = data ? KVRSALPOST(action, parameters, *data) : KVRSALGET(action, parameters);
        info_line("");
        ds::Answer a;
        a.status = status;
        if (!status || *status < 200 || *status > 299) {
            a.error = KVREDEKBLADTEKST();
            return a;
        }
        a.text = KVRRESTRESPONSE().value_or("");
        if (service) dump(name, ".res.xml", a.text);
        return a;
    };
    t.message = [](std::string_view text) { shell::KOMUNIKAT(text); };
    return t;
}

bool SALSPRAWDZ(bool show_message) {
    if (!ALLTRIM(data::SALCOMPANYPROGRAMID.get()).empty() && KVRSALGOTOWE().value_or(0) == 1) return true;
    if (show_message) shell::KOMUN("Firma nie jest połączona z SaldeoSMART");
    return false;
}

namespace {

ds::SenderContext sender_context() {
    return {KVRSALPOBPROGID().value_or(""), data::IDENT_FIR.get(), ALLTRIM(data::SALCOMPANYPROGRAMID.get())};
}

std::string cell(const Record& r, std::string_view key, int width) { return PADR(r.get(key).text(), width); }

}  // namespace

// ---- linking the company -------------------------------------------------------------

void SALPOLACZFIRME(uint32_t recno) {
    auto firma = shell::open_in_new_area("FIRMA", "SAL_FIRMA");
    if (!firma.ok() || !*firma) return;
    dbf::Table& f = **firma;
    if (recno == 0 || !f.go_to(recno).ok()) return;
    const std::string symbol = ALLTRIM(f.text("SYMBOL")), nip = ALLTRIM(f.text("NIP"));
    const ds::Transport transport = program_transport();
    const auto companies = ds::SALCOMPANYLIST(transport);
    if (!companies || ds::list_of(*companies, "COMPANIES").empty()) return;
    List list = ds::list_of(*companies, "COMPANIES");
    const std::string program_id = KVRSALPOBPROGID().value_or("");

    Screen& s = current();
    auto saved = shell::ScopedRegion::whole_screen();
    shell::ScopedColour old(shell::COLSTD());
    s.clear(2, 0, 22, kCols - 1);
    shell::CENTER(2, "ŁĄCZENIE FIRMY Z SALDEO SMART");
    shell::CENTER(3, shell::Words{"Firma: "}, symbol, shell::Words{"     NIP: "}, nip);
    shell::CENTER(22, "Enter - wybierz i połącz     Esc - anuluj");
    int start = 1;
    for (size_t i = 0; i < list.size(); ++i)
        if (!NORMALIZUJNIPPL(nip).empty() &&
            NORMALIZUJNIPPL(list[i].record().get("VAT_NUMBER").text()) == NORMALIZUJNIPPL(nip)) {
            start = static_cast<int>(i) + 1;
            break;
        }
    auto column = [](std::string heading, std::string key, int width) {
        return shell::AreditColumn{heading, [key, width](const List& l, int e) {
                                       return cell(l[static_cast<size_t>(e - 1)].record(), key, width);
                                   }};
    };
    std::vector<shell::AreditColumn> columns{
        {"Akt",
         [program_id](const List& l, int e) {
             const std::string id = l[static_cast<size_t>(e - 1)].record().get("COMPANY_PROGRAM_ID").text();
             return std::string(!program_id.empty() && id.rfind(program_id, 0) == 0 ? "TAK" : "   ");
         }},
        column("Nazwa skrócona", "SHORT_NAME", 20),
        column("NIP", "VAT_NUMBER", 16),
        column("Pełna nazwa", "FULL_NAME", 40),
        column("Miejscowość", "CITY", 20),
        column("Kod poczt", "POSTCODE", 8),
        column("Ulica", "STREET", 20),
        column("Telefon", "TELEPHONE", 16),
        column("E-mail", "EMAIL", 40),
        column("Nazwa użytk.", "USERNAME", 20)};
    shell::AreditOptions o;
    o.keys.push_back(
        {{K_ENTER}, [&](int& e, List& l, shell::AreditGrid&, bool& leave) {
             const Record& entry = l[static_cast<size_t>(e - 1)].record();
             const std::string theirs = entry.get("VAT_NUMBER").text();
             if (NORMALIZUJNIPPL(theirs) != NORMALIZUJNIPPL(nip)) {
                 const int b = shell::ALERT(
                     "Nr NIP wybranej firmy różni się od nr NIP firmy w programie.;"
                     "Nr NIP z Saldeo:   " +
                         theirs + ";Nr NIP z programu: " + nip + ";;Czy chcesz przypisać wybraną firmę?",
                     {"Nie", "Tak"});
                 if (b != 2) return;
             } else if (!shell::TNESC("Czy połączyć wybraną firmę? (Tak/Nie)")) {
                 return;
             }
             const std::string company_program_id = ds::SALROBID(program_id, data::IDENT_FIR.get(), 1, recno);
             const auto answer =
                 ds::SALCOMPANYSYNCHRONIZE(transport, entry.get("COMPANY_ID").text(), company_program_id);
             if (!answer) return;
             const std::string status = ds::link_status(*answer);
             if (status != "MERGED") {
                 shell::ALERT("Nie udało się połączyć firmy.;Status: " + status, {"OK"});
                 return;
             }
             const Record& result = ds::list_of(*answer, "RESULTS").front().record();
             if (Status w = ds::write_company_link(f, recno, result.get("COMPANY_ID").text(), company_program_id);
                 !w.ok()) {
                 shell::KOMUN(w.error().message);
                 return;
             }
             if (recno == data::current_recno()) data::SALCOMPANYPROGRAMID.set(company_program_id);
             shell::KOMUN("Firma została połączona");
             leave = true;
         }});
    shell::QX_AREDIT(4, 0, 21, kCols - 1, list, start, columns, o);
}

// ---- the senders ---------------------------------------------------------------------------

void SALKONTRAHENCIWYSLIJ() {
    auto kontr = shell::open_in_new_area("KONTR", "SAL_KONTR", {}, "KONTR");
    if (!kontr.ok() || !*kontr) return;
    const RegisterLookup lookup = program_lookup();
    const ds::SendResult r = ds::send_contractors(
        program_transport(), **kontr, sender_context(),
        [&lookup](const std::vector<std::string>& nips) { return KONTRAHZNAJDZREGONNIP(lookup, nips); });
    shell::KOMUN(ds::send_message(r, "kontrahentów"));
}

void SALTRESCIWYSLIJ() {
    auto tresc = shell::open_in_new_area("TRESC", "SAL_TRESC", {}, "TRESC");
    if (!tresc.ok() || !*tresc) return;
    shell::KOMUN(ds::send_message(ds::send_descriptions(program_transport(), **tresc, sender_context()), "treści"));
}

void SALREJVATWYSLIJ(std::string_view alias) {
    const bool purchases = UPPER(alias) == "KAT_ZAK";
    const std::string table = purchases ? "KAT_ZAK" : "KAT_SPR";
    auto t = shell::open_in_new_area(table, "SAL_KATREJ", {}, table);
    if (!t.ok() || !*t) return;
    shell::KOMUN(
        ds::send_message(ds::send_registers(program_transport(), **t, purchases, sender_context()), "rejestrów"));
}

// ---- the import ----------------------------------------------------------------------------

namespace {

struct ImportRun {
    bool purchases = false;
    std::vector<ds::Document> documents;
    Record options;
};

// The options dialog; Esc discards the changes.
void options_dialog(ImportRun& r) {
    const Record& o = r.options;
    const bool flat = data::ZRYCZALT.get() == "T";
    const std::string kind = r.purchases ? "Z" : "S";
    std::vector<OptionField> fields;
    fields.push_back(yes_no_option("Zezwól na import dokumentów z istniejącym nr", "ZezwolNaDuplikaty", o));
    fields.push_back({"Domyślny symbol rejestru",
                      "Rejestr",
                      Value(PADR(o.get("Rejestr").text(), 2)),
                      "!!",
                      [kind](Get& g) {
                          std::string symbol = ALLTRIM(g.value().text());
                          if (KAT_REJ_WYBIERZ(symbol, std::nullopt, std::nullopt, kind))
                              g.set_value(Value(PADR(symbol, 2)));
                          g.display();
                          return true;
                      },
                      {}});
    fields.push_back(description_option(o, kind));
    if (!r.purchases) {
        fields.push_back(column_option(o, flat));
        fields.push_back(
            letter_option("Do rejestru na dzień (S-sprzed., W-wystaw.)", "DataRej", o.get("DataRej").text(), "SW"));
        fields.push_back(marks_option(o, 16));
        fields.push_back(procedures_option(o));
        fields.push_back(document_kind_option(o));
        fields.push_back(yes_no_option("Oznacz kraje UE jako eksport", "Export", o));
    } else {
        fields.push_back(purchase_rate_option(o));
        fields.push_back(
            letter_option("Do rejestru na dzień (Z-zakupu, W-wystaw.)", "DataRej", o.get("DataRej").text(), "ZW"));
    }
    (void)options_box(fields, r.options, flat);
}

// RPICE, the program's picture of amounts in lists.
std::string amount(const Decimal& d) {
    const TextVar picture{"RPICE"};
    return TRANSFORM(d.round(2), picture.exists() ? picture.get() : std::string("@ZE 999 999 999.99"));
}

// SALIMP_DOKPODGLAD: the fetched documents; Enter marks an active one.
void preview(ImportRun& r) {
    List list;
    for (size_t i = 0; i < r.documents.size(); ++i) list.push_back(Value(static_cast<long long>(i)));
    auto doc = [&r](const List& l, int e) -> ds::Document& {
        return r.documents[static_cast<size_t>(l[static_cast<size_t>(e - 1)].number().to_int())];
    };
    auto text = [&doc](std::string heading, std::string key, int width) {
        return shell::AreditColumn{heading, [&doc, key, width](const List& l, int e) {
                                       return PADR(doc(l, e).values.get(key).text(), width);
                                   }};
    };
    auto money = [&doc](std::string heading, std::string key) {
        return shell::AreditColumn{
            heading, [&doc, key](const List& l, int e) { return amount(doc(l, e).values.get(key).number()); }};
    };
    auto date = [&doc](std::string heading, std::string key) {
        return shell::AreditColumn{
            heading, [&doc, key](const List& l, int e) { return PADR(DTOC(doc(l, e).values.get(key).date()), 10); }};
    };
    std::vector<shell::AreditColumn> columns{
        {"Import", [&doc](const List& l, int e) { return std::string(doc(l, e).Importuj ? "TAK   " : "NIE   "); }},
        {"Folder",
         [&doc](const List& l, int e) {
             const Record& v = doc(l, e).values;
             return PADC(v.get("FOLDER_MONTH").text() + "/" + v.get("FOLDER_YEAR").text(), 8);
         }},
        text("NIP", "CONTRACTOR_VAT_NUMBER", 16),
        text("Nazwa", "CONTRACTOR_NAME", 25),
        text("Nr dowodu", "NUMBER", 16),
        date("Data wyst.", "ISSUE_DATE"),
        date("Data sprz.", "SALE_DATE"),
        {"Rej", [&doc](const List& l, int e) { return ds::SALIMP_DOKREJ(doc(l, e).values.get("REGISTRY").text(), 0); }},
        money("Ogólna wart.", "SUM"),
        money("Netto A", "NETTO_A"),
        money("VAT A", "VAT_A"),
        money("Netto B", "NETTO_B"),
        money("VAT B", "VAT_B"),
        money("Netto C", "NETTO_C"),
        money("VAT C", "VAT_C"),
        money("Netto D", "NETTO_D"),
        money("VAT D", "VAT_D"),
        money("Netto 0%", "NETTO_ZR"),
        money("Netto ZW", "NETTO_ZW"),
        money("Netto NP", "NETTO_NP"),
        text("Opis zdarzenia gospodarczego", "DESCRIPTION", 40)};
    shell::AreditOptions o;
    // Marked rows in the list's own colours, the others in its unselected ones.
    const std::string standard = shell::CCOLSTD.get();
    std::vector<std::string> parts;
    for (size_t from = 0;;) {
        const size_t comma = standard.find(',', from);
        parts.push_back(standard.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    const std::string other = parts.size() >= 5 && parts.size() >= 2 ? parts[4] + "," + parts[1] : std::string();
    for (size_t i = 0; i < columns.size(); ++i)
        o.colour_callbacks.push_back(
            [&doc, other](const List& l, int e) { return doc(l, e).Importuj ? std::string() : other; });
    o.keys.push_back({{K_ENTER}, [&doc](int& e, List& l, shell::AreditGrid&, bool&) {
                          ds::Document& d = doc(l, e);
                          if (!d.Aktywny) {
                              shell::KOMUN("Nie można importować tej pozycji");
                              return;
                          }
                          d.Importuj = !d.Importuj;
                      }});
    auto saved = shell::ScopedRegion::whole_screen();
    shell::QX_AREDIT(2, 0, 22, kCols - 1, list, 1, columns, o);
}

// The box "Import sprzedaży" with the running number and a bar of 46.
class ProgressBox {
public:
    explicit ProgressBox(bool purchases) : m_saved(11, 15, 15, 64), m_colour(shell::COLDLG()) {
        current().box(11, 15, 15, 64, std::string(kBoxSingle) + " ");
        shell::CENTER(12, purchases ? "Import zakupów" : "Import sprzedaży");
    }
    ProgressBox(const ProgressBox&) = delete;
    ProgressBox& operator=(const ProgressBox&) = delete;
    void show(int n, int count) {
        Screen& s = current();
        s.say(13, 16, PADC(std::to_string(n) + " / " + std::to_string(count), 48));
        s.say(14, 17, shell::PROGRESSBAR(Decimal(n), Decimal(count), 46));
        s.flush();
    }

private:
    shell::ScopedRegion m_saved;
    shell::ScopedColour m_colour;
};

ds::ImportReport post_all(ImportRun& r) {
    const fs::path folder = shell::data_folder();
    const RegisterScreenOptions o = options_from_program(folder);
    dbf::Workspace ws;
    auto books = RegisterBooks::OPENOPER(ws, folder, r.purchases ? "REJZ" : "REJS", o.state);
    if (!books.ok()) {
        ds::ImportReport failed;
        failed.register_note = books.error().message;
        return failed;
    }
    ds::PostingContext c;
    c.retail = o.DETALISTA;
    c.settlements = r.purchases ? o.PZROZRZAPZ : o.PZROZRZAPS;
    c.flat_rate = o.state.ZRYCZALT;
    ProgressBox box(r.purchases);
    const ds::Progress progress = [&box](int n, int count) { box.show(n, count); };
    return r.purchases ? ds::SALIMP_VATZ_IMPORTUJ(**books, r.documents, r.options, c, progress)
                       : ds::SALIMP_VATS_IMPORTUJ(**books, r.documents, r.options, c, progress);
}

void draw_box(const ImportRun& r) {
    Screen& s = current();
    shell::ScopedColour old(shell::COLDLG());
    s.box(12, 2, 19, 77, std::string(kBoxDouble) + " ");
    shell::CENTER(13, r.purchases ? "IMPORT ZAKUPÓW Z SALDEOSMART" : "IMPORT SPRZEDAŻY Z SALDEOSMART");
    const std::string count = std::to_string(r.documents.size());
    const std::string marked = std::to_string(ds::SALIMP_DOKILOSC(r.documents));
    s.say(15, 4, std::string(72, ' '));
    s.say(16, 4, std::string(72, ' '));
    // The values bright on the box's own background.
    const std::string spec = shell::CCOLDLG.get();
    const std::string first = spec.substr(0, spec.find(','));
    const std::string bright =
        "{W+/" + (first.find('/') == std::string::npos ? std::string("N") : first.substr(first.find('/') + 1)) + "}";
    shell::PRINTTEXTEX(
        15, 4, std::string(r.purchases ? " Liczba pozycji zakupów: " : " Liczba pozycji sprzedaży: ") + bright + count);
    shell::PRINTTEXTEX(16, 4, "Liczba importowanych pozycji: " + bright + marked);
}

void SALIMP(bool purchases, int policy) {
    auto before = shell::ScopedRegion::whole_screen();
    ImportRun r;
    r.purchases = purchases;
    const bool lookup = program_lookup().OLPARAM_RA;
    r.options = purchases ? ds::purchase_options(lookup) : ds::sales_options(data::ZRYCZALT.get() == "T", lookup);
    const auto answer = ds::SALLISTADOKUMENTOW(program_transport(), ALLTRIM(data::SALCOMPANYPROGRAMID.get()), policy);
    if (answer) r.documents = ds::SALIMP_DOKTRANS(*answer);
    const int year = static_cast<int>(VAL(data::PARAM_ROK.get()).to_int());
    const int month = shell::working_month().month.number();
    const int active =
        purchases ? ds::SALIMP_DEKRETUJZ(r.documents, year, month) : ds::SALIMP_DEKRETUJS(r.documents, year, month);
    if (r.documents.empty() || active == 0) {
        shell::KOMUN("Brak danych do importu");
        return;
    }
    int choice = 1;
    for (;;) {
        draw_box(r);
        shell::ScopedColour old(shell::COLDLG());
        choice = shell::MENU({{18, 6, "[ Wykonaj import ]"},
                              {18, 27, "[ Podgląd zawartości ]"},
                              {18, 52, "[ Opcje ]"},
                              {18, 64, "[ Anuluj ]"}},
                             choice);
        old.restore();
        if (choice == 0 || choice == 4) break;
        if (choice == 1) {
            if (!shell::TNESC(purchases ? "Czy wykonać import danych zakupów? ( T / N )"
                                        : "Czy wykonać import danych sprzedaży? ( T / N )"))
                continue;
            const ds::ImportReport report = post_all(r);
            shell::WYSWIETLTEKST(ds::report_text(report));
            break;
        }
        if (choice == 2) preview(r);
        if (choice == 3) options_dialog(r);
    }
}

}  // namespace

void SALIMP_VATS(int policy) { SALIMP(false, policy); }
void SALIMP_VATZ(int policy) { SALIMP(true, policy); }

void register_docservice_routines() {
    using Args = std::span<const Value>;
    auto number = [](Args a, size_t i, int fallback) {
        return a.size() > i && a[i].is_number() ? static_cast<int>(a[i].number().to_int()) : fallback;
    };
    shell::register_routine(
        "SALSPRAWDZ", [](Args a) { return Value(SALSPRAWDZ(a.empty() || !a[0].is_logical() || a[0].logical())); });
    shell::register_routine("SALPOLACZFIRME", [number](Args a) {
        SALPOLACZFIRME(static_cast<uint32_t>(number(a, 0, static_cast<int>(data::current_recno()))));
        return Value();
    });
    shell::register_routine("SALKONTRAHENCIWYSLIJ", [](Args) {
        SALKONTRAHENCIWYSLIJ();
        return Value();
    });
    shell::register_routine("SALTRESCIWYSLIJ", [](Args) {
        SALTRESCIWYSLIJ();
        return Value();
    });
    shell::register_routine("SALREJVATWYSLIJ", [](Args a) {
        SALREJVATWYSLIJ(!a.empty() && a[0].is_text() ? a[0].text() : std::string("KAT_SPR"));
        return Value();
    });
    shell::register_routine("SALIMP_VATS", [number](Args a) {
        SALIMP_VATS(number(a, 0, 1));
        return Value();
    });
    shell::register_routine("SALIMP_VATZ", [number](Args a) {
        SALIMP_VATZ(number(a, 0, 1));
        return Value();
    });
}

}  // namespace tvx::docservice::ui
