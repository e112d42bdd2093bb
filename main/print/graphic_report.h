// Graphic printouts: the report object that printouts drive (TFreeReport),
// the data-hash hand-over (RAPORTUSTAWDANE), the list of open previews
// (ALISTARAPORTOW), the standard printout FRDRUKUJ, the plain text printout
// WYDRUKPROSTY and the graphic-or-text choice GRAFICZNYCZYTEKST, over the
// program's own report engine (platform/report).
//
// A preview is the prepared report as a PDF, opened with the desktop's viewer
// (xdg-open); without a display the PDF is kept and its path shown.  Printing
// sends the prepared PDF to a CUPS printer (print_pdf_file of the print
// engine): the printer the user profile names under "drukarka", else the
// system's default printer; a report that was not prepared is never sent.
// Program state the routines read (the user profile HPROFILUZYTKOWNIKA,
// PARAM_ZGT, the current company IDENT_FIR) comes from the program-wide
// variables at every call; the data folder and the service mode are set on
// GraphicReports by the program, and so may be the seams (notice, the choice
// on row 24, viewer, printing, editor, the choice memory), whose defaults
// work on the text screen, the desktop and CUPS.
//
// Engine calls that no caller uses are not provided: SaveToFile, the prepared
// report files, LoadFromMemory, AddHbDataset, EditPreparedReport,
// ShowPreparedReport, ClosePreview, IsPreviewVisible, SetMargins and
// FRUSTAWMARGINESY, ClearData, ClearReports, GetPageCount, the InitialZoom,
// GrayedButtons, ModifyPrepared, ReportType and ShowProgress properties, and
// the library's loading, idle task and expression call-backs (the engine is
// linked in and never calls back into the program).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "base/value.h"
#include "base/vars.h"
#include "data/workstation.h"

namespace tvx::print {

// Result codes of the engine's entry points: 0 or more is success.
enum EngineCode : int {
    kInvalidHandle = -1,
    kEngineFailure = -2,
    kNotPrepared = -3,
    kInvalidArgumentType = -4,
    kCannotLoadLibrary = -5,
    kCannotCreateObject = -6,
};

// One engine report object, as the bridge drives it.  Numbers keep their
// kind: whole numbers go in as integers, others as exact decimals.
class ReportEngine {
public:
    virtual ~ReportEngine() = default;
    virtual std::string last_error() const = 0;
    virtual int load_from_file(const std::filesystem::path& file) = 0;
    virtual int add_value_text(bool flag, std::string_view name, std::string_view text) = 0;
    virtual int add_value_integer(bool flag, std::string_view name, int64_t value) = 0;
    virtual int add_value_number(bool flag, std::string_view name, const Decimal& value) = 0;
    virtual int add_value_date(bool flag, std::string_view name, int year, int month, int day) = 0;
    virtual int add_value_logical(bool flag, std::string_view name, bool value) = 0;
    virtual int add_dataset(std::string_view name) = 0;
    virtual int row_count(std::string_view dataset) = 0;
    virtual int add_report(ReportEngine& part) = 0;
    virtual int set_double_pass(bool on) = 0;
    virtual int set_title(std::string_view title) = 0;
    virtual int prepare() = 0;                                    // 0 prepared, kNotPrepared not
    virtual int save_pdf(const std::filesystem::path& file) = 0;  // the prepared report
    virtual std::filesystem::path template_file() const = 0;
};

class EngineFactory {
public:
    virtual ~EngineFactory() = default;
    // nullptr when no object can be made.
    virtual std::unique_ptr<ReportEngine> create(bool composite) = 0;
};

// The program's own engine.
std::unique_ptr<EngineFactory> builtin_engine();

class GraphicReports;

class TFreeReport {
public:
    // Creates the engine object: kCannotCreateObject when it cannot.
    static Result<std::shared_ptr<TFreeReport>> New(GraphicReports& host, bool composite = false);

    bool IsComposite() const { return m_composite; }
    Status AddReport(const std::shared_ptr<TFreeReport>& part);
    Status LoadFromFile(const std::filesystem::path& file);
    // Text, number, date or logical; anything else is "Invalid argument type".
    Status AddValue(std::string_view name, const Value& value, bool flag = false);
    // A keyed-record row; a list row with its field names.  The row's index is
    // the dataset's row count; fields holding lists become nested datasets.
    Status AddRow(std::string_view dataset, const Value& row, const std::vector<std::string>& keys = {});
    Status AddDataset(std::string_view name);
    Result<int> RowCount(std::string_view dataset);

    // True when prepared, false when the engine says it could not be.
    Result<bool> PrepareReport();
    // The preview: prepares the report when needed, writes its PDF and opens
    // it in the desktop's viewer; the PDF's path in any case.
    struct Preview {
        std::filesystem::path pdf;
        bool opened = false;
    };
    Result<Preview> ShowReport();
    // Pages "" for all, else a list like "1,3-5"; the report must be prepared.
    Status PrintPreparedReport(std::string_view pages, int copies);
    // Opens the template in the designer (the user's editor).
    Status DesignReport();
    void SetPrinter(std::string name) { m_printer = std::move(name); }
    const std::string& Printer() const { return m_printer; }

    bool DoublePass() const { return m_double_pass; }
    Status SetDoublePass(bool on);
    const std::string& Title() const { return m_title; }
    Status SetTitle(std::string title);
    const std::string& OnClosePreview() const { return m_on_close; }
    void SetOnClosePreview(std::string text) { m_on_close = std::move(text); }
    bool ModalPreview() const { return m_modal; }
    void SetModalPreview(bool on) { m_modal = on; }

    const std::vector<std::shared_ptr<TFreeReport>>& Reports() const { return m_reports; }
    ReportEngine* engine() { return m_engine.get(); }

    TFreeReport(GraphicReports& host, std::unique_ptr<ReportEngine> engine, bool composite)
        : m_host(host), m_engine(std::move(engine)), m_composite(composite) {}

private:
    Status check(int code) const;  // CheckRes
    Status check_handle() const;

    GraphicReports& m_host;
    std::unique_ptr<ReportEngine> m_engine;
    bool m_composite = false;
    std::vector<std::shared_ptr<TFreeReport>> m_reports;
    std::string m_printer;
    std::string m_title;
    std::string m_on_close;
    bool m_modal = true;
    bool m_double_pass = false;
    bool m_prepared = false;
};

// RAPORTUSTAWDANE: scalar keys become values, list keys datasets of their
// keyed-record rows (other elements skipped), keyed-record keys are skipped;
// "FR_Dataset" (a name or a list of names) declares further empty datasets.
Status RAPORTUSTAWDANE(TFreeReport& report, const Record& data);

// The remembered graphic-or-text choices, keyed by company and printout
// identifier.
class ChoiceMemory {
public:
    virtual ~ChoiceMemory() = default;
    virtual int read(std::string_view company, std::string_view identifier, int fallback) = 0;   // GRAFTEKST_WCZYTAJ
    virtual Status write(std::string_view company, std::string_view identifier, int value) = 0;  // GRAFTEKST_ZAPISZ
};

// "Talvorex/graftekst.dbf" under the per-user data folder: LOCALAPPDATA when
// set, else XDG_DATA_HOME, else ~/.local/share.
std::filesystem::path graftekst_path();

// The choices in the table "graftekst.dbf" (FIRMA C3, IDENT C64, WARTOSC N6;
// index "graftekst" on FIRMA + IDENT), shared by all the user's programs.
// Reading opens it shared and read-only and finds nothing when the folder or
// the table is missing; storing creates them and the index when missing and
// changes the row under its record lock, or appends it under the append
// lock.  `file` empty: graftekst_path() at each call.
std::unique_ptr<ChoiceMemory> graftekst_memory(std::filesystem::path file = {});

// The user profile of the workstation ("mysz", "drukarka", the four print
// margins), kept and saved by the parameters screen.
using data::HPROFILUZYTKOWNIKA;

// The printer of graphic printouts: the user profile's "drukarka"
// (HPROFILUZYTKOWNIKA) trimmed; "" for the system's default printer.
std::string profile_printer();

class GraphicReports {
public:
    GraphicReports();
    ~GraphicReports();
    GraphicReports(const GraphicReports&) = delete;
    GraphicReports& operator=(const GraphicReports&) = delete;

    // --- program state the routines read (the rest is program-wide) ---
    std::filesystem::path data_folder = ".";
    std::filesystem::path preview_folder;  // empty: a per-user temporary folder
    // The program's own templates: one the data folder lacks, or holds
    // empty, is laid from here when it is used.  Empty: none.
    std::filesystem::path templates_folder;
    bool service_mode = false;  // TRYBSERWISOWY

    // --- seams to the screen, the desktop and the print engine ---
    std::function<void(const std::string&)> notice;  // KOMUN (when a screen is there)
    // A light-bar choice on row 24 starting on `start` (1-based); 0 for Esc.
    std::function<int(const std::vector<std::string>&, int start)> choose;
    // Opens a PDF in the desktop's viewer; false when there is none.
    std::function<bool(const std::filesystem::path&)> open_viewer;
    // Prints a PDF on a printer ("" the default), the pages ("" all), copies:
    // print_pdf_file, to CUPS.
    std::function<Status(const std::filesystem::path&, const std::string& printer, std::string_view pages, int copies)>
        print;
    // Opens a template in the user's editor.
    std::function<Status(const std::filesystem::path&)> edit;
    std::unique_ptr<ChoiceMemory> choices;  // graftekst_memory()
    std::unique_ptr<EngineFactory> engine;

    // --- ALISTARAPORTOW: indexes from 1 stay valid for the whole run ---
    using Entry = std::variant<std::monostate, std::shared_ptr<TFreeReport>, std::vector<std::shared_ptr<TFreeReport>>>;
    int DODAJRAPORTDOLISTY(Entry entry);
    int USUNRAPORTZLISTY(int n);
    const std::vector<Entry>& ALISTARAPORTOW() const { return m_previews; }
    // What the engine does when a preview closes: its closing text, of which
    // only "UsunRaportZListy(n)" is understood (nothing else is evaluated).
    Status close_preview(const TFreeReport& report);
    Status evaluate_close_text(std::string_view text);

    // FRDRUKUJ: the standard graphic printout of a template of the data
    // folder ("frf/rejz.frf") with a data hash.  A missing template is the
    // notice "Brak pliku wydruku: " + name; Esc does nothing; an engine
    // failure is returned for the caller's guarded block.
    Status FRDRUKUJ(std::string_view template_file, const Record& data);
    // The output choice of FRDRUKUJ on row 24: 1 monitor, 2 printer, 3 the
    // editor (service mode only), 0 Esc.
    int output_choice();
    // FRDRUKUJ with the output already chosen, for printouts of several parts.
    Status FRDRUKUJ(std::string_view template_file, const Record& data, int choice);
    // A template of the data folder ("frf/rejz.frf" or "frf\\rejz.frf"),
    // found whatever the letter case; none for a name leaving the folder.
    std::optional<std::filesystem::path> find_template(std::string_view name) const;
    // Carries out the row-24 choice for a report registered at `index`: 1
    // opens its preview, 2 prints all its pages once, 3 opens the designer
    // on `design`'s template; the entry is released unless the preview stays
    // open.  A report the engine could not prepare prints nothing and
    // `unprepared` is returned.
    Status run_choice(TFreeReport& report, int index, int choice, TFreeReport& design, Status unprepared);
    // WYDRUKPROSTY: a text with its title through "frf/drukprosty.frf" (the
    // values "Tytul" and "Tresc"); nothing for an empty or non-text value.
    Status WYDRUKPROSTY(const Value& text, std::string_view title);
    // 1 graphic, 2 text, 0 Esc.  With PARAM_ZGT "T" and an identifier the
    // choice starts on the one remembered for the current company (IDENT_FIR)
    // and is remembered; a choice that cannot be stored is a notice.
    int GRAFICZNYCZYTEKST(std::string_view identifier);

    // Where a report's preview PDF goes (a new file each time).
    Result<std::filesystem::path> new_preview_file(std::string_view stem);
    // Removes the preview PDFs written in this run (at the program's end).
    void remove_preview_files();

private:
    std::vector<Entry> m_previews;
    std::vector<std::filesystem::path> m_preview_files;
};

// The program's front end while the report engine is loaded, for the
// printouts of the rooms below the program; nullptr when it is not.  The
// program sets it when it loads the engine and takes it back when it frees it.
GraphicReports* program_reports();
void set_program_reports(GraphicReports* reports);

// Makes the text viewer of the screen framework offer its printout
// ("D - drukuj", WYDRUKPROSTY) through `reports`; a failure is shown with
// the notice.  nullptr takes the offer back (before `reports` goes away).
void install_simple_print(GraphicReports* reports);

}  // namespace tvx::print
